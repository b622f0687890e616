// Replay files: the CRC-32 and the layout stamp, round trips both ways with an
// independent reader and writer (tests/replay_reference.py), the answer to
// every kind of damaged file, the encoder's refusals, and writing through a
// temporary file that replaces the target only when it is complete.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/replay.h"
#include "test_util.h"

namespace {

using kvtest::HeapBytes;

// The layout stamp this build must produce: the header test compares it with replay_layout_hash()
// and with the script's own calculation. Read as a decimal number it is 3305216488, the first info
// word in the dumps, so the "another stamp" row with 3305216489 differs from it by one.
constexpr uint32_t kStamp = 0xC50199E8u;

// ---- Test data ----

// The bytes of a block: the same pattern as the reference script's.
std::vector<uint8_t> Pattern(int seed, size_t length) {
    // The sum wraps to a byte, so i * 13 alone would repeat after 256 bytes. The (i >> 8) * 7 term
    // shifts each following run: with seed 1, byte 0 is 131 and byte 256 is 138. A block read from
    // an offset that is wrong by 256 bytes therefore doesn't match.
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i) out[i] = (uint8_t)(seed * 131 + i * 13 + (i >> 8) * 7);
    return out;
}

// One block to be made: its name, its data length in bytes and the seed for Pattern. The same
// three values go to the C++ encoder through Blocks and to the script through Description, which
// is what makes the two files comparable.
struct Spec {
    std::string name;
    uint32_t size;
    int seed;
};

// Blocks of pattern data, and the block list that points at them.
struct Blocks {
    // Owns the bytes that list points into, so a Blocks object must outlive each use of its list.
    // A copy of the object would still hold pointers into the original's buffers.
    std::vector<std::vector<uint8_t>> data;
    std::vector<ReplayBlock> list;
    explicit Blocks(const std::vector<Spec> &specs) {
        data.reserve(specs.size());
        for (const Spec &s : specs) {
            data.push_back(Pattern(s.seed, s.size));
            ReplayBlock b = {};
            snprintf(b.name, sizeof b.name, "%s", s.name.c_str());
            b.size = s.size;
            // A block of size 0 is given a null pointer, which the encoder accepts; a null pointer
            // with a nonzero size is refused.
            b.data = s.size ? data.back().data() : nullptr;
            list.push_back(b);
        }
    }
    int32_t count() const { return (int32_t)list.size(); }
};

// Fills the nine info words with mostly different values, so that two swapped words show up in a
// comparison. info.format stays 0 here, yet the files written from it hold format 1: the encoder
// sets the format itself.
ReplayInfo MakeInfo(uint64_t save_time, const std::string &title) {
    ReplayInfo info = {};
    const uint32_t words[REPLAY_INFO_WORDS] = {kStamp, 1, 0, 3, 1, 0x0102, 6, 83456, 2};
    memcpy(info.words, words, sizeof words);
    info.save_time = save_time;
    // A longer title fills the field without a terminator: the encoder takes its first 47 characters.
    memcpy(info.title, title.data(), title.size() < sizeof info.title ? title.size() : sizeof info.title);
    return info;
}

std::string Hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: with a signed char, a byte above 127 would give a negative index
    // into digits. 0xE9 gives digits[14] and digits[9], "e9".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A description for the reference script: the info, save time and title, and the blocks.
std::string Description(const ReplayInfo &info, const std::string &title, const std::vector<Spec> &specs) {
    // The title goes in as hex because it may hold bytes that are not valid text in JSON. It is a
    // separate argument because info.title may have been cut and left without a terminator. Block
    // names are inserted as they are, so they must not need JSON escapes.
    std::ostringstream j;
    j << "{\"info\": [";
    for (int w = 0; w < REPLAY_INFO_WORDS; ++w) j << (w ? ", " : "") << info.words[w];
    j << "], \"save_time\": " << info.save_time << ", \"title_hex\": \"" << Hex(title) << "\", \"blocks\": [";
    for (size_t i = 0; i < specs.size(); ++i)
        j << (i ? ", " : "") << "{\"name\": \"" << specs[i].name << "\", \"size\": " << specs[i].size
          << ", \"seed\": " << specs[i].seed << "}";
    j << "]}";
    return j.str();
}

// The 36 blocks of a saved replay, in file order, each at its largest size.
const std::vector<Spec> kFullSet = {
    {"ReplayStorage", 24872, 1}, {"SavedRaceState", 4, 2}, {"ReplayLength", 4, 3}, {"SnapshotOffsets", 32, 4},
    {"SnapshotLinks", 32, 5}, {"rand", 4, 6}, {"RaceContext", 292, 7}, {"TrackObjectStates", 45056, 8},
    {"Vram", 1261568, 9}, {"CarSlotBuffers", 1048576, 10},
    {"GameModeType", 2, 11}, {"CourseIndex", 2, 12}, {"ReverseCourse", 2, 13}, {"NumLaps", 4, 14},
    {"NumCars", 2, 15}, {"SelectionRows", 32, 16}, {"PlayerCourseChoices", 16, 17}, {"SelectionState", 44, 18},
    {"SelectedTeamIndex", 2, 19}, {"SelectedMakerIndex", 2, 20}, {"SelectedCourseChoice", 2, 21},
    {"CustomEmblemBuffers", 4224, 22}, {"LinkEntryState", 4, 23}, {"LinkPlayerCount", 2, 24},
    {"ScreenFrame", 4, 25}, {"ModeFrame", 4, 26}, {"TotalRaceTime", 4, 27}, {"RaceTimeRemaining", 4, 28},
    {"RaceVoiceFlags", 4, 29}, {"CarCollisionGraceTimers", 4, 30}, {"PlayerDisplayRpm", 4, 31},
    {"PlayerThrottleLoad", 4, 32}, {"ObjSimLastActiveFrame", 120, 33}, {"TrackObjVisibleFrame", 128, 34},
    {"ParticleSystem", 812, 35}, {"KvScratchpad", 1024, 36},
};

