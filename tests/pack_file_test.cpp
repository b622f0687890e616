// The pack file's numbers and load routines on generated game data: file
// numbers by group in both releases, the transcribed tables, pictures
// uploaded from image lists and checked in VRAM through the runtime's VRAM
// shadow, the result picture through the request latch, the mode-module
// hook, and the sound-bank loader steps with the bank opening recorded
// through a linker wrap (kv_wrap in tests/disc_read.cmake).
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/disc_check.h"
#include "game/core/disc_read.h"
#include "game/core/frame_loop.h"
#include "game/core/pack_file.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/modes.h"
#include "game/sound/sound.h"
#include "game_data.h"
#include "game_harness.h"
#include "nubo/vram_shadow.h"
#include "test_util.h"

namespace {

using kvdata::Bytes;

// The calls recorded by the linker wraps below, oldest first. The tests compare the whole list, so
// an unexpected extra call fails them too.
std::vector<std::string> g_calls;

std::string Hex(uint32_t v) {
    char s[16];
    snprintf(s, sizeof s, "0x%x", v);
    return s;
}

// Where a pointer lies: "work+N" inside work memory, else "elsewhere".
std::string At(const void *p) {
    const uint8_t *b = (const uint8_t *)p;
    // The offset counts from work_memory, while the tests place data from work_base. The expected
    // texts, such as work+10024 for a header 24 bytes into a file at work_base + 10000, hold only
    // while the two are the same address.
    if (b >= work_memory && b < work_memory + WORK_MEMORY_BYTES) return "work+" + std::to_string(b - work_memory);
    return "elsewhere";
}

} // namespace

extern "C" {
void __real_load_vab(const VabFiles *, int32_t, int32_t);
void __wrap_load_vab(const VabFiles *files, int32_t address, int32_t slot) {
    // The call is recorded before the test for a real bank, so pattern data shows up in g_calls
    // although it never reaches the library.
    g_calls.push_back("load_vab(" + At(files->header) + " " + std::to_string(files->header_length) + ", " +
                      At(files->body) + " " + std::to_string(files->body_length) + ", " + Hex((uint32_t)address) +
                      ", " + std::to_string(slot) + ")");
    // Only real banks go on to the sound library; the pattern files of the
    // loader tests are not banks.
    if (memcmp(files->header, "pBAV", 4) == 0) __real_load_vab(files, address, slot);
}
// Defines the wrap for one snapshot function: it records the function's own name as text and then
// runs the real one, so the module's work still happens.
#define SNAPSHOT(name)                                              \
    void __real_##name(void);                                       \
    void __wrap_##name(void) {                                      \
        g_calls.push_back(#name);                                   \
        __real_##name();                                            \
    }
SNAPSHOT(grand_prix_snapshot)
SNAPSHOT(time_attack_snapshot)
SNAPSHOT(versus_snapshot)
SNAPSHOT(garage_snapshot)
SNAPSHOT(records_snapshot)
SNAPSHOT(options_snapshot)
SNAPSHOT(extra_trial_snapshot)
SNAPSHOT(serial_link_snapshot)
SNAPSHOT(movie_playback_snapshot)
#undef SNAPSHOT
}

namespace {

// One folder for the whole run, made at the first call. Tests share it, so each gives its disc a
// name of its own.
kvtest::TempDir &Folder() {
    static kvtest::TempDir dir("kv-pack-file");
    return dir;
}

// Starts the game of the release on a disc with the pack's members.
void StartWith(int32_t release, const kvdata::Pack &pack, const std::string &name) {
    kvgame::SetRelease(release, 0);
    kvgame::UseDisc(kvdata::WriteGameDataDisc(Folder().path, release, kvdata::BuildPack(pack), name));
    kvgame::Start();
}

// Gives each test an empty call list, and afterwards takes the disc away and clears the request
// latch, so a test that fails midway leaves no pending request to the next one.
class PackFileTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    void TearDown() override {
        kvgame::UseDisc("");
        request_latch = RequestLatch{};
    }
};

