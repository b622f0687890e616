// Generated files of the game's screens (tests/game_data.h's writers for the
// screen loaders): message blocks with their texts, the icon sheets, the
// emblem pictures, the result screens', lobby's and options' tables, engine
// banks, and the one-pixel marker pictures by which a test sees in VRAM
// which file a loader uploaded. AddScreenData puts every file the screen
// loaders read into a pack (the default game data has them).
#pragma once

#include <stdint.h>

#include <vector>

#include "game_data.h"

namespace kvdata {

// ---- marker pictures ----
// A 1 x 1 picture whose pixel tells the file: at (number + 40, row), pixel
// 0x4000 + number (files 658 to 983 land at x 698 to 1023, clear of the
// screens, the car pages and the course pictures).
enum : int32_t { MARKER_ROW = 511 };
Bytes MarkerImage(int32_t number, int32_t row = MARKER_ROW);
Bytes MarkerList(int32_t number, int32_t row = MARKER_ROW);
int32_t MarkerX(int32_t number);
uint16_t MarkerPixel(int32_t number);

// ---- message blocks ----
// 40 offsets of 16 bits (text i at byte 440 + 2 x offset i), at byte 80 the
// 40 page counts, at 120 the 320 bytes of text records, from 440 the texts.
enum : size_t { MESSAGE_PAGE_COUNTS = 80, MESSAGE_TEXT_RECORDS = 120, MESSAGE_TEXTS = 440, MESSAGE_COUNT = 40 };
// A text of one page: the 6-byte page header (duration in its low 12 bits,
// the number of codes, no tail codes, a spare byte), then the codes.
Bytes HelpText(const std::vector<uint16_t> &codes, uint16_t duration = 60);
// The block of the given texts (text i of `texts`, the last one again for
// the rest); page counts 1; text records a pattern of `tag`.
Bytes MessageBlock(const std::vector<Bytes> &texts, uint8_t tag);
// Text i = one page of codes {tag, i + 1}.
Bytes TaggedMessageBlock(uint8_t tag);
// Where text i of a block starts.
size_t MessageTextAt(const Bytes &block, int32_t i);
// Blocks one after the other, block k at sector k x `sectors`.
Bytes SectorBlocks(const std::vector<Bytes> &blocks, int32_t sectors);

// ---- the screens' files ----
enum : size_t { ICON_SHEET_BYTES = 49152, EMBLEM_PICTURE_BYTES = 2112 };
// Sheets of a pattern of 0x30 + k each.
Bytes IconSheetFile(int32_t sheets);
// 2,112-byte pictures of a pattern of 0x60 + k each.
Bytes EmblemFile(int32_t pictures);
// The result screens' data: offsets 1 a model block, 2 a triple block, 3 and
// 4 the music data of BGM 0 and 1, 5 and 6 the bank headers and 7 and 8 the
// bank bodies of sound-bank rows 1 and 2, 9 an image list.
struct ResultData {
    Bytes model_block, triples, music[2], headers[2], bodies[2], images;
};
Bytes ResultDataFile(const ResultData &data);
// An engine bank: offsets 1 the engine data, 2 the bank header, 3 its body.
Bytes EngineFile(const Bytes &engine_data, const Bytes &header, const Bytes &body);
// The smallest model block and triple block the relocation takes.
Bytes SmallModelBlock(uint8_t tag);
Bytes SmallTripleBlock(uint8_t tag);

// Every file the screen loaders read, except the race's cars and courses:
// mode-module files, pictures (marker lists), texts and messages (tagged
// blocks; five languages where the release reads them by language, the
// grand prix's panel texts in language 0), icon sheets, the emblem file,
// the sound banks, engine banks, the result, lobby and options tables, and
// the records' pictures and tables.
void AddScreenData(Pack &pack, int32_t release);

} // namespace kvdata
