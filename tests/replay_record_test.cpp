// The replay record and the game hooks, called in the order the game calls
// them (job 1.21: slot 1; every frame: slot 0; the end of job 1.22's closing
// fade: slot 2) on a small fixture race set in the game's variables: the
// capture of the save areas, link bits, VRAM runs, info and title; the limits
// of VRAM, car buffers and save areas; the playback of a pending record from
// the main menu to the end of the replay; a whole round trip through the file
// encoder and decoder restoring every game variable byte for byte; and the
// hostile values a replay file may bring, refused or ending the playback.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "frontend/replay.h"
#include "frontend/replay_record.h"
#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/race_init.h"
#include "game/core/reloc.h"
#include "game/core/scene_setup.h"
#include "game/game_globals.h"
#include "game/race/car_collisions.h"
#include "game/race/car_record.h"
#include "game/race/course.h"
#include "game/race/link_battle.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/race_laps.h"
#include "game/race/replay_input.h"
#include "game/race/track_objects.h"
#include "game/render3d/car_lamps.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/selection_rows.h"
#include "game_harness.h"
#include "nubo/kernel.h"
#include "nubo/vram_shadow.h"
#include "sdk/libgpu.h"
#include "test_util.h"

namespace {
// Both counters are zeroed by the fixture's SetUp, so a case reads how many times its own calls
// reached the sound code. Cases that loop over SetUp start each round at zero too.
int g_sound_offs = 0, g_silences = 0;
}

extern "C" {
// The __wrap_ prefix follows the linker's --wrap convention, where a call to sound_all_off is sent
// to __wrap_sound_all_off. The C linkage keeps the symbol name unmangled, which that match needs.
// The real sound code does not run; the call is only counted.
void __wrap_sound_all_off(void) { ++g_sound_offs; }
void __wrap_seq_silence(void) { ++g_silences; }
}

namespace {

// Two player cars and one computer car; SetUp puts them in race_cars in that order, and index i
// picks the same car's g_params and g_gears rows.
constexpr int kCars = 3;
constexpr int kLampSlots = 4;          // instances 0..3 have a model
// Element counts put in entries 1 and 4 of the lamp set. The first sizes the head arrays, the
// second the tail and brake arrays.
constexpr uint32_t kCountA = 4, kCountB = 7;
constexpr uint32_t kSizeA = 48, kSizeB = 72;   // ((4 + 2) / 3) x 24, ((7 + 2) / 3) x 24
constexpr int kObjects = 3;
// The length of the fixture's course. SetCar's segments (10 to 12, wheels 20 to 23) stay below it,
// and the course-fit cases use 100 itself as the first value out of range.
constexpr int32_t kSegments = 100;

// The fixture's host memory that the game's pointers name.
alignas(8) uint8_t g_params[kCars][64];
alignas(8) uint8_t g_gears[kCars][64];    // first word: 5 gears
alignas(8) uint8_t g_other[16];
// Raw room for a RelocTripleTable: 8 bytes ahead of the entries and eight entries of 24 bytes.
// SetUp writes it through a cast, so the alignment matters.
alignas(8) uint8_t g_lamp_set[8 + 24 * 8];
// Sixteen arrays for each instance with a model. Of the first eight, even ones are head arrays and
// odd ones tail arrays; the last eight are brake arrays. Each has room for the larger size, so a
// head array uses only its first 48 of 72 bytes.
alignas(8) uint8_t g_lamp_arrays[kLampSlots][16][kSizeB];
car_spark g_sparks[CAR_SPARKS];
// The bytes of every range a replay puts back, as the game's start left them.
std::vector<std::pair<std::string, std::vector<uint8_t>>> g_started;
ReplayRecord g_base;   // a captured record the cases change copies of
// Overwritten with g_base before each hostile case, so one case's change never carries into the
// next. A record holds its VRAM and car buffers inside itself, over a megabyte, hence static
// memory and not a test's stack.
ReplayRecord g_hostile;
track_object g_objects[kObjects];
track_object_state g_states[kObjects];

// The i >> 8 term keeps the pattern from repeating every 256 bytes: with seed 1, byte 0 is 131 and
// byte 256 is 138, so data copied from 256 bytes off shows up. Since 131 is odd, two seeds that
// differ modulo 256 differ in every byte.
uint8_t Pattern(uint32_t seed, size_t i) { return (uint8_t)(seed * 131 + i * 13 + (i >> 8) * 7); }
void Fill(void *p, size_t n, uint32_t seed) {
    for (size_t i = 0; i < n; ++i) static_cast<uint8_t *>(p)[i] = Pattern(seed, i);
}

void ClearShadow() {
    // Switching the shadow off and on again leaves a map with no pixel marked as written. The
    // ASSERT returns from this helper alone; a case that calls it goes on running after a failure.
    Nubo_GpuEnableVramShadow(0);
    ASSERT_EQ(Nubo_GpuEnableVramShadow(1), 0);
}

void Load(int x, int y, int w, int h, uint16_t first) {
    std::vector<uint16_t> px((size_t)w * h);
    // Pixels count up from `first` in row order, so a stored value tells which column it came
    // from: with first 0x100 at x 300, column 320 holds 0x100 + 20.
    for (size_t i = 0; i < px.size(); ++i) px[i] = (uint16_t)(first + i);
    RECT r = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    LoadImage(&r, px.data());
    // The pixel vector dies when this function returns, so the transfer has to be finished before
    // then.
    DrawSync(0);
}

// The race-setup and race-state variables filled with the pattern of `seed`,
// every field inside the ranges the checks allow.
void SetGameVariables(uint32_t seed) {
    // The two tables get neighbouring seeds, so set-up bytes that land in a state variable, or the
    // reverse, do not compare equal. The patterns go in first, because the assignments below
    // replace the fields that have a checked range.
    for (const ReplayGameVariable &v : replay_setup_variables) Fill(v.variable, v.size, seed);
    for (const ReplayGameVariable &v : replay_state_variables) Fill(v.variable, v.size, seed + 1);
    GameModeType = 1;
    CourseIndex = 2;
    ReverseCourse = 1;
    NumLaps = 3;
    NumCars = kCars;
    // With seed 1, row 0 becomes {1, 1, 1} and row 3 becomes {0, 3, 4}. The moduli 4, 4 and 40
    // keep the values below the limits; the field check refuses 4 in the first column and 40 in
    // the third.
    for (int r = 0; r < SELECTION_ROWS; ++r) {
        SelectionRows[r][0] = (uint8_t)((seed + r) % 4);
        SelectionRows[r][1] = (uint8_t)((seed + 2 * r) % 4);
        SelectionRows[r][2] = (uint8_t)((seed + r) % 40);
    }
    // The two halves of a pair have different limits: 17 is refused in the first and 27 in the
    // second.
    for (auto &c : PlayerCourseChoices) c[0] = (int16_t)(seed % 17), c[1] = (int16_t)(seed % 27);
    memset(&SelectionState, 0, sizeof SelectionState);
    SelectionState.level = (int8_t)(seed % 16);
    SelectionState.series = (uint8_t)(seed % 9);
    SelectedTeamIndex = (uint16_t)(seed % 4);
    SelectedMakerIndex = (uint16_t)((seed + 1) % 4);
    SelectedCourseChoice = (int16_t)(seed % 16);
    for (uint8_t &e : LinkEntryState) e = (uint8_t)(seed % 2);
    LinkPlayerCount = 0;
    // Both frame counts must not be negative. Seed 1 gives 10 and 11, seed 2 gives 20 and 22, so
    // the recorded race and the player's own state can be told apart.
    ModeFrame = (int32_t)(seed * 10);
    ScreenFrame = (int32_t)(seed * 11);
    // Seed 1 is the recorded race, whose 95432 the capture cases expect in the info words; the
    // scrambled player state gets the other time.
    TotalRaceTime = seed == 1 ? 95432 : 61000;
    memset(&ParticleSystem, 0, 28);
    // The word at byte 24, set to the highest value the check lets through: 257 there is refused
    // as a bad star ramp.
    ParticleSystem.words[6] = 256;
    view_record.detail_level = 5;
    view_record.mirror_flag = 0;
    // The right edge sits on the limit, as 321 is refused.
    view_record.viewport = {0, 0, 320, 256};
    memset(&common_record, 0, 24);
    // Gives 1, 2, ... 7, 0: each index from 0 to 7 once, and an order that differs from the plain
    // one, so a grid that was merely reset would be noticed. An entry of 8 is refused.
    for (int k = 0; k < 8; ++k) common_record.grid_order[k] = (uint16_t)((k + 1) % 8);
}

void SetCar(car_record &car, int i) {
    // The pattern goes over the whole record first, pointers included, so the two links and the
    // range-checked fields must be set after it. Each car has its own seed, which makes a swapped
    // save area visible.
    Fill(&car, sizeof car, 40 + (uint32_t)i);
    car.params = g_params[i];
    car.gear_table = g_gears[i];
    car.segment = 10 + i;
    for (int k = 0; k < 4; ++k) car.wheel_segments[k] = car.previous_wheel_segments[k] = (int16_t)(20 + k);
    // Gear 3 fits the five gears that SetUp writes into the car's gear table; the course-fit case
    // uses 6 as too high.
    car.gear = 3;
    car.control_slot = (int16_t)i;
    // Cars 0, 1 and 2 get 0, 2 and 4, all below the 8 that the course-fit check refuses.
    car.model_set = (int16_t)(2 * i);
}

// Builds a complete small race before each case and offers Capture and Frame to drive the hooks.
// Cases that loop over variants call SetUp themselves to get back to the same start, so SetUp must
// reset everything a case may change.
struct ReplayRecordTest : ::testing::Test {
    static void SetUpTestSuite() {
        // The start-up values have to be copied here, once and ahead of the first SetUp, because
        // SetUp overwrites the same variables with patterns and the pointer scan would then have
        // nothing real to look at.
        kvgame::Start();
        auto keep = [](const std::string &name, const void *p, size_t n) {
            const uint8_t *b = static_cast<const uint8_t *>(p);
            g_started.push_back({name, std::vector<uint8_t>(b, b + n)});
        };
        for (const ReplayGameVariable &v : replay_setup_variables) keep(v.name, v.variable, v.size);
        for (const ReplayGameVariable &v : replay_state_variables) keep(v.name, v.variable, v.size);
        const uint8_t *work = reinterpret_cast<const uint8_t *>(&common_record);
        // The four byte ranges of the race work record that a replay carries, as start and end.
        // Their lengths 80, 80, 24 and 108 add up to 292, and race_context holds them one after
        // another at 0, 80, 160 and 184.
        for (const auto &r : {std::pair{0, 80}, std::pair{112, 192}, std::pair{232, 256}, std::pair{1064, 1172}})
            keep("race work " + std::to_string(r.first), work + r.first, (size_t)(r.second - r.first));
    }

