// Leaving screens and leaving a grand prix, in the whole program on the
// generated disc. The screens that take no Cross (the grand prix's opening
// show, its team, maker and new-car screens, the options' controller page,
// the emblem editor) stay where they are on Cross, and their button guides,
// read off the captures, name no BACK; the screens that take it name it.
// A grand prix is stopped after its second event and continued from the
// card by the program started again: the question after the event saves
// the series through the card dialog, the information screen's RETIRE
// leaves it, and the next start's grand prix offers the saved record,
// which goes on to the next event with the standing it had.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game/core/game_words.h"
#include "game/saves/save_data.h"
#include "game_data.h"
#include "game_fonts.h"
#include "race_picture.h"
#include "scenario_play.h"
#include "test_util.h"
#include "text_reader.h"
#include "whole_disc.h"

namespace {

using scenario::Outcome;
using scenario::PassedThrough;

struct LeaveAndContinue : ::testing::Test {
    static std::string europe, japan;
    static kvtest::TempDir *discs;
    static void SetUpTestSuite() {
        discs = new kvtest::TempDir("kv-leave-scenario");
        europe = kvdata::WriteWholeGameDisc(discs->path, kvdata::EUROPE, "europe");
        japan = kvdata::WriteWholeGameDisc(discs->path, kvdata::JAPAN, "japan");
    }
    static void TearDownTestSuite() {
        delete discs;
        discs = nullptr;
    }
};
std::string LeaveAndContinue::europe, LeaveAndContinue::japan;
kvtest::TempDir *LeaveAndContinue::discs;

const std::string kToMainMenu = "until 1.4 900\nwait 30\npress start\nwait 60\n";
const std::string kDown = "press down\nwait 10\n";

// A card folder with nothing on it, in the run's folder.
std::string EmptyCard(const std::string &out) {
    const std::string card = out + "/bu00";
    mkdir(card.c_str(), 0777);
    for (const std::string &name : scenario::Files(card)) unlink((card + "/" + name).c_str());
    return card;
}

// The job pair a capture was taken on ("job M S", the first line of the
// state written beside it).
std::string JobOf(const std::string &out, const std::string &capture) {
    const std::string state = kvtest::ReadFile(out + "/" + capture + ".txt");
    return state.substr(0, state.find('\n'));
}

// The words of a capture's button guide: the label font's lines on its rows
// (446 in the European layout; 418 and 438 in the Japanese one).
std::string GuideWords(const std::string &png) {
    std::string words;
    for (const kvtext::Line &l : kvtext::ReadLines(kvtext::LoadPng(png), kvfonts::LabelFont()))
        if (l.y >= 410 && l.y < 470) words += l.text + " ";
    return words;
}
bool Names(const std::string &guide, const char *word) { return guide.find(word) != std::string::npos; }

// The lines of a capture in the help texts' font (its advance 11 in the
// Japanese layout, 7 in the European one), and in the label font.
std::string HelpWords(const std::string &png, int32_t release) {
    return kvtext::Joined(
        kvtext::ReadLines(kvtext::LoadPng(png), kvfonts::MessageFont(release), release == kvdata::JAPAN ? 11 : 7));
}
std::string LabelWords(const std::string &png) {
    return kvtext::Joined(kvtext::ReadLines(kvtext::LoadPng(png), kvfonts::LabelFont()));
}

// Each screen that takes no Cross, captured once its buttons are taken and
// again after a Cross: the same screen both times, and a guide that names
// no BACK (and OK where Circle chooses). The options' menu and the card
// dialog take Cross and name it: the menu's Cross goes back to the title.
TEST_F(LeaveAndContinue, ScreensThatTakeNoCrossNameNoBack) {
    auto crossed = [](const std::string &capture) {
        return "capture " + capture + "\npress cross\nwait 60\ncapture " + capture + "_x\n";
    };
    struct Run {
        const char *name;
        std::string script;
    };
    const Run runs[] = {
        {"leave_grand_prix",
         kToMainMenu + "press circle\nuntil 0.2 600\nwait 200\n" + crossed("opening") +
             "press start\nuntil 1.8 900\nwait 100\npress circle\nwait 200\n" + crossed("team") +
             "press circle\nuntil 1.11 600\nuntil 1.10 900 start every 100\nwait 100\npress circle\nwait 200\n" +
             crossed("maker") + "press circle\nuntil 1.34 900\nwait 200\n" + crossed("car") +
             "press circle\nwait 100\n" + crossed("option") + "quit\n"},
        {"leave_options",
         kToMainMenu + kDown + kDown + kDown + kDown + kDown + kDown + "press circle\nuntil 2.2 600\nwait 150\n" +
             "press circle\nwait 150\n" + crossed("pad") + "press circle\nwait 150\ncapture options\n" +
             "press cross\nuntil 1.4 600\nquit\n"},
        {"leave_editor",
         kToMainMenu + kDown + kDown + kDown + "press circle\nuntil 1.40 600\nwait 100\n" + kDown +
             "press circle\nuntil 3.5 600\nwait 100\n" + crossed("editor") + "quit\n"},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.name);
        const Outcome o = scenario::Play(europe, run.script, scenario::OutFolder(run.name));
        ASSERT_EQ(o.run.status, 0) << o.run.err;
    }
    struct Screen {
        const char *run, *capture, *job;
        bool ok;          // Circle chooses there
    } screens[] = {
        {"leave_grand_prix", "opening", "job 0 2", false},
        {"leave_grand_prix", "team", "job 1 8", true},
        {"leave_grand_prix", "maker", "job 1 10", true},
        {"leave_grand_prix", "car", "job 1 34", true},
        {"leave_grand_prix", "option", "job 1 34", true},
        {"leave_options", "pad", "job 2 2", true},
        {"leave_editor", "editor", "job 3 5", false},   // Circle clicks under the pointer
    };
    for (const Screen &s : screens) {
        SCOPED_TRACE(s.capture);
        const std::string out = scenario::OutFolder(s.run);
        EXPECT_EQ(JobOf(out, s.capture), s.job);
        EXPECT_EQ(JobOf(out, std::string(s.capture) + "_x"), s.job) << "Cross left the screen";
        const std::string guide = GuideWords(out + "/" + s.capture + ".png");
        EXPECT_TRUE(Names(guide, "CHOOSE")) << "the guide read: " << guide;
        EXPECT_EQ(Names(guide, "OK"), s.ok) << "the guide read: " << guide;
        EXPECT_FALSE(Names(guide, "BACK")) << "the guide read: " << guide;
    }
    const std::string options = GuideWords(scenario::OutFolder("leave_options") + "/options.png");
    EXPECT_TRUE(Names(options, "OK") && Names(options, "BACK")) << "the options menu's guide read: " << options;
}

