// The computer cars' rubber band (see the header): the progress order, the
// gaps to the players, the seven-point gap curve with its reductions, the
// blend of the parameter rows, the grand prix's start boost and the rival
// voice cues.
#include "game/race/rubber_band.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/startup.h"
#include "game/core/file_checks.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/course.h"
#include "game/race/cpu_setup.h"
#include "game/race/race_control.h"
#include "game/race/race_frame.h"
#include "game/race/race_order.h"
#include "game/race/replay_input.h"
#include "game/sound/sound.h"

extern "C" {
RubberBandState rubber_band_state;
}

namespace {

// The gap curve: {gap in track units, factor in 1024ths}.
struct CurvePoint {
    int32_t gap, factor;
};
constexpr CurvePoint kGapCurve[7] = {
    {-3000, 0}, {-1000, 800}, {2000, 1024}, {4000, 800}, {6000, 0}, {8000, 1024}, {10000, 0},
};
constexpr int32_t kNearZonesEnd = 4000;   // from here the factor is absolute
constexpr int32_t kLeaderGap = 2000;
constexpr int32_t kLeaderFactor = RUBBER_ABSOLUTE + 1024;

// A computer-driver row: speed, six values kept x 4, six plain values, the
// steering pair, the boost speed.
constexpr int32_t kRowSpeed = 0;
constexpr int32_t kRowScaled = 8;
constexpr int32_t kRowPlain = 20;
constexpr int32_t kRowPair = 32;
constexpr int32_t kRowBoostSpeed = 40;

constexpr int32_t kCueCloseGap = 2000;
constexpr int32_t kCueCloseClear = 6000;
constexpr int32_t kCueLeaderGap = -1499;
constexpr int32_t kCueLeaderClear = -5000;
constexpr int32_t kCueFrames60 = 90;
constexpr int32_t kCueFrames50 = 75;
constexpr int32_t kLastCuePhase = 3;

int32_t CarNumber(const car_record *car) { return car->flags & CAR_FLAG_CONTROL_SLOT; }

int32_t Scaled(const uint8_t *row, int k) { return file_u16(row + kRowScaled + 2 * k); }
int32_t Plain(const uint8_t *row, int k) { return file_u16(row + kRowPlain + 2 * k); }

// slow + (fast - slow) x c / 1024, toward zero.
int32_t Blend(int64_t slow, int64_t fast, int32_t c) { return (int32_t)(slow + (fast - slow) * c / 1024); }

// The slow row of computer car number n: the car record its set-up read.
const uint8_t *SlowRow(int32_t n) { return n >= 1 && n <= CPU_DRIVER_CAR_RECORDS ? cpu_driver_record(n - 1) : nullptr; }

// The effective blend of a factor: an absolute one as it is, any other
// scaled by the car's rubber-band scale.
int32_t Effective(int32_t factor, int32_t scale) {
    return factor > 1024 ? factor - RUBBER_ABSOLUTE : (int32_t)((int64_t)factor * scale / 1024);
}

int32_t Interpolate(int32_t g) {
    for (int k = 0; k + 1 < 7; k++) {
        const CurvePoint p0 = kGapCurve[k], p1 = kGapCurve[k + 1];
        if (g >= p0.gap && g < p1.gap)
            return (int32_t)(p1.factor + (int64_t)(p1.factor - p0.factor) * (g - p1.gap) / (p1.gap - p0.gap));
    }
    return 0;
}

// Picks one of two phrases: a third pick in a row of the same phrase turns
// to the other.
int32_t PickPhrase(int32_t first) {
    SoundState &s = SoundRecord;
    int32_t pick = psx_rand() & 1;
    if (s.rival_picks[0] == s.rival_picks[1] && s.rival_picks[0] == first + pick) pick ^= 1;
    s.rival_picks[1] = s.rival_picks[0];
    s.rival_picks[0] = first + pick;
    return first + pick;
}

void Cue(int32_t first) {
    sound_voice_queue(PickPhrase(first), 0);
    SoundRecord.rival_cue_timer = video_60hz ? kCueFrames60 : kCueFrames50;
}

void RivalCues(const car_record *car, int32_t g) {
    if (replay_input_mode == REPLAY_INPUT_PLAY || race_phase > kLastCuePhase) return;
    SoundState &s = SoundRecord;
    const int32_t n = CarNumber(car);
    if (n < 1 || n > 11) return;
    int32_t &flag = s.rival_cue_flags[n - 1];
    if (g < kCueCloseGap && !flag && s.rival_cue_timer == 0) {
        Cue(RIVAL_PHRASE_CLOSE);
        flag = 1;
    }
    if (g > kCueCloseClear) flag = 0;
    const RubberBandState &st = rubber_band_state;
    const bool leads = race_car_count() >= 2 && n == st.order[0].slot && st.order[1].slot == 0;
    if (leads && g >= kCueLeaderGap && !s.rival_leader_flag && s.rival_cue_timer == 0) {
        Cue(RIVAL_PHRASE_LEADER);
        s.rival_leader_flag = 1;
    }
    if (g < kCueLeaderClear) s.rival_leader_flag = 0;
}

} // namespace

