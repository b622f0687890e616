// Race set-up (see the header).
#include "game/core/race_init.h"

#include <stdio.h>
#include <string.h>

#include "frontend/startup.h"
#include "game/core/common_record.h"
#include "game/core/course_fireworks.h"
#include "game/core/file_checks.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/game_globals.h"
#include "game/race/car_road.h"
#include "game/race/camera.h"
#include "game/race/controls.h"
#include "game/race/cpu_setup.h"
#include "game/race/course.h"
#include "game/race/link_battle.h"
#include "game/race/race_control.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/race/replay_input.h"
#include "game/race/vibration.h"
#include "game/render3d/lighting.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/selection_rows.h"
#include "nubo/nubo_log.h"

extern "C" {
// A row serves the player's team; its entry k - 1 gives the team of selection row k. A row holds
// the three other teams, the player's own team, then the three others again, so with the player's
// row each team fields two cars.
const uint8_t grid_order_table[GRID_TEAMS][7] = {
    {3, 2, 1, 0, 3, 2, 1},
    {3, 2, 0, 1, 3, 2, 0},
    {3, 1, 0, 2, 3, 1, 0},
    {2, 1, 0, 3, 2, 1, 0},
};
// The four makers differ from one another; the exchange in init_track_grid relies on that to keep
// the teams' makers distinct.
const uint8_t default_makers[GRID_TEAMS] = {1, 3, 2, 0};
// Track numbers counted from 0, by team and course; init_soundtrack adds 1. Row 2 also serves the
// modes that fall to its default case.
const uint8_t gp_track_tables[GRID_TEAMS][GP_TRACK_COURSES] = {
    {0, 3, 10, 7, 1, 11, 9, 13},
    {0, 8, 6, 2, 1, 11, 9, 13},
    {0, 3, 2, 10, 1, 12, 9, 13},
    {0, 3, 1, 10, 7, 12, 9, 13},
};
int32_t race_counter;
RaceMusicWords race_music;
int32_t mirror_switch;
int32_t mirror_started;
int32_t mirror_offset;
}

namespace {

// A car out of the link battle: not driven, skipped by the race frame, and
// 300 laps behind the start so that it ranks last.
void KeepOutOfRace(car_record *car) {
    // Zero flags also make init_race_pads pass over the car. The other fields of the record keep
    // what they held.
    car->flags = 0;
    car->absent = -1;
    // The product is formed in 64 bits and then narrowed to the field's 32.
    car->course_distance = (int32_t)((int64_t)-300 * lap_length);
}

} // namespace

extern "C" int32_t race_kind_index(void) {
    if (GameModeType < GAME_KINDS) return GameModeType;
    NUBO_LOGW("game kind %u is not a kind of race; taken as kind 0", (unsigned)GameModeType);
    return 0;
}

// Fills race_cars in slot order and sets NumCars for the kind of race. It has to run before the
// cars are set up, since race_init reads both back for kinds 3 and 4.
extern "C" void init_car_slots(int32_t kind) {
    car_record *const p0 = &player_cars[0], *const p1 = &player_cars[1];
    car_record *cars[8] = {};
    uint16_t n = 1;
    switch (kind) {
    case 1:
        n = 8;
        cars[0] = p0;
        for (int i = 1; i < 8; ++i) cars[i] = &cpu_cars[i - 1];
        break;
    case 2:
        n = 2;
        cars[0] = p0;
        cars[1] = p1;
        break;
    case 3:
        // Only this kind takes NumCars as input, cut to 8. With 6 cars the slots hold both player
        // cars and cpu_cars[0] to [3]. The count must be at least 2, as race_init uses n - 2 and n
        // - 1 as grid places.
        n = NumCars > 8 ? 8 : NumCars;
        cars[0] = p0;
        cars[1] = p1;
        for (int i = 2; i < 8; ++i) cars[i] = &cpu_cars[i - 2];
        break;
    case 4:
        n = 4;
        // The player cars take slots 0 and 1 on side 1 and slots 2 and 3 otherwise, so two
        // consoles on different sides give their own cars different slots.
        if (link_side == 1) {
            cars[0] = p0, cars[1] = p1, cars[2] = &cpu_cars[0], cars[3] = &cpu_cars[1];
        } else {
            cars[0] = &cpu_cars[0], cars[1] = &cpu_cars[1], cars[2] = p0, cars[3] = p1;
        }
        break;
    case 5:
        n = 7;
        for (int i = 0; i < 7; ++i) cars[i] = &cpu_cars[i];
        break;
    case 6:
        n = 2;
        cars[0] = p0;
        cars[1] = &cpu_cars[0];
        break;
    default:
        cars[0] = p0;
        break;
    }
    NumCars = n;
    // Slots from n on become null, including those that kind 3 filled above for cars it does not
    // use.
    for (int i = 0; i < 8; ++i) race_cars[i] = i < n ? cars[i] : nullptr;
    race_order_reset();
}

