// The course install on generated courses: courses 0 and 7 read through the
// request latch with every pointer word checked against the place where the
// course data writer put its part, the track ring of the modes' course
// screens in both releases, the course scene with its tables and start
// positions, the computer drivers' data and the racing team's scene per game
// kind (the files read are recorded through a wrap of cd_read_file), the
// fireworks' packet chains and emitter restarts, and damaged files as a
// table of cases that end the game with a message naming the file and the
// field.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "game/core/common_record.h"
#include "game/core/course_fireworks.h"
#include "game/core/course_install.h"
#include "game/core/disc_read.h"
#include "game/core/game_words.h"
#include "game/core/pack_file.h"
#include "game/core/reloc.h"
#include "game/core/work_memory.h"
#include "game/race/car_record.h"
#include "game/race/course.h"
#include "game/race/course_sections.h"
#include "game/race/track_objects.h"
#include "game/render3d/lighting.h"
#include "game_data.h"
#include "render3d_bytes.h"
#include "game_harness.h"
#include "test_course.h"
#include "nubo/vram_shadow.h"
#include "test_util.h"

namespace {

using kvdata::Bytes;

// Filled by the wrap of cd_read_file and holds only reads that started, so a refused attempt that
// is tried again adds one entry, not two. The tests clear it before each load and compare the
// whole vector, which checks the order of the reads as well as the file numbers.
std::vector<int32_t> g_reads;    // files whose reads started
// Filled by the wrap of psx_srand. The fireworks test clears it just before a restart, so its size
// afterwards is the number of times that restart seeded the generator.
std::vector<uint32_t> g_seeds;   // seeds of the random numbers

} // namespace

extern "C" {
// The linker's --wrap option sends calls of cd_read_file to the __wrap_ function and binds the
// __real_ name to the game's own function. Both names need C linkage, and a name added here also
// has to be given to the linker.
int32_t __real_cd_read_file(int32_t file, void *buffer);
int32_t __wrap_cd_read_file(int32_t file, void *buffer) {
    // The real read runs first and its answer goes back unchanged, so the loader's steps behave as
    // they do without the recording.
    const int32_t started = __real_cd_read_file(file, buffer);
    if (started) g_reads.push_back(file);
    return started;
}
// The same pairing for the seeding of the random numbers; the seed is noted and then passed on, so
// the generator's state stays what the game expects.
void __real_psx_srand(uint32_t seed);
void __wrap_psx_srand(uint32_t seed) {
    g_seeds.push_back(seed);
    __real_psx_srand(seed);
}
}