// ---- numbers and tables -----------------------------------------------------------------------------------------

TEST_F(PackFileTest, GroupBasesAreTheReleasesRows) {
    for (int32_t release : {kvdata::EUROPE, kvdata::JAPAN}) {
        const RegionRow *row = region_row(release);
        for (int g = 0; g < 6; ++g)
            EXPECT_EQ(row->file_group_bases[g], kvdata::kGroupBases[release][g]) << release << " group " << g;
    }
    // A file number is the group's base plus n: group 2 starts at 729 in Europe and 764 in Japan,
    // so n = 17 gives 746 and 781. A group without files, or one outside the table on either side,
    // must give -1.
    struct Case {
        int32_t group, n, european, japanese;
    } cases[] = {
        {1, 10, 668, 668}, {2, 17, 746, 781}, {0, 0, 928, 947}, {4, 30, 949, 968},
        {3, 0, 900, 919},  {5, 0, -1, -1},    {-1, 3, -1, -1},  {100, 0, -1, -1},
    };
    for (const Case &c : cases) {
        kvgame::SetRelease(kvdata::EUROPE, 0);
        EXPECT_EQ(get_pack_file_no(c.group, c.n), c.european) << c.group << ", " << c.n;
        kvgame::SetRelease(kvdata::JAPAN, 1);
        EXPECT_EQ(get_pack_file_no(c.group, c.n), c.japanese) << c.group << ", " << c.n;
    }
}

TEST_F(PackFileTest, TheSoundBankAndModuleTablesAsTheGameHasThem) {
    // The first column is a member number within group 2. Row 3 names member 19, which is file 729
    // + 19 = 748 in the European release, the number the damaged-bank test expects in its message.
    const SoundBankRow banks[SOUND_BANK_ROWS] = {
        {17, 0x1010, 0}, {1, 0x8000, 2},   {1, 0x20000, 3}, {19, 0x8000, 1},
        {20, 0x16000, 4}, {21, 0x16000, 4}, {0, 0x8000, 7},
    };
    for (int r = 0; r < SOUND_BANK_ROWS; ++r) {
        EXPECT_EQ(sound_bank_table[r].file, banks[r].file) << r;
        EXPECT_EQ(sound_bank_table[r].address, banks[r].address) << r;
        EXPECT_EQ(sound_bank_table[r].slot, banks[r].slot) << r;
    }
    // Unlike the bank rows, these are whole pack file numbers, not numbers within a group. A
    // second_file of 0 marks a module with one file only.
    struct Row {
        const char *name;
        uint16_t file, second_file;
    } rows[OVERLAY_MODULES] = {
        {"grand_prix", 659, 670}, {"time_attack", 660, 669}, {"versus", 661, 671},
        {"garage", 662, 0},       {"records", 663, 0},       {"options", 665, 0},
        {"extra_trial", 666, 0},  {"serial_link", 667, 672}, {"movie_playback", 668, 0},
    };
    for (int r = 0; r < OVERLAY_MODULES; ++r) {
        EXPECT_STREQ(overlay_table[r].name, rows[r].name);
        EXPECT_EQ(overlay_table[r].file, rows[r].file) << rows[r].name;
        EXPECT_EQ(overlay_table[r].second_file, rows[r].second_file) << rows[r].name;
        EXPECT_EQ(overlay_table[r].zero, 0u) << rows[r].name;
    }
}

