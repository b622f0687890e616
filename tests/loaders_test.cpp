// The load scripts on generated game data with the real read machine: every
// load kind runs its loader steps in the script's order to the end and
// calls its set-up kind (kind 9 on its first frame); the grid cars' answers
// between slots and their emblems; the mode-module step by game kind; the
// race's sound banks, engines and scene (course 8 racing on course 7's
// scene). Also the shared fixture of the loaders' tests: the recorders
// behind the wraps, the scripted memory card and the loaders disc.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "game/core/car_package.h"
#include "game/core/common_record.h"
#include "game/core/course_install.h"
#include "game/core/disc_read.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/car_textures.h"
#include "game/race/race_control.h"
#include "game/race/replay_input.h"
#include "game/saves/card_access.h"
#include "game/sound/sound.h"
#include "game/ui/selection_rows.h"
#include "game_data.h"
#include "render3d_bytes.h"
#include "game_harness.h"
#include "loaders_fixture.h"
#include "nubo/vram_shadow.h"
#include "screen_data.h"
#include "test_util.h"

using kvdata::Bytes;

// ---- the fixture ----------------------------------------------------------------------------------------------------

namespace kvload {

// The read wraps append here after the real call has answered nonzero, so an attempt that did not
// start leaves no entry and a loader that tries again is not counted twice. Entries stand in the
// order the reads began.
std::vector<Read> reads;
// The wraps push their text before they enter the real function, so an outer call stands ahead of
// the calls it makes. The expected lists of the sound tests rest on this order.
std::vector<std::string> calls;
// Holds the number of a loader step once it has answered 1, so a step that needs many frames
// appears once per completion and one that is still waiting does not appear.
std::vector<int32_t> steps;
// The statuses that successive poll_card calls put into card_status[0]. After the last entry that
// entry repeats; with an empty list a poll leaves the status as it was.
std::vector<uint8_t> card_statuses;
bool card_listed;
// Answers for the card_load calls whose start is not above 0, taken in turn with the last one
// repeating. With an empty list card_load answers 1 at once.
std::vector<int32_t> card_load_answers;

namespace {
// Positions in the two card scripts. They stop at the list's size, which is the sign to repeat the
// last entry, and Clear must set them back together with the lists or a new script would begin in
// its middle.
size_t g_card_poll, g_card_step;

// The attribute lets the compiler check the arguments against the format string. It stands on a
// declaration of its own because GCC does not accept it in this place on a definition.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...) {
    // Longer texts are cut to 199 characters and still end in a zero, so two calls that differ
    // only beyond that point would compare equal.
    char text[200];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    return text;
}
} // namespace

// A count of 0 is what marks a whole-file read for ToString, and the read wraps store the same 0,
// 0 for offset and count. The buffer stays null because expected reads are compared as text, which
// leaves it out.
Read Whole(int32_t file, bool sized) { return Read{file, 0, 0, sized, nullptr}; }
Read Run(int32_t file, int32_t offset, int32_t count, bool sized) { return Read{file, offset, count, sized, nullptr}; }

// The text carries the file, the extent and the sized mark but not the buffer, so tests that care
// about the destination check the buffer separately. For example {18, 0, 0, false} gives
// "whole(18)" and {18, 4, 2, true} gives "run(18, 4, 2, sized)".
std::string ToString(const Read &r) {
    return r.count ? Format("run(%d, %d, %d%s)", r.file, r.offset, r.count, r.sized ? ", sized" : "")
                   : Format("whole(%d%s)", r.file, r.sized ? ", sized" : "");
}

// Joins the reads in order, so comparing two such texts checks number, order and kind at once and
// a failure prints both sequences in readable form.
std::string ToString(const std::vector<Read> &list) {
    std::string out;
    for (const Read &r : list) out += ToString(r) + " ";
    return out;
}

// Empties the recorders and the card script, but touches no state of the game itself. A test that
// runs two loaders calls it between them so that the second list starts empty.
void Clear() {
    reads.clear();
    calls.clear();
    steps.clear();
    card_statuses.clear();
    card_listed = false;
    card_load_answers.clear();
    g_card_poll = g_card_step = 0;
}

int32_t File(int32_t release, int32_t group, int32_t n) { return kvdata::FileNumber(release, group, n); }

// VRAM is 1024 pixels of 16 bits wide, so the pixel at (632, 300) is word 300 * 1024 + 632 =
// 307832. The shadow copy must have been enabled, which Start does.
uint16_t Vram(int x, int y) { return Nubo_GpuGetVramShadow(nullptr)[y * 1024 + x]; }

// Compares the whole recorded text, so a recorder that adds arguments is found only by its full
// form, such as "overlay_load(18)", and not by the bare function name.
bool Called(const std::string &call) {
    for (const std::string &c : calls)
        if (c == call) return true;
    return false;
}

