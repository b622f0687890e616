// The race set-up: the cars of each game kind and their records, the gear
// table's conversion, the grand prix's grid, the course view, the race music
// and the loading screen's centred texts; the race start in its order with
// its words per kind and rate, the start sequence, the pause panel and
// leaving, the engine-sound plan, the loading job's set-up entries, and game
// kinds, courses and lap counts out of their ranges. The neighbours' calls
// are recorded through wraps.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/loaders.h"
#include "game/core/race_init.h"
#include "game/core/setup_routines.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/cpu_setup.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/race/race_intro.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/race/race_setup.h"
#include "game/race/replay_input.h"
#include "game/race/small_routines.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/lighting.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/card_dialog.h"
#include "game/ui/menu_frame.h"
#include "game/ui/screen_sprites.h"
#include "game/ui/selection_rows.h"
#include "game_harness.h"
#include "test_util.h"

namespace {
// The log that every recording wrap appends to, in the order of the calls. The tests compare it as
// a whole through Joined(), so an extra, missing or swapped call fails them. SetUp empties it, and
// tests with several cases clear it again before each case.
std::vector<std::string> calls;

void Call(const std::string &s) { calls.push_back(s); }
std::string N(int64_t v) { return std::to_string(v); }

// Names a car by where its record lies, not by its contents: player_cars[1] gives "P1",
// cpu_cars[6] gives "C6". A null pointer is an empty race slot and prints "-"; a pointer outside
// both arrays prints "?", so a wrong address shows up in the compared text instead of crashing.
std::string CarName(const car_record *car) {
    if (!car) return "-";
    if (car >= &player_cars[0] && car < &player_cars[2]) return "P" + N(car - player_cars);
    if (car >= &cpu_cars[0] && car < &cpu_cars[11]) return "C" + N(car - cpu_cars);
    return "?";
}
} // namespace

extern "C" {
// The linker's wrap option sends a call of X to __wrap_X and keeps the real routine reachable as
// __real_X. The wraps that forward are those whose effects the tests check as well, such as the
// cars race_init puts in the slots; the others only record and leave the neighbour's work undone.
int32_t __real_DrawSync(int32_t);
void __real_race_init(int32_t);
void __real_InitComCar(int32_t);
void __real_race_replay_setup(int32_t, int32_t);
void __real_init_course_view(void);
int32_t __real_init_mirror(void);
void __real_init_track_grid(void);

int32_t __wrap_DrawSync(int32_t mode) { Call("DrawSync(" + N(mode) + ")"); return 0; }
void __wrap_apply_button_layouts(void) { Call("apply_button_layouts"); }
// Logs before it forwards, so the entry stands ahead of the calls the real routine makes inside
// it: race_init(1) is followed by grid(P0,7), InitComCar(7) and replay(0). Forwarding first would
// turn that order round and break the expected strings.
void __wrap_race_init(int32_t kind) {
    Call("race_init(" + N(kind) + ")");
    __real_race_init(kind);
}
void __wrap_InitComCar(int32_t n) {
    Call("InitComCar(" + N(n) + ")");
    __real_InitComCar(n);
}
// Forwards both arguments but logs the type alone, so a wrong mode does not show in the expected
// strings.
void __wrap_race_replay_setup(int32_t type, int32_t mode) {
    Call("replay(" + N(type) + ")");
    __real_race_replay_setup(type, mode);
}
void __wrap_place_car_on_grid(car_record *car, int32_t place) { Call("grid(" + CarName(car) + "," + N(place) + ")"); }
void __wrap_dial_hold_start(int32_t port) { Call("dial_hold_start(" + N(port) + ")"); }
void __wrap_init_course_view(void) {
    Call("init_course_view");
    __real_init_course_view();
}
// Hands back the global view record in place of a context built by the real routine, so the caller
// has a valid record to go on with. Only the detail argument can be checked.
view_record_t *__wrap_setup_draw_context(int32_t detail) {
    Call("setup_draw_context(" + N(detail) + ")");
    return &view_record;
}
int32_t __wrap_init_mirror(void) {
    Call("init_mirror");
    return __real_init_mirror();
}
void __wrap_camera_update_matrix(void) { Call("camera_update_matrix"); }
FollowPoint camera_follow_record; // the last point the camera was put on
// Keeps the point in a variable and stays out of the call log, because the start sequence moves
// the camera step after step. With an entry per step the close-in test could not expect
// "snd_engine_start" as the whole log.
void __wrap_camera_follow_point(const FollowPoint *point) { camera_follow_record = *point; }
void __wrap_init_hud_sprites(int32_t kind) { Call("init_hud_sprites(" + N(kind) + ")"); }
void __wrap_init_hud_view(int32_t kind) { Call("init_hud_view(" + N(kind) + ")"); }
void __wrap_clear_track_objects(int32_t mode) { Call("clear_track_objects(" + N(mode) + ")"); }
void __wrap_sound_race_setup(void) { Call("sound_race_setup"); }
void __wrap_cd_music_select(int32_t row, int32_t track) { Call("music(" + N(row) + "," + N(track) + ")"); }
void __wrap_cd_music_play(int32_t repeat) { Call("play(" + N(repeat) + ")"); }
void __wrap_cd_music_fade(int32_t level, int32_t frames) { Call("fade(" + N(level) + "," + N(frames) + ")"); }
void __wrap_snd_engine_start(void) { Call("snd_engine_start"); }
void __wrap_serial_link_sio_open(void) { Call("serial_link_sio_open"); }
void __wrap_serial_link_session_start(int32_t baud) { Call("serial_link_session_start(" + N(baud) + ")"); }
void __wrap_race_finish(void) { Call("race_finish"); }
void __wrap_play_se(int32_t n) { Call("play_se(" + N(n) + ")"); }
// The position is logged as "p" or "none" only; its address differs between builds and could not
// stand in an expected string.
void __wrap_set_active_emitter(int32_t row, int32_t flags, const int32_t *position, int32_t kind) {
    Call("emitter(" + N(row) + "," + N(flags) + "," + (position ? "p" : "none") + "," + N(kind) + ")");
}
void __wrap_setup_screen_env(int32_t r, int32_t g, int32_t b, int32_t flags) {
    Call("setup_screen_env(" + N(r) + "," + N(g) + "," + N(b) + "," + N(flags) + ")");
}
void __wrap_init_icon_sprite(int32_t n, int32_t a, int32_t b, int32_t row) {
    Call("icon(" + N(n) + "," + N(a) + "," + N(b) + "," + N(row) + ")");
}
void __wrap_seq_start(int32_t n) { Call("seq_start(" + N(n) + ")"); }
void __wrap_init_stripe_box(int32_t n, int32_t x, int32_t y, int32_t w, int32_t h, int32_t step, int32_t kind) {
    Call("stripe(" + N(n) + "," + N(x) + "," + N(y) + "," + N(w) + "," + N(h) + "," + N(step) + "," + N(kind) + ")");
}
void __wrap_init_area_window(int32_t n, int32_t x, int32_t y, int32_t w, int32_t h, int32_t extra, int32_t kind) {
    Call("area(" + N(n) + "," + N(x) + "," + N(y) + "," + N(w) + "," + N(h) + "," + N(extra) + "," + N(kind) + ")");
}
void __wrap_init_widget(int32_t n, int32_t x, int32_t y, int32_t w, int32_t h, int32_t phase, int32_t kind,
                        int32_t length, int32_t style, int32_t label) {
    Call("widget(" + N(n) + "," + N(x) + "," + N(y) + "," + N(w) + "," + N(h) + "," + N(phase) + "," + N(kind) +
         "," + N(length) + "," + N(style) + "," + N(label) + ")");
}
void __wrap_init_report_window(void) { Call("init_report_window"); }
void __wrap_sound_free_race_banks(void) { Call("sound_free_race_banks"); }
uint8_t *rows_cursor;   // cd_read_ptr when the result rows are set up
// Takes the read cursor at the moment of the call, since that is where the rows would start to be
// placed. Reading it after setup_race_results has returned could not tell whether the cursor was
// moved before or after the rows.
void __wrap_time_attack_race_rows(void) {
    rows_cursor = cd_read_ptr;
    Call("time_attack_race_rows");
}
void __wrap_grand_prix_race_rows(void) { Call("grand_prix_race_rows"); }
void __wrap_versus_race_rows(void) { Call("versus_race_rows"); }
void __wrap_serial_link_race_rows(void) { Call("serial_link_race_rows"); }
void __wrap_extra_trial_race_rows(void) { Call("extra_trial_race_rows"); }
void __wrap_reset_job_counters(void) { Call("reset_job_counters"); }
void __wrap_setup_course_camera(int32_t row) { Call("setup_course_camera(" + N(row) + ")"); }
void __wrap_init_track_grid(void) {
    Call("init_track_grid");
    __real_init_track_grid();
}
}

