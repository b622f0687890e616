// Laps and times of a race (see the header): the player's lap timing with its
// checkpoints and best lap, the voice cues of the laps, the finish with its
// fade and stored times, and the end of a race with the grand prix's result.
// The lap arrays hold ten laps: a lap count from a link peer or a replay
// beyond them still ends the race, but its later laps are not timed.
#include "game/race/race_laps.h"

#include <string.h>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/course.h"
#include "game/race/course_sections.h"
#include "game/race/grand_prix.h"
#include "game/race/race_control.h"
#include "game/race/race_order.h"
#include "game/race/replay_input.h"
#include "game/saves/course_records.h"
#include "game/saves/number_format.h"
#include "game/sound/sound.h"
#include "nubo/nubo_log.h"

extern "C" {
int32_t lap_frames[RACE_LAPS];
int32_t lap_times[RACE_LAPS];
int32_t TotalRaceTime;
int32_t best_lap_time;
int32_t checkpoint_marks[3];
int32_t checkpoint_index;
int32_t split_times[3];
int32_t reference_splits[3];
SplitDisplay split_display;
int32_t lap_cue_flag = -1;
}

namespace {

constexpr int8_t kRequiredPlace[4] = {3, 2, 1, 1};  // by round / 2
constexpr int32_t kRounds = 8;                     // the grand prix's levels 0..7
constexpr int32_t kDefaultLaps = 3;
constexpr int32_t kFinishFade60 = 90;              // frames of the finish's fade
constexpr int32_t kFinishFade50 = 75;
constexpr int32_t kSoundFadeLead = 4;              // the sound is gone 4 frames before the picture
constexpr int32_t kFinalLapZoneTable = 6;          // the course table of the final-lap zone
constexpr int32_t kLapLabel = 2;                   // the split display's label after a lap

// Voice phrases.
constexpr int32_t kPhraseLapsToGo = 9;             // 9 - laps to go: 8, 7, 6
constexpr int32_t kPhraseBestLap = 9;
constexpr int32_t kPhraseFinalLap = 15;
constexpr int32_t kPhraseFinalLapZone = 18;
constexpr int32_t kPhraseFinish = 19;
constexpr int32_t kPhraseFinishFailed = 20;

constexpr int32_t kTimeAttack = 0;
constexpr int32_t kGrandPrix = 1;

// The grand prix's continues left in a round; a round outside 0..7 has none.
int32_t RetriesLeft(int32_t round) {
    if (round < 0 || round >= kRounds) return 0;
    return SelectionState.continues[round];
}

// The ms spread within a frame, so that lap times differ in their last digits.
int32_t FrameSpread() { return video_60hz ? (psx_rand() & 31) : (psx_rand() % 40); }

void StoreCourseTimes(int32_t kind) {
    const int32_t row = course_choice_row(CourseIndex, ReverseCourse);
    if (row < 0) {
        NUBO_LOGW("course %d has no stored times; the race's times are not kept", (int)CourseIndex);
        return;
    }
    if (kind == kTimeAttack) {
        time_attack_course_times[row] = CourseTimes{TotalRaceTime, best_lap_time};
        memcpy(reference_split_rows[row], reference_splits, sizeof reference_splits);
    } else {
        grand_prix_course_times[row] = CourseTimes{TotalRaceTime, best_lap_time};
    }
}

// The last lap is done: the race ends once, with its fade, its voice cue,
// its total time and the course's stored times.
void FinishRace(const car_record *car, int32_t kind, int32_t laps) {
    if (race_phase > 3) return;
    race_phase = 4;
    lap_cue_flag = -1;
    const int32_t fade = video_60hz ? kFinishFade60 : kFinishFade50;
    screen_fade = (int16_t)fade;
    sound_fade(0, fade - kSoundFadeLead);

    const int32_t place = car->place + 1;
    SelectionState.last_place = (uint8_t)place;
    if (kind == kGrandPrix && place > required_place(SelectionState.level)) {
        if (RetriesLeft(SelectionState.level) >= 1) sound_voice_queue(kPhraseFinishFailed, 1);
    } else {
        sound_voice_queue(kPhraseFinish, 1);
    }

    if ((kind != kTimeAttack && kind != kGrandPrix) || place < 1 || place > 8) return;
    const int32_t timed = laps < RACE_LAPS ? laps : RACE_LAPS;
    int64_t total = 0;
    for (int32_t i = 0; i < timed; ++i) total += lap_times[i];
    TotalRaceTime = total > RACE_TIME_CAP ? RACE_TIME_CAP : (int32_t)total;
    if (laps < 1 || laps > RACE_LAPS) {
        NUBO_LOGW("a race of %d laps; its times are not stored", (int)laps);
        return;
    }
    StoreCourseTimes(kind);
}

} // namespace

