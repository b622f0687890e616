// The game's maths routines (see the header). Products that could pass 32
// bits are taken in 64 bits, so a large coordinate never sends an index
// outside the arctangent table and a long timed table never wraps.
#include "game/core/game_maths.h"

#include <math.h>

#include "game/game_globals.h"

namespace {

// Wraps an angle into one turn, negative ones included, which works only while the full turn is a
// power of two.
constexpr int32_t kAngleMask = ANGLE_FULL_TURN - 1;

// Coprocessor registers and commands used here.
constexpr uint32_t kRegVxy0 = 0, kRegVz0 = 1;
constexpr uint32_t kRegIr1 = 9, kRegIr2 = 10, kRegIr3 = 11;
constexpr uint32_t kRegMac1 = 25, kRegMac2 = 26, kRegMac3 = 27;
constexpr uint32_t kMvmvaRotV0Shift = 0x486012;   // rotation x V0, shift 12
constexpr uint32_t kMvmvaRotIr = 0x41E012;        // rotation x IR vector, no shift
constexpr uint32_t kMvmvaRotIrShift = 0x49E012;   // rotation x IR vector, shift 12

constexpr int32_t kCordicK = 6115501;
constexpr double kPi = 3.14159265358979323846;

// Game frames per key frame of an angle ramp and of a timed table.
int32_t RampFrames() { return video_60hz ? 6 : 5; }
// 12 to 10 is the ratio of 60 to 50 fields, so a table lasts equally long under both video
// timings.
int32_t TableFrames() { return video_60hz ? 12 : 10; }

// The arctangent table, worked out once from its formula.
struct ArcTanTable {
    int16_t entry[ARCTAN_ENTRIES];
    ArcTanTable() {
        // A half turn is 2048 units, so entry 1024 (a ratio of 1) holds 512, an eighth of a turn.
        // Ratio reaches 1024 when both its arguments are equal, so that entry must exist.
        for (int i = 0; i < ARCTAN_ENTRIES; i++)
            entry[i] = (int16_t)lround(atan(i / 1024.0) * 2048.0 / kPi);
    }
};

// The table is built on the first call. The index is not checked here: angle_atan2 keeps it in 0
// to 1024 by dividing the smaller side by the larger.
int32_t ArcTan(int64_t ratio) {
    static const ArcTanTable table;
    return table.entry[ratio];
}

// Index into the table: num x 1024 / den with 0 <= num <= den, den > 0.
int64_t Ratio(int64_t num, int64_t den) { return num * 1024 / den; }

// The low half goes through uint16_t so that a negative value does not spread its sign over the
// high half: -1 and 2 give 0x0002FFFF.
uint32_t Pack16(int16_t lo, int16_t hi) { return (uint16_t)lo | ((uint32_t)(uint16_t)hi << 16); }

// The rotation's nine elements as control registers 0-4, two a word.
void LoadRotation(const MATRIX *m) {
    // The coprocessor's previous rotation is overwritten and not put back, so code that relies on
    // its own must load it again afterwards.
    const int16_t(*e)[3] = m->m;
    Nubo_GteWriteControl(0, Pack16(e[0][0], e[0][1]));
    Nubo_GteWriteControl(1, Pack16(e[0][2], e[1][0]));
    Nubo_GteWriteControl(2, Pack16(e[1][1], e[1][2]));
    Nubo_GteWriteControl(3, Pack16(e[2][0], e[2][1]));
    Nubo_GteWriteControl(4, (uint16_t)e[2][2]);
}

// The IR registers hold signed 16-bit values, which is why apply_matrix_lv splits its components
// before coming here. The results are read from MAC, which is 32 bits wide and not clamped to 16.
void RunOnIr(const int32_t ir[3], uint32_t command, int32_t mac[3]) {
    Nubo_GteWriteData(kRegIr1, (uint32_t)ir[0]);
    Nubo_GteWriteData(kRegIr2, (uint32_t)ir[1]);
    Nubo_GteWriteData(kRegIr3, (uint32_t)ir[2]);
    Nubo_GteCommand(command);
    mac[0] = (int32_t)Nubo_GteReadData(kRegMac1);
    mac[1] = (int32_t)Nubo_GteReadData(kRegMac2);
    mac[2] = (int32_t)Nubo_GteReadData(kRegMac3);
}

} // namespace