// The first grand-prix record of the card in `folder` (the European layout,
// or the Japanese one, whose records sit 4 bytes lower), and the level of
// each of the three.
struct CardRecords {
    SelectionRecord first = {};
    std::vector<int> levels;
};
CardRecords ReadCardRecords(const std::string &folder, int32_t release) {
    CardRecords c;
    const std::vector<std::string> files = scenario::Files(folder);
    if (files.size() != 1) return c;
    const std::string image = kvtest::ReadFile(folder + "/" + files[0]);
    const size_t at = SAVE_AT_SLOTS - (release == kvdata::JAPAN ? SAVE_JAPANESE_SHIFT : 0);
    if (image.size() < at + 3 * sizeof(SelectionRecord)) return c;
    for (int k = 0; k < 3; ++k) {
        SelectionRecord r;
        memcpy(&r, image.data() + at + k * sizeof r, sizeof r);
        if (k == 0) c.first = r;
        c.levels.push_back(r.level);
    }
    return c;
}

// A grand prix stopped after its second event and continued from the card,
// in both releases. The first run wins the first two events, levels 0 and
// 1 (a blind throttle on the compact course), passes the second's results
// and the notice, answers the question that follows with START (Circle and
// Cross leave it be; its guide names neither) and saves the series in the
// card dialog's first record, then goes on to the next event's lobby,
// notice and information screen, where RETIRE leaves for the title. The
// card then holds the record: both events won, at level 1, a new car to
// present. The second run, the program started again on that card,
// chooses the grand prix: its menu offers to continue, its record list
// shows the saved record under its caption, and the series goes on to the
// same lobby, notice and information screen as the first run's (the next
// event's course, the same caption of the standing), then races that event
// on its course. A third run starts a new series from the same menu
// instead. The captions read the same in both releases: on this way the
// Japanese release's letters come only with the menus' message block (its
// file 100), not with the file 98 of a new series' screens.
TEST_F(LeaveAndContinue, GrandPrixStoppedAfterAnEventAndContinuedFromTheCard) {
    // START skips the new car's showcase; its option screen takes Circle.
    const std::string next_event = "until 1.16 900\nwait 60\ncapture lobby_%\n"
                                   "until 1.34 4000 start every 100\nuntil 1.12 3000 circle every 100\n"
                                   "wait 300\ncapture notice_%\n"
                                   "until 1.18 3000 circle every 100\nwait 100\ncapture info_%\n";
    auto with = [](std::string script, const char *run) {
        for (size_t at; (at = script.find('%')) != std::string::npos;) script.replace(at, 1, run);
        return script;
    };
    const std::string first = kToMainMenu +
                              "press circle\nuntil 0.2 600\nwait 60\npress start\nuntil 1.8 900\nwait 100\n"
                              "until 1.18 3000 circle every 100\nwait 100\npress circle\n"
                              "until 1.47 1000\nuntil 1.48 20000 cross left\nwait 200\ncapture results_0\n"
                              "until 1.18 6000 circle every 100\nwait 100\npress circle\n"   // the second event
                              "until 1.47 1000\nuntil 1.48 20000 cross left\nwait 200\ncapture results\n"
                              "until 1.11 3000 circle every 100\n"
                              "until 1.43 3000 circle every 100\nwait 200\ncapture question\n"
                              "press circle\nwait 30\npress cross\nwait 30\ncapture question_x\n"
                              "press start\nuntil 1.72 600\nwait 150\ncapture records\n"
                              "press circle\nwait 150\npress circle\nwait 150\n"   // save, the first record
                              "press up\nwait 10\npress circle\nwait 300\ncapture saved\n"
                              "press circle\nwait 150\n" +
                              kDown + "press circle\n" +                            // the dialog's EXIT
                              with(next_event, "1") + kDown + kDown +
                              "press circle\nuntil 1.4 900\nquit\n";                // RETIRE
    const std::string second = kToMainMenu + "press circle\nuntil 1.6 600\nwait 100\ncapture menu\n"
                               "press circle\nuntil 1.14 600\nwait 150\ncapture continue\npress circle\n" +
                               with(next_event, "2") + "press circle\nuntil 1.47 1000\nwait 300\ncapture race\nquit\n";
    struct Release {
        const std::string &disc;
        int32_t release;
        const char *name;
    };
    for (const Release &r : {Release{europe, kvdata::EUROPE, "grand_prix_stopped"},
                             Release{japan, kvdata::JAPAN, "grand_prix_stopped_japan"}}) {
        SCOPED_TRACE(r.name);
        const std::string out = scenario::OutFolder(r.name);
        const std::string card = EmptyCard(out);
        const Outcome one = scenario::Play(r.disc, first, out);
        ASSERT_EQ(one.run.status, 0) << one.run.err;
        EXPECT_TRUE(PassedThrough(one.jobs, {{1, 47}, {1, 48}, {1, 12}, {1, 15}, {1, 18}, {1, 47}, {1, 48}, {1, 11},
                                             {1, 12}, {1, 42}, {1, 43}, {1, 71}, {1, 72}, {1, 15}, {1, 16}, {1, 12},
                                             {1, 18}, {1, 3}, {1, 4}}));
        EXPECT_FALSE(PassedThrough(one.jobs, {{1, 48}, {1, 43}, {1, 47}})) << "a question after the first event";
        for (const char *capture : {"results_0", "results"}) {
            const std::vector<kvtext::Line> results =
                kvtext::ReadLines(kvtext::LoadPng(out + "/" + capture + ".png"), kvfonts::LineFont(), 13);
            EXPECT_TRUE(kvtext::Shows(results, "1st")) << capture << ": the event not won:\n" << kvtext::Joined(results);
        }
        // The question: START alone answers it.
        EXPECT_EQ(JobOf(out, "question"), "job 1 43");
        EXPECT_EQ(JobOf(out, "question_x"), "job 1 43") << "Circle or Cross answered the question";
        const std::string question = GuideWords(out + "/question.png");
        EXPECT_FALSE(Names(question, "OK") || Names(question, "BACK")) << "the question's guide read: " << question;
        EXPECT_TRUE(kvtext::Shows(kvtext::ReadLines(kvtext::LoadPng(out + "/question.png"), kvfonts::LabelFont()),
                                  "YES"));
        // The card dialog's record list: empty before the save, the first
        // record after it; the card holds it.
        const std::string records = LabelWords(out + "/records.png"), saved = LabelWords(out + "/saved.png");
        EXPECT_NE(records.find("MAKER"), std::string::npos) << records;
        EXPECT_EQ(records.find("NOW"), std::string::npos) << "a record before the save:\n" << records;
        EXPECT_NE(saved.find("NOW"), std::string::npos) << "no record after the save:\n" << saved;
        const CardRecords c = ReadCardRecords(card, r.release);
        ASSERT_EQ(c.levels.size(), 3u) << "no game file on the card";
        EXPECT_EQ(c.levels, (std::vector<int>{1, SELECTION_EMPTY, SELECTION_EMPTY}));
        EXPECT_LE(c.first.places[0], 1) << "the first event won (0: faster than the car's time)";
        EXPECT_EQ(c.first.places[1], 0) << "the second event won";
        EXPECT_EQ(c.first.places[2], 0xFF) << "the third event not raced";
        EXPECT_EQ(c.first.last_place, 0);
        EXPECT_EQ(c.first.panel_state, 6) << "a new car to present";

        const Outcome two = scenario::Play(r.disc, second, out);
        ASSERT_EQ(two.run.status, 0) << two.run.err;
        EXPECT_TRUE(PassedThrough(two.jobs, {{1, 5}, {1, 6}, {1, 13}, {1, 14}, {1, 15}, {1, 16}, {1, 33}, {1, 34},
                                             {1, 12}, {1, 18}, {1, 47}}));
        const std::string menu = GuideWords(out + "/menu.png");
        EXPECT_TRUE(Names(menu, "OK") && Names(menu, "BACK")) << "the grand prix menu's guide read: " << menu;
        const std::string listed = LabelWords(out + "/continue.png");
        EXPECT_NE(listed.find("NOW"), std::string::npos) << "the saved record not listed";
        // The list's heads stand whole between its ticks (none cut by a
        // tick or run into the next column's words).
        for (const char *head : {"TEAM", "MAKER", "LEVEL"})
            EXPECT_NE(listed.find(head), std::string::npos) << head << " not read whole:\n" << listed;
        // The record choice's caption, help text 28 of the grand prix's
        // menus, typed in its box.
        const std::string choice = HelpWords(out + "/continue.png", r.release);
        EXPECT_NE(choice.find("MENU HELP 28"), std::string::npos)
            << "the record choice's caption read:\n" << choice;
        // The series goes on as it went on before it was stopped: the same
        // lobby (its event strip two marks on), the same notice and
        // information screen of the next event; the notice's caption, chosen
        // by the standing, reads the same too.
        EXPECT_TRUE(kvtest::ReadFile(out + "/lobby_2.png") == kvtest::ReadFile(out + "/lobby_1.png"))
            << "the lobby differs from the one before the stop";
        for (const char *screen : {"notice", "info"}) {
            SCOPED_TRACE(screen);
            const std::string a = out + "/" + screen + "_1.png", b = out + "/" + screen + "_2.png";
            EXPECT_EQ(LabelWords(b), LabelWords(a));
        }
        EXPECT_NE(LabelWords(out + "/info_2.png").find("HILLS"), std::string::npos) << "not level 2's course";
        const std::string caption = HelpWords(out + "/notice_1.png", r.release);
        EXPECT_NE(caption.find("MENU HELP"), std::string::npos) << caption;
        EXPECT_EQ(HelpWords(out + "/notice_2.png", r.release), caption);
        const kvrace::RaceState race = kvrace::ReadRaceState(out + "/race.png");
        EXPECT_EQ(race.kind, 1) << "a grand prix race";
        EXPECT_EQ(race.course, 2) << "level 2's course: the event after the one saved";

        // The same menu's first row starts a new series instead: its opening
        // show, left by the menu that named BACK, names neither button and
        // stays on Cross.
        const Outcome three = scenario::Play(r.disc, kToMainMenu + "press circle\nuntil 1.6 600\nwait 100\n"
                                                     "press up\nwait 10\npress circle\nuntil 0.2 600\nwait 200\n"
                                                     "capture new\npress cross\nwait 60\ncapture new_x\nquit\n",
                                             out);
        ASSERT_EQ(three.run.status, 0) << three.run.err;
        EXPECT_EQ(JobOf(out, "new_x"), "job 0 2");
        const std::string opening = GuideWords(out + "/new.png");
        EXPECT_FALSE(Names(opening, "OK") || Names(opening, "BACK")) << "the opening's guide read: " << opening;
    }
}

} // namespace