TEST_F(PackFileTest, AModuleFileCallsItsModulesSnapshotAndNothingElseDoes) {
    // Both files of a module must lead to the same snapshot. The null cases are the gap at 664,
    // the neighbours 658 and 673 of the range, and 0, which must not match the rows whose
    // second_file is 0.
    struct Case {
        int32_t file;
        const char *snapshot;  // null: no module
    } cases[] = {
        {659, "grand_prix_snapshot"}, {670, "grand_prix_snapshot"},   {660, "time_attack_snapshot"},
        {669, "time_attack_snapshot"}, {661, "versus_snapshot"},      {671, "versus_snapshot"},
        {662, "garage_snapshot"},     {663, "records_snapshot"},      {665, "options_snapshot"},
        {666, "extra_trial_snapshot"}, {667, "serial_link_snapshot"}, {672, "serial_link_snapshot"},
        {668, "movie_playback_snapshot"},
        {664, nullptr}, {658, nullptr}, {673, nullptr}, {0, nullptr}, {-1, nullptr},
    };
    for (const Case &c : cases) {
        g_calls.clear();
        // The answer tells whether a module was found: 1 with exactly one snapshot recorded, 0
        // with none.
        EXPECT_EQ(overlay_load(c.file, 0, 4096), c.snapshot ? 1 : 0) << c.file;
        EXPECT_EQ(g_calls, c.snapshot ? std::vector<std::string>{c.snapshot} : std::vector<std::string>{}) << c.file;
    }
}

TEST_F(PackFileTest, ReInitLoaderClearsThePhasesAndStartsAtTheCursor) {
    // Every value starts nonzero and different, so a field that is wrongly left alone or wrongly
    // cleared shows up below.
    loader_phase[0] = 3;
    loader_phase[1] = 4;
    loader_count[0] = 5;
    loader_count[1] = 6;
    loader_step = 7;
    loader_index = 8;
    // The loader pointer is taken from the read cursor at the time of re_init_loader, so the
    // cursor has to be set first. The bank tests below depend on the same order.
    cd_read_ptr = work_base + 1234;
    re_init_loader();
    EXPECT_EQ(loader_phase[0], 0);
    EXPECT_EQ(loader_phase[1], 0);
    EXPECT_EQ(loader_count[0], 0);
    EXPECT_EQ(loader_count[1], 0);
    EXPECT_EQ(loader_ptr, work_base + 1234);
    EXPECT_EQ(loader_step, 7) << "the screen loaders' bytes are theirs";
    EXPECT_EQ(loader_index, 8);
}

// ---- pictures ---------------------------------------------------------------------------------------------------

uint16_t Vram(int x, int y) { return Nubo_GpuGetVramShadow(nullptr)[y * 1024 + x]; }
// Tells whether anything was uploaded to this place. The pixel value alone cannot, since an
// uploaded colour may itself be 0. The map is laid out like the shadow, 1024 places a row.
bool Held(int x, int y) {
    uint8_t *map = nullptr;
    Nubo_GpuGetVramShadow(&map);
    return map[y * 1024 + x] != 0;
}

const std::vector<uint16_t> kColours = {0x0000, 0x7FFF, 0x03FF, 0x7C1F, 0x001F, 0x7FE0, 0x03E0, 0x7C00,
                                        0x0000, 0x4210, 0x0210, 0x4010, 0x0010, 0x4200, 0x0200, 0x4000};