namespace {

// A car spec: the limit word at 478 and a gear table at 456 with `count`
// and count + 1 entries whose value at byte 2 is given (byte 50 set to show
// the clear).
std::vector<uint8_t> MakeSpec(int32_t count, const std::vector<int16_t> &values, uint16_t limit) {
    // Makes room for one entry more than the given values: three values give 456 + 4 + 60 x 4 =
    // 700 bytes. The count is stored as passed and need not match the values, which lets a test
    // claim nine gears while supplying one.
    std::vector<uint8_t> spec(CAR_SPEC_GEAR_TABLE + 4 + GEAR_ENTRY_BYTES * (values.size() + 1), 0);
    memcpy(&spec[CAR_SPEC_GEAR_TABLE], &count, 4);
    for (size_t i = 0; i < values.size(); ++i) {
        uint8_t *e = &spec[CAR_SPEC_GEAR_TABLE + 4 + GEAR_ENTRY_BYTES * i];
        memcpy(e + 2, &values[i], 2);
        // Marks byte 0, where the converted value is to land, and byte 50, which the conversion
        // clears. An entry the conversion never reached therefore still reads 0x7777, which is how
        // the negative count is checked.
        const int16_t marked = 0x7777;
        memcpy(e, &marked, 2);
        memcpy(e + 50, &marked, 2);
    }
    // The limit word lies inside the table: entry 0 starts at byte 460, so byte 478 is its byte
    // 18. That is clear of the bytes 0, 2 and 50 written above, so the order of the writes does
    // not matter.
    memcpy(&spec[CAR_SPEC_LIMIT], &limit, 2);
    return spec;
}

// Reads a 16-bit word of one entry, counted from 0, past the table's 4-byte count: entry 2 at byte
// 0 is record byte 456 + 4 + 2 x 60 = 580.
int16_t Entry16(const std::vector<uint8_t> &spec, int32_t entry, int32_t at) {
    int16_t v;
    memcpy(&v, &spec[CAR_SPEC_GEAR_TABLE + 4 + GEAR_ENTRY_BYTES * entry + at], 2);
    return v;
}

// The routines under test work on global game state, so each test starts from one known scene:
// kind 0, course 0, three laps, one car, 60 Hz, region 0, and zeroed records. Tests set only what
// differs, and a global that is not listed here keeps what an earlier test left in it.
struct RaceSetupTest : ::testing::Test {
    void SetUp() override {
        calls.clear();
        region_id = 0;
        video_60hz = 1;
        GameModeType = 0;
        CourseIndex = 0;
        NumLaps = 3;
        NumCars = 1;
        // Not divisible by three, so the checkpoint marks show how the thirds are cut: 1000, 2000
        // and the whole 3001. The lap subtracted on leaving a grand prix and the distance of an
        // absent link car are worked out from it too.
        lap_length = 3001;
        link_side = -1;
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        memset(SelectionRows, 0, sizeof SelectionRows);
        memset(&SelectionState, 0, sizeof SelectionState);
        memset(&common_record, 0, sizeof common_record);
        memset(&race_intro, 0, sizeof race_intro);
        memset(&SoundRecord, 0, sizeof SoundRecord);
        memset(car_spec_table, 0, sizeof car_spec_table);
        memset(car_spec_bytes, 0, sizeof car_spec_bytes);
        memset(LinkEntryState, 0, sizeof LinkEntryState);
        memset(pad_records, 0, sizeof pad_records);
        all_complete_flag = 0;
        pause_choice = 0;
        saved_race_phase = 0;
        job_mode = job_state = job_arg = 0;
        for (auto &o : order_slots) o = OrderEntry{};
    }
    // Puts back just these four, and the rate goes to 50 Hz although SetUp starts from 60. Other
    // globals keep the test's values until something sets them again.
    void TearDown() override {
        region_id = 0;
        video_60hz = 0;
        GameModeType = 0;
        CourseIndex = 0;
    }
};

// The car count followed by all eight race slots, as in "2: P0 P1 - - - - - -". Printing the slots
// past the count as well proves that a kind with fewer cars empties those an earlier kind had
// filled.
std::string Cars() {
    std::string s = N(NumCars) + ":";
    for (int i = 0; i < 8; ++i) s += " " + CarName(race_cars[i]);
    return s;
}

std::string Joined() {
    std::string s;
    for (const auto &c : calls) s += (s.empty() ? "" : " ") + c;
    return s;
}

// Checks which cars each kind puts in the slots, where the players start and which set-up calls
// follow. Grid places count from 0: in kind 1 the player gets place 7 behind seven computer cars,
// and in kind 3 with five cars the players get places 3 and 4 behind three. Kind 9 behaves as kind
// 0.
TEST_F(RaceSetupTest, RaceInitByKind) {
    struct Case {
        int32_t kind;
        // The count found on entry. Kind 3 keeps it, so it appears with 2 and with 5 cars and
        // fills the slots after the two players with computer cars; the other kinds in the table
        // start from 1 and arrive at their own number.
        uint16_t cars_before;
        const char *cars;
        const char *calls;
    } cases[] = {
        {0, 1, "1: P0 - - - - - - -", "grid(P0,0) replay(0)"},
        {1, 1, "8: P0 C0 C1 C2 C3 C4 C5 C6", "grid(P0,7) InitComCar(7) replay(0)"},
        {2, 1, "2: P0 P1 - - - - - -", "grid(P0,0) grid(P1,1) replay(1)"},
        {3, 2, "2: P0 P1 - - - - - -", "grid(P0,0) grid(P1,1) InitComCar(0) replay(1)"},
        {3, 5, "5: P0 P1 C0 C1 C2 - - -", "grid(P0,3) grid(P1,4) InitComCar(3) replay(1)"},
        {5, 1, "7: C0 C1 C2 C3 C4 C5 C6 -", "InitComCar(7) replay(1)"},
        {6, 1, "2: P0 C0 - - - - - -", "grid(P0,1) InitComCar(1) replay(0)"},
        {9, 1, "1: P0 - - - - - - -", "grid(P0,0) replay(0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        calls.clear();
        NumCars = c.cars_before;
        // Leftovers from an earlier race: without them, a routine that forgot to clear player 1,
        // the car's position or the race time would still pass, because SetUp has zeroed the
        // records.
        player_cars[1].flags = 0x111;
        player_cars[0].x = 77;
        TotalRaceTime = 5;
        race_init(c.kind);
        EXPECT_EQ(Cars(), c.cars);
        EXPECT_EQ(Joined(), "race_init(" + N(c.kind) + ") " + c.calls);
        EXPECT_EQ(TotalRaceTime, 0);
        EXPECT_EQ(race_counter, 0);
        // Before the race the order is the slot order: place i points at slot i. Only the slots in
        // use are checked.
        for (int i = 0; i < NumCars; ++i) {
            EXPECT_EQ(race_order[i], &order_slots[i]);
            EXPECT_EQ(order_slots[i].slot, i);
        }
        // Kind 5 races seven computer cars with no player, so player 0's record has to end up
        // empty, with neither the planted x of 77 nor any flags, and the saved phase is set to 2.
        if (c.kind == 5) {
            EXPECT_EQ(player_cars[0].x, 0) << "P0 cleared";
            EXPECT_EQ(player_cars[0].flags, 0);
            EXPECT_EQ(saved_race_phase, 2);
        } else {
            // A controlled car's flags are 0x110 plus its control slot: 0x110 here, 0x111 for
            // player 1, and 0x112 and 0x113 for the link battle's computer records.
            EXPECT_EQ(player_cars[0].flags, 0x110);
        }
        if (c.kind != 2 && c.kind != 3) {
            EXPECT_EQ(player_cars[1].flags, 0);
        }
    }
}

// A refused car keeps its race slot, so the count stays 4, but it gets no grid place. The cars
// taking part close up: with slot 1 refused, slots 0, 2 and 3 stand on places 0, 1 and 2, and the
// player count is 3.
TEST_F(RaceSetupTest, LinkBattleKeepsRefusedCarsOut) {
    GameModeType = 4;
    link_side = 1;
    const uint8_t entries[4] = {1, 0, 1, 1};
    memcpy(LinkEntryState, entries, 4);
    race_init(4);
    EXPECT_EQ(Cars(), "4: P0 P1 C0 C1 - - - -");
    EXPECT_EQ(Joined(), "race_init(4) grid(P0,0) grid(C0,1) grid(C1,2) replay(2)");
    EXPECT_EQ(LinkPlayerCount, 3);
    EXPECT_EQ(player_cars[1].flags, 0);
    EXPECT_EQ(player_cars[1].absent, -1);
    // 300 laps below zero, -900,300 units, which keeps the absent car far behind those that race.
    EXPECT_EQ(player_cars[1].course_distance, -300 * 3001);
    EXPECT_EQ(cpu_cars[0].flags, 0x112) << "slot 2 of the battle";
    EXPECT_EQ(cpu_cars[1].flags, 0x113);

    calls.clear();
    link_side = 0;
    const uint8_t side0[4] = {0, 1, 1, 0};
    memcpy(LinkEntryState, side0, 4);
    race_init(4);
    // On side 0 the computer records take slots 0 and 1 and the players slots 2 and 3, the reverse
    // of side 1. The entries 0, 1, 1, 0 therefore refuse C0 and P1, and C1 and P0 get places 0 and
    // 1.
    EXPECT_EQ(Cars(), "4: C0 C1 P0 P1 - - - -");
    EXPECT_EQ(Joined(), "race_init(4) grid(C1,0) grid(P0,1) replay(2)");
    EXPECT_EQ(LinkPlayerCount, 2);
    EXPECT_EQ(cpu_cars[0].absent, -1);
    EXPECT_EQ(player_cars[1].absent, -1);
}

TEST_F(RaceSetupTest, GearTableConvertedEntryByEntry) {
    // ((e x 3,588,096 / 1600) x 256) / 100,000, truncated at each step:
    // 100 -> 224,256 -> 57,409,536 -> 574; -37 -> -82,974 -> -21,241,344 -> -212;
    // 5000 -> 11,212,800 -> 2,870,476,800 -> 28,704. Limit 5000 x 1168 / 160 = 36,500.
    std::vector<uint8_t> spec = MakeSpec(2, {100, -37, 5000}, 9000);
    car_spec_table[1] = spec.data();
    SelectionRows[1][3] = 3;
    // A field that set-up has no value for: it reads 0 afterwards only if the record was cleared
    // before it was filled.
    player_cars[1].spare12 = 99;
    video_60hz = 0;
    race_phase = 0;
    setup_car_record(&player_cars[1], 1, 4);
    const int16_t converted[3] = {574, -212, 28704};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Entry16(spec, i, 0), converted[i]) << i;
        EXPECT_EQ(Entry16(spec, i, 50), 0) << i;
    }
    const car_record &car = player_cars[1];
    const ControlledCarWords &w = car.driver.controlled;
    EXPECT_EQ(w.drive_force_limit, 36500);
    EXPECT_EQ(w.spec_limit, 10000) << "the limit word is at least 10,000";
    // Twice the picture rate: 100 here at 50 Hz, and 120 for the other car set up at 60 Hz further
    // down.
    EXPECT_EQ(w.rate_word, 100);
    EXPECT_EQ(w.control_words[0], 4);
    EXPECT_EQ(w.control_words[1], 1);
    EXPECT_EQ(w.control_words[2], 4);
    EXPECT_EQ(w.control_words[3], 1);
    EXPECT_EQ(car.spare12, 0) << "the record is cleared first";
    EXPECT_EQ(car.flags, 0x111);
    EXPECT_EQ(car.control_slot, 1);
    EXPECT_EQ(car.model_set, 2);
    EXPECT_EQ(car.manual_gearbox, 1);
    EXPECT_EQ(car.params, spec.data());
    EXPECT_EQ(car.gear_table, spec.data() + 456);
    EXPECT_EQ(race_phase, 2);
    EXPECT_EQ(Joined(), "grid(P1,4)");

