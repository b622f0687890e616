// The memory-card save format on records filled with patterns: the title
// frame with its read-backs, the image byte by byte against one built here
// by hand (European and Japanese layouts), build then apply in both layouts,
// the checksum over the header, the grand-prix save's slot, the mark files,
// another player's data, the garage count, the grand-prix record's step, and
// loaded files with a correct checksum and a field out of range (refused, or
// a grand-prix record shown as empty, with a log line naming the field).
// The VRAM read-backs and the sound calls are recorded through wraps.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/game_globals.h"
#include "game/modes/garage/emblem_screen.h"
#include "game/modes/garage/garage_state.h"
#include "game/saves/course_records.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/selection_rows.h"
#include "sdk/libgpu.h"
#include "test_util.h"

namespace {
// Shared log of the wraps below. The tests compare the whole vector, so the order and the number
// of calls count as much as their arguments; SetUp empties it before a test, and loops over
// regions empty it again where they check it.
std::vector<std::string> calls;
std::string N(int64_t v) { return std::to_string(v); }
} // namespace

extern "C" {
// A read-back fills the buffer with bytes that tell where they came from.
int32_t __wrap_StoreImage(RECT *r, void *buffer) {
    calls.push_back("store(" + N(r->x) + "," + N(r->y) + "," + N(r->w) + "," + N(r->h) + ")");
    uint8_t *b = (uint8_t *)buffer;
    // Two bytes per 16-bit VRAM unit: 16 by 1 gives 32 bytes, 4 by 16 gives 128. Byte 0 is x + y
    // cut to 8 bits, so a rectangle at (592,508) starts with 1100 - 1024 = 76 and one at (596,472)
    // with 44, which tells the pictures apart in the finished header.
    for (int32_t i = 0; i < r->w * r->h * 2; ++i) b[i] = (uint8_t)(r->x + r->y + i);
    return 0;
}
int32_t __wrap_DrawSync(int32_t mode) {
    // Recorded into the same log as the read-backs, so a test can see that a sync comes after each
    // store and not just that one happened.
    calls.push_back("sync(" + N(mode) + ")");
    return 0;
}
// These three stand in for the sound calls and only note the argument, so a load's effect on sound
// can be read from the log.
void __wrap_cd_music_level(int32_t level) { calls.push_back("cd(" + N(level) + ")"); }
void __wrap_seq_set_level(int32_t level) { calls.push_back("seq(" + N(level) + ")"); }
void __wrap_set_channel_mode(int32_t mono) { calls.push_back("mono(" + N(mono) + ")"); }
}

