// The car motion step: the forward length of player-driven and computer cars
// (the divisors and their bad values), the fine, quarter and course positions,
// the computer car's velocity scaled in place, the three turned vectors of a
// level car worked by hand, the rear suspension's arithmetic shift, random
// attitudes against a 64-bit product with the coprocessor's shift and
// limits, and the start of a push-back.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "game/race/car_motion.h"
#include "nubo/libgte.h"
#include "seeded_rng.h"

namespace {

car_record Car(bool player) {
    car_record car;
    memset(&car, 0, sizeof car);
    car.flags = player ? 0x110 : 2;
    car.body_height = 120;
    car.wheelbase = 30;
    return car;
}

TEST(CarMotion, ForwardLengthOfALevelCar) {
    // A level car's body matrix is the half turn about y: (0, -h, f) becomes
    // (0, -h, -f). Wheelbase 30, body height 120.
    struct Case {
        const char *what;
        bool player;
        int32_t speed, wheelbase, limit, top_speed256;
        int32_t move_z;
    } cases[] = {
        {"standing player car", true, 0, 30, 0, 0, 0},
        {"limit 0 halves the product", true, 100, 30, 0, 0, -1500},
        {"limit 9", true, 100, 30, 9, 0, -150},
        {"reversing, truncated toward zero", true, -7, 30, 0, 0, 105},     // -210 / 2
        {"limit 4: 3000 / 5 / 2", true, 100, 30, 4, 0, -300},
        {"f keeps its low 16 bits", true, 2000, 40, 0, 0, 25536},            // 40000 - 65536
        {"limit -1 from car data", true, 100, 30, -1, 0, 0},
        {"computer car, top 127 gives t 0", false, 100, 30, 0, 127, -3000},
        {"computer car, top -127 gives t 0", false, 100, 30, 0, -127, -3000},
        {"computer car, top 128 gives t 1", false, 100, 30, 0, 128, -1500},
        {"computer car, top speed 1000", false, 100, 30, 0, 256000, -1},     // 3000 / 2001
        {"computer car, t -1 from car data", false, 100, 30, 0, -128, 0},
        {"computer car, t -1 at its lowest", false, 100, 30, 0, -255, 0},
    };
    for (const Case &c : cases) {
        car_record car = Car(c.player);
        car.speed = (int16_t)c.speed;
        car.wheelbase = (int16_t)c.wheelbase;
        if (c.player) car.driver.controlled.drive_force_limit = c.limit;
        else car.driver.cpu.block.top_speed256 = c.top_speed256;
        car_motion_step(&car);
        EXPECT_EQ(car.move_x, 0) << c.what;
        EXPECT_EQ(car.move_y, -120) << c.what;
        EXPECT_EQ(car.move_z, c.move_z) << c.what;
    }
}

TEST(CarMotion, PositionsAndVelocities) {
    // Player car: the velocity is used as it stands; speed and heading are
    // kept as the previous ones. f = 30 x 100 / 1 / 2 = 1500.
    car_record player = Car(true);
    player.speed = 100;
    player.heading = 300;
    player.fine_x = 1000, player.fine_z = 6400;
    player.velocity_x = 64, player.velocity_z = -128;
    player.fine_y = 77, player.quarter_y = 55, player.y = 33;
    car_motion_step(&player);
    EXPECT_EQ(player.velocity_x, 64);
    EXPECT_EQ(player.velocity_z, -128);
    EXPECT_EQ(player.fine_x, 1064);
    EXPECT_EQ(player.fine_z, 6272);
    EXPECT_EQ(player.quarter_x, 16);            // 1064 >> 6, + 0
    EXPECT_EQ(player.quarter_z, 98 - 1500);     // 6272 >> 6, + the move
    EXPECT_EQ(player.x, 4);
    EXPECT_EQ(player.z, -351);                  // -1402 >> 2
    EXPECT_EQ(player.fine_y, 77);
    EXPECT_EQ(player.quarter_y, 55);
    EXPECT_EQ(player.y, 33);
    EXPECT_EQ(player.previous_speed, 100);
    EXPECT_EQ(player.previous_heading, 300);

    // Computer car: the velocity words are shifted up by 8 in place before
    // they move it; the previous speed and heading stay.
    car_record cpu = Car(false);
    cpu.speed = 0;
    cpu.heading = 300;
    cpu.previous_speed = 5, cpu.previous_heading = 6;
    cpu.fine_x = 1000, cpu.fine_z = -100;
    cpu.velocity_x = 3, cpu.velocity_z = -2;
    car_motion_step(&cpu);
    EXPECT_EQ(cpu.velocity_x, 768);
    EXPECT_EQ(cpu.velocity_z, -512);
    EXPECT_EQ(cpu.fine_x, 1768);
    EXPECT_EQ(cpu.fine_z, -612);
    EXPECT_EQ(cpu.quarter_x, 27);
    EXPECT_EQ(cpu.quarter_z, -10);              // -612 >> 6, arithmetic
    EXPECT_EQ(cpu.x, 6);
    EXPECT_EQ(cpu.z, -3);
    EXPECT_EQ(cpu.previous_speed, 5);
    EXPECT_EQ(cpu.previous_heading, 6);

    // A second call without fresh velocities shifts them again.
    car_motion_step(&cpu);
    EXPECT_EQ(cpu.velocity_x, 768 * 256);
    EXPECT_EQ(cpu.velocity_z, -512 * 256);
}

TEST(CarMotion, RearSuspensionAndBounce) {
    // Rear compressions summed and shifted right by 7, rear bounce rates
    // summed and shifted by 3, both turned by the drawn attitude (level: the
    // y component stays).
    struct Case {
        int16_t c2, c3, r2, r3;
        int32_t suspension_y, rotated_y;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {100, 27, 4, 3, 0, 0},          // 127 >> 7, 7 >> 3
        {-1, 0, -1, 0, -1, -1},
        {-64, -64, -8, 0, -1, -1},      // -128 >> 7
        {64, 64, 16, 8, 1, 3},
        {-65, -64, -9, 0, -2, -2},      // -129 >> 7, -9 >> 3
        {192, 192, 192, 192, 3, 48},
        {-576, -576, -576, -576, -9, -144},
    };
    for (const Case &c : cases) {
        car_record car = Car(true);
        car.compressions[2] = c.c2, car.compressions[3] = c.c3;
        car.bounce_rates[2] = c.r2, car.bounce_rates[3] = c.r3;
        // The front words do not count.
        car.compressions[0] = car.compressions[1] = 500;
        car.bounce_rates[0] = car.bounce_rates[1] = 500;
        car_motion_step(&car);
        EXPECT_EQ(car.suspension_x, 0);
        EXPECT_EQ(car.suspension_y, c.suspension_y) << c.c2 << " + " << c.c3;
        EXPECT_EQ(car.suspension_z, 0);
        EXPECT_EQ(car.rotated_x, 0);
        EXPECT_EQ(car.rotated_y, c.rotated_y) << c.r2 << " + " << c.r3;
        EXPECT_EQ(car.rotated_z, 0);
    }
}

TEST(CarMotion, QuarterTurnsWorkedByHand) {
    // Yaw 1024: rot_y(1024) sends (0, -h, f) to (-f, -h, 0). Pitch 1024 on a
    // yaw of 2048 (rot_y(0) is the identity): rot_x(1024) sends (0, -h, f) to
    // (0, -f, -h). Roll 1024 on yaw 0: rot_y(2048) x rot_z(1024) has the rows
    // (0, 1, 0), (1, 0, 0), (0, 0, -1) and sends (0, -h, f) to (-h, 0, -f).
    // The drawn angles turn the rear bounce (0, 3, 0) by the same matrices.
    struct Case {
        int32_t pitch, yaw, roll;
        int16_t drawn_pitch, drawn_yaw, drawn_roll;
        int32_t move[3], rotated[3];
    } cases[] = {
        {0, 1024, 0, 0, 1024, 0, {-1500, -120, 0}, {0, 3, 0}},
        {1024, 2048, 0, 1024, 2048, 0, {0, -1500, -120}, {0, 0, 3}},
        {0, 0, 1024, 0, 0, 1024, {-120, 0, -1500}, {3, 0, 0}},
    };
    for (const Case &c : cases) {
        car_record car = Car(true);
        car.speed = 100;   // f = 1500
        car.pitch = c.pitch, car.yaw = c.yaw, car.roll = c.roll;
        car.drawn_pitch = c.drawn_pitch, car.drawn_yaw = c.drawn_yaw, car.drawn_roll = c.drawn_roll;
        car.bounce_rates[2] = 24;    // (0, 3, 0)
        car_motion_step(&car);
        EXPECT_EQ(car.move_x, c.move[0]) << c.pitch << " " << c.yaw << " " << c.roll;
        EXPECT_EQ(car.move_y, c.move[1]) << c.pitch << " " << c.yaw << " " << c.roll;
        EXPECT_EQ(car.move_z, c.move[2]) << c.pitch << " " << c.yaw << " " << c.roll;
        EXPECT_EQ(car.rotated_x, c.rotated[0]);
        EXPECT_EQ(car.rotated_y, c.rotated[1]);
        EXPECT_EQ(car.rotated_z, c.rotated[2]);
    }
}

// The reference: the same matrices from the SDK's sines, products at 64
// bits, each sum shifted right by 12 and limited to 16 bits.
int32_t Limit16(int64_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : (int32_t)v; }

struct Matrix {
    int64_t m[3][3];
};

Matrix Mul(const Matrix &a, const Matrix &b) {
    Matrix r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            int64_t s = 0;
            for (int k = 0; k < 3; k++) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = Limit16(s >> 12);
        }
    return r;
}