namespace {

// One folder for the whole process, made on first use. StartEurope keeps the path of the disc it
// wrote here for later tests, so the folder must outlive any single test; a static inside the
// function does that.
kvtest::TempDir &Folder() {
    static kvtest::TempDir dir("kv-course");
    return dir;
}

// The size rounded up to whole sectors of 2048 bytes, which is how much a file read from the disc
// takes up in memory: 2048 stays 2048, while 2049 becomes 4096. Expected addresses behind a loaded
// file must use this and not the file's own size.
size_t Padded(const Bytes &file) { return (file.size() + 2047) / 2048 * 2048; }

// ---- generated courses --------------------------------------------------------------------------------------------

// Five segments whose lengths add up to 100 + 200 + 300 - 50 + 7 = 557.
constexpr int16_t kLengths[5] = {100, 200, 300, -50, 7};
// Ties several parts together: the section block has this many records, and both depth tables hold
// eight entries per section. Changing it also changes the byte counts that the damaged file
// messages quote, such as 48 bytes for 3 * 8 halfwords.
constexpr int kSections = 3;

// Builds a small valid section block. The patterns start with different values, so a pointer aimed
// at the wrong table also meets the wrong bytes. The damaged file cases take this block, bend one
// entry and write it out again.
kvdata::SectionBlock Sections() {
    kvdata::SectionBlock s;
    s.count = kSections;
    s.table = kvdata::Pattern(8, 1);
    // Section 0 holds the one kind 0 item of its array.
    s.sections = {kvdata::SectionRecord(2, {{1, 0}}), kvdata::SectionRecord(3), kvdata::SectionRecord(4)};
    s.item_arrays = {kvdata::Pattern(64, 5), kvdata::Pattern(48, 6)};
    s.further_table = kvdata::Pattern(12, 7);
    // The lists are stored section by section with eight octants each, so the list of section s
    // and octant o is number 8 * s + o. Each names its own section and a neighbour taken modulo
    // the count: section 2, octant 5 gives 2 and (2 + 5) % 3 = 1. Every number stays below the
    // count, as the install demands.
    for (int section = 0; section < kSections; ++section)
        for (int o = 0; o < 8; ++o) s.visibility.push_back({(uint16_t)section, (uint16_t)((section + o) % kSections)});
    return s;
}

// A start grid whose 1024 cells run through the segment numbers in turn, so each cell names a
// segment that exists: with 5 segments, cell 77 holds 2. The count must not be zero, because it is
// the divisor.
std::vector<int16_t> Grid(int segments) {
    std::vector<int16_t> grid(1024);
    for (int c = 0; c < 1024; ++c) grid[(size_t)c] = (int16_t)(c % segments);
    return grid;
}

// Takes i from 0 to 4, the range of kLengths. Heading and x grow with i, so no two segments of the
// ring are alike.
kvdata::TrackSegment Segment(int i) {
    kvdata::TrackSegment s;
    s.length = kLengths[i];
    s.heading = (int16_t)(100 * i);
    s.x = 1000 * i;
    return s;
}

// The five segment ring shared by the course files and the course screens' files. Its lengths sum
// to 557, which is why both loads are checked against the same lap length.
Bytes Ring() {
    std::vector<kvdata::TrackSegment> segments;
    for (int i = 0; i < 5; ++i) segments.push_back(Segment(i));
    return kvdata::TrackRingBlock(segments, Grid(5));
}

// Two objects: the first active inside segments 1 to 3, the second without a
// range (its range words are not segment numbers); three keys.
Bytes TrackObjects() {
    // The second object's range, -700 to 9999, lies far outside the five segments. The install has
    // to accept it and keep the words as they are, which ExpectCourseWords checks by reading -700
    // back.
    return kvdata::TrackObjectList(
        {{3, 1, 0, 0, 1, 0, -1, 1, 3, 0, 2, 63}, {0, 2, 0, 0, 0, 0, -1, -700, 9999, 2, 1, 63}},
        {{0, 50, 1, 10, 20, 30}, {5, 50, 1, 11, 21, 31}, {9, 50, 1, 12, 22, 32}});
}

// Eighteen lists for nine kinds, two per kind, stored in alternation: kind j uses lists 2j and 2j
// + 1. Length and first byte both depend on i, so exchanged lists show up; list 7 is 36 bytes long
// and begins with 0x87.
std::vector<Bytes> KeyLists() {
    std::vector<Bytes> lists;
    for (int i = 0; i < 18; ++i) lists.push_back(kvdata::Pattern(8 + 4 * (size_t)i, (uint8_t)(0x80 + i)));
    return lists;
}

// The valid parts that all the course files here start from. Sizes depend on each other: one lane
// code per segment of the ring, and eight depth entries per section in both depth tables. A change
// to the ring or to the sections has to be carried through to these tables.
kvdata::CourseData CourseParts(bool fireworks) {
    kvdata::CourseData d;
    d.sections = kvdata::SectionBlockBytes(Sections());
    d.model = kvdata::CourseModel({{{{0, 0, 100}, {10, 0, 100}, {0, 10, 100}},
                                    {kvdata::Group(7, {kvdata::BackdropG3(0, 1, 2, 0x30000000, 0, 0)})}}});
    d.model_block = kvdata::ModelBlock({kvdata::PacketList({{0, 1, std::vector<uint16_t>(8, 0)}})},
                                       kvdata::Pattern(24, 9), kvdata::Pattern(16, 10));
    d.object_models = kvdata::TripleBlock({{kvdata::Pattern(16, 11), 2, kvdata::PacketList({})}});
    d.track_ring = Ring();
    d.light_rows = kvdata::Pattern(3 * 44, 12);
    for (int16_t code : {0x0123, 0x0456, 0x0789, 0x0ABC, 0x0DEF}) kvdata::Append16(d.lane_codes, (uint16_t)code);
    d.track_objects = TrackObjects();
    // Entries at multiples of five are -1 and the rest are 100 times their index. That puts a
    // negative value next to a plain one: entry 5 is -1 and entry 6 is 600, the two that
    // ExpectCourseWords reads to prove the halfwords are signed and in order.
    for (int i = 0; i < 8 * kSections; ++i) kvdata::Append16(d.depth, (uint16_t)(i % 5 == 0 ? -1 : 100 * i));
    d.mirror_depth = kvdata::Pattern(8 * kSections, 13);
    if (fireworks) d.fireworks = kvdata::FireworksBlock(KeyLists());
    return d;
}

struct Course {
    Bytes pictures, data;
    kvdata::CourseData parts;
};

// Course n with its two pictures at (600 + 4n, 300) and (601 + 4n, 300).
Course MakeCourse(int n) {
    // The parts are kept beside the finished file because the checks need both: the file for where
    // each part went, the parts for the offsets inside it.
    Course c;
    c.parts = CourseParts(n == 7);
    if (n != 7) c.parts.fireworks = kvdata::Pattern(8, 14);  // a word 11 that must not be read
    c.data = kvdata::CourseDataFile(c.parts);
    // The header of a course other than 7 is 44 bytes, words 0 to 10, so word 11 lies just behind
    // it. The value put there would lead far outside the file; an install that followed it for
    // course 0 could not pass unnoticed.
    if (n != 7) kvdata::Put32(c.data, 4 * 11, 0x7FFFFFF0);
    c.pictures = kvdata::CoursePictureFile(
        kvdata::ImageList({kvdata::Tim16((int16_t)(600 + 4 * n), 300, 1, 1, {(uint16_t)(0x1000 + n)})}),
        kvdata::ImageList({kvdata::Tim16((int16_t)(601 + 4 * n), 300, 1, 1, {(uint16_t)(0x2000 + n)})}));
    return c;
}

// ---- scenes, computer drivers and racing teams ------------------------------------------------------------------

// Table k holds k + 1 entries (4 bytes each in tables 0, 1, 6, else 8).
kvdata::CourseScene Scene(int course, int32_t start_segment) {
    kvdata::CourseScene s;
    for (int k = 0; k < 7; ++k) {
        s.counts[k] = (int16_t)(k + 1);
        // Two entry sizes are in use, so a table of k + 1 entries takes 4 or 8 bytes for each:
        // table 2 has 3 * 8 = 24 bytes and table 6 has 7 * 4 = 28. The first byte, 0x10 * k +
        // course, tells both the table and the course; course numbers stay below 16, so no two
        // pairs give the same byte.
        const bool exact = k == 0 || k == 1 || k == 6;
        s.tables.push_back(kvdata::Pattern((size_t)(k + 1) * (exact ? 4 : 8), (uint8_t)(0x10 * k + course)));
    }
    s.part1 = kvdata::Pattern(20, 0x70);
    s.start_positions = kvdata::StartPositions(start_segment, {{10, 20}, {30, 40}}, {1024, 2048});
    s.part3 = kvdata::ScenePart3({{{1, 2, 3, 0, 0, 0, 0, 0, 0, 6}}, {}, {}, {}}, 600);
    return s;
}

// The computer drivers' file of number n: eleven records whose first word is n.
Bytes CpuData(int n) {
    // Eleven records of 48 bytes make 528, so the file fills one sector on the disc. The number in
    // the first word lets a test read back from memory which of the many drivers' files was
    // loaded.
    std::vector<kvdata::CpuDriver> records(11);
    for (kvdata::CpuDriver &r : records) r.top_speed = n;
    return kvdata::CpuDataFile(records);
}

// A team's model block of one model; its vertex table tagged.
Bytes TeamBlock(uint8_t tag) {
    // The vertex table begins with the tag, so the first vertex byte names the team whose block
    // was installed: 0xA0 to 0xA3 for the four teams and 0xB0 for the extra block.
    return kvdata::ModelBlock({kvdata::PacketList({})}, kvdata::Pattern(8, tag), kvdata::Pattern(8, tag));
}

// Every file the course tests read, in one European pack.
kvdata::Pack EuropeanPack() {
    // Starts from the default game data and replaces only the members these tests look at. Courses
    // 0 and 7 get real course files, while all eight courses get a ring and a scene. Numbers
    // passed to SetGroupMember count within a group; kvdata::FileNumber turns them into the
    // numbers that g_reads records.
    kvdata::Pack pack = kvdata::DefaultGameData(kvdata::EUROPE).pack;
    for (int n : {0, 7}) {
        const Course c = MakeCourse(n);
        kvdata::SetMember(pack, 2 * n, c.pictures);
        kvdata::SetMember(pack, 2 * n + 1, c.data);
    }
    for (int course = 0; course < 8; ++course) {
        kvdata::SetGroupMember(pack, kvdata::EUROPE, 1, 56 + course, Ring());
        kvdata::SetGroupMember(pack, kvdata::EUROPE, 2, 22 + course, kvdata::CourseSceneFile(Scene(course, 2)));
    }
    // This range ends with member 124, which the loop over the teams then replaces with team 0's
    // model block. The teams must therefore be written after the drivers.
    for (int n = 30; n < 125; ++n) kvdata::SetGroupMember(pack, kvdata::EUROPE, 2, n, CpuData(n));
    // Each team has a pair of members, pictures at 125 + 2 * team and the model block one below:
    // team 3 has 131 and 130. Members 133 and 132 after the loop are the further pair that some
    // courses load as well.
    for (int team = 0; team < 4; ++team) {
        kvdata::SetGroupMember(pack, kvdata::EUROPE, 2, 125 + 2 * team,
                               kvdata::ImageList({kvdata::Tim16((int16_t)(700 + team), 310, 1, 1, {0x3333})}));
        kvdata::SetGroupMember(pack, kvdata::EUROPE, 2, 124 + 2 * team, TeamBlock((uint8_t)(0xA0 + team)));
    }
    kvdata::SetGroupMember(pack, kvdata::EUROPE, 2, 133,
                           kvdata::ImageList({kvdata::Tim16(710, 310, 1, 1, {0x4444})}));
    kvdata::SetGroupMember(pack, kvdata::EUROPE, 2, 132, TeamBlock(0xB0));
    return pack;
}

// Writes the disc once per process and reuses its path, since building the pack is the costly
// part. The release, the disc and the start are done again in each test that calls this, because
// TearDown takes the disc away.
void StartEurope() {
    static std::string cue;
    if (cue.empty())
        cue = kvdata::WriteGameDataDisc(Folder().path, kvdata::EUROPE, kvdata::BuildPack(EuropeanPack()), "courses");
    kvgame::SetRelease(kvdata::EUROPE, 0);
    kvgame::UseDisc(cue);
    kvgame::Start();
}

// Reads one 16-bit pixel from the shadow copy of video memory, which is 1024 pixels wide: (600,
// 300) is element 300 * 1024 + 600 = 307800. The shadow has to be switched on before the pictures
// are loaded, as the course test does.
uint16_t Vram(int x, int y) { return Nubo_GpuGetVramShadow(nullptr)[y * 1024 + x]; }

// The code under test keeps its state in globals, which live on from one test to the next in the
// same process. The fixture puts back the ones that steer the loads; pointers such as the model
// sets are cleared by the tests that check them.
class CourseInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_reads.clear();
        g_seeds.clear();
        GameModeType = 0;
        CourseIndex = 0;
        SelectedTeamIndex = 0;
        course_variant = 0;
        request_latch = RequestLatch{};
    }
    // Runs even after a failed ASSERT has ended a test early, so a course request left half done
    // does not reach the next test.
    void TearDown() override {
        kvgame::UseDisc("");
        request_latch = RequestLatch{};
    }
};

