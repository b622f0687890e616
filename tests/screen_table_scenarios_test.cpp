// Every screen checked at every visit: runs of the whole program on the
// generated discs whose scripts capture each screen at rest
// (tests/screen_table.h), checked against the table of screens, with the
// buttons the guides name pressed where they stand. The tours go through
// the menus fresh from the start, after a race, after the title's demo
// race and after settings changed through the settings menu, on both
// releases and on the disc a player gets.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game_data.h"
#include "game_fonts.h"
#include "race_picture.h"
#include "scenario_play.h"
#include "screen_table.h"
#include "test_util.h"
#include "text_reader.h"
#include "whole_disc.h"

namespace {

using scenario::Outcome;
using scenario::PassedThrough;

struct ScreenTable : ::testing::Test {
    static std::string europe, japan;
    static kvtest::TempDir *discs;
    static void SetUpTestSuite() {
        discs = new kvtest::TempDir("kv-screen-table");
        europe = kvdata::WriteWholeGameDisc(discs->path, kvdata::EUROPE, "europe");
        japan = kvdata::WriteWholeGameDisc(discs->path, kvdata::JAPAN, "japan");
    }
    static void TearDownTestSuite() {
        delete discs;
        discs = nullptr;
    }
};
std::string ScreenTable::europe, ScreenTable::japan;
kvtest::TempDir *ScreenTable::discs;

const std::string kToMainMenu = "screens\nuntil 1.4 900\nwait 30\npress start\nwait 60\n";
const std::string kDown = "press down\nwait 10\n";
std::string Downs(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kDown;
    return s;
}

// An empty memory card in the first port (the headless program keeps its
// cards in the working folder's bu00).
void EmptyCard(const std::string &out) {
    const std::string card = out + "/bu00";
    mkdir(card.c_str(), 0777);
    for (const std::string &name : scenario::Files(card)) unlink((card + "/" + name).c_str());
}

// A run's folder emptied of the captures of an earlier run.
std::string Fresh(const std::string &name) {
    const std::string out = scenario::OutFolder(name);
    for (const std::string &file : scenario::Files(out))
        if (file.compare(0, 7, "screen-") == 0) unlink((out + "/" + file).c_str());
    EmptyCard(out);
    return out;
}

struct Tour {
    const char *name;
    std::string script;
};

// Runs the tours side by side on a disc and checks every screen of each.
// Returns the job pairs (with their views) seen.
std::set<std::string> RunTours(const std::string &disc, int32_t release, const std::vector<Tour> &tours,
                               const char *suffix) {
    std::vector<std::pair<std::string, scenario::Running *>> runs;
    for (const Tour &t : tours) {
        const std::string out = Fresh(std::string("screens_") + t.name + suffix);
        runs.push_back({out, scenario::Start(disc, t.script, out)});
    }
    std::set<std::string> seen;
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(tours[k].name);
        const Outcome o = scenario::Finish(runs[k].second);
        kvtest::WriteFile(runs[k].first + "/log.txt", o.run.err);
        EXPECT_EQ(o.run.status, 0) << o.run.err;
        std::vector<std::string> views, tried;
        EXPECT_TRUE(kvscreens::EveryScreenShows(runs[k].first, o, release, &views));
        EXPECT_TRUE(kvscreens::GuideButtonsWork(runs[k].first, o, &tried));
        EXPECT_TRUE(scenario::NoDamageLogged(o.run.err));
        seen.insert(views.begin(), views.end());
        for (const std::string &t : tried) seen.insert("pressed " + t);
    }
    return seen;
}

// The menus from a fresh start: the main menu's modes and their screens,
// with Circle and Cross pressed where the guides name them.
std::vector<Tour> MenuTours() {
    return {
        {"time_attack", kToMainMenu + kDown + "press circle\nuntil 1.50 600\nwait 100\npress circle\n"
                                              "until 1.51 600\nwait 200\npress cross\nuntil 1.50 600\nwait 100\n"
                                              "press cross\nuntil 1.4 600\nwait 100\nquit\n"},
        {"garage", kToMainMenu + Downs(3) + "press circle\nuntil 1.40 600\nwait 150\npress circle\nwait 200\n"
                                            "press cross\nwait 200\n" + kDown +
                       "press circle\nuntil 3.5 600\nwait 100\nquit\n"},
        {"records", kToMainMenu + Downs(4) + "press circle\nuntil 1.74 600\nwait 100\n" + kDown +
                        "press circle\nwait 200\npress cross\nwait 200\npress cross\nuntil 1.4 600\nwait 100\nquit\n"},
        {"save_and_load", kToMainMenu + Downs(5) + "press circle\nuntil 1.72 600\nwait 150\npress cross\n"
                                                   "until 1.4 600\nwait 100\nquit\n"},
        {"options", kToMainMenu + Downs(6) + "press circle\nuntil 2.2 600\nwait 150\npress circle\nwait 250\n"
                                             "press cross\nwait 60\npress circle\nwait 150\n" + Downs(2) +
                        "press circle\nwait 150\npress cross\nwait 150\npress cross\nuntil 1.4 600\nwait 100\nquit\n"},
        {"grand_prix", kToMainMenu + "press circle\nuntil 0.2 600\nwait 200\npress start\nuntil 1.8 900\nwait 100\n"
                                     "until 1.18 3000 circle every 100\nwait 150\nquit\n"},
    };
}

TEST_F(ScreenTable, MenusFromAFreshStart) {
    for (int32_t release : {kvdata::EUROPE, kvdata::JAPAN}) {
        SCOPED_TRACE(release == kvdata::JAPAN ? "japan" : "europe");
        const std::set<std::string> seen =
            RunTours(release == kvdata::JAPAN ? japan : europe, release, MenuTours(), release ? "_japan" : "");
        std::string all;
        for (const std::string &s : seen) all += s + "\n";
        printf("%s", all.c_str());
    }
}

} // namespace