namespace {

// A course of one section and one segment of length 100; its pictures one
// pixel each at (600 + 4n, 300) and (601 + 4n, 300).
Bytes CourseData() {
    kvdata::SectionBlock s;
    s.count = 1;
    s.sections = {kvdata::SectionRecord(2)};
    for (int o = 0; o < 8; ++o) s.visibility.push_back({0});
    kvdata::CourseData d;
    d.sections = kvdata::SectionBlockBytes(s);
    d.model = kvdata::CourseModel({});
    d.model_block = kvdata::SmallModelBlock(9);
    d.object_models = kvdata::TripleBlock({{kvdata::Pattern(16, 11), 2, kvdata::PacketList({})}});
    kvdata::TrackSegment segment;
    segment.length = 100;
    d.track_ring = kvdata::TrackRingBlock({segment});
    d.light_rows = kvdata::Pattern(44, 12);
    kvdata::Append16(d.lane_codes, 0x123);
    d.track_objects = kvdata::TrackObjectList({}, {});
    d.depth = Bytes(16, 0);
    d.mirror_depth = kvdata::Pattern(8, 13);
    return kvdata::CourseDataFile(d);
}

// Position and colour both depend on n, so one pixel tells which course's file was uploaded.
// Course 0 puts 0x1000 at (600, 300) and 0x2000 at (601, 300); course 8 puts 0x1008 at (632, 300)
// and 0x2008 at (633, 300).
Bytes CoursePictures(int n) {
    return kvdata::CoursePictureFile(
        kvdata::ImageList({kvdata::Tim16((int16_t)(600 + 4 * n), 300, 1, 1, {(uint16_t)(0x1000 + n)})}),
        kvdata::ImageList({kvdata::Tim16((int16_t)(601 + 4 * n), 300, 1, 1, {(uint16_t)(0x2000 + n)})}));
}

// Table k holds one entry; the race starts on segment 0.
Bytes Scene(int course) {
    // The pattern's seed is made of table and course, so no two tables of the eight scenes share
    // one: table 2 of course 7 gets 0x27. The largest seed, 0x67, still fits in the byte.
    kvdata::CourseScene s;
    for (int k = 0; k < 7; ++k) {
        s.counts[k] = 1;
        const bool exact = k == 0 || k == 1 || k == 6;
        s.tables.push_back(kvdata::Pattern(exact ? 4 : 8, (uint8_t)(0x10 * k + course)));
    }
    s.part1 = kvdata::Pattern(20, 0x70);
    s.start_positions = kvdata::StartPositions(0, {{10, 20}}, {1024});
    s.part3 = kvdata::ScenePart3({{{1, 2, 3, 0, 0, 0, 0, 0, 0, 6}}, {}, {}, {}}, 600);
    return kvdata::CourseSceneFile(s);
}

Bytes CpuData() { return kvdata::CpuDataFile(std::vector<kvdata::CpuDriver>(11)); }

// The reduced package of team 0, maker 0, car 0: a lamp set of five
// entries with one vertex in entries 1 and 4.
Bytes CarPackage() {
    kvdata::CarPackage p;
    p.parameters = kvdata::CarParameterRecord(0, {{1600}});
    p.data = kvdata::CarDataBlock(0, 3, 20, 30, 40);
    p.model_block = kvdata::SmallModelBlock(6);
    std::vector<kvdata::TripleEntry> lamps;
    for (uint32_t k = 0; k < 5; ++k)
        lamps.push_back({kvdata::Pattern(8, (uint8_t)k), k == 1 || k == 4 ? 1u : 0u, kvdata::PacketList({})});
    p.lamp_set = kvdata::TripleBlock(lamps);
    // Each of the 16,384 pixels holds its own index, so a pixel that lands in the wrong place
    // shows where in the page it came from.
    for (int i = 0; i < 64 * 256; ++i) p.page.push_back((uint16_t)i);
    return kvdata::CarPackageFile(p);
}

} // namespace

// Starts from the default game data and replaces the members that the load scripts need in a
// definite form; the remaining members stay as the default data has them.
kvdata::Pack LoaderPack(int32_t release) {
    kvdata::Pack pack = kvdata::DefaultGameData(release).pack;
    // Course n has its pictures in member 2n and its data in member 2n + 1, so courses 0 and 8
    // fill members 0, 1, 16 and 17. A test that loads another course gets the default data's
    // members.
    for (int n : {0, 8}) {
        kvdata::SetMember(pack, 2 * n, CoursePictures(n));
        kvdata::SetMember(pack, 2 * n + 1, CourseData());
    }
    // Scenes fill group 2 files 22 to 29 for courses 0 to 7. Course 8 gets none here, which is why
    // a race on it has to read file 29.
    for (int course = 0; course < 8; ++course) kvdata::SetGroupMember(pack, release, 2, 22 + course, Scene(course));
    // The computer drivers' files of every course, variant and team.
    for (int n = 30; n < 124; ++n) kvdata::SetGroupMember(pack, release, 2, n, CpuData());
    kvdata::SetMember(pack, CAR_PACKAGE_REDUCED, CarPackage());
    if (release == kvdata::EUROPE) {
        // The grand prix's panel of page 1, stage 2 in five languages of 20
        // sectors (text tags 0xA0 + language), and page 1's pictures with
        // their small pictures (8 sectors each from sector 230, bytes of a
        // pattern of 0x80 + d).
        std::vector<Bytes> texts, scenes, small;
        for (int l = 0; l < 5; ++l) texts.push_back(kvdata::TaggedMessageBlock((uint8_t)(0xA0 + l)));
        kvdata::SetGroupMember(pack, release, 1, 31, kvdata::SectorBlocks(texts, 20));
        const int32_t pictures = kvdata::FileNumber(release, 1, 37);
        for (int d = 0; d < 5; ++d) scenes.push_back(kvdata::MarkerList(pictures, kvdata::MARKER_ROW - d));
        for (int d = 0; d < 38; ++d) small.push_back(kvdata::Pattern(16, (uint8_t)(0x80 + d)));
        Bytes file = kvdata::SectorBlocks(scenes, 46);
        // Five blocks of 46 sectors make 230. Fixing the length there puts small picture d at
        // sector 230 + 8d, whatever the last block's own length: picture 0 at 230, picture 37 at
        // 526.
        file.resize(230 * kvdata::SECTOR_BYTES, 0);
        kvdata::Append(file, kvdata::SectorBlocks(small, 8));
        kvdata::SetGroupMember(pack, release, 1, 37, file);
    }
    return pack;
}