extern "C" int32_t cpu_human_players(void) {
    switch (GameModeType) {
    case 5: return 0;
    case 2:
    case 3:
    case 4: return 2;
    default: return 1;
    }
}

extern "C" int32_t road_speed_value(const car_record *car) {
    if (track_segments == nullptr || track_segment_count <= 0) return 0;
    const int32_t heading = track_segments[track_ring_index(car->segment)].heading;
    return (int32_t)(-(int64_t)quarter_sine(ANGLE_RIGHT - car->heading - heading) * car->speed / 4096);
}

extern "C" void race_progress_order(void) {
    RubberBandState &st = rubber_band_state;
    for (car_record &car : cpu_cars)
        if ((int16_t)car.flags > 0) car.driver.cpu.road_speed = road_speed_value(&car);
    const int32_t players = cpu_human_players();
    for (int p = 0; p < 2; p++) st.road_speed[p] = p < players ? road_speed_value(&player_cars[p]) : 0;
    const int32_t count = race_car_count();
    for (int32_t i = 0; i < 8; i++) {
        car_record *car = i < count ? race_cars[i] : nullptr;
        st.order[i] = ProgressEntry{i, car ? car_progress(car) : INT32_MIN, car};
    }
    // Larger progress first; equal progress keeps the lower index ahead.
    for (int32_t i = 1; i < count; i++) {
        const ProgressEntry e = st.order[i];
        int32_t k = i;
        for (; k > 0 && st.order[k - 1].progress < e.progress; k--) st.order[k] = st.order[k - 1];
        st.order[k] = e;
    }
}

extern "C" void cpu_measure_gaps(car_record *car) {
    RubberBandState &st = rubber_band_state;
    const int32_t players = cpu_human_players();
    st.gap[0] = st.gap[1] = 0;
    st.nearer_player = 0;
    if (players == 0) return;
    const int64_t own = car_progress(car);
    st.gap[0] = (int32_t)(car_progress(&player_cars[0]) - own);
    if (players < 2) {
        st.gap[1] = INT32_MAX;
        return;
    }
    st.gap[1] = (int32_t)(car_progress(&player_cars[1]) - own);
    st.nearer_player = llabs(st.gap[1]) < llabs(st.gap[0]) ? 1 : 0;
}

extern "C" int32_t cpu_gap_factor(car_record *car, int32_t player) {
    const RubberBandState &st = rubber_band_state;
    const int32_t p = player ? 1 : 0;
    const int32_t g = st.gap[p];
    const CpuCarWords &cpu = car->driver.cpu;
    int32_t f;
    if (g < kGapCurve[0].gap || g >= kGapCurve[6].gap) {
        f = 0;
    } else if (g < kNearZonesEnd) {
        f = Interpolate(g);
        // Less pull while the car already closes in across the road.
        const int32_t s = car->speed;
        if (s > 0) {
            int32_t d = cpu.road_speed - st.road_speed[p];
            if (d < 0) d = 0;
            const int32_t m = (int32_t)((int64_t)(s < d ? s : d) * 1024 / s);
            if (m >= 256) f = (int32_t)((int64_t)f * ((4 * m - 1024) / -3 + 1024) / 1024);
        }
        // A boost fades the pull in.
        if (cpu.boost_frames > 0) {
            const int32_t done = div_or_zero((int64_t)cpu.boost_frames * 1024, cpu.boost_length_abs);
            f = (int32_t)((int64_t)f * (1024 - done) / 1024);
        }
    } else {
        f = Interpolate(g) + RUBBER_ABSOLUTE;
    }
    if ((GameModeType == 1 || GameModeType == 6) && race_car_count() >= 2 && st.order[0].slot == 0 &&
        CarNumber(car) == st.order[1].slot && g > kLeaderGap)
        f = kLeaderFactor;
    return f;
}

