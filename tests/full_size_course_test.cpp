// The full-size courses of the disc a player gets, one at each course place
// (tests/test_course.h, "Scale"; tests/whole_disc.h): each lap is its
// card's length and each course map spans a good part of the course screen
// beside the course card; the disc's drivable car, driven round each by a
// careful driver of the test's in a time attack, covers the card's length
// at the speeds the HUD shows, in a lap a little longer than the card's lap
// record; and the disc's computer drivers race a lap on their path in a
// grand prix, the player's car waiting on the grid, in a lap between the
// record and twice that, on the courses of the longest and the shortest
// records and the last event's. The races run through the race frame,
// headless and unpaced.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/common_record.h"
#include "game/core/race_init.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/game_globals.h"
#include "game/race/car_road.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/cpu_setup.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/race_frame.h"
#include "game/race/rubber_band.h"
#include "game/sound/sound.h"
#include "game/ui/course_map.h"
#include "game_data.h"
#include "race_data.h"
#include "test_course.h"
#include "whole_disc.h"

namespace {

// The test's driver of the player's car (read_car_input's wrap), as a
// careful player drives: the stick steering at the centre line some way
// ahead (farther the faster the car), full throttle, off the throttle while
// the car points well off its line and braking while it points far off,
// and braking before a bend too sharp for its speed: a bend turning k
// radians a unit takes a speed word of about kCornerSpeed x sqrt(0.0005 /
// k), and the car brakes for it that much earlier the faster it goes.
constexpr double kSteerGain = -600;       // stick steps a radian off the line (the stick's left is negative)
constexpr double kLookAhead = 12;         // frames of travel to the point aimed at, beyond 300 units
constexpr double kCornerSpeed = 900;
constexpr double kBrakeReach = 0.3;       // speed words a unit before the bend
constexpr double kOffLine = 0.15;         // radians
bool g_drive = false;
int32_t g_last_x, g_last_z;
int32_t g_braking = 0;                    // frames braked

void Drive(car_record *car, int32_t slot) {
    car_control &c = car_controls[slot];
    const int32_t n = track_segment_count;
    const double dx = car->x - g_last_x, dz = car->z - g_last_z;
    g_last_x = car->x, g_last_z = car->z;
    c = car_control{};
    c.flags = CONTROL_STICK;
    c.accelerator = 255;
    if (hypot(dx, dz) < 1 || car->segment < 0 || car->segment >= n) return;
    // The point on the centre line ahead (the cars drive to lower segments).
    const double reach = 300 + kLookAhead * hypot(dx, dz);
    double walked = 0;
    int32_t i = car->segment;
    while (walked < reach) {
        i = (i + n - 1) % n;
        walked += track_segments[i].length;
    }
    const double tx = track_segments[i].x - car->x, tz = track_segments[i].z - car->z;
    const double error = atan2(dx * tz - dz * tx, dx * tx + dz * tz);
    c.steer = (int8_t)std::max(-127.0, std::min(127.0, kSteerGain * error));
    walked = 0;
    double allowed = 1e9;
    for (int32_t j = car->segment, k = 0; k < 120 && walked < 8000; ++k) {
        const int32_t h = (j + n - 1) % n;
        const int32_t units = ((track_segments[h].heading - track_segments[j].heading + 2048) & 4095) - 2048;
        const double curvature = fabs(units * M_PI / 2048) / std::max<int16_t>(track_segments[h].length, 1);
        if (curvature > 1e-5)
            allowed = std::min(allowed, kCornerSpeed * sqrt(0.0005 / curvature) + kBrakeReach * walked);
        walked += track_segments[h].length;
        j = h;
    }
    const bool fast = car->speed > 400;
    if (fast && fabs(error) > kOffLine) c.accelerator = 0;
    if (car->speed > allowed || (fast && fabs(error) > 2 * kOffLine)) {
        c.accelerator = 0;
        c.brake = 255;
        ++g_braking;
    }
}

} // namespace