// The table is a signed 32-bit count n followed by n + 1 entries, as the loop includes entry n.
// The signed word at byte 2 of an entry is the source; the results go to bytes 0 and 50 of the
// same entry. Returns a limit derived from the last entry, or `unchanged` when n is negative and
// no entry is converted.
extern "C" int32_t convert_gear_table(uint8_t *table, int32_t unchanged, uint32_t room, int32_t slot) {
    int32_t n;
    memcpy(&n, table, sizeof n);
    // The size is computed in 64 bits so that a huge count cannot wrap round and pass. For n = 5
    // the table needs 4 bytes plus six entries. A room of 0 skips the test.
    if (room != 0 && n >= 0 && 4 + ((uint64_t)n + 1) * GEAR_ENTRY_BYTES > room) {
        // The unsigned comparison turns away negative slots as well as those from 8 up; without a
        // file number the message leaves the package out.
        const int32_t file = (uint32_t)slot < 8 ? car_spec_files[slot] : -1;
        char package[48] = "";
        if (file >= 0) snprintf(package, sizeof package, " (car package file %d)", (int)file);
        fatal_errorf("The car of race slot %d%s cannot race: its gear table names %d gears, more than the %u bytes "
                     "of its parameter record behind the table hold; the car's data was overwritten after it "
                     "was loaded.",
                     (int)slot, package, (int)n, (unsigned)room);
    }
    int32_t limit = unchanged;
    for (int32_t i = 0; i <= n; ++i) {
        uint8_t *entry = table + 4 + (int64_t)GEAR_ENTRY_BYTES * i;
        const int64_t e = file_i16(entry + 2);
        // The divisions truncate one after the other, so their order affects the result. For e =
        // 1000: 3588096000 / 1600 = 2242560, times 256 is 574095360, and / 100000 gives 5740. The
        // first product already exceeds 32 bits, hence the 64-bit e.
        file_put_u16(entry, (uint16_t)(((e * 3588096 / 1600) * 256) / 100000));
        file_put_u16(entry + 50, 0);
        // Only the last entry sets the limit: e = 1000 gives 1168000 / 160 = 7300.
        if (i == n) limit = (int32_t)(e * 1168 / 160);
    }
    return limit;
}

