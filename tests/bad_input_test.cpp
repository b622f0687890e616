// Inputs that the fuzz targets (tests/fuzz) found to do harm, each the
// smallest form that showed it, in a table per reader.
#include <gtest/gtest.h>

#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "frontend/prefs.h"
#include "frontend/replay.h"
#include "frontend/replay_record.h"
#include "nubo/cdimage.h"
#include "nubo/host_file.h"
#include "nubo/nubo_file.h"
#include "nubo/nubo_path.h"
#include "replay_fixture.h"
#include "test_util.h"

namespace {

// Card file names that would lead out of the card's folder: a card holds a
// flat folder of files, so these map to nothing and every call refuses them.
const char *const kEscapingCardNames[] = {
    "bu00:..\\x",         // up into the card base folder
    "bu00:../x",
    "bu10:..\\..\\x",      // up beside the card base folder
    "bu00:\\..\\..\\x",
    "bu00:..",            // the card base folder itself
    "bu00:.",             // the card's own folder
    "bu00:sub\\x",        // a folder inside the card
    "bu00:..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\tmp\\x",
};

struct EscapingCardNames : ::testing::Test {
    kvtest::TempDir root{"kv-bad-cards"};
    std::string base;
    char old_cwd[4096];
    void SetUp() override {
        base = root.file("prefs");
        ASSERT_EQ(mkdir(base.c_str(), 0777), 0);
        ASSERT_TRUE(kvtest::WriteFile(root.file("keep"), "keep"));
        ASSERT_TRUE(kvtest::WriteFile(base + "/x", "keep"));
        ASSERT_TRUE(kvtest::WriteFile(base + "/bu00.txt", "keep"));
        ASSERT_EQ(memcard_folder_setup(base.c_str()), 1);
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    }
    void TearDown() override {
        memcard_folder_reset();
        ASSERT_EQ(chdir(old_cwd), 0);
    }
};

TEST_F(EscapingCardNames, MapToNothingAndEveryCallRefusesThem) {
    for (const char *name : kEscapingCardNames) {
        SCOPED_TRACE(name);
        char mapped[4096] = "x";
        EXPECT_EQ(Nubo_MapPath(mapped, name, sizeof mapped), 0);
        EXPECT_STREQ(mapped, "");
        EXPECT_EQ(file_open(name, NUBO_O_CREATE | NUBO_O_WRITE), -1);
        EXPECT_EQ(file_open(name, NUBO_O_READ), -1);
        EXPECT_EQ(nubo_erase(name), 0);
        EXPECT_EQ(my_format(name), 0);
        ConsoleDirEntry entry;
        EXPECT_EQ(nubo_firstfile(name, &entry), nullptr);
    }
    // Everything outside the card folders is as it was.
    EXPECT_EQ(kvtest::ReadFile(root.file("keep")), "keep");
    EXPECT_EQ(kvtest::ReadFile(base + "/x"), "keep");
    EXPECT_EQ(kvtest::ReadFile(base + "/bu00.txt"), "keep");
    EXPECT_FALSE(kvtest::FileExists(root.file("x")));
}

TEST_F(EscapingCardNames, RefusedWithoutACardFolderToo) {
    // Without a card folder the cards live in the working directory.
    memcard_folder_reset();
    ASSERT_EQ(chdir(base.c_str()), 0);
    for (const char *name : kEscapingCardNames) {
        SCOPED_TRACE(name);
        char mapped[4096] = "x";
        EXPECT_EQ(Nubo_MapPath(mapped, name, sizeof mapped), 0);
        EXPECT_STREQ(mapped, "");
        EXPECT_EQ(file_open(name, NUBO_O_CREATE | NUBO_O_WRITE), -1);
    }
    EXPECT_FALSE(kvtest::FileExists(root.file("x")));
    EXPECT_EQ(kvtest::ReadFile(base + "/x"), "keep");
}

// Sector numbers from a disc's directory records (any 31-bit extent) and
// from sums near the ends of the range become CD positions without overflow;
// the position's bytes are whatever the BCD digits give, and in the range of
// a disc the conversion goes both ways.
TEST(BadSectorNumbers, CdPositionsOfAnySectorNumber) {
    const int32_t numbers[] = {INT32_MAX, INT32_MAX - 149, INT32_MAX - 150, 0x7FFFFFF0, INT32_MIN, INT32_MIN + 149, -151};
    for (int32_t n : numbers) {
        CdlLOC p = {0, 0, 0, 7};
        EXPECT_EQ(CdIntToPos(n, &p), &p) << n;
        EXPECT_EQ(p.track, 7) << n;
    }
    for (int32_t n : {-150, 0, 16, 449999 - 150}) {
        CdlLOC p;
        EXPECT_EQ(CdPosToInt(CdIntToPos(n, &p)), n) << n;
    }
}

// Axis values that six significant digits do not hold: a saved file read
// again gives the same record.
TEST(BadPreferenceFloats, SavedAxesReadBackUnchanged) {
    const char *const lines[] = {
        "steering_deadzone = 0.26666666",
        "throttle_linearity = -1.2345678",
        "brake_scaling = 9.99999905",
        "steering_saturation = 0.0100000007",
        "brake_deadzone = 0.98999995",
    };
    kvtest::TempDir dir{"kv-bad-prefs"};
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(kvtest::WriteFile(dir.file("in.toml"), std::string("[input]\n") + line + "\n"));
        preferences first = *prefs_defaults(), second = *prefs_defaults();
        ASSERT_EQ(prefs_parse(&first, dir.file("in.toml").c_str()), 1);
        EXPECT_NE(memcmp(&first.steering, &prefs_defaults()->steering, 3 * sizeof(PrefAxis)), 0) << "the line was taken";
        ASSERT_EQ(prefs_write(&first, dir.file("out.toml").c_str()), 1);
        ASSERT_EQ(prefs_parse(&second, dir.file("out.toml").c_str()), 1);
        EXPECT_EQ(memcmp(&first.steering, &second.steering, 3 * sizeof(PrefAxis)), 0) << kvtest::ReadFile(dir.file("out.toml"));
    }
}