// The disc is built on the first call for a release and its cue path is kept for the rest of the
// run, since building it for each test would be slow. The static directory has to live as long as
// the paths into it. The release indexes a table of two, so it must be 0 or 1.
std::string LoaderDisc(int32_t release) {
    static kvtest::TempDir dir("kv-loaders");
    static std::string cue[2];
    if (cue[release].empty())
        cue[release] = kvdata::WriteGameDataDisc(dir.path, release, kvdata::BuildPack(LoaderPack(release)),
                                                 release == kvdata::JAPAN ? "japan" : "europe");
    return cue[release];
}

// Release and disc are chosen before the game starts. Clear comes last so that whatever starting
// the game recorded does not show up in the test's lists. An empty disc argument takes the
// generated loaders disc.
void Start(int32_t release, const std::string &disc) {
    kvgame::SetRelease(release, 0);
    kvgame::UseDisc(disc.empty() ? LoaderDisc(release) : disc);
    kvgame::Start();
    // The shadow copy of VRAM, by which the tests see the uploaded pictures.
    if (Nubo_GpuEnableVramShadow(1) != 0) ADD_FAILURE() << "no VRAM shadow";
    Clear();
}

// Calls the step up to limit times with one frame between calls, so that the read machine can move
// on, and runs no frame after the answer 1. If the limit is reached first the last answer is not
// 1; the helper does not report this, so a test that cares checks back().
std::vector<int32_t> RunUntilDone(const std::function<int32_t()> &step, int limit) {
    std::vector<int32_t> answers;
    for (int i = 0; i < limit; ++i) {
        answers.push_back(step());
        if (answers.back() == 1) break;
        kvgame::Frames(1);
    }
    return answers;
}

} // namespace kvload

using kvload::calls;
using kvload::Format;

// ---- the wraps ----------------------------------------------------------------------------------------------------

// An engine bank: its channel and what its three parts begin with (the
// engine data's first byte, and whether the header and body are the
// generated bank's).
std::string Bank(const char *name, const EngineBankFiles *files);

extern "C" {

int32_t __real_cd_read_file(int32_t, void *);
// The linker's wrap option sends calls of cd_read_file here and gives the real function the
// __real_ name. The real read still runs, so the loaders work on true disc data and the recorder
// only watches.
int32_t __wrap_cd_read_file(int32_t file, void *buffer) {
    const int32_t started = __real_cd_read_file(file, buffer);
    if (started) kvload::reads.push_back({file, 0, 0, false, buffer});
    return started;
}
int32_t __real_cd_read_file_sized(int32_t, void *, size_t);
// The sized variants set the sized mark, so a test can tell whether a loader passed the capacity
// of its buffer; the capacity itself is not recorded.
int32_t __wrap_cd_read_file_sized(int32_t file, void *buffer, size_t capacity) {
    const int32_t started = __real_cd_read_file_sized(file, buffer, capacity);
    if (started) kvload::reads.push_back({file, 0, 0, true, buffer});
    return started;
}
int32_t __real_cd_read_extent(int32_t, int32_t, int32_t, void *);
int32_t __wrap_cd_read_extent(int32_t file, int32_t offset, int32_t count, void *buffer) {
    const int32_t started = __real_cd_read_extent(file, offset, count, buffer);
    if (started) kvload::reads.push_back({file, offset, count, false, buffer});
    return started;
}
int32_t __real_cd_read_extent_sized(int32_t, int32_t, int32_t, void *, size_t);
int32_t __wrap_cd_read_extent_sized(int32_t file, int32_t offset, int32_t count, void *buffer, size_t capacity) {
    const int32_t started = __real_cd_read_extent_sized(file, offset, count, buffer, capacity);
    if (started) kvload::reads.push_back({file, offset, count, true, buffer});
    return started;
}

// The loader steps, as the load scripts reach them through load_steps.
#define KV_STEP(name, number)                     \
    int32_t __real_##name(void);                  \
    int32_t __wrap_##name(void) {                 \
        const int32_t answer = __real_##name();   \
        if (answer == 1) kvload::steps.push_back(number); \
        return answer;                            \
    }
// The numbers are those in the expected step lists below: load kind 10 expects {0, 2, 5, 1}, that
// is mode module, grid cars, race data, course. Other answers, such as the negative counts of
// load_grid_cars, pass through unrecorded.
KV_STEP(load_mode_module, 0)
KV_STEP(load_course_step, 1)
KV_STEP(load_grid_cars, 2)
KV_STEP(load_menu_art, 3)
KV_STEP(load_front_texts, 4)
KV_STEP(load_race_data, 5)
KV_STEP(load_title_front, 6)
KV_STEP(load_icon_sheets, 7)
KV_STEP(load_results, 8)
KV_STEP(load_reset_pools, 9)
KV_STEP(load_messages, 10)
KV_STEP(load_emblem_file, 11)
#undef KV_STEP

// Calls of the neighbours, recorded by name.
#define KV_CALL(name)                  \
    void __real_##name(void);          \
    void __wrap_##name(void) {         \
        calls.push_back(#name);        \
        __real_##name();               \
    }
KV_CALL(race_init_with_next_job)
KV_CALL(setup_team_choice)
KV_CALL(setup_notice_screen)
KV_CALL(init_main_menu)
KV_CALL(garage_screen_setup)
KV_CALL(setup_race_results)
KV_CALL(init_car_show)
KV_CALL(setup_mode_entry)
KV_CALL(time_attack_start)
KV_CALL(race_setup)
KV_CALL(sound_free_race_banks)
KV_CALL(init_panorama)
KV_CALL(backdrop_end)
KV_CALL(choose_opponent_class)
#undef KV_CALL