// ---- the course install ---------------------------------------------------------------------------------------------

// What every course install of MakeCourse(n) at `w` must have pointed at.
void ExpectCourseWords(const Course &c, const uint8_t *w) {
    // Each expected address is worked out from the offsets the writer put into the file, added to
    // the place `w` where the file was loaded. Only `w` and the generated bytes go in, so a
    // mistake in the install cannot slip into the expectation too.
    const Bytes &d = c.data;
    auto part = [&](int word) { return w + kvdata::CourseDataOffset(d, word); };
    const uint8_t *sections = part(kvdata::COURSE_SECTIONS);
    const Bytes &s = c.parts.sections;
    EXPECT_EQ(course_section_block.block, sections);
    EXPECT_EQ(course_section_block.count, kSections);
    EXPECT_EQ(course_section_block.table, sections + kvdata::Get32(s, kvdata::SECTION_BLOCK_TABLE));
    EXPECT_EQ((const uint8_t *)course_section_block.sections,
              sections + kvdata::Get32(s, kvdata::SECTION_BLOCK_SECTIONS));
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(course_section_block.items[k],
                  sections + kvdata::Get32(s, kvdata::SECTION_BLOCK_ITEMS + 4 * (size_t)k))
            << "kind " << k;
    EXPECT_EQ(course_section_block.further_table, sections + kvdata::Get32(s, kvdata::SECTION_BLOCK_FURTHER));
    EXPECT_EQ(course_section_block.visibility, sections + kvdata::SECTION_BLOCK_VISIBILITY);

    EXPECT_EQ(course_model, part(kvdata::COURSE_MODEL));
    // A failing ASSERT leaves only this helper, and the caller goes on with its own checks. It is
    // needed here because the following lines read through the pointer.
    ASSERT_NE(model_set_table[4], nullptr);
    EXPECT_EQ(model_set_table[4]->block, part(kvdata::COURSE_MODEL_BLOCK));
    EXPECT_EQ(model_set_table[4]->count, 1u);
    EXPECT_EQ(model_set_table[4]->vertices,
              part(kvdata::COURSE_MODEL_BLOCK) + kvdata::Get32(c.parts.model_block, kvdata::MODEL_BLOCK_VERTICES));
    ASSERT_EQ(object_model_blocks.count, 1);
    EXPECT_EQ(object_model_blocks.entries[0].vertices,
              part(kvdata::COURSE_OBJECT_MODELS) + kvdata::Get32(c.parts.object_models, 4));
    EXPECT_EQ(object_model_blocks.entries[0].vertex_count, 2u);

    const uint8_t *ring = part(kvdata::COURSE_TRACK_RING);
    EXPECT_EQ(track_segment_count, 5);
    EXPECT_EQ((const uint8_t *)track_segments, ring + kvdata::TRACK_RING_SEGMENTS);
    EXPECT_EQ((const uint8_t *)track_grid, ring + kvdata::TRACK_RING_GRID);
    // A segment takes 60 bytes, so the end lies 300 bytes behind the first one. The sum of the
    // lengths includes the segment of -50, so the lap is 557 and not the 607 of the others.
    EXPECT_EQ(track_segments_end, ring + kvdata::TRACK_RING_SEGMENTS + 5 * 60);
    EXPECT_EQ(lap_length, 557);

    // The light rows and the object keys carry no count of their own. The install takes as many
    // whole records as fit up to the end of the loaded file, padding included, so the expected
    // numbers come from the padded length and not from the 3 rows and 3 keys that were written.
    const size_t length = Padded(d);   // the file as read: whole sectors
    EXPECT_EQ(course_light_rows, part(kvdata::COURSE_LIGHT_ROWS));
    EXPECT_EQ(course_light_row_count,
              (int32_t)((length - kvdata::CourseDataOffset(d, kvdata::COURSE_LIGHT_ROWS)) / 44));
    EXPECT_EQ((const uint8_t *)light_lane_codes, part(kvdata::COURSE_LANE_CODES));
    EXPECT_EQ(light_lane_codes[4], 0x0DEF);

    const uint8_t *objects = part(kvdata::COURSE_TRACK_OBJECTS);
    EXPECT_EQ(track_object_count, 2u);
    EXPECT_EQ((const uint8_t *)track_objects, objects + 4);
    EXPECT_EQ(track_objects[1].range_first, -700);
    EXPECT_EQ(track_object_keys, objects + 4 + 2 * 48);
    // The keys begin behind a count word of 4 bytes and two objects of 48 bytes, and a key takes
    // 36 bytes. What is left over after the last whole key is dropped by the division.
    EXPECT_EQ(track_object_key_count,
              (int32_t)((length - kvdata::CourseDataOffset(d, kvdata::COURSE_TRACK_OBJECTS) - 4 - 96) / 36));
    // The states are carved behind the file, and the cursor ends after them.
    EXPECT_EQ((const uint8_t *)track_object_states, w + length);
    // A state takes 44 bytes, so two objects move the cursor 88 bytes past the padded file.
    // Whatever is loaded next starts there and leaves the states alone.
    EXPECT_EQ(cd_read_ptr, w + length + 2 * 44);

    EXPECT_EQ((const uint8_t *)course_depth_table, part(kvdata::COURSE_DEPTH));
    EXPECT_EQ(course_depth_table[5], -1);
    EXPECT_EQ(course_depth_table[6], 600);
    EXPECT_EQ(mirror_depth_table, part(kvdata::COURSE_MIRROR_DEPTH));
}