// ---- The reference script ----

std::string Python() {
    const char *p = getenv("KV_PYTHON3");
    // KV_PYTHON3 chooses the interpreter; set but empty counts as not set.
    return p && p[0] ? p : "/usr/bin/python3";
}

const std::string kScript = std::string(KV_SOURCE_DIR) + "/tests/replay_reference.py";

kvtest::RunResult Script(const std::vector<std::string> &args) {
    // The interpreter takes the script as its first argument, so the path goes before the command
    // ("write", "dump" or "stamp") and its operands.
    std::vector<std::string> all = {kScript};
    all.insert(all.end(), args.begin(), args.end());
    return kvtest::Run(Python(), all, {}, 120000);
}

// A dump of the script: its "key value" lines, the block lines apart ("name size").
struct Dump {
    std::map<std::string, std::string> field;
    std::vector<std::string> blocks;
};

// Splits each line at its first space, so a value may contain spaces itself, as "c50199e8 same"
// does. A line without a space becomes a key with an empty value, and a repeated key keeps its
// last value.
Dump Parse(const std::string &text) {
    Dump d;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space), rest = space == std::string::npos ? "" : line.substr(space + 1);
        // A block line has one more word after the size. Cutting at the last space removes it, so
        // "rand 4 x" is kept as "rand 4", the form the tests build for comparison.
        if (key == "block") d.blocks.push_back(rest.substr(0, rest.rfind(' ')));
        else d.field[key] = rest;
    }
    return d;
}

// Each test gets a fresh pair of folders, so files left by one test are not seen by another.
struct ReplayFileTest : ::testing::Test {
    kvtest::TempDir dir{"kv-replay"};
    // The description file lives in a folder of its own so that it doesn't appear in Entries(),
    // which lists dir alone and is compared with exact sets of names.
    kvtest::TempDir scratch{"kv-replay-description"};