    void SetUp() override {
        g_sound_offs = g_silences = 0;
        memset(&replay_recording, 0, sizeof replay_recording);
        memset(&replay_pending, 0, sizeof replay_pending);
        memset(&replay_setup_backup, 0, sizeof replay_setup_backup);
        // With replay_playing at zero the hooks record; with it set, the same hooks restore from
        // replay_pending. A value left by an earlier case would turn Capture into a playback.
        replay_armed = replay_load_pending = replay_playing = 0;
        job_hook = &replay_game_hooks;
        video_60hz = 1;
        track_segment_count = kSegments;
        SetGameVariables(1);

        for (int i = 0; i < kCars; ++i) {
            Fill(g_params[i], sizeof g_params[i], 60 + (uint32_t)i);
            memset(g_gears[i], 0, sizeof g_gears[i]);
            g_gears[i][0] = 5;
        }
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        // Clearing the pointer array leaves the slots after the fixture's three cars null.
        memset(race_cars, 0, sizeof race_cars);
        car_record *cars[kCars] = {&player_cars[0], &player_cars[1], &cpu_cars[0]};
        for (int i = 0; i < kCars; ++i) {
            SetCar(*cars[i], i);
            race_cars[i] = cars[i];
        }
        // Gives the bytes between the saved cars a known content before the cars are written, so a
        // comparison of the whole storage covers the gaps as well.
        Fill(ReplayStorage, sizeof ReplayStorage, 7);
        race_replay_setup(REPLAY_TYPE_ONE_PLAYER, REPLAY_INPUT_OFF);
        // Set ahead of save_car_states; the capture case expects this 3 back as saved_race_state.
        race_phase = 3;
        save_car_states();   // the cars into their save areas, link pointers and all

        memset(g_objects, 0, sizeof g_objects);
        // Two keys make current_key 1 the last one allowed, which leaves 2 as the smallest value
        // that no longer agrees with the descriptor.
        for (track_object &o : g_objects) o.key_count = 2;
        Fill(g_states, sizeof g_states, 90);
        // The pattern would leave arbitrary numbers in these two words, and a record whose active
        // word is 2 or whose key is out of range is not put back.
        for (track_object_state &s : g_states) s.active = 1, s.current_key = 1;
        track_objects = g_objects;
        track_object_states = g_states;
        track_object_count = kObjects;

        memset(g_lamp_set, 0, sizeof g_lamp_set);
        RelocTripleTable *set = reinterpret_cast<RelocTripleTable *>(g_lamp_set);
        // Only entries 1 and 4 matter for the array sizes: 4 elements round up to 2 groups of
        // three, 48 bytes, and 7 round up to 3 groups, 72 bytes.
        set->count = 8;
        set->entries[1].value = kCountA;
        set->entries[4].value = kCountB;
        memset(car_lamp_instances, 0, sizeof car_lamp_instances);
        Fill(g_lamp_arrays, sizeof g_lamp_arrays, 100);
        Fill(g_sparks, sizeof g_sparks, 101);
        for (int n = 0; n < CAR_LAMP_INSTANCES; ++n) {
            car_lamp_instance &c = car_lamp_instances[n];
            Fill(&c, sizeof c, 110 + (uint32_t)n);
            // The pattern also ran over the pointers, so each one is cleared before the real ones
            // are set. Instances from kLampSlots on keep null here and are captured as bare ones
            // of 352 bytes.
            c.lamp_set = nullptr;
            memset(c.head_points, 0, sizeof c.head_points);
            memset(c.tail_points, 0, sizeof c.tail_points);
            memset(c.brake_points, 0, sizeof c.brake_points);
            c.sparks = nullptr;
            if (n >= kLampSlots) continue;
            c.lamp_set = set;
            for (int k = 0; k < 4; ++k) {
                // Head and tail arrays alternate in g_lamp_arrays; GameState::Take relies on this
                // layout when it picks the size of each array.
                c.head_points[k] = g_lamp_arrays[n][2 * k];
                c.tail_points[k] = g_lamp_arrays[n][2 * k + 1];
            }
            for (int k = 0; k < 8; ++k) c.brake_points[k] = g_lamp_arrays[n][8 + k];
            // A single instance has the extra buffer, so the capture has to handle both kinds; it
            // adds 256 bytes to the expected car buffer length.
            if (n == 0) c.sparks = g_sparks;
        }
        // Seeded after the race set-up calls above, so random numbers drawn there could not move
        // the seed that the capture case expects in the record.
        Nubo_Srand(0x1234567u);
        ClearShadow();
        // Covers columns 300 to 339. The 20 pixels left of 320 belong to the frame buffers, so the
        // stored run starts at 320 with pixel value 0x114.
        Load(300, 0, 40, 1, 0x100);      // crosses column 320
        Load(400, 5, 10, 1, 0x200);      // two runs with a hole between
        Load(420, 5, 10, 1, 0x300);
        Load(1000, 511, 24, 1, 0x400);   // ends at column 1023, last row
        Load(0, 10, 100, 2, 0x500);      // the frame buffers: never stored
        job_mode = 1;
        job_state = 21;
    }
    // The hook is a global pointer; clearing it keeps later code in the same process from running
    // the replay hooks on this fixture's leftovers.
    void TearDown() override { job_hook = nullptr; }