    // A negative gear count leaves the table, and the limit stays as the
    // cleared record has it; a limit word above 10,000 is kept; 60 Hz rate.
    std::vector<uint8_t> negative = MakeSpec(-1, {100}, 12000);
    // A copy of the whole record, so the comparison catches a changed byte anywhere, not just in
    // the two marked words.
    const std::vector<uint8_t> before = negative;
    car_spec_table[0] = negative.data();
    video_60hz = 1;
    setup_car_record(&player_cars[0], 0, 0);
    EXPECT_EQ(negative, before);
    EXPECT_EQ(player_cars[0].driver.controlled.drive_force_limit, 0);
    EXPECT_EQ(player_cars[0].driver.controlled.spec_limit, 12000);
    EXPECT_EQ(player_cars[0].driver.controlled.rate_word, 120);
    // The second argument is the limit to fall back on. With a negative count nothing is
    // converted, so 1234 comes back as it went in.
    EXPECT_EQ(convert_gear_table(negative.data() + 456, 1234, 0, 0), 1234);
}

// The package loader records how long each slot's parameter record is; a gear
// count whose entries would run past it (the record overwritten after its
// load) ends the program with a message naming the car instead of converting
// memory that is not the car's.
TEST_F(RaceSetupTest, AGearCountPastTheCarsRecordIsRefused) {
    // Count 2: 4 + 3 x 60 = 184 bytes of table behind byte 456.
    struct Case {
        // The last row's count is the largest a 32-bit int holds: one more entry, or the product
        // with 60 bytes, would wrap round to a small or negative size. It has to be refused like a
        // table that is a single byte too long.
        int32_t count;
        uint32_t record_bytes;   // 0: not known
        bool refused;
    } cases[] = {
        {2, 456 + 184, false},        // the entries end at the record's end
        {2, 456 + 183, true},         // one byte short
        {2, 0, false},                // length not known: not checked
        {-5, 456 + 4, false},         // a negative count converts nothing
        {0x7FFFFFFF, 456 + 184, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " gears, record of " + std::to_string(c.record_bytes));
        std::vector<uint8_t> spec = MakeSpec(c.count, {100, -37, 5000}, 9000);
        car_spec_table[0] = spec.data();
        // The length is that of the whole record, not of the gear table, so the 456 bytes ahead of
        // the table are taken off first. 639 bytes leave 183 for a table that needs 184, and 183
        // is the number the message gives.
        car_spec_bytes[0] = c.record_bytes;
        car_spec_files[0] = 338;
        if (c.refused) {
            // The death test runs the call in a child process and checks both the exit code and
            // the text on stderr. The parent's record is not touched by it, and the loop goes on
            // with the next row.
            EXPECT_EXIT(setup_car_record(&player_cars[0], 0, 0), ::testing::ExitedWithCode(1),
                        kvtest::LiteralRegex("The car of race slot 0 (car package file 338) cannot race: its gear "
                                             "table names " + std::to_string(c.count) + " gears, more than the " +
                                             std::to_string(c.record_bytes - 456) + " bytes"));
        } else if (c.count >= 0 && c.count <= 2) {
            setup_car_record(&player_cars[0], 0, 0);
            EXPECT_EQ(Entry16(spec, 2, 0), 28704);
            EXPECT_EQ(player_cars[0].driver.controlled.drive_force_limit, 36500);
        } else if (c.count < 0) {
            setup_car_record(&player_cars[0], 0, 0);
            EXPECT_EQ(Entry16(spec, 0, 0), 0x7777) << "nothing converted";
        }
    }
    // Without a package file the message names the slot alone.
    std::vector<uint8_t> spec = MakeSpec(9, {100}, 9000);
    // With -1 the message leaves out the bracket with the package file. The table's room is passed
    // directly as 100 bytes here, while nine gears need 4 + 10 x 60 = 604.
    car_spec_files[3] = -1;
    EXPECT_EXIT(convert_gear_table(spec.data() + 456, 0, 100, 3), ::testing::ExitedWithCode(1),
                kvtest::LiteralRegex("The car of race slot 3 cannot race: its gear table names 9 gears, more than "
                                     "the 100 bytes"));
}