void __real_load_vab(const VabFiles *, int32_t, int32_t);
void __wrap_load_vab(const VabFiles *files, int32_t address, int32_t slot) {
    calls.push_back(Format("load_vab(0x%x, %d)", (unsigned)address, (int)slot));
    __real_load_vab(files, address, slot);
}
void __real_snd_load_car_bank(const EngineBankFiles *);
// Recorded ahead of the real call, so the load_vab that opens this bank comes right after it in
// calls. The race tests expect the two as a pair.
void __wrap_snd_load_car_bank(const EngineBankFiles *files) {
    calls.push_back(Bank("snd_load_car_bank", files));
    __real_snd_load_car_bank(files);
}
void __real_comcar_sound_load(const EngineBankFiles *);
void __wrap_comcar_sound_load(const EngineBankFiles *files) {
    calls.push_back(Bank("comcar_sound_load", files));
    __real_comcar_sound_load(files);
}
void __real_seq_start(int32_t);
void __wrap_seq_start(int32_t n) {
    calls.push_back(Format("seq_start(%d)", (int)n));
    __real_seq_start(n);
}
void __real_upload_emblem(const void *, int32_t, int32_t);
// Names the source by comparing the pointer with the start of the known buffers, which keeps
// addresses out of the expected texts. Null is tested first because loaded_emblem_file may itself
// be null and would otherwise match as "file".
void __wrap_upload_emblem(const void *records, int32_t n, int32_t slot) {
    const char *from = records == nullptr                                ? "none"
                       : records == (const void *)CustomEmblemBuffers    ? "own"
                       : records == (const void *)loaded_emblem_file     ? "file"
                                                                         : "elsewhere";
    calls.push_back(Format("upload_emblem(%s, %d, %d)", from, (int)n, (int)slot));
    __real_upload_emblem(records, n, slot);
}
int32_t __real_overlay_load(int32_t, int32_t, int32_t);
int32_t __wrap_overlay_load(int32_t file, int32_t unused, int32_t size) {
    calls.push_back(Format("overlay_load(%d)", (int)file));
    return __real_overlay_load(file, unused, size);
}
void __real_race_replay_setup(int32_t, int32_t);
void __wrap_race_replay_setup(int32_t type, int32_t mode) {
    calls.push_back(Format("race_replay_setup(%d, %d)", (int)type, (int)mode));
    __real_race_replay_setup(type, mode);
}
// The race's sound plan: the real one when a test asks for it; otherwise the
// common record's race-sound words stay as the test set them.
bool g_real_sound_setup = false;
void __real_race_sound_setup(void);
// The name is recorded in both cases, so a test can check where the plan stands among the sound
// calls without letting it overwrite the bank row and engine words that the test has set.
void __wrap_race_sound_setup(void) {
    calls.push_back("race_sound_setup");
    if (g_real_sound_setup) __real_race_sound_setup();
}
void __real_init_fade_logo(int32_t);
void __wrap_init_fade_logo(int32_t mode) {
    calls.push_back(Format("init_fade_logo(%d)", (int)mode));
    __real_init_fade_logo(mode);
}
void __real_set_menu_scene(int32_t);
void __wrap_set_menu_scene(int32_t on) {
    calls.push_back(Format("set_menu_scene(%d)", (int)on));
    __real_set_menu_scene(on);
}
void __real_set_icon_sheets(uint8_t *);
// The sheets' place is written as a signed distance from the read cursor at the moment of the
// call, such as +0 or -2048, so the text does not depend on where work memory lies.
void __wrap_set_icon_sheets(uint8_t *sheets) {
    calls.push_back(Format("set_icon_sheets(%+ld)", (long)(sheets - cd_read_ptr)));
    __real_set_icon_sheets(sheets);
}

// The scripted card.
void __wrap_poll_card(int32_t port, int32_t slot, int32_t reset) {
    calls.push_back(Format("poll_card(%d, %d, %d) at status %d", (int)port, (int)slot, (int)reset,
                           (int)card_status[0]));
    if (kvload::card_statuses.empty()) return;
    const size_t i = kvload::g_card_poll < kvload::card_statuses.size() ? kvload::g_card_poll++
                                                                         : kvload::card_statuses.size() - 1;
    card_status[0] = kvload::card_statuses[i];
}
// Answers by card_listed alone; count and name are recorded for the test to check but do not
// affect the answer.
int32_t __wrap_card_file_exists(int32_t count, const char *name) {
    calls.push_back(Format("card_file_exists(%d, %s)", (int)count, name));
    return kvload::card_listed ? 1 : 0;
}
// A call with start above 0 answers 1 and uses up no entry of the script, so the scripted answers
// go to the calls that follow it. With {0, 0, 1} the third such call is the first to answer 1, and
// later ones repeat it.
int32_t __wrap_card_load(int32_t start, int32_t port) {
    calls.push_back(Format("card_load(%d, %d)", (int)start, (int)port));
    if (start > 0 || kvload::card_load_answers.empty()) return 1;
    const size_t i = kvload::g_card_step < kvload::card_load_answers.size() ? kvload::g_card_step++
                                                                             : kvload::card_load_answers.size() - 1;
    return kvload::card_load_answers[i];
}

} // extern "C"

// A part that differs from the generated bank is left out of the text, so the comparison fails and
// shows which part was wrong. The engine data's first byte tells the file: in the race tests it
// equals the group 2 file number, for instance 0x05 for engine set 2 (file 2 + 3) and 0x10 for
// opponents' set 4 (file 4 + 12).
std::string Bank(const char *name, const EngineBankFiles *files) {
    static const Bytes header = kvdata::VabHeader({0, 16}), body = kvdata::VabBody({0, 16});
    const bool header_ok = memcmp(files->header, header.data(), header.size()) == 0;
    const bool body_ok = memcmp(files->body, body.data(), body.size()) == 0;
    return Format("%s(channel %d, engine data 0x%02x%s%s)", name, (int)files->channel,
                  *(const uint8_t *)files->engine_data, header_ok ? ", header" : "", body_ok ? ", body" : "");
}