    // Job 1.21 calls slot 1; the next frame (job 1.22) calls slot 0.
    static void Capture() {
        // Two steps are needed: replay_start arms the capture and the next frame takes it, after
        // which replay_armed is zero again. The job words are set first because the hooks act on
        // the job they find. This records only while replay_playing is zero.
        job_mode = 1, job_state = 21;
        job_hook->replay_start();
        job_mode = 1, job_state = 22;
        job_hook->frame(job_hook, job_state);
    }
    static void Frame(uint16_t mode, uint16_t state) {
        // The hook may write job_mode, job_state and job_arg itself to send the game to another
        // job, so cases read them after this call to see where the playback went.
        job_mode = mode, job_state = state;
        job_hook->frame(job_hook, job_state);
    }
};

// ---- capture ----

TEST_F(ReplayRecordTest, CaptureKeepsSaveAreasWithTheirLinkBitsAndZeroedPointers) {
    // Save areas at offsets 0, 816 x 3 and 24,056; car 0's first pointer is
    // the live car's, car 1's both, car 2's neither.
    const uint32_t offsets[kCars] = {0, 816 * 3, 24056};
    // The first pointer of a row goes to byte 528 of the save area and the second to byte 536. Bit
    // 0 of snapshot_links stands for the first being the live car's, bit 1 for the second, which
    // gives 1, 3 and 0 here. g_other belongs to no car, and null sets no bit either.
    const void *links[kCars][2] = {{g_params[0], g_other}, {g_params[1], g_gears[1]}, {g_other, nullptr}};
    // Removes the cars that SetUp saved at its own offsets, so the only saved records in the
    // storage are the three placed below.
    Fill(ReplayStorage, sizeof ReplayStorage, 7);   // no car records but these
    for (int i = 0; i < kCars; ++i) {
        car_save_areas[i] = reinterpret_cast<car_record *>(ReplayStorage + offsets[i]);
        memcpy(car_save_areas[i], race_cars[i], sizeof(car_record));
        memcpy(ReplayStorage + offsets[i] + 528, &links[i][0], 8);
        memcpy(ReplayStorage + offsets[i] + 536, &links[i][1], 8);
    }
    for (int i = kCars; i < 8; ++i) car_save_areas[i] = nullptr;
    // Taken before the capture and then zeroed at the link bytes only. The comparison therefore
    // fails both if a pointer stays in the record and if any other byte is altered.
    std::vector<uint8_t> storage(ReplayStorage, ReplayStorage + sizeof ReplayStorage);

    Capture();
    const ReplayRecord &r = replay_recording;
    EXPECT_EQ(r.valid, 1u);
    EXPECT_EQ(replay_armed, 0u);
    const int32_t want_offsets[8] = {0, 2448, 24056, -1, -1, -1, -1, -1};
    const uint32_t want_links[8] = {1, 3, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r.snapshot_offsets[i], want_offsets[i]) << i;
        EXPECT_EQ(r.snapshot_links[i], want_links[i]) << i;
    }
    for (uint32_t off : offsets) memset(&storage[off + 528], 0, 16);
    EXPECT_EQ(memcmp(r.storage, storage.data(), storage.size()), 0) << "only the link pointers are zeroed";
    EXPECT_EQ(r.saved_race_state, 3u);
    // The longest length the field check accepts for mode kind 1, since 3601 is refused.
    EXPECT_EQ(r.replay_length, 3600u);

    // Info words and title.
    EXPECT_EQ(r.info.words[REPLAY_INFO_STAMP], 0xC50199E8u);
    EXPECT_EQ(r.info.words[REPLAY_INFO_NTSC], 1u);
    EXPECT_EQ(r.info.words[REPLAY_INFO_MODE_KIND], 1u);
    EXPECT_EQ(r.info.words[REPLAY_INFO_COURSE], 2u);
    EXPECT_EQ(r.info.words[REPLAY_INFO_REVERSE], 1u);
    // Two selection bytes packed into one word: seed 1 gives 1 and 1, so the word is 0x0101.
    EXPECT_EQ(r.info.words[REPLAY_INFO_CAR], (uint32_t)(SelectionRows[0][0] << 8 | SelectionRows[0][1]));
    EXPECT_EQ(r.info.words[REPLAY_INFO_CARS], 3u);
    EXPECT_EQ(r.info.words[REPLAY_INFO_RACE_TIME], 95432u);
    EXPECT_EQ(r.info.words[REPLAY_INFO_REPLAY_MODE], (uint32_t)REPLAY_INPUT_RECORD);
    EXPECT_STREQ(r.info.title, "Grand Prix, HILLS 3 reverse");

    // The race state of the replay's first frame.
    EXPECT_EQ(r.seed, 0x1234567u);
    EXPECT_EQ(r.track_object_count, (uint32_t)kObjects);
    EXPECT_EQ(memcmp(r.track_object_states, g_states, sizeof g_states), 0);
    // These comparisons pin the order of the variable tables: state 1 is ModeFrame, state 11 the
    // 1024-byte view scratch and setup 11 the emblem buffers. The hostile-value cases reach their
    // fields through the same positions, so a reordered table has to be followed there too.
    EXPECT_EQ(memcmp(r.state[1], &ModeFrame, 4), 0);
    EXPECT_EQ(memcmp(r.state[11], &view_scratch, 1024), 0);
    EXPECT_EQ(memcmp(r.setup[11], CustomEmblemBuffers, 4224), 0);
    EXPECT_EQ(memcmp(r.race_context, &common_record, 80), 0);
    EXPECT_EQ(memcmp(r.race_context + 80, reinterpret_cast<uint8_t *>(&common_record) + 112, 80), 0);
    EXPECT_EQ(memcmp(r.race_context + 160, reinterpret_cast<uint8_t *>(&common_record) + 232, 24), 0);
    EXPECT_EQ(memcmp(r.race_context + 184, reinterpret_cast<uint8_t *>(&common_record) + 1064, 108), 0);
    // Car buffers: four instances with a model (16 + 336 + 4 x 48 + 12 x 72),
    // one of them with its extra, and twelve bare ones (16 + 336).
    EXPECT_EQ(r.car_buffers_length, 4u * 1408 + 256 + 12 * 352);

    // No pointer of this run is left anywhere in the record.
    std::vector<uintptr_t> pointers = {(uintptr_t)g_other, (uintptr_t)g_lamp_set, (uintptr_t)g_sparks};
    for (int i = 0; i < kCars; ++i) pointers.push_back((uintptr_t)g_params[i]), pointers.push_back((uintptr_t)g_gears[i]);
    for (auto &slot : g_lamp_arrays)
        for (auto &array : slot) pointers.push_back((uintptr_t)array);
    // binary_search below needs sorted input; the search keeps the scan quick, since it runs once
    // per byte of a record of more than a megabyte.
    std::sort(pointers.begin(), pointers.end());
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&r);
    // Steps by one byte and reads through memcpy, so a pointer packed at an odd offset is found as
    // well. Only exact start addresses are in the list; an address inside one of the arrays would
    // not match.
    for (size_t at = 0; at + 8 <= sizeof r; ++at) {
        uintptr_t v;
        memcpy(&v, bytes + at, sizeof v);
        ASSERT_FALSE(std::binary_search(pointers.begin(), pointers.end(), v))
            << "a host pointer at byte " << at << " of the record";
    }
}

// The program's own image, where the game's records and tables lie.
extern "C" char __executable_start[], _end[];

bool PointsIntoTheProgram(const uint8_t *bytes) {
    // Reads 8 bytes, which the callers' loop bounds guarantee. The two symbols come from the
    // linker and mark the image's start and the byte after its end, so statics and globals count
    // as inside while heap and stack addresses do not.
    uintptr_t v;
    memcpy(&v, bytes, sizeof v);
    return v >= (uintptr_t)__executable_start && v < (uintptr_t)_end;
}

TEST_F(ReplayRecordTest, NoRangeAReplayPutsBackHoldsAPointerButTheCarsTwoLinks) {
    // The game's variables as its start left them.
    for (const auto &[name, bytes] : g_started)
        for (size_t at = 0; at + 8 <= bytes.size(); at += 4)
            EXPECT_FALSE(PointsIntoTheProgram(bytes.data() + at)) << name << " byte " << at;
    // The race work record's pointers all lie outside its four ranges.
    for (size_t at : {offsetof(CommonRecord, course_tables), offsetof(CommonRecord, start_positions),
                      offsetof(CommonRecord, depth_object_ots), offsetof(CommonRecord, entry_lights_ptr)})
        EXPECT_TRUE(at >= 256 && at + 8 <= 1064) << at;
    // A car set up for a race: its pointers are the two links alone.
    car_record car;
    // Without this, bytes that setup_car_record leaves untouched could hold old stack contents
    // that look like pointers.
    memset(&car, 0, sizeof car);
    setup_car_record(&car, 0, 0);
    // Both targets are static arrays and so lie inside the program image. That makes the scan find
    // something at 528 and 536, which proves that it can detect a pointer at all.
    car.params = g_params[0];
    car.gear_table = g_gears[0];
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&car);
    for (size_t at = 0; at + 8 <= sizeof car; at += 4)
        EXPECT_EQ(PointsIntoTheProgram(bytes + at), at == 528 || at == 536) << "car record byte " << at;
}