// The shorter way round, without direction: 4095 and 1 differ by 4094, more than a half turn, so
// the result is 2.
extern "C" int32_t angle_difference(int32_t a, int32_t b) {
    int32_t d = (a & kAngleMask) - (b & kAngleMask);
    if (d < 0) d = -d;
    return d > ANGLE_HALF_TURN ? ANGLE_FULL_TURN - d : d;
}

// The signed shortest turn that leads from a to b: from 4000 to 100 the raw -3900 becomes 196. An
// exact half turn keeps the sign of the raw difference.
extern "C" int32_t angle_delta(int32_t a, int32_t b) {
    int32_t d = (b & kAngleMask) - (a & kAngleMask);
    if (d > ANGLE_HALF_TURN) d -= ANGLE_FULL_TURN;
    else if (d < -ANGLE_HALF_TURN) d += ANGLE_FULL_TURN;
    return d;
}

// t runs from 0 (a) to 1024 (b). The smaller angle is lifted by a turn when that path is shorter:
// 4000 to 100 at t = 512 blends 4000 with 4196 to 4098, which wraps to 2.
extern "C" int32_t angle_lerp(int32_t a, int32_t b, int32_t t) {
    int64_t from = a & kAngleMask, to = b & kAngleMask;
    if (from < to - ANGLE_HALF_TURN) from += ANGLE_FULL_TURN;
    else if (to < from - ANGLE_HALF_TURN) to += ANGLE_FULL_TURN;
    return (int32_t)((from * (1024 - (int64_t)t) + to * t) / 1024) & kAngleMask;
}

extern "C" int32_t angle_ramp(const AngleRampKey *key, int32_t t) {
    const int64_t n = (int64_t)key->frames * RampFrames();
    if (t < 0) t = 0;
    int64_t angle = key->end;
    // A ramp of zero frames never gets here, so n is not zero in the division. With n = 12, a ramp
    // from 0 to 1024 stands at 256 when t = 3.
    if (t < n) angle = key->start + (int64_t)t * (key->end - key->start) / n;
    // The remainder keeps its sign, so a negative angle stays negative.
    return (int32_t)(angle % ANGLE_FULL_TURN);
}

// The angle from the x axis towards z. Results run from -ANGLE_RIGHT to 3 * ANGLE_RIGHT rather
// than within one masked turn, and the jump lies on the negative z axis. For example (-100, -100)
// gives 512 + 2048 = 2560.
extern "C" int32_t angle_atan2(int32_t x32, int32_t z32) {
    const int64_t x = x32, z = z32;
    if (x == 0) return z == 0 ? 0 : (z < 0 ? -ANGLE_RIGHT : ANGLE_RIGHT);
    if (x > 0) {
        if (z >= 0) return x < z ? ANGLE_RIGHT - ArcTan(Ratio(x, z)) : ArcTan(Ratio(z, x));
        return x < -z ? ArcTan(Ratio(x, -z)) - ANGLE_RIGHT : -ArcTan(Ratio(-z, x));
    }
    const int64_t nx = -x;
    if (z >= 0) return nx < z ? ArcTan(Ratio(nx, z)) + ANGLE_RIGHT : ANGLE_HALF_TURN - ArcTan(Ratio(z, nx));
    return nx < -z ? 3 * ANGLE_RIGHT - ArcTan(Ratio(nx, -z)) : ArcTan(Ratio(-z, nx)) + ANGLE_HALF_TURN;
}

// Replaces the nine rotation elements, with 4096 as 1.0, instead of multiplying onto them; the
// translation is left alone.
extern "C" void rot_matrix_x(MATRIX *m, int32_t a) {
    const int16_t s = (int16_t)rsin(a), c = (int16_t)rcos(a);
    const int16_t rows[3][3] = {{4096, 0, 0}, {0, c, (int16_t)-s}, {0, s, c}};
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++) m->m[r][k] = rows[r][k];
}

