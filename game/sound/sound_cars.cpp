// The positional car sounds: places the cars' engines around a listener (the
// player car in a race, the replay camera in a replay). The two computer
// cars nearest the listener go to engine channels 2 and 3; every car slot
// gets a volume by distance, a pan and a front/back value from the car's
// direction as the listener sees it, and a distance change a frame that
// drives its engine pitch's Doppler offset. Slots 0 and 1 are the computer
// cars on channels 2 and 3, slots 2 and 3 player cars 0 and 1 on channels 0
// and 1.
#include "game/core/game_maths.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/course.h"
#include "game/race/cpu_setup.h"
#include "game/race/race_order.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "nubo/kernel.h"
#include "nubo/libgte.h"

namespace {

constexpr uint32_t kSlotsFrameCycles = 2695;
constexpr int32_t kStartMuteFrames = 4;
constexpr int32_t kPositionShift = 16;          // differences are taken / 16
constexpr int32_t kReplayCameraScale = 4;       // the camera stands in quarter units
constexpr int32_t kSoundSpeed = 9040;           // a change of 9040 would divide by zero in the Doppler index
constexpr int32_t kHearingRange = 10240;        // distance (cordic_sqrt's scale) at which a car falls silent
constexpr int64_t kFullVolumeSquare = 95109504; // (10240 - distance) squared at and above which volume is 128
constexpr int64_t kVolumeDivisor = 737280;
constexpr int32_t kFullVolume = 128;
constexpr int32_t kJumpLimit = 2048;            // a larger change in a frame is a jump, heard as silence
constexpr int32_t kFarthest = INT32_MAX;        // a distance beyond what cordic_sqrt takes
constexpr int32_t kComputerSource = 1;
constexpr int32_t kPlayerSource = 0;

CarSoundState &State() { return SoundRecord.car_sounds; }

int32_t ComputerCarCount() {
    const int32_t n = cpu_car_count;
    const int32_t most = (int32_t)(sizeof cpu_cars / sizeof cpu_cars[0]);
    return n < 0 ? 0 : n > most ? most : n;
}

const car_record *SlotCar(const CarSoundSlot &s) {
    if (s.car < 0) return nullptr;
    if (s.source == kPlayerSource) return s.car < 2 ? &player_cars[s.car] : nullptr;
    return s.car < ComputerCarCount() ? &cpu_cars[s.car] : nullptr;
}

// A car's difference from the listener, each coordinate / 16 (toward zero);
// a missing car stands at the origin.
void Difference(const car_record *car, int64_t d[3]) {
    const CarSoundState &st = State();
    const int64_t x = car ? car->x : 0, y = car ? car->y : 0, z = car ? car->z : 0;
    d[0] = (x - st.listener_x) / kPositionShift;
    d[1] = (y - st.listener_y) / kPositionShift;
    d[2] = (z - st.listener_z) / kPositionShift;
}

// cordic_sqrt of the squared difference; a sum beyond its range counts as
// the farthest distance.
int32_t Distance(const int64_t d[3]) {
    const int64_t sum = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return sum > INT32_MAX ? kFarthest : cordic_sqrt((int32_t)sum);
}

int32_t CourseDistance(const car_record &car, int64_t length) {
    int64_t d = (int64_t)car_progress(&car) - State().listener_course;
    if (length > 0) {
        d %= length;
        if (d > length / 2) d -= length;
        else if (d < -(length / 2)) d += length;
    }
    if (d < 0) d = -d;
    return d > INT32_MAX ? INT32_MAX : (int32_t)d;
}

// The listener is a car: its position, angles and course position.
void ListenFromCar(const car_record &car) {
    CarSoundState &st = State();
    st.listener_x = car.x;
    st.listener_y = car.y;
    st.listener_z = car.z;
    st.listener_angles[0] = (int16_t)car.pitch;
    st.listener_angles[1] = (int16_t)car.yaw;
    st.listener_angles[2] = (int16_t)car.roll;
    st.listener_course = car_progress(&car);
}

// The listener is the replay camera.
void ListenFromCamera(void) {
    CarSoundState &st = State();
    const ViewPosition &v = view_record.position;
    st.listener_x = v.x / kReplayCameraScale;
    st.listener_y = v.y / kReplayCameraScale;
    st.listener_z = v.z / kReplayCameraScale;
    st.listener_angles[0] = (int16_t)v.pitch;
    st.listener_angles[1] = (int16_t)v.yaw;
    st.listener_angles[2] = (int16_t)v.roll;
}

void NoComputerCars(void) {
    State().slots[0].car = -1;
    State().slots[1].car = -1;
}

// Turns a difference into the listener's frame: rotation from the angles
// (x, -y, z), times the vector through the geometry coprocessor (the
// coprocessor's own matrices are kept).
void Rotate(const int64_t d[3], VECTOR *out) {
    const CarSoundState &st = State();
    SVECTOR angles = {st.listener_angles[0], (int16_t)-st.listener_angles[1], st.listener_angles[2], 0};
    MATRIX m = {};
    RotMatrix(&angles, &m);
    m.t[0] = m.t[1] = m.t[2] = 0;
    SVECTOR v = {(int16_t)d[0], (int16_t)d[1], (int16_t)d[2], 0};
    PushMatrix();
    SetRotMatrix(&m);
    SetTransMatrix(&m);
    gte_ldv0(&v);
    gte_rtv0tr();
    gte_stlvnl(out);
    PopMatrix();
}

} // namespace