TEST_F(PackFileTest, AnImageListUploadsItsTablesAndPixelBlocks) {
    kvgame::SetRelease(0, 0);
    kvgame::Start();
    ASSERT_EQ(Nubo_GpuEnableVramShadow(0), 0);
    ASSERT_EQ(Nubo_GpuEnableVramShadow(1), 0);
    // A 4-bit picture of 8 x 2 pixels with its colour table, a 16-bit one of
    // 3 x 2, and a colour table whose pixel block has width 0.
    const std::vector<uint8_t> indices = {1, 2, 3, 4, 5, 6, 7, 8, 15, 14, 13, 12, 11, 10, 9, 0};
    const std::vector<uint16_t> direct = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
    std::vector<uint16_t> other(16);
    // Puts i into each of the three 5-bit colour channels. The largest, 15 * 0x0421 = 0x3DEF, fits
    // in 16 bits, so the cast loses nothing and the check below can use the plain product.
    for (int i = 0; i < 16; ++i) other[(size_t)i] = (uint16_t)(0x0421 * i);
    const Bytes list = kvdata::ImageList({kvdata::Tim4(0, 480, kColours, 64, 256, 8, 2, indices),
                                          kvdata::Tim16(100, 300, 3, 2, direct),
                                          kvdata::Tim4(16, 481, other, 200, 200, 0, 4, {})});
    uint8_t *at = work_base + 64;
    memcpy(at, list.data(), list.size());
    // The answer is the size word that ended the list: 0 here, and -8 for the altered list further
    // down.
    EXPECT_EQ(load_tex_images(at), 0);

    for (int i = 0; i < 16; ++i) EXPECT_EQ(Vram(i, 480), kColours[(size_t)i]) << "colour " << i;
    // Four indices a word, the first in the low nibble: 0x4321, 0x8765 / 0xCDEF, 0x09AB.
    EXPECT_EQ(Vram(64, 256), 0x4321);
    EXPECT_EQ(Vram(65, 256), 0x8765);
    EXPECT_EQ(Vram(64, 257), 0xCDEF);
    EXPECT_EQ(Vram(65, 257), 0x09AB);
    // Eight 4-bit pixels fill two VRAM words, 64 and 65, so column 66 is the first that must stay
    // untouched.
    EXPECT_FALSE(Held(66, 256));
    // The picture is 3 wide, so pixel 4 is looked for at 101, 301.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Vram(100 + i % 3, 300 + i / 3), direct[(size_t)i]) << "pixel " << i;
    EXPECT_FALSE(Held(103, 300));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Vram(16 + i, 481), 0x0421 * i) << "colour " << i;
    EXPECT_FALSE(Held(200, 200)) << "a pixel block of width 0 uploads nothing";

    // One image alone, and a list that ends with a negative size.
    const Bytes single = kvdata::Tim16(300, 10, 2, 1, {0x7ABC, 0x0DEF});
    // A single image is given without the list's size words, which is why it goes to
    // load_tex_image and not to load_tex_images.
    memcpy(at, single.data(), single.size());
    load_tex_image(at);
    EXPECT_EQ(Vram(300, 10), 0x7ABC);
    EXPECT_EQ(Vram(301, 10), 0x0DEF);
    Bytes ended = kvdata::ImageList({kvdata::Tim16(310, 10, 1, 1, {0x1234})});
    // Replaces the list's last word, its end mark, with a negative size. The image before it must
    // still be uploaded.
    kvdata::Put32(ended, ended.size() - 4, (uint32_t)-8);
    memcpy(at, ended.data(), ended.size());
    EXPECT_EQ(load_tex_images(at), -8);
    EXPECT_EQ(Vram(310, 10), 0x1234);
}

TEST_F(PackFileTest, PicturesThatRunPastWorkMemoryEndTheGame) {
    // In this style the child process starts the test program anew and runs this test from its
    // beginning up to the checked statement, so the set-up above each check runs again there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kvgame::SetRelease(0, 0);
    kvgame::Start();
    // The sizes in the messages come from the data: 1024 * 512 pixels of 2 bytes plus a 12-byte
    // block header make 1048588, 0x7FFFFFF0 is 2147483632, and the list's 100000000 is reported
    // with 4 bytes added.
    struct Case {
        const char *name;
        Bytes bytes;
        bool list;
        const char *message;
    } cases[] = {
        {"a pixel block larger than the rest of work memory", kvdata::Tim16(0, 0, 1024, 512, {}), false,
         "A picture in the game's data is damaged: its pixel block of 1048588 bytes runs past the end of work "
         "memory."},
        {"a colour table whose length leaves work memory",
         [] {
             Bytes b = kvdata::Tim4(0, 480, kColours, 0, 0, 4, 1, {1, 2, 3, 4});
             kvdata::Put32(b, 8, 0x7FFFFFF0);
             return b;
         }(),
         false, "its colour table of 2147483632 bytes runs past the end of work memory."},
        {"an image list without its end",
         [] {
             Bytes b = kvdata::ImageList({kvdata::Tim16(0, 0, 1, 1, {1})});
             kvdata::Put32(b, 4, 100000000);
             return b;
         }(),
         true, "its image list of 100000004 bytes runs past the end of work memory."},
    };
    for (const Case &c : cases) {
        // At the very end of work memory, so that nothing past it is ever read.
        uint8_t *at = work_base + WORK_MEMORY_BYTES - ((c.bytes.size() + 3) & ~(size_t)3);
        // The size was rounded up to a multiple of 4 to keep the data word-aligned, so up to 3
        // bytes may remain behind it: 22 bytes, for example, would start 24 before the end.
        memcpy(at, c.bytes.data(), c.bytes.size());
        // The cast gives both arms of the choice the type void. The message is a pattern that only
        // has to match some part of the error output.
        EXPECT_EXIT(c.list ? (void)load_tex_images(at) : load_tex_image(at), ::testing::ExitedWithCode(1), c.message)
            << c.name;
    }
}

