// The replay record and the game hooks (see the header). Recording: the
// replay's start takes the storage, the cars' save areas, the race set-up,
// VRAM and the facts of the race; the first frame of the replay takes the
// race state, the seed, the race work ranges, the track objects and the car
// model instances. Playback: the main menu's loop puts a pending replay's
// set-up in place and sends the game through its loading job into the
// replay, where the same two moments put the recorded state back; the end of
// the replay's closing fade gives the player's own set-up back.
#include "frontend/replay_record.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/loaders.h"
#include "game/core/reloc.h"
#include "game/core/scene_setup.h"
#include "game/game_globals.h"
#include "game/race/car_collisions.h"
#include "game/race/car_record.h"
#include "game/race/course_sections.h"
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
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "nubo/vram_shadow.h"
#include "sdk/libgpu.h"

extern "C" {
ReplayRecord replay_recording;
ReplayRecord replay_staging;
ReplayRecord replay_pending;
uint32_t replay_armed;
uint32_t replay_load_pending;
uint32_t replay_playing;
ReplaySetupBackup replay_setup_backup;

const ReplayGameVariable replay_setup_variables[REPLAY_SETUP_BLOCK_COUNT] = {
    {"GameModeType", &GameModeType, sizeof GameModeType},
    {"CourseIndex", &CourseIndex, sizeof CourseIndex},
    {"ReverseCourse", &ReverseCourse, sizeof ReverseCourse},
    {"NumLaps", &NumLaps, sizeof NumLaps},
    {"NumCars", &NumCars, sizeof NumCars},
    {"SelectionRows", SelectionRows, sizeof SelectionRows},
    {"PlayerCourseChoices", PlayerCourseChoices, sizeof PlayerCourseChoices},
    {"SelectionState", &SelectionState, sizeof SelectionState},
    {"SelectedTeamIndex", &SelectedTeamIndex, sizeof SelectedTeamIndex},
    {"SelectedMakerIndex", &SelectedMakerIndex, sizeof SelectedMakerIndex},
    {"SelectedCourseChoice", &SelectedCourseChoice, sizeof SelectedCourseChoice},
    {"CustomEmblemBuffers", CustomEmblemBuffers, sizeof CustomEmblemBuffers},
    {"LinkEntryState", LinkEntryState, sizeof LinkEntryState},
    {"LinkPlayerCount", &LinkPlayerCount, sizeof LinkPlayerCount},
};

const ReplayGameVariable replay_state_variables[REPLAY_STATE_BLOCK_COUNT] = {
    {"ScreenFrame", &ScreenFrame, sizeof ScreenFrame},
    {"ModeFrame", &ModeFrame, sizeof ModeFrame},
    {"TotalRaceTime", &TotalRaceTime, sizeof TotalRaceTime},
    {"RaceTimeRemaining", &RaceTimeRemaining, sizeof RaceTimeRemaining},
    {"RaceVoiceFlags", &RaceVoiceFlags, sizeof RaceVoiceFlags},
    {"CarCollisionGraceTimers", &CarCollisionGraceTimers, sizeof CarCollisionGraceTimers},
    {"PlayerDisplayRpm", PlayerDisplayRpm, sizeof PlayerDisplayRpm},
    {"PlayerThrottleLoad", PlayerThrottleLoad, sizeof PlayerThrottleLoad},
    {"ObjSimLastActiveFrame", ObjSimLastActiveFrame, sizeof ObjSimLastActiveFrame},
    {"TrackObjVisibleFrame", TrackObjVisibleFrame, sizeof TrackObjVisibleFrame},
    {"ParticleSystem", &ParticleSystem, sizeof ParticleSystem},
    {"KvScratchpad", &view_scratch, sizeof view_scratch},
};

const ReplayGameHooks replay_game_hooks = {replay_hook_frame, replay_hook_replay_start, replay_hook_replay_end};
}