extern "C" void rot_matrix_y(MATRIX *m, int32_t a) {
    const int16_t s = (int16_t)rsin(a), c = (int16_t)rcos(a);
    // A positive angle turns x towards z here, so the sines have the opposite signs to those in
    // the other two matrices.
    const int16_t rows[3][3] = {{c, 0, (int16_t)-s}, {0, 4096, 0}, {s, 0, c}};
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++) m->m[r][k] = rows[r][k];
}

extern "C" void rot_matrix_z(MATRIX *m, int32_t a) {
    const int16_t s = (int16_t)rsin(a), c = (int16_t)rcos(a);
    const int16_t rows[3][3] = {{c, (int16_t)-s, 0}, {s, c, 0}, {0, 0, 4096}};
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++) m->m[r][k] = rows[r][k];
}

extern "C" SVECTOR *apply_matrix_sv(const MATRIX *m, const SVECTOR *v, SVECTOR *out) {
    LoadRotation(m);
    Nubo_GteWriteData(kRegVxy0, Pack16(v->vx, v->vy));
    Nubo_GteWriteData(kRegVz0, (uint16_t)v->vz);
    Nubo_GteCommand(kMvmvaRotV0Shift);
    // IR holds the result clamped to 16 bits, so a component that grows too large saturates
    // instead of wrapping.
    out->vx = (int16_t)Nubo_GteReadData(kRegIr1);
    out->vy = (int16_t)Nubo_GteReadData(kRegIr2);
    out->vz = (int16_t)Nubo_GteReadData(kRegIr3);
    return out;
}

extern "C" VECTOR *apply_matrix_lv(const MATRIX *m, const VECTOR *v, VECTOR *out) {
    LoadRotation(m);
    const int32_t in[3] = {v->vx, v->vy, v->vz};
    int32_t high[3], low[3];
    for (int i = 0; i < 3; i++) {
        // Magnitude split so both parts carry the component's sign.
        const uint32_t mag = in[i] < 0 ? 0u - (uint32_t)in[i] : (uint32_t)in[i];
        // Each component is high x 32768 + low. The high part fits a 16-bit register while the
        // component stays below 2^30 in magnitude.
        high[i] = (int32_t)(mag >> 15);
        low[i] = (int32_t)(mag & 32767);
        if (in[i] < 0) high[i] = -high[i], low[i] = -low[i];
    }
    int32_t high_mac[3], low_mac[3];
    RunOnIr(high, kMvmvaRotIr, high_mac);
    RunOnIr(low, kMvmvaRotIrShift, low_mac);
    // The high product is unshifted, so it needs x 32768 / 4096, a shift left by 3. With an
    // element of 4096, 100000 splits into 3 and 1696: 12288 << 3 is 98304, and adding 1696
    // restores 100000.
    out->vx = (int32_t)((uint32_t)low_mac[0] + ((uint32_t)high_mac[0] << 3));
    out->vy = (int32_t)((uint32_t)low_mac[1] + ((uint32_t)high_mac[1] << 3));
    out->vz = (int32_t)((uint32_t)low_mac[2] + ((uint32_t)high_mac[2] << 3));
    return out;
}

// Square root in fixed point with 4096 as 1.0, so 16384 (4.0) gives 8192 (2.0). The result is a
// root only for positive input.
extern "C" int32_t cordic_sqrt(int32_t a) {
    if (a == 0) return 0;
    // Normalise a into the range the steps converge in; s undoes it.
    const int32_t m = a ^ (a >> 31);
    int32_t s;
    if (m == 0) {
        a = (int32_t)((uint32_t)a << 22);
        s = 17;
    } else {
        // The shifts are always by an even number of bits, since two bits of a are one bit of its
        // root; s carries that one bit. For 16384, n is 16 and d is -5, so a becomes 16384 << 8 =
        // 4194304 and s is 10.
        const int32_t n = __builtin_clz((uint32_t)m << 1);
        const int32_t d = (7 - n) >> 1;
        if (n < 8) {
            a >>= 2 * d;
            s = 6 - d;
        } else {
            a = (int32_t)((uint32_t)a << ((2 * ~d) & 31));
            s = 5 - d;
        }
    }
    // x² - y² is 4 x a x K. Each step scales that difference by a fixed factor while driving y
    // towards 0, which leaves x proportional to the root of a.
    int32_t x = a + kCordicK, y = a - kCordicK;
    // Shift 4 appears twice because hyperbolic CORDIC steps do not converge without that repeat.
    static constexpr int kShifts[] = {1, 2, 3, 4, 4, 5};
    for (int k : kShifts) {
        const int32_t dx = y >> k, dy = x >> k;
        if (y < 0) x += dx, y += dy;
        else x -= dx, y -= dy;
    }
    // The last step needs no new y, so only x is updated.
    x = y < 0 ? x + (y >> 6) : x - (y >> 6);
    return x >> s;
}