extern "C" CourseLapRecord course_lap_record(int32_t kind) {
    CourseLapRecord r = {kDefaultLaps, COURSE_NO_TIME, {COURSE_NO_TIME, COURSE_NO_TIME, COURSE_NO_TIME}};
    const int32_t row = course_choice_row(CourseIndex, ReverseCourse);
    if (row < 0) {
        NUBO_LOGW("course %d has no lap count or record; %d laps, no times", (int)CourseIndex, (int)kDefaultLaps);
        return r;
    }
    if (kind == kGrandPrix) {
        r.laps = course_lap_counts[8 + CourseIndex];
        r.best_lap = grand_prix_course_times[row].best_lap;
    } else {
        r.laps = course_lap_counts[CourseIndex];
        r.best_lap = time_attack_course_times[row].best_lap;
    }
    memcpy(r.splits, reference_split_rows[row], sizeof r.splits);
    return r;
}

extern "C" int32_t required_place(int32_t round) {
    if (round < 0 || round >= kRounds) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "grand-prix round %d is outside 0..7; held to it", (int)round);
        round = round < 0 ? 0 : kRounds - 1;
    }
    return kRequiredPlace[round / 2];
}

extern "C" void race_lap_times(car_record *car) {
    const int32_t kind = GameModeType;
    int32_t laps = NumLaps;
    if (laps < 1 || laps > RACE_LAPS) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "a race of %d laps is outside 1..%d: only the laps the lap arrays hold are timed",
                      (int)laps, (int)RACE_LAPS);
        if (laps < 0) laps = 0;
    }
    int32_t lap = car->lap_count;
    const int64_t progress = car_progress(car);

    // This frame of the lap under way.
    if (lap >= 1 && lap <= laps && lap <= RACE_LAPS) {
        int32_t &frames = lap_frames[lap - 1];
        frames = frames < LAP_FRAMES_CAP ? frames + 1 : LAP_FRAMES_CAP;
        const int32_t ms = frames_to_ms(frames, FrameSpread());
        lap_times[lap - 1] = ms > RACE_TIME_CAP ? RACE_TIME_CAP : ms;
        if (kind == kTimeAttack && checkpoint_index >= 0 && checkpoint_index < 3)
            split_times[checkpoint_index] = lap_times[lap - 1];
    }

    if (lap_length > 0 && lap <= laps && lap < INT16_MAX && progress >= (int64_t)lap * lap_length) {
        // A lap is done (or, from lap 0, the race's first crossing of the line).
        const int32_t run = lap;
        car->lap_count = (int16_t)++lap;
        if (run == 0) {
            // Nothing is shown, but the first lap's checkpoints start here, so
            // that it has splits of its own (its best lap would otherwise
            // leave the reference splits of the set-up's zeros).
            checkpoint_index = 0;
        } else {
            const int32_t time = run <= RACE_LAPS ? lap_times[run - 1] : -1;
            checkpoint_index = 0;
            split_display = SplitDisplay{SPLIT_DISPLAY_FRAMES, region_id == 1 ? 0 : kLapLabel, time,
                                         reference_splits[kLapLabel]};
            lap_cue_flag = 0;
            if (time >= 0 && time < best_lap_time) {
                sound_voice_queue(kPhraseBestLap, 0);
                car->best_lap = (int16_t)(run - 1);
                best_lap_time = time;
                if (kind == kTimeAttack) memcpy(reference_splits, split_times, sizeof reference_splits);
            }
        }
        // The after-race replay shows the last lap, the last two on courses 6 and 7.
        const int32_t replay_lap = CourseIndex == 6 || CourseIndex == 7 ? laps - 1 : laps;
        if (lap == replay_lap) save_car_states();
        if (lap > laps) FinishRace(car, kind, laps);
    } else if (kind == kTimeAttack && lap >= 1 && lap <= laps && checkpoint_index >= 0 && checkpoint_index < 3) {
        const int32_t n = checkpoint_index;
        if (progress > checkpoint_marks[n] + (int64_t)(lap - 1) * lap_length) {
            split_display = SplitDisplay{SPLIT_DISPLAY_FRAMES, n + (region_id == 1 ? 1 : 0), split_times[n],
                                         reference_splits[n]};
            checkpoint_index = n + 1;
        }
    }

    if (lap_cue_flag == 0) {
        if (lap == laps) sound_voice_queue(kPhraseFinalLap, 0);
        else if (laps - lap >= 1 && laps - lap <= 3) sound_voice_queue(lap - laps + kPhraseLapsToGo, 0);
        lap_cue_flag = -1;
    }
}

extern "C" void race_final_lap_cue(car_record *car) {
    if (ReverseCourse || (RaceVoiceFlags & FINAL_LAP_CUE)) return;
    if ((int64_t)car_progress(car) < ((int64_t)NumLaps - 1) * lap_length) return;
    if (lookup_course_table(kFinalLapZoneTable, car->segment) != 1) return;
    sound_voice_queue(kPhraseFinalLapZone, 0);
    RaceVoiceFlags = FINAL_LAP_CUE;
}

extern "C" void race_finish(void) {
    sort_race_order(8, 1);
    if (GameModeType == kGrandPrix) {
        record_race_place();
        SelectionState.panel_state = SelectionState.last_place > required_place(SelectionState.level) ? 5 : 4;
    }
    job_mode = 1;
    job_state = 23;
    job_arg = 0;
}
