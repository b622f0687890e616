// The game's maths routines: angle arithmetic, the table arctangent, the axis
// rotations, the coprocessor products (the 32-bit one against a 64-bit
// product), the CORDIC square root against its own steps worked in the test,
// the timed and eased values at both video rates and the small helpers.
// Expected values are worked by hand from the routines' rules.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <random>
#include <vector>

#include "game/core/game_maths.h"
#include "game/game_globals.h"

namespace {

// Runs the body at each video rate: 60 Hz (1) and 50 Hz (0).
struct RateScope {
    int32_t saved = video_60hz;
    explicit RateScope(int32_t hz60) { video_60hz = hz60; }
    ~RateScope() { video_60hz = saved; }
};

TEST(GameMaths, AngleDifferenceDeltaAndLerp) {
    struct Case {
        int32_t a, b, difference, delta;
    } cases[] = {
        {4095, 1, 2, 2},
        {1, 4095, 2, -2},
        {0, 2048, 2048, 2048},       // a half turn keeps its sign
        {2048, 0, 2048, -2048},
        {100, 2148, 2048, 2048},
        {0, 2049, 2047, -2047},
        {-1, 1, 2, 2},               // both taken modulo 4096 first
        {5000, 1, 903, -903},        // 5000 is 904
        {7, 7, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(angle_difference(c.a, c.b), c.difference) << c.a << ", " << c.b;
        EXPECT_EQ(angle_delta(c.a, c.b), c.delta) << c.a << ", " << c.b;
    }

    struct Lerp {
        int32_t a, b, t, angle;
    } lerps[] = {
        {0, 1024, 512, 512},
        {0, 1024, 0, 0},
        {0, 1024, 1024, 1024},
        {4000, 100, 512, 2},         // 100 raised to 4196: (4000 + 4196) / 2 = 4098
        {100, 4000, 256, 51},        // (4196 x 768 + 4000 x 256) / 1024 = 4147
        {0, 2048, 512, 1024},        // exactly a half turn apart: neither is raised
        {-1, 5, 0, 4095},
    };
    for (const Lerp &l : lerps) EXPECT_EQ(angle_lerp(l.a, l.b, l.t), l.angle) << l.a << ", " << l.b << ", " << l.t;
}

TEST(GameMaths, AngleAtan2InEveryOctant) {
    struct Case {
        int32_t x, z, angle;
    } cases[] = {
        {0, 0, 0},
        {1, 0, 0},
        {0, 5, 1024},
        {-3, 0, 2048},
        {0, -5, -1024},
        // T[3 x 1024 / 5] = T[614] = nearest of atan(0.5996) x 2048 / pi = 352.03
        {5, 3, 352},
        {3, 5, 672},                 // 1024 - 352
        {-3, 5, 1376},               // 352 + 1024
        {-5, 3, 1696},               // 2048 - 352
        {-5, -3, 2400},              // 352 + 2048
        {-3, -5, 2720},              // 3072 - 352
        {3, -5, -672},               // 352 - 1024
        {5, -3, -352},
        {7, 7, 512},
        {-7, -7, 2560},
        // Products past 32 bits stay inside the table.
        {3000000, 3000001, 512},     // T[1023] = 512 (atan(0.99902) x 651.9 = 511.68)
        {INT32_MAX, INT32_MIN, -512},
        {INT32_MIN, 5, 2048},
    };
    for (const Case &c : cases) EXPECT_EQ(angle_atan2(c.x, c.z), c.angle) << c.x << ", " << c.z;

    // With x = 1024 and 0 <= z <= 1024 the result is table entry z.
    struct Entry {
        int32_t i, value;
    } entries[] = {{0, 0}, {1, 1}, {2, 1}, {512, 302}, {1000, 504}, {1024, 512}};
    for (const Entry &e : entries) EXPECT_EQ(angle_atan2(1024, e.i), e.value) << "entry " << e.i;
}

TEST(GameMaths, AxisRotationsLeaveTheTranslation) {
    using Rot = void (*)(MATRIX *, int32_t);
    struct Case {
        Rot rot;
        int32_t a;
        int16_t m[3][3];
    } cases[] = {
        {rot_matrix_x, 0, {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}},
        {rot_matrix_x, 1024, {{4096, 0, 0}, {0, 0, -4096}, {0, 4096, 0}}},
        {rot_matrix_x, 512, {{4096, 0, 0}, {0, 2896, -2896}, {0, 2896, 2896}}},
        {rot_matrix_y, 1024, {{0, 0, -4096}, {0, 4096, 0}, {4096, 0, 0}}},
        {rot_matrix_y, 2048, {{-4096, 0, 0}, {0, 4096, 0}, {0, 0, -4096}}},
        {rot_matrix_z, 1024, {{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}},
        {rot_matrix_z, -1024, {{0, 4096, 0}, {-4096, 0, 0}, {0, 0, 4096}}},
    };
    for (const Case &c : cases) {
        MATRIX m = {{{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}, {11, -22, 33}};
        c.rot(&m, c.a);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++) EXPECT_EQ(m.m[r][k], c.m[r][k]) << "angle " << c.a << " [" << r << "][" << k << "]";
        EXPECT_EQ(m.t[0], 11);
        EXPECT_EQ(m.t[1], -22);
        EXPECT_EQ(m.t[2], 33);
    }
}

// Turns about z: 0 the identity, 1024 a quarter turn, 512 an eighth (2896 = 4096 / sqrt 2).
MATRIX TurnZ(int32_t a) {
    MATRIX m = {};
    rot_matrix_z(&m, a);
    return m;
}

TEST(GameMaths, ShortProductIsLimitedTo16Bits) {
    const MATRIX identity = TurnZ(0), quarter = TurnZ(1024), eighth = TurnZ(512);
    struct Case {
        const MATRIX *m;
        SVECTOR v, out;
    } cases[] = {
        {&identity, {100, -200, 300, 0}, {100, -200, 300, 0}},
        {&quarter, {100, 200, 300, 0}, {-200, 100, 300, 0}},
        // (2896 x 32767 x 2) >> 12 = 46334: limited to 32767
        {&eighth, {32767, 32767, 0, 0}, {0, 32767, 0, 0}},
        {&eighth, {-32768, -32768, 7, 0}, {0, -32768, 7, 0}},
    };
    for (const Case &c : cases) {
        SVECTOR out = {1, 1, 1, 77};
        EXPECT_EQ(apply_matrix_sv(c.m, &c.v, &out), &out);
        EXPECT_EQ(out.vx, c.out.vx);
        EXPECT_EQ(out.vy, c.out.vy);
        EXPECT_EQ(out.vz, c.out.vz);
    }
}

// m x v >> 12 in 64 bits, the shift arithmetic.
VECTOR Reference(const MATRIX &m, const VECTOR &v) {
    const int64_t in[3] = {v.vx, v.vy, v.vz};
    int32_t out[3];
    for (int r = 0; r < 3; r++) {
        int64_t sum = 0;
        for (int k = 0; k < 3; k++) sum += (int64_t)m.m[r][k] * in[k];
        out[r] = (int32_t)(sum >> 12);
    }
    return VECTOR{out[0], out[1], out[2], 0};
}

TEST(GameMaths, LongProductAtFullPrecision) {
    const MATRIX identity = TurnZ(0), quarter = TurnZ(1024), eighth = TurnZ(512);
    struct Case {
        const MATRIX *m;
        VECTOR v, out;
    } cases[] = {
        {&identity, {1000000, 0, 0, 0}, {1000000, 0, 0, 0}},
        {&identity, {-1000000000, 123456789, -1, 0}, {-1000000000, 123456789, -1, 0}},
        {&quarter, {1000000, 2000000, -3, 0}, {-2000000, 1000000, -3, 0}},
        // 2896 x 1,000,000 / 4096 = 707,031.25: the shift rounds down
        {&eighth, {1000000, 0, 0, 0}, {707031, 707031, 0, 0}},
        {&eighth, {-1000000, 0, 0, 0}, {-707032, -707032, 0, 0}},
    };
    for (const Case &c : cases) {
        VECTOR out = {};
        EXPECT_EQ(apply_matrix_lv(c.m, &c.v, &out), &out);
        EXPECT_EQ(out.vx, c.out.vx) << c.v.vx;
        EXPECT_EQ(out.vy, c.out.vy) << c.v.vx;
        EXPECT_EQ(out.vz, c.out.vz) << c.v.vx;
    }

    // Large mixed-sign vectors under general rotations.
    const VECTOR vectors[] = {
        {1000000000, -987654321, 123456789, 0},
        {-1073741823, 1073741823, -5, 0},
        {32767, -32768, 32768, 0},     // on both sides of the 15-bit split
        {-32767, 65535, -65536, 0},
        {-1, -1, -1, 0},
        {555555555, 444444444, -333333333, 0},
    };
    const SVECTOR angles[] = {{100, 2000, -300, 0}, {-1365, 777, 4000, 0}, {2048, 1024, 512, 0}};
    for (const SVECTOR &a : angles) {
        SVECTOR r = a;
        MATRIX m = {};
        RotMatrix(&r, &m);
        for (const VECTOR &v : vectors) {
            VECTOR out = {};
            apply_matrix_lv(&m, &v, &out);
            const VECTOR want = Reference(m, v);
            EXPECT_EQ(out.vx, want.vx) << a.vx << " " << a.vy << " " << a.vz << " / " << v.vx;
            EXPECT_EQ(out.vy, want.vy) << a.vx << " " << a.vy << " " << a.vz << " / " << v.vx;
            EXPECT_EQ(out.vz, want.vz) << a.vx << " " << a.vy << " " << a.vz << " / " << v.vx;
        }
    }
}

// The square root's steps as written down, worked independently here.
int32_t CordicSteps(int32_t a) {
    if (a == 0) return 0;
    const int64_t k = 6115501;
    int64_t v = a;
    int s;
    const uint32_t m = (uint32_t)(a < 0 ? ~a : a);
    if (m == 0) {
        v = (int32_t)((uint32_t)a << 22);
        s = 17;
    } else {
        int n = 0; // leading zero bits of 2m in 32 bits
        for (uint32_t w = m << 1; !(w & 0x80000000u); w <<= 1) n++;
        const int d = (int)floor((7 - n) / 2.0);
        if (n < 8) {
            v = a / (1 << 2 * d) - ((a % (1 << 2 * d)) < 0 ? 1 : 0); // floor division
            s = 6 - d;
        } else {
            v = (int32_t)((uint32_t)a << ((2 * (-d - 1)) & 31));
            s = 5 - d;
        }
    }
    int64_t x = v + k, y = v - k;
    for (int shift : {1, 2, 3, 4, 4, 5}) {
        const int64_t px = x, py = y;
        const int64_t yx = (int64_t)floor(py / (double)(1 << shift)), xy = (int64_t)floor(px / (double)(1 << shift));
        if (py < 0) x = px + yx, y = py + xy;
        else x = px - yx, y = py - xy;
    }
    x = y < 0 ? x + (int64_t)floor(y / 64.0) : x - (int64_t)floor(y / 64.0);
    return (int32_t)floor(x / (double)(1 << s));
}

TEST(GameMaths, CordicSquareRoot) {
    struct Case {
        int32_t a, root;
    } cases[] = {
        {0, 0}, {1, 64}, {2, 90}, {3, 110}, {4, 128}, {100, 640}, {10000, 6400}, {65536, 16384},
        {1 << 20, 65539}, {(1 << 24) - 1, 262160}, {1 << 24, 262160}, {1 << 30, 2097285},
        {INT32_MAX, 2965942}, {-1, -67}, {-100, -895},
    };
    for (const Case &c : cases) EXPECT_EQ(cordic_sqrt(c.a), c.root) << c.a;

    std::vector<int32_t> sweep;
    for (int32_t a = -5000; a <= 70000; a++) sweep.push_back(a);
    for (int b = 0; b < 31; b++) {
        const int32_t p = (int32_t)(1u << b);
        for (int32_t d : {-1, 0, 1}) sweep.push_back(p + d), sweep.push_back(-p + d);
    }
    std::mt19937 gen(31);
    for (int i = 0; i < 20000; i++) sweep.push_back((int32_t)gen());
    for (int32_t a : sweep) {
        const int32_t root = cordic_sqrt(a);
        ASSERT_EQ(root, CordicSteps(a)) << a;
        if (a > 0) {
            ASSERT_NEAR(root, 64 * sqrt((double)a), 64 * sqrt((double)a) / 1000 + 1) << a;
        }
    }
}

TEST(GameMaths, TimedTableAtBothRates) {
    const ValueKey table[] = {{100, 0}, {300, 2}, {-50, 5}, {7, -1}};
    struct Case {
        int32_t hz60, i, t, value;
    } cases[] = {
        {1, 0, 99, 100},             // segment 0: entry 0's value
        {1, 1, 0, 100},
        {1, 1, 12, 200},             // 100 + 200 x 12 / 24
        {1, 1, 24, 300},
        {1, 2, 30, 242},             // 300 - 350 x 6 / 36 = 300 - 58
        {1, 3, 500, 7},              // a negative time: its value
        {0, 1, 12, 220},             // 100 + 200 x 12 / 20
        {0, 2, 30, 184},             // 300 - 350 x 10 / 30 = 300 - 116
        {0, 2, 25, 242},
        {0, 3, 0, 7},
    };
    for (const Case &c : cases) {
        RateScope rate(c.hz60);
        EXPECT_EQ(interp_table_value(table, c.i, c.t), c.value) << c.hz60 << " " << c.i << " " << c.t;
    }
    // Two entries at one time are a step, not a division by zero.
    const ValueKey step[] = {{10, 3}, {20, 3}, {0, -1}};
    RateScope rate(1);
    EXPECT_EQ(interp_table_value(step, 1, 36), 20);
}

TEST(GameMaths, EasedValueAtBothRates) {
    struct Case {
        int32_t hz60, t, value;
    } cases[] = {
        // 60 Hz: eased from t = 120 over 360 frames, half 180, g = 32,400
        {1, -5, 0},
        {1, 119, 0},
        {1, 120, 0},
        {1, 150, 21},                // 30^2 x 1536 / 2 / 32,400 = 21.3
        {1, 300, 768},               // 25 key frames: the midpoint
        {1, 400, 1385},              // 1536 - 80^2 x 1536 / 2 / 32,400 = 1536 - 151.7
        {1, 479, 1536},
        {1, 480, 1536},
        {1, 100000, 1536},
        // 50 Hz: from t = 100 over 300 frames, half 150, g = 22,500
        {0, 99, 0},
        {0, 130, 30},                // 30^2 x 1536 / 2 / 22,500 = 30.7
        {0, 250, 768},
        {0, 340, 1414},              // 1536 - 60^2 x 1536 / 2 / 22,500 = 1536 - 122.9
        {0, 400, 1536},
    };
    for (const Case &c : cases) {
        RateScope rate(c.hz60);
        EXPECT_EQ(interp_smooth_table(c.t), c.value) << c.hz60 << " " << c.t;
    }
}

TEST(GameMaths, AngleRampAtBothRates) {
    const AngleRampKey down = {100, -200, 10, 0};
    const AngleRampKey wrap = {4000, 4200, 2, 0};
    const AngleRampKey far = {-5000, 0, 3, 0};
    const AngleRampKey none = {300, 900, 0, 0};
    struct Case {
        int32_t hz60;
        const AngleRampKey *key;
        int32_t t, angle;
    } cases[] = {
        // 60 Hz: 10 key frames are 60 game frames
        {1, &down, 0, 100},
        {1, &down, -5, 100},         // before the start: the start
        {1, &down, 30, -50},         // a negative result stays negative
        {1, &down, 59, -195},
        {1, &down, 60, -200},
        {1, &wrap, 6, 4},            // 4100 taken remainder 4096
        {1, &wrap, 12, 104},
        {1, &far, 0, -904},          // -5000 remainder 4096
        {1, &none, 0, 900},          // no time: the end
        // 50 Hz: 10 key frames are 50 game frames
        {0, &down, 30, -80},
        {0, &down, 49, -194},
        {0, &down, 50, -200},
        {0, &wrap, 5, 4},
    };
    for (const Case &c : cases) {
        RateScope rate(c.hz60);
        EXPECT_EQ(angle_ramp(c.key, c.t), c.angle) << c.hz60 << " " << c.key->start << " " << c.t;
    }
}

TEST(GameMaths, SmallVectorRoutines) {
    int16_t record[7] = {1, 2, 3, 100, -200, 20000, 9};
    scale_vec3(2, record);
    const int16_t scaled[7] = {1, 2, 3, 200, -400, -25536, 9}; // 40,000 kept to 16 bits
    for (int i = 0; i < 7; i++) EXPECT_EQ(record[i], scaled[i]) << i;

    struct Up {
        int16_t x, y;
        int32_t d;
        VECTOR out;
    } ups[] = {
        {0, 0, 100, {0, -100, 0, 0}},
        {1024, 0, 100, {0, 0, -100, 0}},    // a quarter turn about x lays "up" along -z
        {0, 1024, 100, {0, -100, 0, 0}},    // turning about y leaves it
        {1024, 1024, 100, {-100, 0, 0, 0}},
        {2048, 0, -7, {0, -7, 0, 0}},
    };
    for (const Up &u : ups) {
        const int16_t angles[2] = {u.x, u.y};
        VECTOR out = {};
        EXPECT_EQ(rotate_up(angles, u.d, &out), &out);
        EXPECT_EQ(out.vx, u.out.vx) << u.x << " " << u.y;
        EXPECT_EQ(out.vy, u.out.vy) << u.x << " " << u.y;
        EXPECT_EQ(out.vz, u.out.vz) << u.x << " " << u.y;
    }

    struct Int {
        int32_t n, aligned, doubled;
    } ints[] = {{0, 0, 0}, {1, 4, 2}, {4, 4, 8}, {5, 8, 10}, {-1, 0, -2}, {-5, -4, -10}, {2147483644, 2147483644, -8}};
    for (const Int &i : ints) {
        EXPECT_EQ(align4(i.n), i.aligned) << i.n;
        EXPECT_EQ(times_two(i.n), i.doubled) << i.n;
    }
}

TEST(GameMaths, DivisionByDataNeverTraps) {
    struct Div {
        int64_t n, d;
        int32_t q;
    } divs[] = {
        {7, 2, 3},    {-7, 2, -3},  {7, -2, -3},   {-7, -2, 3},     // truncated toward zero
        {5, 0, 0},    {0, 0, 0},    {-5, 0, 0},                      // a divisor of 0 gives 0
        {INT32_MIN, -1, INT32_MIN},                                  // wraps as the console's divider leaves it
        {INT64_MIN, -1, 0},                                          // low 32 bits of 2^63
        {INT64_MIN, 0, 0},
        {(int64_t)1 << 40, 1, 0},                                    // a quotient past 32 bits keeps its low bits
        {((int64_t)1 << 40) + 5, 1, 5},
        {1024 * 30000LL, 24, 1280000},
    };
    for (const Div &d : divs) EXPECT_EQ(div_or_zero(d.n, d.d), d.q) << d.n << " / " << d.d;
}

} // namespace