// Entry i ends the segment that holds t, and the caller picks it; a t outside the segment is
// extrapolated. A negative time marks the table's end, whose value holds.
extern "C" int32_t interp_table_value(const ValueKey *table, int32_t i, int32_t t) {
    if (i <= 0) return table[0].value;
    const ValueKey &from = table[i - 1], &to = table[i];
    if (to.time < 0) return to.value;
    const int64_t k = TableFrames();
    const int64_t span = ((int64_t)to.time - from.time) * k;
    // Two entries at one time make a step: the later value holds.
    if (span == 0) return to.value;
    // With 12 frames per unit, keys of 100 at time 2 and 200 at time 4 give 150 at t = 36: 100 +
    // 100 x 12 / 24.
    return (int32_t)(from.value + ((int64_t)to.value - from.value) * (t - from.time * k) / span);
}

extern "C" int32_t interp_smooth_table(int32_t t) {
    // Each row is a value, then its time: 0 is held until time 10, 1536 is reached at time 40 and
    // then held.
    static constexpr ValueKey kEased[] = {{0, 0}, {0, 10}, {1536, 40}, {1536, -1}};
    const int64_t k = TableFrames();
    int i = 0;
    while (kEased[i + 1].time >= 0 && kEased[i + 1].time * k <= t) i++;
    if (i == 0) return kEased[1].value;
    const int64_t p = kEased[i].value, q = kEased[i + 1].value;
    if (kEased[i + 1].time < 0) return (int32_t)q;
    const int64_t f = kEased[i].time * k;
    const int64_t b = (kEased[i + 1].time - kEased[i].time) * k;
    const int64_t half = b >> 1, g = half * half;
    // Two parabolas meet halfway, so the rise starts and ends at zero speed. At 12 frames per unit
    // it runs from frame 120 to 480: frame 210 gives 192 and frame 300 gives 768.
    if (t - f < half) return (int32_t)(p + (t - f) * (t - f) * (q - p) / 2 / g);
    return (int32_t)(q - (f + b - t) * (f + b - t) * (q - p) / 2 / g);
}

extern "C" void scale_vec3(int32_t factor, void *record) {
    // The vector starts 6 bytes into the record. Its factor is a plain integer, and products keep
    // only their low 16 bits.
    int16_t *v = (int16_t *)record + 3;
    for (int i = 0; i < 3; i++) v[i] = (int16_t)(uint16_t)((uint32_t)v[i] * (uint32_t)factor);
}

extern "C" VECTOR *rotate_up(const int16_t *angles, int32_t d, VECTOR *out) {
    SVECTOR rotation = {angles[0], angles[1], 0, 0};
    MATRIX m;
    RotMatrixZYX(&rotation, &m);
    // Up is negative y. The length must fit 16 bits once negated.
    SVECTOR up = {0, (int16_t)(uint16_t)(0u - (uint32_t)d), 0, 0};
    return ApplyMatrix(&m, &up, out);
}

// Rounds towards positive infinity: 5 gives 8, and -5 gives -4.
extern "C" int32_t align4(int32_t n) { return (int32_t)(((uint32_t)n + 3u) & ~3u); }

extern "C" int32_t times_two(int32_t n) { return (int32_t)((uint32_t)n << 1); }

extern "C" int32_t div_or_zero(int64_t n, int64_t d) {
    if (d == 0) return 0;
    // Dividing the lowest 64-bit value by -1 would overflow, so this case negates in unsigned
    // arithmetic.
    if (d == -1) return (int32_t)(0u - (uint32_t)(uint64_t)n);   // the lowest value stays the lowest
    return (int32_t)(n / d);
}