TEST_F(ReplayRecordTest, CaptureStoresOneSegmentPerRunOfWrittenPixelsRightOfTheFrameBuffers) {
    Capture();
    const ReplayRecord &r = replay_recording;
    // {y, x, count, first pixel}, in scan order.
    struct Seg {
        // The three header fields are stored as 16-bit little-endian values, followed by two bytes
        // per pixel.
        uint32_t y, x, count;
        uint16_t first;
    };
    const Seg want[] = {{0, 320, 20, 0x100 + 20}, {5, 400, 10, 0x200}, {5, 420, 10, 0x300}, {511, 1000, 24, 0x400}};
    // 46 + 26 + 26 + 54 = 152 bytes, the same length the round trip expects of the Vram block. The
    // two runs in row 5 stay apart, because the ten unwritten columns between them may not be
    // stored as if they had been written.
    ASSERT_EQ(r.vram_length, (6 + 40u) + (6 + 20u) + (6 + 20u) + (6 + 48u));
    uint32_t at = 0;
    for (const Seg &s : want) {
        const uint8_t *p = r.vram + at;
        EXPECT_EQ(p[0] | p[1] << 8, (int)s.y);
        EXPECT_EQ(p[2] | p[3] << 8, (int)s.x);
        EXPECT_EQ(p[4] | p[5] << 8, (int)s.count);
        for (uint32_t i = 0; i < s.count; ++i) ASSERT_EQ(p[6 + 2 * i] | p[7 + 2 * i] << 8, s.first + (int)i);
        // Segments follow one another without padding, so the next header is found only from this
        // one's count: offsets 0, 46, 72 and 98.
        at += 6 + 2 * s.count;
    }
}

TEST_F(ReplayRecordTest, OnlyRacesOfTheSavableKindsAreValid) {
    // Kinds 4 and 5 clear the valid flag, yet their info words and title are still filled. A race
    // time is given for kinds 0 and 1 only; the others carry 0xFFFFFFFF in its place.
    const struct {
        uint16_t kind;
        uint32_t valid;
        uint32_t race_time;
        const char *title;
    } cases[] = {
        {0, 1, 95432, "Time Attack, HILLS 3 reverse"}, {1, 1, 95432, "Grand Prix, HILLS 3 reverse"},
        {2, 1, 0xFFFFFFFF, "VS Battle, HILLS 3 reverse"}, {3, 1, 0xFFFFFFFF, "VS Battle, HILLS 3 reverse"},
        {4, 0, 0xFFFFFFFF, "Link Battle, HILLS 3 reverse"}, {5, 0, 0xFFFFFFFF, "Race, HILLS 3 reverse"},
        {6, 1, 0xFFFFFFFF, "Extra Trial, HILLS 3 reverse"},
    };
    for (const auto &c : cases) {
        // Only the mode changes between rounds. Capturing again without SetUp works because
        // replay_start arms the hook anew each time.
        GameModeType = c.kind;
        Capture();
        EXPECT_EQ(replay_recording.valid, c.valid) << c.kind;
        EXPECT_EQ(replay_recording.info.words[REPLAY_INFO_RACE_TIME], c.race_time) << c.kind;
        EXPECT_STREQ(replay_recording.info.title, c.title);
    }
}

// ---- limits ----

TEST_F(ReplayRecordTest, TooMuchWrittenVramStoresNoneAndPlaybackUploadsNothing) {
    // Every other column right of 320 on every row: 352 one-pixel runs a row,
    // 8 bytes each: 1,441,792 bytes, past the 1,261,568 a replay holds.
    for (int x = 320; x < 1024; x += 2) Load(x, 0, 1, 512, 0x7000);
    Capture();
    EXPECT_EQ(replay_recording.vram_length, 0u);
    EXPECT_EQ(replay_recording.valid, 1u) << "the race is still saved, without VRAM";

    memcpy(&replay_pending, &replay_recording, sizeof replay_pending);
    // Empties the written map first, so any pixel marked after replay_start must have come from
    // the record.
    ClearShadow();
    replay_playing = 1;
    job_hook->replay_start();
    uint8_t *map = nullptr;
    Nubo_GpuGetVramShadow(&map);
    size_t written = 0;
    // The map has one byte per pixel, nonzero once written. The whole VRAM is counted, frame
    // buffers included, so an upload at a wrong place would not go unnoticed.
    for (size_t i = 0; i < (size_t)VRAM_WIDTH * VRAM_HEIGHT; ++i) written += map[i] != 0;
    EXPECT_EQ(written, 0u);
}

TEST_F(ReplayRecordTest, CarBuffersPastOneMebibyteStoreNone) {
    // Counts of 30,000 elements: 240,000-byte arrays, sixteen to an instance.
    static uint8_t big[240000];
    RelocTripleTable *set = reinterpret_cast<RelocTripleTable *>(g_lamp_set);
    // (30,000 + 2) / 3 = 10,000 groups of 24 bytes make 240,000 bytes, exactly the size of `big`.
    // Sixteen arrays come to 3,840,000 bytes, so a single instance already exceeds the limit.
    set->entries[1].value = set->entries[4].value = 30000;
    for (car_lamp_instance &c : car_lamp_instances) {
        if (!c.lamp_set) continue;
        // All pointers may share one buffer because the capture only reads through them.
        for (auto &p : c.head_points) p = big;
        for (auto &p : c.tail_points) p = big;
        for (auto &p : c.brake_points) p = big;
    }
    Capture();
    EXPECT_EQ(replay_recording.car_buffers_length, 0u);
    EXPECT_EQ(replay_recording.valid, 1u);
}

TEST_F(ReplayRecordTest, ASaveAreaOutsideTheStorageAbandonsTheCapture) {
    // One address lies below the storage and one 8 bytes past the last offset a save area may
    // have. The first is formed as an integer, since moving a pointer to before its array is
    // undefined in C++.
    const struct {
        const char *what;
        uint8_t *area;
    } cases[] = {
        {"before the storage", reinterpret_cast<uint8_t *>((uintptr_t)ReplayStorage - 816)},
        {"past offset 24,056", ReplayStorage + 24064},
    };
    for (const auto &c : cases) {
        // Preset to 1, so the 0 seen afterwards is the capture's own doing and not what SetUp
        // left.
        replay_recording.valid = 1;
        car_save_areas[1] = reinterpret_cast<car_record *>(c.area);
        Capture();
        EXPECT_EQ(replay_recording.valid, 0u) << c.what;
        EXPECT_EQ(replay_armed, 0u) << c.what;
    }
}

// ---- playback ----

// Every game variable a replay puts back, as bytes.
struct GameState {
    // Indexed like the game's variable tables, so entry i can be compared with
    // replay_setup_variables[i] or replay_state_variables[i] and named from it.
    std::vector<std::vector<uint8_t>> setup, state;
    std::vector<uint8_t> storage, context, objects, lamps, arrays, sparks, vram, map;
    int32_t saved_phase;
    uint32_t length, seed;
    car_record *areas[8];