TEST_F(CourseInstallTest, CoursesZeroAndSevenPointEveryWordAtTheirParts) {
    StartEurope();
    // The shadow has to be on before the install sends its pictures, or there would be no pixels
    // to compare.
    ASSERT_EQ(Nubo_GpuEnableVramShadow(1), 0);
    for (int n : {0, 7}) {
        SCOPED_TRACE("course " + std::to_string(n));
        const Course c = MakeCourse(n);
        // The fireworks globals are emptied before each course. For course 0 they must still be
        // empty afterwards, which shows that the install left them alone; for course 7 anything
        // found in them was written by this install.
        memset(&fireworks_buffer, 0, sizeof fireworks_buffer);
        memset(firework_key_lists, 0, sizeof firework_key_lists);
        firework_emitters = nullptr;
        uint8_t *w = work_base + 40960;
        cd_read_ptr = w;
        // States from an earlier course, which the install clears.
        memset(w + Padded(c.data), 0xAA, 2 * 44);
        g_reads.clear();
        ASSERT_EQ(request_course(n), 1);
        // RunStep gathers the answer of every call of the step function. The last must be 1, and
        // at least four calls are expected, so an install that did all its work in one call would
        // fail here.
        const std::vector<int32_t> answers = kvgame::RunStep(course_install);
        ASSERT_EQ(answers.back(), 1);
        EXPECT_GE(answers.size(), 4u);
        EXPECT_EQ(request_latch.state, 0);
        EXPECT_EQ(g_reads, (std::vector<int32_t>{2 * n, 2 * n + 1})) << "pictures, then data";
        EXPECT_EQ(Vram(600 + 4 * n, 300), 0x1000 + n);
        EXPECT_EQ(Vram(601 + 4 * n, 300), 0x2000 + n);
        ExpectCourseWords(c, w);
        for (int i = 0; i < 2 * 44; ++i) ASSERT_EQ(((const uint8_t *)track_object_states)[i], 0) << i;

        if (n != 7) {
            EXPECT_EQ(firework_emitters, nullptr) << "no fireworks block is read";
            EXPECT_EQ(firework_key_lists[0][0], nullptr);
            continue;
        }
        const uint8_t *block = w + kvdata::CourseDataOffset(c.data, kvdata::COURSE_FIREWORKS);
        // The key list offsets count from the table, not from the start of the fireworks block.
        // Each kind has 8 bytes, first the word for set 0 and then the one for set 1: kind 3 uses
        // the words at bytes 24 and 28.
        const uint8_t *table = block + kvdata::FIREWORKS_TABLE;
        for (int j = 0; j < 9; ++j) {
            EXPECT_EQ(firework_key_lists[0][j],
                      table + kvdata::Get32(c.parts.fireworks, kvdata::FIREWORKS_TABLE + 8 * (size_t)j))
                << j;
            EXPECT_EQ(firework_key_lists[1][j],
                      table + kvdata::Get32(c.parts.fireworks, kvdata::FIREWORKS_TABLE + 8 * (size_t)j + 4))
                << j;
        }
        // List 2j + 1 is 8 + 4 (2j + 1) bytes of pattern 0x81 + 2j.
        EXPECT_EQ(firework_key_lists[1][3][0], 0x87);
        EXPECT_EQ(firework_emitters, fireworks_buffer.emitters);
    }
}

TEST_F(CourseInstallTest, ARingWithoutSegmentsHasNoLapAndTheStatesAreCleared) {
    // Straight from bytes in work memory: an empty ring, and a list of three
    // objects whose states the install clears and counts.
    uint8_t *w = work_base + 8192;
    const Bytes empty = kvdata::TrackRingBlock({}, {});
    memcpy(w, empty.data(), empty.size());
    // A leftover value, so that the 0 below can only come from set_segments.
    lap_length = 99;
    set_segments(w, LoadedFile{w, empty.size(), 57});
    EXPECT_EQ(track_segment_count, 0);
    EXPECT_EQ(lap_length, 0);
    // With no segments, the end pointer equals the place where the first segment would be, so a
    // walk from start to end makes no step.
    EXPECT_EQ(track_segments_end, w + kvdata::TRACK_RING_SEGMENTS);

    const Bytes list = kvdata::TrackObjectList({{}, {}, {}}, {});
    uint8_t *l = w + 4096, *states = w + 8192;
    memcpy(l, list.data(), list.size());
    memset(states, 0x55, 200);
    // The answer is the number of bytes the states take, 3 * 44 = 132. The caller needs it to move
    // its cursor, and the guard bytes of 0x55 behind them prove that the clearing stops there.
    EXPECT_EQ(install_track_objects(l, states, LoadedFile{l, list.size(), 57}), 132);
    for (int i = 0; i < 132; ++i) ASSERT_EQ(states[i], 0) << i;
    EXPECT_EQ(states[132], 0x55) << "nothing past the states";
    EXPECT_EQ(track_object_count, 3u);
    // The list is 4 + 3 * 48 = 148 bytes and ends with the last object, so no bytes are left for a
    // key.
    EXPECT_EQ(track_object_key_count, 0);
}

TEST_F(CourseInstallTest, TheTrackRingOfTheCourseScreensInBothReleases) {
    StartEurope();
    uint8_t *w = work_base + 20480;
    for (int course : {0, 5}) {
        CourseIndex = (int16_t)course;
        cd_read_ptr = w;
        // A finished load answers 1 without reading, as checked at the end of this loop. The step
        // is therefore set back before each new load.
        loader_step = 0;
        g_reads.clear();
        const std::vector<int32_t> answers = kvgame::RunStep(load_track_ring);
        EXPECT_EQ(answers.back(), 1);
        EXPECT_EQ(g_reads, std::vector<int32_t>{kvdata::FileNumber(kvdata::EUROPE, 1, 56 + course)});
        EXPECT_EQ((const uint8_t *)track_segments, w + kvdata::TRACK_RING_SEGMENTS);
        EXPECT_EQ(track_segments_end, w + kvdata::TRACK_RING_SEGMENTS + 300);
        EXPECT_EQ(lap_length, 557);
        // Unlike the course install, this load leaves the read cursor where it was, so the ring
        // lies in memory that the next read may take over.
        EXPECT_EQ(cd_read_ptr, w);
        // Loaded: the next calls answer at once and read nothing.
        EXPECT_EQ(load_track_ring(), 1);
        EXPECT_EQ(g_reads.size(), 1u);
    }

    // The Japanese release keeps the rings in the same group but from member 88 on, so course 3 is
    // member 91. Its ring has only two segments, 100 + 200 = 300, so a European ring still in
    // memory could not pass for it.
    kvdata::Pack pack = kvdata::DefaultGameData(kvdata::JAPAN).pack;
    const Bytes ring = kvdata::TrackRingBlock({Segment(0), Segment(1)}, Grid(2));
    kvdata::SetGroupMember(pack, kvdata::JAPAN, 1, 88 + 3, ring);
    kvgame::SetRelease(kvdata::JAPAN, 1);
    kvgame::UseDisc(kvdata::WriteGameDataDisc(Folder().path, kvdata::JAPAN, kvdata::BuildPack(pack), "japan_ring"));
    kvgame::Start();
    CourseIndex = 3;
    cd_read_ptr = w;
    loader_step = 0;
    g_reads.clear();
    EXPECT_EQ(kvgame::RunStep(load_track_ring).back(), 1);
    EXPECT_EQ(g_reads, std::vector<int32_t>{kvdata::FileNumber(kvdata::JAPAN, 1, 91)});
    EXPECT_EQ(track_segment_count, 2);
    EXPECT_EQ(lap_length, 300);
}

// ---- the course scene -------------------------------------------------------------------------------------------