extern "C" void cpu_blend_params(const uint8_t *row, CpuParamBlock *block, int32_t factor, int32_t scale) {
    if (!row || !block) return;
    const uint8_t *fast = cpu_fast_row ? cpu_fast_row : row;
    const int32_t c = Effective(factor, scale);
    block->top_speed256 = (int32_t)((uint32_t)Blend(file_i32(row + kRowSpeed), file_i32(fast + kRowSpeed), c) * 256u);
    for (int k = 0; k < CPU_GEARS; k++) {
        block->gear_powers[k] = Blend(Scaled(row, k), Scaled(fast, k), c) * 4;
        block->upshift_speeds[k] = (int16_t)Blend(Plain(row, k), Plain(fast, k), c);
    }
    block->steer_max = (int16_t)Blend(file_i16(row + kRowPair), file_i16(fast + kRowPair), c);
    block->limit_speed = (int16_t)Blend(file_i16(row + kRowPair + 2), file_i16(fast + kRowPair + 2), c);
}

extern "C" void cpu_average_params(CpuParamBlock *block, const CpuParamBlock *a, const CpuParamBlock *b) {
    CpuParamBlock out;
    out.top_speed256 = (int32_t)(((int64_t)a->top_speed256 + b->top_speed256) / 2);
    for (int k = 0; k < CPU_GEARS; k++) {
        out.gear_powers[k] = (int32_t)(((uint32_t)a->gear_powers[k] + (uint32_t)b->gear_powers[k]) >> 1);
        out.upshift_speeds[k] = (int16_t)(((uint32_t)(uint16_t)a->upshift_speeds[k] + (uint16_t)b->upshift_speeds[k]) >> 1);
    }
    out.steer_max = (int16_t)(((uint32_t)(uint16_t)a->steer_max + (uint16_t)b->steer_max) >> 1);
    out.limit_speed = (int16_t)(((uint32_t)(uint16_t)a->limit_speed + (uint16_t)b->limit_speed) >> 1);
    *block = out;
}

extern "C" CpuParamBlock *cpu_param_block(int32_t n) {
    return n >= 1 && n <= 11 ? &cpu_cars[n - 1].driver.cpu.block : nullptr;
}

extern "C" void cpu_rubber_band(car_record *car) {
    const RubberBandState &st = rubber_band_state;
    CpuCarWords &cpu = car->driver.cpu;
    const int32_t n = CarNumber(car);
    const uint8_t *own = SlowRow(n);
    const int32_t players = cpu_human_players();
    int32_t factor, gap;
    if (players < 2) {
        factor = cpu_gap_factor(car, 0);
        cpu_blend_params(own, &cpu.block, factor, cpu.rubber_scale);
        gap = st.gap[0];
    } else {
        // The blocks of computer cars 3 and 4 take the two blends.
        CpuParamBlock *a = cpu_param_block(3), *b = cpu_param_block(4);
        cpu_blend_params(SlowRow(1), a, cpu_gap_factor(car, 0), cpu.rubber_scale);
        factor = cpu_gap_factor(car, 1);
        cpu_blend_params(SlowRow(2), b, factor, cpu.rubber_scale);
        cpu_average_params(&cpu.block, a, b);
        gap = st.gap[st.nearer_player];
    }
    // The grand prix's start boost pulls the higher gears' powers towards
    // the first and the speed towards the boost speed. x takes the factor as
    // the blend used it, not the raw one: a raw far-zone or leader factor is
    // 2048 or more (the mark of an absolute factor), and blending by it would
    // push the powers two or three times past the first gear's.
    if (GameModeType == 1 && cpu.boost_frames > 0 && own) {
        const int32_t e = div_or_zero((int64_t)cpu.boost_frames * 1024, cpu.boost_length_abs);
        const int32_t c = Effective(factor, cpu.rubber_scale);
        const int32_t x = c > e ? c : e;
        for (int k = 1; k < CPU_GEARS; k++) cpu.block.gear_powers[k] = Blend(Scaled(own, k), Scaled(own, 0), x) * 4;
        cpu.block.top_speed256 =
            (int32_t)((uint32_t)Blend(file_i32(own + kRowSpeed), file_i32(own + kRowBoostSpeed), e) * 256u);
    }
    if (players > 0) RivalCues(car, gap);
}
