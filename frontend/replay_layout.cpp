// The block layout of replay files: the blocks a saved replay holds, in file
// order, and the record sizes and positions they depend on. Capture, restore,
// saving and loading all go by these tables, and the layout stamp is computed
// from them, so a build whose layout differs refuses the files of this one.
#include <stdint.h>

#include "frontend/replay.h"

extern "C" const ReplayBlockRow replay_record_blocks[REPLAY_RECORD_BLOCK_COUNT] = {
    {"ReplayStorage", REPLAY_STORAGE_SIZE},
    {"SavedRaceState", 4},
    {"ReplayLength", 4},                // frames
    {"SnapshotOffsets", 4 * REPLAY_CARS},
    {"SnapshotLinks", 4 * REPLAY_CARS},
    {"rand", 4},
    {"RaceContext", REPLAY_RACE_CONTEXT_SIZE},
    {"TrackObjectStates", REPLAY_TRACK_OBJECT_STATE_SIZE * REPLAY_TRACK_OBJECTS_MAX}, // 44 x n, n up to 1,024
    {"Vram", REPLAY_VRAM_MAX},          // 0 up to this
    {"CarSlotBuffers", REPLAY_CAR_BUFFERS_MAX}, // 0 up to this
};

extern "C" const ReplayBlockRow replay_setup_blocks[REPLAY_SETUP_BLOCK_COUNT] = {
    {"GameModeType", 2},
    {"CourseIndex", 2},
    {"ReverseCourse", 2},
    {"NumLaps", 4},
    {"NumCars", 2},
    {"SelectionRows", 32},
    {"PlayerCourseChoices", 16},
    {"SelectionState", 44},
    {"SelectedTeamIndex", 2},
    {"SelectedMakerIndex", 2},
    {"SelectedCourseChoice", 2},
    {"CustomEmblemBuffers", 4224},
    {"LinkEntryState", 4},
    {"LinkPlayerCount", 2},
};

extern "C" const ReplayBlockRow replay_state_blocks[REPLAY_STATE_BLOCK_COUNT] = {
    {"ScreenFrame", 4},
    {"ModeFrame", 4},
    {"TotalRaceTime", 4},
    {"RaceTimeRemaining", 4},
    {"RaceVoiceFlags", 4},
    {"CarCollisionGraceTimers", 4},
    {"PlayerDisplayRpm", 4},
    {"PlayerThrottleLoad", 4},
    {"ObjSimLastActiveFrame", 120},
    {"TrackObjVisibleFrame", 128},
    {"ParticleSystem", 812},
    {"KvScratchpad", 1024},             // the game's 1 KiB scratchpad area
};

static_assert(REPLAY_RECORD_BLOCK_COUNT + REPLAY_SETUP_BLOCK_COUNT + REPLAY_STATE_BLOCK_COUNT == REPLAY_BLOCK_COUNT);

namespace {

// The record sizes and positions that the stamp covers, in the stamp's order.
constexpr uint32_t kLayoutConstants[] = {
    REPLAY_CAR_RECORD_SIZE,
    REPLAY_STORAGE_SIZE,
    REPLAY_TRACK_OBJECT_STATE_SIZE,
    REPLAY_RACE_CONTEXT_SIZE,
    REPLAY_SETUP_BLOCK_COUNT,
    REPLAY_STATE_BLOCK_COUNT,
    REPLAY_CAR_LINK_POINTER_0,
    REPLAY_CAR_LINK_POINTER_1,
    REPLAY_CAR_MODEL_INSTANCE_SIZE,
    REPLAY_CAR_MODEL_INSTANCES,
    REPLAY_CARS,
};
static_assert(sizeof kLayoutConstants == 44);

uint32_t ChainSizes(const ReplayBlockRow *rows, int count, uint32_t crc) {
    for (int i = 0; i < count; ++i) {
        uint8_t bytes[8] = {}; // the size as an 8-byte little-endian number
        for (int b = 0; b < 4; ++b) bytes[b] = (uint8_t)(rows[i].size >> (8 * b));
        crc = replay_crc32(bytes, sizeof bytes, crc);
    }
    return crc;
}

} // namespace

extern "C" uint32_t replay_layout_hash(void) {
    uint32_t crc = ChainSizes(replay_setup_blocks, REPLAY_SETUP_BLOCK_COUNT, 0);
    crc = ChainSizes(replay_state_blocks, REPLAY_STATE_BLOCK_COUNT, crc);
    uint8_t bytes[sizeof kLayoutConstants];
    for (size_t i = 0; i < sizeof kLayoutConstants / 4; ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + (size_t)b] = (uint8_t)(kLayoutConstants[i] >> (8 * b));
    return replay_crc32(bytes, sizeof bytes, crc);
}