TEST_F(CourseInstallTest, TheSceneTheDriversAndTheTeamFilesOfEachGameKind) {
    StartEurope();
    // One row per load. The drivers' number is written as a sum: the first member of the game
    // kind, the offset of the course and, where there are variants, the variant. Kind 1 on course
    // 1 with variant 2 gives 30 + 6 + 2 = 38. The courses' offsets are not evenly spaced (6, 17
    // and 31 for courses 1, 3 and 7), so they cannot be replaced by a multiplication.
    struct Case {
        uint16_t kind;
        int16_t course;
        int32_t variant;
        uint16_t team;
        std::vector<int32_t> files;   // of group 2, in order
    } cases[] = {
        {0, 2, 0, 0, {24}},
        {1, 1, 2, 3, {23, 30 + 6 + 2, 131, 130}},              // class 4: the team's two files
        {1, 3, 0, 0, {25, 30 + 17, 125, 124, 133, 132}},       // class 7: and the second pair
        {1, 7, 1, 2, {29, 30 + 31 + 1, 129, 128, 133, 132}},
        {2, 4, 0, 0, {26}},
        {3, 4, 1, 0, {26, 68 + 16 + 1}},
        {4, 6, 0, 0, {28}},
        {5, 5, 0, 1, {27, 116 + 5}},
        {6, 6, 0, 0, {28, 100 + 12}},
    };
    uint8_t *w = work_base + 30720;
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + ", course " + std::to_string(c.course));
        GameModeType = c.kind;
        CourseIndex = c.course;
        course_variant = c.variant;
        SelectedTeamIndex = c.team;
        // The pointers of the previous row are dropped first. Otherwise a row that loads no
        // drivers or no team would still find the old ones, and the checks for null could not
        // hold.
        set_cpu_data_block(nullptr);
        model_set_table[8] = model_set_table[9] = nullptr;
        cd_read_ptr = w;
        re_init_loader();
        g_reads.clear();
        EXPECT_EQ(kvgame::RunStep(load_course_scene).back(), 1);
        std::vector<int32_t> expected;
        for (int32_t n : c.files) expected.push_back(kvdata::FileNumber(kvdata::EUROPE, 2, n));
        EXPECT_EQ(g_reads, expected);
        EXPECT_EQ(loader_count[0], 0);
        EXPECT_EQ(loader_phase[1], 0);

        // Each file lies at the loader, which moves past it unless the file
        // was a picture file; the cursor ends at the loader.
        uint8_t *at = w;
        const Bytes scene = kvdata::CourseSceneFile(Scene(c.course, 2));
        at += Padded(scene);
        if (c.files.size() > 1) {
            EXPECT_EQ(cpu_data_block, at);
            // CpuData stored the member number as the first record's speed, so this proves that
            // the right file's contents arrived and not only that a pointer was set. The copy
            // avoids reading an int32_t through a byte pointer.
            int32_t top_speed;
            memcpy(&top_speed, cpu_data_block, 4);
            EXPECT_EQ(top_speed, c.files[1]);
            at += 2048;
        } else {
            EXPECT_EQ(cpu_data_block, nullptr);
        }
        if (c.kind == 1) {
            ASSERT_NE(model_set_table[8], nullptr);
            EXPECT_EQ(model_set_table[8]->block, at);
            EXPECT_EQ(model_set_table[8]->vertices[0], 0xA0 + c.team);
            at += 2048;
            // Six files mean the scene, the drivers, the team's pair and the further pair. Only
            // then is model set 9 filled; with four files it must stay empty.
            if (c.files.size() == 6) {
                ASSERT_NE(model_set_table[9], nullptr);
                EXPECT_EQ(model_set_table[9]->block, at);
                EXPECT_EQ(model_set_table[9]->vertices[0], 0xB0);
                at += 2048;
            } else {
                EXPECT_EQ(model_set_table[9], nullptr);
            }
        }
        EXPECT_EQ(loader_ptr, at);
        EXPECT_EQ(cd_read_ptr, at);
    }
}

TEST_F(CourseInstallTest, TheSceneFillsTheCourseTablesAndTheCommonRecordsScenePointers) {
    // Installs from bytes copied into work memory, with no disc. Scene(4, 3) gives table k the
    // first byte 0x10 * k + 4 and the start segment 3, so each value read back names its source.
    const kvdata::CourseScene scene = Scene(4, 3);
    const Bytes file = kvdata::CourseSceneFile(scene);
    uint8_t *w = work_base + 4096;
    memcpy(w, file.data(), file.size());
    CourseIndex = 4;
    install_course_scene(LoadedFile{w, file.size(), 750});

    // PartOffset takes the number of the header word: 1 for the tables, 2 to 4 for the three parts
    // behind them. The offsets of the seven tables count from the start of the tables block, not
    // from the start of the file.
    const uint8_t *tables = w + kvdata::PartOffset(file, 1);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(course_tables.counts[k], k + 1);
        const Bytes block = kvdata::CourseSceneTables(scene.counts, scene.tables);
        EXPECT_EQ(course_tables.tables[k], tables + kvdata::Get32(block, kvdata::SCENE_TABLE_OFFSETS + 4 * (size_t)k))
            << k;
        EXPECT_EQ(course_tables.tables[k][0], (uint8_t)(0x10 * k + 4)) << k;
    }
    EXPECT_EQ(course_tables.unused, 0xFFFF);
    EXPECT_EQ(common_record.course_tables, &course_tables);
    EXPECT_EQ(common_record.scene_part1, w + kvdata::PartOffset(file, 2));
    EXPECT_EQ(common_record.start_positions, w + kvdata::PartOffset(file, 3));
    // The four pointers are fixed distances into one part. The last is at byte 3104 and one word
    // long, so the part needs at least 3108 bytes, the size the install demands in the damaged
    // scene cases.
    const uint8_t *part3 = w + kvdata::PartOffset(file, 4);
    EXPECT_EQ(common_record.intro_keys, part3);
    EXPECT_EQ(common_record.scene_part3_2560, part3 + 2560);
    EXPECT_EQ(common_record.start_objects, part3 + 2592);
    EXPECT_EQ(common_record.scene_part3_3104, part3 + 3104);
    int32_t start, x1;
    memcpy(&start, common_record.start_positions, 4);
    // The second position's x lies at byte 24, behind the start segment and the first position.
    // Scene gives that position as {30, 40}, hence the 30.
    memcpy(&x1, common_record.start_positions + 24, 4);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(x1, 30);
}

TEST_F(CourseInstallTest, TheGeneratedCourseInstallsWithItsPathPointsAndCameraSpots) {
    // Installs the larger course that other tests share, with contents that mean something where
    // the courses above use patterns. That is what makes the path points and the camera spots
    // checkable.
    kvcourse::Install();
    const kvcourse::Course &c = kvcourse::TestCourse();
    EXPECT_EQ(track_segment_count, kvcourse::kSegments);
    EXPECT_EQ(lap_length, kvcourse::LapLength());
    EXPECT_EQ(course_section_block.count, kvcourse::kSections);
    EXPECT_NE(course_section_block.always_drawn, nullptr);
    // Part 1: the path points from byte 8, one per segment, then the spots.
    const uint8_t *part1 = common_record.scene_part1;
    // A path point takes 8 bytes and there is one for each segment, so the camera spots begin at 8
    // + 8 * kSegments. The file stores no separate number of points; it follows from the ring.
    ASSERT_EQ(course_path_points, (const CoursePathPoint *)(part1 + 8));
    EXPECT_EQ(course_path_point_count, kvcourse::kSegments);
    EXPECT_EQ(course_path_points[7].x, c.path[7].first);
    EXPECT_EQ(course_path_points[7].z, c.path[7].second);
    EXPECT_EQ(course_camera_spots, part1 + 8 + 8 * kvcourse::kSegments);
    EXPECT_EQ(course_camera_spot_count, kvcourse::kCameraSpots);
}

