// The disc a player gets, with the full-size courses (game_disc_tool's
// default; tests/whole_disc.h), run whole and headless: the time attack's
// course screen draws each course's own map beside the course card,
// and its race shows the course, the player's car whole in the chase view,
// at the speeds the long straight gives (tests/test_course.h, "Scale").
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "game/race/course_sections.h"
#include "game/ui/course_map.h"
#include "game_data.h"
#include "race_picture.h"
#include "scenario_play.h"
#include "test_course.h"
#include "test_util.h"
#include "text_reader.h"
#include "whole_disc.h"
#include "game/race/cpu_setup.h"
#include "game/core/implementer_data.h"
#include "game_fonts.h"

namespace {

// The main menu's time attack, the course screen (and the next choice's
// and back), the first car, the race's loading and start (the tests' time
// attack scenario's steps), then the view button and the first straight at
// full throttle.
const char *const kTimeAttack = "until 1.4 900\nwait 30\npress start\nwait 60\npress down\nwait 10\n"
                                "press circle\nuntil 1.50 600\nwait 60\ncapture course\npress right\nwait 60\n"
                                "capture course_1\npress left\nwait 60\npress circle\n"
                                "until 1.51 600\nwait 100\npress circle\nwait 100\npress circle\nwait 100\n"
                                "press circle\nwait 100\npress circle\nwait 100\npress circle\nwait 100\n"
                                "press circle\nuntil 1.53 2000\nwait 400\npress triangle\n"
                                "hold cross 200\ncapture chase\nquit\n";

// The course map's outline colour (255, 222, 127, half over the backdrop).
bool Outline(const kvtext::Picture &p, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
    const uint32_t c = p.pixels[(size_t)(y * p.width + x)];
    return (c & 0xFF) > 150 && (c >> 8 & 0xFF) > 100 && (c >> 16 & 0xFF) < 140;
}

TEST(FullSizeDisc, TimeAttackShowsTheCoursesMapAndRacesOnIt) {
    kvtest::TempDir discs("kv-full-size-disc");
    const std::string europe =
        kvdata::WriteWholeGameDisc(discs.path, kvdata::EUROPE, "europe", kvdata::FULL_SIZE_COURSE);
    const std::string out = scenario::OutFolder("full_size_disc");
    mkdir((out + "/bu00").c_str(), 0777);
    const scenario::Outcome o = scenario::Play(europe, kTimeAttack, out);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    EXPECT_TRUE(scenario::NoDamageLogged(o.run.err));

    // The maps of the first two choices of the course screen (courses 0
    // and 4), each its own course: its segments at their map points (x /
    // 384 and z / 192 from the course's origin) on the outline; the card's
    // area left of x 155 has none of them.
    for (int32_t choice : {0, 1}) {
        const int32_t place = course_order_table[choice];
        SCOPED_TRACE("course " + std::to_string(place));
        const kvtext::Picture course = kvtext::LoadPng(out + (choice == 0 ? "/course.png" : "/course_1.png"));
        const int32_t x0 = course_map_origins[place][0], y0 = course_map_origins[place][1];
        int32_t on = 0, under_card = 0;
        const std::vector<kvdata::TrackSegment> &segments = kvcourse::TestCourse(kvcourse::FULL_SIZE, place).segments;
        for (const kvdata::TrackSegment &s : segments) {
            const int32_t x = x0 + s.x / 384, y = y0 - s.z / 192;
            on += Outline(course, x, y) ? 1 : 0;
            under_card += x < 155 ? 1 : 0;
        }
        EXPECT_GE(on * 10, (int32_t)segments.size() * 9) << on << " of " << segments.size() << " on the outline";
        EXPECT_EQ(under_card, 0);
        // The card beside it is the same course's: its length, and its lap
        // record from an empty card (the panel's small digits, last).
        std::string panel;
        for (const kvtext::Line &l : kvtext::ReadLines(course, kvfonts::HudSmallFont()))
            for (char ch : l.text + "/")
                if (ch != ' ') panel += ch;
        const int32_t record = course_lap_times[place + 8];
        char lap[16];
        snprintf(lap, sizeof lap, "%02d'%02d\"%03d/", record / 60000, record / 1000 % 60, record % 1000);
        EXPECT_NE(panel.find("/" + std::to_string(course_figures[place]) + "/"), std::string::npos) << panel;
        EXPECT_EQ(panel.substr(panel.size() - strlen(lap)), lap) << panel;
    }

    // The race on it, from the chase camera on the first straight: the
    // sky, the road and the car whole, going faster than the compact
    // course's circle lets a car go.
    const std::string chase = out + "/chase.png";
    const kvrace::RaceState state = kvrace::ReadRaceState(chase);
    ASSERT_EQ(state.kind, 0) << "a time attack";
    ASSERT_EQ(state.car.size(), 1u);
    const kvtext::Picture p = kvtext::LoadPng(chase);
    EXPECT_TRUE(kvrace::ShowsARace(p, {0, 0, 320, 256}, state.car[0]));
    EXPECT_TRUE(kvrace::ChaseCarShowsWhole(p, {0, 0, 320, 256}, state.car[0]));
    EXPECT_GT(state.car[0].speed, 955) << "faster than 131 km/h";
}

} // namespace