TEST_F(PackFileTest, TheResultPictureIsReadThroughTheLatchAndUploaded) {
    std::vector<uint16_t> picture(128 * 180);
    // The value wraps at 16 bits, and the check below casts the same way. Neighbouring pixels and
    // rows differ, so a shifted or wrongly wide upload is noticed.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = (uint16_t)(i * 37 + 5);
    Bytes file(picture.size() * 2);
    memcpy(file.data(), picture.data(), file.size());
    kvdata::Pack pack = kvdata::DefaultGameData(kvdata::JAPAN).pack;
    kvdata::SetGroupMember(pack, kvdata::JAPAN, 0, 0, file);
    StartWith(kvdata::JAPAN, pack, "result_picture");
    ASSERT_EQ(Nubo_GpuEnableVramShadow(1), 0);
    cd_read_ptr = work_base + 8192;

    // Without a latched request the step answers 2 and does nothing. After request_load it answers
    // 0 while at work and 1 once when done, which frees the latch, so the later call gets 2 again.
    EXPECT_EQ(load_result_picture(), 2) << "nothing latched";
    ASSERT_EQ(request_load(), 1);
    const std::vector<int32_t> answers = kvgame::RunStep(load_result_picture);
    ASSERT_GE(answers.size(), 3u);
    EXPECT_EQ(answers.back(), 1);
    for (size_t i = 0; i + 1 < answers.size(); ++i) EXPECT_EQ(answers[i], 0) << i;
    EXPECT_EQ(request_latch.state, 0);
    // 128 * 180 pixels of 2 bytes are 46080 bytes, or 22.5 sectors, and reads are made in whole
    // sectors.
    EXPECT_EQ(cd_read_bytes(), 23 * 2048);
    EXPECT_EQ(load_result_picture(), 2);
    for (int y : {0, 1, 179})
        for (int x : {0, 1, 127})
            EXPECT_EQ(Vram(832 + x, y), (uint16_t)((y * 128 + x) * 37 + 5)) << x << ", " << y;
    // The first column to the right of the picture and, in the next check, the first row below it.
    EXPECT_FALSE(Held(832 + 128, 0));
    EXPECT_FALSE(Held(832, 180));
}

// ---- sound banks ------------------------------------------------------------------------------------------------

// A file of offsets: parts 1 to 5 of 100, 200, 300, 400 and 500 bytes.
Bytes BankRowFile() {
    std::vector<Bytes> parts;
    // Each part has its own length and pattern seed, so no two offsets are evenly spaced and a
    // wrong part number gives a different address and length.
    for (int k = 1; k <= 5; ++k) parts.push_back(kvdata::Pattern((size_t)k * 100, (uint8_t)k));
    return kvdata::OffsetTableFile(parts);
}