// Builds a car's record from nothing: the clear comes first because it wipes all fields, and the
// car is placed on the grid last. `slot` chooses the selection row and the car package, while
// `grid_index` is only the starting place; the two differ in most kinds of race.
extern "C" void setup_car_record(car_record *car, int32_t slot, int32_t grid_index) {
    memset(car, 0, sizeof *car);
    car->control_slot = (int16_t)slot;
    // The fixed bits keep the flags nonzero even for slot 0, which is how init_race_pads knows a
    // car in use; slot 1 gives 0x111.
    car->flags = (uint16_t)(slot | 0x110);
    car->model_set = (int16_t)(2 * slot);
    // A slot without a selection row borrows the gearbox choice of row 0.
    const int32_t row = slot >= 0 && slot < SELECTION_ROWS ? slot : 0;
    car->manual_gearbox = SelectionRows[row][3] & 1;
    const uint8_t *spec = slot >= 0 && slot < 8 ? car_spec_table[slot] : nullptr;
    ControlledCarWords &w = car->driver.controlled;
    w.control_words[0] = 4;
    w.control_words[1] = 1;
    w.control_words[2] = 4;
    w.control_words[3] = 1;
    w.rate_word = video_60hz ? 120 : 100;
    race_phase = 2;
    if (spec) {
        // The gear table is converted where it lies in the loaded package.
        uint8_t *table = const_cast<uint8_t *>(spec) + CAR_SPEC_GEAR_TABLE;
        // The record keeps pointers into the loaded package rather than a copy, so the package
        // must stay in memory as long as the car is used.
        car->params = spec;
        car->gear_table = table;
        const int32_t limit = file_u16(spec + CAR_SPEC_LIMIT);
        // The limit has a floor of 10000: 8500 becomes 10000, while 12000 stays. A car without a
        // spec gets the same floor below.
        w.spec_limit = limit < 10000 ? 10000 : limit;
        const uint32_t bytes = car_spec_bytes[slot];
        // The comparison keeps the unsigned subtraction from wrapping to a huge room when the
        // package ends before the gear table.
        const uint32_t room = bytes > CAR_SPEC_GEAR_TABLE ? bytes - CAR_SPEC_GEAR_TABLE : 0;
        // The limit passed in is still 0 from the clear above, so a table with a negative count
        // leaves it at 0.
        w.drive_force_limit = convert_gear_table(table, w.drive_force_limit, room, slot);
    } else {
        NUBO_LOGW("race slot %d has no car spec; its car runs without one", (int)slot);
        w.spec_limit = 10000;
    }
    place_car_on_grid(car, grid_index);
}

extern "C" void race_init(int32_t kind) {
    // Kinds that do not set up the second player car leave these flags at 0, so no force from an
    // earlier race carries over to its port in init_race_pads.
    player_cars[1].flags = 0;
    init_car_slots(kind);
    race_counter = 0;
    switch (kind) {
    case 1:
        setup_car_record(&player_cars[0], 0, 7);
        InitComCar(7);
        race_replay_setup(0, 0);
        break;
    case 2:
        setup_car_record(&player_cars[0], 0, 0);
        setup_car_record(&player_cars[1], 1, 1);
        race_replay_setup(1, 0);
        break;
    case 3: {
        const int32_t n = NumCars;
        // The players get the last two grid indices: with 6 cars they are 4 and 5, and InitComCar
        // is given the remaining 4.
        setup_car_record(&player_cars[0], 0, n - 2);
        setup_car_record(&player_cars[1], 1, n - 1);
        InitComCar(n - 2);
        race_replay_setup(1, 0);
        break;
    }
    case 4: {
        // Counts the accepted entrants and hands out grid places without gaps, while a car keeps
        // its slot number. If slots 0, 2 and 3 are accepted they get places 0, 1 and 2, and
        // LinkPlayerCount becomes 3.
        int32_t d = 0;
        const int32_t n = NumCars < 8 ? NumCars : 8;
        for (int32_t i = 0; i < n; ++i) {
            car_record *car = race_cars[i];
            if (!car) continue;
            if (i < 4 && LinkEntryState[i] == LINK_ENTRY_ACCEPTED) {
                setup_car_record(car, i, d);
                ++d;
            } else {
                KeepOutOfRace(car);
            }
        }
        LinkPlayerCount = (int16_t)d;
        race_replay_setup(2, 0);
        break;
    }
    case 5:
        // With both player cars' flags at 0, init_race_pads starts no force on either port.
        memset(&player_cars[0], 0, sizeof player_cars[0]);
        InitComCar(7);
        race_replay_setup(1, 0);
        saved_race_phase = 2;
        break;
    case 6:
        setup_car_record(&player_cars[0], 0, 1);
        InitComCar(1);
        race_replay_setup(0, 0);
        break;
    default:
        setup_car_record(&player_cars[0], 0, 0);
        race_replay_setup(0, 0);
        break;
    }
    TotalRaceTime = 0;
}