// Size and length words near 2^32 in replay files, with both CRCs made
// right: 32-bit sums of position, name and size would wrap back inside the
// file. Each is refused with its message and lists no block.
TEST(BadReplayWords, SizesNearTheTopOfTheRange) {
    // Two blocks: "rand" (size word at byte 133) and "NumCars" (size word at byte 149).
    ReplayInfo info = {};
    info.words[REPLAY_INFO_STAMP] = replay_layout_hash();
    const uint8_t data[4] = {1, 2, 3, 4};
    ReplayBlock blocks[2] = {};
    snprintf(blocks[0].name, sizeof blocks[0].name, "rand");
    blocks[0].size = 4;
    blocks[0].data = data;
    snprintf(blocks[1].name, sizeof blocks[1].name, "NumCars");
    blocks[1].size = 2;
    blocks[1].data = data;
    size_t length = 0;
    uint8_t *valid = replay_encode(&info, blocks, 2, &length);
    ASSERT_NE(valid, nullptr);
    ASSERT_EQ(length, 128u + 13u + 14u);

    struct Row {
        size_t offset;
        uint32_t word;
        const char *message;
    };
    const Row rows[] = {
        {133, 0xFFFFFFFFu, "The replay file has an invalid block size."},
        {133, 0xFFFFFFF7u, "The replay file has an invalid block size."}, // data at 137: the end wraps to 128
        {133, 0xFFFFFF77u, "The replay file has an invalid block size."}, // the end wraps to 0
        {149, 0xFFFFFF67u, "The replay file has an invalid block size."}, // data at 153: the end wraps to 0
        {149, 3, "The replay file has an invalid block size."},
        {16, 0xFFFFFF80u, "The replay file is truncated or has extra data."}, // 128 + length wraps to 0
        {16, 0x80000000u, "The replay file is truncated or has extra data."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.offset);
        SCOPED_TRACE(r.word);
        std::vector<uint8_t> image(valid, valid + length);
        for (int i = 0; i < 4; ++i) image[r.offset + (size_t)i] = (uint8_t)(r.word >> (8 * i));
        const uint32_t payload_crc = replay_crc32(image.data() + 128, length - 128, 0);
        for (int i = 0; i < 4; ++i) image[20 + (size_t)i] = (uint8_t)(payload_crc >> (8 * i));
        const uint32_t header_crc = replay_crc32(image.data(), 124, 0);
        for (int i = 0; i < 4; ++i) image[124 + (size_t)i] = (uint8_t)(header_crc >> (8 * i));
        ReplayImage replay;
        char message[128] = "";
        EXPECT_EQ(replay_parse_blocks(image.data(), image.size(), info.words[0], &replay, message, sizeof message), 0);
        EXPECT_STREQ(message, r.message);
        EXPECT_EQ(replay.count, 0);
    }
    free(valid);
}