Matrix Attitude(int32_t pitch, int32_t yaw, int32_t roll) {
    const int64_t sy = rsin(2048 - yaw), cy = rcos(2048 - yaw);
    const int64_t sx = rsin(pitch), cx = rcos(pitch);
    const int64_t sz = rsin(roll), cz = rcos(roll);
    const Matrix y = {{{cy, 0, -sy}, {0, 4096, 0}, {sy, 0, cy}}};
    const Matrix x = {{{4096, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
    const Matrix z = {{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 4096}}};
    return Mul(Mul(y, x), z);
}

void Turn(const Matrix &m, const int64_t v[3], int32_t out[3]) {
    for (int i = 0; i < 3; i++) out[i] = Limit16((m.m[i][0] * v[0] + m.m[i][1] * v[1] + m.m[i][2] * v[2]) >> 12);
}

TEST(CarMotion, RandomAttitudesAgainstA64BitProduct) {
    kvtest::Rng rng{36};
    for (int n = 0; n < 4000; n++) {
        car_record car = Car(rng.Chance(50));
        car.pitch = rng.Range(-8192, 8191);
        car.yaw = rng.Range(-8192, 8191);
        car.roll = rng.Range(-8192, 8191);
        car.drawn_pitch = (int16_t)rng.Range(-32768, 32767);
        car.drawn_yaw = (int16_t)rng.Range(-32768, 32767);
        car.drawn_roll = (int16_t)rng.Range(-32768, 32767);
        car.speed = (int16_t)rng.Range(-32768, 32767);
        car.wheelbase = (int16_t)rng.Range(-32768, 32767);
        car.body_height = rng.Range(-200000, 200000);
        for (int i = 0; i < 4; i++) {
            car.compressions[i] = (int16_t)rng.Range(-32768, 32767);
            car.bounce_rates[i] = (int16_t)rng.Range(-32768, 32767);
        }
        car.fine_x = rng.Range(-(1 << 29), 1 << 29), car.fine_z = rng.Range(-(1 << 29), 1 << 29);
        car.velocity_x = rng.Range(-1 << 16, 1 << 16), car.velocity_z = rng.Range(-1 << 16, 1 << 16);
        if (car.flags & 0x10) car.driver.controlled.drive_force_limit = rng.Range(-3, 3000);
        else car.driver.cpu.block.top_speed256 = rng.Range(-600000, 600000);

        // The expected values, worked independently of the step.
        const int64_t a = (int64_t)car.wheelbase * car.speed;
        int64_t f, vx = car.velocity_x, vz = car.velocity_z;
        if (car.flags & 0x10) {
            const int64_t d = (int64_t)car.driver.controlled.drive_force_limit + 1;
            f = d ? a / d / 2 : 0;
        } else {
            const int64_t d = car.driver.cpu.block.top_speed256 / 128 + 1;
            f = d ? a / d : 0;
            vx *= 256, vz *= 256;
        }
        // The coprocessor takes 16-bit inputs: the negated height wraps there.
        const int64_t move_in[3] = {0, (int16_t)(-(int32_t)(int16_t)car.body_height), (int16_t)f};
        const int64_t susp_in[3] = {0, (int16_t)(((int32_t)car.compressions[2] + car.compressions[3]) >> 7), 0};
        const int64_t bounce_in[3] = {0, (int16_t)(((int32_t)car.bounce_rates[2] + car.bounce_rates[3]) >> 3), 0};
        int32_t move[3], susp[3], rotated[3];
        Turn(Attitude(car.pitch, car.yaw, car.roll), move_in, move);
        const Matrix drawn = Attitude(car.drawn_pitch, car.drawn_yaw, car.drawn_roll);
        Turn(drawn, susp_in, susp);
        Turn(drawn, bounce_in, rotated);
        const int64_t fine_x = car.fine_x + vx, fine_z = car.fine_z + vz;
        const int64_t quarter_x = (fine_x >> 6) + move[0], quarter_z = (fine_z >> 6) + move[2];

        car_motion_step(&car);
        ASSERT_EQ(car.move_x, move[0]) << n;
        ASSERT_EQ(car.move_y, move[1]) << n;
        ASSERT_EQ(car.move_z, move[2]) << n;
        ASSERT_EQ(car.suspension_x, susp[0]) << n;
        ASSERT_EQ(car.suspension_y, susp[1]) << n;
        ASSERT_EQ(car.suspension_z, susp[2]) << n;
        ASSERT_EQ(car.rotated_x, rotated[0]) << n;
        ASSERT_EQ(car.rotated_y, rotated[1]) << n;
        ASSERT_EQ(car.rotated_z, rotated[2]) << n;
        ASSERT_EQ(car.fine_x, fine_x) << n;
        ASSERT_EQ(car.fine_z, fine_z) << n;
        ASSERT_EQ(car.quarter_x, quarter_x) << n;
        ASSERT_EQ(car.quarter_z, quarter_z) << n;
        ASSERT_EQ(car.x, quarter_x >> 2) << n;
        ASSERT_EQ(car.z, quarter_z >> 2) << n;
    }
}

TEST(CarMotion, StartCarPush) {
    car_record car = Car(false);
    car.push_x = 5, car.push_z = 6, car.push_active = 1, car.push_frames = 30;
    start_car_push(&car, 800, -80);
    EXPECT_EQ(car.push_x, 800);
    EXPECT_EQ(car.push_z, -80);
    EXPECT_EQ(car.push_active, 2);
    EXPECT_EQ(car.push_frames, 15);
    // 16-bit words: a larger push is held at their limit with its sign
    // (wrapped, 50730 would push the other way).
    struct Case {
        int32_t x, z, x_word, z_word;
    } cases[] = {{50730, -50730, 32767, -32768},
                 {70000, -70000, 32767, -32768},
                 {32767, -32768, 32767, -32768},
                 {-12636, 32768, -12636, 32767}};
    for (const Case &c : cases) {
        start_car_push(&car, c.x, c.z);
        EXPECT_EQ(car.push_x, c.x_word) << c.x;
        EXPECT_EQ(car.push_z, c.z_word) << c.z;
    }
}

} // namespace