// The sizes the block layout gives these variables.
static_assert(sizeof GameModeType == 2 && sizeof CourseIndex == 2 && sizeof ReverseCourse == 2 && sizeof NumLaps == 4 &&
                  sizeof NumCars == 2 && sizeof SelectionRows == 32 && sizeof PlayerCourseChoices == 16 &&
                  sizeof SelectionState == 44 && sizeof SelectedTeamIndex == 2 && sizeof SelectedMakerIndex == 2 &&
                  sizeof SelectedCourseChoice == 2 && sizeof CustomEmblemBuffers == 4224 &&
                  sizeof LinkEntryState == 4 && sizeof LinkPlayerCount == 2,
              "race-setup variables");
static_assert(sizeof ScreenFrame == 4 && sizeof ModeFrame == 4 && sizeof TotalRaceTime == 4 &&
                  sizeof RaceTimeRemaining == 4 && sizeof RaceVoiceFlags == 4 && sizeof CarCollisionGraceTimers == 4 &&
                  sizeof PlayerDisplayRpm == 4 && sizeof PlayerThrottleLoad == 4 &&
                  sizeof ObjSimLastActiveFrame == 120 && sizeof TrackObjVisibleFrame == 128 &&
                  sizeof ParticleSystem == 812 && sizeof view_scratch == 1024,
              "race-state variables");
static_assert((int)REPLAY_STORAGE_SIZE == (int)REPLAY_STORAGE_BYTES && (int)REPLAY_CARS == (int)REPLAY_SAVE_AREAS,
              "replay storage");
static_assert(REPLAY_CAR_RECORD_SIZE == sizeof(car_record), "car record");
static_assert(REPLAY_CAR_LINK_POINTER_0 == offsetof(car_record, params) &&
                  REPLAY_CAR_LINK_POINTER_1 == offsetof(car_record, gear_table),
              "car record link pointers");
static_assert(REPLAY_TRACK_OBJECT_STATE_SIZE == sizeof(track_object_state), "track object state");
static_assert(REPLAY_CAR_MODEL_INSTANCE_SIZE == sizeof(car_lamp_instance) &&
                  (int)REPLAY_CAR_MODEL_INSTANCES == (int)CAR_LAMP_INSTANCES,
              "car model instances");
static_assert(sizeof(common_record) >= 1172, "race work record");
// A car model's element counts A and B: the values of its lamp set's entries
// 1 and 4, at bytes 40 and 112 of the set.
static_assert(offsetof(RelocTripleTable, entries) + 1 * sizeof(RelocTriple) + offsetof(RelocTriple, value) == 40 &&
                  offsetof(RelocTripleTable, entries) + 4 * sizeof(RelocTriple) + offsetof(RelocTriple, value) == 112,
              "model counts");