// Replay files whose blocks hold values the game would misuse, and replay
// folders holding things that are not replay files. Each file is refused
// with its message and leaves the pending replay and the flags as they were.
TEST(BadReplayFiles, RefusedWithTheirMessages) {
    kvtest::TempDir dir("kv-bad-replays");
    static ReplayRecord valid;
    kvreplay::MakeValidRecord(valid);
    std::vector<uint8_t> loose_walk;   // sixteen bare instances and one byte more
    for (int n = 0; n < 16; ++n) loose_walk.resize(loose_walk.size() + 16 + 336, 0);
    loose_walk.push_back(0);
    struct Row {
        const char *block;
        size_t at;
        std::vector<uint8_t> bytes;   // put at `at`, or the whole block when `at` is SIZE_MAX
        const char *message;
    };
    const Row rows[] = {
        {"CourseIndex", 0, {9, 0}, "The replay file is damaged (race data)."},
        {"NumLaps", 0, {11, 0, 0, 0}, "The replay file is damaged (race data)."},
        {"GameModeType", 0, {0, 0}, "The replay file is damaged (race data)."},   // the header says 1
        {"CarSlotBuffers", SIZE_MAX, loose_walk, "The replay file is incomplete."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.block);
        std::vector<kvreplay::FileBlock> blocks = kvreplay::BlocksOf(valid);
        std::vector<uint8_t> &data = kvreplay::Find(blocks, r.block)->data;
        if (r.at == SIZE_MAX) data = r.bytes;
        else memcpy(data.data() + r.at, r.bytes.data(), r.bytes.size());
        const std::string path = dir.file("bad.kv7replay");
        ASSERT_EQ(kvreplay::WriteBlocks(path, valid.info, blocks), 1);
        replay_pending.seed = 4242;
        replay_load_pending = 0;
        replay_playing = 0;
        char message[160] = "";
        EXPECT_EQ(replay_load(path.c_str(), message, sizeof message), 0u);
        EXPECT_STREQ(message, r.message);
        EXPECT_EQ(replay_pending.seed, 4242u);
        EXPECT_EQ(replay_load_pending, 0u);
        EXPECT_EQ(replay_playing, 0u);
    }

    // A pipe and a folder named like replays are listed at once as unreadable.
    ASSERT_EQ(mkfifo(dir.file("pipe.kv7replay").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder.kv7replay").c_str(), 0700), 0);
    unlink(dir.file("bad.kv7replay").c_str());
    ReplayListEntry entries[4];
    ASSERT_EQ(replay_list_folder(dir.path.c_str(), kvreplay::kStamp, entries, 4), 2);
    for (const ReplayListEntry &e : {entries[0], entries[1]}) {
        EXPECT_EQ(e.readable, 0u);
        EXPECT_NE(strstr(e.label, " (unreadable)"), nullptr) << e.label;
    }

    // A replays folder longer than its buffer: no folder, nothing cut.
    char folder[1024];
    setenv("KV7_REPLAY_DIR", (dir.path + "/" + std::string(1100, 'r')).c_str(), 1);
    EXPECT_EQ(replay_folder("", folder, sizeof folder), 0);
    unsetenv("KV7_REPLAY_DIR");
}

} // namespace
