// The table of the screens a player can reach (see screen_table.h).
#include "screen_table.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>

#include "game_data.h"
#include "game_fonts.h"
#include "game_menu_art.h"
#include "race_picture.h"
#include "test_util.h"

namespace kvscreens {

namespace {

// The guide's rows: 446 in the European layout; 418 and 438 in the
// Japanese one.
constexpr int kGuideTop = 410, kGuideBottom = 470;

const kvtext::Font &FontOf(FontId id, int32_t release) {
    switch (id) {
    case BIG: return kvfonts::Font8x16();
    case LINE: return kvfonts::LineFont();
    case F12: return kvfonts::Font12();
    case MESSAGE: return kvfonts::MessageFont(release);
    case SHEET: return kvmenuart::SheetFont();
    default: return kvfonts::LabelFont();
    }
}

// The pitch a font's lines are read at (see kvtext::ReadLines).
int PitchOf(FontId id, int32_t release) {
    switch (id) {
    case LINE: return 13;
    case MESSAGE: return release == kvdata::JAPAN ? 11 : 7;
    default: return kvtext::INK_GAPS;
    }
}

// The picture's lines in each font, read once.
struct Reading {
    const kvtext::Picture &picture;
    int32_t release;
    std::map<int, std::vector<kvtext::Line>> lines;
    const std::vector<kvtext::Line> &In(FontId id) {
        auto at = lines.find(id);
        if (at == lines.end())
            at = lines.emplace(id, kvtext::ReadLines(picture, FontOf(id, release), PitchOf(id, release))).first;
        return at->second;
    }
};

size_t ColoursIn(const kvtext::Picture &p, int x, int y, int w, int h, size_t enough) {
    std::set<uint32_t> colours;
    for (int r = std::max(0, y); r < std::min(p.height, y + h); ++r)
        for (int c = std::max(0, x); c < std::min(p.width, x + w); ++c) {
            colours.insert(p.pixels[(size_t)r * p.width + c] & 0xFFFFFFu);
            if (colours.size() >= enough) return colours.size();
        }
    return colours.size();
}

// What a view misses on the picture ("" when it shows whole).
std::string Missing(const View &view, Reading &reading) {
    std::string missing;
    const int bit = 1 << reading.release;
    for (const Word &w : view.words)
        if ((w.releases & bit) && !kvtext::Shows(reading.In(w.font), w.text))
            missing += std::string(missing.empty() ? "" : ", ") + "\"" + w.text + "\" (" + FontName(w.font) + ")";
    for (const Art &a : view.art)
        if (ColoursIn(reading.picture, a.x, a.y, a.w, a.h, (size_t)a.colours) < (size_t)a.colours)
            missing += std::string(missing.empty() ? "" : ", ") + "the " + a.what + " (a flat area)";
    if (view.guide != GUIDE_ANY) {
        const std::string guide = GuideWords(reading.picture);
        const int got = GuideOf(guide);
        if (got != view.guide)
            missing += std::string(missing.empty() ? "" : ", ") + "the guide as the screen takes its buttons (it reads \"" +
                       guide + "\")";
    }
    return missing;
}

// ---- the table ----

// Words read in the label font.
std::vector<Word> Labels(std::initializer_list<const char *> texts, int releases = BOTH) {
    std::vector<Word> words;
    for (const char *t : texts) words.push_back({t, LABEL, releases});
    return words;
}

// A screen that rests black for a while as it is entered (its data still
// loading, or before it fades in): nothing to read yet.
const View kDark = {"black while it loads", {}, {}, GUIDE_NONE};

// The car screens' panel under the car (its captions; the car's name and
// figures vary), the car turning above it and the grid's number icon.
std::vector<Word> CarPanel(std::initializer_list<const char *> rows) {
    std::vector<Word> words = Labels(rows);
    for (const Word &w : Labels({"NAME", "NO.", "KM/H", "BONUS"})) words.push_back(w);
    return words;
}
const std::vector<Art> kCarArt = {{"car", 120, 185, 90, 50, 4}, {"car's number icon", 240, 168, 16, 32}};
// While the next car loads (another slot or the next player's turn) the
// stand stays empty, without the number icon, and the panel's figures (with
// BONUS) are redrawn: the rows and the panel's first captions.
View CarLoading(std::initializer_list<const char *> rows) {
    std::vector<Word> words = Labels(rows);
    for (const Word &w : Labels({"NAME", "NO.", "KM/H"})) words.push_back(w);
    return {"the car loading", words, {}, GUIDE_BOTH};
}

std::vector<Screen> MakeTable() {
    std::vector<Screen> t;
    auto passing = [&](int mode, int state, const char *name) { t.push_back({mode, state, name, PASSING, {}}); };
    auto race = [&](int mode, int state, const char *name) { t.push_back({mode, state, name, RACE, {}}); };
    auto menu = [&](int mode, int state, const char *name, std::vector<View> views) {
        t.push_back({mode, state, name, MENU, std::move(views)});
    };

    // ---- mode 0 ----
    passing(0, 1, "opening, set up");
    // The show starts on a black screen (this disc has no music stream to
    // wait for) before its scene fades in.
    menu(0, 2, "the grand prix's opening show",
         {{"show", {}, {{"scene", 16, 48, 288, 320}}, GUIDE_SHOWN}, {"black before the scene", {}, {}, GUIDE_NONE}});
    passing(0, 3, "picture show, set up");
    passing(0, 4, "picture show");
    passing(0, 5, "picture screen, set up");
    passing(0, 6, "picture screen");

    // ---- mode 1 ----
    passing(1, 1, "title, set up");
    passing(1, 2, "the start-up logo");
    passing(1, 3, "main menu, set up");
    menu(1, 4, "title and main menu",
         {{"modes",
           {{"GRAND PRIX", BIG}, {"TIME ATTACK", BIG}, {"VS BATTLE", BIG}, {"GARAGE", BIG}, {"RECORDS", BIG},
            {"SAVE AND LOAD", BIG}, {"OPTIONS", BIG}},
           {},
           GUIDE_NONE},
          {"title", {}, {{"logo", 0, 0, 320, 240, 4}}, GUIDE_NONE},
          kDark});
    passing(1, 5, "grand prix menu, set up");
    menu(1, 6, "grand prix menu", {{"menu", Labels({"START", "CONTINUE", "EXIT"}), {}, GUIDE_BOTH}});
    passing(1, 7, "team choice, set up");
    // The choices' screens first type their help in the message box, then
    // open the picture panel; once a choice is made their panels close
    // before the next screen: the frame alone, its guide still shown.
    menu(1, 8, "team choice",
         {{"teams", {}, {{"team picture", 120, 96, 80, 180}}, GUIDE_OK},
          {"help", {{"MENU HELP", MESSAGE}}, {}, GUIDE_OK},
          {"closed", {}, {}, GUIDE_OK}});
    passing(1, 9, "maker choice, set up");
    menu(1, 10, "maker choice",
         {{"makers", {}, {{"maker picture", 120, 96, 80, 180}}, GUIDE_OK},
          {"help", {{"MENU HELP", MESSAGE}}, {}, GUIDE_OK},
          {"closed", {}, {}, GUIDE_OK}});
    passing(1, 11, "notice, set up");
    // The notice draws its frame, then wipes its scene picture in: the
    // first event's scene is the title's strip alone, the others name the
    // team and the scene; its caption is typed in the message box.
    menu(1, 12, "grand prix notice",
         {{"scene", {{"GRAND PRIX", SHEET}, {"SCENE", SHEET}}, {}, GUIDE_OK},
          {"title strip", {{"GRAND PRIX", SHEET}}, {}, GUIDE_OK},
          {"frame", {}, {{"frame's left edge", 14, 70, 6, 290, 2}}, GUIDE_OK}});
    passing(1, 13, "record choice, set up");
    // The saved series' records under their columns' heads, the caption
    // typed below.
    menu(1, 14, "record choice", {{"records", Labels({"TEAM", "MAKER", "LEVEL"}), {}, GUIDE_BOTH}});
    passing(1, 15, "entry lobby, set up");
    menu(1, 16, "grand prix entry lobby", {{"lobby", Labels({"EVENTS", "1-2", "3-4", "5-8"}), {}, GUIDE_ANY}});
    passing(1, 17, "grand prix information, set up");
    menu(1, 18, "grand prix information", {{"information", Labels({"RETIRE"}), {}, GUIDE_ANY}});
    passing(1, 21, "replay, set up");
    race(1, 22, "replay");
    passing(1, 23, "fade to the hub");
    passing(1, 24, "back to the menu");
    passing(1, 25, "link race, set up");
    race(1, 26, "link race");
    passing(1, 27, "save menu, set up");
    // The name entry before saving: the character grid with its bottom
    // entries, and the name's underlines in their window.
    menu(1, 28, "garage save menu",
         {{"name entry", Labels({"SPACE", "BACK", "END"}), {{"name's underlines", 212, 128, 104, 12, 2}}, GUIDE_BOTH}});
    passing(1, 29, "link lobby, set up");
    menu(1, 30, "link lobby", {{"lobby", {}, {}, GUIDE_ANY}});
    passing(1, 31, "front end reloaded");
    passing(1, 32, "no job");
    passing(1, 33, "car show");
    // The new car taken with OK (it cannot be refused: no BACK), its gear
    // options AT and MT beside it once OK is pressed.
    menu(1, 34, "new car's options", {{"car", CarPanel({"OK"}), kCarArt, GUIDE_OK}});
    passing(1, 35, "transition hub");
    // Its groups fade in one after another: the rule under the title first
    // (the Japanese events' title lines stand there instead), then the
    // race's title, the course (whose name varies) and its mark, the music
    // panel. Every stage after the black one has the first.
    menu(1, 36, "loading screen",
         {{"loading", {}, {{"title's rule", 72, 54, 176, 20, 2}}, GUIDE_NONE}, kDark});
    passing(1, 37, "versus race, set up");
    race(1, 38, "versus race");
    passing(1, 39, "garage, set up");
    menu(1, 40, "garage", {{"menu", Labels({"MY CARS", "EDITOR", "EXIT"}), {}, GUIDE_BOTH}});
    passing(1, 41, "link settings exchange");
    passing(1, 42, "question, set up");
    // Up and Down choose, START alone answers: the guide names neither
    // button.
    menu(1, 43, "question", {{"yes or no", {{"YES"}, {"NO"}, {"MENU HELP", MESSAGE}}, {}, GUIDE_SHOWN}});
    menu(1, 44, "link error", {{"error", {}, {}, GUIDE_ANY}});
    menu(1, 45, "link end", {{"end", {}, {}, GUIDE_ANY}});
    passing(1, 46, "grand prix race, set up");
    race(1, 47, "grand prix race");
    // The grand prix's results board closes once confirmed, before the
    // screen between events: the frame alone.
    menu(1, 48, "grand prix results",
         {{"results", {{"RESULT", LINE}}, {}, GUIDE_ANY}, {"closed", {}, {}, GUIDE_OK}, kDark});
    passing(1, 49, "time attack course, set up");
    menu(1, 50, "time attack course",
         {{"course", Labels({"OK", "SAVE", "EXIT", "LAPS", "TOTAL", "LAP", "FORWARD"}), {}, GUIDE_BOTH}});
    // The list's rows (the second list, the player's own cars, has START and
    // EXIT too) and the gear option's AT and MT beside them once a car is
    // taken.
    menu(1, 51, "time attack car",
         {{"car", CarPanel({"START", "EXIT"}), kCarArt, GUIDE_BOTH}, CarLoading({"START", "EXIT"})});
    passing(1, 52, "time attack race, set up");
    race(1, 53, "time attack race");
    menu(1, 54, "time attack results", {{"results", {{"RESULT", LINE}}, {}, GUIDE_ANY}, kDark});
    passing(1, 55, "versus car, set up");
    // Each player's list in turn, in the same place (the second player's car
    // loads with the first player's option rows still standing).
    menu(1, 56, "versus car", {{"car", CarPanel({"OK", "EXIT"}), kCarArt, GUIDE_BOTH}, CarLoading({"OK", "EXIT"})});
    // The rows, the course's panel (its name varies) and its badge.
    menu(1, 57, "versus course",
         {{"course", Labels({"START", "LAPS", "CARS", "EXIT", "LEN"}), {{"course badge", 22, 228, 32, 64}},
           GUIDE_BOTH}});
    menu(1, 58, "versus results", {{"results", {{"RESULT", LINE}}, {}, GUIDE_ANY}, kDark});
    passing(1, 59, "link screens, set up");
    menu(1, 60, "link car", {{"car", {}, {}, GUIDE_ANY}});
    menu(1, 61, "link course", {{"course", {}, {}, GUIDE_ANY}});
    menu(1, 62, "link results", {{"results", {}, {}, GUIDE_ANY}});
    passing(1, 63, "garage car, set up");
    // The car's buttons and its entrant panel; the car itself turns on its
    // stand (never at rest: captured at the longest wait, maybe before it
    // has faded in). The buttons and the panel leave before the next screen.
    menu(1, 64, "garage car view",
         {{"view", Labels({"CHANGE", "SAVE", "PAINT", "EXIT", "NAME"}), {}, GUIDE_BOTH},
          {"closed", {}, {}, GUIDE_BOTH}});
    passing(1, 65, "garage entry, set up");
    // The team's (then the maker's) picture, a crossed box until the icon
    // sheet is in, between the choice's row and the counts of cars owned.
    menu(1, 66, "garage car information",
         {{"choice", Labels({"CARS", "OWNED", "ALL"}), {{"team or maker picture", 120, 124, 80, 160, 2}}, GUIDE_BOTH}});
    menu(1, 67, "garage car turned", {{"car", {}, {}, GUIDE_ANY}});
    menu(1, 68, "garage entry", {{"entry", {}, {}, GUIDE_ANY}});
    passing(1, 69, "garage emblem, set up");
    // The emblem's preview (a crossed box for none) over its number;
    // opened from the emblem editor its guide names no way back. Once one
    // is taken the button and the number's window leave, the crossed box
    // stays.
    menu(1, 70, "garage emblem",
         {{"from the editor", Labels({"OK", "EMBLEM", "NO."}), {{"preview", 128, 128, 64, 128, 2}}, GUIDE_OK},
          {"from the paint screen", Labels({"OK", "EMBLEM", "NO."}), {{"preview", 128, 128, 64, 128, 2}},
           GUIDE_BOTH},
          {"closed", {}, {{"preview", 128, 128, 64, 128, 2}}, GUIDE_OK}});
    passing(1, 71, "save and load, set up");
    // The card menu of the main menu's SAVE AND LOAD, the garage's (save
    // or leave) and the card's records once one is chosen.
    menu(1, 72, "save and load",
         {{"menu", {{"SAVE"}, {"LOAD"}, {"PDA"}, {"EXIT"}, {"MENU HELP", MESSAGE}}, {}, GUIDE_BOTH},
          {"garage", {{"SAVE"}, {"EXIT"}, {"MENU HELP", MESSAGE}}, {}, GUIDE_BOTH},
          {"records", Labels({"MAKER"}), {}, GUIDE_BOTH}});
    passing(1, 73, "records, set up");
    menu(1, 74, "records menu", {{"menu", Labels({"BEST LAP", "TOTALS", "EXIT"}), {}, GUIDE_BOTH}});
    // The five ranks of the course's records with the course's badge, under
    // the way to the record cars and back.
    menu(1, 75, "record table",
         {{"table", Labels({"SWITCH", "EXIT", "1ST", "2ND", "3RD", "4TH", "5TH"}), {{"course badge", 222, 206, 30, 62}},
           GUIDE_BOTH}});
    menu(1, 76, "record table scrolled", {{"table", {}, {}, GUIDE_ANY}});
    // The record's car turning on its stand over its entrant panel; OK
    // alone goes back.
    menu(1, 77, "record car",
         {{"car", Labels({"OK", "NAME", "NO.", "KM/H", "BONUS"}), {{"car", 140, 195, 80, 40, 4}}, GUIDE_OK},
          {"closed", {}, {}, GUIDE_OK}});
    passing(1, 78, "extra trial course, set up");
    // The maker screen: its rows, the chosen maker's strip (the maker's
    // name varies) and the picture from the icon sheets, three lines down.
    menu(1, 79, "extra trial course",
         {{"course", Labels({"OK", "EXIT"}), {{"maker picture", 120, 127, 80, 160}}, GUIDE_BOTH}});
    // The maker's cars, one list, as the time attack's car screen shows
    // them.
    menu(1, 80, "extra trial car",
         {{"car", CarPanel({"START", "EXIT"}), kCarArt, GUIDE_BOTH}, CarLoading({"START", "EXIT"})});
    passing(1, 81, "extra trial race, set up");
    race(1, 82, "extra trial race");
    menu(1, 83, "extra trial results", {{"results", {{"RESULT", LINE}}, {}, GUIDE_ANY}, kDark});

    // ---- mode 2 ----
    passing(2, 1, "options, set up");
    menu(2, 2, "options",
         {{"menu", Labels({"PAD", "SOUND", "SCREEN", "TEST", "IMAGE", "DEMO", "EXIT"}), {}, GUIDE_BOTH},
          {"controller", Labels({"GEAR DOWN", "GEAR UP", "BRAKE", "ACCEL"}), {}, GUIDE_OK},
          // While the controller's tables come from the disc the page shows
          // its widgets' frames, closed, on the plain page.
          {"controller loading", {}, {{"the widgets' frames", 48, 150, 224, 50, 2}}, GUIDE_NONE},
          {"sound", Labels({"MUSIC", "EFFECTS", "OUTPUT", "EXIT"}), {}, GUIDE_BOTH},
          // The backdrop's dots before the menu opens.
          {"backdrop", {}, {{"dot logo", 0, 100, 320, 200, 4}}, GUIDE_NONE}});
    passing(2, 3, "movie, set up");
    passing(2, 4, "movie");
    passing(2, 5, "closing logo, set up");
    passing(2, 6, "closing logo");
    race(2, 7, "course fly-through");
    passing(2, 8, "demo race's end");
    race(2, 9, "demo race");

    // ---- mode 3 ----
    passing(3, 1, "emblem editor, set up");
    passing(3, 2, "emblem saved");
    passing(3, 3, "emblem loaded");
    passing(3, 4, "emblem editor, entered");
    menu(3, 5, "emblem editor",
         {{"editor", Labels({"ROT", "MIR", "PEN", "LINE", "FILL", "SIZE", "APPLY", "EXIT"}),
           {{"colour palette", 16, 358, 100, 40, 3}}, GUIDE_SHOWN},
          // A button's question (leave, apply, the emblem choice).
          {"question", {{"YES"}, {"NO"}, {"MENU HELP", MESSAGE}}, {}, GUIDE_OK}});
    return t;
}

} // namespace

const char *FontName(FontId font) {
    static const char *const names[FONT_IDS] = {"label", "8x16", "result rows", "12x12", "message", "sheet"};
    return font >= 0 && font < FONT_IDS ? names[font] : "?";
}

const std::vector<Screen> &Table() {
    static const std::vector<Screen> table = MakeTable();
    return table;
}

const Screen *Find(int mode, int state) {
    for (const Screen &s : Table())
        if (s.mode == mode && s.state == state) return &s;
    return nullptr;
}

size_t ScreenCount() {
    size_t n = 0;
    for (const Screen &s : Table()) n += s.kind == MENU;
    return n;
}

size_t WordCount() {
    size_t n = 0;
    for (const Screen &s : Table())
        for (const View &v : s.views) n += v.words.size();
    return n;
}

std::string GuideWords(const kvtext::Picture &picture) {
    std::string words;
    for (const kvtext::Line &l : kvtext::ReadLines(picture, kvfonts::LabelFont()))
        if (l.y >= kGuideTop && l.y < kGuideBottom) words += (words.empty() ? "" : " ") + l.text;
    return words;
}

int GuideOf(const std::string &guide_words) {
    // The words stand apart in their pieces: look for them as words.
    std::vector<std::string> words;
    for (size_t at = 0; at < guide_words.size();) {
        const size_t end = std::min(guide_words.find(' ', at), guide_words.size());
        words.push_back(guide_words.substr(at, end - at));
        at = end + 1;
    }
    auto has = [&](const char *w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    if (!has("CHOOSE")) return GUIDE_NONE;
    return GUIDE_SHOWN | (has("OK") ? GUIDE_OK : 0) | (has("BACK") ? GUIDE_BACK : 0);
}

::testing::AssertionResult Shows(const Screen &screen, const kvtext::Picture &picture, int32_t release,
                                 std::string *view_name) {
    if (picture.pixels.empty()) return ::testing::AssertionFailure() << "no picture";
    Reading reading{picture, release, {}};
    std::string closest, missed;
    size_t fewest = SIZE_MAX;
    for (const View &v : screen.views) {
        const std::string missing = Missing(v, reading);
        if (missing.empty()) {
            if (view_name) *view_name = v.name;
            return ::testing::AssertionSuccess();
        }
        const size_t count = (size_t)std::count(missing.begin(), missing.end(), ',') + 1;
        if (count < fewest) fewest = count, closest = v.name, missed = missing;
    }
    if (screen.views.empty()) return ::testing::AssertionFailure() << "the table has no view of the screen";
    auto failure = ::testing::AssertionFailure();
    failure << screen.name << " (" << screen.mode << "." << screen.state << ") shows none of its views; the closest, \""
            << closest << "\", misses " << missed << ". The picture reads:";
    for (int f = 0; f < FONT_IDS; ++f) {
        const std::string text = kvtext::Joined(reading.In((FontId)f));
        if (!text.empty()) failure << "\n  in the " << FontName((FontId)f) << " font:\n" << text;
    }
    failure << "\n  its guide: \"" << GuideWords(picture) << "\"";
    return failure;
}

std::vector<Visit> Visits(const std::string &out, const scenario::Outcome &o) {
    std::vector<Visit> visits;
    const std::string &err = o.run.err;
    for (size_t at = 0; (at = err.find("play: field ", at)) != std::string::npos; at += 12) {
        long field = 0;
        int number = 0, mode = 0, state = 0;
        char rest[16] = "";
        if (sscanf(err.c_str() + at, "play: field %ld screen %d job %d.%d %15s", &field, &number, &mode, &state,
                   rest) != 5)
            continue;
        if (strcmp(rest, "left") == 0) continue;
        Visit v;
        v.number = number;
        v.mode = mode;
        v.state = state;
        v.field = field;
        v.rested = strcmp(rest, "at") == 0;
        char name[64];
        snprintf(name, sizeof name, "/screen-%03d-%d_%d.png", number, mode, state);
        v.png = out + name;
        visits.push_back(v);
    }
    return visits;
}

::testing::AssertionResult EveryScreenShows(const std::string &out, const scenario::Outcome &o, int32_t release,
                                            std::vector<std::string> *seen) {
    const std::vector<Visit> visits = Visits(out, o);
    if (visits.empty()) return ::testing::AssertionFailure() << "no screen captured in " << out;
    std::string failures;
    for (const Visit &v : visits) {
        const Screen *screen = Find(v.mode, v.state);
        const std::string where = "visit " + std::to_string(v.number) + " (" + v.png + ")";
        if (!screen) {
            failures += "\n" + where + ": job " + std::to_string(v.mode) + "." + std::to_string(v.state) +
                        " is not in the table";
            continue;
        }
        const kvtext::Picture picture = kvtext::LoadPng(v.png);
        if (picture.pixels.empty()) {
            failures += "\n" + where + ": no capture";
            continue;
        }
        if (screen->kind != MENU) {
            // A race or replay captured at rest may stand black between its
            // fades; one captured running is never one flat colour.
            if (ColoursIn(picture, 0, 0, picture.width, picture.height, 2) < 2 && screen->kind == RACE && !v.rested)
                failures += "\n" + where + ": " + screen->name + " is one flat colour";
            if (seen) seen->push_back(std::to_string(v.mode) + "." + std::to_string(v.state));
            continue;
        }
        std::string view;
        const ::testing::AssertionResult shown = Shows(*screen, picture, release, &view);
        if (!shown) failures += "\n" + where + ": " + shown.message();
        else if (seen) seen->push_back(std::to_string(v.mode) + "." + std::to_string(v.state) + " " + view);
    }
    if (failures.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failures;
}

std::vector<Press> Presses(const scenario::Outcome &o) {
    std::vector<Press> presses;
    const std::string &err = o.run.err;
    for (size_t at = 0; (at = err.find("play: field ", at)) != std::string::npos; at += 12) {
        Press p;
        char buttons[128] = "", what[32] = "";
        if (sscanf(err.c_str() + at, "play: field %ld press %127s on screen %d: %31s", &p.field, buttons, &p.visit,
                   what) != 4)
            continue;
        p.buttons = buttons;
        p.left = strcmp(what, "job") == 0;
        if (!p.left) p.changed = atol(what);
        presses.push_back(p);
    }
    return presses;
}

::testing::AssertionResult GuideButtonsWork(const std::string &out, const scenario::Outcome &o,
                                            std::vector<std::string> *tried) {
    std::map<int, Visit> by_number;
    for (const Visit &v : Visits(out, o)) by_number[v.number] = v;
    std::map<int, int> guides;   // visit -> its guide's bits, read once
    std::string failures;
    for (const Press &p : Presses(o)) {
        const bool ok = p.buttons == "circle", back = p.buttons == "cross";
        if (!ok && !back) continue;
        auto v = by_number.find(p.visit);
        if (v == by_number.end()) continue;
        if (!guides.count(p.visit)) guides[p.visit] = GuideOf(GuideWords(kvtext::LoadPng(v->second.png)));
        const int guide = guides[p.visit];
        if (!(guide & (ok ? GUIDE_OK & ~GUIDE_SHOWN : GUIDE_BACK & ~GUIDE_SHOWN))) continue;
        const std::string job = std::to_string(v->second.mode) + "." + std::to_string(v->second.state);
        if (tried) tried->push_back(job + " " + p.buttons);
        if (!p.left && p.changed < kReactPixels)
            failures += "\nat field " + std::to_string(p.field) + " " + p.buttons + " on " + job + " (" +
                        v->second.png + "), whose guide names " + (ok ? "OK" : "BACK") + ", changed " +
                        std::to_string(p.changed) + " pixels and left the screen where it was";
    }
    if (failures.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failures;
}

} // namespace kvscreens
