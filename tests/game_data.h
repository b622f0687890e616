// The game's data generated for tests: typed writers of the files the game
// reads (the pack file with its header, TIM pictures and image lists, files
// that begin with a table of offsets, sound banks), the game data a test
// starts from, and the step that puts the pack into a disc image of either
// release, so that the game finds it through CdSearchFile and reads it
// through the real CD runtime. Every layout here is written from the game's
// own description of its files; expected values in tests come from these
// writers' inputs, never from the game's code.
//
// Adding a kind of file: write a typed writer that returns the file's bytes
// (little-endian, through the Put/Append helpers), and, when the game needs
// the file to run, place it in DefaultGameData at its (group, n).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "disc_fixture.h"

namespace kvdata {

using Bytes = std::vector<uint8_t>;

enum : int32_t {
    EUROPE = 0,
    JAPAN = 1,
    SECTOR_BYTES = 2048,
    DISC_FILES = 969,    // files of the pack that the game's table holds
    FILE_GROUPS = 5,
};

// ---- little-endian helpers ----
void Put16(Bytes &b, size_t at, uint16_t v);
void Put32(Bytes &b, size_t at, uint32_t v);
uint32_t Get32(const Bytes &b, size_t at);
void Append16(Bytes &b, uint16_t v);
void Append32(Bytes &b, uint32_t v);
void Append(Bytes &b, const Bytes &more);
void PadTo(Bytes &b, size_t multiple);
// n bytes of a recognisable pattern: byte i = tag + i * 7 + i / 2048.
Bytes Pattern(size_t n, uint8_t tag);

// ---- releases and file numbers ----
// The five group bases of each release, and as sixth entry the release's
// number of pack files (European 950, Japanese 969).
extern const uint16_t kGroupBases[2][6];
// base of `group` + n in the release.
int32_t FileNumber(int32_t release, int32_t group, int32_t n);
// The release's boot file (without version), as in SYSTEM.CNF.
const char *BootFile(int32_t release);

// ---- the pack file ----
// Members by absolute file number; a member may be empty.
struct Pack {
    std::vector<Bytes> members;
};
// Puts a member at an absolute number; the pack grows with empty members.
void SetMember(Pack &pack, int32_t number, Bytes bytes);
// Puts a member at (group, n) of the release.
void SetGroupMember(Pack &pack, int32_t release, int32_t group, int32_t n, Bytes bytes);
// Header sectors for n members: {n, n + 1 start sectors} rounded up to whole
// sectors, at least one.
int32_t PackHeaderSectors(int32_t members);
// The pack's bytes: the header {N, start of each member, end of the last},
// starts in sectors from the pack's first sector, then the members, each
// padded to whole sectors. `starts`, when given, receives the N + 1 starts.
Bytes BuildPack(const Pack &pack, std::vector<uint32_t> *starts = nullptr);
// Header word i of built pack bytes: word 0 the count, word 1 + i start i.
void SetPackWord(Bytes &pack, int32_t word, uint32_t value);

// ---- pictures ----
// A TIM image of 16-bit pixels (width and height in pixels).
Bytes Tim16(int16_t x, int16_t y, int16_t width, int16_t height, const std::vector<uint16_t> &pixels);
// A 4-bit TIM image with its 16-colour table at (clut_x, clut_y): pixels
// holds one colour index per pixel, `width` pixels a row (a multiple of 4);
// the pixel block is width / 4 VRAM words wide. Width 0 gives a pixel block
// of width 0 (only the colour table is uploaded).
Bytes Tim4(int16_t clut_x, int16_t clut_y, const std::vector<uint16_t> &colours, int16_t x, int16_t y,
           int16_t width, int16_t height, const std::vector<uint8_t> &pixels);
// The VRAM words of a 4-bit image's pixel block: four indices a word, the
// first in the low nibble.
std::vector<uint16_t> Pack4Bit(const std::vector<uint8_t> &pixels);
// An image list: a header word, then {size, image} records (each image
// padded to a multiple of 4, its size counting the padding), then size 0.
Bytes ImageList(const std::vector<Bytes> &images);

// ---- files with a table of offsets ----
// Word 0 the number of parts, words 1..k the offsets of the parts from the
// file's start; the parts follow, each starting on a multiple of 4.
Bytes OffsetTableFile(const std::vector<Bytes> &parts);
// The offset of part k (1-based, as the game counts) in such a file.
uint32_t PartOffset(const Bytes &file, int32_t k);

// ---- sound banks ----
// (Banks with programs and tones: kvvab in vab_builder.h, which these use.)
// A sound bank's header with no programs and the given waveform sizes (in
// units of 8 bytes; entry 0 the block before the first waveform).
Bytes VabHeader(const std::vector<uint16_t> &waveform_sizes);
// The matching body: the waveforms as silent sound data.
Bytes VabBody(const std::vector<uint16_t> &waveform_sizes);
// A sound-bank file: offsets 1 header, 2 body, 3 the image list.
Bytes SoundBankFile(const Bytes &header, const Bytes &body, const Bytes &images);

// ---- the game's data and its disc ----
struct GameData {
    int32_t release = EUROPE;
    Pack pack;
};
// What the game needs to start and run its screens: the release's number of
// pack files, each empty unless a part of the game reads it.
GameData DefaultGameData(int32_t release);

// The pack as a disc file ("Q9.BIN;1").
kvdisc::IsoFile PackFile(const Bytes &pack);
// A disc volume of the release with the pack file in its root.
kvdisc::Volume GameDataVolume(int32_t release, const Bytes &pack);
// Writes "<name>.bin" and "<name>.cue" into folder; returns the CUE path.
std::string WriteGameDataDisc(const std::string &folder, int32_t release, const Bytes &pack,
                              const std::string &name);
std::string WriteGameDataDisc(const std::string &folder, const GameData &data, const std::string &name);

} // namespace kvdata