// Slots 1 to 3 take the other teams from the highest down, slot 4 the player's team, and slots 5
// to 7 repeat the first three. The default makers of teams 0 to 3 are 1, 3, 2 and 0; the player's
// team takes the player's maker, and a team whose default that was takes the one set free, so the
// first four slots hold four different makers.
TEST_F(RaceSetupTest, TrackGridByPlayersTeam) {
    struct Case {
        uint8_t team, maker;
        uint8_t teams[7], makers[7];
    } cases[] = {
        // Team 2 with maker 2: the row of team 2 takes maker 2.
        {2, 2, {3, 1, 0, 2, 3, 1, 0}, {0, 3, 1, 2, 0, 3, 1}},
        // Team 1 with maker 2: team 2's default maker is the player's, so it
        // takes team 1's default (3) instead.
        {1, 2, {3, 2, 0, 1, 3, 2, 0}, {0, 3, 1, 2, 0, 3, 1}},
        {0, 1, {3, 2, 1, 0, 3, 2, 1}, {0, 2, 3, 1, 0, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.team);
        SelectionRows[0][0] = c.team;
        SelectionRows[0][1] = c.maker;
        // The grid copies this one value into column 2 of slots 1 to 7.
        SelectionState.rows[0][2] = 17;
        init_track_grid();
        for (int k = 1; k < 8; ++k) {
            EXPECT_EQ(SelectionRows[k][0], c.teams[k - 1]) << k;
            EXPECT_EQ(SelectionRows[k][1], c.makers[k - 1]) << k;
            EXPECT_EQ(SelectionRows[k][2], 17) << k;
        }
    }
    // A team outside the table leaves the grid.
    SelectionRows[0][0] = 4;
    // A team number the grid never hands out, so it survives only if the call writes nothing.
    SelectionRows[1][0] = 9;
    init_track_grid();
    EXPECT_EQ(SelectionRows[1][0], 9);
}

TEST_F(RaceSetupTest, CourseViewMirrorPadsAndContext) {
    CourseIndex = 1;
    // One mark in each of the two effect blocks. An ordinary course clears both; the second half
    // of the test uses course 7, where the first block must keep its mark.
    scene_effect_state[0][5] = scene_effect_state[1][31] = 9;
    view_record.depth_word = 77;
    init_course_view();
    EXPECT_EQ(view_record.depth_word, 0) << "the course item handlers' second depth word";
    EXPECT_EQ(scene_lights.angles[0][0], 682);
    EXPECT_EQ(scene_lights.angles[2][1], 1365);
    EXPECT_EQ(scene_lights.lengths[2], 4096);
    EXPECT_EQ(scene_colour_matrix.m[0][0], 1064);
    EXPECT_EQ(scene_colour_matrix.m[1][2], 1515);
    EXPECT_EQ(scene_colour_matrix.m[2][1], 1556);
    EXPECT_EQ(scene_back_colour[0], 19);
    EXPECT_EQ(scene_back_colour[1], 29);
    EXPECT_EQ(scene_back_colour[2], 28);
    EXPECT_EQ(scene_far_colour[0], 55);
    EXPECT_EQ(scene_far_colour[1], 57);
    EXPECT_EQ(scene_far_colour[2], 91);
    EXPECT_EQ(camera_on_car, 1);
    EXPECT_EQ(course_view_depth, 5120);
    EXPECT_EQ(scene_effect_state[0][5], 0);
    EXPECT_EQ(scene_effect_state[1][31], 0);
    EXPECT_EQ(Joined(), "init_course_view");

    calls.clear();
    // Course 7 also starts emitters 0 to 4, each without a position of its own, which is why it
    // alone adds calls to the log.
    CourseIndex = 7;
    scene_effect_state[0][5] = 9;
    init_course_view();
    EXPECT_EQ(Joined(), "init_course_view emitter(0,6,none,0) emitter(1,6,none,0) emitter(2,6,none,0) emitter(3,6,none,0) "
                        "emitter(4,6,none,0)");
    EXPECT_EQ(scene_effect_state[0][5], 9) << "the fireworks course keeps its first block";
    EXPECT_EQ(scene_far_colour[0], 70);

    // Each word starts from a value other than the expected one, so a word init_mirror left alone
    // would fail.
    mirror_offset = 3, mirror_switch = 0, mirror_started = 1;
    EXPECT_EQ(init_mirror(), 1);
    EXPECT_EQ(mirror_offset, -36);
    EXPECT_EQ(mirror_switch, 1);
    EXPECT_EQ(mirror_started, 0);

    // The 0x55 pattern separates three outcomes: the first 28 bytes become 0, the word at byte 28
    // becomes -1, and the words that begin at 184 lie beyond the reset and keep the pattern.
    memset(common_record.race_context, 0x55, sizeof common_record.race_context);
    common_record.race_words_184[0] = 0x55;
    reset_race_context_words();
    int32_t w;
    memcpy(&w, &common_record.race_context[28], 4);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(common_record.race_context[0], 0);
    EXPECT_EQ(common_record.race_context[27], 0);
    EXPECT_EQ(common_record.race_words_184[0], 0x55);

    // A pad is prepared only for a controlled car. Port 0, whose car has no flags, keeps its level
    // 3 and stays inactive, while port 1 is made active at level 15.
    player_cars[0].flags = 0;
    player_cars[1].flags = 0x111;
    pad_records[0].force_level = 3;
    init_race_pads();
    EXPECT_EQ(pad_records[0].force_active, 0);
    EXPECT_EQ(pad_records[0].force_level, 3);
    EXPECT_EQ(pad_records[1].force_active, 1);
    EXPECT_EQ(pad_records[1].force_level, 15);
    EXPECT_EQ(pad_records[1].force_direction, 0);
}

// In each row the music track is the chosen soundtrack number plus 11, as in 5 giving 16. The
// grand prix and the link kinds take the number from a table by team and course, the others from
// the player's choice unless a special car forces 15, and kind 5 uses 0. Kind 7 is handled like
// kind 4.
TEST_F(RaceSetupTest, SoundtrackByKind) {
    struct Case {
        uint16_t kind;
        uint16_t team;
        int16_t course;
        // The car row that gets the special car. It counts in either of the first two rows, and
        // the full track count of 16 depends on the completion flag, not on this car; the grand
        // prix stays at 15 even with the flag set.
        int32_t special_row; // -1 none
        int32_t complete;
        int32_t track, music, count, selector;
    } cases[] = {
        {1, 1, 1, -1, 0, 9, 20, 15, 0},
        {1, 0, 2, -1, 1, 11, 22, 15, 0},
        {1, 3, 7, 0, 0, 14, 25, 15, 0},    // the special car does not count in the grand prix
        {1, 4, 1, -1, 0, 6, 17, 15, 0},    // team outside 0-3: the track number stays
        {0, 0, 1, -1, 0, 5, 16, 15, 0},    // the chosen track
        {0, 0, 1, -1, 1, 5, 16, 16, 0},
        {0, 0, 1, 0, 0, 15, 26, 15, 0},
        {2, 0, 1, 1, 0, 15, 26, 15, 0},
        {3, 0, 1, 0, 1, 15, 26, 16, 0},
        {6, 0, 1, 1, 0, 15, 26, 15, 0},
        {5, 0, 1, 0, 0, 0, 11, 15, 0},
        {5, 0, 1, -1, 1, 0, 11, 16, 0},
        {4, 0, 1, -1, 1, 4, 15, 0, -1},    // team 2's table
        {4, 0, 3, -1, 0, 11, 22, 0, -1},
        {7, 0, 3, -1, 0, 11, 22, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " team " << c.team << " course " << c.course);
        GameModeType = c.kind;
        SelectedTeamIndex = c.team;
        CourseIndex = c.course;
        all_complete_flag = c.complete;
        memset(SelectionRows, 0, sizeof SelectionRows);
        // The special car is recognised by three values together: team 2, maker 0 and car 39.
        if (c.special_row >= 0) {
            SelectionRows[c.special_row][0] = 2;
            SelectionRows[c.special_row][1] = 0;
            SelectionRows[c.special_row][2] = 39;
        }
        // Three different starting values tell the sources apart: 6 is the number left when a
        // table has no entry, 5 is the player's choice, and a selector of 1 is neither of the
        // expected results 0 and -1.
        SoundRecord.track_number = 6;
        SoundRecord.chosen_track = 5;
        race_music.selector = 1;
        init_soundtrack(3, 4);
        EXPECT_EQ(SoundRecord.track_number, c.track);
        EXPECT_EQ(race_music.music_track, c.music);
        EXPECT_EQ(SoundRecord.track_count, c.count);
        EXPECT_EQ(race_music.selector, c.selector);
        EXPECT_EQ(race_music.info_index, 3);
        EXPECT_EQ(race_music.sub_index, 4);
        EXPECT_EQ(race_music.exit_countdown, -1);
        EXPECT_EQ(race_music.idle_counter, 0);
    }
    // A special car with another maker or team is an ordinary car.
    GameModeType = 0;
    memset(SelectionRows, 0, sizeof SelectionRows);
    SelectionRows[0][0] = 2, SelectionRows[0][1] = 1, SelectionRows[0][2] = 39;
    SelectionRows[1][0] = 1, SelectionRows[1][1] = 0, SelectionRows[1][2] = 39;
    // Row 0 has the wrong maker and row 1 the wrong team, so the choice of 5 left by the last case
    // applies instead of 15.
    init_soundtrack(0, 0);
    EXPECT_EQ(SoundRecord.track_number, 5);
}

// A text starts at 160 less half its width. GRAND and PRIX are 64 + 64 - 20 = 108 wide, so 160 -
// 54 = 106; a negative width moves the start to the right, and -20 alone gives 170.
TEST_F(RaceSetupTest, LoadingTextsCentred) {
    // The loading screen's texts (ours): the word pictures GRAND and PRIX,
    // 64 wide each with a step of -20 between them, give 108 -> 106; the
    // second title line, the sub-index line and the fixed line are empty and
    // stand at 160.
    init_soundtrack(0, 0);
    const int16_t expected[4] = {106, 160, 160, 160};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(race_loading_texts[i].text[0], expected[i]) << i;
    // In the Japanese layout the Japanese cells count: codes past the table
    // are 0 wide, so only the step remains (-20 -> 170).
    region_id = 1;
    init_soundtrack(0, 0);
    EXPECT_EQ(race_loading_texts[0].text[0], 170);
    EXPECT_EQ(race_loading_texts[3].text[0], 160);

    struct Case {
        // Two leading words, the first of which receives the start, then pairs of a picture code
        // and the step after it. A negative code ends the text, -5 as well as -1, but a negative
        // step does not: the -9 in the third row is added to the width.
        std::vector<int16_t> text;
        int32_t japanese;
        int16_t x;
    } cases[] = {
        {{0, 0, -1}, 0, 160},
        {{0, 0, 1029, 0, 1029, 0, 1029, 0, 1029, 0, 1029, 0, -5}, 0, 0},   // 5 x 64 = 320
        {{0, 0, 0, -9, -1}, 0, 161},                                   // 6 - 9 = -3 -> -1 (toward zero)
        {{0, 0, 1, 0, -1}, 0, 158},                                    // 4 wide
        {{0, 0, 1, 1, -1}, 1, 154},                                    // Japanese cell 12 + 1 -> 6
        {{0, 0, 2000, 7, -1}, 0, 157},                                 // past the word pictures: 0 + 7
    };
    for (const Case &c : cases) {
        std::vector<int16_t> t = c.text;
        centre_word_text(t.data(), c.japanese, 0);
        EXPECT_EQ(t[0], c.x);
    }
}

// Runs a whole grand prix start and compares the complete call order, then the words it leaves
// behind. The order is part of the rule: the cars are in their slots before the view and the
// displays are built, and the music is chosen last.
TEST_F(RaceSetupTest, RaceStartInItsOrder) {
    GameModeType = 1;
    CourseIndex = 3;
    // A count of 0 still converts one entry, so the record holds one value. The player's car needs
    // a readable gear table because race_setup runs the full car set-up.
    std::vector<uint8_t> spec = MakeSpec(0, {10}, 0);
    car_spec_table[0] = spec.data();
    SoundRecord.track_number = 2;
    race_music.music_track = 13;
    // From here to the call, words are filled with leftovers of a previous race, so the zeros and
    // -1s expected afterwards prove that race_setup resets them.
    saved_race_phase = 3;
    lap_times[4] = 9, lap_frames[2] = 9;
    race_intro.step = 40;
    ScreenFrame = ModeFrame = 5, screen_fade = 7, pause_choice = 1;
    RaceVoiceFlags = 0x100;
    race_setup();
    EXPECT_EQ(Joined(), "DrawSync(0) apply_button_layouts race_init(1) grid(P0,7) InitComCar(7) replay(0) "
                        "dial_hold_start(0) init_course_view setup_draw_context(5) init_mirror "
                        "camera_update_matrix init_hud_sprites(1) init_hud_view(1) clear_track_objects(0) "
                        "sound_race_setup music(0,13)");
    EXPECT_EQ(player_cars[0].flags, 0x010) << "bit 0x100 flipped";
    EXPECT_EQ(race_player_input, 1);
    EXPECT_EQ(checkpoint_marks[0], 1000);
    EXPECT_EQ(checkpoint_marks[1], 2000);
    EXPECT_EQ(checkpoint_marks[2], 3001);
    EXPECT_EQ(checkpoint_index, 2);
    EXPECT_EQ(split_times[0], 0);
    EXPECT_EQ(split_times[2], -1);
    EXPECT_EQ(reference_splits[1], 599999);
    EXPECT_EQ(race_phase, 0) << "the saved phase, which the replay set-up cleared";
    EXPECT_EQ(NumLaps, 3);
    EXPECT_EQ(best_lap_time, 599999);
    EXPECT_EQ(lap_frames[2], 0);
    EXPECT_EQ(lap_times[4], -1);
    EXPECT_EQ(TotalRaceTime, -1);
    EXPECT_EQ(race_intro.step, 0);
    EXPECT_EQ(course_class_flag, 1);
    EXPECT_EQ(mirror_switch, 1);
    EXPECT_EQ(view_toggle, 0);
    EXPECT_EQ(ScreenFrame, 0);
    EXPECT_EQ(ModeFrame, 0);
    EXPECT_EQ(screen_fade, 0);
    EXPECT_EQ(pause_choice, 0);
    EXPECT_EQ(letterbox_height, 128);
    // A time limit in pictures: 18,000 at 60 Hz is 300 seconds.
    EXPECT_EQ(RaceTimeRemaining, 18000);
    EXPECT_EQ(vsync_target, 384);
    EXPECT_EQ(RaceVoiceFlags, 0u);
    EXPECT_EQ(part_list_page, 10) << "the car part lists on";

    // The link battle opens its port first; the player input follows the
    // link's player count.
    calls.clear();
    GameModeType = 4;
    link_side = 1;
    // Two cars taking part, which gives a player input of 1 below. The next test has three, and
    // there the link battle's input is 0.
    const uint8_t entries[4] = {1, 1, 0, 0};
    memcpy(LinkEntryState, entries, 4);
    region_id = 1;
    race_setup();
    EXPECT_EQ(calls.at(0), "serial_link_sio_open");
    EXPECT_EQ(calls.at(1), "serial_link_session_start(518400)");
    EXPECT_EQ(calls.at(2), "DrawSync(0)");
    EXPECT_EQ(race_player_input, 1);
    EXPECT_EQ(letterbox_height, 120);
}

// The time limits count pictures, so both columns stand for the same time: 54,000 / 60 and 45,000
// / 50 are 900 seconds, 18,000 / 60 and 15,000 / 50 are 300. Both ports get the dial's hold start
// in kinds 2 and 3, neither does in kind 5.
TEST_F(RaceSetupTest, RaceStartWordsByKindAndRate) {
    struct Case {
        uint16_t kind;
        int32_t time60, time50, input, mirror;
        const char *dial;
    } cases[] = {
        {0, 54000, 45000, 1, 0, "dial_hold_start(0)"},
        {1, 18000, 15000, 1, 1, "dial_hold_start(0)"},
        {2, 54000, 45000, 0, 1, "dial_hold_start(0) dial_hold_start(1)"},
        {3, 54000, 45000, 0, 1, "dial_hold_start(0) dial_hold_start(1)"},
        {4, 54000, 45000, 0, 1, "dial_hold_start(0)"},
        {5, 54000, 45000, 0, 0, ""},
        {6, 18000, 15000, 1, 1, "dial_hold_start(0)"},
    };
    for (const Case &c : cases) {
        for (int32_t hz60 = 0; hz60 < 2; ++hz60) {
            SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " 60 Hz " << hz60);
            calls.clear();
            GameModeType = c.kind;
            video_60hz = hz60;
            // The count has to be set again for each run: race_init changes it by kind, and kind 3
            // goes by the number it finds.
            NumCars = 2;
            link_side = 1;
            const uint8_t entries[4] = {1, 0, 1, 1}; // three cars: no player input
            memcpy(LinkEntryState, entries, 4);
            // Neither of the expected results 0 and 1, so the switch must be written in each kind,
            // also where the mirror stays off.
            mirror_switch = 7;
            second_ot_on = 0;
            race_setup();
            EXPECT_EQ(second_ot_on, 1u);   // the mirror or the second view
            EXPECT_EQ(RaceTimeRemaining, hz60 ? c.time60 : c.time50);
            EXPECT_EQ(race_player_input, c.input);
            EXPECT_EQ(mirror_switch, c.mirror);
            std::string dial;
            // Picks out the dial calls by their beginning, since the rest of the log differs with
            // the kind. Their order counts: port 0 comes before port 1.
            for (const auto &s : calls) {
                if (s.rfind("dial_hold_start", 0) == 0) dial += (dial.empty() ? "" : " ") + s;
            }
            EXPECT_EQ(dial, c.dial);
            EXPECT_EQ(calls.back(), "music(0," + N(race_music.music_track) + ")");
        }
    }
}

