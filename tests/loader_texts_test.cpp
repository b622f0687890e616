// The panel and message loaders, the direct loaders and the title's card
// check on generated game data with the real read machine: the message
// table's pointers, the runs of sectors that the front texts and the
// messages read in both releases, the panel entry and following job that the
// grand prix's selection gives, the files and pictures of the loaders that
// jobs call, the scripted card at the title, and damaged files and selection
// bytes that end the game with a message naming the file and the field.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "game/core/common_record.h"
#include "game/core/disc_read.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/saves/card_access.h"
#include "game/sound/sound.h"
#include "game/ui/card_dialog.h"
#include "game_data.h"
#include "sdk/libgpu.h"
#include "game_harness.h"
#include "loaders_fixture.h"
#include "screen_data.h"
#include "test_util.h"

namespace {

using kvdata::Bytes;
using kvload::Read;
using kvload::Whole;

constexpr int32_t E = kvdata::EUROPE;
constexpr int32_t J = kvdata::JAPAN;
// Reads count in sectors while buffers and pointers count in bytes; this factor turns one into the
// other, so 8 sectors are 16384 bytes.
constexpr size_t kSector = 2048;

// Each test begins with empty recorders and an empty card script. The game's own globals are not
// reset here, so a test sets the ones it depends on before it calls a loader.
class LoaderTextsTest : public ::testing::Test {
protected:
    void SetUp() override { kvload::Clear(); }
    void TearDown() override { kvgame::UseDisc(""); }
};

// The tests address the selection by byte offset. The pointer aliases SelectionState, so clearing
// through it also clears panel_state, which therefore has to be set after the memset.
uint8_t *Selection() { return (uint8_t *)&SelectionState; }

std::string Reads() { return kvload::ToString(kvload::reads); }

// The marker picture of file `number` (row 511 - d) is in VRAM.
bool Marked(int32_t number, int d = 0) {
    // Both the column and the expected pixel follow from the file number, so a picture of another
    // file does not pass for this one. With d = 2 the pixel is looked up two rows above
    // MARKER_ROW, in row 509.
    return kvload::Vram(kvdata::MarkerX(number), kvdata::MARKER_ROW - d) == kvdata::MarkerPixel(number);
}

// Clears the first pixel of the result picture's place in VRAM.
void ClearResultPixel() {
    RECT area = {832, 0, 1, 1};
    const uint16_t black = 0;
    LoadImage(&area, &black);
    // LoadImage only queues its transfer in libgpu; waiting here makes sure the pixel is black
    // before a loader runs and while the local source is still alive.
    DrawSync(0);
}

uint16_t U16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// ---- the message table ----------------------------------------------------------------------------------------------

TEST_F(LoaderTextsTest, MessageTablePointsAtTheTextsOfTheBlock) {
    kvload::Start(E);
    // Generated: text i one page of 10 bytes (header and two codes), so its
    // offset is 5 x i.
    const Bytes tagged = kvdata::TaggedMessageBlock(0x5C);
    // 440 bytes of header plus 40 texts of 10 bytes. The header is 40 offsets of 2 bytes, the page
    // counts from byte 80 and the text records from byte 120 up to byte 440.
    ASSERT_EQ(tagged.size(), 840u);
    uint8_t *at = work_base + 100000;
    memcpy(at, tagged.data(), tagged.size());
    // The 700 is the file number that travels with the block; the damage messages in the last test
    // name it.
    install_message_table(LoadedFile{at, tagged.size(), 700});
    for (int i = 0; i < MESSAGE_TEXTS; ++i) {
        // Offsets count 2-byte units from byte 440. Text 3 has offset 15, so it starts at byte 440
        // + 30 = 470; its 6 header bytes come first, then the tag at + 6 and the text's number at
        // + 8.
        EXPECT_EQ(message_table.texts[i], at + 440 + 10 * i) << "text " << i;
        EXPECT_EQ(U16(message_table.texts[i] + 6), 0x5C) << "text " << i;
        EXPECT_EQ(U16(message_table.texts[i] + 8), i + 1) << "text " << i;
    }
    // The table points into the block and holds no copy of it, so the block has to stay in place
    // as long as the table is used.
    EXPECT_EQ(message_table.page_counts, at + 80);
    EXPECT_EQ(message_table.text_records, at + 120);

    // By hand: offsets in falling order, text 39 at the block's start, text
    // 0 ending exactly at the block's end.
    Bytes block(840, 0);
    for (int i = 0; i < 40; ++i) {
        // Text 0 gets 5 x 39 = 195, byte 440 + 390 = 830, and its 10 bytes end at 840. Offsets up
        // to 195 fit the low byte, so the high byte stays 0.
        block[2 * i] = (uint8_t)(5 * (39 - i));
        block[2 * i + 1] = 0;
    }
    memcpy(at, block.data(), block.size());
    install_message_table(LoadedFile{at, block.size(), 700});
    // With the order reversed, a table built by walking the texts one after another would fail
    // here; each pointer has to come from the text's own offset.
    EXPECT_EQ(message_table.texts[0], at + 830);
    EXPECT_EQ(message_table.texts[1], at + 820);
    EXPECT_EQ(message_table.texts[39], at + 440);
}

// ---- the front texts ------------------------------------------------------------------------------------------------

TEST_F(LoaderTextsTest, FrontTextsReadTheRunsOfTheReleaseAndTheMessageSet) {
    struct Case {
        const char *name;
        int32_t release, set, page, stage, language;
        uint16_t panel_state;
        uint8_t byte29;
        std::vector<Read> reads;       // by (group 1, n): the runs' numbers are filled in below
        uint8_t entry;
        uint8_t text_tag;              // the first code of text 0
        size_t kept;                   // bytes after the texts' block that the kept pictures take
        bool music;
        int scene;                     // the marker row (511 - scene) of the uploaded first picture; -1 none
    } cases[] = {
        // Outside the grand prix: 4 sectors of the language, the picture,
        // entry 0's row {0, 0} (8-sector pictures from sector 0).
        {"menus, Europe", E, 2, 1, 0, 2, 0, 0, {kvload::Run(65, 8, 4), Whole(66), kvload::Run(37, 0, 8), kvload::Run(37, 0, 8)}, 0, 0, 16384,
         false, 0},
        // Grand prix, panel state 2 with byte 29 = 1: entry 25, row {2, 25}:
        // the scene picture 46 sectors at 92, the small one 8 at 430.
        {"grand prix, Europe", E, 1, 1, 2, 3, 2, 1, {kvload::Run(31, 60, 20), Whole(66), kvload::Run(37, 92, 46), kvload::Run(37, 430, 8)},
         25, 0xA3, 16384, false, 2},
        // Entry 224 has no row: no pictures beyond the panel's picture.
        {"entry outside the rows", E, 1, 0, 0, 0, 2, 200, {kvload::Run(20, 0, 20), Whole(66)}, 224, 0, 0, false, -1},
        {"menus, Japan", J, 2, 2, 0, 0, 0, 0, {Whole(97), Whole(98), kvload::Run(70, 0, 8), kvload::Run(70, 0, 8)}, 0, 0, 16384, false,
         0},
        // Stage 7 with continues summing to 12: entry 4, row {1, 4}; music 1.
        {"grand prix, Japan", J, 1, 0, 7, 0, 4, 0, {Whole(34), Whole(35), kvload::Run(36, 46, 46), kvload::Run(36, 262, 8)}, 4, 0,
         16384, true, 1},
    };
    for (const Case &c : cases) {
        // A failure inside the loop is reported with the row's name, since the line number is the
        // same for all rows.
        SCOPED_TRACE(c.name);
        kvload::Start(c.release);
        message_set = c.set;
        game_options.language = c.language;
        memset(Selection(), 0, sizeof SelectionState);
        Selection()[23] = (uint8_t)c.stage;
        Selection()[28] = (uint8_t)c.page;
        Selection()[29] = c.byte29;
        // Four threes give the sum of 12 that leads stage 7 to entry 4; with a sum of 6 the same
        // stage gives entry 5, as the panel entry test shows.
        for (int k = 12; k < 16; ++k) Selection()[k] = 3;
        SelectionState.panel_state = c.panel_state;
        // The loaders continue from the shared loader_step, and the previous row left it at 7, so
        // each run has to be set back to the first step.
        loader_step = 0;
        // The last answer is 1 only when the loader finished; a loader that hangs stops at the
        // frame limit with another answer and fails here.
        ASSERT_EQ(kvload::RunUntilDone(load_front_texts).back(), 1);

        std::vector<Read> expected = c.reads;
        // The rows hold numbers within group 1, and the same group and number can stand for
        // different files in the two releases, so they are resolved once the release is known.
        for (Read &r : expected) r.file = kvload::File(c.release, 1, r.file);
        EXPECT_EQ(Reads(), kvload::ToString(expected));
        // The panel lies 350 sectors (350 x 2048 = 716800 bytes) into work memory: first 840 bytes
        // of record, then the text block, whose own header puts text 0 another 440 bytes on.
        uint8_t *const panel = work_base + 716800;
        EXPECT_EQ((uint8_t *)panel_record, panel);
        EXPECT_EQ(panel_record->entry, c.entry);
        EXPECT_EQ(panel_record->texts, panel + 840);
        EXPECT_EQ(message_table.texts[0], panel + 840 + 440);
        // A text_tag of 0 means the generated default: the low byte of the text file's number,
        // plus the language outside message set 1. The European grand prix row gives 0xA3 instead,
        // 0xA0 plus language 3.
        const uint8_t tag = c.text_tag ? c.text_tag : (uint8_t)(expected[0].file + (c.set == 1 ? 0 : c.language));
        EXPECT_EQ(U16(message_table.texts[0] + 6), tag);
        // The last text's second code is its index plus one; finding it shows that the block
        // arrived up to its end.
        EXPECT_EQ(U16(message_table.texts[39] + 8), 40);
        // The text block in whole sectors, then the kept pictures.
        const size_t block = c.release == J ? kSector : (size_t)expected[0].count * kSector;
        // Only the small picture stays in memory, not the scene picture. For the European menus
        // the pointer ends 840 + 4 x 2048 + 16384 = 25416 bytes past the panel, for the Japanese
        // ones 840 + 2048 + 16384 = 19272.
        EXPECT_EQ(front_text_ptr, panel + 840 + block + c.kept);
        // Compared in both directions: the stage 7 row must start the music and the other rows
        // must not.
        EXPECT_EQ(kvload::Called("seq_start(1)"), c.music);
        EXPECT_TRUE(Marked(expected[1].file)) << "the panel's picture";
        if (c.scene >= 0) {
            EXPECT_TRUE(Marked(expected[2].file, c.scene)) << "the entry's first picture";
        }
        if (c.entry == 25) {
            // The kept picture is the last 16384 bytes before the pointer. Picture 25 was read
            // from sector 230 + 25 x 8 = 430, and its pattern byte is 0x80 + 25 = 0x99.
            EXPECT_EQ(front_text_ptr[-16384], 0x80 + 25) << "small picture 25 kept";
        }
        EXPECT_EQ(loader_step, 7);
    }
}

// ---- the messages ---------------------------------------------------------------------------------------------------

TEST_F(LoaderTextsTest, MessagesReadTheBlockAndTheLanguagePart) {
    // In the European rows the text file is 66 + set and each language takes 4 sectors, so
    // language 4 starts at sector 16. In the Japanese rows the block is 96 + 2 x set and its texts
    // follow in the next file, read whole whatever the language is.
    struct Case {
        int32_t release, set, language;
        Read block, texts;            // by (group 1, n)
        uint8_t byte11;
    } cases[] = {
        {E, 2, 1, Whole(66, true), kvload::Run(68, 4, 4, true), 0},
        {E, 4, 0, Whole(66, true), kvload::Run(70, 0, 4, true), 2},
        {E, 3, 4, Whole(66, true), kvload::Run(69, 16, 4, true), 0},
        {J, 2, 3, Whole(100, true), Whole(101, true), 0},
        {J, 4, 0, Whole(104, true), Whole(105, true), 2},
        {J, 3, 0, Whole(102, true), Whole(103, true), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("release " + std::to_string(c.release) + ", message set " + std::to_string(c.set));
        kvload::Start(c.release);
        message_set = c.set;
        game_options.language = c.language;
        // The 0xAA fill makes the loader's own writes visible: a field that reads 0 afterwards was
        // cleared by it and was not zero by chance.
        memset(&message_record, 0xAA, sizeof message_record);
        loader_step = 0;
        ASSERT_EQ(kvload::RunUntilDone(load_messages).back(), 1);
        Read block = c.block, texts = c.texts;
        block.file = kvload::File(c.release, 1, block.file);
        texts.file = kvload::File(c.release, 1, texts.file);
        EXPECT_EQ(Reads(), kvload::ToString(std::vector<Read>{block, texts}));
        ASSERT_EQ(kvload::reads.size(), 2u);
        // Read's equality leaves the buffer out, so the two destinations are compared on their
        // own.
        EXPECT_EQ(kvload::reads[0].buffer, message_buffer);
        EXPECT_EQ(kvload::reads[1].buffer, language_buffer);
        EXPECT_TRUE(Marked(block.file)) << "the block's picture";
        EXPECT_EQ(panel_record, &message_record);
        EXPECT_EQ(message_record.state11, c.byte11);
        // Read low byte first, this covers two bytes: entry is 0 and the byte after it is 0xFF.
        EXPECT_EQ(U16(&message_record.entry), 0xFF00);
        EXPECT_EQ(message_record.byte34, 0) << "cleared";
        // Text 5 has offset 25, which is 50 bytes past the 440-byte header.
        EXPECT_EQ(message_table.texts[5], language_buffer + 440 + 50);
        EXPECT_EQ(U16(message_table.texts[5] + 6), (uint8_t)(texts.file + (c.release == E ? c.language : 0)));
    }
}

// ---- the panel entry ------------------------------------------------------------------------------------------------

TEST_F(LoaderTextsTest, PanelEntryAndNextJobFromTheSelection) {
    // Places 2, 1, 0, 3; continues 3, 2, 1, 3, 2, 0, 3, 1; band 1.
    const uint8_t base[16] = {2, 1, 0, 3, 0, 0, 0, 0, 3, 2, 1, 3, 2, 0, 3, 1};
    // In state 4, stages 0 to 3 agree with b = base[stage] and with c depending on byte 8 + stage.
    // For stage 0, b is 2 and byte 8 is 3, giving 10 + 4 = 14; lowering that byte to 2 gives 10 +
    // 5 = 15. The rows of stages 1, 3 and 6 also move the panel state to 6 and call
    // choose_opponent_class.
    struct Case {
        const char *name;
        uint16_t panel_state;
        int stage;
        std::vector<std::pair<int, uint8_t>> bytes;   // changes to the base selection
        uint8_t entry;
        uint8_t byte11;
        uint16_t next_job;
        uint16_t panel_state_after;
        bool evaluated;
    } cases[] = {
        {"state 0", 0, 0, {}, 0, 0, 0x0109, 1, false},
        {"state 1", 1, 0, {}, 0, 1, 0x0109, 1, false},
        {"state 2", 2, 0, {{29, 3}}, 27, 1, 0x010F, 2, false},
        // State 4: entry 5 b + c.
        {"stage 0", 4, 0, {}, 10 + 4, 1, 0x010F, 4, false},
        {"stage 0, 2 continues", 4, 0, {{8, 2}}, 10 + 5, 1, 0x010F, 4, false},
        {"stage 1", 4, 1, {}, 5 + 8, 1, 0x012A, 6, true},
        {"stage 1, 3 continues", 4, 1, {{9, 3}}, 5 + 6, 1, 0x012A, 6, true},
        {"stage 2", 4, 2, {}, 0 + 8, 1, 0x010F, 4, false},
        {"stage 2, 3 continues", 4, 2, {{10, 3}}, 0 + 5, 1, 0x010F, 4, false},
        {"stage 3", 4, 3, {}, 15 + 4, 1, 0x012A, 6, true},
        {"stage 4", 4, 4, {}, 5 + 5, 1, 0x010F, 4, false},
        {"stage 5", 4, 5, {}, 15 + 5, 1, 0x010F, 4, false},
        {"stage 6", 4, 6, {}, 0 + 8, 1, 0x012A, 6, true},
        {"stage 6, continues sum 12", 4, 6, {{12, 3}, {13, 3}, {14, 3}, {15, 3}}, 0 + 4, 1, 0x012A, 6, true},
        {"stage 7", 4, 7, {}, 5, 1, 0x0205, 4, false},
        {"stage 7, signed sum 12", 4, 7, {{12, 0xFF}, {13, 5}, {14, 4}, {15, 4}}, 4, 1, 0x0205, 4, false},
        {"stage 9", 4, 9, {}, 4, 1, 0x010F, 4, false},
        {"state 6", 6, 0, {}, 36, 1, 0x0111, 6, false},
    };
    PanelRecord record;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvload::Clear();
        memset(Selection(), 0, sizeof SelectionState);
        memcpy(Selection(), base, sizeof base);
        Selection()[20] = 1;
        Selection()[23] = (uint8_t)c.stage;
        // The changes go in last, so a row can override the base bytes and the stage. The bytes
        // 0xFF, 5, 4, 4 count as -1 + 5 + 4 + 4 = 12, which is why that stage 7 row expects entry
        // 4.
        for (const auto &[at, value] : c.bytes) Selection()[at] = value;
        SelectionState.panel_state = c.panel_state;
        memset(&record, 0xAA, sizeof record);
        panel_record = &record;
        // A job number that no row expects, so a matching value afterwards was written by the
        // call.
        next_job = 0x0777;
        card_dialog_kind = 0;
        select_panel_entry();
        EXPECT_EQ(record.entry, c.entry);
        EXPECT_EQ(record.state11, c.byte11);
        EXPECT_EQ(record.word26, 0);
        EXPECT_EQ(record.byte34, 254);
        EXPECT_EQ(next_job, c.next_job);
        EXPECT_EQ(SelectionState.panel_state, c.panel_state_after);
        EXPECT_EQ(kvload::Called("choose_opponent_class"), c.evaluated);
        // Only state 6 touches the dialog kind; elsewhere the 0 set above must remain.
        EXPECT_EQ(card_dialog_kind, c.panel_state == 6 ? 3 : 0);
    }

    // States 3 and 5: bytes 11, 26 and 34 only.
    for (uint16_t state : {3, 5}) {
        memcpy(Selection(), base, sizeof base);
        SelectionState.panel_state = state;
        memset(&record, 0xAA, sizeof record);
        uint8_t expected[PANEL_RECORD_BYTES];
        // The expected record is the same 0xAA fill with just the four written bytes changed, so
        // the memcmp catches a write to another field, entry included. panel_record still points
        // at record from the loop above.
        memset(expected, 0xAA, sizeof expected);
        expected[11] = 1;
        expected[26] = expected[27] = 0;
        expected[34] = 254;
        next_job = 0x0777;
        select_panel_entry();
        EXPECT_EQ(memcmp(&record, expected, sizeof expected), 0) << "panel state " << state;
        // These two states choose no following job and keep their panel state.
        EXPECT_EQ(next_job, 0x0777);
        EXPECT_EQ(SelectionState.panel_state, state);
    }
}

// ---- the loaders that jobs call -------------------------------------------------------------------------------------

TEST_F(LoaderTextsTest, DirectLoadersReadTheirFilesAndUploadTheirPictures) {
    const int32_t r = E;
    auto F = [](int32_t group, int32_t n) { return kvload::File(E, group, n); };
    // The loader is a std::function so that a row can name a loader directly or wrap one that
    // takes arguments. The prepare step sets the globals that select the files, and check looks at
    // what is particular to that loader.
    struct Case {
        const char *name;
        std::function<void()> prepare;
        std::function<int32_t()> loader;
        std::vector<Read> reads;
        std::vector<int32_t> marked;          // files whose marker (row 511) is in VRAM
        std::vector<std::string> calls;       // calls that must be among the recorded ones
        std::function<void()> check;
    } cases[] = {
        {"title art", [] {}, load_title_art, {Whole(F(1, 19))}, {F(1, 19)}, {},
         [] { EXPECT_EQ(kvload::reads[0].buffer, work_marks[1]); }},
        {"overlay", [] { menu_mode = 2; }, load_overlay, {Whole(F(1, 3))}, {}, {"overlay_load(" + std::to_string(F(1, 3)) + ")"},
         [] { EXPECT_EQ(screen_mark, work_base + kSector); }},
        {"extra image", [] {}, [] { return load_extra_image(2); }, {Whole(F(0, 3)), Whole(F(0, 12))}, {F(0, 3)}, {},
         [] {
             EXPECT_EQ(records_table_bytes, kSector);
             EXPECT_EQ(records_table[0], 0x22);
         }},
        {"options tables", [] {}, load_ui_tables, {Whole(F(2, 2))}, {F(2, 2)}, {}, [] {}},
        {"lobby", [] {}, [] { return load_netlobby(1, 2); }, {Whole(F(2, 140)), Whole(F(2, 150))}, {F(2, 140)}, {},
         [] {
             // This lambda captures nothing, so it cannot use the local F and resolves the file
             // number again. Row 510 is one above the marker row that the marked list already
             // covers.
             EXPECT_TRUE(kvload::Vram(kvdata::MarkerX(kvdata::FileNumber(E, 2, 140)), 510) ==
                         kvdata::MarkerPixel(kvdata::FileNumber(E, 2, 140)))
                 << "the single image";
             ASSERT_NE(lobby_table, nullptr);
             EXPECT_EQ(lobby_text_block[0], 0x52);
         }},
        {"icon sheets", [] {}, load_icon_sheets, {kvload::Run(F(1, 64), 0, 192)}, {}, {"set_icon_sheets(+0)"},
         [] {
             EXPECT_EQ(icon_sprite_count, 4);
             // The read pointer moves past the whole run, 192 x 2048 = 393216 bytes, although the
             // sheets hold only four sprites here.
             EXPECT_EQ(cd_read_ptr, work_marks[1] + 192 * kSector);
         }},
        {"menu art", [] {}, load_menu_art, {Whole(F(1, 17), true)}, {F(1, 17)}, {},
         [] { EXPECT_EQ(kvload::reads[0].buffer, message_buffer); }},
        {"sound set", [] {}, load_sound_set, {Whole(F(1, 0)), Whole(F(2, 17), true), Whole(F(2, 18)), Whole(F(1, 10))},
         {F(1, 0)}, {"sound_free_race_banks", "overlay_load(" + std::to_string(F(1, 10)) + ")"},
         [] { EXPECT_EQ(cd_read_ptr, screen_mark); }},
        {"title front", [] {}, load_title_front, {Whole(F(1, 16)), Whole(F(1, 10)), Whole(F(2, 0))},
         {F(1, 16), F(2, 0)}, {"load_vab(0x1010, 0)"}, [] { EXPECT_EQ(loader_ptr, cd_read_ptr); }},
        // The result picture (0, 0) is read by the read machine's own
        // loader: its first pixel (bytes 0x11, 0x18) in VRAM shows it.
        {"results",
         [] {
             GameModeType = 0;
             // Without this, a pixel left in VRAM by an earlier load could pass for the picture in
             // this row, or fail the grand prix row, which expects that the picture is not loaded.
             ClearResultPixel();
         },
         load_results, {Whole(F(1, 15)), Whole(F(2, 1))},
         {F(1, 15), F(2, 1)},
         {"set_menu_scene(0)", "load_vab(0x8000, 2)", "load_vab(0x20000, 3)", "init_panorama", "sound_free_race_banks"},
         [] {
             EXPECT_EQ(kvload::Vram(832, 0), 0x1811);
             ASSERT_NE(result_table, nullptr);
             // The two sequence pointers must lead to different data; the first bytes 0x42 and
             // 0x43 tell them apart.
             EXPECT_EQ(((const uint8_t *)SoundRecord.seq_data[0])[0], 0x42);
             EXPECT_EQ(((const uint8_t *)SoundRecord.seq_data[1])[0], 0x43);
         }},
        {"results in a grand prix",
         [] {
             GameModeType = 1;
             ClearResultPixel();
         },
         load_results, {Whole(F(1, 15)), Whole(F(2, 1))},
         {F(1, 15), F(2, 1)}, {"init_panorama"}, [] { EXPECT_EQ(kvload::Vram(832, 0), 0); }},
        {"pools", [] {}, load_reset_pools, {}, {}, {"sound_free_race_banks"},
         [] { EXPECT_EQ(cd_read_ptr, work_marks[1]); }},
        {"epilogue's course", [] {
             SelectedTeamIndex = 2;
             game_options.language = 1;
             // Course 3 is set so that the change to 8 can be seen: the loader picks the course
             // itself and overwrites the index.
             CourseIndex = 3;
         },
         load_intro_course, {Whole(F(1, 10)), Whole(16), Whole(17), Whole(F(2, 157))}, {F(2, 157)}, {},
         [] {
             EXPECT_EQ(CourseIndex, 8);
             EXPECT_EQ(kvload::Vram(632, 300), 0x1008) << "course 8's pictures";
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvload::Start(r);
        // Every row starts reading at work_marks[1], the position that the title art, icon sheet
        // and pool checks count from.
        cd_read_ptr = work_marks[1];
        re_init_loader();
        loader_step = 0;
        // This comes after Start and the resets, so that they cannot overwrite what the row sets
        // up.
        c.prepare();
        ASSERT_EQ(kvload::RunUntilDone(c.loader).back(), 1);
        EXPECT_EQ(Reads(), kvload::ToString(c.reads));
        for (int32_t number : c.marked) EXPECT_TRUE(Marked(number)) << "file " << number;
        for (const std::string &call : c.calls) EXPECT_TRUE(kvload::Called(call)) << call;
        c.check();
    }
}

// ---- the card at the title ------------------------------------------------------------------------------------------

TEST_F(LoaderTextsTest, SaveDataAtTheTitle) {
    kvload::Start(E);
    card_status[0] = card_status[1] = 0;
    // The name has 20 characters and the comparison takes 21 bytes. With the X fill, a missing
    // terminator would show as a mismatch.
    memset(card_file.name, 'X', sizeof card_file.name);
    loader_step = 7;
    // Argument 0 starts the check and argument 1 advances it by one step. Starting sets both
    // status bytes to 0x5A, which is the 90 that the recorded poll already sees, so they are set
    // before the poll.
    EXPECT_EQ(load_save_data(0), 0);
    EXPECT_EQ(card_status[0], 0x5A);
    EXPECT_EQ(card_status[1], 0x5A);
    EXPECT_EQ(kvload::calls, (std::vector<std::string>{"poll_card(0, 0, 1) at status 90"}));
    EXPECT_EQ(memcmp(card_file.name, "DIUBADS68877UB0_LDRP", 21), 0);
    EXPECT_EQ(loader_step, 7) << "the check keeps a step of its own";
    EXPECT_EQ(card_file.save_kind, 48) << "the start-up load of the game file";

    // Statuses 20, 30, 40 and 60 end the check at once; 16, 50 and 90 keep it waiting; 15 or less
    // leads to the file lookup. A listed file starts the load, whose answers 4, 5 and 6 end the
    // check while 1, 2, 3 and 7 go on. So {90, 0} with {1, 2, 4} takes five steps: one waiting,
    // one starting the load, three loading.
    struct Case {
        std::vector<uint8_t> statuses;
        bool listed;
        std::vector<int32_t> load_answers;
        std::vector<int32_t> answers;
        bool loaded;          // card_load(2, 0) started
    } cases[] = {
        {{20}, false, {}, {1}, false},
        {{30}, false, {}, {1}, false},
        {{40}, false, {}, {1}, false},
        {{60}, false, {}, {1}, false},
        {{50, 90, 3}, false, {}, {0, 0, 1}, false},
        {{16, 15}, false, {}, {0, 1}, false},
        {{90, 0}, true, {1, 2, 4}, {0, 0, 0, 0, 1}, true},
        {{7}, true, {5}, {0, 1}, true},
        {{15}, true, {3, 6}, {0, 0, 1}, true},
        {{12}, true, {7, 4}, {0, 0, 1}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("statuses " + std::to_string(c.statuses[0]) + (c.listed ? ", listed" : ""));
        kvload::Clear();
        load_save_data(0);
        // The title resets the shared loader step after starting the check,
        // and the sound set's loader runs to its end before the check's
        // first step: neither touches the check.
        loader_step = 5;
        // This drops the poll recorded by the start above. It also empties the card script, so the
        // row's script has to be set after it.
        kvload::Clear();
        kvload::card_statuses = c.statuses;
        kvload::card_listed = c.listed;
        kvload::card_load_answers = c.load_answers;
        // The directory count turns up as the first argument of the recorded card_file_exists
        // call.
        card_dir_count[0] = 5;
        std::vector<int32_t> answers;
        // Ten steps are the limit, so a check that does not finish fails the comparison and does
        // not hang the test.
        for (int i = 0; i < 10 && (answers.empty() || answers.back() != 1); ++i) answers.push_back(load_save_data(1));
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(kvload::Called("card_load(2, 0)"), c.loaded);
        if (c.statuses.back() <= 15) {
            EXPECT_TRUE(kvload::Called("card_file_exists(5, DIUBADS68877UB0_LDRP)"));
        }
        if (c.loaded || c.statuses.back() > 15) {
            // The last status and the last load answer of the script repeat, so one more step sees
            // the same card and must answer 1 again.
            EXPECT_EQ(load_save_data(1), 1) << "stays done";
        }
    }
}

// ---- bad input ------------------------------------------------------------------------------------------------------

// The loaders disc with damaged files: the front end's sound bank (2, 0)
// with offset 2 outside the file, the result data (2, 1) with offset 9
// outside, engine bank 1 (2, 4) with offset 3 negative.
std::string DamagedDisc() {
    // The directory and the path are static, so the disc is written once in a process and its
    // files stay for later calls.
    static kvtest::TempDir dir("kv-loaders-damaged");
    static std::string cue;
    if (cue.empty()) {
        kvdata::Pack pack = kvload::LoaderPack(E);
        auto member = [&](int32_t group, int32_t n) -> Bytes & {
            return pack.members[(size_t)kvdata::FileNumber(E, group, n)];
        };
        // Offsets are 4-byte words, so offset 2 is at byte 8, offset 9 at byte 36 and offset 3 at
        // byte 12. The messages print them as signed numbers: 0x10000 is 65536, 0x7FFFFFF0 is
        // 2147483632 and 0xFFFFFFF0 is -16.
        member(2, 0) = kvdata::WithWord(member(2, 0), 8, 0x10000);
        member(2, 1) = kvdata::WithWord(member(2, 1), 36, 0x7FFFFFF0);
        member(2, 4) = kvdata::WithWord(member(2, 4), 12, 0xFFFFFFF0);
        cue = kvdata::WriteGameDataDisc(dir.path, E, kvdata::BuildPack(pack), "damaged");
    }
    return cue;
}

TEST_F(LoaderTextsTest, DamagedFilesAndSelectionsOutsideThePackEndTheGame) {
    // In this style googletest runs each death test in a newly started copy of the program, not in
    // a bare fork. Each run function therefore sets up the whole game state that it needs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto file = [](int32_t group, int32_t n) { return std::to_string(kvdata::FileNumber(E, group, n)); };
    // A message block in work memory: 840 bytes, text 39 (6 bytes) at the end
    // when its offset is 197.
    auto message = [](size_t bytes, int text, uint16_t offset) {
        kvload::Start(E);
        Bytes block(bytes, 0);
        // A negative text leaves the offsets at 0, for the row where the block is too short even
        // for its header. For the others the text begins at 440 + 2 x offset: 198 gives byte 836,
        // whose 6 header bytes end at 842, past the 840; 0xFFFF gives byte 131510.
        if (text >= 0) {
            block[2 * text] = (uint8_t)offset;
            block[2 * text + 1] = (uint8_t)(offset >> 8);
        }
        uint8_t *at = work_base + 200000;
        memcpy(at, block.data(), block.size());
        install_message_table(LoadedFile{at, block.size(), 700});
    };
    auto damaged = [](const std::function<int32_t()> &loader) {
        kvload::Start(E, DamagedDisc());
        re_init_loader();
        // A loader that accepted the damaged file would simply return here, and the test would
        // fail because the process did not exit.
        kvload::RunUntilDone(loader);
    };
    auto front_texts = [](int32_t release, int32_t page, int32_t stage) {
        // The page and stage choose the panel's file: European numbers fit 20 + 9 x page + stage,
        // Japanese ones 20 + 17 x page + 2 x stage. Page 250 thus asks for number 2270, or 4276 in
        // Japan at stage 3.
        kvload::Start(release);
        message_set = 1;
        Selection()[28] = (uint8_t)page;
        Selection()[23] = (uint8_t)stage;
        SelectionState.panel_state = 1;
        loader_step = 0;
        kvload::RunUntilDone(load_front_texts);
    };
    // The message: the file, then (after the data file's path) the field.
    struct Case {
        const char *name;
        std::function<void()> run;
        std::string file, field;
    } cases[] = {
        {"message block shorter than its offsets", [&] { message(400, -1, 0); }, "File 700 of the game's data file ",
         " is damaged: the message block's header (440 bytes at byte 0) runs past its 400 bytes."},
        {"message text past the block", [&] { message(840, 39, 198); }, "File 700 of the game's data file ",
         " is damaged: message text 39 (6 bytes at byte 836) runs past its 840 bytes."},
        {"message offset at its largest", [&] { message(840, 0, 0xFFFF); }, "File 700 of the game's data file ",
         " is damaged: message text 0 (6 bytes at byte 131510) runs past its 840 bytes."},
        {"front sound bank", [&] { damaged(load_front_sounds); }, "File " + file(2, 0) + " of the game's data file ",
         " is damaged: its offset 2 (65536) lies outside its "},
        {"result data", [&] { damaged(load_result_data); }, "File " + file(2, 1) + " of the game's data file ",
         " is damaged: its offset 9 (2147483632) lies outside its "},
        {"engine bank", [&] { damaged([] { return load_car_engine(1, 0); }); },
         "File " + file(2, 4) + " of the game's data file ", " is damaged: its offset 3 (-16) lies outside its "},
        // Selection bytes and words that would name a file past the pack.
        {"panel page", [&] { front_texts(E, 250, 0); }, "The game asked for file " + file(1, 9 * 250 + 20),
         " of its data file "},
        {"panel page, Japan", [&] { front_texts(J, 250, 3); },
         "The game asked for file " + std::to_string(kvdata::FileNumber(J, 1, 17 * 250 + 6 + 20)),
         " of its data file "},
        {"lobby",
         [&] {
             kvload::Start(E);
             re_init_loader();
             loader_step = 0;
             // Lobby (1, 2) reads number 140 above, and both cases fit 134 + 4 x first + second,
             // so 100 gives 534.
             kvload::RunUntilDone([] { return load_netlobby(100, 0); });
         },
         "The game asked for file " + file(2, 534), " of its data file "},
        {"epilogue's pictures in language 200",
         [&] {
             kvload::Start(E);
             re_init_loader();
             SelectedTeamIndex = 0;
             // Team 2 in language 1 reads number 157 above; with four numbers to a language, team
             // 0 in language 200 comes to 951.
             game_options.language = 200;
             loader_step = 0;
             kvload::RunUntilDone(load_intro_course);
         },
         "The game asked for file " + file(2, 951), " of its data file "},
    };
    // The path between the two literal parts differs from run to run, so it is matched by a
    // wildcard, while the parts themselves are escaped to be taken word for word.
    for (const Case &c : cases)
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1),
                    kvtest::LiteralRegex(c.file) + ".*" + kvtest::LiteralRegex(c.field))
            << c.name;

    // The text that ends exactly at the block's end is taken.
    kvload::Start(E);
    // The runs above happened in child processes and changed nothing here, so the block is
    // installed afresh. Offset 197 gives byte 834, and 6 more bytes reach exactly 840.
    message(840, 39, 197);
    EXPECT_EQ(message_table.texts[39], work_base + 200000 + 834);
}

} // namespace
