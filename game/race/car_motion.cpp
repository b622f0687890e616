// The car's motion step and the start of a push-back (see the header). The
// three turned vectors go through the geometry coprocessor, each sum shifted
// down by 12 and limited to 16 bits, as the drawers and the wheel step
// expect them.
#include "game/race/car_motion.h"

#include "game/core/game_maths.h"
#include "nubo/libgte.h"

namespace {

// Positions wrap at 32 bits like the console's registers: a replay can hand
// us any position and velocity.
int32_t Add32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
int32_t Shl8(int32_t a) { return (int32_t)((uint32_t)a << 8); }

SVECTOR Vector(int32_t x, int32_t y, int32_t z) { return SVECTOR{(int16_t)x, (int16_t)y, (int16_t)z, 0}; }

// The push words are 16-bit: a larger push is held at their limit, with its
// sign, rather than wrapped into a push the other way.
int16_t PushWord(int32_t v) { return (int16_t)(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v); }

} // namespace

extern "C" void car_attitude_matrix(MATRIX *m, int32_t pitch, int32_t yaw, int32_t roll) {
    MATRIX r;
    rot_matrix_y(m, ANGLE_HALF_TURN - yaw);
    rot_matrix_x(&r, pitch);
    MulMatrix(m, &r);
    rot_matrix_z(&r, roll);
    MulMatrix(m, &r);
}

extern "C" void car_motion_step(car_record *car) {
    // This frame's forward length: at most 2^15 x 2^15, within 32 bits.
    const int32_t a = (int32_t)car->wheelbase * (int32_t)car->speed;
    int32_t f;
    if (car->flags & CAR_FLAG_PLAYER_DRIVEN) {
        f = div_or_zero(a, (int64_t)car->driver.controlled.drive_force_limit + 1) / 2;
        car->previous_speed = car->speed;
        car->previous_heading = car->heading;
    } else {
        // A computer car's velocity comes in speed units and is used at x 256.
        car->velocity_x = Shl8(car->velocity_x);
        car->velocity_z = Shl8(car->velocity_z);
        const int32_t t = car->driver.cpu.block.top_speed256 / 128;
        f = div_or_zero(a, (int64_t)t + 1);
    }

    car->fine_x = Add32(car->fine_x, car->velocity_x);
    car->fine_z = Add32(car->fine_z, car->velocity_z);
    car->quarter_x = car->fine_x >> 6;
    car->quarter_z = car->fine_z >> 6;

    MATRIX body, drawn;
    car_attitude_matrix(&body, car->pitch, car->yaw, car->roll);
    car_attitude_matrix(&drawn, car->drawn_pitch, car->drawn_yaw, car->drawn_roll);

    SVECTOR in = Vector(0, -(int32_t)(int16_t)car->body_height, f), out;
    apply_matrix_sv(&body, &in, &out);
    car->move_x = out.vx, car->move_y = out.vy, car->move_z = out.vz;

    in = Vector(0, ((int32_t)car->compressions[2] + car->compressions[3]) >> 7, 0);
    apply_matrix_sv(&drawn, &in, &out);
    car->suspension_x = out.vx, car->suspension_y = out.vy, car->suspension_z = out.vz;

    in = Vector(0, ((int32_t)car->bounce_rates[2] + car->bounce_rates[3]) >> 3, 0);
    apply_matrix_sv(&drawn, &in, &out);

    car->quarter_x = Add32(car->quarter_x, car->move_x);
    car->quarter_z = Add32(car->quarter_z, car->move_z);
    car->x = car->quarter_x >> 2;
    car->z = car->quarter_z >> 2;
    car->rotated_x = out.vx, car->rotated_y = out.vy, car->rotated_z = out.vz;
}

extern "C" void start_car_push(car_record *car, int32_t push_x, int32_t push_z) {
    car->push_x = PushWord(push_x);
    car->push_z = PushWord(push_z);
    car->push_active = 2;
    car->push_frames = 15;
}