// Runs the start sequence until it answers 2 (at most `limit` calls); the
// number of calls.
int RunIntro(int limit, const std::function<void(int)> &each = nullptr) {
    for (int i = 1; i <= limit; ++i) {
        if (each) each(i);
        const int32_t r = race_intro_sequence(&player_cars[0]);
        if (r == 2) return i;
        EXPECT_EQ(r, 0);
    }
    return -1;
}

// The close-in lasts 88 steps at 60 Hz and 73 at 50, since 88 x 5 / 6 = 73.3, so it takes about
// the same time at both rates. The pose is checked half way, one step before the end and at the
// end.
TEST_F(RaceSetupTest, CloseInSequenceByRate) {
    struct Case {
        int32_t hz60, end, fade_from;
    } cases[] = {{1, 88, 61}, {0, 73, 51}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hz60);
        video_60hz = c.hz60;
        memset(&race_intro, 0, sizeof race_intro);
        player_cars[0] = car_record{};
        // The camera follows the car's quarter position, not its course
        // units.
        player_cars[0].quarter_x = 4000, player_cars[0].quarter_y = -100, player_cars[0].quarter_z = 8000;
        player_cars[0].x = 1000, player_cars[0].y = -25, player_cars[0].z = 2000;
        player_cars[0].yaw = 300;
        // Two different levels, so that ports mixed up in the saved copy would show. The options
        // themselves must stay unchanged before each step and after the last one.
        game_options.dialon[0][2] = 7;
        game_options.dialon[1][2] = 9;
        calls.clear();
        int fading_at = -1;
        const int n = RunIntro(200, [&](int) {
            EXPECT_EQ(game_options.dialon[0][2], 7);
            EXPECT_EQ(game_options.dialon[1][2], 9);
            // Notes the first step at which the fade is seen running; later steps must not
            // overwrite it.
            if (fading_at < 0 && race_intro.fading) fading_at = race_intro.step;
            if (c.hz60 && race_intro.step == 44) {
                // Height 44 x 400 / 88 - 640, pitch 44 x -512 / 88 + 1024
                // (the record holds it turned round), turn 44 x -2816 / 88 + 1536.
                EXPECT_EQ(race_intro.camera.x, 0);
                EXPECT_EQ(race_intro.camera.y, -440);
                EXPECT_EQ(race_intro.camera.pitch, -768);
                EXPECT_EQ(race_intro.camera.yaw, 128);
                EXPECT_EQ(race_intro.camera.distance, 470);
                EXPECT_EQ(race_intro.camera.screen_distance, 290) << "the race view's";
                // The camera point is the car's quarter position with the sequence's offset added:
                // height -100 - 440 = -540 and yaw 300 + 128 = 428. The course position set above
                // would give an x of 1000 instead of 4000.
                EXPECT_EQ(camera_follow_record.x, 4000);
                EXPECT_EQ(camera_follow_record.y, -540);
                EXPECT_EQ(camera_follow_record.z, 8000);
                EXPECT_EQ(camera_follow_record.yaw, 428) << "the turn round the car's yaw";
                EXPECT_EQ(camera_follow_record.pitch, -768);
                EXPECT_EQ(camera_follow_record.screen_distance, 290);
            }
            if (c.hz60 && race_intro.step == 87) {
                EXPECT_EQ(race_intro.camera.y, -245); // 395 - 640
                EXPECT_EQ(race_intro.camera.yaw, -1024) << "-1248 limited";
            }
        });
        EXPECT_EQ(game_options.dialon[0][2], 7);
        EXPECT_EQ(n, c.end);
        EXPECT_EQ(race_intro.step, c.end);
        EXPECT_EQ(fading_at, c.fade_from);
        EXPECT_EQ(race_intro.kind, INTRO_CLOSE_IN);
        EXPECT_EQ(race_intro.saved_dial_force[0], 7);
        EXPECT_EQ(race_intro.saved_dial_force[1], 9);
        EXPECT_EQ(player_cars[0].flags & 0x100, 0x100);
        // The end pose at 60 Hz: height 400 - 640 = -240, pitch 1024 - 512 = 512 turned round to
        // -512, and turn 1536 - 2816 = -1280 held at -1024. The 50 Hz run must arrive at the same
        // pose in its 73 steps.
        EXPECT_EQ(race_intro.camera.y, -240);
        EXPECT_EQ(race_intro.camera.yaw, -1024);
        EXPECT_EQ(race_intro.camera.pitch, -512);
        EXPECT_EQ(music_panel_counter, c.hz60 ? 120 : 100);
        EXPECT_EQ(Joined(), "snd_engine_start") << "no music choice after the close-in";
        // Afterwards it answers 2 and holds the pose.
        calls.clear();
        // Calling on after the end is allowed: it must not advance the step or start the engine
        // sound a second time.
        EXPECT_EQ(race_intro_sequence(&player_cars[0]), 2);
        EXPECT_EQ(race_intro.step, c.end);
        EXPECT_TRUE(calls.empty());
    }
}