namespace {

// Puts the bytes together in little-endian order by hand, so it works at odd addresses and on any
// host. The casts come before the shifts, as a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t Word(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
void PutWord(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
// Adds little-endian words and wraps modulo 2^32. The length must be a multiple of 4, or the last
// step reads past it; the callers pass 0x1AA0, which is 1704 words.
uint32_t SumWords(const uint8_t *p, int bytes) {
    uint32_t s = 0;
    for (int i = 0; i < bytes; i += 4) s += Word(p + i);
    return s;
}
// The record sum worked out here: halfwords 0..7 and 9..21.
uint16_t RecordSum(const SelectionRecord &r) {
    // Works on the record's raw bytes, so spare bytes count too, and a record has to be zeroed
    // before it is filled if its sum is to be repeatable.
    const uint8_t *b = (const uint8_t *)&r;
    uint32_t s = 0;
    // 22 halfwords make the 44 bytes of a record. Halfword 8, bytes 16 and 17, is the place of the
    // sum itself; leaving it out gives the same result whether or not the sum has been stored yet.
    for (int h = 0; h < 22; ++h)
        if (h != 8) s += b[2 * h] | b[2 * h + 1] << 8;
    return (uint16_t)s;
}

// Byte i is seed + 7 * i modulo 256. As 7 is odd, 256 bytes in a row all differ, so data copied a
// few bytes off its place is seen at once, and two seeds below 256 differ at each position.
void Pattern(void *p, size_t n, int seed) {
    uint8_t *b = (uint8_t *)p;
    for (size_t i = 0; i < n; ++i) b[i] = (uint8_t)(seed + 7 * i);
}

// Fills the whole record first and then sets the header fields that a load checks, so the order
// matters. The lengths fit the sizes: the colour table is 12 + 16 * 1 * 2 = 44 bytes and the pixel
// block 12 + 16 * 64 * 2 = 2060. With the 8 bytes of id and flags that makes 2112, the length
// copied into the files.
void FillEmblem(EmblemRecord *e, int seed) {
    Pattern(e, sizeof *e, seed);
    e->id = 0x10;
    e->flags = 8;
    e->clut_bytes = 44;
    e->clut_width = 16;
    e->clut_height = 1;
    e->pixel_bytes = 2060;
    e->width = 16;
    e->height = 64;
}

// Makes a record that passes the range checks for any small seed, with the fields kept in range by
// the remainders: places 0 to 8, continues 1 to 3, series 0 to 8, band 0 to 4. The sum is left at
// 0 for the build or the test to fill in.
SelectionRecord Slot(int level, int seed) {
    SelectionRecord r;
    // Zeroes spare bytes too, since records are compared with memcmp and the sum runs over raw
    // bytes.
    memset(&r, 0, sizeof r);
    for (int i = 0; i < 8; ++i) r.places[i] = (uint8_t)((seed + i) % 9);
    for (int i = 0; i < 8; ++i) r.continues[i] = (int8_t)(3 - (i + seed) % 3);
    r.series = (uint8_t)(seed % 9);
    r.series_count = (uint8_t)seed;
    r.opponent_band = (uint8_t)(seed % 5);
    // Two levels to a class, with the top held at 2: level 3 gives 1, level 5 gives 2, and level 7
    // would give 3 but is held at 2.
    r.level_class = (uint8_t)(level / 2 > 2 ? 2 : level / 2);
    r.level = (int8_t)level;
    r.entry_copy = 17;
    r.last_place = 3;
    r.panel_state = 4;
    // With seed 1, row 1 becomes {2, 3, 4, 1}; the test that reads the records alone looks for
    // that 4 again.
    for (int j = 0; j < 4; ++j) {
        r.rows[j][0] = (uint8_t)((seed + j) % 4);
        r.rows[j][1] = (uint8_t)((seed + 2 * j) % 4);
        r.rows[j][2] = (uint8_t)((seed * 3 + j) % 40);
        r.rows[j][3] = (uint8_t)j;
    }
    return r;
}

// Every record the game file keeps, filled with values in their ranges.
void FillRecords() {
    memset(&player_entry, 0, sizeof player_entry);
    Pattern(&player_entry, sizeof player_entry, 3);
    // Has to come after the pattern. The copy ends with a NUL inside the first 12 bytes, which the
    // load asks for; the bytes behind it keep their pattern, so a load that copied only the string
    // would be noticed.
    strcpy(player_entry.name, "ALDER");
    // Set by hand because the pattern reaches this field too, and a set bonus car makes the save's
    // title longer.
    player_entry.bonus_car = 0;
    memset(&game_options, 0, sizeof game_options);
    for (int p = 0; p < 2; ++p) {
        game_options.pad[p] = {(int16_t)(3 + p), 1};
        game_options.twirlon[p] = {100, 20, 30, 40, 2, 3, 7, 0};
        game_options.dialon[p][0] = 3;
        game_options.dialon[p][1] = 4;
        game_options.dialon[p][2] = 2;
        game_options.dialon[p][3] = 6;
    }
    game_options.music_volume = 12;
    game_options.effect_volume = 16;
    game_options.mono = 1;
    game_options.screen_x = -4;
    game_options.screen_y = 16;
    game_options.language = 3;
    // Holds the limits that a load takes: -1, 0 and 639. The ninth place holds 359, the code that
    // count_slots counts there.
    const int16_t codes[9] = {39, 79, 0, 639, 200, -1, 359, 12, 359};
    for (int i = 0; i < 9; ++i) garage_list[i] = {codes[i], (uint8_t)i, (uint8_t)(i + 1)};
    progress_slots[0] = Slot(3, 1);
    progress_slots[1] = Slot(7, 2);
    progress_slots[2] = Slot(0, 3);
    // Emptied after the fill, so the slot has an empty level while its other fields are still set;
    // they have to be saved and restored as well.
    progress_slots[2].level = SELECTION_EMPTY;
    // Each split has a value of its own and none is 0: course 1 starts with 10001 and course 15
    // ends with 150201. A swapped row or column therefore shows.
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 3; ++k) reference_split_rows[c][k] = 10000 * c + 100 * k + 1;
    // The times rise by one per entry, so a time names its place in the table. The car codes stay
    // below 640: the totals go up in steps of 8 to 632, the laps go down from 639. Clearing each
    // entry first makes the bytes behind the name's NUL 0.
    for (int i = 0; i < RECORD_TABLE_ENTRIES; ++i) {
        total_record_table[i] = {};
        snprintf(total_record_table[i].name, sizeof total_record_table[i].name, "T%d", i);
        total_record_table[i].car_code = (int16_t)(i * 8);
        total_record_table[i].time = 200000 + i;
        lap_record_table[i] = {};
        snprintf(lap_record_table[i].name, sizeof lap_record_table[i].name, "LAP%d", i);
        lap_record_table[i].car_code = (int16_t)(639 - i);
        lap_record_table[i].time = 60000 + i;
    }
    FillEmblem(&CustomEmblemBuffers[0], 5);
    FillEmblem(&CustomEmblemBuffers[1], 9);
}

// The game's records as one byte string, to see that nothing changed.
std::string Snapshot() {
    // Raw bytes are joined, so two snapshots are equal only if each listed record is unchanged to
    // the last byte. Take the first one after the build, because building stores sums in the
    // game's own records.
    std::string s;
    auto add = [&](const void *p, size_t n) { s.append((const char *)p, n); };
    add(&player_entry, sizeof player_entry);
    add(&game_options, sizeof game_options);
    add(garage_list, 9 * sizeof(CarListEntry));
    add(progress_slots, sizeof progress_slots);
    add(card_progress_copy, sizeof card_progress_copy);
    add(reference_split_rows, sizeof reference_split_rows);
    add(total_record_table, sizeof total_record_table);
    add(lap_record_table, sizeof lap_record_table);
    add(CustomEmblemBuffers, sizeof CustomEmblemBuffers);
    add(time_attack_course_times, sizeof time_attack_course_times);
    add(versus_car_lists, sizeof versus_car_lists);
    add(link_car_lists, sizeof link_car_lists);
    add(name_slots, sizeof name_slots);
    add(mark_table, sizeof mark_table);
    add(&mark_value, sizeof mark_value);
    add(mark_pictures, sizeof mark_pictures);
    return s;
}

// The image as the game should write it, put together here at the file's
// offsets.
std::vector<uint8_t> HandBuiltImage(const uint8_t *header, bool japanese) {
    // Starts as zeros because the part between the emblem's end at 0x16E4 and the checksum has to
    // be zero, although the work buffer held 0xEE before the build.
    std::vector<uint8_t> img(8192, 0);
    // The header is taken over from the built image, so a comparison with this image says nothing
    // about it; the title-frame test checks those bytes.
    memcpy(img.data(), header, 0x280);
    // The blocks follow each other without gaps: 0x280 + 124 = 0x2FC, + 64 = 0x33C, + 36 = 0x360,
    // + 3 * 44 = 0x3E4, + 192 = 0x4A4, + 1280 = 0x9A4, + 1280 = 0xEA4. A change in one record's
    // size moves everything after it.
    memcpy(&img[0x280], &player_entry, 124);
    memcpy(&img[0x2FC], &game_options, 64);
    memcpy(&img[0x33C], garage_list, 36);
    for (int i = 0; i < 3; ++i) {
        // The sum is set in a copy, so the game's record keeps whatever the build left in it and
        // can be checked separately afterwards.
        SelectionRecord r = progress_slots[i];
        r.sum = RecordSum(r);
        memcpy(&img[0x360 + 44 * i], &r, 44);
    }
    memcpy(&img[0x3E4], reference_split_rows, 192);
    memcpy(&img[0x4A4], total_record_table, 1280);
    memcpy(&img[0x9A4], lap_record_table, 1280);
    memcpy(&img[0xEA4], &CustomEmblemBuffers[0], 2112);
    // Has to come after all the blocks, as it sums the 0x1AA0 bytes from the start, header
    // included. The word at 0x1AA0 is still 0 here and would add nothing.
    PutWord(&img[0x1AA4], SumWords(img.data(), 0x1AA0));
    if (japanese) {
        // The Japanese layout drops the language word at 0x2FC + 60 = 0x338, so everything from
        // 0x33C up to 0x1AA4 moves down by 4 bytes and ends at 0x1AA0. Source and target overlap,
        // which rules out memcpy. The sum is taken after the move and stored right behind the
        // data; the old one at 0x1AA4 is then cleared.
        memmove(&img[0x338], &img[0x33C], 5992);
        PutWord(&img[0x1AA0], SumWords(img.data(), 0x1AA0));
        PutWord(&img[0x1AA4], 0);
    }
    return img;
}

// After changing image bytes: the checksum made right again, so that only
// the changed field is wrong (European layout).
void FixChecksum() { PutWord(card_work_buffer + 0x1AA4, SumWords(card_work_buffer, 0x1AA0) + Word(card_work_buffer + 0x1AA0)); }

// Gives each test a European game with known records and an untouched-looking work buffer.
// mark_value, mark_table and mark_pictures are not reset here, so tests that check them set them
// up first.
struct SaveFormatTest : ::testing::Test {
    void SetUp() override {
        calls.clear();
        region_id = 0;
        GameModeType = 0;
        card_slot_cursor = 0;
        entrant_cursor = 0;
        // A value other than 0, so a byte that the build should clear but leaves alone differs
        // from the expected image.
        memset(card_work_buffer, 0xEE, sizeof card_work_buffer);
        memset(card_progress_copy, 0, sizeof card_progress_copy);
        memset(versus_car_lists, 0, sizeof versus_car_lists);
        memset(link_car_lists, 0, sizeof link_car_lists);
        memset(name_slots, 0, sizeof name_slots);
        FillRecords();
    }
    // The loops over both regions end with region 1; this puts the European setting back for
    // whatever runs next.
    void TearDown() override { region_id = 0; }