    static std::vector<uint8_t> Bytes(const void *p, size_t n) {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        return std::vector<uint8_t>(b, b + n);
    }
    static GameState Take() {
        GameState g;
        for (const ReplayGameVariable &v : replay_setup_variables) g.setup.push_back(Bytes(v.variable, v.size));
        for (const ReplayGameVariable &v : replay_state_variables) g.state.push_back(Bytes(v.variable, v.size));
        g.storage = Bytes(ReplayStorage, sizeof ReplayStorage);
        // The whole 1172 bytes, more than the four ranges a replay carries, so that a case can
        // also show that the bytes between them were left alone.
        g.context = Bytes(&common_record, 1172);
        g.objects = Bytes(g_states, sizeof g_states);
        g.lamps = Bytes(car_lamp_instances, sizeof car_lamp_instances);
        for (auto &slot : g_lamp_arrays)   // the bytes each array uses
            for (int k = 0; k < 16; ++k) {
                // Head arrays are the even ones among the first eight. Their last 24 bytes are
                // outside the captured size and keep what ScrambleGame wrote, so comparing all 72
                // would report a difference that is none.
                const std::vector<uint8_t> used = Bytes(slot[k], k < 8 && k % 2 == 0 ? kSizeA : kSizeB);
                g.arrays.insert(g.arrays.end(), used.begin(), used.end());
            }
        g.sparks = Bytes(g_sparks, sizeof g_sparks);
        uint8_t *map = nullptr;
        const uint16_t *px = Nubo_GpuGetVramShadow(&map);
        for (int y = 0; y < VRAM_HEIGHT; ++y) {   // right of the frame buffers
            // Each row contributes the 704 columns from 320 on. Pixels and map are both kept,
            // since a restored pixel must also be marked as written.
            const std::vector<uint8_t> row = Bytes(px + (size_t)y * VRAM_WIDTH + 320, 2 * (VRAM_WIDTH - 320));
            const std::vector<uint8_t> row_map = Bytes(map + (size_t)y * VRAM_WIDTH + 320, VRAM_WIDTH - 320);
            g.vram.insert(g.vram.end(), row.begin(), row.end());
            g.map.insert(g.map.end(), row_map.begin(), row_map.end());
        }
        g.saved_phase = saved_race_phase;
        g.length = replay_input_length;
        g.seed = Nubo_GetRandSeed();
        memcpy(g.areas, car_save_areas, sizeof g.areas);
        return g;
    }
};

// The names of the parts of `now` that differ from `want`.
std::string Differences(const GameState &want, const GameState &now) {
    // Each name is followed by a space and the order is fixed: set-up variables, state variables,
    // then the other parts. Cases compare the complete string, so an empty result means that
    // nothing differs, and a new part changes the expected texts.
    std::string out;
    for (int i = 0; i < REPLAY_SETUP_BLOCK_COUNT; ++i)
        if (want.setup[i] != now.setup[i]) out += std::string(replay_setup_variables[i].name) + " ";
    for (int i = 0; i < REPLAY_STATE_BLOCK_COUNT; ++i)
        if (want.state[i] != now.state[i]) out += std::string(replay_state_variables[i].name) + " ";
    const struct {
        const char *name;
        bool same;
    } parts[] = {
        {"storage", want.storage == now.storage}, {"race work", want.context == now.context},
        {"track objects", want.objects == now.objects}, {"car instances", want.lamps == now.lamps},
        {"instance arrays", want.arrays == now.arrays}, {"instance extras", want.sparks == now.sparks},
        {"vram", want.vram == now.vram}, {"vram map", want.map == now.map},
        {"saved race state", want.saved_phase == now.saved_phase}, {"replay length", want.length == now.length},
        {"seed", want.seed == now.seed}, {"save areas", memcmp(want.areas, now.areas, sizeof want.areas) == 0},
    };
    for (const auto &p : parts)
        if (!p.same) out += std::string(p.name) + " ";
    return out;
}

// The player's own state: everything a replay puts back, changed.
void ScrambleGame() {
    // Seed 2 differs from the recorded race's seed 1 in every checked value that a later
    // comparison looks at, while staying within the allowed ranges, as the player's set-up must be
    // valid when it is given back.
    SetGameVariables(2);
    Fill(ReplayStorage, sizeof ReplayStorage, 8);
    Fill(&common_record, 1172, 9);
    Fill(g_states, sizeof g_states, 10);
    // Object states are put back only if they agree with the track's descriptors, so the two
    // checked words get plain zeros in place of pattern bytes.
    for (track_object_state &s : g_states) s.active = 0, s.current_key = 0;
    // Changes two plain fields and leaves the pointers alone. Refilling the instances would
    // destroy the arrays' addresses, which the restore needs and the record does not hold.
    for (int n = 0; n < kLampSlots; ++n) car_lamp_instances[n].word1 ^= 0x5555, car_lamp_instances[n].halo_level += 3;
    Fill(g_lamp_arrays, sizeof g_lamp_arrays, 11);
    Fill(g_sparks, sizeof g_sparks, 12);
    saved_race_phase = 0;
    replay_input_length = 1;
    Nubo_Srand(99);
    // Null areas make the playback derive each address from the recorded offsets; old pointers
    // would hide a missing step.
    memset(car_save_areas, 0, sizeof car_save_areas);
    ClearShadow();
}

uint32_t RaceWord() {
    // Bytes 1068 to 1071 lie in the last range that a replay overwrites, outside the set-up
    // variables, so the player's value needs its own place in the backup, race_word.
    uint32_t w;
    memcpy(&w, reinterpret_cast<uint8_t *>(&common_record) + 1068, 4);
    return w;
}