TEST_F(CourseInstallTest, DamagedPathPointsAndCameraSpotsLeaveTheCourseWithoutThem) {
    // The scene's part 1 with its two offsets (from the part's start) bent;
    // the course installs, without the list that is damaged, with a warning.
    const kvcourse::Course &c = kvcourse::TestCourse();
    const size_t part1 = kvdata::PartOffset(c.scene_file, 2);
    const uint32_t spots_at = 8 + 8 * kvcourse::kSegments;
    // Each row bends one of the two offsets and leaves the other as built. The two flags show that
    // the lists are judged separately: damage to one must not cost the course the other.
    const struct {
        const char *name;
        uint32_t path, spots;
        bool has_path, has_spots;
        const char *warning;
    } cases[] = {
        {"as built", 8, spots_at, true, true, nullptr},
        {"path points past the file", 0x7FFFFFF0u, spots_at, false, true, "path points lie outside the file"},
        {"path points not aligned", 10, spots_at, false, true, "path points lie outside the file"},
        // 1,500 points from 16 bytes before the file's end.
        {"path points running past the file", (uint32_t)(c.scene_file.size() - part1 - 16), spots_at, false, true,
         "run past the file"},
        {"spots past the file", 8, 0x7FFFFFF0u, true, false, "camera spots do not end inside the file"},
        // Two entries before the file's end, neither of segment -1 (checked below).
        {"spots that never end", 8, (uint32_t)((c.scene_file.size() - 136) / 4 * 4 - part1), true, false,
         "camera spots do not end inside the file"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Bytes scene = c.scene_file;
        kvdata::Put32(scene, part1 + kvdata::SCENE_PART1_PATH, k.path);
        kvdata::Put32(scene, part1 + kvdata::SCENE_PART1_SPOTS, k.spots);
        // A spot takes 68 bytes, and 0xFF in both bytes 50 and 51 marks the end of the list. The
        // case of spots that never end only works if the file's last two entries lack that mark by
        // chance, so this is checked first. The row as built is skipped, and for an offset far
        // outside the file the loop makes no turn.
        for (size_t e = part1 + k.spots; k.spots != spots_at && e + 68 <= scene.size(); e += 68)
            ASSERT_FALSE(scene[e + 50] == 0xFF && scene[e + 51] == 0xFF);
        // Made anew for each row, so it counts only that row's warnings. The row as built must log
        // nothing at all.
        kvtest::LogCapture log;
        uint8_t *w = work_base;
        memcpy(w, scene.data(), scene.size());
        CourseIndex = 0;
        install_course_scene(LoadedFile{w, scene.size(), 22});
        // The data goes behind the scene, at the next multiple of four, because the installed
        // pointers lead into both files and the scene's bytes must stay whole while the course is
        // in use.
        uint8_t *d = work_base + (scene.size() + 3) / 4 * 4;
        memcpy(d, c.data_file.data(), c.data_file.size());
        install_course_data(LoadedFile{d, c.data_file.size(), 1}, 0);
        EXPECT_EQ(track_segment_count, kvcourse::kSegments);
        EXPECT_EQ(course_path_points != nullptr, k.has_path);
        EXPECT_EQ(course_path_point_count, k.has_path ? kvcourse::kSegments : 0);
        EXPECT_EQ(course_camera_spots != nullptr, k.has_spots);
        EXPECT_EQ(course_camera_spot_count, k.has_spots ? kvcourse::kCameraSpots : 0);
        if (k.warning) {
            EXPECT_EQ(log.Count(k.warning), 1);
        } else {
            EXPECT_TRUE(log.Lines().empty());
        }
    }
}

TEST_F(CourseInstallTest, KindsWithoutComputerDriversReadNothing) {
    // With nothing to load, the step has to answer 1 on its first call, since a load that answers
    // anything else is called again. No disc is started here; a read would show up in g_reads.
    for (uint16_t kind : {0, 2, 4, 7}) {
        GameModeType = kind;
        g_reads.clear();
        EXPECT_EQ(load_cpu_data(3, 0, 0), 1) << kind;
        EXPECT_TRUE(g_reads.empty()) << kind;
    }
    // Only game kind 1 loads a racing team. The list of reads is still empty from the loop above,
    // so it needs no clearing here.
    for (uint16_t kind : {0, 2, 3, 4, 5, 6}) {
        GameModeType = kind;
        EXPECT_EQ(load_team_scene(3, 0), 1) << kind;
        EXPECT_TRUE(g_reads.empty()) << kind;
    }
}

// ---- fireworks --------------------------------------------------------------------------------------------------

TEST_F(CourseInstallTest, TheFireworksChainsAndTheEmittersRestart) {
    const Bytes block = kvdata::FireworksBlock(KeyLists());
    uint8_t *w = work_base + 4096;
    memcpy(w, block.data(), block.size());
    // Filled with a value that is neither zero nor a pointer, so that each zero and each null
    // found below must have been written by setup_fireworks.
    memset(&fireworks_buffer, 0x77, sizeof fireworks_buffer);
    setup_fireworks(w, LoadedFile{w, block.size(), 15});

    // The buffer's layout is checked in plain bytes. Five rows of particles of 9180 bytes end at
    // 45900, and the emitters start at 45904. Five emitters of 280 bytes end at 47304, where the
    // chains begin. A chain is 255 packets of 32 bytes, 8160, and a set of five chains is 40800.
    const uint8_t *base = (const uint8_t *)&fireworks_buffer;
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE("set " + std::to_string(s) + ", row " + std::to_string(k));
            const effect_emitter &e = fireworks_buffer.emitters[k];
            EXPECT_EQ((const uint8_t *)&e, base + 45904 + 280 * k);
            const LINE_G2 *p = e.chain_head[s];
            EXPECT_EQ((const uint8_t *)p, base + 47304 + 40800 * s + 8160 * k);
            EXPECT_EQ(e.chain_cursor[s], nullptr);
            // Follows the links from packet to packet and compares each address with its place in
            // the row, so the chain must run straight through memory. The limit of 300 ends the
            // walk if no end mark comes, and the count then fails. The end mark belongs in packet
            // 254, which makes 255 packets.
            int packets = 0;
            for (; packets < 300; ++packets) {
                ASSERT_EQ((const uint8_t *)p, base + 47304 + 40800 * s + 8160 * k + 32 * packets);
                ASSERT_EQ(p->tag.count, 4u);
                ASSERT_EQ(p->code, 0x50);
                if (p->tag.next == NUBO_PTAG_END) break;
                p = (const LINE_G2 *)(uintptr_t)p->tag.next;
            }
            EXPECT_EQ(packets + 1, 255);
        }
    for (int i = 0; i < 5 * 9180; ++i) ASSERT_EQ(base[i], 0) << "particle byte " << i;
    // Kind 4 has its first word at byte 4 * 8 = 32 of the table.
    EXPECT_EQ(firework_key_lists[0][4],
              w + kvdata::FIREWORKS_TABLE + kvdata::Get32(block, kvdata::FIREWORKS_TABLE + 32));

    // Row 2 at a position, kind 3, restarted.
    firework_restart_word = 0;
    firework_restart_half = 0;
    effect_emitter &e = fireworks_buffer.emitters[2];
    // Marks left by an imagined earlier firework: an age, a ring entry and a cursor in the middle
    // of a chain. Without them the checks for a reset would also pass if the restart did nothing.
    e.age = 50;
    e.head_ring[7] = 1;
    e.chain_cursor[1] = e.chain_head[1] + 9;
    const int32_t position[3] = {-5, 6, 70000};
    g_seeds.clear();
    // One call with three flags together. The kind must be in place before the restart picks its
    // key lists, because the lists expected below are those of kind 3 and not those of the row's
    // earlier kind.
    set_active_emitter(2, EMITTER_SET_POSITION | EMITTER_SET_KIND | EMITTER_RESTART, position, 3);
    EXPECT_EQ(e.centre[0], -5);
    EXPECT_EQ(e.centre[1], 6);
    EXPECT_EQ(e.centre[2], 70000);
    EXPECT_EQ(e.kind, 3);
    EXPECT_EQ(firework_restart_word, 0x5D00420u);
    EXPECT_EQ(firework_restart_half, 1552);
    EXPECT_EQ(e.particles, fireworks_buffer.particles[2]);
    EXPECT_EQ(e.particles, base + 2 * 9180);
    // Pairs with the array of expected values by index, so the two must keep the same order. The
    // count of 255 matches the length of the row's packet chains.
    const int32_t words[12] = {e.shown,    e.count,      e.groups_per_step, e.spawned,
                               e.age,      e.head_step,  e.tail_step,       e.head_speed,
                               e.tail_speed, e.start_age, e.end_age,        e.advance};
    const int32_t restart[12] = {0, 255, 5, 0, 0, 0, 0, 4096, 4096, 32, 181, 1};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(words[i], restart[i]) << "word " << i;
    EXPECT_EQ(e.head_keys, firework_key_lists[0][3]);
    EXPECT_EQ(e.tail_keys, firework_key_lists[1][3]);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(e.head_ring[i], 0x52000000u);
        EXPECT_EQ(e.tail_ring[i], 0x52000000u);
    }
    // A restart drops the cursor but leaves the chain heads, because the chains are linked only
    // once, by setup_fireworks. Clearing the heads as well would leave the row with nothing to
    // draw.
    EXPECT_EQ(e.chain_cursor[1], nullptr);
    EXPECT_EQ(e.chain_head[1], fireworks_buffer.chains[1][2]) << "the chains stay";
    EXPECT_EQ(g_seeds.size(), 1u) << "the random numbers are seeded again";

    // Flag 2 without a kind, and a restart with kind -1, keep the row's kind;
    // a kind without lists and a row that does not exist are refused.
    set_active_emitter(2, EMITTER_SET_KIND | EMITTER_RESTART, nullptr, -1);
    EXPECT_EQ(e.kind, 3);
    EXPECT_EQ(e.head_keys, firework_key_lists[0][3]);
    // The key lists cover kinds 0 to 8, so 9 is the first number without any.
    set_active_emitter(2, EMITTER_SET_KIND, nullptr, 9);
    EXPECT_EQ(e.kind, 3);
    // A copy of the whole buffer, because a row number outside 0 to 4 could touch any part of it:
    // row 5 would lie just behind the emitters, where the chains start.
    const FireworksBuffer before = fireworks_buffer;
    set_active_emitter(5, EMITTER_RESTART, nullptr, 0);
    set_active_emitter(-1, EMITTER_RESTART, nullptr, 0);
    EXPECT_EQ(memcmp(&before, &fireworks_buffer, sizeof before), 0);
}