// Gives rows 1 to 7 a team, a maker and byte 2 from the player's choice in row 0, which is only
// read. Byte 3, the gearbox choice, is left alone.
extern "C" void init_track_grid(void) {
    const uint8_t s = SelectionRows[0][0], m = SelectionRows[0][1];
    if (s >= GRID_TEAMS) {
        NUBO_LOGW("the player's team %u has no grid order; the grid is left as it is", (unsigned)s);
        return;
    }
    for (int k = 1; k < 8; ++k) {
        const uint8_t team = grid_order_table[s][k - 1];
        // The player's team drives the player's maker, and the team that would have had it takes
        // the maker the player's team gave up. For team 0 with maker 3, team 1 changes from 3 to
        // 1, while teams 2 and 3 keep 2 and 0.
        uint8_t maker = default_makers[team];
        if (team == s) maker = m;
        else if (maker == m) maker = default_makers[s];
        SelectionRows[k][0] = team;
        SelectionRows[k][1] = maker;
        SelectionRows[k][2] = SelectionState.rows[0][2]; // byte 30 of the record
    }
}

// Must follow race_init, whose flags decide which ports get force. Both motors are cleared first,
// so a port without a car is left still.
extern "C" void init_race_pads(void) {
    pad_clear_motor(0);
    pad_clear_motor(1);
    for (int port = 0; port < 2; ++port) {
        if (player_cars[port].flags == 0) continue;
        pad_records[port].force_active = 1;
        dial_set_force(port, 0, 15);
    }
}

extern "C" void init_course_view(void) {
    static const int16_t kLightAngles[3][4] = {{682, 0, 0, 0}, {0, 0, 0, 0}, {682, 1365, 0, 0}};
    static const int32_t kBackColour[3] = {19, 29, 28};
    memcpy(&scene_colour_matrix, &default_colour_matrix, sizeof scene_colour_matrix);
    memcpy(scene_lights.angles, kLightAngles, sizeof scene_lights.angles);
    for (int16_t &length : scene_lights.lengths) length = 4096;
    memcpy(scene_back_colour, kBackColour, sizeof scene_back_colour);
    // A course outside the table takes the last row, so the copy below stays within the table.
    const int32_t row = CourseIndex >= 0 && CourseIndex < COURSE_FAR_COLOUR_ROWS ? CourseIndex
                                                                                 : COURSE_FAR_COLOUR_ROWS - 1;
    if (row != CourseIndex) NUBO_LOGW("course %d has no far colour; the last row's is used", (int)CourseIndex);
    memcpy(scene_far_colour, course_far_colours[row], sizeof scene_far_colour);
    camera_on_car = 1;
    course_view_depth = 5120;
    view_record.depth_word = 0;
    // Course 7 starts emitters 0 to 4 instead of clearing the first effect state; the second is
    // cleared for all courses.
    if (CourseIndex == 7) {
        for (int32_t i = 0; i < 5; ++i) set_active_emitter(i, 6, nullptr, 0);
    } else {
        memset(scene_effect_state[0], 0, sizeof scene_effect_state[0]);
    }
    memset(scene_effect_state[1], 0, sizeof scene_effect_state[1]);
}

extern "C" int32_t init_mirror(void) {
    mirror_offset = -36;
    mirror_switch = 1;
    mirror_started = 0;
    return 1;
}

