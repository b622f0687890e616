// The race's recorded input (see the header): the storage laid out by
// recording type, the car-state save that starts recording, and the set-up
// that selects the buffers for a race or puts the saved cars back for its
// replay. The replay files restore the storage and the words, so every use
// here stays inside the storage and inside the selected type.
#include "game/race/replay_input.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "game/race/race_control.h"
#include "nubo/nubo_log.h"

extern "C" {
alignas(16) uint8_t ReplayStorage[REPLAY_STORAGE_BYTES];
car_record *car_save_areas[REPLAY_SAVE_AREAS];
uint32_t replay_input_mode;
uint32_t replay_input_frame;
uint32_t replay_input_length;
car_control *replay_input_buffers[REPLAY_INPUT_SLOTS];
int32_t saved_race_phase;
}

namespace {

// A type's buffers: its slots' arrays of records, each `stride` records
// apart from the start of the storage, then its save areas.
struct RecordingType {
    uint32_t frames;
    int32_t slots;
    uint32_t stride;
    int32_t areas;
};
constexpr RecordingType kTypes[3] = {
    {3600, 1, 3600, 8},  // one player
    {2700, 2, 2701, 4},  // two players: each slot with a spare record
    {900, 4, 901, 4},    // link battle
};

constexpr size_t AreasOffset(const RecordingType &t) { return (size_t)t.slots * t.stride * sizeof(car_control); }
static_assert(AreasOffset(kTypes[0]) + 8 * sizeof(car_record) <= REPLAY_STORAGE_BYTES, "one-player layout");
static_assert(AreasOffset(kTypes[1]) + 4 * sizeof(car_record) == REPLAY_STORAGE_BYTES, "two-player layout");
static_assert(AreasOffset(kTypes[2]) + 4 * sizeof(car_record) <= REPLAY_STORAGE_BYTES, "link layout");
static_assert(AreasOffset(kTypes[0]) % 8 == 0 && AreasOffset(kTypes[1]) % 8 == 0 && AreasOffset(kTypes[2]) % 8 == 0,
              "save areas hold pointers");

struct ReplayInputState {
    int32_t type;  // the type selected last; -1 before the first race
};
ReplayInputState g_replay = {-1};

// The save area, when it lies inside the storage, aligned as a car record,
// with a whole record behind it (a replay file can point the areas anywhere).
uint8_t *SaveArea(int32_t i) {
    const uintptr_t p = (uintptr_t)car_save_areas[i], base = (uintptr_t)ReplayStorage;
    if (p < base || p - base > REPLAY_STORAGE_BYTES - sizeof(car_record) || p % alignof(car_record) != 0)
        return nullptr;
    return ReplayStorage + (p - base);
}

// Cars to copy between race_cars and the save areas: the car count, at most
// the selected type's areas.
int32_t SavedCars() {
    if (g_replay.type < 0) return 0;
    const int32_t areas = kTypes[g_replay.type].areas;
    return NumCars < areas ? NumCars : areas;
}

} // namespace

extern "C" uint32_t replay_input_end(void) {
    if (g_replay.type < 0) return 0;
    const uint32_t frames = kTypes[g_replay.type].frames;
    return replay_input_length < frames ? replay_input_length : frames;
}

extern "C" void race_replay_setup(int32_t type, int32_t mode) {
    replay_input_frame = 0;
    replay_input_mode = (uint32_t)mode;
    if (mode == REPLAY_INPUT_PLAY) {
        const int32_t n = SavedCars();
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t *area = SaveArea(i);
            car_record *car = race_cars[i];
            if (!area || !car) continue;
            memcpy(car, area, sizeof *car);
            if (car->flags > 16) car->flags &= 0xFF;
        }
        return;
    }
    if (type < 0 || type > 2) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "recording type %d does not exist: the one-player type is used", (int)type);
        type = REPLAY_TYPE_ONE_PLAYER;
    }
    const RecordingType &t = kTypes[type];
    g_replay.type = type;
    car_control *const records = (car_control *)ReplayStorage;
    for (int32_t s = 0; s < REPLAY_INPUT_SLOTS; ++s) replay_input_buffers[s] = s < t.slots ? records + s * t.stride : nullptr;
    car_record *const areas = (car_record *)(ReplayStorage + AreasOffset(t));
    for (int32_t i = 0; i < REPLAY_SAVE_AREAS; ++i) car_save_areas[i] = i < t.areas ? areas + i : nullptr;
    replay_input_length = t.frames;
    saved_race_phase = 0;
}

extern "C" void save_car_states(void) {
    if (replay_input_mode != REPLAY_INPUT_OFF) return;
    saved_race_phase = race_phase;
    const int32_t n = SavedCars();
    for (int32_t i = 0; i < n; ++i) {
        uint8_t *area = SaveArea(i);
        if (area && race_cars[i]) memcpy(area, race_cars[i], sizeof(car_record));
    }
    replay_input_mode = REPLAY_INPUT_RECORD;
}