// ---- the tests ----------------------------------------------------------------------------------------------------

namespace {

using kvload::Read;
using kvload::Run;
using kvload::Whole;

class LoaderTest : public ::testing::Test {
protected:
    // request_latch is a global of the game and outlives a test, so it is emptied before and after
    // each one; otherwise a latched slot could carry over into the next test's loader.
    void SetUp() override {
        kvload::Clear();
        request_latch = RequestLatch{};
    }
    void TearDown() override {
        kvgame::UseDisc("");
        request_latch = RequestLatch{};
    }
};

// Every row of the game's selection, the car of file 18, no colours and no
// emblems.
void PlainCars() {
    // Clears the whole tables, so a test that wants particular cars or emblems must write them
    // after this call.
    memset(SelectionRows, 0, sizeof SelectionRows);
    memset(PlayerCourseChoices, 0, sizeof PlayerCourseChoices);
}

// Runs the script of load_script from its start, a frame after each call
// that does not end it.
int RunScript(uint16_t kind, uint16_t shown_as) {
    // Sets every word the script machine starts from, since an earlier run leaves load_step at -1
    // and load_script at a set-up kind. shown_as goes to load_kind, which decides about the title
    // backdrop.
    load_script = kind;
    load_kind = shown_as;
    load_step = 0;
    loader_step = 0;
    // The result is the number of run_load_script calls, so a script that ends at once gives 1.
    // The loop gives up at 4000; a smaller result therefore proves that the script ended.
    int frames = 1;
    for (; run_load_script() != 1 && frames < 4000; ++frames) kvgame::Frames(1);
    return frames;
}

TEST_F(LoaderTest, EveryLoadKindRunsItsStepsAndItsSetUp) {
    const int32_t r = kvdata::EUROPE;
    struct Case {
        uint16_t kind;
        uint16_t game;             // GameModeType
        int32_t message_set;
        std::vector<int32_t> steps;
        const char *setup;
        // The value the script leaves in load_script when it ends, for enter_load_setup to pick
        // up. Load kinds 3 and 6 share set-up kind 7 and differ in the extra step 11.
        uint16_t setup_kind;
    } cases[] = {
        {0, 0, 2, {5, 1}, "race_init_with_next_job", 2},
        {1, 1, 2, {7, 4}, "setup_team_choice", 3},
        {2, 1, 1, {4}, "setup_notice_screen", 4},
        {3, 0, 2, {3}, "setup_race_results", 7},
        {4, 0, 2, {6, 10}, "init_main_menu", 5},
        {5, 0, 2, {2}, "garage_screen_setup", 6},
        {6, 0, 2, {3, 11}, "setup_race_results", 7},
        {7, 0, 2, {2}, "init_car_show", 8},
        {8, 0, 2, {8, 11, 10}, "setup_mode_entry", 9},
        {9, 0, 2, {}, "time_attack_start", 10},
        {10, 0, 2, {0, 2, 5, 1}, "race_setup", 11},
    };
    for (const Case &c : cases) {
        kvload::Start(r);
        PlainCars();
        GameModeType = c.game;
        message_set = c.message_set;
        CourseIndex = 0;
        menu_mode = 0;
        SelectionState.level = 0;
        SelectionState.panel_state = 1;
        SelectionState.rows[0][0] = 0;
        // In this test race_sound_setup is recorded but not run, so the bank row and engine words
        // must be given here; load_race_data chooses its sound files by them.
        common_record.race_bank_row = 5;
        for (int32_t &e : common_record.engine_files) e = 1;
        setup_next_job = 0x0777;   // what a set-up that names no job leaves
        const int frames = RunScript(c.kind, 2);
        EXPECT_EQ(kvload::steps, c.steps) << "load kind " << c.kind;
        EXPECT_EQ(load_step, -1) << "load kind " << c.kind;
        // One word serves both phases: it selects the script while loading and the set-up
        // afterwards. Load kind 0 turns into set-up kind 2, for example.
        EXPECT_EQ(load_script, c.setup_kind) << "load kind " << c.kind;
        EXPECT_EQ(loader_step, 0) << "load kind " << c.kind;
        if (c.kind == 9) {
            EXPECT_EQ(frames, 1) << "a script without steps ends on its first frame";
        }
        EXPECT_FALSE(kvload::Called(c.setup)) << "no set-up before the script has ended";

        // A value other than 0, so that the check below proves enter_load_setup cleared it.
        job_arg = 5;
        enter_load_setup();
        EXPECT_TRUE(kvload::Called(c.setup)) << "load kind " << c.kind;
        EXPECT_EQ(job_arg, 0);
        // The next job is packed as mode in the high byte and state in the low one. If the set-up
        // leaves the 0x0777 from above, mode 7 and state 0x77 are expected.
        EXPECT_EQ(job_mode, setup_next_job >> 8) << "load kind " << c.kind;
        EXPECT_EQ(job_state, setup_next_job & 0xFF) << "load kind " << c.kind;
    }
}

TEST_F(LoaderTest, TheTitleBackdropEndsOnlyWhenTheLoadShowsIt) {
    for (uint16_t shown_as : {0, 1, 2}) {
        kvload::Start(kvdata::EUROPE);
        RunScript(9, shown_as);
        EXPECT_EQ(kvload::Called("backdrop_end"), shown_as == 0) << "load kind " << shown_as;
        // Drops the backdrop_end of the first script, so that the count below belongs to the
        // second script alone.
        kvload::Clear();
        RunScript(3, shown_as);
        // Called would be satisfied by two calls as well; counting shows that a script with a
        // loader step does not end the backdrop again on a later frame.
        int ends = 0;
        for (const std::string &call : calls) ends += call == "backdrop_end";
        EXPECT_EQ(ends, shown_as == 0 ? 1 : 0) << "once, when the script ends";
    }
}

TEST_F(LoaderTest, ScriptsAndSetUpKindsOutsideTheTablesEndTheGame) {
    // EXPECT_EXIT runs its statement in a child process, so the game's exit does not end the test
    // program. The threadsafe style runs the test binary afresh for that child instead of going on
    // from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    load_script = 11;
    load_step = 0;
    EXPECT_EXIT(run_load_script(), ::testing::ExitedWithCode(1),
                kvtest::LiteralRegex("The game asked for load script 11; the scripts run from 0 to 10."));
    // Both neighbours of the valid range 1 to 11 are tried. Kind 0 matters because it is a valid
    // load kind but not a valid set-up kind.
    for (uint16_t kind : {0, 12}) {
        load_script = kind;
        EXPECT_EXIT(enter_load_setup(), ::testing::ExitedWithCode(1),
                    kvtest::LiteralRegex(Format("The game asked for set-up kind %u; the kinds run from 1 to 11.",
                                                (unsigned)kind)));
    }
}

TEST_F(LoaderTest, GridCarsAnswerTheirCountBetweenSlots) {
    kvload::Start(kvdata::EUROPE);
    PlainCars();
    // Slot 0 none, slot 1 the player's own picture (its second buffer),
    // slot 2 picture 1 of the emblem file, slot 3 a picture the file does
    // not hold.
    const int16_t emblems[4] = {0, 1, 3, 9};
    // Word 1 of a row is the emblem choice: 0 is none, 1 the player's own, and from 2 on picture
    // word - 2 of the emblem file. So 3 gives picture 1, while 9 would be picture 7 of a file that
    // holds four and uploads none.
    for (int slot = 0; slot < 4; ++slot) PlayerCourseChoices[slot][1] = emblems[slot];
    GameModeType = 0;
    loader_step = 0;
    // The emblem file has to be in memory before the cars, because slot 2 takes its picture from
    // loaded_emblem_file.
    ASSERT_EQ(kvload::RunUntilDone(load_emblem_file).back(), 1);
    ASSERT_NE(loaded_emblem_file, nullptr);
    EXPECT_EQ(loaded_emblem_file, work_base + WORK_FRONT_TEXT_OFFSET);
    // 4 * 2112 = 8448 bytes, a little over four sectors, so the size is rounded up to five, 10,240
    // bytes.
    EXPECT_EQ(loaded_emblem_bytes, 5u * 2048) << "four pictures of 2,112 bytes in whole sectors";
    kvload::Clear();

    loader_step = 0;
    cd_read_ptr = work_marks[1];
    std::vector<int32_t> answers = kvload::RunUntilDone(load_grid_cars);
    // Runs of equal answers are folded into one, since the number of frames a read takes is of no
    // interest: 0, 0, -1, -1, -2 becomes 0, -1, -2. After slot n the loader answers -(n + 1), and
    // 1 after all four.
    std::vector<int32_t> distinct;
    for (int32_t a : answers)
        if (distinct.empty() || distinct.back() != a) distinct.push_back(a);
    EXPECT_EQ(distinct, (std::vector<int32_t>{0, -1, -2, -3, -4, 1}));
    // The same car in all four slots is still read four times, once for each slot.
    EXPECT_EQ(kvload::ToString(kvload::reads), kvload::ToString({Whole(18), Whole(18), Whole(18), Whole(18)}));
    const std::vector<std::string> uploads(calls.begin(), calls.end());
    EXPECT_EQ(uploads, (std::vector<std::string>{"upload_emblem(none, -1, 0)", "upload_emblem(own, 1, 1)",
                                                 "upload_emblem(file, 1, 2)", "upload_emblem(none, -1, 3)"}));
    for (int slot = 0; slot < 4; ++slot) EXPECT_NE(car_spec[slot], nullptr) << "slot " << slot;
}

TEST_F(LoaderTest, LinkBattleGridCarsMarkTheCursor) {
    kvload::Start(kvdata::EUROPE);
    PlainCars();
    GameModeType = 4;
    loader_step = 0;
    // Null beforehand, so that the mark found afterwards must have been set by the loader.
    work_marks[0] = nullptr;
    kvload::RunUntilDone(load_grid_cars);
    EXPECT_EQ(work_marks[0], cd_read_ptr);
}

TEST_F(LoaderTest, CarsOfTheMenusComeWithoutEmblemsInAGrandPrix) {
    for (uint16_t kind : {1, 2}) {
        kvload::Start(kvdata::EUROPE);
        PlainCars();
        // Every slot asks for the player's own emblem, so the missing uploads for game kind 1 come
        // from the kind and not from the choice. For kind 2 the same word gives slot 1 own buffer
        // 1 and slot 2 own buffer 0.
        for (int slot = 0; slot < 4; ++slot) PlayerCourseChoices[slot][1] = 1;
        GameModeType = kind;
        loader_step = 0;
        const std::vector<int32_t> answers = kvload::RunUntilDone([] { return load_car(1, 2); });
        // Written as i + 1 < size() because size() - 1 is unsigned and would wrap round for an
        // empty list. Unlike load_grid_cars, load_car gives no negative counts between its slots.
        for (size_t i = 0; i + 1 < answers.size(); ++i) EXPECT_EQ(answers[i], 0) << "load_car answers 0 or 1";
        EXPECT_EQ(answers.back(), 1);
        EXPECT_EQ(kvload::reads.size(), 2u);
        EXPECT_EQ(request_latch.slot, 2) << "slots 1 and 2";
        const std::vector<std::string> expected =
            kind == 1 ? std::vector<std::string>{}
                      : std::vector<std::string>{"upload_emblem(own, 1, 1)", "upload_emblem(own, 0, 2)"};
        EXPECT_EQ(calls, expected) << "game kind " << kind;
    }
}

TEST_F(LoaderTest, TheModeModuleByGameKind) {
    const int32_t r = kvdata::EUROPE;
    struct Case {
        uint16_t game, menu;
        // Game kinds 0 to 3 read file 11 + kind, and kind 6 reads file 11 like kind 0. Kind 5
        // depends on menu_mode: 6 reads nothing, 1 reads file 11.
        int32_t module;       // group 1 file read, -1 none
        bool cursor_at_mark;  // the cursor only moves to the screen mark
        bool link_mark;       // mark 0 set too
    } cases[] = {
        {0, 0, 11, false, false}, {1, 0, 12, false, false}, {2, 0, 13, false, false}, {3, 0, 14, false, false},
        {4, 0, -1, true, true},   {5, 6, -1, true, false},  {5, 1, 11, false, false}, {6, 0, 11, false, false},
    };
    for (const Case &c : cases) {
        kvload::Start(r);
        GameModeType = c.game;
        menu_mode = c.menu;
        // Mark and cursor start at different places, away from the work base, so each outcome can
        // be told apart: 300000 if the cursor went back to the mark, 2048 if a module was read.
        screen_mark = work_base + 300000;
        work_marks[0] = nullptr;
        cd_read_ptr = work_base + 500000;
        loader_step = 0;
        kvload::RunUntilDone(load_mode_module);
        if (c.module < 0) {
            EXPECT_TRUE(kvload::reads.empty()) << "game kind " << c.game;
            EXPECT_EQ(cd_read_ptr, work_base + 300000) << "game kind " << c.game;
            EXPECT_EQ(work_marks[0], c.link_mark ? work_base + 300000 : nullptr) << "game kind " << c.game;
            continue;
        }
        const int32_t file = kvload::File(r, 1, c.module);
        EXPECT_EQ(kvload::ToString(kvload::reads), kvload::ToString(std::vector<Read>{Whole(file)})) << "game kind " << c.game;
        EXPECT_EQ(kvload::reads[0].buffer, work_base) << "module files go to the work base";
        EXPECT_EQ(calls, (std::vector<std::string>{Format("overlay_load(%d)", (int)file)}));
        // Every generated module file (64 bytes, or the 28-byte picture
        // list of file 15) takes one sector.
        EXPECT_EQ(cd_read_ptr, work_base + 2048) << "game kind " << c.game;
        // After a module is read the mark follows the cursor, so what is loaded next lies behind
        // the module.
        EXPECT_EQ(screen_mark, cd_read_ptr);
    }
}

// The race's banks: row 3 (file 19), then the common record's row (rows 4 and 5
// are files 20 and 21); the engines.
TEST_F(LoaderTest, TheRaceSoundsAndSceneChain) {
    const int32_t r = kvdata::EUROPE;
    struct Case {
        uint16_t game;
        int32_t bank_row;
        // Sets for channels 0, 1 and 2, with -1 for none. Channels 1 and 2 both open their bank in
        // slot 6 at 0x5d000, so when both are given channel 1 wins: {1, 3, 0} loads files 4 and 6
        // and leaves out file 12.
        int32_t engines[3];
        int16_t course;
        std::vector<std::string> banks;   // the engine calls
        int32_t replay_type;
    } cases[] = {
        // Each engine bank opens in its channel's slot at its address.
        {0, 5, {2, -1, -1}, 0,
         {"snd_load_car_bank(channel 0, engine data 0x05, header, body)", "load_vab(0x6f000, 5)"}, 0},
        {2, 5, {1, 3, 0}, 3,
         {"snd_load_car_bank(channel 0, engine data 0x04, header, body)", "load_vab(0x6f000, 5)",
          "snd_load_car_bank(channel 1, engine data 0x06, header, body)", "load_vab(0x5d000, 6)"},
         1},
        {6, 5, {0, -1, 4}, 6,
         {"snd_load_car_bank(channel 0, engine data 0x03, header, body)", "load_vab(0x6f000, 5)",
          "comcar_sound_load(channel 2, engine data 0x10, header, body)", "load_vab(0x5d000, 6)"},
         0},
        {5, 4, {-1, -1, 0}, 8,
         {"comcar_sound_load(channel 2, engine data 0x0c, header, body)", "load_vab(0x5d000, 6)"}, 1},
        {4, 5, {-1, -1, -1}, 1, {}, 2},
    };
    for (const Case &c : cases) {
        kvload::Start(r);
        GameModeType = c.game;
        CourseIndex = c.course;
        SelectedTeamIndex = 0;
        course_variant = 0;
        common_record.race_bank_row = c.bank_row;
        for (int i = 0; i < 3; ++i) common_record.engine_files[i] = c.engines[i];
        // Filled with a value that is no grid place, so an order left over from the previous case
        // cannot pass the check below.
        memset(common_record.grid_order, 0xEE, sizeof common_record.grid_order);
        uint8_t *const cursor = cd_read_ptr;
        loader_step = 0;
        kvload::RunUntilDone(load_race_data);

        EXPECT_EQ(CourseIndex, c.course) << "the game keeps its course index";
        // Rows 4 and 5 open their banks at the same place.
        std::vector<std::string> expected = {Format("race_replay_setup(%d, 0)", (int)c.replay_type),
                                             "race_sound_setup", "load_vab(0x8000, 1)", "load_vab(0x16000, 4)"};
        expected.insert(expected.end(), c.banks.begin(), c.banks.end());
        std::vector<std::string> seen;
        // rfind with position 0 tests whether the text begins with the word. Calls outside the
        // sound chain are dropped, so the comparison covers the replay set-up, the sound plan and
        // the banks in their order.
        for (const std::string &call : calls)
            if (call.rfind("race_", 0) == 0 || call.rfind("load_vab", 0) == 0 ||
                call.find("bank(") != std::string::npos || call.rfind("comcar", 0) == 0)
                seen.push_back(call);
        EXPECT_EQ(seen, expected) << "game kind " << c.game;

        // The banks' files, then the scene of the course (course 7's for
        // the epilogue's course 8) at the cursor the banks started from.
        std::vector<Read> expected_reads = {Whole(kvload::File(r, 2, 19)), Whole(kvload::File(r, 2, 16 + c.bank_row))};
        if (c.engines[0] >= 0) expected_reads.push_back(Whole(kvload::File(r, 2, c.engines[0] + 3)));
        if (c.engines[1] >= 0) expected_reads.push_back(Whole(kvload::File(r, 2, c.engines[1] + 3)));
        else if (c.engines[2] >= 0) expected_reads.push_back(Whole(kvload::File(r, 2, c.engines[2] + 12)));
        const int16_t scene = c.course > 7 ? 7 : c.course;
        expected_reads.push_back(Whole(kvload::File(r, 2, 22 + scene)));
        // Must be a fatal check, as the range taken below would run past the end of a shorter
        // list. Reads after the scene are allowed and not compared.
        ASSERT_GE(kvload::reads.size(), expected_reads.size()) << "game kind " << c.game;
        const std::vector<Read> first(kvload::reads.begin(), kvload::reads.begin() + (long)expected_reads.size());
        EXPECT_EQ(kvload::ToString(first), kvload::ToString(expected_reads)) << "game kind " << c.game;
        // The scene is read to the place where the first bank file went, so the banks' data in
        // work memory has to be finished with before this read starts.
        EXPECT_EQ(kvload::reads[expected_reads.size() - 1].buffer, cursor) << "the scene over the banks' files";
        // The expected order is 1, 2, 3, 4, 5, 6, 7, 0: the first entry moves to the last place.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(common_record.grid_order[i], (i + 1) % 8) << "grid place " << i;
        EXPECT_EQ(loader_phase[0], 0);
        EXPECT_EQ(loader_phase[1], 0);
    }
}

// The race set-up's plan chooses the files: the voice bank of row 5 (file
// 21) or row 4 (file 20), the engines of the cars' sets (file set + 3) or
// the opponents' (file set + 12).
TEST_F(LoaderTest, TheRaceSoundPlanChoosesTheBanksFiles) {
    const int32_t r = kvdata::EUROPE;
    struct Case {
        uint16_t game;
        // The sums show how a file is found: 3 + 5 is file 8 for the car of row 0, and 12 + 3 is
        // file 15 for the opponents in game kind 6. A bare 12 is the opponents' set 0.
        std::vector<int32_t> files;   // group 2: the second bank row's, then the engines'
    } cases[] = {
        {0, {21, 3 + 5}},          // row 0: maker 1, car 19 -> set 5
        {2, {21, 3 + 5, 3 + 3}},   // row 1: maker 3 -> set 3
        {6, {21, 3 + 5, 12 + 3}},  // the opponents of maker index 2
        {1, {20, 3 + 5, 12}},
        {5, {20, 3 + 5, 12}},
    };
    // Lets the wrap run the real plan. The flag is global, so it must be set back at the end; the
    // checks in the loop are non-fatal, which lets a failing case still reach that line.
    g_real_sound_setup = true;
    for (const Case &c : cases) {
        kvload::Start(r);
        PlainCars();
        SelectionRows[0][1] = 1, SelectionRows[0][2] = 19;
        SelectionRows[1][1] = 3, SelectionRows[1][2] = 4;
        SelectedMakerIndex = 2;
        GameModeType = c.game;
        re_init_loader();
        // The plan has to run before load_race_sounds, which takes its bank row and engine sets
        // from the common record.
        race_sound_setup();
        kvload::RunUntilDone(load_race_sounds);
        std::vector<Read> expected = {Whole(kvload::File(r, 2, 19))};
        for (int32_t n : c.files) expected.push_back(Whole(kvload::File(r, 2, n)));
        // Here the complete list is compared, so an extra bank read would fail as well as a
        // missing one.
        EXPECT_EQ(kvload::ToString(kvload::reads), kvload::ToString(expected)) << "game kind " << c.game;
    }
    g_real_sound_setup = false;
}

TEST_F(LoaderTest, CourseIndexEightLoadsCourseSevensSceneAndKeepsEight) {
    const int32_t r = kvdata::EUROPE;
    kvload::Start(r);
    GameModeType = 0;
    CourseIndex = 8;
    common_record.race_bank_row = 4;
    // No engine banks, so the sound part reads just the two voice banks, files 19 and 20.
    for (int32_t &e : common_record.engine_files) e = -1;
    // The whole script of a race with its mode module: the epilogue's
    // course data (files 16 and 17) but course 7's scene.
    const int frames = RunScript(10, 1);
    EXPECT_LT(frames, 4000);
    EXPECT_EQ(CourseIndex, 8);
    bool scene7 = false, course8 = false;
    for (const Read &read : kvload::reads) {
        // 29 is 22 + 7 within group 2, course 7's scene, while the 17 below is a number in the
        // whole pack, 2 * 8 + 1, course 8's data.
        scene7 |= read.file == kvload::File(r, 2, 29);
        course8 |= read.file == 17;
        EXPECT_NE(read.file, kvload::File(r, 2, 30)) << "no scene of a course 8";
    }
    EXPECT_TRUE(scene7);
    EXPECT_TRUE(course8);
    // Course 8's first pixel lies at x = 600 + 4 * 8 = 632 with the value 0x1000 + 8, so this
    // proves that the pictures also came from course 8 and reached VRAM.
    EXPECT_EQ(kvload::Vram(632, 300), 0x1008) << "course 8's pictures";
}

} // namespace