extern "C" void reset_race_context_words(void) {
    memset(common_record.race_context, 0, sizeof common_record.race_context);
    const int32_t none = -1;
    // This word starts at -1 rather than 0, so it must be written after the clear.
    memcpy(common_record.race_context + 28, &none, sizeof none);
}

namespace {

// Byte 2 of a code's 4-byte cell entry; 0 for a code the tables do not hold.
int32_t CellWidth(int32_t code, int32_t japanese, int32_t font) {
    const WordCellTable *t;
    if (japanese) {
        t = &japanese_word_cells[font & 1];
    } else if (code >= 1024) {
        // Codes from 1024 up are picture cells, numbered from 0 again: 1030 is picture 6. Japanese
        // texts have no such split and use the code as it is.
        t = &word_picture_cells;
        code -= 1024;
    } else {
        t = &word_glyph_cells[font & 1];
    }
    // Testing the upper bound is enough, because centre_word_text stops at the first negative
    // code.
    return code < t->count ? t->cells[code][2] : 0;
}

bool SpecialCar(const uint8_t *row) {
    return row[0] == SPECIAL_CAR_TEAM && row[1] == SPECIAL_CAR_MAKER && row[2] == SPECIAL_CAR;
}

} // namespace

// From text[2] on, the text is pairs of a code and an extra advance, ended by a negative code.
// Cells 12 and 10 wide with extras 1 and 0 make 23, so the text starts 11 left of the centre; an
// empty one starts at the centre. Only text[0] is written, so centring again gives the same
// result.
extern "C" void centre_word_text(WordText *text, int32_t japanese, int32_t font) {
    int32_t width = 0;
    for (const WordText *p = text + 2; p[0] >= 0; p += 2) width += CellWidth(p[0], japanese, font) + p[1];
    text[0] = (int16_t)(WORD_TEXT_CENTRE - width / 2);
}

// Silences sound and reverb, then settles the race's track number and count by mode. An unknown
// course in mode 1 leaves the track number as it was.
extern "C" void init_soundtrack(int32_t info_index, int32_t sub_index) {
    race_music.info_index = info_index;
    race_music.selector = 0;
    race_music.sub_index = sub_index;
    race_music.exit_countdown = -1;
    race_music.idle_counter = 0;
    sound_all_off();
    sound_reverb_off();
    SoundState &s = SoundRecord;
    const int32_t full = all_complete_flag ? 16 : 15;
    const int32_t course = CourseIndex;
    const bool course_ok = course >= 0 && course < GP_TRACK_COURSES;
    if (!course_ok) NUBO_LOGW("course %d has no track of its own; the track number is kept", (int)course);
    switch (GameModeType) {
    case 1:
        if (SelectedTeamIndex < GRID_TEAMS && course_ok) {
            // Team 0 on course 2 reads 10 and so plays track 11.
            s.track_number = 1 + gp_track_tables[SelectedTeamIndex][course];
        }
        s.track_count = 15;
        break;
    case 0:
    case 2:
    case 3:
    case 6:
        s.track_number = 0;
        // The special car in either of the first two selection rows overrides the chosen track.
        s.track_number = SpecialCar(SelectionRows[0]) || SpecialCar(SelectionRows[1]) ? SPECIAL_CAR_TRACK
                                                                                        : s.chosen_track;
        s.track_count = full;
        break;
    case 5:
        s.track_number = 0;
        s.track_count = full;
        break;
    default:
        // The remaining modes, kind 4 among them, take their track from row 2 whatever the team;
        // an unknown course leaves it at 0.
        race_music.selector = -1;
        s.track_number = 0;
        if (course_ok) s.track_number = 1 + gp_track_tables[2][course];
        s.track_count = 0;
        break;
    }
    // Has to follow the switch, which settles the track number.
    race_music.music_track = s.track_number + MUSIC_TRACK_BASE;
    for (int32_t i = 0; i < race_loading_text_count; ++i) {
        centre_word_text(race_loading_texts[i].text, region_id == 1, race_loading_texts[i].font);
    }
}