extern "C" {

void car_slots_reset(int32_t mode, int32_t two_player) {
    CarSoundState &st = State();
    st.mode = (int16_t)mode;
    st.two_player = (int16_t)two_player;
    for (CarSoundSlot &s : st.slots) s = CarSoundSlot{0, -1, 0, 0, 0, 0, 0, 0, 0};
    if (two_player) {
        st.slots[2].source = kPlayerSource;
        st.slots[2].car = 0;
        st.slots[3].source = kPlayerSource;
        st.slots[3].car = 1;
    } else {
        st.slots[0].source = kComputerSource;
        st.slots[1].source = kComputerSource;
        st.slots[2].source = kPlayerSource;
        st.slots[2].car = 0;
    }
    st.start_mute = kStartMuteFrames;
}

void sound_car_slots_frame(void) {
    CarSoundState &st = State();
    if (!st.enabled) return;
    Nubo_ChargeCycles(kSlotsFrameCycles);
    if (st.mode != 1) {
        if (st.two_player) {
            NoComputerCars();
        } else {
            ListenFromCar(player_cars[0]);
            car_slots_pick_nearest(0);
        }
    } else {
        ListenFromCamera();
        if (st.two_player) {
            player_car_slot_frame(0);
            player_car_slot_frame(1);
            NoComputerCars();
        } else {
            car_slots_pick_nearest(1);
            player_car_slot_frame(0);
        }
    }
    car_slots_to_channels();
    if (st.start_mute > 0) --st.start_mute;
}

void car_slots_pick_nearest(int32_t by_space) {
    CarSoundState &st = State();
    const int64_t length = lap_length;
    int32_t nearest = -1, second = -1;
    int32_t nearest_d = 0, second_d = 0;
    for (int32_t i = 0; i < ComputerCarCount(); ++i) {
        int32_t d;
        if (by_space) {
            int64_t diff[3];
            Difference(&cpu_cars[i], diff);
            d = Distance(diff);
        } else {
            d = CourseDistance(cpu_cars[i], length);
        }
        if (nearest < 0 || d < nearest_d) {
            second = nearest, second_d = nearest_d;
            nearest = i, nearest_d = d;
        } else if (second < 0 || d < second_d) {
            second = i, second_d = d;
        }
    }
    // Cars keep their channels: a car already in slot 1 stays there.
    CarSoundSlot &s0 = st.slots[0], &s1 = st.slots[1];
    const int16_t was0 = s0.car, was1 = s1.car;
    const bool swap = (nearest >= 0 && was1 == nearest) || (second >= 0 && was0 == second);
    s0.car = (int16_t)(swap ? second : nearest);
    s1.car = (int16_t)(swap ? nearest : second);
    s0.source = s1.source = kComputerSource;
    s0.changed = s0.car != was0;
    s1.changed = s1.car != was1;

    // The second tyre slot follows the nearest squealing computer car.
    int32_t squealing = -1;
    if (nearest >= 0 && cpu_cars[nearest].squeal) squealing = nearest;
    else if (second >= 0 && cpu_cars[second].squeal) squealing = second;
    if (squealing < 0) {
        set_pitch_loop_slot(0, 0, 0, 1);
        return;
    }
    const car_record &car = cpu_cars[squealing];
    set_pitch_loop_slot(1, car.squeal_pitch, car.squeal_level, 1);
    SoundRecord.tyres[1].channel = (squealing == s0.car ? 0 : 1) + 2;
}

void car_slot_position(int32_t slot) {
    if (slot < 0 || slot >= CAR_SOUND_SLOTS) return;
    CarSoundState &st = State();
    CarSoundSlot &s = st.slots[slot];
    s.previous_distance = s.distance;
    int64_t d[3];
    Difference(SlotCar(s), d);
    s.distance = Distance(d);
    const int64_t change = (int64_t)s.previous_distance - s.distance;
    s.distance_change = change == kSoundSpeed ? kSoundSpeed - 1 : (int32_t)change;

    VECTOR r;
    Rotate(d, &r);
    const int32_t a = ratan2(-r.vz, r.vx);
    const int32_t pan = 64 + rcos(a) / 64, front_back = 64 + rsin(a) / 64;
    s.pan = (int16_t)(pan > 127 ? 127 : pan);
    s.front_back = front_back > 127 ? 127 : front_back;

    int32_t volume = 0;
    if (s.distance <= kHearingRange) {
        const int64_t v = (int64_t)(kHearingRange - s.distance) * (kHearingRange - s.distance);
        volume = v >= kFullVolumeSquare ? kFullVolume : (int32_t)(v / kVolumeDivisor);
    }
    const int32_t jump = s.distance_change < 0 ? -s.distance_change : s.distance_change;
    if (camera_director_state.cut || jump > kJumpLimit || st.start_mute > 0) volume = 0;
    s.volume = (int16_t)volume;
}

void car_slots_to_channels(void) {
    for (int32_t slot = 0; slot < 2; ++slot) {
        car_slot_position(slot);
        const CarSoundSlot &s = State().slots[slot];
        const car_record *car = SlotCar(s);
        if (!car) continue;
        EngineChannel &c = SoundRecord.channels[2 + slot];
        c.scale = s.volume;
        c.pan = s.pan;
        c.front_back = s.front_back;
        c.distance_change = s.distance_change;
        snd_channel_set_engine(car->engine_sound_speed, car->engine_sound_row, 2 + slot);
    }
}

void player_car_slot_frame(int32_t n) {
    if (n < 0 || n > 1) return;
    car_slot_position(2 + n);
    const CarSoundSlot &s = State().slots[2 + n];
    EngineChannel &c = SoundRecord.channels[n];
    c.scale = s.volume;
    c.pan = s.pan;
    c.front_back = s.front_back;
    c.distance_change = s.distance_change;
}

}
