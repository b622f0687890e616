// The race's data before its first frame (see game/core/loaders.h): the
// recorded input set up, the race scenes' sound banks, the engine banks of
// the player cars or the opponents, then the course scene with its computer
// drivers and racing team. The step byte keeps the chain's place, loader
// phase word 0 the sounds' place, word 1 each bank's read.
#include "game/core/common_record.h"
#include "game/core/course_install.h"
#include "game/core/file_checks.h"
#include "game/core/game_words.h"
#include "game/core/loader_reads.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/work_memory.h"
#include "game/race/race_control.h"
#include "game/race/replay_input.h"
#include "game/sound/sound.h"

using namespace loader_reads;

namespace {

constexpr int32_t kRaceSceneRow = 3;           // the race scenes' first sound-bank row
constexpr int32_t kEngineFirst = 3;            // engine bank f is file f + 3 of the sound group
constexpr int32_t kOpponentEngineFirst = 12;   // the opponents' engines f: file f + 12
constexpr int32_t kOpponentChannel = 2;        // the opponents share channels 2 and 3
constexpr int16_t kLastRaceCourse = 7;         // the epilogue's course has no race scene of its own

// The recording type of each game kind (0 one player, 1 two players, 2 the
// link battle).
constexpr int32_t kReplayType[] = {0, 0, 1, 1, 2, 1, 0};

int32_t ReplayType(int32_t kind) {
    return kind >= 0 && kind < (int32_t)(sizeof kReplayType / sizeof kReplayType[0]) ? kReplayType[kind] : 0;
}

// An engine bank: file `number` of offsets 1 the engine data, 2 the bank's
// header and 3 its body, read at loader_ptr; handed to `open` for `channel`.
int32_t LoadEngineBank(int32_t number, int32_t channel, void (*open)(const EngineBankFiles *)) {
    int32_t &phase = loader_phase[1];
    LoadedFile file;
    if (phase == 0) {
        if (ReadWhole(number, loader_ptr)) phase = 1;
        return 0;
    }
    if (!Arrived(file)) return 0;
    uint8_t *header = file_offset_part(file, 2), *body = file_offset_part(file, 3);
    uint8_t *engine_data = file_offset_part(file, 1);
    const EngineBankFiles bank = {header, body, engine_data, channel, file_rest(file, header), file_rest(file, body),
                                  file_rest(file, engine_data)};
    loader_ptr = After(file);
    open(&bank);
    phase = 0;
    return 1;
}

} // namespace

extern "C" {

int32_t load_car_engine(int32_t file, int32_t channel) {
    if (file < 0) return 1;
    return LoadEngineBank(File(kSoundGroup, file + kEngineFirst), channel, snd_load_car_bank);
}

int32_t load_opponent_engines(int32_t file) {
    if (file < 0) return 1;
    return LoadEngineBank(File(kSoundGroup, file + kOpponentEngineFirst), kOpponentChannel, comcar_sound_load);
}

int32_t load_race_sounds(void) {
    enum : int32_t { kSceneBank = 0, kSecondBank, kFirstEngine, kSecondEngine };
    int32_t &place = loader_phase[0];
    const int32_t *engines = common_record.engine_files;
    switch (place) {
    case kSceneBank:
        if (!load_bank_row(kRaceSceneRow, 0)) return 0;
        place = kSecondBank;
        [[fallthrough]];
    case kSecondBank:
        if (!load_bank_row(common_record.race_bank_row, 0)) return 0;
        place = kFirstEngine;
        [[fallthrough]];
    case kFirstEngine:
        if (!load_car_engine(engines[0], 0)) return 0;
        place = kSecondEngine;
        [[fallthrough]];
    default:
        if (engines[1] >= 0 ? !load_car_engine(engines[1], 1) : !load_opponent_engines(engines[2])) return 0;
        // The banks are in sound RAM: the scene goes over their files.
        loader_phase[0] = loader_phase[1] = 0;
        loader_ptr = cd_read_ptr;
        return 1;
    }
}

int32_t load_race_chain(void) {
    enum : uint8_t { kStart = 0, kSounds, kScene, kDone };
    switch (loader_step) {
    case kStart:
        race_replay_setup(ReplayType(GameModeType), 0);
        race_sound_setup();   // the race-sound words that the sounds' loads read
        loader_step = kSounds;
        [[fallthrough]];
    case kSounds:
        if (!load_race_sounds()) return 0;
        loader_step = kScene;
        [[fallthrough]];
    case kScene: {
        // The epilogue's course races on course 7's scene; the game keeps
        // its own course index.
        const int16_t course = CourseIndex;
        if (CourseIndex > kLastRaceCourse) CourseIndex = kLastRaceCourse;
        const int32_t done = load_course_scene();
        CourseIndex = course;
        if (!done) return 0;
        loader_step = kDone;
        return 1;
    }
    default:
        return 1;
    }
}

int32_t load_race_data(void) {
    if (loader_step == 0) re_init_loader();
    if (!load_race_chain()) return 0;
    static const uint16_t kGridOrder[8] = {1, 2, 3, 4, 5, 6, 7, 0};
    for (int i = 0; i < 8; ++i) common_record.grid_order[i] = kGridOrder[i];
    return 1;
}

} // extern "C"