    // Writes a replay file from a description with the reference script.
    void ScriptWrite(const std::string &description, const std::string &out) {
        const std::string file = scratch.file("description.json");
        // A failed ASSERT in a helper leaves just the helper: the test is marked as failed, but
        // its caller carries on with whatever file is there.
        ASSERT_TRUE(kvtest::WriteFile(file, description));
        const kvtest::RunResult r = Script({"write", file, out});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // EXPECT is used because the ASSERT macros can't be used in a function that returns a value.
    // If the script fails, the result holds whatever it printed, and the field checks fail in
    // turn.
    Dump ScriptDump(const std::string &path) {
        const kvtest::RunResult r = Script({"dump", path});
        EXPECT_EQ(r.status, 0) << r.err;
        return Parse(r.out);
    }
    // The names in the test's folder, sorted.
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        DIR *d = opendir(dir.path.c_str());
        // If the folder can't be opened, the loop is skipped and the result is empty.
        while (d) {
            const dirent *e = readdir(d);
            if (!e) break;
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
        }
        if (d) closedir(d);
        // readdir gives names in no fixed order, so sorting is what lets the tests compare the
        // result with a literal list.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// ---- CRC-32 and the layout stamp ----

TEST(ReplayCrc, CheckValuesAndChaining) {
    const std::string nine = "123456789", fox = "The quick brown fox jumps over the lazy dog";
    const uint8_t zeros[32] = {};
    EXPECT_EQ(replay_crc32(nine.data(), nine.size(), 0), 0xCBF43926u);
    EXPECT_EQ(replay_crc32(fox.data(), fox.size(), 0), 0x414FA339u);
    EXPECT_EQ(replay_crc32(zeros, sizeof zeros, 0), 0x190A55ADu);
    EXPECT_EQ(replay_crc32(nine.data(), 0, 0), 0u);
    EXPECT_EQ(replay_crc32(nine.data(), 0, 0x12345678u), 0x12345678u);
    // Two pieces chained give what one pass gives, wherever the cut is.
    for (size_t cut : {0, 1, 4, 8, 9}) {
        const uint32_t first = replay_crc32(nine.data(), cut, 0);
        EXPECT_EQ(replay_crc32(nine.data() + cut, nine.size() - cut, first), 0xCBF43926u) << cut;
    }
}

// Ties three things together: the program's hash of its block tables, the script's hash, and the
// names and sizes in kFullSet. A change to a table's names, sizes or order must be made in
// kFullSet too, and a changed hash in kStamp and in the literals of this file that repeat it.
TEST(ReplayLayout, TablesAndStamp) {
    EXPECT_EQ(replay_layout_hash(), kStamp);
    const kvtest::RunResult r = Script({"stamp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "c50199e8\n");

    // The tables in file order: record, race-setup, race-state blocks.
    std::vector<ReplayBlockRow> rows(replay_record_blocks, replay_record_blocks + REPLAY_RECORD_BLOCK_COUNT);
    rows.insert(rows.end(), replay_setup_blocks, replay_setup_blocks + REPLAY_SETUP_BLOCK_COUNT);
    rows.insert(rows.end(), replay_state_blocks, replay_state_blocks + REPLAY_STATE_BLOCK_COUNT);
    // This must stop the test when it fails, because the loop below uses the same index for
    // kFullSet, which has 36 entries.
    ASSERT_EQ(rows.size(), 36u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_STREQ(rows[i].name, kFullSet[i].name.c_str()) << i;
        EXPECT_EQ(rows[i].size, kFullSet[i].size) << kFullSet[i].name;
    }
}

// ---- Round trips ----

struct RoundTrip {
    const char *label;
    uint64_t save_time;
    std::string title;        // as given
    std::string stored_title; // as the file holds it
    std::vector<Spec> blocks;
};

// The reversed set shows that a file keeps its blocks in the order they were given and that the
// reader doesn't insist on the order of the tables.
std::vector<Spec> Reversed(std::vector<Spec> v) { return {v.rbegin(), v.rend()}; }

// Sixty characters, of which the file keeps 47, ending in "456". It must be defined before
// kRoundTrips, as must kFullSet, because globals in one source file are initialised in the order
// of their definitions.
const std::string kSixty = "012345678901234567890123456789012345678901234567890123456789";

const std::vector<RoundTrip> kRoundTrips = {
    {"no blocks", 1700000000, "Time Attack, course 4 reverse", "Time Attack, course 4 reverse", {}},
    {"one block", 1700000001, "one", "one", {{"rand", 4, 7}}},
    {"the full set", 1700000002, "Grand Prix, course 1", "Grand Prix, course 1", kFullSet},
    {"the full set in another order", 1700000003, "reversed", "reversed", Reversed(kFullSet)},
    {"a 60-character title", 1700000004, kSixty, kSixty.substr(0, 47), {{"ModeFrame", 4, 1}}},
    {"title bytes above 127", 1700000005, "\xC3\xA9t\xE9 \xFF\x80", "\xC3\xA9t\xE9 \xFF\x80", {{"KvScratchpad", 1024, 2}}},
    {"a save time above 2^32", 0x123456789ull, "later", "later", {{"Vram", 0, 0}, {"NumCars", 2, 3}}},
};

// Gives the payload size the format calls for: each block takes one byte for the name length, the
// name without a terminator, four bytes for the size, and the data. "rand" with 4 bytes takes 1 +
// 4 + 4 + 4 = 13, so a file with just that block is 128 + 13 = 141 bytes long.
uint64_t PayloadLength(const std::vector<Spec> &specs) {
    uint64_t n = 0;
    for (const Spec &s : specs) n += 1 + s.name.size() + 4 + s.size;
    return n;
}

// Writes with the program and reads with the script, then has the script encode the same input and
// compares the bytes. The field checks come first, so that a difference is reported by the name of
// the field and not just as two unequal files.
TEST_F(ReplayFileTest, ProgramToScript) {
    for (const RoundTrip &c : kRoundTrips) {
        SCOPED_TRACE(c.label);
        const ReplayInfo info = MakeInfo(c.save_time, c.title);
        Blocks blocks(c.blocks);
        const std::string mine = dir.file("mine.kv7replay"), theirs = dir.file("theirs.kv7replay");
        // A successful call must leave the message buffer alone, so the text put here has to
        // survive it.
        char message[128] = "untouched";
        ASSERT_EQ(replay_write_file(mine.c_str(), &info, blocks.list.data(), blocks.count(), message, sizeof message), 1);
        EXPECT_STREQ(message, "untouched");

        Dump d = ScriptDump(mine);
        const uint64_t payload = PayloadLength(c.blocks);
        EXPECT_EQ(d.field["length"], std::to_string(128 + payload));
        EXPECT_EQ(d.field["magic"], "4b56375245504c59"); // "KV7REPLY"
        EXPECT_EQ(d.field["format"], "1");
        EXPECT_EQ(d.field["header_size"], "128");
        EXPECT_EQ(d.field["payload_length"], std::to_string(payload));
        // The value is eight hex digits, a space and the verdict, so the verdict starts at index
        // 9. If the field were missing, operator[] would give an empty string and substr(9) would
        // throw, which also fails the test.
        EXPECT_EQ(d.field["payload_crc"].substr(9), "ok");
        EXPECT_EQ(d.field["header_crc"].substr(9), "ok");
        // The words of MakeInfo in decimal: 3305216488 is kStamp and 258 is 0x0102.
        EXPECT_EQ(d.field["info"], "3305216488 1 0 3 1 258 6 83456 2");
        EXPECT_EQ(d.field["save_time"], std::to_string(c.save_time));
        EXPECT_EQ(d.field["title"], Hex(c.stored_title));
        EXPECT_EQ(d.field["title_last"], "0");
        EXPECT_EQ(d.field["bom"], "01020304");
        EXPECT_EQ(d.field["reserved"], "0");
        EXPECT_EQ(d.field["walk"], "ok");
        EXPECT_EQ(d.field["stamp"], "c50199e8 same");
        std::vector<std::string> expected;
        for (const Spec &s : c.blocks) expected.push_back(s.name + " " + std::to_string(s.size));
        EXPECT_EQ(d.blocks, expected);
        if (c.blocks.empty()) {
            // The CRC of no bytes is the starting value 0, so an empty payload has a stored
            // checksum of zero.
            EXPECT_EQ(d.field["payload_crc"], "00000000 ok");
        }

        // The script's encoding of the same info and blocks is the same file.
        ScriptWrite(Description(info, c.title, c.blocks), theirs);
        // Comparing inside EXPECT_TRUE keeps a failure to one short line; EXPECT_EQ would print
        // both files, which hold over two million bytes each for the full set.
        EXPECT_TRUE(kvtest::ReadFile(mine) == kvtest::ReadFile(theirs)) << "the two encodings differ";
    }
}

// The opposite direction: the file comes from the script, so a mistake that the program's encoder
// and decoder share can't cancel itself out.
TEST_F(ReplayFileTest, ScriptToProgram) {
    for (const RoundTrip &c : kRoundTrips) {
        SCOPED_TRACE(c.label);
        const ReplayInfo info = MakeInfo(c.save_time, c.title);
        const std::string path = dir.file("theirs.kv7replay");
        ScriptWrite(Description(info, c.title, c.blocks), path);

        ReplayImage *replay = new ReplayImage;
        char message[128] = "untouched";
        ASSERT_EQ(replay_read_file(path.c_str(), kStamp, replay, message, sizeof message), 1) << message;
        EXPECT_STREQ(message, "untouched");
        EXPECT_EQ(replay->info.format, 1u);
        // The values of MakeInfo are written out again, so that the result is checked against
        // constants and not against the struct that also fed the script.
        const uint32_t words[REPLAY_INFO_WORDS] = {kStamp, 1, 0, 3, 1, 0x0102, 6, 83456, 2};
        for (int w = 0; w < REPLAY_INFO_WORDS; ++w) EXPECT_EQ(replay->info.words[w], words[w]) << w;
        EXPECT_EQ(replay->info.save_time, c.save_time);
        EXPECT_EQ(std::string(replay->info.title), c.stored_title);
        ASSERT_EQ(replay->count, (int32_t)c.blocks.size());
        const size_t length = 128 + PayloadLength(c.blocks);
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            const ReplayBlock &b = replay->blocks[i];
            EXPECT_EQ(std::string(b.name), c.blocks[i].name);
            ASSERT_EQ(b.size, c.blocks[i].size);
            // The data lies inside the file image and holds the pattern.
            if (b.size) {
                // Block data is not copied out: each pointer leads into replay->image, after the
                // 128-byte header. The pointers are therefore good only until replay_free_blocks
                // releases the image.
                EXPECT_GE(b.data, replay->image + 128);
                EXPECT_LE(b.data + b.size, replay->image + length);
                EXPECT_TRUE(memcmp(b.data, Pattern(c.blocks[i].seed, b.size).data(), b.size) == 0) << b.name;
            }
            // The addresses are compared, not the contents: the lookup must return the entry in
            // replay->blocks itself.
            EXPECT_EQ(replay_find_block(replay, c.blocks[i].name.c_str()), &b);
        }

        // The header alone gives the same info.
        ReplayInfo header;
        ASSERT_EQ(replay_read_header(path.c_str(), kStamp, &header, message, sizeof message), 1);
        // memcmp covers every byte, including the title bytes after the terminator and any
        // padding. header starts uninitialised, so this also requires replay_read_header to fill
        // or clear the whole struct.
        EXPECT_EQ(memcmp(&header, &replay->info, sizeof header), 0);
        replay_free_blocks(replay);
        delete replay;
    }
}

TEST_F(ReplayFileTest, FullSetIsOneKnownLength) {
    // Payload: 2,386,896 data bytes, 504 name bytes and 36 x 5 bytes of length and size.
    const ReplayInfo info = MakeInfo(1, "x");
    Blocks blocks(kFullSet);
    size_t length = 0;
    uint8_t *bytes = replay_encode(&info, blocks.list.data(), blocks.count(), &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(length, 128u + 2387580u);
    // Bytes 16 to 19 of the header hold the payload length with the lowest byte first. 2387580 is
    // 0x00246E7C, so they are 7C 6E 24 00. The top byte is zero, so the shift by 24 can't reach
    // the sign bit.
    EXPECT_EQ(bytes[16] | bytes[17] << 8 | bytes[18] << 16 | bytes[19] << 24, 2387580);
    // The encoder's result belongs to the caller and is released with free, not delete.
    free(bytes);
}

// ---- Lookup and release ----

TEST_F(ReplayFileTest, FindIsExactAndFreeZeroesEverything) {
    const ReplayInfo info = MakeInfo(5, "find");
    Blocks blocks({{"rand", 4, 1}, {"Vram", 0, 0}, {"NumCars", 2, 2}});
    const std::string path = dir.file("find.kv7replay");
    ASSERT_EQ(replay_write_file(path.c_str(), &info, blocks.list.data(), blocks.count(), nullptr, 0), 1);
    ReplayImage *replay = new ReplayImage;
    // Filling the struct with 0xAB shows that it needs no preparation. The reader must overwrite
    // what is there and must not free it, since the old pointers are garbage.
    memset(replay, 0xAB, sizeof *replay);
    ASSERT_EQ(replay_read_file(path.c_str(), kStamp, replay, nullptr, 0), 1);
    ASSERT_NE(replay_find_block(replay, "Vram"), nullptr);
    // A block of size 0 is still found. Callers can tell it from an absent block, for which the
    // lookup returns null.
    EXPECT_EQ(replay_find_block(replay, "Vram")->size, 0u);
    EXPECT_EQ(replay_find_block(replay, "NumCars"), &replay->blocks[2]);
    // These differ from a stored name in case, by one character less and by one character more, or
    // are empty or simply not in the file; a lookup that compared only a prefix would accept "ran"
    // or "rand2".
    for (const char *absent : {"RAND", "ran", "rand2", "", "ReplayStorage"}) EXPECT_EQ(replay_find_block(replay, absent), nullptr) << absent;
    EXPECT_EQ(replay_find_block(nullptr, "rand"), nullptr);
    EXPECT_EQ(replay_find_block(replay, nullptr), nullptr);

    replay_free_blocks(replay);
    const uint8_t *bytes = (const uint8_t *)replay;
    size_t nonzero = 0;
    // Looks at the raw bytes of the whole struct, so a pointer, count or name left behind in it
    // would be noticed.
    for (size_t i = 0; i < sizeof *replay; ++i) nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    replay_free_blocks(replay); // twice, and on nothing, is harmless
    replay_free_blocks(nullptr);
    delete replay;
}

// ---- Damaged files ----

struct Damaged {
    const char *label;
    std::string description;
    const char *message;
    bool header; // a fault of the header: reading the header alone gives the same answer
};

// A list with the 13-byte "rand" block and no outer braces, which With adds. Without other changes
// the file is 141 bytes long, which is why a cut at 140 removes one byte and a cut at 127 leaves
// less than a header.
const char kOneBlock[] = R"("blocks": [{"name": "rand", "size": 4, "seed": 1}])";

// Adds overrides behind the block list, so an argument of "cut": 140 gives {"blocks": [...],
// "cut": 140}. With an empty argument no comma is added, since JSON allows none at the end.
std::string With(const std::string &fields) { return "{" + std::string(kOneBlock) + (fields.empty() ? "" : ", " + fields) + "}"; }

// The names b0, b1 and so on are all different, so that the count alone is at fault and the
// duplicate check has nothing to report.
std::string ManyBlocks(int count) {
    std::string s = "{\"blocks\": [";
    for (int i = 0; i < count; ++i) s += (i ? ", " : "") + std::string("{\"name\": \"b") + std::to_string(i) + "\", \"size\": 1, \"seed\": 1}";
    return s + "]}";
}

// The rows also fix the order of the checks: a wrong magic is reported ahead of a wrong header
// checksum. Some numbers: "Big" with 4194297 bytes gives a payload of 1 + 3 + 4 + 4194297 =
// 4194305, one over 4 MiB. 0a616263 claims a name of 10 bytes with 3 left. 0461626364000000 holds
// "abcd" and 3 of the 4 size bytes. The bom value 67305985 is 0x04030201, the bytes of 0x01020304
// reversed. A size of 2^32 - 1 would wrap if it were added to an offset in 32 bits.
const std::vector<Damaged> kDamaged = {
    {"header checksum", With(R"("header_crc": 1)"), "The replay file is damaged (header checksum).", true},
    {"format 2", With(R"("format": 2)"), "Replay format 2 is not supported (this build reads format 1).", true},
    {"header size 64", With(R"("header_size": 64)"), "Replay format 1 is not supported (this build reads format 1).", true},
    {"byte-order mark stored big-endian", With(R"("bom": 67305985)"), "The replay was saved on a machine of another byte order.", true},
    {"another stamp", With(R"("info": [3305216489, 1, 0, 0, 0, 0, 1, 0, 0])"), "The replay was saved by a different version of the game.", true},
    {"shorter than the header", With(R"("cut": 127)"), "Not a Korvane replay file.", true},
    {"empty", With(R"("cut": 0)"), "Not a Korvane replay file.", true},
    {"wrong magic", With(R"("magic": "KV7REPLX")"), "Not a Korvane replay file.", true},
    {"wrong magic and header checksum", With(R"("magic": "kv7reply", "header_crc": 0)"), "Not a Korvane replay file.", true},
    {"one byte appended", With(R"("append_hex": "00")"), "The replay file is truncated or has extra data.", false},
    {"one byte missing", With(R"("cut": 140)"), "The replay file is truncated or has extra data.", false},
    {"payload length beyond the file", With(R"("payload_length": 4294967295)"), "The replay file is truncated or has extra data.", false},
    {"payload one byte over 4 MiB", R"({"blocks": [{"name": "Big", "size": 4194297, "seed": 1}]})",
     "The replay file is truncated or has extra data.", false},
    {"a file of 5 MiB", R"({"blocks": [{"name": "Big", "size": 5242880, "seed": 1}]})",
     "The replay file is truncated or has extra data.", false},
    {"payload checksum", With(R"("payload_crc": 0)"), "The replay file is damaged (data checksum).", false},
    {"name length 0", R"({"blocks": [{"raw_hex": "000400000001020304"}]})", "The replay file has an invalid block list.", false},
    {"name length 49", R"({"blocks": [{"name": ")" + std::string(49, 'n') + R"(", "size": 0}]})",
     "The replay file has an invalid block list.", false},
    {"a 65th block", ManyBlocks(65), "The replay file has an invalid block list.", false},
    {"a name running past the end", R"({"blocks": [{"name": "rand", "size": 4, "seed": 1}, {"raw_hex": "0a616263"}]})",
     "The replay file has an invalid block list.", false},
    {"no room for the size word", R"({"blocks": [{"raw_hex": "0461626364000000"}]})", "The replay file has an invalid block list.", false},
    {"a zero byte in a name", R"({"blocks": [{"name_hex": "72006e64", "size": 0}]})", "The replay file has an invalid block name.", false},
    {"two blocks of one name", R"({"blocks": [{"name": "rand", "size": 4, "seed": 1}, {"name": "rand", "size": 4, "seed": 2}]})",
     "The replay file has duplicate blocks.", false},
    {"a size past the end", R"({"blocks": [{"name": "rand", "size": 5, "length": 4, "seed": 1}]})",
     "The replay file has an invalid block size.", false},
    {"a size of 2^32 - 1", R"({"blocks": [{"name": "rand", "size": 4294967295, "length": 4, "seed": 1}]})",
     "The replay file has an invalid block size.", false},
};

TEST_F(ReplayFileTest, EveryDamageHasItsMessage) {
    for (const Damaged &c : kDamaged) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.file("damaged.kv7replay");
        ScriptWrite(c.description, path);

        ReplayImage *replay = new ReplayImage;
        // The struct starts as garbage, so the comparison with zero below proves that a failed
        // read clears it, and doesn't merely leave it alone.
        memset(replay, 0xAB, sizeof *replay);
        char message[128] = "";
        // The two heap readings enclose the read call and nothing else: the ReplayImage is
        // allocated before the first, and the assertions, which may allocate, come after the
        // second.
        const size_t before = HeapBytes();
        const int ok = replay_read_file(path.c_str(), kStamp, replay, message, sizeof message);
        const size_t after = HeapBytes();
        EXPECT_EQ(ok, 0);
        EXPECT_STREQ(message, c.message);
        EXPECT_EQ(after, before) << "memory left allocated";
        const ReplayImage zero = {};
        EXPECT_EQ(memcmp(replay, &zero, sizeof zero), 0) << "the image is not zeroed";
        // No replay_free_blocks is needed here: a failed read has released its buffer and zeroed
        // the struct.
        delete replay;

        ReplayInfo info;
        char header_message[128] = "";
        const int header_ok = replay_read_header(path.c_str(), kStamp, &info, header_message, sizeof header_message);
        // The flag tells how far the check must get. A header fault gives the same message from
        // both functions; for the others the header must pass, although replay_read_file has just
        // refused the same file.
        if (c.header) {
            EXPECT_EQ(header_ok, 0);
            EXPECT_STREQ(header_message, c.message);
        } else {
            // Only the header is read: a damaged payload goes unnoticed.
            EXPECT_EQ(header_ok, 1) << header_message;
            EXPECT_STREQ(header_message, "");
        }
    }
}

TEST_F(ReplayFileTest, HeaderCheckFillsWhatItHasChecked) {
    // The format is stored before it is judged; a different stamp still gives the info.
    const std::string path = dir.file("h.kv7replay");
    ScriptWrite(With(R"("format": 7, "info": [1, 2, 3, 4, 5, 6, 7, 8, 9])"), path);
    ReplayInfo info;
    // The garbage fill makes the checks below meaningful: a word that reads 0 must have been
    // cleared by the call.
    memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(replay_read_header(path.c_str(), kStamp, &info, nullptr, 0), 0);
    EXPECT_EQ(info.format, 7u);
    EXPECT_EQ(info.words[0], 0u); // zeroed, never filled

    ScriptWrite(With(R"("info": [1, 2, 3, 4, 5, 6, 7, 8, 9], "save_time": 99, "title": "t")"), path);
    // Stamp 1 is not kStamp, so the answer is still 0, but the words, save time and title are
    // filled. The stamp is thus compared after the info is stored, while an unsupported format is
    // refused before it. A caller must go by the return value and not by whether info looks
    // complete.
    EXPECT_EQ(replay_read_header(path.c_str(), kStamp, &info, nullptr, 0), 0);
    EXPECT_EQ(info.words[8], 9u);
    EXPECT_EQ(info.save_time, 99u);
    EXPECT_STREQ(info.title, "t");
    // The same file is accepted by a build of that stamp.
    EXPECT_EQ(replay_read_header(path.c_str(), 1, &info, nullptr, 0), 1);
}

TEST_F(ReplayFileTest, OnlyRegularFilesAreRead) {
    // Each answers at once: nothing is opened for reading, so a pipe never waits for a writer.
    const std::string folder = dir.file("folder.kv7replay"), pipe = dir.file("pipe.kv7replay"),
                      socket_path = dir.file("socket.kv7replay");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The path must fit with its terminator, which the zeroed struct supplies; a temporary folder
    // with a long path would fail here and not bind a cut name.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    memcpy(address.sun_path, socket_path.c_str(), socket_path.size());
    // bind is what creates the socket's entry in the folder; nothing has to listen on it for this
    // test.
    ASSERT_EQ(bind(s, (const sockaddr *)&address, sizeof address), 0);

    for (const std::string &path : {folder, pipe, socket_path, std::string("/dev/null"), std::string("/dev/zero"),
                                    dir.file("missing.kv7replay"), std::string("")}) {
        SCOPED_TRACE(path);
        ReplayImage *replay = new ReplayImage;
        char message[128] = "";
        EXPECT_EQ(replay_read_file(path.c_str(), kStamp, replay, message, sizeof message), 0);
        EXPECT_STREQ(message, "The replay file cannot be read.");
        // new leaves the struct's pointer unset, so null here means that the reader cleared the
        // image even though it never got as far as the file's contents.
        EXPECT_EQ(replay->image, nullptr);
        delete replay;
        ReplayInfo info;
        // Emptied so that the check after the header call can't pass on the text left by the
        // previous call.
        message[0] = '\0';
        EXPECT_EQ(replay_read_header(path.c_str(), kStamp, &info, message, sizeof message), 0);
        EXPECT_STREQ(message, "The replay file cannot be read.");
    }
    // A null path is answered with 0 even when the output pointers are null as well.
    EXPECT_EQ(replay_read_file(nullptr, kStamp, nullptr, nullptr, 0), 0);
    EXPECT_EQ(replay_read_header(nullptr, kStamp, nullptr, nullptr, 0), 0);
    close(s);
}

TEST(ReplayMessages, CopiedOnlyIntoABufferWithRoomAndCutToIt) {
    // The ten bytes start like a real file but are shorter than the header, so each call fails
    // with the same 26-character message, and just the buffer size varies.
    const uint8_t shorter[10] = {'K', 'V', '7'};
    struct Case {
        size_t size;
        const char *expected;
    };
    // Size 0 leaves the fill as it was, and size 1 has room for the terminator alone. Size 10
    // keeps nine characters, "Not a Kor", and 27 is the smallest size that holds all 26 with their
    // terminator.
    const Case cases[] = {{0, "########"}, {1, ""}, {10, "Not a Kor"}, {27, "Not a Korvane replay file."}, {64, "Not a Korvane replay file."}};
    for (const Case &c : cases) {
        char buffer[64];
        memset(buffer, '#', sizeof buffer);
        // Ends the fill after eight characters, so that an untouched buffer can be read as a
        // string and compares equal to "########".
        buffer[8] = '\0';
        ReplayImage replay;
        EXPECT_EQ(replay_parse_blocks(shorter, sizeof shorter, kStamp, &replay, buffer, c.size), 0);
        EXPECT_STREQ(buffer, c.expected) << c.size;
    }
    ReplayImage replay;
    // A null buffer must be left alone even when the size given with it is not zero.
    EXPECT_EQ(replay_parse_blocks(shorter, sizeof shorter, kStamp, &replay, nullptr, 64), 0);
    EXPECT_EQ(replay_parse_blocks(nullptr, 0, kStamp, &replay, nullptr, 0), 0);
    EXPECT_EQ(replay_check_header(nullptr, kStamp, nullptr, nullptr, 0), 0);
}

// ---- Encoding and writing ----

TEST_F(ReplayFileTest, EncoderRefusesWhatCouldNotBeReadBack) {
    const ReplayInfo info = MakeInfo(1, "refused");
    // One buffer as large as the payload limit serves as data for all blocks below; a block's size
    // can be anything up to that limit without reading past its end.
    std::vector<uint8_t> big(REPLAY_MAX_PAYLOAD);
    auto block = [](const char *name, uint32_t size, const uint8_t *data) {
        ReplayBlock b = {};
        snprintf(b.name, sizeof b.name, "%s", name);
        b.size = size;
        b.data = data;
        return b;
    };
    ReplayBlock long_name = block("", 0, nullptr);
    // The memset covers the terminator too, so the encoder has to stop at the end of the field and
    // not search for a zero byte.
    memset(long_name.name, 'n', sizeof long_name.name); // 49 characters, no terminator
    std::vector<ReplayBlock> many;
    for (int i = 0; i < 65; ++i) many.push_back(block(("b" + std::to_string(i)).c_str(), 0, nullptr));

    struct Case {
        const char *label;
        std::vector<ReplayBlock> blocks;
    };
    // The overhead decides the size rows. "Big" adds 1 + 3 + 4 = 8 bytes, so data of the limit
    // minus 7 is one byte too many. "A" and "B" take 3000006 bytes each, which fits alone, but
    // together they need 6000012, more than 4194304.
    const Case cases[] = {
        {"an empty name", {block("rand", 4, big.data()), block("", 0, nullptr)}},
        {"a 49-character name", {long_name}},
        {"a size without data", {block("rand", 4, nullptr)}},
        {"a payload one byte over 4 MiB", {block("Big", REPLAY_MAX_PAYLOAD - 7, big.data())}},
        {"two blocks over 4 MiB together", {block("A", 3000000, big.data()), block("B", 3000000, big.data())}},
        {"65 blocks", many},
        {"two blocks of one name", {block("rand", 4, big.data()), block("rand", 0, nullptr)}},
    };
    const std::string path = dir.file("refused.kv7replay");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Starts at 99 so that the check for 0 shows that a refusal resets the length.
        size_t length = 99;
        EXPECT_EQ(replay_encode(&info, c.blocks.data(), (int32_t)c.blocks.size(), &length), nullptr);
        EXPECT_EQ(length, 0u);
        char message[128] = "";
        EXPECT_EQ(replay_write_file(path.c_str(), &info, c.blocks.data(), (int32_t)c.blocks.size(), message, sizeof message), 0);
        EXPECT_STREQ(message, "The replay could not be encoded.");
        // The folder must stay empty: a replay that can't be encoded leaves neither a target nor a
        // temporary file.
        EXPECT_TRUE(Entries().empty());
    }
    size_t length = 0;
    // Bad arguments in turn: no info, one block promised without a list, a negative count, and
    // nowhere to put the length. The last is refused although the call is otherwise valid, since a
    // count of 0 allows a null list.
    EXPECT_EQ(replay_encode(nullptr, nullptr, 0, &length), nullptr);
    EXPECT_EQ(replay_encode(&info, nullptr, 1, &length), nullptr);
    EXPECT_EQ(replay_encode(&info, nullptr, -1, &length), nullptr);
    EXPECT_EQ(replay_encode(&info, nullptr, 0, nullptr), nullptr);

    // The limits themselves are written and read back: a payload of exactly
    // 4 MiB, 64 blocks, a 48-character name.
    std::vector<ReplayBlock> sixty_four(many.begin(), many.begin() + 64);
    ReplayBlock name48 = block(std::string(48, 'n').c_str(), 1, big.data());
    // "Big" now takes the limit minus 8 for data, and with its 8 bytes of overhead that is exactly
    // 4194304.
    const std::vector<std::vector<ReplayBlock>> limits = {{block("Big", REPLAY_MAX_PAYLOAD - 8, big.data())}, sixty_four, {name48}};
    for (const std::vector<ReplayBlock> &blocks : limits) {
        ASSERT_EQ(replay_write_file(path.c_str(), &info, blocks.data(), (int32_t)blocks.size(), nullptr, 0), 1);
        ReplayImage *replay = new ReplayImage;
        char message[128] = "";
        EXPECT_EQ(replay_read_file(path.c_str(), kStamp, replay, message, sizeof message), 1) << message;
        EXPECT_EQ(replay->count, (int32_t)blocks.size());
        replay_free_blocks(replay);
        delete replay;
    }
}

TEST_F(ReplayFileTest, TargetIsReplacedOnlyThroughTheRename) {
    const std::string path = dir.file("race.kv7replay");
    ASSERT_TRUE(kvtest::WriteFile(path, "the old replay"));
    // The temporary name carries the process id; one left by an earlier process with this id goes.
    ASSERT_TRUE(kvtest::WriteFile(path + "." + std::to_string(getpid()) + ".tmp", "left behind by a write that did not finish"));
    // The open descriptor keeps the old file alive after its name is taken over. Its contents can
    // still be read, and its inode number can't be given to the new file, which the comparison
    // below depends on.
    const int old = open(path.c_str(), O_RDONLY);
    ASSERT_GE(old, 0);

    const ReplayInfo info = MakeInfo(7, "new");
    Blocks blocks({{"rand", 4, 9}});
    char message[128] = "untouched";
    ASSERT_EQ(replay_write_file(path.c_str(), &info, blocks.list.data(), blocks.count(), message, sizeof message), 1);
    EXPECT_STREQ(message, "untouched");
    // The target alone remains, so the temporary file was renamed and not copied, and the older
    // leftover didn't get in the way.
    EXPECT_EQ(Entries(), std::vector<std::string>{"race.kv7replay"});
    // A new file took the old one's name; the old one was never written into.
    struct stat now, before;
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    ASSERT_EQ(fstat(old, &before), 0);
    EXPECT_NE(now.st_ino, before.st_ino);
    char text[32] = {};
    // The old text is 14 bytes long. Reading one byte less than the buffer holds keeps the zero at
    // its end.
    EXPECT_EQ(pread(old, text, sizeof text - 1, 0), 14);
    EXPECT_STREQ(text, "the old replay");
    close(old);
    EXPECT_EQ(kvtest::ReadFile(path).size(), 128u + 13u);
}

TEST_F(ReplayFileTest, FailedWritesLeaveNothingBehind) {
    const ReplayInfo info = MakeInfo(7, "fails");
    // 24872 bytes of data, well above the 4096-byte limit set below, so that write has to stop
    // part way.
    Blocks blocks({{"ReplayStorage", 24872, 3}});
    const std::string old_text = "the old replay";

    // A folder that does not exist. Each failure is also a log line with its cause.
    char message[128] = "";
    testing::internal::CaptureStderr();
    EXPECT_EQ(replay_write_file(dir.file("missing/race.kv7replay").c_str(), &info, blocks.list.data(), blocks.count(),
                                message, sizeof message), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvane-pc: cannot save the replay " + dir.file("missing/race.kv7replay") + ": No such file or directory\n");
    EXPECT_STREQ(message, "The replay file cannot be created.");
    EXPECT_TRUE(Entries().empty());
    message[0] = '\0';
    EXPECT_EQ(replay_write_file("", &info, blocks.list.data(), blocks.count(), message, sizeof message), 0);
    EXPECT_STREQ(message, "The replay file cannot be created.");

    // A short write: a small file-size limit in a child process stands in for a full disc.
    const std::string path = dir.file("race.kv7replay");
    ASSERT_TRUE(kvtest::WriteFile(path, old_text));
    // The size limit and the redirected stderr belong to the child process, so the rest of the
    // test run isn't affected by them.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ would kill the child at the limit. When it is ignored, the write
        // fails with "File too large" and the writer's own error handling runs.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (!freopen(dir.file("child.err").c_str(), "w", stderr)) _exit(2);
        char m[128] = "";
        const int ok = replay_write_file(path.c_str(), &info, blocks.list.data(), blocks.count(), m, sizeof m);
        // _exit doesn't flush stdio buffers, so the log line must be pushed out first for the
        // parent to find it.
        fflush(stderr);
        // The status tells the parent the outcome: 0 for the expected refusal and message, 1 for
        // anything else, 2 from above if stderr couldn't be redirected. _exit also keeps the child
        // from running the exit handlers it inherited from the test program.
        _exit(ok == 0 && strcmp(m, "The replay file could not be written.") == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the short write must be reported";
    EXPECT_EQ(kvtest::ReadFile(dir.file("child.err")), "korvane-pc: cannot save the replay " + path + ": File too large\n");
    // The child's log lies in the folder that is listed next, so it has to go before the names are
    // compared.
    ASSERT_EQ(remove(dir.file("child.err").c_str()), 0);
    EXPECT_EQ(kvtest::ReadFile(path), old_text);
    EXPECT_EQ(Entries(), std::vector<std::string>{"race.kv7replay"});

    // A rename that fails: the target is a folder that holds a file.
    const std::string folder = dir.file("folder.kv7replay");
    // A file can't be renamed onto a folder, so everything up to the last step succeeds and the
    // rename alone fails.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(kvtest::WriteFile(folder + "/inside", "kept"));
    message[0] = '\0';
    EXPECT_EQ(replay_write_file(folder.c_str(), &info, blocks.list.data(), blocks.count(), message, sizeof message), 0);
    EXPECT_STREQ(message, "The replay file could not be written.");
    EXPECT_EQ(kvtest::ReadFile(folder + "/inside"), "kept");
    // No name ending in .tmp is left, so the temporary file is also removed when it was complete
    // and just the rename failed.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder.kv7replay", "race.kv7replay"}));
}

} // namespace
