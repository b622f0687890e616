// The table of the screens a player can reach (job pairs), and what each
// must show at rest: the words of its labels in the fonts the game draws
// them in (read by the text reader off a capture), its art where it stands
// (an area that is not one flat colour), and the words of its button guide
// (OK: Circle chooses, BACK: Cross goes back). A job pair that draws more
// than one screen (the options' pages, the title before and after START)
// has a view for each: a capture passes when it shows one of them whole.
//
// The captures come from a run whose pad script has a "screens" line
// (frontend/play_script.h): one capture of every screen at rest at every
// visit, "screen-NNN-M_S.png", and a line in the log for each press on a
// screen at rest telling what it did. EveryScreenShows applies the table to
// all of a run's captures; GuideButtonsWork checks that each press of a
// button that a screen's guide names did something there.
//
// Releases: the generated discs write the Japanese release's labels, menus
// and guide in the same Latin fonts as the European release's, so one word
// list serves both; where a word differs (the help texts' message font,
// the Japanese guide's upper row) a word is marked for its release.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "scenario_play.h"
#include "text_reader.h"

namespace kvscreens {

// The fonts a screen's words are read in (tests/game_fonts.h and
// tests/game_menu_art.h): LABEL the small capitals of labels, rows and the
// guide; BIG the 8 x 16 font of the main menu's column and the record
// tables; LINE the result boards' 12 x 24 rows (a glyph every 13 pixels);
// F12 the 12 x 12 font of the loading screen; MESSAGE the help texts'
// message font (the release's own, at its advance); SHEET the words of the
// icon sheets and scene pictures.
enum FontId { LABEL, BIG, LINE, F12, MESSAGE, SHEET, FONT_IDS };
const char *FontName(FontId font);

// Which releases a word is checked on (bits: 1 << kvdata::EUROPE, ...).
enum : int { EUROPE_ONLY = 1, JAPAN_ONLY = 2, BOTH = 3 };

struct Word {
    const char *text;
    FontId font = LABEL;
    int releases = BOTH;
};

// Art that must stand in an area: at least `colours` colours there (a flat
// box where art should be has one).
struct Art {
    const char *what;
    int x, y, w, h;
    int colours = 3;
};

// The button guide's words (a bit each), or no guide band at all.
enum : int {
    GUIDE_ANY = -1,   // not checked (a screen whose guide changes with its cursor)
    GUIDE_NONE = 0,   // no guide band
    GUIDE_SHOWN = 1,  // the band with "CHOOSE", naming neither button
    GUIDE_OK = 2 | GUIDE_SHOWN,
    GUIDE_BACK = 4 | GUIDE_SHOWN,
    GUIDE_BOTH = GUIDE_OK | GUIDE_BACK,
};

struct View {
    const char *name;
    std::vector<Word> words;
    std::vector<Art> art;
    int guide = GUIDE_ANY;
};

// How a screen's captures are checked: MENU against its views; PASSING a
// job that only hands over (a loading step, a fade) whose capture shows the
// screen before or after it, checked for nothing but a picture; RACE a
// race's job, whose pictures the race checks read (tests/race_picture.h).
enum Kind { MENU, PASSING, RACE };

struct Screen {
    int mode, state;
    const char *name;
    Kind kind;
    std::vector<View> views;
};

// The table, in job order.
const std::vector<Screen> &Table();
// The entry of a job pair, or nullptr when the table has none.
const Screen *Find(int mode, int state);
// Screens (MENU ones) and words the table checks.
size_t ScreenCount();
size_t WordCount();

// What the guide band of a capture reads: its label-font words on its rows.
std::string GuideWords(const kvtext::Picture &picture);
// The guide bits the words name.
int GuideOf(const std::string &guide_words);

// Whether the picture shows one of the screen's views whole (every word
// read, every art area varied, the guide as the view has it), on the
// release; the failure names what the closest view missed and what the
// picture reads in the fonts of its words.
::testing::AssertionResult Shows(const Screen &screen, const kvtext::Picture &picture, int32_t release,
                                 std::string *view_name = nullptr);

// A capture of a screen at rest in a run's folder.
struct Visit {
    int number = 0;                  // the visit's order in the run, from 1
    int mode = 0, state = 0;
    std::string png;                 // its path
    bool rested = true;              // at rest, not captured after the longest wait
    long field = -1;                 // the field it was captured at
};
// The run's visits in order (from its folder's captures and its log).
std::vector<Visit> Visits(const std::string &out, const scenario::Outcome &o);

// Every visit of the run checked against the table: a MENU screen shows one
// of its views, any other screen a picture that is not one flat colour,
// and a job pair the table does not know fails. `seen` (when given) gets
// "M.S view" for each visit checked.
::testing::AssertionResult EveryScreenShows(const std::string &out, const scenario::Outcome &o, int32_t release,
                                            std::vector<std::string> *seen = nullptr);

// A press on a screen at rest, from the run's log.
struct Press {
    long field = 0;
    std::string buttons;   // "circle", "cross", "start+up", ...
    int visit = 0;
    bool left = false;     // the job changed
    long changed = 0;      // else the pixels that changed
};
std::vector<Press> Presses(const scenario::Outcome &o);
// Pixels a press must change on a screen that stays (the cursor's move on
// the smallest row, a page turned).
constexpr long kReactPixels = 60;

// Each press of Circle or Cross on a screen whose guide (as the visit's
// capture reads it) names OK or BACK did something: the job changed or the
// picture did. `tried` (when given) gets "M.S circle" for each press
// checked.
::testing::AssertionResult GuideButtonsWork(const std::string &out, const scenario::Outcome &o,
                                            std::vector<std::string> *tried = nullptr);

} // namespace kvscreens