// ---- damaged files ----------------------------------------------------------------------------------------------

// A file placed at the very end of work memory: a read past it is a read
// past work memory, which the sanitizer build reports.
LoadedFile AtEnd(const Bytes &bytes, int32_t number) {
    // The size is rounded up to a multiple of four so that the file starts on a word: 41 bytes
    // start 44 before the end. The LoadedFile carries the exact size and not whole sectors, so the
    // sizes in the messages are those of the bytes passed in.
    uint8_t *at = work_base + WORK_MEMORY_BYTES - ((bytes.size() + 3) & ~(size_t)3);
    memcpy(at, bytes.data(), bytes.size());
    return LoadedFile{at, bytes.size(), number};
}

// Changes the parts before the file is put together, so the header stays right and only the chosen
// field is wrong. To damage the header itself, the cases use WithWord on a finished file instead.
Bytes Data(const std::function<void(kvdata::CourseData &)> &change) {
    kvdata::CourseData d = CourseParts(false);
    d.track_objects = kvdata::TrackObjectList({}, {});   // no states to carve behind a file at the end
    change(d);
    return kvdata::CourseDataFile(d);
}

TEST_F(CourseInstallTest, DamagedCourseFilesEndTheGameNamingTheFileAndTheField) {
    // In this style each death test starts the test program anew and runs this test again up to
    // the statement in question. The cases must therefore come out the same on every run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Bytes good = Data([](kvdata::CourseData &) {});
    auto offset = [&](int word) { return kvdata::CourseDataOffset(good, word); };
    struct Case {
        const char *name;
        Bytes file;
        int course;
        const char *message;
    } cases[] = {
        {"a header cut short", Bytes(40, 0), 0,
         "File 1 of the game's data file \\Q9.BIN;1 is damaged: the course data's header (44 bytes at byte 0) runs "
         "past its 40 bytes."},
        {"the ring's offset past the file", kvdata::WithWord(good, 4 * 5, 0x100000), 0,
         "the track ring (1 bytes at byte 1048576) runs past its"},
        {"a misaligned part", kvdata::WithWord(good, 4 * 2, offset(2) + 2), 0, "the course model (at byte"},
        {"segments past the file",
         Data([](kvdata::CourseData &d) { kvdata::Put32(d.track_ring, kvdata::TRACK_RING_COUNT, 100000); }), 0,
         "the track ring's segments (6000000 bytes at byte"},
        {"a negative segment count",
         Data([](kvdata::CourseData &d) { kvdata::Put32(d.track_ring, kvdata::TRACK_RING_COUNT, (uint32_t)-2); }), 0,
         "the track ring's segment count (-2) is negative"},
        {"a grid cell outside the ring",
         Data([](kvdata::CourseData &d) { kvdata::Put16(d.track_ring, kvdata::TRACK_RING_GRID + 2 * 77, 5); }), 0,
         "the track ring's start grid cell 77 names segment 5 of its 5"},
        {"a negative grid cell",
         Data([](kvdata::CourseData &d) { kvdata::Put16(d.track_ring, kvdata::TRACK_RING_GRID, 0xFFFF); }), 0,
         "the track ring's start grid cell 0 names segment -1 of its 5"},
        {"track objects past the file", Data([](kvdata::CourseData &d) {
             d.track_objects = kvdata::TrackObjectList({}, {});
             // A count of 1000 objects of 48 bytes would need 48000 bytes. The message names that
             // size, which shows that the check comes before any object is read.
             kvdata::Put32(d.track_objects, 0, 1000);
         }),
         0, "the track objects (48000 bytes at byte"},
        {"a track object's range outside the ring", Data([](kvdata::CourseData &d) {
             // The range begins at segment 5, one past the last of the ring. TrackObjects has an
             // object with range words even further out that is accepted, so this case also shows
             // that the check depends on the object's other words.
             d.track_objects = kvdata::TrackObjectList({{0, 0, 0, 0, 0, 4, -1, 5, 1, 0, 0, 63}}, {});
         }),
         0, "track object 0's range names segment 5 of the ring's 5"},
        {"a visibility list naming a section past the count", Data([](kvdata::CourseData &d) {
             kvdata::SectionBlock s = Sections();
             // List 8 * 2 + 6 = 22 belongs to section 2 and octant 6. It names section 3, the
             // first number that does not exist when there are 3.
             s.visibility[8 * 2 + 6] = {0, 3};
             d.sections = kvdata::SectionBlockBytes(s);
         }),
         0, "the visibility list of course section 2, octant 6, names section 3 of its 3"},
        {"a section's items past the file", Data([](kvdata::CourseData &d) {
             kvdata::SectionBlock s = Sections();
             // An entry is a number of items and the first item's index. The fifth, for kind 4,
             // asks for 2 items from 32767 on, which gives the records 32767 to 32768 in the
             // message.
             s.sections[1] = kvdata::SectionRecord(3, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {2, 0x7FFF}});
             d.sections = kvdata::SectionBlockBytes(s);
         }),
         0, "the course section block's section 1's 2 items of kind 4 (records 32767 to 32768 of 64 bytes at byte"},
        {"an item array past the file", Data([](kvdata::CourseData &d) {
             kvdata::Put32(d.sections, kvdata::SECTION_BLOCK_ITEMS + 4 * 6, 0x100000);
         }),
         0, "a course item array (1 bytes at byte"},
        {"a section count past the file", Data([](kvdata::CourseData &d) { kvdata::Put32(d.sections, 0, 50000); }), 0,
         "the course section array (4000000 bytes at byte"},
        {"a visibility list past the file", Data([](kvdata::CourseData &d) {
             kvdata::Put32(d.sections, kvdata::SECTION_BLOCK_VISIBILITY + 4 * 5, 0x40000);
         }),
         0, "a visibility list (4 bytes at byte"},
        // Lane codes for 5 segments, depth tables for 3 sections, each
        // placed so that the file ends before the table does.
        {"lane codes short of the ring", kvdata::WithWord(good, 4 * 7, (uint32_t)good.size() - 8), 0,
         "the lane codes (10 bytes at byte"},
        {"a depth table short of the sections", kvdata::WithWord(good, 4 * 9, (uint32_t)good.size() - 40), 0,
         "the depth table (48 bytes at byte"},
        {"a mirror depth table short of the sections", kvdata::WithWord(good, 4 * 10, (uint32_t)good.size() - 20), 0,
         "the mirror depth table (24 bytes at byte"},
        {"a model block whose count runs past the file",
         Data([](kvdata::CourseData &d) { kvdata::Put32(d.model_block, 0, 1u << 28); }), 0,
         "in the model block at byte"},
        // The backdrop model: each field it is walked by.
        {"a backdrop block count past the file", Data([](kvdata::CourseData &d) { kvdata::Put32(d.model, 0, 1000); }),
         0, "the course model's block count (1000) does not fit in its"},
        {"a backdrop vertex table past the file",
         Data([](kvdata::CourseData &d) { kvdata::Put32(d.model, kvdata::BACKDROP_BLOCKS, 0x100000); }), 0,
         "the course model's block 0's vertex table offset (1048576) lies past its"},
        {"a backdrop packet list past the file", Data([](kvdata::CourseData &d) {
             kvdata::Put32(d.model, kvdata::BACKDROP_BLOCKS + kvdata::BACKDROP_PACKETS, 0x100000);
         }),
         0, "the course model's block 0's packet list offset (1048576) lies past its"},
        {"backdrop items past the file", Data([](kvdata::CourseData &d) {
             // The upper half of the word is the number of items and the lower half the mode:
             // 0x7FFF items of mode 7.
             kvdata::Put32(d.model, kvdata::BackdropPackets(d.model, 0), 0x7FFF0007);
         }),
         0, "the course model's block 0, group 0: 32767 items of mode 7 run past its"},
        {"a backdrop vertex past the file", Data([](kvdata::CourseData &d) {
             // Two vertex numbers share the word, and the lower half comes first: 0x7FFF is the
             // vertex the message names.
             kvdata::Put32(d.model, kvdata::BackdropPackets(d.model, 0) + 4, 0x00017FFF);
         }),
         0, "the course model's block 0, group 0, item 0: vertex 32767 lies outside the model's"},
        {"course 7 without room for the fireworks table",
         Data([](kvdata::CourseData &d) { d.fireworks = kvdata::Pattern(64, 1); }), 7,
         "the fireworks block's table of key lists (72 bytes at byte"},
        {"a firework key list outside the file", Data([](kvdata::CourseData &d) {
             d.fireworks = kvdata::FireworksBlock(KeyLists());
             // Word 17 is the last of the table, the second list of kind 8, so the check has to
             // reach the end of all 18 words.
             kvdata::Put32(d.fireworks, kvdata::FIREWORKS_TABLE + 4 * 17, 0x1000000);
         }),
         7, "a firework key list (1 bytes at byte"},
    };
    for (const Case &c : cases) {
        // A course's data file has the number 2 * course + 1, as in the reads recorded above: 1
        // for course 0 and 15 for course 7.
        const LoadedFile file = AtEnd(c.file, 2 * c.course + 1);
        // The install runs in a child process, which must end with code 1 and print the message.
        // Its changes to work memory and to the globals are gone with it, so the cases do not
        // affect each other.
        EXPECT_EXIT(install_course_data(file, c.course), ::testing::ExitedWithCode(1), kvtest::LiteralRegex(c.message))
            << c.name;
    }
}