// Introduction keys: key i at time 5 i (ticks), positions 100 i, each with
// its own position.
std::vector<uint8_t> MakeIntroKeys() {
    // Room for four tables of keys, of which only the first is filled. The values rise evenly with
    // the key number, so a pose between two keys can be worked out by head.
    std::vector<uint8_t> keys(4 * INTRO_TABLE_BYTES, 0);
    for (int i = 0; i < INTRO_KEYS; ++i) {
        IntroKey k{};
        k.x = 100 * i;
        k.y = -10 * i;
        k.z = 7;
        k.pitch = (int16_t)(16 * i);
        k.own_position = 1;
        k.distance = 400 + i;
        k.screen_distance = 290;
        k.time = 5 * i;
        memcpy(&keys[INTRO_KEY_BYTES * i], &k, sizeof k);
    }
    return keys;
}

// Runs the scripted introduction to its end, with and without START, and checks the end step and
// the change of music. A chosen track gives music track choice + 11, as 3 gives 14; a choice of 0
// draws one at random.
TEST_F(RaceSetupTest, ScriptedIntroCutAndMusic) {
    std::vector<uint8_t> keys = MakeIntroKeys();
    common_record.intro_keys = keys.data();
    SelectionState.level = 3;
    struct Case {
        // The step at which START is pressed. No step is ever -1, so that row runs to its natural
        // end.
        int32_t hz60, chosen, press_at;
        int end;
        int32_t music;
    } cases[] = {
        // End step: the largest of keys 1-14 (70 ticks) x 6 = 420, x 5 = 350.
        {1, 3, -1, 420, 14},
        // START after step 30 cuts the end to 30 steps ahead.
        {1, 0, 40, 70, 21},
        {0, 0, 100, 125, 21},
        // Before step 30 START does nothing.
        {1, 2, 20, 420, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hz60 << " " << c.press_at);
        video_60hz = c.hz60;
        memset(&race_intro, 0, sizeof race_intro);
        SoundRecord.chosen_track = c.chosen;
        // Seeded anew for each case, so the rows with a random choice get the same first draw
        // whatever ran before: 10 + 11 = 21.
        kvgame::SeedRandom(1); // first draw 16,838: % 14 = 10 -> 21
        calls.clear();
        const int n = RunIntro(1000, [&](int) {
            // START is down for a single step and released again, as a real press is reported.
            pad_records[0].pressed = race_intro.step == c.press_at ? PAD_START : 0;
        });
        EXPECT_EQ(race_intro.kind, INTRO_SCRIPTED);
        EXPECT_EQ(n, c.end);
        EXPECT_EQ(race_intro.step, c.end);
        EXPECT_EQ(race_music.music_track, c.music);
        // Half a second at either rate: a press at step 40 ends the sequence at 70 at 60 Hz, and
        // one at step 100 ends it at 125 at 50 Hz.
        const int cut = c.hz60 ? 30 : 25;
        const std::string fade = "fade(0," + N(c.hz60 ? 10 : 8) + ")";
        std::string music;
        // Keeps play, music and fade by their first letters and drops the engine start, whose
        // place among them is not part of this rule.
        for (const auto &s : calls) {
            if (s[0] == 'p' || s[0] == 'm' || s[0] == 'f') music += (music.empty() ? "" : " ") + s;
        }
        // The introduction's own music starts first and is faded out before the race's track is
        // chosen and played. Choosing the race track earlier would cut off the music still
        // playing.
        EXPECT_EQ(music, "play(1) " + fade + " music(0," + N(c.music) + ") play(1)");
        EXPECT_GE(race_intro.fade_step, cut - 1);
    }
}

