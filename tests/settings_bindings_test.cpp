// The Controls page's bindings: key and gamepad button names, the binding
// rows, taking a new key or button with swapping, and restoring one default.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "frontend/settings_menu.h"
#include "settings_fixture.h"

namespace {

using namespace settings_test;

// Button numbers index both prefs.keyboard and prefs.controller, and are not the rows of the page.
// The value stored at an index is a scancode in the first array and a gamepad binding in the
// second.
enum { kL2 = 0, kR2 = 1, kCircle = 5, kCross = 6 };
// A binding row is 5 plus the button's place in the page's order. Cross is fifth in that order, so
// it sits on row 5 + 4 = 9, while its index in the prefs arrays is 6.
enum { kCrossRow = 9, kCircleRow = 10, kR2Row = 16 };

// An open menu on the Controls page, the row selected, listing the device.
SettingsMenuState &Controls(int32_t row, uint32_t device = SETTINGS_DEVICE_KEYBOARD, uint32_t capturing = 0) {
    SettingsMenuState &s = Fresh(SETTINGS_PAGE_CONTROLS);
    s.row = row;
    // Keeps the selected row at most eight below the top of the list: row 9 scrolls by 1, row 16
    // by 8, and rows 0 to 8 need no scrolling.
    s.scroll = row > 8 ? row - 8 : 0;
    s.input_device = device;
    s.capturing = capturing;
    return s;
}

// Names that SDL would not give, put in place of SDL's for one test.
struct FakeNames {
    explicit FakeNames(const SettingsNameLookups &lookups) { settings_set_name_lookups(&lookups); }
    // Null takes the fakes out when the scope ends, even if a check returns from the test early,
    // so the tests that follow see SDL's names again.
    ~FakeNames() { settings_set_name_lookups(nullptr); }
};

// The key code equals the scancode, so FakeKeyName can pick its answer by the scancode the test
// asked for.
uint32_t KeyIsScancode(int32_t scancode) { return (uint32_t)scancode; }
// Scancode 51 gives a key named with an accented letter; 52 a key with an empty name; 53 has no names at all.
const char *FakeKeyName(uint32_t key) { return key == 51 ? "\xC3\x89" : key == 52 || key == 53 ? "" : "Plain"; }
const char *FakeScancodeName(int32_t scancode) { return scancode == 53 ? nullptr : scancode == 51 ? "Semicolon" : "Quote"; }
// A lookup may report a missing name as null or as an empty string. There is one fake for each,
// and the labels must come out the same for both.
const char *NoGamepadName(int32_t) { return nullptr; }
const char *EmptyGamepadName(int32_t) { return ""; }

// Buttons run from 0 to 15. A number outside that range gives an empty label here, not the
// "Unbound" that the key and gamepad labels use.
TEST(BindingLabels, ConsoleButtons) {
    const struct {
        int32_t button;
        const char *label;
    } cases[] = {{0, "L2"}, {1, "R2"}, {4, "Triangle"}, {6, "Cross"}, {8, "Select"}, {11, "Start"},
                 {13, "Right"}, {15, "Left"}, {16, ""}, {-1, ""}};
    for (const auto &c : cases) EXPECT_STREQ(binding_button_label(c.button), c.label) << c.button;
}

TEST(BindingLabels, GamepadButtons) {
    // Bindings 0 to 14 have the menu's own names, 15 to 25 take SDL's, and 26 and 27 are the two
    // triggers, so 28 is the first number past the end. The last case is the lowest int32_t,
    // written as a subtraction because 2147483648 does not fit an int.
    const struct {
        int32_t binding;
        const char *label;
    } cases[] = {{0, "A / Cross"}, {4, "Back / Select"}, {5, "Guide"}, {9, "Left shoulder"}, {14, "D-pad right"},
                 {15, "misc1"}, {20, "touchpad"}, {26, "Left trigger"}, {27, "Right trigger"}, {28, "Unbound"},
                 {-1, "Unbound"}, {-2147483647 - 1, "Unbound"}};
    for (const auto &c : cases) EXPECT_STREQ(gamepad_button_label(c.binding), c.label) << c.binding;

    // Without a name from SDL, buttons 15 to 25 are unbound; the others keep their own names.
    for (auto lookup : {NoGamepadName, EmptyGamepadName}) {
        // The entries are, in order, key from scancode, key name, scancode name and gamepad button
        // name. Only the last matters to gamepad_button_label in this test.
        FakeNames fake({nullptr, nullptr, nullptr, lookup});
        for (int32_t b : {15, 20, 25}) EXPECT_STREQ(gamepad_button_label(b), "Unbound") << b;
        EXPECT_STREQ(gamepad_button_label(14), "D-pad right");
        EXPECT_STREQ(gamepad_button_label(26), "Left trigger");
    }
}

TEST(BindingLabels, KeysBySdlNames) {
    // Scancode 0 and everything from 512 up count as no key. These are the same limits that
    // settings_capture_key_binding refuses further down.
    const struct {
        int32_t scancode;
        const char *label;
    } cases[] = {{27, "X"}, {4, "A"}, {40, "Return"}, {82, "Up"}, {42, "Backspace"}, {30, "1"},
                 {0, "Unbound"}, {512, "Unbound"}, {-1, "Unbound"}};
    for (const auto &c : cases) EXPECT_STREQ(keyboard_key_label(c.scancode), c.label) << c.scancode;
}

TEST(BindingLabels, KeysWithoutAPlainName) {
    FakeNames fake({KeyIsScancode, FakeKeyName, FakeScancodeName, nullptr});
    const struct {
        int32_t scancode;
        const char *label;
    } cases[] = {{50, "Plain"}, {51, "Semicolon"}, {52, "Quote"}, {53, "Unbound"}};
    // The key's name wins when it is plain, so 50 gives "Plain" although its scancode name is
    // "Quote". An accented name (51) or an empty one (52) falls back to the scancode's name, and
    // with neither (53) the key reads as unbound.
    for (const auto &c : cases) EXPECT_STREQ(keyboard_key_label(c.scancode), c.label) << c.scancode;
    // The binding row shows the scancode's name too.
    SettingsMenuState &s = Controls(kCrossRow);
    // The array is indexed by button while settings_row_info below takes the row, so the same
    // Cross is 6 here and 9 there.
    s.prefs.keyboard[kCross] = 51;
    SettingsRowInfo info;
    settings_row_info(&s, kCrossRow, &info);
    EXPECT_STREQ(info.value, "Semicolon");
}

TEST(BindingRows, WhatEachRowShows) {
    struct Case {
        const char *what;
        // The row being asked about. It can differ from `selected`, the row the menu stands on,
        // because only the selected row may show the prompt for new input.
        int32_t row;
        uint32_t device, capturing;
        int32_t selected;
        // 1 for the row that picks the device, 2 for a row that holds a binding.
        uint32_t kind;
        const char *label, *value, *help;
        uint32_t busy;
    };
    // In the last case the menu waits on row 9 while row 10 is asked about: Circle must still show
    // its key D and its usual help, and must not be busy.
    const Case cases[] = {
        {"device keyboard", 4, 0, 0, 4, 1, "Input device", "Keyboard",
         "Choose whose bindings are listed. Pad 1 reads both.", 0},
        {"device controller", 4, 1, 0, 4, 1, "Input device", "Controller",
         "Choose whose bindings are listed. Pad 1 reads both.", 0},
        {"up key", 5, 0, 0, 5, 2, "Up", "Up", "Default: Up. Enter rebinds, Backspace restores the default.", 0},
        {"cross key", 9, 0, 0, 5, 2, "Cross", "X", "Default: X. Enter rebinds, Backspace restores the default.", 0},
        {"r2 button", 16, 1, 0, 5, 2, "R2", "Right trigger",
         "Default: Right trigger. Enter rebinds, Backspace restores the default.", 0},
        {"r3 button", 20, 1, 0, 5, 2, "R3", "Right stick",
         "Default: Right stick. Enter rebinds, Backspace restores the default.", 0},
        {"waiting key", 9, 0, 1, 9, 2, "Cross", "Press a key...", "Press the new key. Escape cancels.", 1},
        {"waiting button", 9, 1, 1, 9, 2, "Cross", "Press a button...",
         "Press the new button or trigger. Escape cancels.", 1},
        {"another row waits", 10, 0, 1, 9, 2, "Circle", "D",
         "Default: D. Enter rebinds, Backspace restores the default.", 0},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Controls(c.selected, c.device, c.capturing);
        SettingsRowInfo info;
        settings_row_info(&s, c.row, &info);
        EXPECT_EQ(info.kind, c.kind) << c.what;
        EXPECT_STREQ(info.label, c.label) << c.what;
        EXPECT_STREQ(info.value, c.value) << c.what;
        EXPECT_STREQ(info.help, c.help) << c.what;
        EXPECT_EQ(info.busy, c.busy) << c.what;
        EXPECT_EQ(info.disabled, 0u) << c.what;
    }
    // The help shows the default even when the row holds another binding.
    SettingsMenuState &s = Controls(kCrossRow);
    s.prefs.keyboard[kCross] = 4;
    // settings_help_text is given no row and answers for the selected one, so the row passed to
    // Controls decides which default appears.
    EXPECT_STREQ(settings_help_text(&s), "Default: X. Enter rebinds, Backspace restores the default.");
}

TEST(BindingRows, RowsInConsoleOrder) {
    // Entry i is the button on row 5 + i. For example row 16 is i = 11, which gives button 1, R2.
    // Each button from 0 to 15 appears once, so no binding is left without a row.
    const int32_t buttons[16] = {12, 14, 15, 13, 6, 5, 7, 4, 2, 3, 0, 1, 11, 8, 9, 10};
    const char *const labels[16] = {"Up", "Down", "Left", "Right", "Cross", "Circle", "Square", "Triangle",
                                    "L1", "R1", "L2", "R2", "Start", "Select", "L3", "R3"};
    for (int32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(settings_binding_button(5 + i), buttons[i]) << 5 + i;
        SettingsMenuState &s = Controls(0);
        SettingsRowInfo info;
        settings_row_info(&s, 5 + i, &info);
        EXPECT_STREQ(info.label, labels[i]);
    }
    // Rows 4 and 21 lie just outside the binding rows 5 to 20. The answer for them is -1, since 0
    // is a real button (L2).
    for (int32_t row : {-1, 0, 4, 21, 100}) EXPECT_EQ(settings_binding_button(row), -1) << row;
}

TEST(BindingCapture, ANewKeySwapsWithItsHolder) {
    SettingsMenuState &s = Controls(kCrossRow, SETTINGS_DEVICE_KEYBOARD, 1);
    // Cross starts with 27 and Circle with 7. Taking 7 for Cross hands the old 27 to Circle, so
    // neither button loses its binding and no key serves both.
    EXPECT_EQ(settings_capture_key_binding(&s, 7), 1); // Circle's key
    EXPECT_EQ(s.prefs.keyboard[kCross], 7);
    EXPECT_EQ(s.prefs.keyboard[kCircle], 27);
    EXPECT_STREQ(s.notice, "Swapped with Circle.");
    EXPECT_EQ(s.capturing, 0u);
    EXPECT_EQ(Requests(s), "sar");
    // Only the listed device's bindings may change; the controller's stay at their defaults.
    EXPECT_EQ(memcmp(s.prefs.controller, kDefaultButtons, sizeof kDefaultButtons), 0);

    // A key nobody holds: no swap, no notice.
    s = Controls(kCrossRow, SETTINGS_DEVICE_KEYBOARD, 1);
    EXPECT_EQ(settings_capture_key_binding(&s, 4), 1);
    EXPECT_EQ(s.prefs.keyboard[kCross], 4);
    EXPECT_STREQ(s.notice, "");
    EXPECT_EQ(Requests(s), "sar");

    // The row's own key ends the wait and changes nothing.
    s = Controls(kCrossRow, SETTINGS_DEVICE_KEYBOARD, 1);
    EXPECT_EQ(settings_capture_key_binding(&s, 27), 1);
    EXPECT_EQ(memcmp(s.prefs.keyboard, kDefaultKeys, sizeof kDefaultKeys), 0);
    EXPECT_EQ(s.capturing, 0u);
    // The wait is over, so the call still returns 1, but just the last of the three request marks
    // is set. The first two go with a changed binding, as in the cases above.
    EXPECT_EQ(Requests(s), "--r");
    EXPECT_STREQ(s.notice, "");
}

TEST(BindingCapture, TriggersBindAsButtons) {
    SettingsMenuState &s = Controls(kCrossRow, SETTINGS_DEVICE_CONTROLLER, 1);
    // 27 is the right trigger, R2's default. Cross takes it and R2 receives Cross's former 0, so
    // the trigger passes through the same swap as an ordinary button.
    EXPECT_EQ(settings_capture_controller_binding(&s, 27), 1);
    EXPECT_EQ(s.prefs.controller[kCross], 27);
    EXPECT_EQ(s.prefs.controller[kR2], 0);
    EXPECT_STREQ(s.notice, "Swapped with R2.");
    EXPECT_EQ(Requests(s), "sar");
    SettingsRowInfo info;
    settings_row_info(&s, kCrossRow, &info);
    EXPECT_STREQ(info.value, "Right trigger");
    settings_row_info(&s, kR2Row, &info);
    EXPECT_STREQ(info.value, "A / Cross");
    EXPECT_EQ(memcmp(s.prefs.keyboard, kDefaultKeys, sizeof kDefaultKeys), 0);
}

TEST(BindingCapture, RefusedInputTakesNothing) {
    struct Case {
        const char *what;
        uint32_t device;
        int32_t page, row;
        uint32_t open, capturing;
        bool key; // a key, else a controller binding
        int32_t binding;
    };
    // The accepted ranges are 1 to 511 for keys, without Escape (41), and 0 to 27 for the
    // controller. The later cases each use a valid binding and break one other condition: the
    // listed device, the wait, the open menu, the row or the page.
    const Case cases[] = {
        {"escape", 0, 1, kCrossRow, 1, 1, true, 41},
        {"scancode 0", 0, 1, kCrossRow, 1, 1, true, 0},
        {"scancode 512", 0, 1, kCrossRow, 1, 1, true, 512},
        {"negative scancode", 0, 1, kCrossRow, 1, 1, true, -4},
        {"negative button", 1, 1, kCrossRow, 1, 1, false, -1},
        {"button 28", 1, 1, kCrossRow, 1, 1, false, 28},
        {"button while keys are listed", 0, 1, kCrossRow, 1, 1, false, 3},
        {"key while buttons are listed", 1, 1, kCrossRow, 1, 1, true, 4},
        {"not waiting", 0, 1, kCrossRow, 1, 0, true, 4},
        {"menu closed", 0, 1, kCrossRow, 0, 1, true, 4},
        {"device row", 0, 1, 4, 1, 1, true, 4},
        {"setting row", 0, 1, 3, 1, 1, true, 4},
        {"action row", 0, 1, 21, 1, 1, true, 4},
        {"other page", 0, 0, kCrossRow, 1, 1, true, 4},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Controls(c.row, c.device, c.capturing);
        // Controls has just set up an open menu on the Controls page, so the page and open flag of
        // the case must be written after it.
        s.page = c.page;
        s.open = c.open;
        const int taken = c.key ? settings_capture_key_binding(&s, c.binding)
                                : settings_capture_controller_binding(&s, c.binding);
        EXPECT_EQ(taken, 0) << c.what;
        // A refusal leaves the wait as it was. After a bad key the row goes on waiting, and Escape
        // does not end the wait through this call either.
        EXPECT_EQ(s.capturing, c.capturing) << c.what;
        // Compares the whole of the prefs, so a stray write to a setting outside the bindings
        // fails the case too.
        EXPECT_EQ(memcmp(&s.prefs, prefs_defaults(), sizeof s.prefs), 0) << c.what;
        EXPECT_EQ(Requests(s), "---") << c.what;
    }
}

TEST(BindingRestore, OneBindingBackToItsDefault) {
    // Cross holds Circle's key and Circle Cross's: restoring Cross swaps them back.
    SettingsMenuState &s = Controls(kCrossRow);
    s.prefs.keyboard[kCross] = 7;
    s.prefs.keyboard[kCircle] = 27;
    // Cross's default 27 is held by Circle, so Circle takes Cross's current 7. That happens to be
    // Circle's own default, which puts the whole key table back.
    settings_restore_binding_default(&s);
    EXPECT_EQ(memcmp(s.prefs.keyboard, kDefaultKeys, sizeof kDefaultKeys), 0);
    EXPECT_STREQ(s.notice, "Cross restored to its default.");
    EXPECT_EQ(Requests(s), "sar");

    // A default that no other button holds.
    s = Controls(kCircleRow, SETTINGS_DEVICE_CONTROLLER);
    s.prefs.controller[kCircle] = 20;
    s.prefs.keyboard[kCircle] = 4;
    settings_restore_binding_default(&s);
    // Nobody else holds binding 1, so the 20 that Circle gives up goes to no other button.
    EXPECT_EQ(s.prefs.controller[kCircle], 1);
    EXPECT_EQ(s.prefs.keyboard[kCircle], 4); // the keyboard is not listed
    EXPECT_STREQ(s.notice, "Circle restored to its default.");

    // Every other holder of the default takes the current binding.
    s = Controls(kR2Row, SETTINGS_DEVICE_CONTROLLER);
    s.prefs.controller[kR2] = 5;
    s.prefs.controller[kL2] = 27;
    s.prefs.controller[kCross] = 27;
    settings_restore_binding_default(&s);
    // R2 gets 27 back, and its former 5 goes to both L2 and Cross, which each held 27. After that
    // no other button shares R2's default, though those two still share a binding with each other.
    EXPECT_EQ(s.prefs.controller[kR2], 27);
    EXPECT_EQ(s.prefs.controller[kL2], 5);
    EXPECT_EQ(s.prefs.controller[kCross], 5);
    EXPECT_STREQ(s.notice, "R2 restored to its default.");
}

TEST(BindingRestore, NothingToRestore) {
    const struct {
        const char *what;
        int32_t page, row;
    } cases[] = {{"already the default", 1, kCrossRow}, {"device row", 1, 4}, {"setting row", 1, 0},
                 {"action row", 1, 22}, {"other page", 0, kCrossRow}};
    for (const auto &c : cases) {
        SettingsMenuState &s = Controls(c.row);
        s.page = c.page;
        s.prefs.keyboard[kCircle] = 4; // some other change the rows must keep
        // A text set beforehand shows that the call neither replaces the notice nor clears it when
        // there is nothing to restore.
        snprintf(s.notice, sizeof s.notice, "kept");
        settings_restore_binding_default(&s);
        EXPECT_EQ(s.prefs.keyboard[kCircle], 4) << c.what;
        EXPECT_EQ(s.prefs.keyboard[kCross], 27) << c.what;
        EXPECT_STREQ(s.notice, "kept") << c.what;
        EXPECT_EQ(Requests(s), "---") << c.what;
    }
}

} // namespace