TEST_F(CourseInstallTest, DamagedScenesAndDriverFilesEndTheGame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Bytes good = kvdata::CourseSceneFile(Scene(1, 2));
    // The position in the file of table k's offset word, for bending a single table while the rest
    // of the scene stays valid.
    auto table_offset = [&](int k) {
        return kvdata::PartOffset(good, 1) + kvdata::SCENE_TABLE_OFFSETS + 4 * (size_t)k;
    };
    struct Case {
        const char *name;
        Bytes file;
        const char *message;
    } cases[] = {
        {"a header cut short", Bytes(12, 0),
         "File 745 of the game's data file \\Q9.BIN;1 is damaged: the course scene's header (20 bytes at byte 0) runs "
         "past its 12 bytes."},
        {"the tables block past the file", kvdata::WithWord(good, 4, 0x200000),
         "the course tables block (44 bytes at byte"},
        {"a table's count past the file",
         [&] {
             Bytes b = good;
             // The counts are halfwords at the start of the tables block, so byte 4 is the count
             // of table 2. With 8 bytes per entry, 0x7FFF entries need 262136 bytes.
             kvdata::Put16(b, kvdata::PartOffset(good, 1) + 4, 0x7FFF);
             return b;
         }(),
         "course table 2 (262136 bytes at byte"},
        {"a table's offset past the file", kvdata::WithWord(good, table_offset(6), 0x300000),
         "course table 6 (28 bytes at byte"},
        {"start positions past the file", kvdata::WithWord(good, 12, (uint32_t)good.size() - 8),
         "the start positions (96 bytes"},
        {"a third part too short", kvdata::WithWord(good, 16, (uint32_t)good.size() - 3000),
         "the course scene's third part (3108 bytes"},
    };
    for (const Case &c : cases) {
        const LoadedFile file = AtEnd(c.file, 745);
        EXPECT_EXIT(install_course_scene(file), ::testing::ExitedWithCode(1), kvtest::LiteralRegex(c.message))
            << c.name;
    }

    // Start positions on a segment the course's ring does not have: found
    // when the course data arrives.
    const Bytes scene = kvdata::CourseSceneFile(Scene(0, 5));
    // The ring has segments 0 to 4, so 5 is the first that does not exist. The scene alone cannot
    // show this and installs without complaint; the course data brings the ring, and the message
    // still has to name the scene's file.
    memcpy(work_base + 4096, scene.data(), scene.size());
    CourseIndex = 0;
    install_course_scene(LoadedFile{work_base + 4096, scene.size(), 744});
    const LoadedFile data = AtEnd(Data([](kvdata::CourseData &) {}), 1);
    EXPECT_EXIT(install_course_data(data, 0), ::testing::ExitedWithCode(1),
                kvtest::LiteralRegex(
                    "File 744 of the game's data file \\Q9.BIN;1 is damaged: the course scene's start segment (5) "
                    "lies outside the course's ring of 5 segments."));
    // The scene of a later course 0 install starts on a segment of its ring.
    const Bytes fine = kvdata::CourseSceneFile(Scene(0, 2));
    memcpy(work_base + 4096, fine.data(), fine.size());
    install_course_scene(LoadedFile{work_base + 4096, fine.size(), 744});

    // Computer drivers' data with fewer records than its game kind reads.
    GameModeType = 1;
    const LoadedFile short_file = AtEnd(CpuData(30), 760);
    // The same bytes with a shorter size: 10 records of 48 bytes, one fewer than kind 1 needs.
    // Only the size in the LoadedFile tells the install how much there is.
    const LoadedFile ten = {short_file.data, 10 * 48, 760};
    EXPECT_EXIT(install_cpu_data(ten), ::testing::ExitedWithCode(1),
                kvtest::LiteralRegex(
                    "File 760 of the game's data file \\Q9.BIN;1 is damaged: the computer drivers' data holds 10 of "
                    "its 11 records."));
    GameModeType = 3;
    // The game kind decides how many records are required, so it must be set before the install.
    // For kind 3, 8 * 48 = 384 bytes are enough, and the block is taken although kind 1 would
    // refuse it.
    install_cpu_data(LoadedFile{short_file.data, 8 * 48, 760});
    EXPECT_EQ(cpu_data_block, short_file.data) << "versus reads eight records";
}

} // namespace