// At 60 Hz a tick is 6 steps, so key i stands at step 30 i. The pose lies between the first key
// from key 1 on whose time is not before t and the key ahead of it: t = 70 is 10 of 30 steps from
// key 2 to key 3, giving pitch 32 + 16 x 10 / 30 = 37.
TEST_F(RaceSetupTest, IntroCameraBetweenKeys) {
    std::vector<uint8_t> keys = MakeIntroKeys();
    IntroKey k3;
    memcpy(&k3, &keys[3 * INTRO_KEY_BYTES], sizeof k3);
    k3.own_position = 0; // key 3 takes the camera's own position
    memcpy(&keys[3 * INTRO_KEY_BYTES], &k3, sizeof k3);
    common_record.intro_keys = keys.data();
    video_60hz = 1;
    struct Case {
        int32_t t;
        int32_t result, x, y, pitch, distance;
    } cases[] = {
        {0, 0, 0, 0, 0, 400},          // key 1 (time 30 >= 0): all of key 0
        {15, 0, 50, -5, 8, 400},       // half way from key 0 to key 1: distance 400 + 1 x 15 / 30
        {45, 0, 150, -15, 24, 401},
        {70, 0, 200 + (1000 - 200) * 10 / 30, -20 + (-1000 + 20) * 10 / 30, 37, 402},
        {150, 0, 500, -50, 80, 405},   // exactly key 5's time
        {450, 0, 1500, -150, 240, 415},
        {451, 1, 0, 0, 0, 0},          // past key 15
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        FollowPoint camera{};
        // The position key 3 uses in place of its own 300 and -30. The case at 70 then heads for
        // 1000 and -1000 and tells the two sources apart.
        camera.x = 1000, camera.y = -1000;
        intro_key_used = -1;
        EXPECT_EQ(race_intro_camera(&camera, c.t, 0), c.result);
        // Past the last key there is no pose to compare; the call only reports the end with 1.
        if (c.result) continue;
        EXPECT_EQ(camera.x, c.x);
        EXPECT_EQ(camera.y, c.y);
        EXPECT_EQ(camera.pitch, c.pitch);
        EXPECT_EQ(camera.distance, c.distance);
        EXPECT_EQ(camera_follow_record.x, c.x);
    }
    // Key 0 after key 1: no span, key 1's values as they are.
    IntroKey k0;
    memcpy(&k0, &keys[0], sizeof k0);
    // Puts key 0 at tick 10, after key 1 at tick 5. The span between them is negative, and
    // dividing by it would give a pose outside both keys.
    k0.time = 10;
    memcpy(&keys[0], &k0, sizeof k0);
    FollowPoint camera{};
    EXPECT_EQ(race_intro_camera(&camera, 0, 0), 0);
    EXPECT_EQ(camera.x, 100);
    EXPECT_EQ(camera.pitch, 16);
    EXPECT_EQ(camera.distance, 401);
    EXPECT_EQ(race_intro_camera(&camera, 0, 4), 1) << "only four tables";
    common_record.intro_keys = nullptr;
    EXPECT_EQ(race_intro_camera(&camera, 0, 0), 1);
}

// The grand prix's panel has two rows, the others three. Kind 7 lies outside the table and gets
// the limit of kind 0.
TEST_F(RaceSetupTest, PauseChoiceWithinKindsLimit) {
    const int8_t limits[7] = {2, 1, 2, 2, 2, 2, 2};
    for (int32_t kind = 0; kind < 8; ++kind) {
        SCOPED_TRACE(kind);
        pause_choice = 0;
        calls.clear();
        pad_records[0].pressed = PAD_UP;
        race_pause_menu(kind);
        EXPECT_EQ(pause_choice, 0);
        pad_records[0].pressed = PAD_DOWN;
        for (int i = 0; i < 4; ++i) race_pause_menu(kind);
        EXPECT_EQ(pause_choice, kind < 7 ? limits[kind] : 2);
        // A move sounds once, and a press against either end makes no sound: UP on the first row
        // and the presses beyond the last must add none, so the sounds equal the rows moved.
        int moves = 0;
        for (const auto &s : calls) moves += s == "play_se(0)";
        EXPECT_EQ(moves, pause_choice);
    }
    // With a player's car on port 0 only, the panel makes that pad active at full level, leaves
    // the other inactive and stops a motor pattern still running on it.
    player_cars[0].flags = 0x110;
    pad_motors[1].pattern_a = 5;
    race_pause_menu(0);
    EXPECT_EQ(pad_records[0].force_active, 1);
    EXPECT_EQ(pad_records[0].force_level, 15);
    EXPECT_EQ(pad_records[1].force_active, 0);
    EXPECT_EQ(pad_motors[1].pattern_a, 0);
}

// Each choice leads either to a new job, written as mode.state, or to race_finish, which leaves
// the job to that routine. The choice is held to the panel's rows: 5 and -3 both give the last
// row's job.
TEST_F(RaceSetupTest, LeavingByKindAndChoice) {
    struct Case {
        int32_t kind, choice;
        const char *job; // mode.state, or the call made
    } cases[] = {
        {0, 1, "1.52"}, {0, 2, "1.23"}, {1, 1, "race_finish"}, {1, 2, "1.3"},  {2, 1, "1.37"},
        {2, 2, "1.23"}, {3, 1, "1.37"}, {3, 2, "1.23"},        {4, 1, "1.25"}, {4, 2, "1.23"},
        {5, 1, "1.81"}, {5, 2, "1.23"}, {6, 1, "1.81"},        {6, 2, "1.23"},
        {9, 1, "1.52"}, // a kind outside 0-6 is kind 0
        {0, 5, "1.23"}, // a choice past the panel's rows is its last row
        {6, -3, "1.23"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.choice);
        calls.clear();
        job_mode = job_state = 0;
        // A leftover argument, which must be 0 once a new job is set; otherwise the next job would
        // start with it.
        job_arg = 4;
        pause_choice = (int8_t)c.choice;
        race_phase = 2;
        TotalRaceTime = 1000;
        SelectionState.last_place = 3;
        order_slots[0].progress = 5000;
        race_leave(c.kind);
        const std::string got = calls.empty() ? N(job_mode) + "." + N(job_state) : Joined();
        EXPECT_EQ(got, c.job);
        EXPECT_EQ(race_phase, 6);
        EXPECT_EQ(TotalRaceTime, -1);
        if (calls.empty()) {
            EXPECT_EQ(job_arg, 0);
        }
        EXPECT_EQ(SelectionState.last_place, c.kind == 1 ? 9 : 0) << "the place value";
        // Leaving a grand prix takes one lap off the leader's progress, 5000 - 3001 = 1999, and
        // sets the last place to 9. In the other kinds the progress stays and the place becomes 0.
        EXPECT_EQ(order_slots[0].progress, c.kind == 1 ? 5000 - 3001 : 5000);
    }
    // Continue only fades the panel out.
    pause_choice = 0;
    // The negative half of the rule: continuing may start the fade of 30 but must not touch the
    // phase or the time, or the race could not go on.
    race_phase = 2;
    screen_fade = 0;
    TotalRaceTime = 1000;
    race_leave(1);
    EXPECT_EQ(screen_fade, 30);
    EXPECT_EQ(race_phase, 2);
    EXPECT_EQ(TotalRaceTime, 1000);
}

// A car's sound set comes from its row of team, maker and car: normally the maker, for car 19 the
// maker + 4, and 8 for the car of team 2 and maker 0. An index past the rows gives 0.
TEST_F(RaceSetupTest, EngineSoundPlanByKindAndSide) {
    const uint8_t rows[4][3] = {{0, 1, 5}, {1, 2, 19}, {2, 0, 39}, {3, 3, 39}};
    for (int i = 0; i < 4; ++i) memcpy(SelectionRows[i], rows[i], 3);
    // Differs from row 0's maker 1, so the expected set 1 proves that the row is used and not the
    // menu's current maker.
    SelectedMakerIndex = 2;
    EXPECT_EQ(car_sound_set(0), 1);
    EXPECT_EQ(car_sound_set(1), 6) << "car 19: maker + 4";
    EXPECT_EQ(car_sound_set(2), 8) << "placeholder car of team 2, maker 0";
    EXPECT_EQ(car_sound_set(3), 0);
    EXPECT_EQ(car_sound_set(8), 0);
    struct Case {
        uint16_t kind;
        int16_t side;
        // s1 is the player's own car and s2 the second player's, which is -1 in the kinds for one
        // player. On link side 0 they come from rows 2 and 3, giving 8 and 0; on side 1, and
        // without a side, from rows 0 and 1.
        int32_t banks, engine, s1, s2, s3, two;
    } cases[] = {
        {0, -1, 5, 1, 1, -1, -1, 0}, {2, -1, 5, 1, 1, 6, -1, 1}, {3, -1, 5, 1, 1, 6, -1, 1},
        {4, 1, 5, 1, 1, 6, -1, 1},   {4, -1, 5, 1, 1, 6, -1, 1}, {4, 0, 5, 1, 8, 0, -1, 1},
        {6, -1, 5, 1, 1, -1, 3, 0},  {1, -1, 4, 0, 1, -1, 0, 0}, {5, -1, 4, 0, 1, -1, 0, 0},
        {12, -1, 5, 1, 1, -1, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " side " << c.side);
        GameModeType = c.kind;
        link_side = c.side;
        // Fills the record with a value no row expects, so each checked word must really be
        // written in each case.
        memset(&SoundRecord, 0x11, sizeof SoundRecord);
        common_record.race_bank_row = -7;
        for (int32_t &e : common_record.engine_files) e = -7;
        race_sound_setup();
        // The race loader's words: the voice bank of the phrase table (row 5
        // for table 1, row 4 for table 0) and the three sets as engine files.
        EXPECT_EQ(common_record.race_bank_row, c.engine ? 5 : 4);
        EXPECT_EQ(common_record.engine_files[0], c.s1);
        EXPECT_EQ(common_record.engine_files[1], c.s2);
        EXPECT_EQ(common_record.engine_files[2], c.s3);
        EXPECT_EQ(SoundRecord.race_bank_count, c.banks);
        EXPECT_EQ(SoundRecord.phrases.selector, c.engine);
        EXPECT_EQ(SoundRecord.engine_sets[0], c.s1);
        EXPECT_EQ(SoundRecord.engine_sets[1], c.s2);
        EXPECT_EQ(SoundRecord.engine_sets[2], c.s3);
        EXPECT_EQ(SoundRecord.two_player, c.two);
    }
}