    void Build(int kind) {
        // The header goes first because the checksum stored by build_save_data covers it. The
        // title and icon are looked up at this moment, so bonus_car and card_slot_cursor must be
        // set before Build is called.
        card_make_header(card_work_buffer, save_kind_title(kind), 592, 508, 596, 472, save_kind_icon(kind));
        build_save_data(kind);
    }
};

TEST_F(SaveFormatTest, TitleFrameWithItsReadBacks) {
    for (int region : {0, 1}) {
        SCOPED_TRACE(region);
        region_id = region;
        calls.clear();
        uint8_t h[0x280];
        // Filled with a value other than 0, so that the zero checks below prove the bytes were
        // written.
        memset(h, 0xEE, sizeof h);
        uint8_t mono[128];
        Pattern(mono, sizeof mono, 77);
        card_make_header(h, "TITLE", 592, 508, 596, 472, mono);
        EXPECT_EQ(h[0], 'S');
        EXPECT_EQ(h[1], 'C');
        // The low digit gives the number of icon frames: three colour frames in the Japanese game,
        // one in the European.
        EXPECT_EQ(h[2], region ? 0x13 : 0x11);
        EXPECT_EQ(h[3], 1);
        EXPECT_EQ(std::string((const char *)h + 4), "TITLE");
        // Starts at 9, the NUL behind the five letters of "TITLE" at offset 4, and runs to the end
        // of the title area: nothing of the old buffer may stay there.
        for (int i = 4 + 5; i < 0x50; ++i) ASSERT_EQ(h[i], 0) << i;
        EXPECT_EQ(h[0x50], 1);
        EXPECT_EQ(h[0x51], 0);
        // Compares 5 bytes so that the NUL at 0x56 counts too; the loop after it goes on from
        // 0x57.
        EXPECT_EQ(memcmp(h + 0x52, "CRD0\0", 5), 0);
        for (int i = 0x57; i < 0x60; ++i) ASSERT_EQ(h[i], 0) << i;
        EXPECT_EQ(h[0x60], (uint8_t)(592 + 508));   // palette from (592, 508)
        EXPECT_EQ(h[0x80], (uint8_t)(596 + 472));   // colour frame 1 from (596, 472)
        if (region) {
            // The colour frames lie side by side in VRAM, 4 units apart and 128 bytes each, so the
            // next two start with (600 + 472) and (604 + 472) cut to a byte: 48 and 52.
            EXPECT_EQ(h[0x100], (uint8_t)(600 + 472));
            EXPECT_EQ(h[0x180], (uint8_t)(604 + 472));
            // Each StoreImage needs its own DrawSync(0): the transfer is only queued, and the
            // buffer is not sure to be filled until the sync returns.
            EXPECT_EQ(calls, (std::vector<std::string>{"store(592,508,16,1)", "sync(0)", "store(596,472,4,16)", "sync(0)",
                                                       "store(600,472,4,16)", "sync(0)", "store(604,472,4,16)",
                                                       "sync(0)"}));
        } else {
            // Without further colour frames the European header repeats the given picture in the
            // places of frames 2 and 3, and no more VRAM is read.
            EXPECT_EQ(memcmp(h + 0x100, mono, 128), 0);
            EXPECT_EQ(memcmp(h + 0x180, mono, 128), 0);
            EXPECT_EQ(calls, (std::vector<std::string>{"store(592,508,16,1)", "sync(0)", "store(596,472,4,16)",
                                                       "sync(0)"}));
        }
        // In both regions the last 128 bytes before the data at 0x280 are the given picture.
        EXPECT_EQ(memcmp(h + 0x200, mono, 128), 0);
    }
}

TEST_F(SaveFormatTest, GameFileTitles) {
    // "Game Data" in full-width letters ends the short title.
    const std::string suffix = "\x82\x66\x82\x81\x82\x8D\x82\x85\x81\x40\x82\x63\x82\x81\x82\x94\x82\x81";
    // Copied into a string before the next call, so the comparison holds even if both calls hand
    // back the same buffer.
    std::string t = save_kind_title(SAVE_KIND_MENU);
    ASSERT_GE(t.size(), suffix.size());
    EXPECT_EQ(t.substr(t.size() - suffix.size()), suffix);
    player_entry.bonus_car = 1;
    const std::string bonus = save_kind_title(SAVE_KIND_MENU);
    EXPECT_GT(bonus.size(), t.size());
    EXPECT_EQ(bonus.substr(0, t.size()), t);
    // Leaves room for the NUL in a 64-byte title. Full-width letters take two bytes each, so that
    // is at most 31 of them.
    EXPECT_LT(bonus.size(), 64u);
    card_slot_cursor = 2;
    EXPECT_NE(std::string(save_kind_title(SAVE_KIND_MARK_FILE)), std::string(save_kind_title(SAVE_KIND_MARK_VALUE - 1)));
    // A mark file's icon follows card_slot_cursor, set to 2 above, while the grand-prix save uses
    // the game's icon whatever the cursor says.
    EXPECT_EQ(save_kind_icon(SAVE_KIND_MARK_FILE), save_icon_marks[2]);
    EXPECT_EQ(save_kind_icon(SAVE_KIND_GRAND_PRIX), save_icon_game);
}

TEST_F(SaveFormatTest, ImageByteByByteInBothLayouts) {
    for (int region : {0, 1}) {
        SCOPED_TRACE(region);
        region_id = region;
        // Filled again for each region, because the build stores sums in progress_slots and would
        // otherwise leave them for the next pass.
        FillRecords();
        Build(SAVE_KIND_MENU);
        const std::vector<uint8_t> want = HandBuiltImage(card_work_buffer, region == 1);
        // ASSERT stops at the first byte that differs. A block in the wrong place would otherwise
        // print thousands of lines, and the first offset is the useful one.
        for (int i = 0; i < 8192; ++i) ASSERT_EQ(card_work_buffer[i], want[i]) << "byte 0x" << std::hex << i;
        // Checks with plain numbers. The hand-built image copies the same structs as the game, so
        // a field that moved inside a struct would match there but not here.
        if (region == 0) {
            EXPECT_EQ(memcmp(card_work_buffer + 0x280, player_entry.name, 6), 0);
            EXPECT_EQ(Word(card_work_buffer + 0x2FC + 60), 3u) << "the language word";
            EXPECT_EQ(card_work_buffer[0x33C], 39);
            EXPECT_EQ(card_work_buffer[0x360 + 23], 3) << "slot 1's level";
            // A course has three splits of 4 bytes, so course 1 starts 12 bytes in: 10000 * 1 +
            // 100 * 0 + 1 = 10001.
            EXPECT_EQ(Word(card_work_buffer + 0x3E4 + 12), 10001u) << "course 1's first split";
            EXPECT_EQ(Word(card_work_buffer + 0x4A4 + 12), 200000u);
            // Entries are 16 bytes with the time at 12, so this is the time of entry 1: 60000 + 1.
            EXPECT_EQ(Word(card_work_buffer + 0x9A4 + 16 + 12), 60001u);
            EXPECT_EQ(Word(card_work_buffer + 0xEA4), 0x10u);
            EXPECT_EQ(Word(card_work_buffer + 0x1AA0), 0u);
        } else {
            EXPECT_EQ(card_work_buffer[0x338], 39) << "the garage list 4 bytes lower";
            EXPECT_EQ(Word(card_work_buffer + 0x1AA4), 0u);
        }
        for (int i = 0; i < 3; ++i) EXPECT_EQ(progress_slots[i].sum, RecordSum(progress_slots[i])) << "sum kept";
    }
}

TEST_F(SaveFormatTest, GrandPrixSaveTakesTheCurrentRecordIntoTheCursorsSlot) {
    // Level 5 differs from the 7 that slot 1 holds after FillRecords, so the result tells which of
    // the two records was written.
    SelectionState = Slot(5, 7);
    card_slot_cursor = 4;  // slot 4 % 3 = 1
    Build(SAVE_KIND_GRAND_PRIX);
    SelectionRecord got;
    memcpy(&got, card_work_buffer + 0x360 + 44, 44);
    EXPECT_EQ(got.level, 5);
    EXPECT_EQ(got.sum, RecordSum(SelectionState));
    // The build also stores the sum in the current record, not only in the file's copy.
    EXPECT_EQ(SelectionState.sum, got.sum);
    memcpy(&got, card_work_buffer + 0x360, 44);
    EXPECT_EQ(got.level, 3) << "slot 0 stays the game's";
    EXPECT_EQ(Word(card_work_buffer + 0x1AA4), SumWords(card_work_buffer, 0x1AA0));
}

TEST_F(SaveFormatTest, BuildThenApplyRestoresEveryRecord) {
    for (int region : {0, 1}) {
        SCOPED_TRACE(region);
        region_id = region;
        FillRecords();
        // The build would add these sums anyway; setting them before the copies are taken lets the
        // restored slots be compared with memcmp as a whole.
        for (SelectionRecord &r : progress_slots) r.sum = RecordSum(r);
        const EntryRecord entry = player_entry;
        const GameOptions options = game_options;
        CarListEntry garage[9];
        memcpy(garage, garage_list, sizeof garage);
        SelectionRecord slots[3];
        memcpy(slots, progress_slots, sizeof slots);
        int32_t splits[16][3];
        memcpy(splits, reference_split_rows, sizeof splits);
        RecordEntry totals[80], laps[80];
        memcpy(totals, total_record_table, sizeof totals);
        memcpy(laps, lap_record_table, sizeof laps);
        const EmblemRecord emblem = CustomEmblemBuffers[0];
        Build(SAVE_KIND_MENU);
        // Kept so that the second load starts from the same bytes, whatever the first one does to
        // the work buffer.
        const std::vector<uint8_t> image(card_work_buffer, card_work_buffer + 8192);

        // All of these are emptied before the load, so a match afterwards can only come from the
        // image.
        memset(&player_entry, 0, sizeof player_entry);
        memset(&game_options, 0, sizeof game_options);
        game_options.language = 3;  // the current language (kept out of the Japanese image)
        memset(garage_list, 0, 36);
        memset(progress_slots, 0, sizeof progress_slots);
        memset(reference_split_rows, 0, sizeof reference_split_rows);
        memset(total_record_table, 0, sizeof total_record_table);
        memset(lap_record_table, 0, sizeof lap_record_table);
        memset(&CustomEmblemBuffers[0], 0, sizeof(EmblemRecord));
        memset(time_attack_course_times, 0, sizeof time_attack_course_times);
        calls.clear();
        SoundRecord.xa.level = 90;   // the music drivers' current levels, applied again
        SoundRecord.seq_level = 100;
        ASSERT_EQ(apply_save_data(SAVE_KIND_STARTUP), 1);
        EXPECT_EQ(memcmp(&player_entry, &entry, sizeof entry), 0);
        EXPECT_EQ(memcmp(&game_options, &options, sizeof options), 0);
        EXPECT_EQ(memcmp(garage_list, garage, sizeof garage), 0);
        EXPECT_EQ(memcmp(progress_slots, slots, sizeof slots), 0) << "the start-up load fills the game's records";
        EXPECT_EQ(memcmp(reference_split_rows, splits, sizeof splits), 0);
        EXPECT_EQ(memcmp(total_record_table, totals, sizeof totals), 0);
        EXPECT_EQ(memcmp(lap_record_table, laps, sizeof laps), 0);
        EXPECT_EQ(memcmp(&CustomEmblemBuffers[0], &emblem, sizeof emblem), 0);
        // The best times are each course choice's first-ranked entries.
        for (int c = 0; c < 16; ++c) {
            // 80 entries over 16 courses are 5 ranks per course, so the best entry of course c is
            // number 5 * c: course 3 gets 200015 and 60015.
            EXPECT_EQ(time_attack_course_times[c].total, 200000 + 5 * c) << c;
            EXPECT_EQ(time_attack_course_times[c].best_lap, 60000 + 5 * c) << c;
        }
        // The levels are the drivers' own 90 and 100 set above, whereas the 1 for mono comes out
        // of the loaded options.
        EXPECT_EQ(calls, (std::vector<std::string>{"cd(90)", "seq(100)", "mono(1)"})) << "the sound options applied";

        // The other full kinds fill the dialog's working copy instead.
        memcpy(card_work_buffer, image.data(), 8192);
        // Cleared so that level 0 below proves this kind left them alone; a load into them would
        // have set slot 1 to 7.
        memset(progress_slots, 0, sizeof progress_slots);
        ASSERT_EQ(apply_save_data(SAVE_KIND_MENU), 1);
        EXPECT_EQ(memcmp(card_progress_copy, slots, sizeof slots), 0);
        EXPECT_EQ(progress_slots[1].level, 0) << "the game's own records are left to the dialog";
    }
}

// The game file keeps the player's own cars, the second list of the
// selection screens' car table (where the grand prix puts won cars and the
// extra trial looks for them); the first list, the cars the game starts
// with, is neither saved nor replaced by a load.
TEST_F(SaveFormatTest, TheGarageIsTheSecondCarList) {
    // Eight codes and a closing -1 fill the nine entries that the file keeps for one list.
    const int16_t start[8] = {39, 79, 119, 159, 199, 239, 279, 319};
    auto start_lists = [&] {
        for (CarListEntry(&list)[CAR_LIST_ENTRIES] : selection_car_table) {
            for (int i = 0; i < 8; ++i) list[i] = CarListEntry{start[i], 0, (uint8_t)(1 + i / 2)};
            list[8] = CarListEntry{-1, 0, 0};
        }
    };
    start_lists();
    const int16_t won[9] = {5, 79, 119, 159, 199, 239, 279, 319, -1};  // car 5 of the first maker won
    // Differs from the starting list only in entry 0, 5 instead of 39, so that entry tells which
    // list was saved.
    for (int i = 0; i < 9; ++i) selection_car_table[1][i] = CarListEntry{won[i], 0, 0};
    Build(SAVE_KIND_MENU);
    EXPECT_EQ(card_work_buffer[0x33C] | card_work_buffer[0x33D] << 8, 5) << "the second list is saved";

    // Puts 39 back into both lists. Without this the won car would still be in memory and the load
    // would prove nothing.
    start_lists();
    CarListEntry first[CAR_LIST_ENTRIES];
    memcpy(first, selection_car_table[0], sizeof first);
    ASSERT_EQ(apply_save_data(SAVE_KIND_STARTUP), 1);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(selection_car_table[1][i].code, won[i]) << i;
    EXPECT_EQ(memcmp(selection_car_table[0], first, sizeof first), 0) << "the start-up cars stay";
    // Arrays compare by address here: the name garage_list stands for the second list itself, not
    // for a copy of it.
    EXPECT_EQ(garage_list, selection_car_table[1]);
}

TEST_F(SaveFormatTest, JapaneseLayoutKeepsTheLanguageWord) {
    region_id = 1;
    // Built with language 2 and loaded while the game has 4, so a load that did touch the word
    // would show. The music volume, 12 in the file and 0 before the load, proves that the options
    // were loaded.
    game_options.language = 2;
    Build(SAVE_KIND_MENU);
    game_options.language = 4;
    game_options.music_volume = 0;
    ASSERT_EQ(apply_save_data(SAVE_KIND_STARTUP), 1);
    EXPECT_EQ(game_options.language, 4) << "never written, never read";
    EXPECT_EQ(game_options.music_volume, 12);
}

TEST_F(SaveFormatTest, ChecksumCoversTheHeaderAndEveryByte) {
    Build(SAVE_KIND_MENU);
    const uint32_t plain = Word(card_work_buffer + 0x1AA4);
    player_entry.bonus_car = 1;  // the longer title
    Build(SAVE_KIND_MENU);
    const uint32_t bonus = Word(card_work_buffer + 0x1AA4);
    EXPECT_NE(plain, bonus);
    player_entry.bonus_car = 0;

    for (int region : {0, 1}) {
        SCOPED_TRACE(region);
        region_id = region;
        // One byte in each kind of place: header, player entry, garage, emblem, and 0x1A9F, the
        // last byte below the checksum. The positions are inside the sum in both layouts.
        for (int at : {0x10, 0x290, 0x33C, 0x1000, 0x1A9F}) {
            // Built anew each time, as the byte spoiled in the last round has to be whole again.
            Build(SAVE_KIND_MENU);
            // Flipping one bit changes the sum by exactly that bit's weight, so it cannot cancel
            // out. At 0x1A9F, the top byte of its word, that is 2^24.
            card_work_buffer[at] ^= 0x01;
            const std::string before = Snapshot();
            kvtest::LogCapture log;
            EXPECT_EQ(apply_save_data(SAVE_KIND_STARTUP), 0) << at;
            EXPECT_EQ(Snapshot(), before) << at;
            EXPECT_EQ(log.Count("checksum"), 1) << at;
        }
    }
}

TEST_F(SaveFormatTest, MarkFiles) {
    mark_value = 12345;
    FillEmblem(&mark_pictures[0], 21);
    FillEmblem(&mark_pictures[1], 22);
    card_slot_cursor = 2;
    Build(SAVE_KIND_MARK_FILE);
    // The value stands alone at 0x280 and the pictures start at 0x300: 0x300 + 2112 = 0xB40 for
    // the second one, which ends at 0x1380. The byte there must be 0 although SetUp filled the
    // buffer with 0xEE.
    EXPECT_EQ(Word(card_work_buffer + 0x280), 12345u);
    EXPECT_EQ(memcmp(card_work_buffer + 0x300, &mark_pictures[0], 2112), 0);
    EXPECT_EQ(memcmp(card_work_buffer + 0xB40, &mark_pictures[1], 2112), 0);
    EXPECT_EQ(card_work_buffer[0x1380], 0);
    EXPECT_EQ(memcmp(card_work_buffer + 4, save_title_marks[2], 10), 0);

    const EmblemRecord first = mark_pictures[0], second = mark_pictures[1];
    mark_value = 0;
    memset(mark_pictures, 0, sizeof mark_pictures);
    // Set to -1 so that the entry the load writes, the one at cursor 2, stands out.
    mark_table[0] = mark_table[1] = mark_table[2] = -1;
    ASSERT_EQ(apply_save_data(SAVE_KIND_MARK_FILE), 1);
    EXPECT_EQ(mark_value, 12345);
    EXPECT_EQ(mark_table[2], 12345);
    EXPECT_EQ(memcmp(&mark_pictures[0], &first, sizeof first), 0);
    EXPECT_EQ(memcmp(&mark_pictures[1], &second, sizeof second), 0);

    // A read of a file's value alone: only the mark table at the cursor.
    memset(card_work_buffer, 0, sizeof card_work_buffer);
    // Nothing else is in the buffer, neither header nor pictures nor checksum, and this kind still
    // loads: it uses just this word.
    PutWord(card_work_buffer + 0x280, 777);
    card_slot_cursor = 0;
    // Differs from the 777 in the buffer, so the check at the end shows that the current value is
    // left alone.
    mark_value = 5;
    ASSERT_EQ(apply_save_data(SAVE_KIND_MARK_VALUE), 1);
    EXPECT_EQ(mark_table[0], 777);
    EXPECT_EQ(mark_table[2], 12345);
    EXPECT_EQ(mark_value, 5);
}

TEST_F(SaveFormatTest, EmblemEditorsWorkLoadsBack) {
    // The emblem editor's published work is a file that loads back: its
    // layers carry an editor picture's header, which the load checks.
    EmblemRecord layers[2][2] = {};
    // The editor keeps pointers to its layers, and here they point at local pictures. That is why
    // the editor is cleared at the end of the test, before those pictures go out of scope.
    EmblemEditorState &editor = garage_state.editor;
    for (int set = 0; set < 2; ++set)
        for (int layer = 0; layer < 2; ++layer) editor.roles[set][layer] = &layers[set][layer];
    // Set 1 and not 0, so that publishing has to follow current_set to find the marked pixels.
    editor.current_set = 1;
    editor.edit_time = 4321;
    layers[1][0].pixels[5] = 0x12;
    // Index 2047 is the last of the 2048 pixel bytes, so a copy that stops early is caught.
    layers[1][1].pixels[2047] = 0xF0;
    // Moves the current set and the edit time into mark_pictures and mark_value, where the build
    // of a mark file takes them from; it has to run before Build.
    emblem_publish_work();
    Build(SAVE_KIND_MARK_FILE);
    memset(mark_pictures, 0, sizeof mark_pictures);
    ASSERT_EQ(apply_save_data(SAVE_KIND_MARK_FILE), 1);
    EXPECT_EQ(mark_value, 4321);
    EXPECT_EQ(mark_pictures[0].pixels[5], 0x12);
    EXPECT_EQ(mark_pictures[1].pixels[2047], 0xF0);
    memset(&editor, 0, sizeof editor);
}

TEST_F(SaveFormatTest, AnotherPlayersDataGoesToTheEntrant) {
    for (int region : {0, 1}) {
        SCOPED_TRACE(region);
        region_id = region;
        FillRecords();
        Build(SAVE_KIND_MENU);
        const std::vector<uint8_t> image(card_work_buffer, card_work_buffer + 8192);
        // Copies of what the file holds, taken before our own records change below, since
        // FillRecords used the same variables for both players.
        const EmblemRecord theirs = CustomEmblemBuffers[0];
        CarListEntry their_garage[9];
        memcpy(their_garage, garage_list, sizeof their_garage);
        // Our own records differ from theirs.
        strcpy(player_entry.name, "MINE");
        FillEmblem(&CustomEmblemBuffers[0], 40);
        memset(garage_list, 0, 36);
        const EntryRecord mine = player_entry;

        // In this mode entrant 1 gets list [1][1], name slot 1 and emblem buffer 1. Our own entry
        // and garage must stay as they were, and so must the list of entrant 0.
        GameModeType = 3;
        entrant_cursor = 1;
        ASSERT_EQ(apply_save_data(SAVE_KIND_OTHER_PLAYER), 1);
        EXPECT_EQ(memcmp(versus_car_lists[1][1], their_garage, sizeof their_garage), 0);
        EXPECT_STREQ(name_slots[1], "ALDER");
        EXPECT_EQ(memcmp(&CustomEmblemBuffers[1], &theirs, sizeof theirs), 0);
        EXPECT_EQ(memcmp(&player_entry, &mine, sizeof mine), 0) << "our own entry stays";
        EXPECT_EQ(garage_list[0].code, 0);
        EXPECT_EQ(versus_car_lists[0][1][0].code, 0);

        // Put back so that the second load reads the same file, whatever the first one did to the
        // buffer.
        memcpy(card_work_buffer, image.data(), 8192);
        GameModeType = 4;
        entrant_cursor = 2;  // link position 2: local player 0
        ASSERT_EQ(apply_save_data(SAVE_KIND_OTHER_PLAYER), 1);
        EXPECT_EQ(memcmp(link_car_lists[0][1], their_garage, sizeof their_garage), 0);
        EXPECT_STREQ(name_slots[2], "ALDER");
        // In the link game the emblem goes by the local player, here 0, while the name goes by the
        // link position, here 2. The buffer held our seed 40 picture, so the match is new data.
        EXPECT_EQ(memcmp(&CustomEmblemBuffers[0], &theirs, sizeof theirs), 0);
    }
}

TEST_F(SaveFormatTest, CountSlots) {
    // The count stops at the first -1, so the 359 behind it in the second case is not reached. The
    // ninth entry counts only when it is 359: with 358 or -1 there the result stays at 8.
    const struct {
        int16_t codes[9];
        int32_t want;
    } cases[] = {
        {{-1, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
        {{1, 2, 3, -1, 5, 6, 7, 8, 359}, 3},
        {{1, 2, 3, 4, 5, 6, 7, 8, 359}, 9},
        {{1, 2, 3, 4, 5, 6, 7, 8, 358}, 8},
        {{1, 2, 3, 4, 5, 6, 7, 8, -1}, 8},
    };
    for (const auto &c : cases) {
        CarListEntry list[9];
        for (int i = 0; i < 9; ++i) list[i] = {c.codes[i], 0, 0};
        EXPECT_EQ(count_slots(list), c.want);
    }
}

TEST_F(SaveFormatTest, EmblemBackup) {
    // Keeps buffer 0 aside; copy_emblem_back returns this copy, so it has to be made before the
    // picture is replaced.
    card_copy_block();
    const EmblemRecord kept = CustomEmblemBuffers[0];
    FillEmblem(&CustomEmblemBuffers[0], 99);
    copy_emblem_back();
    EXPECT_EQ(memcmp(&CustomEmblemBuffers[0], &kept, sizeof kept), 0);
}

TEST_F(SaveFormatTest, ReadOfTheGrandPrixRecordsAlone) {
    for (int region : {0, 1}) {
        SCOPED_TRACE(region);
        region_id = region;
        FillRecords();
        Build(SAVE_KIND_MENU);
        // The read puts file bytes 768..1023 at work buffer + 7936; the records
        // sit at 0x360 in the file, 0x35C in the Japanese layout.
        memcpy(card_work_buffer + 7936, card_work_buffer + 768, 256);
        // European: 7936 + 864 - 768 + 44 = 8076; Japanese: 4 less, 8072. The three records, file
        // bytes 864 to 995, lie wholly inside the 256 bytes read.
        const int slot1 = 7936 + (region ? 0x35C : 0x360) - 768 + 44;
        // Turns a place of 4 into 5, which is still in range, so the sum alone can refuse the
        // record.
        card_work_buffer[slot1 + 2] ^= 1;  // slot 1's sum no longer matches
        memset(progress_slots, 0, sizeof progress_slots);
        check_progress_slots(1);
        EXPECT_EQ(progress_slots[0].level, 3);
        EXPECT_EQ(progress_slots[0].rows[1][2], (1 * 3 + 1) % 40);
        EXPECT_EQ(progress_slots[1].level, SELECTION_EMPTY);
        // This one was saved with an empty level, unlike slot 1, which is emptied for its sum.
        EXPECT_EQ(progress_slots[2].level, SELECTION_EMPTY);
        // Makes sure the slot is filled before the next call. With 0 as the argument all three
        // slots become empty, although the buffer still holds a good record for slot 0.
        progress_slots[0].level = 3;
        check_progress_slots(0);
        for (const SelectionRecord &r : progress_slots) EXPECT_EQ(r.level, SELECTION_EMPTY);
    }
}

// ---- loaded files with a correct checksum and one field out of range

struct BadCase {
    const char *what;
    // The kind used for the load. The image itself is built as SAVE_KIND_MENU in all cases, as the
    // game-file kinds read the same file.
    int kind;
    // A plain function pointer, so the lambdas in the table must not capture anything. It gets the
    // start of a European image, before the checksum is made right.
    void (*spoil)(uint8_t *image);
    int32_t want;           // 0 refused; 1 loaded with the spoiled grand-prix record empty
    const char *logged;     // the field named in the log line
};

void Slot1(uint8_t *b, int at, uint8_t v) {
    // The offset counts from the start of slot 1's record: 23, the level, is file byte 0x360 + 44
    // + 23 = 0x3A3. The record's own sum is then worked out again, as a wrong sum would empty the
    // slot before the range check had any say. memcpy avoids reading a record at an unaligned
    // address.
    b[0x360 + 44 + at] = v;
    SelectionRecord r;
    memcpy(&r, b + 0x360 + 44, 44);
    r.sum = RecordSum(r);
    memcpy(b + 0x360 + 44, &r, 44);
}

// Many values lie just past a limit: volume 17 after 16, language 6 after 5, car code 640 after
// 639. In a grand-prix record the rows start at byte 28, 4 bytes each, so 30 is row 0's third byte
// and 37 is row 2's second. In the emblem, 52 is the pixel block's length and 62 its height. A bad
// grand-prix record costs only its slot; a bad field elsewhere refuses the file.
const BadCase kBadCases[] = {
    {"level 200", SAVE_KIND_STARTUP, [](uint8_t *b) { Slot1(b, 23, 200); }, 1, "level"},
    {"place 40", SAVE_KIND_STARTUP, [](uint8_t *b) { Slot1(b, 2, 40); }, 1, "place"},
    {"band 9", SAVE_KIND_STARTUP, [](uint8_t *b) { Slot1(b, 20, 9); }, 1, "opponent band"},
    {"class 3", SAVE_KIND_MENU, [](uint8_t *b) { Slot1(b, 21, 3); }, 1, "class"},
    {"series 9", SAVE_KIND_STARTUP, [](uint8_t *b) { Slot1(b, 18, 9); }, 1, "series"},
    {"team 7", SAVE_KIND_STARTUP, [](uint8_t *b) { Slot1(b, 28, 7); }, 1, "selection row"},
    {"maker 4 of a saved row", SAVE_KIND_STARTUP, [](uint8_t *b) { Slot1(b, 37, 4); }, 1, "selection row"},
    {"car 255", SAVE_KIND_STARTUP, [](uint8_t *b) { Slot1(b, 30, 255); }, 1, "selection row"},
    {"entry name without NUL", SAVE_KIND_STARTUP, [](uint8_t *b) { memset(b + 0x280, 'A', 12); }, 0, "entry name"},
    {"pad layout 8", SAVE_KIND_STARTUP, [](uint8_t *b) { b[0x2FC + 4] = 8; }, 0, "pad button layout"},
    {"Twirlon range 4", SAVE_KIND_STARTUP, [](uint8_t *b) { b[0x2FC + 8 + 10] = 4; }, 0, "Twirlon range"},
    {"Dialon setting 2 of 5", SAVE_KIND_STARTUP, [](uint8_t *b) { b[0x2FC + 44 + 1] = 5; }, 0, "Dialon setting 2"},
    {"music volume 17", SAVE_KIND_STARTUP, [](uint8_t *b) { b[0x2FC + 48] = 17; }, 0, "music volume"},
    {"mono 2", SAVE_KIND_STARTUP, [](uint8_t *b) { b[0x2FC + 50] = 2; }, 0, "mono"},
    {"language 6", SAVE_KIND_STARTUP, [](uint8_t *b) { b[0x2FC + 60] = 6; }, 0, "language"},
    {"garage code 640", SAVE_KIND_STARTUP, [](uint8_t *b) { PutWord(b + 0x33C + 8, 640); }, 0, "garage car code"},
    {"garage code -2", SAVE_KIND_MENU, [](uint8_t *b) { b[0x33C + 4] = 0xFE, b[0x33C + 5] = 0xFF; }, 0,
     "garage car code"},
    {"record name without NUL", SAVE_KIND_STARTUP, [](uint8_t *b) { memset(b + 0x9A4 + 16 * 33, 'Z', 10); }, 0,
     "record table name"},
    {"record car code 700", SAVE_KIND_STARTUP, [](uint8_t *b) { b[0x4A4 + 10] = 700 & 255, b[0x4A4 + 11] = 700 >> 8; },
     0, "record table car code"},
    {"emblem id", SAVE_KIND_STARTUP, [](uint8_t *b) { b[0xEA4] = 0x11; }, 0, "emblem picture's kind"},
    {"emblem of 8-bit pixels", SAVE_KIND_MENU, [](uint8_t *b) { b[0xEA4 + 4] = 9; }, 0, "emblem picture's kind"},
    {"emblem colour table of 40 bytes", SAVE_KIND_STARTUP, [](uint8_t *b) { b[0xEA4 + 8] = 40; }, 0,
     "colour table"},
    {"emblem 32 lines high", SAVE_KIND_STARTUP, [](uint8_t *b) { b[0xEA4 + 62] = 32; }, 0, "pixel block"},
    {"other player's name without NUL", SAVE_KIND_OTHER_PLAYER, [](uint8_t *b) { memset(b + 0x280, 'B', 12); }, 0,
     "entry name"},
    {"other player's garage code 999", SAVE_KIND_OTHER_PLAYER, [](uint8_t *b) { PutWord(b + 0x33C + 32, 999); }, 0,
     "garage car code"},
    {"other player's emblem", SAVE_KIND_OTHER_PLAYER, [](uint8_t *b) { b[0xEA4 + 52] = 0; }, 0, "pixel block"},
};

TEST_F(SaveFormatTest, FilesWithAFieldOutOfRange) {
    GameModeType = 2;
    for (const BadCase &c : kBadCases) {
        SCOPED_TRACE(c.what);
        FillRecords();
        // Cleared for each case, so that a slot left by an earlier case cannot make this one pass.
        memset(card_progress_copy, 0, sizeof card_progress_copy);
        Build(SAVE_KIND_MENU);
        c.spoil(card_work_buffer);
        // Needed after the change, or the load would stop at the checksum and never reach the
        // field.
        FixChecksum();
        // Taken after Build, which stores sums in progress_slots; an earlier snapshot would differ
        // for that reason alone.
        const std::string before = Snapshot();
        kvtest::LogCapture log;
        EXPECT_EQ(apply_save_data(c.kind), c.want);
        // Exactly one line: the field is named, and not reported twice.
        EXPECT_EQ(log.Count(c.logged), 1);
        if (c.want == 0) {
            EXPECT_EQ(Snapshot(), before) << "nothing applied";
        } else {
            // A start-up load writes the game's own slots, the menu load the dialog's copy.
            const SelectionRecord *slots = c.kind == SAVE_KIND_STARTUP ? progress_slots : card_progress_copy;
            EXPECT_EQ(slots[0].level, 3) << "the other records load";
            EXPECT_EQ(slots[1].level, SELECTION_EMPTY) << "the spoiled record shows as empty";
            EXPECT_STREQ(player_entry.name, "ALDER");
        }
    }
}

TEST_F(SaveFormatTest, MarkFileWithALyingPicture) {
    FillEmblem(&mark_pictures[0], 1);
    FillEmblem(&mark_pictures[1], 2);
    mark_value = 9;
    Build(SAVE_KIND_MARK_FILE);
    // Width 128 no longer fits the stored length: 12 + 128 * 64 * 2 is 16396, not 2060. The first
    // picture stays good, so the load has to check both before it stores either.
    card_work_buffer[0xB40 + 60] = 128;  // the second picture's width
    // The value and the table entry are made to differ from the 9 in the file; if either were
    // stored before the refusal, the snapshots would differ.
    mark_value = 1;
    mark_table[1] = -1;
    card_slot_cursor = 1;
    const std::string before = Snapshot();
    kvtest::LogCapture log;
    EXPECT_EQ(apply_save_data(SAVE_KIND_MARK_FILE), 0);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(log.Count("pixel block"), 1);
}

} // namespace

namespace {

// Images with a few random bytes changed and the checksum made right again:
// whatever they hold, a load either refuses them or leaves every field that
// the game indexes with in its range.
TEST_F(SaveFormatTest, RandomlySpoiledImagesNeverLoadAFieldOutOfRange) {
    // A fixed seed gives the same images on each run, so a failing round can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after very few steps; the shift drops them,
        // since the remainders below depend on low bits.
        return seed >> 8;
    };
    Build(SAVE_KIND_MENU);
    const std::vector<uint8_t> good(card_work_buffer, card_work_buffer + 8192);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        memcpy(card_work_buffer, good.data(), 8192);
        const int changes = 1 + next() % 4;
        // Hits bytes from 0x280 up to 0x1A9F: behind the header and below the checksum, which is
        // then made to match.
        for (int k = 0; k < changes; ++k) card_work_buffer[0x280 + next() % (0x1AA0 - 0x280)] = (uint8_t)next();
        FixChecksum();
        const int kinds[] = {SAVE_KIND_STARTUP, SAVE_KIND_OTHER_PLAYER, SAVE_KIND_MARK_FILE};
        const int kind = kinds[round % 3];
        // Kind and mode both follow round % 3, so they stay paired: start-up with mode 2, the
        // other player with 3, the mark file with 4.
        GameModeType = (uint16_t)(2 + round % 3);
        kvtest::LogCapture quiet;
        const int32_t r = apply_save_data(kind);
        ASSERT_TRUE(r == 0 || r == 1);
        loaded += r;
        // The game's records are not refilled between rounds, so these checks run on what all
        // loads so far have left, also after a refused one.
        for (const SelectionRecord &s : progress_slots) {
            // 255 is the empty level. The other fields of such a slot are not checked, because an
            // empty slot may hold anything there.
            if ((uint8_t)s.level == 255) continue;
            ASSERT_LE((uint8_t)s.level, 15);
            for (uint8_t p : s.places) ASSERT_TRUE(p <= 8 || p == 255);
            ASSERT_LE(s.opponent_band, 4);
            ASSERT_LE(s.level_class, 2);
            ASSERT_LE(s.series, 8);
            for (const auto &row : s.rows) ASSERT_TRUE(selection_row_valid(row));
        }
        ASSERT_TRUE(memchr(player_entry.name, 0, 12));
        ASSERT_LE(game_options.music_volume, 16);
        ASSERT_LE(game_options.language, 5);
        for (int i = 0; i < 9; ++i) ASSERT_TRUE(garage_list[i].code == -1 || car_code_valid(garage_list[i].code));
        // Only list 1 of each player is looked at, the one that the other player's garage is
        // loaded into.
        for (const auto &player : versus_car_lists)
            for (const CarListEntry &e : player[1]) ASSERT_TRUE(e.code == -1 || car_code_valid(e.code));
        for (const RecordEntry &e : lap_record_table) ASSERT_TRUE(memchr(e.name, 0, 10));
        ASSERT_EQ(CustomEmblemBuffers[0].pixel_bytes, 2060u);
        ASSERT_EQ(CustomEmblemBuffers[1].height, 64);
    }
    // Guards the test itself: if nearly all of the 3000 loads were refused, the checks above would
    // pass without having seen loaded data.
    EXPECT_GT(loaded, 100) << "most single changes land in data that has no range";
}

} // namespace
