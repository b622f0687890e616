// Checks of the values a replay file brings into the game. A replay file is
// outside input: every value from it that the game uses as an index, a
// count, a shift or a divisor is checked here before the game sees it. These
// are this program's own rules, a row per field with the range and the part
// of the game that relies on it; where the game already checks a word when
// it comes from a memory card or over the link, the same check is used.
//
// The rows that need only the file are checked before a loaded replay is
// applied; the saved cars and track objects are checked against the course
// and cars the replay has loaded, before they are put back.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <initializer_list>

#include "frontend/replay_record.h"
#include "game/core/game_words.h"
#include "game/core/pack_file.h"
#include "game/race/car_params.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/link_battle.h"
#include "game/race/track_objects.h"
#include "game/render3d/view_record.h"
#include "game/saves/save_data.h"
#include "game/ui/selection_rows.h"

namespace {

// A rule beyond a plain range: true when the block's bytes pass.
typedef bool (*CheckRule)(const uint8_t *bytes, uint32_t size, const ReplayRecord &record);

// One checked field: `count` values of `width` bytes (1 unsigned, 2 and 4
// signed) from `offset` of the block, each in lo..hi; or a rule of its own.
struct CheckRow {
    const char *block;
    uint32_t offset;
    uint32_t width;
    uint32_t count;
    int64_t lo, hi;
    CheckRule rule;
    const char *field;     // the name a warning gives
    const char *reason;    // what in the game relies on the range
};

int64_t ReadValue(const uint8_t *p, uint32_t width) {
    switch (width) {
    case 1: return p[0];
    case 2: {
        int16_t v;
        memcpy(&v, p, sizeof v);
        return v;
    }
    default: {
        int32_t v;
        memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

int32_t Word32(const uint8_t *p) { return (int32_t)ReadValue(p, 4); }

// The bytes of a block inside a record, and their number; null for a block
// that has no checked rows.
const uint8_t *BlockBytes(const ReplayRecord &r, const char *name, uint32_t *size) {
    for (int i = 0; i < REPLAY_SETUP_BLOCK_COUNT; ++i)
        if (strcmp(replay_setup_variables[i].name, name) == 0) {
            *size = replay_setup_variables[i].size;
            return r.setup[i];
        }
    for (int i = 0; i < REPLAY_STATE_BLOCK_COUNT; ++i)
        if (strcmp(replay_state_variables[i].name, name) == 0) {
            *size = replay_state_variables[i].size;
            return r.state[i];
        }
    struct Fixed {
        const char *name;
        const void *bytes;
        uint32_t size;
    };
    const Fixed fixed[] = {
        {"SavedRaceState", &r.saved_race_state, sizeof r.saved_race_state},
        {"ReplayLength", &r.replay_length, sizeof r.replay_length},
        {"SnapshotOffsets", r.snapshot_offsets, sizeof r.snapshot_offsets},
        {"RaceContext", r.race_context, sizeof r.race_context},
    };
    for (const Fixed &f : fixed)
        if (strcmp(f.name, name) == 0) {
            *size = f.size;
            return static_cast<const uint8_t *>(f.bytes);
        }
    *size = 0;
    return nullptr;
}

int32_t SetupWord(const ReplayRecord &r, const char *name) {
    uint32_t size = 0;
    const uint8_t *bytes = BlockBytes(r, name, &size);
    return bytes ? (int32_t)ReadValue(bytes, size < 4 ? size : 4) : 0;
}

// ---- rules ----

bool SelectionRowsRule(const uint8_t *bytes, uint32_t size, const ReplayRecord &) {
    for (uint32_t at = 0; at + 4 <= size; at += 4)
        if (!selection_row_valid(bytes + at)) return false;
    return true;
}

bool SelectionStateRule(const uint8_t *bytes, uint32_t, const ReplayRecord &) {
    SelectionRecord record;
    memcpy(&record, bytes, sizeof record);
    return selection_record_fault(&record) == nullptr;
}

// The link data's rule for a car slot's colour set and emblem choice.
constexpr int32_t kColourSets = 16;   // 0 the car's own colours, 1..16 colour choices 0..15
constexpr int32_t kEmblemLimit = 26;  // 2 + the emblem file's 25 pictures - 1
bool CourseChoicesRule(const uint8_t *bytes, uint32_t size, const ReplayRecord &) {
    for (uint32_t at = 0; at + 4 <= size; at += 4) {
        const int64_t colour = ReadValue(bytes + at, 2), emblem = ReadValue(bytes + at + 2, 2);
        if (colour < 0 || colour > kColourSets || emblem > kEmblemLimit) return false;
    }
    return true;
}

// The link data's rule for an entry byte.
bool LinkEntriesRule(const uint8_t *bytes, uint32_t size, const ReplayRecord &) {
    for (uint32_t i = 0; i < size; ++i)
        if (bytes[i] != LINK_ENTRY_ACCEPTING && bytes[i] != LINK_ENTRY_ACCEPTED && bytes[i] != LINK_ENTRY_NONE)
            return false;
    return true;
}

// 2..4 in a link battle; 0 before the first link battle of a run.
bool LinkPlayerCountRule(const uint8_t *bytes, uint32_t, const ReplayRecord &) {
    const int64_t n = ReadValue(bytes, 2);
    return n == 0 || (n >= 2 && n <= 4);
}

// The frames the recording type of the race's game kind holds.
bool ReplayLengthRule(const uint8_t *bytes, uint32_t, const ReplayRecord &r) {
    static const int64_t kFrames[] = {3600, 3600, 2700, 2700, 900, 2700, 3600};   // by game kind 0..6
    const int32_t kind = SetupWord(r, "GameModeType");
    if (kind < 0 || kind > 6) return false;
    const uint32_t length = (uint32_t)Word32(bytes);
    return length <= kFrames[kind];
}

// -1, or the start of a whole car record inside the storage, aligned as one.
bool SnapshotOffsetsRule(const uint8_t *bytes, uint32_t size, const ReplayRecord &) {
    for (uint32_t at = 0; at + 4 <= size; at += 4) {
        const int32_t offset = Word32(bytes + at);
        if (offset == -1) continue;
        if (offset < 0 || offset > REPLAY_SAVE_AREA_LAST || offset % alignof(car_record) != 0) return false;
    }
    return true;
}

// The stars' brightness ramp: its length divides the steps left, which run
// down from it; the brightness and its ends are 0..256.
constexpr int32_t kRampStepsMax = 4096;
constexpr int32_t kStarLevelFull = 256;
bool StarRampRule(const uint8_t *bytes, uint32_t, const ReplayRecord &) {
    const int32_t steps = Word32(bytes), left = Word32(bytes + 4), start = Word32(bytes + 8), end = Word32(bytes + 12),
                  level = Word32(bytes + 24);
    if (steps < 0 || steps > kRampStepsMax || left < 0 || left > steps) return false;
    for (int32_t v : {start, end, level})
        if (v < 0 || v > kStarLevelFull) return false;
    return true;
}

// The view's rectangle on the 320 x 256 screen.
bool ViewportRule(const uint8_t *bytes, uint32_t, const ReplayRecord &) {
    const int64_t left = ReadValue(bytes, 2), top = ReadValue(bytes + 2, 2), right = ReadValue(bytes + 4, 2),
                  bottom = ReadValue(bytes + 6, 2);
    return left >= 0 && left <= right && right <= VIEW_SCREEN_WIDTH && top >= 0 && top <= bottom &&
           bottom <= VIEW_HEIGHT_EUROPEAN;
}

constexpr uint32_t kViewRecord = 0;   // the view record opens the scratchpad
constexpr int64_t kDetailMax = 15;    // a depth shift; with a drawing mode added it stays below 32

const CheckRow kRows[] = {
    {"GameModeType", 0, 2, 1, 0, 6, nullptr, "GameModeType", "the mode and replay tables by game kind"},
    {"CourseIndex", 0, 2, 1, 0, 7, nullptr, "CourseIndex", "the course tables and file numbers"},
    {"ReverseCourse", 0, 2, 1, 0, 1, nullptr, "ReverseCourse", "the record tables by direction"},
    {"NumLaps", 0, 4, 1, 1, 10, nullptr, "NumLaps", "the lap tables"},
    {"NumCars", 0, 2, 1, 1, 8, nullptr, "NumCars", "race_cars and the save areas"},
    {"SelectionRows", 0, 4, 8, 0, 0, SelectionRowsRule, "SelectionRows", "car file numbers, as from a card"},
    {"PlayerCourseChoices", 0, 4, 4, 0, 0, CourseChoicesRule, "PlayerCourseChoices",
     "colour patches and emblem pictures, as from the link"},
    {"SelectionState", 0, 44, 1, 0, 0, SelectionStateRule, "SelectionState",
     "series, level and row file numbers, as from a card"},
    {"SelectedTeamIndex", 0, 2, 1, 0, 3, nullptr, "SelectedTeamIndex", "the team tables"},
    {"SelectedMakerIndex", 0, 2, 1, 0, 3, nullptr, "SelectedMakerIndex", "the maker tables and music choice"},
    {"SelectedCourseChoice", 0, 2, 1, 0, 15, nullptr, "SelectedCourseChoice", "the course choice tables"},
    {"LinkEntryState", 0, 4, 1, 0, 0, LinkEntriesRule, "LinkEntryState", "the link entry positions, as from the link"},
    {"LinkPlayerCount", 0, 2, 1, 0, 0, LinkPlayerCountRule, "LinkPlayerCount", "the link HUD rows and car views"},
    {"SavedRaceState", 0, 4, 1, 0, 7, nullptr, "SavedRaceState", "the race phases"},
    {"ReplayLength", 0, 4, 1, 0, 0, ReplayLengthRule, "ReplayLength", "the recording type's frames"},
    {"SnapshotOffsets", 0, 32, 1, 0, 0, SnapshotOffsetsRule, "SnapshotOffsets", "the save areas in the storage"},
    {"ModeFrame", 0, 4, 1, 0, INT32_MAX, nullptr, "ModeFrame", "frame counters count up from 0"},
    {"ScreenFrame", 0, 4, 1, 0, INT32_MAX, nullptr, "ScreenFrame", "the flame meshes by frame"},
    {"KvScratchpad", kViewRecord + offsetof(view_record_t, detail_level), 4, 1, 0, kDetailMax, nullptr,
     "view detail level", "the depth shift of the drawing"},
    {"KvScratchpad", kViewRecord + offsetof(view_record_t, mirror_flag), 4, 1, 0, 1, nullptr, "view mirror flag",
     "the mirror view's winding"},
    {"KvScratchpad", kViewRecord + offsetof(view_record_t, viewport), 8, 1, 0, 0, ViewportRule, "view viewport",
     "the drawing's clip rectangle"},
    {"ParticleSystem", 0, 28, 1, 0, 0, StarRampRule, "ParticleSystem star ramp", "the stars' brightness division"},
    {"RaceContext", 0, 2, 8, 0, 7, nullptr, "RaceContext grid order", "the grid places by car number"},
    {"RaceContext", 16, 4, 1, 0, SOUND_BANK_ROWS - 1, nullptr, "RaceContext sound bank row",
     "the sound bank table"},
};

bool RowPasses(const CheckRow &row, const ReplayRecord &r) {
    uint32_t size = 0;
    const uint8_t *bytes = BlockBytes(r, row.block, &size);
    if (!bytes || (uint64_t)row.offset + (uint64_t)row.width * row.count > size) return false;
    bytes += row.offset;
    if (row.rule) return row.rule(bytes, row.width * row.count, r);
    for (uint32_t i = 0; i < row.count; ++i) {
        const int64_t v = ReadValue(bytes + (size_t)i * row.width, row.width);
        if (v < row.lo || v > row.hi) return false;
    }
    return true;
}

bool SegmentOnCourse(int32_t segment) { return segment >= 0 && segment < track_segment_count; }

} // namespace

extern "C" {

const char *replay_check_fields(const ReplayRecord *record) {
    for (const CheckRow &row : kRows)
        if (!RowPasses(row, *record)) return row.field;
    return nullptr;
}

const char *replay_check_cars(const ReplayRecord *record) {
    const int32_t cars = NumCars < (int32_t)REPLAY_CARS ? (int32_t)NumCars : (int32_t)REPLAY_CARS;
    for (int32_t i = 0; i < cars; ++i) {
        const int32_t offset = record->snapshot_offsets[i];
        if (offset < 0 || offset > REPLAY_SAVE_AREA_LAST) continue;
        car_record saved;
        memcpy(&saved, record->storage + offset, sizeof saved);
        if (!SegmentOnCourse(saved.segment)) return "car segment";
        for (int k = 0; k < 4; ++k) {
            if (!SegmentOnCourse(saved.wheel_segments[k])) return "car wheel segment";
            if (!SegmentOnCourse(saved.previous_wheel_segments[k])) return "car previous wheel segment";
        }
        const car_record *live = race_cars[i];
        const int32_t top_gear = live && live->gear_table ? kvcar::GearCount(live) : CPU_GEARS;
        if (saved.gear < 0 || saved.gear > top_gear) return "car gear";
        if (saved.control_slot < 0 || saved.control_slot >= CAR_CONTROL_SLOTS) return "car control slot";
        if (saved.model_set < 0 || saved.model_set > 7) return "car model set";   // 2 x set 0..3 + palette bit
    }
    return nullptr;
}

int32_t replay_track_states_fit(const ReplayRecord *record) {
    const uint32_t count = record->track_object_count;
    if (count > REPLAY_TRACK_OBJECTS_MAX) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        track_object_state s;
        memcpy(&s, record->track_object_states + (size_t)i * sizeof s, sizeof s);
        if (s.active != TRACK_OBJECT_OFF && s.active != TRACK_OBJECT_ON && s.active != TRACK_OBJECT_FINISHED) return 0;
        const int32_t keys = track_objects && i < track_object_count ? track_objects[i].key_count : 0;
        if (s.current_key != 0 && (s.current_key < 0 || s.current_key >= keys)) return 0;
    }
    return 1;
}

} // extern "C"