TEST_F(RaceSetupTest, LoadingJobSetUps) {
    struct Result {
        uint16_t kind;
        const char *rows;
        uint16_t next;
    } results[] = {
        {0, "time_attack_race_rows", 0x0136}, {1, "grand_prix_race_rows", 0x0130},
        {2, "versus_race_rows", 0x013A},      {3, "versus_race_rows", 0x013A},
        {4, "serial_link_race_rows", 0x013E}, {5, "", 0x0103},
        {6, "extra_trial_race_rows", 0x0153}, {7, "", 0x0103},
        {200, "", 0x0103},
    };
    for (const Result &r : results) {
        SCOPED_TRACE(r.kind);
        calls.clear();
        GameModeType = r.kind;
        // Leftovers again, so the frame count, the vsync target and the finished transition must
        // be set by each call, also for the kinds that have no result rows.
        ModeFrame = 9;
        vsync_target = 0;
        screen_transition.state = TRANSITION_NONE;
        setup_race_results();
        std::string expected = "setup_screen_env(0,0,0,2) sound_free_race_banks";
        if (*r.rows) expected += std::string(" ") + r.rows;
        EXPECT_EQ(Joined(), expected);
        EXPECT_EQ(setup_next_job, r.next);
        EXPECT_EQ(ModeFrame, 0);
        EXPECT_EQ(vsync_target, 128);
        EXPECT_EQ(screen_transition.state, TRANSITION_DONE);
    }

    // The rows go after the cars that a retry races again (mark 0), not at
    // the end of the screen pools where the cars were loaded; a cursor
    // already past the mark stays.
    for (const int32_t pools_end : {1000, 9000}) {
        GameModeType = 0;
        work_marks[0] = work_base + 5000;
        cd_read_ptr = work_base + pools_end;
        // Cleared before the call: a run in which the rows were not set up would otherwise pass on
        // the cursor recorded by an earlier call.
        rows_cursor = nullptr;
        setup_race_results();
        EXPECT_EQ(rows_cursor, work_base + (pools_end < 5000 ? 5000 : pools_end)) << pools_end;
    }

    // The job for each menu mode from 0 to 9. A mode past the table gets 0x0131, the same as modes
    // 1 and 9, and only mode 5 resets the card dialog's kind.
    const uint16_t modes[10] = {0x0105, 0x0131, 0x0137, 0x0127, 0x0149, 0x0147, 0x0201, 0x014E, 0x013B, 0x0131};
    for (uint16_t m = 0; m < 10; ++m) {
        menu_mode = m;
        card_dialog_kind = 3;
        setup_mode_entry();
        EXPECT_EQ(setup_next_job, modes[m]) << m;
        EXPECT_EQ(card_dialog_kind, m == 5 ? 0 : 3) << m;
    }
    menu_mode = 0x7FFF;
    setup_mode_entry();
    EXPECT_EQ(setup_next_job, 0x0131);

    calls.clear();
    // Not the defaults the screen opens with, so the team 2 and maker 0 expected below prove that
    // the choice is set anew, in the globals and in the player's row.
    SelectedTeamIndex = 0, SelectedMakerIndex = 3;
    screen_fade = 5, ModeFrame = 5;
    message_record.entry = 0, message_record.state11 = 7;
    setup_team_choice();
    const std::string joined = Joined();
    const std::string start = "setup_screen_env(0,0,0,2) icon(0,-2,0,0) icon(1,-2,0,0) icon(2,-2,0,0) icon(3,-2,0,0)";
    // Only parts of the log are fixed: how it starts, that the sequence starts somewhere, and that
    // the widget directly follows the area. Other entries may lie between them.
    EXPECT_EQ(joined.substr(0, start.size()), start);
    EXPECT_NE(joined.find("seq_start(0)"), std::string::npos);
    EXPECT_NE(joined.find("area(0,12,304,296,88,0,0) widget(0,12,72,240,32,0,0,4,2,0)"), std::string::npos);
    EXPECT_EQ(SelectedTeamIndex, 2);
    EXPECT_EQ(SelectionRows[0][0], 2);
    EXPECT_EQ(SelectedMakerIndex, 0);
    EXPECT_EQ(message_record.entry, 1);
    EXPECT_EQ(message_record.state11, 0);
    EXPECT_EQ(setup_next_job, 0x0108);
    EXPECT_EQ(screen_fade, 0);
    EXPECT_EQ(ModeFrame, 0);

    calls.clear();
    // The first case of the grid test: slot 4 then gets the player's team 2. SetUp has zeroed that
    // slot, so finding 2 there shows that the grid was filled.
    SelectionRows[0][0] = 2, SelectionRows[0][1] = 2;
    player_cars[0].spare12 = 5;
    init_car_show();
    EXPECT_EQ(player_cars[0].spare12, 0) << "car 0 reset";
    EXPECT_EQ(Joined(), "setup_draw_context(5) reset_job_counters setup_course_camera(1) "
                        "init_report_window widget(0,24,88,68,32,0,0,1,0,83) widget(1,116,88,28,32,5,0,1,0,55) "
                        "widget(2,116,128,28,32,5,0,1,0,56) init_track_grid");
    EXPECT_EQ(player_cars[0].yaw, 2560);
    EXPECT_EQ(player_cars[0].y, 10);
    EXPECT_EQ(player_cars[0].z, 308);
    EXPECT_EQ(setup_next_job, 0x0122);
    EXPECT_EQ(SelectionRows[4][0], 2) << "the grid was set up";

    // The next job by kind. Kinds 2 and 3 share one, so do 1 and 5, and kind 7 falls back to kind
    // 0's 309.
    const uint16_t races[8] = {309, 303, 294, 294, 282, 303, 338, 309};
    for (uint16_t kind = 0; kind < 8; ++kind) {
        GameModeType = kind;
        NumCars = 2;
        race_init_with_next_job();
        EXPECT_EQ(setup_next_job, races[kind]) << kind;
    }
}

// Values outside their ranges must neither stop the start nor pick a wrong entry. A kind past 6
// counts as 0; a course outside the table gets the far colour with red 0; the lap count is held to
// 1 to 10 where the player chooses it, so 11 gives 10 and -40 gives 1.
TEST_F(RaceSetupTest, OutOfRangeKindsCoursesAndLaps) {
    struct Case {
        uint16_t kind;
        int16_t course;
        int32_t laps_before, laps;
        int32_t far_r, time;
    } cases[] = {
        {7, 1, 3, 3, 55, 54000},       // kind 0: the record's three laps
        {65535, 0, 3, 3, 50, 54000},
        {2, -1, 0, 1, 0, 54000},       // laps held to 1..10; the last far colour
        {2, 12, 11, 10, 0, 54000},
        {3, 8, 7, 7, 0, 54000},
        {2, 11, -40, 1, 0, 54000},
        {6, 32767, 99, 3, 0, 18000},   // kind 6 takes the record's lap count
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.course << " " << c.laps_before);
        calls.clear();
        GameModeType = c.kind;
        CourseIndex = c.course;
        NumLaps = c.laps_before;
        NumCars = 2;
        race_setup();
        EXPECT_EQ(NumLaps, c.laps);
        EXPECT_EQ(scene_far_colour[0], c.far_r);
        EXPECT_EQ(RaceTimeRemaining, c.time);
        if (c.kind > 6) {
            // The third entry, after DrawSync and the button layouts. It shows that the kind is
            // already replaced by 0 when race_init gets it, and not only inside it.
            EXPECT_EQ(calls.at(2), "race_init(0)");
        }
        init_soundtrack(0, 0); // no read past the track tables
        race_sound_setup();
        race_init_with_next_job();
        if (c.kind > 6) {
            EXPECT_EQ(setup_next_job, 309);
        }
    }
    // A grand prix on a course past its track table keeps the track number.
    GameModeType = 1;
    // Team 0 has a table row, so the course alone is out of range. The 5 planted below must
    // survive both a course one past the end and a negative one.
    SelectedTeamIndex = 0;
    CourseIndex = 8;
    SoundRecord.track_number = 5;
    init_soundtrack(0, 0);
    EXPECT_EQ(SoundRecord.track_number, 5);
    CourseIndex = -3;
    init_soundtrack(0, 0);
    EXPECT_EQ(SoundRecord.track_number, 5);
}

} // namespace