namespace {

// The race work record's ranges that a replay keeps, in file order.
struct ByteRange {
    uint32_t start, end;
};
constexpr ByteRange kRaceContextRanges[4] = {{0, 80}, {112, 192}, {232, 256}, {1064, 1172}};
constexpr uint32_t kRaceWordOffset = 1068;    // the word a played replay leaves as it was
static_assert(80 + 80 + 24 + 108 == REPLAY_RACE_CONTEXT_SIZE, "race context");

constexpr uint16_t kMenuMode = 1;
constexpr uint16_t kMainMenu = 3;             // job 1.3
constexpr uint16_t kMainMenuLoop = 4;         // job 1.4
constexpr uint16_t kReplayStart = 21;         // job 1.21
constexpr uint16_t kReplayRun = 22;           // job 1.22
constexpr uint16_t kHub = 35;                 // job 1.35
// The hub's load script 10 loads the mode module, the grid's cars, the race
// data and the course of the race-setup variables, and ends in race_setup,
// which names no job: the loading job then enters setup_next_job.
constexpr uint16_t kLoadReplayRace = 10;
constexpr uint16_t kNextReplayStart = 0x0115; // job 1.21

constexpr uint32_t kVramLeft = 320;           // columns below hold the frame buffers
constexpr uint32_t kSegmentHeader = 6;        // u16 y, x, count
constexpr uint64_t kSavedPointBytes = 24;     // per three model elements
constexpr uint32_t kLampSetEntries = 5;       // entries 1 and 4 give the counts
constexpr uint32_t kInstanceWords = 16;       // present, size A, size B, has extra
constexpr uint32_t kExtraBytes = CAR_SPARK_BLOCK_BYTES;
constexpr int kArrays = 16;

uint8_t *RaceWork() { return reinterpret_cast<uint8_t *>(&common_record); }

int32_t CarsToWalk() { return NumCars < (int32_t)REPLAY_CARS ? (int32_t)NumCars : (int32_t)REPLAY_CARS; }

void PutU16(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
uint32_t GetU16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
void PutU32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
uint32_t GetU32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// ---- the race-setup variables and the race work word ----

void SetupToSlots(uint8_t (*slots)[REPLAY_SETUP_SLOT_BYTES]) {
    for (int i = 0; i < REPLAY_SETUP_BLOCK_COUNT; ++i)
        memcpy(slots[i], replay_setup_variables[i].variable, replay_setup_variables[i].size);
}

void SlotsToSetup(const uint8_t (*slots)[REPLAY_SETUP_SLOT_BYTES]) {
    for (int i = 0; i < REPLAY_SETUP_BLOCK_COUNT; ++i)
        memcpy(replay_setup_variables[i].variable, slots[i], replay_setup_variables[i].size);
}

// The player's set-up and race work word back, the loaded replay over: sound
// off and the main menu next.
void EndPlayback() {
    SlotsToSetup(replay_setup_backup.setup);
    memcpy(RaceWork() + kRaceWordOffset, &replay_setup_backup.race_word, sizeof replay_setup_backup.race_word);
    replay_playing = 0;
    replay_armed = 0;
    sound_all_off();
    job_mode = kMenuMode;
    job_state = kMainMenu;
    job_arg = 0;
}

// ---- VRAM ----

// Every run of written pixels right of the frame buffers, row by row, as one
// segment each; nothing at all when they do not fit.
void CaptureVram(ReplayRecord &r) {
    r.vram_length = 0;
    uint8_t *map = nullptr;
    const uint16_t *pixels = Nubo_GpuGetVramShadow(&map);
    if (!pixels || !map) return;
    uint64_t total = 0;
    for (uint32_t y = 0; y < VRAM_HEIGHT; ++y) {
        const uint8_t *row_map = map + (size_t)y * VRAM_WIDTH;
        uint32_t x = kVramLeft;
        while (x < VRAM_WIDTH) {
            if (!row_map[x]) {
                ++x;
                continue;
            }
            const uint32_t start = x;
            while (x < VRAM_WIDTH && row_map[x]) ++x;
            const uint32_t count = x - start;
            const uint64_t bytes = kSegmentHeader + 2ull * count;
            if (total + bytes > REPLAY_VRAM_MAX) {
                r.vram_length = 0;
                return;
            }
            uint8_t *out = r.vram + total;
            PutU16(out, y);
            PutU16(out + 2, start);
            PutU16(out + 4, count);
            const uint16_t *from = pixels + (size_t)y * VRAM_WIDTH + start;
            for (uint32_t i = 0; i < count; ++i) PutU16(out + kSegmentHeader + 2 * i, from[i]);
            total += bytes;
        }
    }
    r.vram_length = (uint32_t)total;
}

// The segments uploaded in order; the walk stops at the first segment that
// does not lie whole inside the stored bytes and inside VRAM right of the
// frame buffers.
void UploadVram(const ReplayRecord &r) {
    const uint64_t length = r.vram_length < (uint32_t)REPLAY_VRAM_MAX ? r.vram_length : (uint32_t)REPLAY_VRAM_MAX;
    uint64_t at = 0;
    while (length - at >= kSegmentHeader) {
        const uint8_t *seg = r.vram + at;
        const uint32_t y = GetU16(seg), x = GetU16(seg + 2), count = GetU16(seg + 4);
        const uint64_t bytes = kSegmentHeader + 2ull * count;
        if (at + bytes > length) break;
        if (y >= VRAM_HEIGHT || x < kVramLeft || count == 0 || x + count > VRAM_WIDTH) break;
        RECT rect = {(int16_t)x, (int16_t)y, (int16_t)count, 1};
        LoadImage(&rect, seg + kSegmentHeader);
        at += bytes;
    }
    DrawSync(0);
}

// ---- the car model instances ----

// The 18 pointer fields of an instance: its model, its sixteen arrays in
// file order (A, B four times, then eight of size B) and its extra.
struct InstancePointers {
    const RelocTripleTable *model;
    uint8_t *arrays[kArrays];
    car_spark *extra;
};

InstancePointers PointersOf(const car_lamp_instance &c) {
    InstancePointers p = {};
    p.model = c.lamp_set;
    for (int k = 0; k < 4; ++k) {
        p.arrays[2 * k] = c.head_points[k];
        p.arrays[2 * k + 1] = c.tail_points[k];
    }
    for (int k = 0; k < 8; ++k) p.arrays[8 + k] = c.brake_points[k];
    p.extra = c.sparks;
    return p;
}

void SetPointers(car_lamp_instance &c, const InstancePointers &p) {
    c.lamp_set = p.model;
    for (int k = 0; k < 4; ++k) {
        c.head_points[k] = p.arrays[2 * k];
        c.tail_points[k] = p.arrays[2 * k + 1];
    }
    for (int k = 0; k < 8; ++k) c.brake_points[k] = p.arrays[8 + k];
    c.sparks = p.extra;
}

bool IsArrayA(int k) { return k < 8 && k % 2 == 0; }

// The array sizes of an instance's model: ((count + 2) / 3) x 24 bytes; false
// without a model.
bool ModelSizes(const car_lamp_instance &c, uint64_t &a, uint64_t &b) {
    a = b = 0;
    if (!c.lamp_set || c.lamp_set->count < kLampSetEntries) return false;
    a = ((uint64_t)c.lamp_set->entries[1].value + 2) / 3 * kSavedPointBytes;
    b = ((uint64_t)c.lamp_set->entries[4].value + 2) / 3 * kSavedPointBytes;
    return true;
}

// Appends pieces to the car buffers while they fit in the block's room.
struct BufferWriter {
    uint8_t *out;
    uint64_t length;
    bool full;
    bool Room(uint64_t bytes) {
        if (!full && length + bytes > REPLAY_CAR_BUFFERS_MAX) full = true;
        return !full;
    }
    void Put(const void *data, uint64_t bytes) {
        if (!Room(bytes)) return;
        if (data) memcpy(out + length, data, bytes);
        else memset(out + length, 0, bytes);
        length += bytes;
    }
};

// ---- the capture ----

// The cars' save areas: their offsets, and in the copy their link pointers
// replaced by the bits that say whether they were the live car's. False when
// a save area lies outside the storage.
bool CaptureSaveAreas(ReplayRecord &r) {
    const uintptr_t base = (uintptr_t)ReplayStorage;
    for (int32_t i = 0; i < CarsToWalk(); ++i) {
        const uintptr_t p = (uintptr_t)car_save_areas[i];
        if (!p) continue;   // the recording type has no area for this car
        if (p < base || p - base > REPLAY_SAVE_AREA_LAST) return false;
        const uint32_t offset = (uint32_t)(p - base);
        r.snapshot_offsets[i] = (int32_t)offset;
        const car_record *live = race_cars[i];
        const void *live_links[2] = {live ? (const void *)live->params : nullptr,
                                     live ? (const void *)live->gear_table : nullptr};
        const uint32_t at[2] = {REPLAY_CAR_LINK_POINTER_0, REPLAY_CAR_LINK_POINTER_1};
        for (int k = 0; k < 2; ++k) {
            void *saved = nullptr;
            memcpy(&saved, r.storage + offset + at[k], sizeof saved);
            if (saved && saved == live_links[k]) r.snapshot_links[i] |= 1u << k;
            memset(r.storage + offset + at[k], 0, sizeof saved);
        }
    }
    return true;
}

void FillInfo(ReplayRecord &r) {
    ReplayInfo &info = r.info;
    const uint32_t kind = GameModeType;
    info.format = REPLAY_FORMAT;
    info.words[REPLAY_INFO_STAMP] = replay_layout_hash();
    info.words[REPLAY_INFO_NTSC] = video_60hz ? 1u : 0u;
    info.words[REPLAY_INFO_MODE_KIND] = kind;
    info.words[REPLAY_INFO_COURSE] = (uint32_t)(int32_t)CourseIndex;
    info.words[REPLAY_INFO_REVERSE] = (uint32_t)(int32_t)ReverseCourse;
    info.words[REPLAY_INFO_CAR] = (uint32_t)SelectionRows[0][0] << 8 | SelectionRows[0][1];
    info.words[REPLAY_INFO_CARS] = NumCars;
    info.words[REPLAY_INFO_RACE_TIME] = kind == 0 || kind == 1 ? (uint32_t)TotalRaceTime : 0xFFFFFFFFu;
    info.words[REPLAY_INFO_REPLAY_MODE] = replay_input_mode;
    replay_race_title(&info, info.title, sizeof info.title);
}

void StartRecording() {
    ReplayRecord &r = replay_recording;
    memset(&r, 0, sizeof r);
    memcpy(r.storage, ReplayStorage, sizeof r.storage);
    r.saved_race_state = (uint32_t)saved_race_phase;
    r.replay_length = replay_input_length;
    for (int32_t &offset : r.snapshot_offsets) offset = -1;
    if (!CaptureSaveAreas(r)) {
        replay_armed = 0;   // this race cannot be saved
        return;
    }
    SetupToSlots(r.setup);
    CaptureVram(r);
    FillInfo(r);
}

void CaptureRaceState() {
    ReplayRecord &r = replay_recording;
    for (int i = 0; i < REPLAY_STATE_BLOCK_COUNT; ++i)
        memcpy(r.state[i], replay_state_variables[i].variable, replay_state_variables[i].size);
    r.seed = Nubo_GetRandSeed();
    uint8_t *context = r.race_context;
    for (const ByteRange &range : kRaceContextRanges) {
        memcpy(context, RaceWork() + range.start, range.end - range.start);
        context += range.end - range.start;
    }
    const uint32_t count = track_object_states && track_object_count <= REPLAY_TRACK_OBJECTS_MAX ? track_object_count : 0;
    r.track_object_count = count;
    if (count) memcpy(r.track_object_states, track_object_states, (size_t)count * REPLAY_TRACK_OBJECT_STATE_SIZE);
    replay_snapshot_car_slots();
    const uint32_t kind = r.info.words[REPLAY_INFO_MODE_KIND];
    r.valid = kind <= 3 || kind == 6 ? 1 : 0;
}

// ---- the playback ----

void StartPlayback() {
    const ReplayRecord &p = replay_pending;
    memcpy(ReplayStorage, p.storage, sizeof p.storage);
    saved_race_phase = (int32_t)p.saved_race_state;
    replay_input_length = p.replay_length;
    UploadVram(p);
    // Every race has switched background clearing off by its last lap (the
    // grand prix's letterbox, the other kinds' start flash), and its replay
    // draws with it off. A loaded replay comes straight from the race's
    // set-up, which leaves it on: each view's environment would then paint
    // the picture over with the background.
    for (DrawBuffer &b : draw_buffer) b.draw_env.isbg = 0;
    for (int32_t i = 0; i < CarsToWalk(); ++i) {
        const int32_t offset = p.snapshot_offsets[i];
        if (offset < 0 || offset > REPLAY_SAVE_AREA_LAST || offset % alignof(car_record) != 0) continue;
        car_save_areas[i] = reinterpret_cast<car_record *>(ReplayStorage + offset);
        const car_record *live = race_cars[i];
        const uint32_t links = p.snapshot_links[i];
        const void *first = live && (links & 1u) ? (const void *)live->params : nullptr;
        const void *second = live && (links & 2u) ? (const void *)live->gear_table : nullptr;
        memcpy(ReplayStorage + offset + REPLAY_CAR_LINK_POINTER_0, &first, sizeof first);
        memcpy(ReplayStorage + offset + REPLAY_CAR_LINK_POINTER_1, &second, sizeof second);
    }
}

void RestoreRaceState() {
    const ReplayRecord &p = replay_pending;
    for (int i = 0; i < REPLAY_STATE_BLOCK_COUNT; ++i)
        memcpy(replay_state_variables[i].variable, p.state[i], replay_state_variables[i].size);
    Nubo_Srand(p.seed);
    const uint8_t *context = p.race_context;
    for (const ByteRange &range : kRaceContextRanges) {
        memcpy(RaceWork() + range.start, context, range.end - range.start);
        context += range.end - range.start;
    }
    if (p.track_object_count == track_object_count && track_object_states &&
        p.track_object_count <= REPLAY_TRACK_OBJECTS_MAX) {
        if (replay_track_states_fit(&p))
            memcpy(track_object_states, p.track_object_states,
                   (size_t)p.track_object_count * REPLAY_TRACK_OBJECT_STATE_SIZE);
        else
            NUBO_LOGW("the replay's track object states do not fit this course's objects: they stay as loaded");
    }
    replay_restore_car_slots();
    memcpy(&replay_recording, &replay_pending, sizeof replay_recording);
}

void ApplyPendingLoad() {
    replay_load_pending = 0;
    if (const char *field = replay_check_fields(&replay_pending)) {
        NUBO_LOGW("the loaded replay's %s is out of range: the replay is not played", field);
        return;
    }
    replay_playing = 1;
    SetupToSlots(replay_setup_backup.setup);
    memcpy(&replay_setup_backup.race_word, RaceWork() + kRaceWordOffset, sizeof replay_setup_backup.race_word);
    SlotsToSetup(replay_pending.setup);
    seq_silence();
    load_script = kLoadReplayRace;
    setup_next_job = kNextReplayStart;
    job_mode = kMenuMode;
    job_state = kHub;
    job_arg = 0;
}

} // namespace

extern "C" {

const char *replay_mode_name(uint32_t kind) {
    switch (kind) {
    case 0: return "Time Attack";
    case 1: return "Grand Prix";
    case 2:
    case 3: return "VS Battle";
    case 4: return "Link Battle";
    case 6: return "Extra Trial";
    default: return "Race";
    }
}

void replay_race_title(const ReplayInfo *info, char *out, size_t size) {
    if (!out || size == 0) return;
    const uint32_t *w = info->words;
    const char *mode = replay_mode_name(w[REPLAY_INFO_MODE_KIND]);
    const char *reverse = w[REPLAY_INFO_REVERSE] ? " reverse" : "";
    const int32_t course = (int32_t)w[REPLAY_INFO_COURSE];
    if (course < 0 || course >= LOADING_COURSES) {
        snprintf(out, size, "%s, course %lld%s", mode, (long long)course + 1, reverse);
        return;
    }
    // The course's name, and its number: its place in the course order, as
    // the course emblems show it (the last course's epilogue has none).
    const char *name = course_name_rows[course];
    const int length = (int)strnlen(name, COURSE_NAME_BYTES);
    int32_t place = -1;
    for (int32_t n = 0; n < (int32_t)sizeof course_order_table; ++n)
        if (course_order_table[n] == course) place = n;
    if (place < 0) snprintf(out, size, "%s, %.*s%s", mode, length, name, reverse);
    else snprintf(out, size, "%s, %.*s %d%s", mode, length, name, (int)place + 1, reverse);
}

void replay_hook_replay_start(void) {
    replay_armed = 1;
    if (replay_playing) StartPlayback();
    else StartRecording();
}

void replay_hook_frame(const ReplayGameHooks *, uint16_t) {
    if (replay_armed) {
        if (job_mode != kMenuMode) return;
        if (job_state == kReplayRun) {
            replay_armed = 0;
            if (replay_playing) RestoreRaceState();
            else CaptureRaceState();
        }
    }
    // The loaded replay's course and cars are in: its saved cars must fit
    // them before the replay's start copies anything.
    if (replay_playing && !replay_armed && job_mode == kMenuMode && job_state == kReplayStart) {
        if (const char *field = replay_check_cars(&replay_pending)) {
            NUBO_LOGW("the loaded replay's %s does not fit the loaded course and cars: the replay ends", field);
            EndPlayback();
            return;
        }
    }
    if (!replay_load_pending || job_mode != kMenuMode) return;
    if (job_state == kReplayStart || job_state == kReplayRun) {
        if (replay_playing) EndPlayback();   // the new load is applied at the main menu
        return;
    }
    if (job_state == kMainMenuLoop) ApplyPendingLoad();
}

int32_t replay_hook_replay_end(void) {
    if (!replay_playing) return 0;
    EndPlayback();
    return 1;
}

void replay_snapshot_car_slots(void) {
    ReplayRecord &r = replay_recording;
    r.car_buffers_length = 0;
    BufferWriter w = {r.car_buffers, 0, false};
    for (const car_lamp_instance &live : car_lamp_instances) {
        uint64_t a = 0, b = 0;
        const bool present = ModelSizes(live, a, b);
        const InstancePointers p = PointersOf(live);
        uint8_t words[kInstanceWords];
        PutU32(words, present ? 1 : 0);
        PutU32(words + 4, (uint32_t)a);
        PutU32(words + 8, (uint32_t)b);
        PutU32(words + 12, p.extra ? 1 : 0);
        w.Put(words, sizeof words);
        car_lamp_instance copy;
        memcpy(&copy, &live, sizeof copy);
        SetPointers(copy, InstancePointers{});
        w.Put(&copy, sizeof copy);
        if (present)
            for (int k = 0; k < kArrays; ++k) w.Put(p.arrays[k], IsArrayA(k) ? a : b);
        if (p.extra) w.Put(p.extra, kExtraBytes);
        if (w.full) return;
    }
    r.car_buffers_length = (uint32_t)w.length;
}

void replay_restore_car_slots(void) {
    const ReplayRecord &r = replay_pending;
    const uint64_t length =
        r.car_buffers_length < (uint32_t)REPLAY_CAR_BUFFERS_MAX ? r.car_buffers_length : (uint32_t)REPLAY_CAR_BUFFERS_MAX;
    uint64_t at = 0;
    for (car_lamp_instance &live : car_lamp_instances) {
        if (length - at < kInstanceWords + sizeof live) return;
        const uint8_t *words = r.car_buffers + at;
        const bool present = GetU32(words) != 0, has_extra = GetU32(words + 12) != 0;
        const uint64_t a = GetU32(words + 4), b = GetU32(words + 8);
        const uint64_t arrays = present ? 4 * a + 12 * b : 0;
        const uint64_t whole = kInstanceWords + sizeof live + arrays + (has_extra ? kExtraBytes : 0);
        if (whole > length - at) return;
        uint64_t live_a = 0, live_b = 0;
        const bool live_model = ModelSizes(live, live_a, live_b);
        const InstancePointers p = PointersOf(live);
        if (live_model && present && a == live_a && b == live_b && (!has_extra || p.extra)) {
            const uint8_t *from = words + kInstanceWords;
            memcpy(&live, from, sizeof live);
            SetPointers(live, p);
            from += sizeof live;
            for (int k = 0; k < kArrays; ++k) {
                const uint64_t size = IsArrayA(k) ? a : b;
                if (p.arrays[k] && size) memcpy(p.arrays[k], from, size);
                from += size;
            }
            if (has_extra) memcpy(p.extra, from, kExtraBytes);
        }
        at += whole;
    }
}

} // extern "C"