TEST_F(PackFileTest, ABankRowOpensThePartsHeaderAndBodyAndMovesPastTheFile) {
    const Bytes file = BankRowFile();
    // Offsets: the table takes 24 bytes, then 100, 200, 300, 400 bytes; the
    // file arrives as one whole sector, so each part may span to byte 2048.
    ASSERT_EQ(kvdata::PartOffset(file, 1), 24u);
    ASSERT_EQ(kvdata::PartOffset(file, 2), 124u);
    ASSERT_EQ(kvdata::PartOffset(file, 3), 324u);
    ASSERT_EQ(kvdata::PartOffset(file, 4), 624u);
    kvdata::Pack pack = kvdata::DefaultGameData(kvdata::EUROPE).pack;
    kvdata::SetGroupMember(pack, kvdata::EUROPE, 2, 19, file);                             // row 3
    kvdata::SetGroupMember(pack, kvdata::EUROPE, 2, 20, kvdata::Pattern(3 * 2048, 9));    // row 4: 3 sectors
    // Word 0 of the table is the number of parts and word k the offset of part k. Member 20 of
    // group 2 is pack file 749 in this release, so its table is written straight into that member.
    kvdata::Put32(pack.members[749], 0, 4);
    for (int k = 1; k <= 4; ++k) kvdata::Put32(pack.members[749], (size_t)k * 4, (uint32_t)(k * 1000));
    StartWith(kvdata::EUROPE, pack, "bank_rows");

    // The header is part + 1 and the body part + 2, with a negative part taken as 0. Part 2 of row
    // 3 therefore opens offsets 324 and 624, leaving 2048 - 324 = 1724 and 2048 - 624 = 1424
    // bytes. Row 4's file has 6144 bytes, so its header at 1000 has 5144 left.
    struct Case {
        int32_t row, part, bgm;
        const char *opened;
        int32_t moved;          // bytes loader_ptr moves
        int32_t seq_data;       // offset stored for the BGM number, -1 none
    } cases[] = {
        {3, 0, 0, "load_vab(work+10024 2024, work+10124 1924, 0x8000, 1)", 2048, -1},
        {3, -4, 0, "load_vab(work+10024 2024, work+10124 1924, 0x8000, 1)", 2048, -1},
        {3, 2, 1, "load_vab(work+10324 1724, work+10624 1424, 0x8000, 1)", 2048, 24},
        {3, 1, -1, "load_vab(work+10124 1924, work+10324 1724, 0x8000, 1)", 2048, -1},
        {4, 0, 0, "load_vab(work+11000 5144, work+12000 4144, 0x16000, 4)", 3 * 2048, -1},
    };
    for (const Case &c : cases) {
        // Each case moves the loader pointer past its file, so the cursor is put back and the
        // loader started again to keep the expected addresses the same.
        cd_read_ptr = work_base + 10000;
        re_init_loader();
        // Emptied so that a sequence stored by an earlier case cannot pass for one stored by this
        // case.
        SoundRecord.seq_data[0] = SoundRecord.seq_data[1] = nullptr;
        SoundRecord.bgm_number = c.bgm;
        g_calls.clear();
        const std::vector<int32_t> answers = kvgame::RunStep([&] { return load_bank_row(c.row, c.part); });
        EXPECT_EQ(answers.back(), 1) << c.row << "/" << c.part;
        EXPECT_GE(answers.size(), 2u);
        EXPECT_EQ(g_calls, std::vector<std::string>{c.opened}) << c.row << "/" << c.part;
        EXPECT_EQ(loader_ptr, work_base + 10000 + c.moved) << c.row << "/" << c.part;
        EXPECT_EQ(loader_phase[1], 0);
        // Only the entry of the current BGM number may be filled. A BGM number of -1 matches
        // neither entry, so both must stay null.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(SoundRecord.seq_data[i], i == c.bgm && c.seq_data >= 0 ? work_base + 10000 + c.seq_data : nullptr)
                << c.row << "/" << c.part << " entry " << i;
        // The sequence's length: the rest of the 2,048-byte file.
        if (c.bgm >= 0 && c.seq_data >= 0) EXPECT_EQ(SoundRecord.seq_length[c.bgm], 2048u - (uint32_t)c.seq_data);
    }
}