extern "C" {
void __real_read_car_input(car_record *car, int32_t slot);
void __wrap_read_car_input(car_record *car, int32_t slot) {
    if (g_drive) Drive(car, slot);
    else __real_read_car_input(car, slot);
}
}

namespace {

constexpr int32_t kRaceFramesPerSecond = 25;   // race frames at 50 Hz
constexpr int32_t kCpuCars = 7;

// A speed word as the HUD shows it, in metres a race frame.
double MetresPerFrame(int32_t speed) { return speed * 10.0 / 73 / 3.6 / kRaceFramesPerSecond; }

// The time attack's lap record of a course (ms).
int32_t LapRecord(int32_t course) { return course_lap_times[course + 8]; }

// Every place's course: its lap is its card's length at the courses'
// scale; it stays inside the course's ground plan (the grid's 65,536
// units; course items are held relative to its centre in 16 bits), and its
// map, the outline's points as the course screen draws them (x / 384, z /
// 192 from the place's origin, on the 512-line screen), spans a good part
// of the space right of the course card (whose right edge stands at x
// 155), left of the screen's arrow (x 290) and above the course's name bar
// (line 368). No two places show the same map.
TEST(FullSizeCourse, ItsLapAndMapFitTheCourseCard) {
    for (int32_t course = 0; course < kvcourse::kPlaces; course++) {
        SCOPED_TRACE("course " + std::to_string(course));
        const kvcourse::Course &c = kvcourse::TestCourse(kvcourse::FULL_SIZE, course);
        int64_t lap = 0;
        int32_t min_x = INT32_MAX, max_x = INT32_MIN, min_z = INT32_MAX, max_z = INT32_MIN;
        for (const kvdata::TrackSegment &s : c.segments) {
            lap += s.length;
            min_x = std::min(min_x, s.x), max_x = std::max(max_x, s.x);
            min_z = std::min(min_z, s.z), max_z = std::max(max_z, s.z);
        }
        // Segment lengths are whole units: within half a unit each.
        EXPECT_NEAR((double)lap, course_figures[course] * kvcourse::kFullSizeUnitsPerMetre,
                    kvcourse::kSegments / 2 + 100);
        for (int32_t v : {min_x, min_z}) EXPECT_GE(v, 1500);
        for (int32_t v : {max_x, max_z}) EXPECT_LE(v, 65536 - 1500);
        const int32_t x0 = course_map_origins[course][0], y0 = course_map_origins[course][1];
        const int32_t left = x0 + min_x / 384, right = x0 + max_x / 384;
        const int32_t top = y0 - max_z / 192, bottom = y0 - min_z / 192;
        EXPECT_GE(right - left, 60) << left << ".." << right;
        EXPECT_GE(bottom - top, 60) << top << ".." << bottom;
        EXPECT_GE(left, 160);
        EXPECT_LE(right, 285);
        EXPECT_GE(top, 180);
        EXPECT_LE(bottom, 365);
        // The road never runs into itself: segments more than 20 apart
        // round the lap lie farther apart than the road and its verges are
        // wide.
        int32_t close = 0;
        for (int32_t i = 0; i < kvcourse::kSegments; i++)
            for (int32_t j = i + 21; j < kvcourse::kSegments && j < i + kvcourse::kSegments - 20; j++)
                close += hypot(c.segments[(size_t)i].x - c.segments[(size_t)j].x,
                               c.segments[(size_t)i].z - c.segments[(size_t)j].z) < 600;
        EXPECT_EQ(close, 0);
        for (int32_t other = 0; other < course; other++) {
            const kvcourse::Course &o = kvcourse::TestCourse(kvcourse::FULL_SIZE, other);
            int32_t same = 0;
            for (int32_t i = 0; i < kvcourse::kSegments; i++) {
                const kvdata::TrackSegment &a = o.segments[(size_t)i], &b = c.segments[(size_t)i];
                same += a.x == b.x && a.z == b.z;
            }
            EXPECT_LT(same, kvcourse::kSegments / 2) << "the same map as course " << other;
        }
    }
}

// The course data to install: course 7's install reads the fireworks of
// the data with items.
kvcourse::Items CourseData(int32_t course) {
    return course == kvcourse::kFireworksCourse ? kvcourse::ITEMS : kvcourse::NO_ITEMS;
}

// A car's first whole lap (from its first crossing of the line): its race
// frames, the metres its speed words come to over them as the HUD shows
// them, and how far it ran from the computer cars' path on average.
struct Lap {
    int32_t frames = 0;
    double metres = 0, off_path = 0;
};

// How far a car is from the path's point of its segment (course units).
double OffPath(const car_record &car, int32_t course) {
    const kvcourse::Course &c = kvcourse::TestCourse(kvcourse::FULL_SIZE, course);
    const int32_t i = car.segment;
    if (i < 0 || i >= kvcourse::kSegments) return 1e9;
    const track_segment &s = track_segments[i];
    const double px = s.x + c.path[(size_t)i].first, pz = s.z + c.path[(size_t)i].second;
    // Across the road only: the distance from the path's line through the
    // point along the segment's heading.
    const double h = s.heading * M_PI / 2048;
    return fabs((car.x - px) * cos(h) + (car.z - pz) * sin(h));
}

// Seven computer cars of the disc's drivers race from the grid, the
// player's car waiting at the last place; their first whole laps.

std::vector<Lap> RaceALap(int32_t course, int32_t most_frames) {
    static kvdata::Bytes drivers;
    drivers = kvdata::WholeDiscDrivers(kvdata::FULL_SIZE_COURSE, course);
    static const kvdata::Bytes spec = kvdata::CarDataBlock(0, 3, 20, 30, 40);
    kvcourse::Install(false, course, CourseData(course), kvcourse::FULL_SIZE);
    for (int s = 0; s < 4; s++) car_spec[s] = spec.data();
    video_60hz = 0;
    GameModeType = 1;
    const uint16_t order[8] = {1, 2, 3, 4, 5, 6, 7, 0};
    memcpy(common_record.grid_order, order, sizeof order);
    set_cpu_data_block(drivers.data());
    cpu_data_block_records = kvdata::CPU_DRIVER_RECORDS;
    memset(player_cars, 0, sizeof player_cars);
    memset(cpu_cars, 0, sizeof cpu_cars);
    memset(pad_records, 0, sizeof pad_records);
    memset(car_controls, 0, sizeof car_controls);
    reset_car_record(&player_cars[0]);
    player_cars[0].flags = 0x110;
    place_car_on_grid(&player_cars[0], 7);
    InitComCar(7);
    race_cars[0] = &player_cars[0];
    for (int k = 0; k < kCpuCars; k++) race_cars[k + 1] = &cpu_cars[k];
    NumCars = 8;
    memset(&rubber_band_state, 0, sizeof rubber_band_state);
    std::vector<Lap> laps((size_t)kCpuCars);
    std::vector<int32_t> started((size_t)kCpuCars, -1);
    std::vector<bool> done((size_t)kCpuCars, false);
    for (int32_t frame = 0; frame < most_frames; frame++) {
        race_phase = frame < 10 ? 0 : frame < 30 ? 1 : 2;
        race_update(RACE_UPDATE_GRAND_PRIX);
        bool all = true;
        for (int k = 0; k < kCpuCars; k++) {
            const car_record &car = cpu_cars[k];
            EXPECT_NE(car.flags, 0xFFFF) << "car " << k << " left the course at frame " << frame;
            if (car.flags == 0xFFFF) return laps;
            Lap &lap = laps[(size_t)k];
            const int32_t progress = car.course_distance;
            if (started[(size_t)k] < 0 && progress >= 0) started[(size_t)k] = frame;
            if (started[(size_t)k] >= 0 && !done[(size_t)k]) {
                lap.metres += MetresPerFrame(car.speed);
                lap.off_path += OffPath(car, course);
                if (progress >= lap_length) {
                    done[(size_t)k] = true;
                    lap.frames = frame - started[(size_t)k];
                    lap.off_path /= lap.frames + 1;
                }
            }
            all = all && done[(size_t)k];
        }
        if (all) break;
    }
    return laps;
}

// The player's car of the disc (the drivable car's parameter record) alone
// in a time attack, driven round by the test's driver; its first whole lap.
Lap DriveALap(int32_t course, int32_t most_frames) {
    static kvdata::Bytes params;
    params = kvdata::DrivableParameters();
    static const kvdata::Bytes spec = kvdata::CarDataBlock(0, 3, 20, 30, 40);
    kvcourse::Install(false, course, CourseData(course), kvcourse::FULL_SIZE);
    video_60hz = 0;
    GameModeType = 0;
    car_spec[0] = spec.data();
    car_spec_table[0] = params.data();
    car_spec_bytes[0] = (uint32_t)params.size();
    memset(pad_records, 0, sizeof pad_records);
    memset(car_controls, 0, sizeof car_controls);
    setup_car_record(&player_cars[0], 0, 0);
    race_cars[0] = &player_cars[0];
    NumCars = 1;
    g_last_x = player_cars[0].x, g_last_z = player_cars[0].z;
    g_braking = 0;
    Lap lap;
    int32_t started = -1, fastest = 0;
    const car_record &car = player_cars[0];
    for (int32_t frame = 0; frame < most_frames; frame++) {
        race_phase = frame < 10 ? 0 : frame < 30 ? 1 : 2;
        g_drive = true;
        race_update(RACE_UPDATE_TIME_ATTACK);
        g_drive = false;
        if (started < 0 && car.course_distance >= 0) started = frame;
        if (started < 0) continue;
        lap.metres += MetresPerFrame(car.speed);
        fastest = std::max(fastest, (int32_t)car.speed);
        if (car.course_distance >= lap_length) {
            lap.frames = frame - started;
            break;
        }
    }
    printf("the player's car: %d race frames, %.0f m at the HUD's speeds, at most %d km/h, %d frames braking\n",
           lap.frames, lap.metres, fastest * 10 / 73, g_braking);
    return lap;
}

// On every place's course the test's driver covers the card's length at
// the HUD's speeds, in a lap a little longer than the card's record: only
// a fast lap beats it.
TEST(FullSizeCourse, ThePlayersCarLapsItInAboutTheRecordsTime) {
    for (int32_t course = 0; course < kvcourse::kPlaces; course++) {
        SCOPED_TRACE("course " + std::to_string(course));
        const int32_t record = LapRecord(course);
        const Lap lap = DriveALap(course, 4 * record * kRaceFramesPerSecond / 1000);
        ASSERT_GT(lap.frames, 0) << "no whole lap";
        const int32_t ms = lap.frames * 1000 / kRaceFramesPerSecond;
        printf("course %d: a lap of %d ms (record %d, %.2f of it)\n", course, ms, record, (double)ms / record);
        EXPECT_NEAR(lap.metres, course_figures[course], course_figures[course] * 0.06);
        EXPECT_GE(ms, record) << "a clean lap is no record by accident";
        EXPECT_LE(ms, record * 3 / 2);
    }
}

// The computer cars lap the courses of the longest and the shortest
// records and course 7 (the grand prix's last event, its drivers slower
// still) on their path, in a lap between the record and twice that.
TEST(FullSizeCourse, ComputerCarsLapItOnTheirPath) {
    for (int32_t course : {4, 6, 7}) {
        const int32_t record = LapRecord(course);
        const std::vector<Lap> laps = RaceALap(course, 4 * record * kRaceFramesPerSecond / 1000);
        for (int k = 0; k < kCpuCars; k++) {
            const Lap &lap = laps[(size_t)k];
            SCOPED_TRACE("course " + std::to_string(course) + ", car " + std::to_string(k));
            ASSERT_GT(lap.frames, 0) << "no whole lap";
            const int32_t ms = lap.frames * 1000 / kRaceFramesPerSecond;
            printf("course %d, computer car %d: a lap of %d ms, %.0f units off the path on average\n", course, k, ms,
                   lap.off_path);
            EXPECT_LT(lap.off_path, 40);
            EXPECT_GE(ms, record);
            EXPECT_LE(ms, 2 * record);
        }
    }
}

} // namespace