TEST_F(ReplayRecordTest, APendingReplayPlaysFromTheMainMenuAndGivesThePlayersSetUpBack) {
    // Links: car 0 the first pointer only, car 1 both, car 2 neither.
    for (int i = 0; i < kCars; ++i) {
        // g_other stands for a pointer that is not the live car's. The resulting bits are 1, 3 and
        // 0 for the three cars.
        const void *links[2] = {i != 2 ? (void *)g_params[i] : (void *)g_other, i == 1 ? (void *)g_gears[i] : nullptr};
        memcpy((uint8_t *)car_save_areas[i] + 528, links, 16);
    }
    Capture();
    const GameState replay = GameState::Take();
    memcpy(&replay_pending, &replay_recording, sizeof replay_pending);
    // Cleared so that the later comparison with replay_pending proves that the playback itself
    // filled the recording.
    memset(&replay_recording, 0, sizeof replay_recording);

    ScrambleGame();
    const GameState player = GameState::Take();
    const uint32_t player_word = RaceWord();
    replay_load_pending = 1;
    // This and setup_next_job are given values other than the ones expected after the frame, so
    // both must really have been rewritten.
    load_script = 4;          // the main menu's own
    setup_next_job = 0x0104;
    Frame(1, 4);   // the main menu's loop
    EXPECT_EQ(replay_load_pending, 0u);
    EXPECT_EQ(replay_playing, 1u);
    EXPECT_EQ(g_silences, 1);
    EXPECT_EQ(load_script, 10) << "the hub's script that loads a race and ends in race_setup";
    EXPECT_EQ(setup_next_job, 0x0115) << "the job the loading job enters after race_setup";
    EXPECT_EQ(job_mode, 1);
    EXPECT_EQ(job_state, 35);
    EXPECT_EQ(job_arg, 0);
    for (int i = 0; i < REPLAY_SETUP_BLOCK_COUNT; ++i) {
        EXPECT_EQ(GameState::Take().setup[i], replay.setup[i]) << replay_setup_variables[i].name;
        // The player's set-up has to be in the backup before the replay's goes over it; here the
        // scrambled values are compared with that copy.
        EXPECT_EQ(memcmp(replay_setup_backup.setup[i], player.setup[i].data(), player.setup[i].size()), 0);
    }
    EXPECT_EQ(replay_setup_backup.race_word, player_word);

    // The loading job runs the replay's set-up, then job 1.21 and its hook.
    race_replay_setup(REPLAY_TYPE_ONE_PLAYER, REPLAY_INPUT_OFF);
    // Undoes the addresses that the set-up call produced, so the ones checked below were computed
    // by the hook from snapshot_offsets.
    memset(car_save_areas, 0, kCars * sizeof car_save_areas[0]);
    Frame(1, 21);
    EXPECT_EQ(job_state, 21) << "the saved cars fit the loaded course";
    // Set to 1 on purpose, so the 0 expected next can only come from replay_start.
    for (DrawBuffer &b : draw_buffer) b.draw_env.isbg = 1;   // as the race's set-up leaves it
    job_hook->replay_start();
    for (const DrawBuffer &b : draw_buffer)
        EXPECT_EQ(b.draw_env.isbg, 0) << "the replay draws without background clearing, as after a race";
    EXPECT_EQ(replay_armed, 1u);
    // At this stage only part of the record is in place: VRAM, save areas, saved race state and
    // replay length already match, so they are missing from the list. The race state, objects,
    // instances and seed wait for the first frame of job 1.22, while the armed flag is still set.
    GameState now = GameState::Take();
    EXPECT_EQ(Differences(replay, now),
              "ScreenFrame ModeFrame TotalRaceTime RaceTimeRemaining RaceVoiceFlags CarCollisionGraceTimers "
              "PlayerDisplayRpm PlayerThrottleLoad ObjSimLastActiveFrame TrackObjVisibleFrame ParticleSystem "
              "KvScratchpad storage race work track objects car instances instance arrays instance extras seed ");
    // The links rebuilt from the bits. Car 2 had g_other saved, which no bit describes, so it
    // comes back null; those 8 bytes are why "storage" is still listed as different.
    const void *want_links[kCars][2] = {{g_params[0], nullptr}, {g_params[1], g_gears[1]}, {nullptr, nullptr}};
    for (int i = 0; i < kCars; ++i) {
        ASSERT_EQ((uint8_t *)car_save_areas[i], ReplayStorage + replay_pending.snapshot_offsets[i]);
        EXPECT_EQ(car_save_areas[i]->params, want_links[i][0]) << i;
        EXPECT_EQ(car_save_areas[i]->gear_table, want_links[i][1]) << i;
    }

    // Job 1.22's first frame: the race state back.
    memset(&common_record.free_352, 0x5A, sizeof common_record.free_352);
    Frame(1, 22);
    EXPECT_EQ(replay_armed, 0u);
    now = GameState::Take();
    EXPECT_EQ(Differences(replay, now), "storage race work ") << "storage: the rebuilt links; race work: outside";
    for (size_t at = 0; at < 1172; ++at) {
        // Three sources meet in one record: the replay inside its four ranges, the 0x5A filler
        // from 352 to 1063, and the player's bytes in the gaps at 80, 192 and 256. A restore that
        // copied one byte too many fails at the exact offset.
        const bool kept = at < 80 || (at >= 112 && at < 192) || (at >= 232 && at < 256) || at >= 1064;
        const uint8_t want = kept ? replay.context[at] : at >= 352 && at < 1064 ? 0x5A : player.context[at];
        ASSERT_EQ(now.context[at], want) << "race work byte " << at;
    }
    // The recorded instances contain no addresses, so the restore has to keep the pointers of this
    // run while it replaces the other fields.
    for (int n = 0; n < kLampSlots; ++n) EXPECT_EQ(car_lamp_instances[n].head_points[0], g_lamp_arrays[n][0]);
    EXPECT_EQ(memcmp(&replay_recording, &replay_pending, sizeof replay_recording), 0) << "a played replay can be saved";

    // The end of the closing fade: the player's set-up and word back.
    EXPECT_EQ(job_hook->replay_end(), 1);
    EXPECT_EQ(replay_playing, 0u);
    EXPECT_EQ(g_sound_offs, 1);
    EXPECT_EQ(job_mode, 1);
    EXPECT_EQ(job_state, 3);
    EXPECT_EQ(job_arg, 0);
    now = GameState::Take();
    for (int i = 0; i < REPLAY_SETUP_BLOCK_COUNT; ++i)
        EXPECT_EQ(now.setup[i], player.setup[i]) << replay_setup_variables[i].name;
    // The word is outside the set-up tables and is given back separately, so the loop above would
    // not notice its loss.
    EXPECT_EQ(RaceWord(), player_word);
    // The first call cleared replay_playing, so a second one reports that the game should carry on
    // by itself and must not restore the set-up twice.
    EXPECT_EQ(job_hook->replay_end(), 0) << "nothing plays";
}

TEST_F(ReplayRecordTest, RestoringSkipsTrackObjectsAndInstancesThatDoNotAgree) {
    Capture();
    memcpy(&g_base, &replay_recording, sizeof g_base);
    const struct {
        const char *what;
        void (*change)();
        // True where the fixture's own values are expected to survive because the recorded ones
        // were not put back.
        bool states_kept, instance_kept;
    } cases[] = {
        {"all agree", [] {}, false, false},
        {"fewer track objects", [] { track_object_count = kObjects - 1; }, true, false},
        {"a key past the descriptor's keys", [] { replay_pending.track_object_states[44 * 1 + 40] = 2; }, true,
         false},
        {"an active word of 2", [] { replay_pending.track_object_states[44 * 2 + 36] = 2; }, true, false},
        {"other model sizes", [] { reinterpret_cast<RelocTripleTable *>(g_lamp_set)->entries[4].value = 10; }, false,
         true},
        {"no extra buffer", [] { car_lamp_instances[0].sparks = nullptr; }, false, true},
    };
    for (const auto &c : cases) {
        // Puts the fixture back after the previous change. It also zeroes replay_pending, so the
        // record has to be copied after it, and c.change() has to follow the copy because some
        // changes edit that record.
        SetUp();
        memcpy(&replay_pending, &g_base, sizeof replay_pending);
        // 777 and 12345 are markers: if they are still there after the frame, the restore was
        // skipped.
        for (track_object_state &s : g_states) s.counter = 777;
        car_lamp_instances[0].halo_level = 12345;
        c.change();
        // Setting both flags by hand goes straight to the restore of the first race frame, without
        // the menu, the loading job or replay_start.
        replay_playing = 1;
        replay_armed = 1;
        Frame(1, 22);
        // Object 0 is checked although the bad word sits in object 1 (byte 44 + 40) or object 2
        // (byte 88 + 36). One state that does not agree keeps back the states of all objects,
        // while the instances are judged on their own.
        EXPECT_EQ(g_states[0].counter == 777, c.states_kept) << c.what;
        EXPECT_EQ(car_lamp_instances[0].halo_level == 12345, c.instance_kept) << c.what;
        reinterpret_cast<RelocTripleTable *>(g_lamp_set)->entries[4].value = kCountB;
    }
}

TEST_F(ReplayRecordTest, ASecondLoadDuringALoadedReplayGoesBackToTheMainMenuFirst) {
    Capture();
    memcpy(&replay_pending, &replay_recording, sizeof replay_pending);
    // Differs from the recorded course 2, so the course index shows whose set-up is in force at
    // each step.
    const int16_t player_course = 5;
    CourseIndex = player_course;
    replay_load_pending = 1;
    Frame(1, 4);
    ASSERT_EQ(replay_playing, 1u);
    EXPECT_EQ(CourseIndex, 2);

    for (uint16_t state : {21, 22}) {
        // Set again in each round because the frame before ended the playback. Both race jobs,
        // 1.21 and 1.22, must react to a waiting load in the same way.
        replay_playing = 1;
        replay_load_pending = 1;
        Frame(1, state);
        EXPECT_EQ(replay_playing, 0u) << state;
        EXPECT_EQ(replay_load_pending, 1u) << "applied at the main menu";
        EXPECT_EQ(job_state, 3) << state;
        EXPECT_EQ(CourseIndex, player_course) << state;
    }
    Frame(1, 4);
    EXPECT_EQ(replay_playing, 1u);
    EXPECT_EQ(job_state, 35);
    EXPECT_EQ(CourseIndex, 2);
    // Setup block 1 is CourseIndex, and its low byte comes first. Had the second load been applied
    // on top of the first, the backup would hold the replay's 2 and the player's choice would be
    // lost.
    EXPECT_EQ(replay_setup_backup.setup[1][0], player_course) << "the player's own set-up, not the replay's";
}

// ---- a whole round trip through a file ----