TEST_F(PackFileTest, TheTitlesBankPairReadsItsHeaderIntoItsBufferAndItsBodyAtTheLoader) {
    const Bytes header = kvdata::VabHeader({2, 16, 8});
    kvdata::Pack pack = kvdata::DefaultGameData(kvdata::JAPAN).pack;
    kvdata::SetGroupMember(pack, kvdata::JAPAN, 2, 17, header);
    kvdata::SetGroupMember(pack, kvdata::JAPAN, 2, 18, kvdata::VabBody({2, 16, 8}));
    StartWith(kvdata::JAPAN, pack, "bank_pair");
    // Static storage lets the lambda below name the buffer without capturing it, and keeps the
    // header in place after the test returns. It lies outside work memory, hence "elsewhere" in
    // the recorded call.
    static uint8_t sound_set[4096];
    cd_read_ptr = work_base + 20000;
    re_init_loader();
    const std::vector<int32_t> answers =
        kvgame::RunStep([] { return load_sound_bank_pair(sound_set, sizeof sound_set); });
    EXPECT_EQ(answers.back(), 1);
    EXPECT_GE(answers.size(), 3u);
    // Both files arrive as whole sectors: the header's two, the body's one.
    EXPECT_EQ(g_calls, std::vector<std::string>{"load_vab(elsewhere 4096, work+20000 2048, 0x1010, 0)"});
    EXPECT_GE(SoundRecord.bank_ids[0], 0); // the library took the bank
    // (The library writes its waveform addresses into the open header's
    // tables; the bank's own 32-byte record stays as read.)
    EXPECT_EQ(memcmp(sound_set, header.data(), 32), 0);
    EXPECT_EQ(memcmp(sound_set, "pBAV", 4), 0);
    EXPECT_EQ(loader_phase[1], 0);
}

TEST_F(PackFileTest, ABankFileWhoseOffsetsLeaveItEndsTheGame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Bytes file = BankRowFile();
    // Word 2 of the table is the body's offset when part 0 is asked for, so the header's offset is
    // still good and the body's is the one reported.
    kvdata::Put32(file, 8, 99999);  // offset 2
    kvdata::Pack pack = kvdata::DefaultGameData(kvdata::EUROPE).pack;
    kvdata::SetGroupMember(pack, kvdata::EUROPE, 2, 19, file);
    kvdata::SetGroupMember(pack, kvdata::EUROPE, 2, 21, Bytes(8, 0));  // row 5: a table cut short
    StartWith(kvdata::EUROPE, pack, "bad_bank");
    cd_read_ptr = work_base;
    re_init_loader();
    // The message is a regular expression: the parentheses and the backslash before the file name
    // are escaped to stand for themselves.
    EXPECT_EXIT(kvgame::RunStep([] { return load_bank_row(3, 0); }), ::testing::ExitedWithCode(1),
                "File 748 of the game's data file \\\\Q9.BIN;1 is damaged: its offset 2 \\(99999\\) lies outside "
                "its 2048 bytes.");
    // Part 600 needs offset 601, which would stand at byte 2404. The 8-byte file arrives as one
    // sector of 2048 bytes, so the table cannot reach that far.
    EXPECT_EXIT(kvgame::RunStep([] { return load_bank_row(5, 600); }), ::testing::ExitedWithCode(1),
                "File 750 of the game's data file \\\\Q9.BIN;1 is damaged: its table of offsets has no entry 601.");
    // The table has rows 0 to 6, so 7 is the first beyond it. The row is refused on the first
    // call, and no stepping is needed.
    EXPECT_EXIT(load_bank_row(7, 0), ::testing::ExitedWithCode(1), "sound bank row 7, which does not exist");
}

} // namespace