std::vector<ReplayBlock> BlocksOf(const ReplayRecord &r) {
    // The blocks point into `r` and own nothing, so the record must stay unchanged and alive until
    // the file is written.
    std::vector<ReplayBlock> blocks;
    auto add = [&](const char *name, const void *data, uint32_t size) {
        ReplayBlock b = {};
        snprintf(b.name, sizeof b.name, "%s", name);
        b.size = size;
        b.data = static_cast<const uint8_t *>(data);
        blocks.push_back(b);
    };
    add("ReplayStorage", r.storage, sizeof r.storage);
    add("SavedRaceState", &r.saved_race_state, 4);
    add("ReplayLength", &r.replay_length, 4);
    add("SnapshotOffsets", r.snapshot_offsets, 32);
    add("SnapshotLinks", r.snapshot_links, 32);
    add("rand", &r.seed, 4);
    add("RaceContext", r.race_context, sizeof r.race_context);
    // The variable-length blocks are written only as far as they are filled: three objects make
    // 132 bytes. The count itself is not stored, so Stage gets it back by dividing by 44.
    add("TrackObjectStates", r.track_object_states, r.track_object_count * 44);
    add("Vram", r.vram, r.vram_length);
    add("CarSlotBuffers", r.car_buffers, r.car_buffers_length);
    for (int i = 0; i < REPLAY_SETUP_BLOCK_COUNT; ++i)
        add(replay_setup_blocks[i].name, r.setup[i], replay_setup_blocks[i].size);
    for (int i = 0; i < REPLAY_STATE_BLOCK_COUNT; ++i)
        add(replay_state_blocks[i].name, r.state[i], replay_state_blocks[i].size);
    return blocks;
}

// A decoded file into the pending record, as the replay's loading does.
bool Stage(const ReplayImage &image, ReplayRecord &r) {
    // Unfilled tails of the buffers become zero, and valid stays 0 unless every block below is
    // accepted.
    memset(&r, 0, sizeof r);
    r.info = image.info;
    // Copies one named block and returns its size, or (uint32_t)-1 if it is missing or does not
    // fit. Zero cannot mean failure, as an empty Vram block is legitimate. With `exact` the size
    // must match; otherwise `size` is the room available, and the test ahead of memcpy keeps a
    // longer block from overrunning it.
    auto take = [&](const char *name, void *to, uint32_t size, bool exact) {
        const ReplayBlock *b = replay_find_block(&image, name);
        if (!b || (exact ? b->size != size : b->size > size)) return (uint32_t)-1;
        memcpy(to, b->data, b->size);
        return b->size;
    };
    bool ok = take("ReplayStorage", r.storage, sizeof r.storage, true) != (uint32_t)-1 &&
              take("SavedRaceState", &r.saved_race_state, 4, true) != (uint32_t)-1 &&
              take("ReplayLength", &r.replay_length, 4, true) != (uint32_t)-1 &&
              take("SnapshotOffsets", r.snapshot_offsets, 32, true) != (uint32_t)-1 &&
              take("SnapshotLinks", r.snapshot_links, 32, true) != (uint32_t)-1 &&
              take("rand", &r.seed, 4, true) != (uint32_t)-1 &&
              take("RaceContext", r.race_context, sizeof r.race_context, true) != (uint32_t)-1;
    for (int i = 0; i < REPLAY_SETUP_BLOCK_COUNT; ++i)
        ok = ok && take(replay_setup_blocks[i].name, r.setup[i], replay_setup_blocks[i].size, true) != (uint32_t)-1;
    for (int i = 0; i < REPLAY_STATE_BLOCK_COUNT; ++i)
        ok = ok && take(replay_state_blocks[i].name, r.state[i], replay_state_blocks[i].size, true) != (uint32_t)-1;
    const uint32_t vram = take("Vram", r.vram, sizeof r.vram, false);
    const uint32_t cars = take("CarSlotBuffers", r.car_buffers, sizeof r.car_buffers, false);
    const uint32_t objects = take("TrackObjectStates", r.track_object_states, sizeof r.track_object_states, false);
    // The remainder test refuses a block that ends in the middle of a 44-byte object state, which
    // the division below would silently round away.
    if (!ok || vram == (uint32_t)-1 || cars == (uint32_t)-1 || objects == (uint32_t)-1 || objects % 44) return false;
    r.vram_length = vram;
    r.car_buffers_length = cars;
    r.track_object_count = objects / 44;
    // Set last, so a record that was refused halfway is never marked as usable.
    r.valid = 1;
    return true;
}

TEST_F(ReplayRecordTest, ARoundTripThroughAFileRestoresEveryGameVariableByteForByte) {
    // Both link pointers of every car are the live car's, so that the rebuilt
    // storage equals the recorded one.
    Capture();
    ASSERT_EQ(replay_recording.valid, 1u);
    GameState replay = GameState::Take();
    const std::vector<ReplayBlock> blocks = BlocksOf(replay_recording);
    // Ten blocks are listed by hand, the others come from the two tables; this catches a block
    // added to the format but not to BlocksOf.
    ASSERT_EQ(blocks.size(), (size_t)REPLAY_BLOCK_COUNT);
    kvtest::TempDir dir("replay_record");
    const std::string path = dir.file("race.kv7replay");
    char message[160] = "";
    ASSERT_EQ(replay_write_file(path.c_str(), &replay_recording.info, blocks.data(), (int32_t)blocks.size(), message,
                                sizeof message),
              1)
        << message;
    // Optional: without KV_PYTHON3 in the environment this part is skipped and the round trip goes
    // on with the game's own reader alone.
    if (const char *python = getenv("KV_PYTHON3"); python && *python) {
        // The independent reader agrees that the file is whole.
        const kvtest::RunResult run =
            kvtest::Run(python, {std::string(KV_SOURCE_DIR) + "/tests/replay_reference.py", "dump", path}, {});
        EXPECT_EQ(run.status, 0) << run.err;
        for (const char *line : {"walk ok", "stamp c50199e8 same", "block KvScratchpad 1024", "block Vram 152 "})
            EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    // The reader gets the layout hash of the running program, and the blocks it returns must be
    // released with replay_free_blocks.
    ReplayImage image = {};
    ASSERT_EQ(replay_read_file(path.c_str(), replay_layout_hash(), &image, message, sizeof message), 1) << message;
    ASSERT_TRUE(Stage(image, replay_staging));
    // Allowed at this point because Stage copied each block into the record and kept no pointer
    // into the image.
    replay_free_blocks(&image);
    EXPECT_EQ(replay_check_fields(&replay_staging), nullptr);
    memcpy(&replay_pending, &replay_staging, sizeof replay_pending);

    ScrambleGame();
    replay_load_pending = 1;
    Frame(1, 4);
    race_replay_setup(REPLAY_TYPE_ONE_PLAYER, REPLAY_INPUT_OFF);   // the loading job's race set-up
    Frame(1, 21);
    job_hook->replay_start();
    Frame(1, 22);
    const GameState now = GameState::Take();
    // The race work record outside its four ranges is the player's; within
    // them the replay's.
    std::vector<uint8_t> context = now.context;
    // Starts from what the game holds now and lays the recorded ranges over it. The result equals
    // the current record only if those ranges were restored exactly, so the bytes that belong to
    // the player do not count as differences.
    for (const auto &range : {std::pair{0, 80}, std::pair{112, 192}, std::pair{232, 256}, std::pair{1064, 1172}})
        std::copy(replay.context.begin() + range.first, replay.context.begin() + range.second,
                  context.begin() + range.first);
    replay.context = context;
    EXPECT_EQ(Differences(replay, now), "");
    EXPECT_EQ(replay_recording.valid, 1u);
    EXPECT_EQ(replay_recording.info.words[REPLAY_INFO_STAMP], 0xC50199E8u);
}

// ---- hostile values ----

TEST_F(ReplayRecordTest, EveryCheckedFieldRefusesAHostileValue) {
    Capture();
    memcpy(&g_base, &replay_recording, sizeof g_base);
    // The unchanged record must pass, or a refusal further down would say nothing about the value
    // that was changed.
    ASSERT_EQ(replay_check_fields(&g_base), nullptr);
    // `slot` is the position in the variable table and `at` a byte offset within that block. For
    // the 4-byte pairs of PlayerCourseChoices, byte 8 is the first half of pair 2 and byte 14 the
    // second half of pair 3.
    auto setup16 = [](ReplayRecord &r, int slot, int at, int16_t v) { memcpy(r.setup[slot] + at, &v, 2); };
    auto setup32 = [](ReplayRecord &r, int slot, int at, int32_t v) { memcpy(r.setup[slot] + at, &v, 4); };
    auto state32 = [](ReplayRecord &r, int slot, int at, int32_t v) { memcpy(r.state[slot] + at, &v, 4); };
    const struct {
        // The exact text replay_check_fields must return. Checking the name and not just the
        // refusal shows that the intended check fired and not an earlier one.
        const char *field;
        // Some changes need two edits, because a limit can depend on another field: a length of
        // 2701 is refused once the mode kind is 2, and 901 once it is 4, though both would pass
        // with the recorded kind 1.
        std::function<void(ReplayRecord &)> change;
    } cases[] = {
        {"GameModeType", [&](ReplayRecord &r) { setup16(r, 0, 0, 7); }},
        {"CourseIndex", [&](ReplayRecord &r) { setup16(r, 1, 0, 9); }},
        {"CourseIndex", [&](ReplayRecord &r) { setup16(r, 1, 0, -1); }},
        {"ReverseCourse", [&](ReplayRecord &r) { setup16(r, 2, 0, 2); }},
        {"NumLaps", [&](ReplayRecord &r) { setup32(r, 3, 0, 11); }},
        {"NumLaps", [&](ReplayRecord &r) { setup32(r, 3, 0, 0); }},
        {"NumCars", [&](ReplayRecord &r) { setup16(r, 4, 0, 9); }},
        {"SelectionRows", [&](ReplayRecord &r) { r.setup[5][4 * 7 + 0] = 4; }},
        {"SelectionRows", [&](ReplayRecord &r) { r.setup[5][2] = 40; }},
        {"PlayerCourseChoices", [&](ReplayRecord &r) { setup16(r, 6, 8, 17); }},
        {"PlayerCourseChoices", [&](ReplayRecord &r) { setup16(r, 6, 14, 27); }},
        {"SelectionState", [&](ReplayRecord &r) { r.setup[7][18] = 9; }},
        {"SelectionState", [&](ReplayRecord &r) { r.setup[7][23] = 16; }},
        {"SelectionState", [&](ReplayRecord &r) { r.setup[7][28] = 4; }},
        {"SelectedTeamIndex", [&](ReplayRecord &r) { setup16(r, 8, 0, 4); }},
        {"SelectedMakerIndex", [&](ReplayRecord &r) { setup16(r, 9, 0, 4); }},
        {"SelectedCourseChoice", [&](ReplayRecord &r) { setup16(r, 10, 0, 16); }},
        {"LinkEntryState", [&](ReplayRecord &r) { r.setup[12][3] = 2; }},
        {"LinkPlayerCount", [&](ReplayRecord &r) { setup16(r, 13, 0, 5); }},
        {"LinkPlayerCount", [&](ReplayRecord &r) { setup16(r, 13, 0, 1); }},
        {"SavedRaceState", [&](ReplayRecord &r) { r.saved_race_state = 8; }},
        {"ReplayLength", [&](ReplayRecord &r) { r.replay_length = 3601; }},
        {"ReplayLength", [&](ReplayRecord &r) { setup16(r, 0, 0, 2), r.replay_length = 2701; }},
        {"ReplayLength", [&](ReplayRecord &r) { setup16(r, 0, 0, 4), r.replay_length = 901; }},
        {"SnapshotOffsets", [&](ReplayRecord &r) { r.snapshot_offsets[5] = 24064; }},
        {"SnapshotOffsets", [&](ReplayRecord &r) { r.snapshot_offsets[0] = 4; }},
        {"SnapshotOffsets", [&](ReplayRecord &r) { r.snapshot_offsets[7] = -2; }},
        {"ModeFrame", [&](ReplayRecord &r) { state32(r, 1, 0, -1); }},
        {"ScreenFrame", [&](ReplayRecord &r) { state32(r, 0, 0, -5); }},
        {"view detail level", [&](ReplayRecord &r) { state32(r, 11, 96, 40); }},
        {"view mirror flag", [&](ReplayRecord &r) { state32(r, 11, 100, 2); }},
        {"view viewport", [&](ReplayRecord &r) { memcpy(r.state[11] + 112, "\x41\x01", 2); }},   // right 321
        {"ParticleSystem star ramp", [&](ReplayRecord &r) { state32(r, 10, 0, 0), state32(r, 10, 4, 1); }},
        {"ParticleSystem star ramp", [&](ReplayRecord &r) { state32(r, 10, 24, 257); }},
        {"RaceContext grid order", [&](ReplayRecord &r) { r.race_context[14] = 8; }},
        {"RaceContext sound bank row", [&](ReplayRecord &r) { r.race_context[16] = 7; }},
    };
    for (const auto &c : cases) {
        memcpy(&g_hostile, &g_base, sizeof g_hostile);
        c.change(g_hostile);
        const char *field = replay_check_fields(&g_hostile);
        // A null result means the record was accepted; the replacement text makes such a failure
        // readable in the output.
        EXPECT_STREQ(field ? field : "(passed)", c.field);
    }

    // A hostile record waiting at the main menu is not applied.
    kvtest::LogCapture log;
    // Bypasses the check made on loading and puts a bad course straight into the pending record,
    // to show that the main menu checks again before anything is applied.
    memcpy(&replay_pending, &g_base, sizeof replay_pending);
    setup16(replay_pending, 1, 0, 9);
    const int16_t player_course = CourseIndex;
    replay_load_pending = 1;
    Frame(1, 4);
    EXPECT_EQ(replay_playing, 0u);
    // The request is dropped and not kept, so the menu does not try the same bad record again on
    // each frame; the one log line below confirms a single attempt.
    EXPECT_EQ(replay_load_pending, 0u);
    EXPECT_EQ(job_state, 4);
    EXPECT_EQ(CourseIndex, player_course);
    EXPECT_EQ(log.Count("CourseIndex"), 1);
}

TEST_F(ReplayRecordTest, SavedCarsThatDoNotFitTheLoadedCourseEndThePlayback) {
    Capture();
    memcpy(&g_base, &replay_recording, sizeof g_base);
    const struct {
        const char *field;
        size_t at;     // byte of car 1's saved record
        // The values sit just outside their ranges where possible: 100 for a course of 100
        // segments, 6 for a table of five gears, 8 for the control slot and the model set.
        int32_t value;
        // Number of bytes copied from the 32-bit value. For the 2-byte fields these are the low
        // ones, as the host is little-endian, and the neighbouring field stays untouched.
        int width;
    } cases[] = {
        {"car segment", offsetof(car_record, segment), kSegments, 4},
        {"car segment", offsetof(car_record, segment), -1, 4},
        {"car wheel segment", offsetof(car_record, wheel_segments) + 6, kSegments, 2},
        {"car previous wheel segment", offsetof(car_record, previous_wheel_segments), kSegments + 5, 2},
        {"car gear", offsetof(car_record, gear), 6, 2},
        {"car control slot", offsetof(car_record, control_slot), 8, 2},
        {"car model set", offsetof(car_record, model_set), 8, 2},
    };
    for (const auto &c : cases) {
        // Each round needs a fresh race and sound count, because the previous one ended with the
        // playback stopped and the storage partly overwritten.
        SetUp();
        kvtest::LogCapture log;
        memcpy(&replay_pending, &g_base, sizeof replay_pending);
        // Car 1's record starts at its recorded offset inside the storage, so the change lands in
        // the saved car and not in the live one.
        memcpy(replay_pending.storage + replay_pending.snapshot_offsets[1] + c.at, &c.value, (size_t)c.width);
        const int16_t player_course = CourseIndex = 6;
        replay_load_pending = 1;
        Frame(1, 4);
        // The playback does start: a saved car can only be judged against a loaded course, so the
        // main menu lets it pass and the check follows in job 1.21.
        ASSERT_EQ(replay_playing, 1u);
        // Makes the game's storage differ from the recorded one; otherwise a copy made before the
        // refusal would leave equal bytes and not be noticed.
        Fill(ReplayStorage, 64, 3);
        const std::vector<uint8_t> storage(ReplayStorage, ReplayStorage + sizeof ReplayStorage);
        // The check runs in the frame hook ahead of replay_start, so a refused car is caught
        // before the storage, VRAM or save areas are replaced.
        Frame(1, 21);
        EXPECT_EQ(replay_playing, 0u) << c.field;
        EXPECT_EQ(job_state, 3) << c.field;
        EXPECT_EQ(g_sound_offs, 1) << c.field;
        EXPECT_EQ(CourseIndex, player_course) << c.field;
        EXPECT_EQ(memcmp(ReplayStorage, storage.data(), storage.size()), 0) << "nothing copied: " << c.field;
        EXPECT_EQ(log.Count(c.field), 1) << c.field;
    }
}

} // namespace
