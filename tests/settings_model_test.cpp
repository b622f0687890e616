// The settings menu's model: the item tables, how stored values show and step,
// the page geometry, selection, scrolling and page changes, and "Restore page
// defaults" on every page. No window: each test works on a state record.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>

#include "frontend/disc_check.h"
#include "frontend/settings_loop.h"
#include "frontend/settings_menu.h"
#include "game/game_globals.h"
#include "settings_fixture.h"

namespace {

using namespace settings_test;

// A row without a value, such as an action row, leaves info.value null. Building a std::string
// from a null pointer is undefined, so the text "(null)" stands in and a wrong row shows up as a
// plain mismatch in the test output.
std::string Shown(const SettingsMenuState &s, int32_t row) {
    SettingsRowInfo info;
    settings_row_info(&s, row, &info);
    return info.value ? info.value : "(null)";
}

using Change = std::function<void(preferences &)>;

// ---- Item tables ----

TEST(SettingsItems, SpotValuesOfEveryTable) {
    // One spot check per entry: choice_index picks a single entry of the row's choice list, so a
    // shifted or reordered list fails even when its length is still right. Index 13 of the volume
    // list is "65%", as its entries rise by 5 from "Off" at index 0.
    struct Case {
        int32_t page, row;
        const char *label;
        uint32_t choice_index;
        const char *choice;
        const char *help;
    };
    const Case cases[] = {
        {SETTINGS_PAGE_GRAPHICS, 0, "Internal resolution", 4, "8x",
         "Renders 3D at a multiple of the PlayStation resolution. Higher values cost GPU time."},
        {SETTINGS_PAGE_GRAPHICS, 1, "Display mode", 2, "Fullscreen 50 Hz",
         "Window or fullscreen (F4). Fullscreen 50 Hz sets a display that has the mode (most 120 Hz ones) to the "
         "game's own rate (60 Hz with NTSC video timing) for the smoothest motion."},
        {SETTINGS_PAGE_GRAPHICS, 6, "Dithering", 1, "Off",
         "Original: PlayStation 15-bit colour, dithered on shaded polygons. Off: smooth full-colour shading."},
        {SETTINGS_PAGE_GRAPHICS, 10, "Frame interpolation", 1, "60 Hz",
         "Experimental. Presents in-between frames; game timing stays original."},
        {SETTINGS_PAGE_CONTROLS, 0, "Pad 1 controller", 2, "Twirlon",
         "Digital pad: the original pad. DualShock: the left stick steers. Twirlon: the stick twists, right / left "
         "trigger press I / II. Dialon: the stick turns the dial."},
        {SETTINGS_PAGE_CONTROLS, 2, "Steering linearity", 3, "1.5",
         "Twirlon twist and Dialon dial from the left stick: higher values steer more gently around the centre. "
         "0 is linear."},
        {SETTINGS_PAGE_AUDIO, 0, "Master volume", 13, "65%",
         "Overall volume of music, voices and sound effects. Music and effect levels are in the game's own options."},
        {SETTINGS_PAGE_AUDIO, 1, "Mute", 1, "On", "Silence all output without losing the volume setting."},
    };
    for (const Case &c : cases) {
        int32_t count = 0;
        const SettingsItem *items = settings_page_items(c.page, &count);
        // The checks that guard an index or a pointer are ASSERTs, since the lines after them read
        // through it. A failed ASSERT leaves the whole test at once, so later cases go unchecked.
        ASSERT_NE(items, nullptr);
        ASSERT_LT(c.row, count);
        const SettingsItem &item = items[c.row];
        EXPECT_STREQ(item.label, c.label);
        ASSERT_LT(c.choice_index, item.choice_count) << c.label;
        EXPECT_STREQ(item.choices[c.choice_index], c.choice) << c.label;
        EXPECT_STREQ(item.help, c.help) << c.label;
    }
    // Starting from -1 proves that the call writes the count itself. The Disc page has item rows
    // on screen but no item table, so the caller gets a null pointer together with a count of 0.
    int32_t count = -1;
    EXPECT_EQ(settings_page_items(SETTINGS_PAGE_DISC, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(SettingsItems, ChoiceCountsAndFlags) {
    // label, choices, clamp, next start, feature
    struct Case {
        int32_t page, row;
        uint32_t count, clamp, next_start, feature;
    };
    // Pages are plain numbers here: 0 Graphics, 1 Controls, 2 Audio. Volume is the one clamped
    // item and Video timing the one that waits for the next start. The six feature bits are
    // distinct and add up to 0x3F, the mask that MissingRendererFeatures expects when the renderer
    // offers nothing.
    const Case cases[] = {
        {0, 0, 5, 0, 0, 0x01}, {0, 1, 3, 0, 0, 0}, {0, 2, 3, 0, 0, 0},    {0, 3, 2, 0, 1, 0},
        {0, 4, 2, 0, 0, 0x10}, {0, 5, 2, 0, 0, 0}, {0, 6, 2, 0, 0, 0},    {0, 7, 2, 0, 0, 0x02},
        {0, 8, 2, 0, 0, 0x04}, {0, 9, 2, 0, 0, 0x08}, {0, 10, 2, 0, 0, 0x20},
        {1, 0, 4, 0, 0, 0},    {1, 1, 4, 0, 0, 0}, {1, 2, 5, 0, 0, 0},    {1, 3, 2, 0, 0, 0},
        {2, 0, 21, 1, 0, 0},   {2, 1, 2, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // The count argument may be null. Nothing guards the row index here, so each row in the
        // list has to exist in its page's table.
        const SettingsItem &item = settings_page_items(c.page, nullptr)[c.row];
        EXPECT_EQ(item.choice_count, c.count) << item.label;
        EXPECT_EQ(item.clamp, c.clamp) << item.label;
        EXPECT_EQ(item.next_start, c.next_start) << item.label;
        EXPECT_EQ(item.feature, c.feature) << item.label;
    }
}

TEST(SettingsItems, ActionRowsOfEveryPage) {
    struct Case {
        int32_t page;
        const char *restore_help;
    };
    // Only the help of the restore row depends on the page, because what a restore touches
    // differs: on Controls it depends on the listed device, on Disc it drops the saved image.
    const Case cases[] = {
        {SETTINGS_PAGE_GRAPHICS, "Restore this page's settings only."},
        {SETTINGS_PAGE_CONTROLS, "Restore the controllers and the default bindings of the listed device."},
        {SETTINGS_PAGE_AUDIO, "Restore this page's settings only."},
        {SETTINGS_PAGE_DISC, "Forget the saved image; the next start asks for one."},
        {SETTINGS_PAGE_LINK, "Restore this page's settings only."},
        {SETTINGS_PAGE_REPLAYS, "Restore this page's settings only."},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Fresh(c.page);
        // The three action rows follow directly after the item rows, so their numbers move with
        // the page. On Graphics, with 11 items, they are rows 11, 12 and 13; on Audio, with 2
        // items, rows 2, 3 and 4.
        const int32_t items = settings_item_rows(&s);
        const struct {
            const char *label, *help;
            uint32_t warning;
        } rows[3] = {
            {"Restore page defaults", c.restore_help, 0},
            {"Resume game", "Close the menu and continue. Settings are saved.", 0},
            {"Quit game", "Save the settings and close the game.", 1},
        };
        for (int32_t a = 0; a < 3; ++a) {
            SettingsRowInfo info;
            settings_row_info(&s, items + a, &info);
            EXPECT_EQ(info.kind, (uint32_t)SETTINGS_ROW_ACTION);
            EXPECT_STREQ(info.label, rows[a].label) << c.page;
            EXPECT_STREQ(info.help, rows[a].help) << c.page;
            EXPECT_EQ(info.warning, rows[a].warning) << c.page;
            EXPECT_EQ(info.value, nullptr);
        }
    }
}

// ---- Values shown ----

TEST(SettingsValues, StoredValuesShowTheirChoice) {
    // The setup function writes a raw number straight into the preferences, as a hand-edited or
    // older settings file might hold it, so values that no menu step can produce are covered too.
    struct Case {
        const char *what;
        int32_t page, row;
        Change setup;
        const char *shown;
    };
    // Volume goes to the nearest 5%: 2 shows Off, 3 shows 5%, 97 shows 95%, and 103 is held at the
    // last choice. Resolution takes the first choice not below the number, so 3 shows 4x and 7
    // shows 8x. Linearity takes the nearest choice and a tie goes to the lower one: 0.25 shows 0,
    // 0.26 shows 0.5, 1.25 shows 1.0. Unknown vsync, timing and controller numbers fall back to
    // the first choice, and a nonzero dithering flag counts as Off.
    const Case cases[] = {
        {"volume 0", 2, 0, [](preferences &p) { p.volume = 0; }, "Off"},
        {"volume 2", 2, 0, [](preferences &p) { p.volume = 2; }, "Off"},
        {"volume 3", 2, 0, [](preferences &p) { p.volume = 3; }, "5%"},
        {"volume 97", 2, 0, [](preferences &p) { p.volume = 97; }, "95%"},
        {"volume 102", 2, 0, [](preferences &p) { p.volume = 102; }, "100%"},
        {"volume 103", 2, 0, [](preferences &p) { p.volume = 103; }, "100%"},
        {"resolution 0", 0, 0, [](preferences &p) { p.internal_resolution = 0; }, "1x (original)"},
        {"resolution 1", 0, 0, [](preferences &p) { p.internal_resolution = 1; }, "1x (original)"},
        {"resolution 2", 0, 0, [](preferences &p) { p.internal_resolution = 2; }, "2x"},
        {"resolution 3", 0, 0, [](preferences &p) { p.internal_resolution = 3; }, "4x"},
        {"resolution 5", 0, 0, [](preferences &p) { p.internal_resolution = 5; }, "6x"},
        {"resolution 7", 0, 0, [](preferences &p) { p.internal_resolution = 7; }, "8x"},
        {"vsync 2", 0, 2, [](preferences &p) { p.vsync = 2; }, "Off (limiter)"},
        {"vsync 5", 0, 2, [](preferences &p) { p.vsync = 5; }, "Auto"},
        {"windowed", 0, 1, [](preferences &p) { p.fullscreen = 0, p.fullscreen_field_rate = 1; }, "Windowed"},
        {"fullscreen at field rate", 0, 1, [](preferences &p) { p.fullscreen = 1, p.fullscreen_field_rate = 1; },
         "Fullscreen 50 Hz"},
        {"fullscreen", 0, 1, [](preferences &p) { p.fullscreen = 1, p.fullscreen_field_rate = 0; }, "Fullscreen"},
        {"ntsc", 0, 3, [](preferences &p) { p.video_timing = 1; }, "NTSC 60 Hz"},
        {"timing 2", 0, 3, [](preferences &p) { p.video_timing = 2; }, "PAL 50 Hz (original)"},
        {"aspect 1", 0, 4, [](preferences &p) { p.widescreen = 1; }, "Widescreen 16:9"},
        {"dithering off", 0, 6, [](preferences &p) { p.disable_dithering = 9; }, "Off"},
        {"linearity 0.25", 1, 2, [](preferences &p) { p.steering.linearity = 0.25f; }, "0 (linear)"},
        {"linearity 0.26", 1, 2, [](preferences &p) { p.steering.linearity = 0.26f; }, "0.5"},
        {"linearity 1.25", 1, 2, [](preferences &p) { p.steering.linearity = 1.25f; }, "1.0"},
        {"linearity 2.7", 1, 2, [](preferences &p) { p.steering.linearity = 2.7f; }, "2.0"},
        {"linearity -1", 1, 2, [](preferences &p) { p.steering.linearity = -1.0f; }, "0 (linear)"},
        {"controller 3", 1, 0, [](preferences &p) { p.controller_1 = 3; }, "Dialon"},
        {"controller 7", 1, 0, [](preferences &p) { p.controller_1 = 7; }, "Digital pad"},
        {"controller -1", 1, 1, [](preferences &p) { p.controller_2 = -1; }, "Digital pad"},
        {"no force feedback", 1, 3, [](preferences &p) { p.force_feedback = 0; }, "Off"},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Fresh(c.page);
        // The setup runs after Fresh, so only the fields it names differ from the fresh record.
        c.setup(s.prefs);
        EXPECT_EQ(Shown(s, c.row), c.shown) << c.what;
    }
}

// ---- Stepping ----

TEST(SettingsStepping, ClampWrapAndStore) {
    struct Case {
        const char *what;
        int32_t page, row;
        Change setup;
        int32_t step;
        const char *shown;
        // A predicate rather than a single number, because the display mode is kept in two fields
        // and linearity is a float.
        std::function<bool(const preferences &)> stored;
        // Three places, each a letter when that request was raised and a dash when it was not. A
        // step that changes a stored preference raises all three, "sar"; one that leaves it alone
        // at a clamped end raises none. The last letter by itself, "--r", is a bare redraw.
        const char *requests;
    };
    // A step starts from the choice shown, not from the raw number. Volume 3 shows 5%, so one up
    // stores 10; resolution 3 shows 4x, so one down stores 2. Volume stops at both ends, while the
    // other items wrap: 8x goes on to 1x, and vsync 0 steps back to its last choice, stored as 2.
    const Case cases[] = {
        {"Off stays", 2, 0, [](preferences &p) { p.volume = 0; }, -1, "Off",
         [](const preferences &p) { return p.volume == 0; }, "---"},
        {"100% stays", 2, 0, [](preferences &p) { p.volume = 100; }, +1, "100%",
         [](const preferences &p) { return p.volume == 100; }, "---"},
        {"volume 3 up", 2, 0, [](preferences &p) { p.volume = 3; }, +1, "10%",
         [](const preferences &p) { return p.volume == 10; }, "sar"},
        {"volume 103 down", 2, 0, [](preferences &p) { p.volume = 103; }, -1, "95%",
         [](const preferences &p) { return p.volume == 95; }, "sar"},
        {"8x wraps", 0, 0, [](preferences &p) { p.internal_resolution = 8; }, +1, "1x (original)",
         [](const preferences &p) { return p.internal_resolution == 1; }, "sar"},
        {"1x wraps back", 0, 0, [](preferences &p) { p.internal_resolution = 1; }, -1, "8x",
         [](const preferences &p) { return p.internal_resolution == 8; }, "sar"},
        {"resolution 3 down", 0, 0, [](preferences &p) { p.internal_resolution = 3; }, -1, "2x",
         [](const preferences &p) { return p.internal_resolution == 2; }, "sar"},
        {"windowed keeps the field rate", 0, 1, [](preferences &p) { p.fullscreen = 1, p.fullscreen_field_rate = 1; },
         +1, "Windowed", [](const preferences &p) { return p.fullscreen == 0 && p.fullscreen_field_rate == 1; },
         "sar"},
        {"fullscreen clears the field rate", 0, 1,
         [](preferences &p) { p.fullscreen = 0, p.fullscreen_field_rate = 1; }, +1, "Fullscreen",
         [](const preferences &p) { return p.fullscreen == 1 && p.fullscreen_field_rate == 0; }, "sar"},
        {"fullscreen at field rate", 0, 1, [](preferences &p) { p.fullscreen = 0, p.fullscreen_field_rate = 0; }, -1,
         "Fullscreen 50 Hz", [](const preferences &p) { return p.fullscreen == 1 && p.fullscreen_field_rate == 1; },
         "sar"},
        {"vsync auto to off", 0, 2, [](preferences &p) { p.vsync = 0; }, -1, "Off (limiter)",
         [](const preferences &p) { return p.vsync == 2; }, "sar"},
        {"aspect", 0, 4, [](preferences &p) { p.widescreen = 0; }, +1, "Widescreen 16:9",
         [](const preferences &p) { return p.widescreen == 1; }, "sar"},
        {"dithering flag 7", 0, 6, [](preferences &p) { p.disable_dithering = 7; }, +1, "Original",
         [](const preferences &p) { return p.disable_dithering == 0; }, "sar"},
        {"linearity", 1, 2, [](preferences &p) { p.steering.linearity = 0.5f; }, +1, "1.0",
         [](const preferences &p) { return p.steering.linearity == 1.0f; }, "sar"},
        {"Dialon wraps", 1, 1, [](preferences &p) { p.controller_2 = 3; }, +1, "Digital pad",
         [](const preferences &p) { return p.controller_2 == 0; }, "sar"},
        {"mute", 2, 1, [](preferences &p) { p.mute = 0; }, -1, "On",
         [](const preferences &p) { return p.mute == 1; }, "sar"},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Fresh(c.page);
        c.setup(s.prefs);
        settings_step_item(&s, c.row, c.step);
        EXPECT_EQ(Shown(s, c.row), c.shown) << c.what;
        // The shown text alone would miss part of the display mode. Going to Windowed leaves
        // fullscreen_field_rate at 1, which the row does not reveal. Going to Fullscreen has to
        // clear it, because with both fields at 1 the row would read "Fullscreen 50 Hz".
        EXPECT_TRUE(c.stored(s.prefs)) << c.what;
        EXPECT_EQ(Requests(s), c.requests) << c.what;
        // None of the items stepped here waits for the next start, so a successful step leaves no
        // notice behind.
        EXPECT_STREQ(s.notice, "") << c.what;
    }
}

TEST(SettingsStepping, OtherPagesAndRowsDoNothing) {
    // Controls rows 4 and 9 are item rows beyond the four in that page's table, Graphics row 11 is
    // its first action row, and page 9 does not exist. Disc, Link cable and Replays do have item
    // rows, yet stepping leaves the preferences alone there.
    const struct {
        int32_t page, row;
    } cases[] = {{SETTINGS_PAGE_CONTROLS, 4}, {SETTINGS_PAGE_CONTROLS, 9}, {SETTINGS_PAGE_GRAPHICS, 11},
                 {SETTINGS_PAGE_GRAPHICS, -1}, {SETTINGS_PAGE_DISC, 1}, {SETTINGS_PAGE_LINK, 0},
                 {SETTINGS_PAGE_REPLAYS, 0}, {9, 0}};
    for (const auto &c : cases) {
        SettingsMenuState &s = Fresh(c.page);
        const preferences before = s.prefs;
        settings_step_item(&s, c.row, +1);
        // Comparing the whole record catches a write to any field, not only to one that belongs to
        // the row.
        EXPECT_EQ(memcmp(&before, &s.prefs, sizeof before), 0) << c.page << "/" << c.row;
        EXPECT_EQ(Requests(s), "---") << c.page << "/" << c.row;
    }
}

TEST(SettingsStepping, NextStartNoticeStaysUntilAnotherRowIsSelected) {
    SettingsMenuState &s = Fresh();
    settings_select_row(&s, 3);
    // Selecting row 3 already asked for a redraw, so the requests are cleared to leave only those
    // of the step.
    ClearRequests(s);
    settings_step_item(&s, 3, +1);
    EXPECT_EQ(s.prefs.video_timing, 1);
    EXPECT_EQ(Requests(s), "sar");
    EXPECT_STREQ(settings_help_text(&s), "Video timing: NTSC 60 Hz from the next start.");
    // Scrolling moves the list without changing the selected row, so the notice outlives it.
    // Selecting another row is what brings the row's own help back.
    settings_scroll(&s, 1);
    EXPECT_STREQ(settings_help_text(&s), "Video timing: NTSC 60 Hz from the next start.");
    settings_select_row(&s, 4);
    EXPECT_STREQ(settings_help_text(&s),
                 "Classic 4:3 matches a TV. Widescreen 16:9 shows more of the race to the sides; menus stay 4:3.");

    // Stepping another item empties an earlier notice.
    settings_select_row(&s, 3);
    // With two choices, a step down from NTSC returns to PAL. The notice is built from the label
    // and the new choice, so it names PAL this time.
    settings_step_item(&s, 3, -1);
    EXPECT_STREQ(s.notice, "Video timing: PAL 50 Hz (original) from the next start.");
    // Row 3 is still the selected one here; the step itself empties the notice, not a change of
    // selection.
    settings_step_item(&s, 2, +1);
    EXPECT_STREQ(s.notice, "");
}

TEST(SettingsStepping, MissingRendererFeatures) {
    struct Case {
        const char *renderer;
        const char *text;
    };
    const Case cases[] = {
        {"CPU rasterizer", "Needs the SDL GPU renderer. This run draws with the CPU rasterizer."},
        {nullptr, "Not available."},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Fresh();
        // The second argument is the mask of features the renderer has, and unavailable receives
        // the rest of the six bits: 0 gives 0x3F, 63 gives 0, and 63 without 0x10 gives 0x10. A
        // null renderer name leads to the short text.
        settings_set_unavailable(&s, 0, c.renderer);
        EXPECT_EQ(s.unavailable, 0x3Fu);
        for (int32_t step : {-1, +1}) {
            // Notice and requests are emptied before each direction, so the second step has to
            // produce both again instead of passing on what the first one left.
            s.notice[0] = '\0';
            ClearRequests(s);
            settings_step_item(&s, 7, step);
            EXPECT_EQ(s.prefs.antialiasing, 0);
            EXPECT_STREQ(s.notice, c.text);
            // A refused step stores nothing but still asks for a redraw, as the help line now has
            // the reason to show.
            EXPECT_EQ(Requests(s), "--r");
        }
        SettingsRowInfo info;
        settings_row_info(&s, 7, &info);
        EXPECT_EQ(info.disabled, 1u);
        EXPECT_STREQ(info.help, c.text);
        // A disabled row goes on showing its stored value; only its help text gives way to the
        // reason.
        EXPECT_STREQ(info.value, "Off");
        // Rows that need no feature stay usable.
        settings_row_info(&s, 1, &info);
        EXPECT_EQ(info.disabled, 0u);
        settings_step_item(&s, 1, +1);
        EXPECT_EQ(s.prefs.fullscreen, 1);
    }

    // A renderer with every feature leaves nothing missing; one without aspect only that.
    SettingsMenuState &s = Fresh();
    settings_set_unavailable(&s, 63, "SDL GPU renderer");
    EXPECT_EQ(s.unavailable, 0u);
    settings_set_unavailable(&s, 63 & ~0x10, "SDL GPU renderer");
    EXPECT_EQ(s.unavailable, 0x10u);
    // An empty reason is treated like a missing one, so the help line of a disabled row never goes
    // blank.
    s.unavailable_text = "";
    SettingsRowInfo info;
    settings_row_info(&s, 4, &info);
    EXPECT_STREQ(info.help, "Not available.");
}

// The Japanese release runs at 60 Hz whatever the preference says: at the
// menu's opening on that release the Video timing row shows NTSC, drawn
// disabled with the reason, and stepping it changes nothing but the help
// line; on the European release the row shows and steps the preference.
TEST(SettingsStepping, VideoTimingOfTheReleaseThatHasOne) {
    const char *kFixed = "The Japanese release always runs at NTSC 60 Hz, races at 30 fps. This setting is the "
                         "European PAL disc's.";
    // The release is a global that other tests share, so it is put back at the end. Only EXPECT
    // checks are used in this test: they carry on after a failure and still reach that line, where
    // an ASSERT would return early and leave the wrong release in place.
    const RegionRow *const before = region_record;
    struct Case {
        int32_t region, stored;
        const char *shown;
        uint32_t disabled;
    };
    const Case cases[] = {{1, 0, "NTSC 60 Hz", 1}, {1, 1, "NTSC 60 Hz", 1}, {0, 0, "PAL 50 Hz (original)", 0},
                          {0, 1, "NTSC 60 Hz", 0}};
    for (const Case &c : cases) {
        // The release has to be chosen before settings_state_init, since the row's state is
        // settled as the menu opens. The stored timing is written after the init, so the row is
        // read with exactly the value of the case.
        region_record = &region_rows[c.region];
        SettingsMenuState &s = Fresh();
        settings_state_init(&s);
        s.prefs.video_timing = c.stored;
        SettingsRowInfo info;
        settings_row_info(&s, 3, &info);
        // In the case {1, 0} the preference says PAL and the row still reads NTSC, so the value
        // comes from the release. The same stored 0 under release 0 reads PAL.
        EXPECT_STREQ(info.value, c.shown) << c.region << c.stored;
        EXPECT_EQ(info.disabled, c.disabled) << c.region << c.stored;
        if (!c.disabled) continue;
        EXPECT_STREQ(info.help, kFixed);
        for (int32_t step : {-1, +1}) {
            ClearRequests(s);
            settings_step_item(&s, 3, step);
            EXPECT_EQ(s.prefs.video_timing, c.stored) << step;
            // The same sentence serves as the row's help and as the notice of a refused step.
            EXPECT_STREQ(s.notice, kFixed);
            EXPECT_EQ(Requests(s), "--r");
        }
    }
    // On the European release the row steps as any other.
    region_record = &region_rows[0];
    SettingsMenuState &s = Fresh();
    settings_state_init(&s);
    settings_step_item(&s, 3, +1);
    EXPECT_EQ(s.prefs.video_timing, 1);
    EXPECT_STREQ(s.notice, "Video timing: NTSC 60 Hz from the next start.");
    region_record = before;
}

// KV7_VIDEO sets the timing of the run it is given to: the row shows the
// run's timing, not the preference, drawn disabled with the reason, and
// stepping it changes nothing but the help line. The Japanese release's own
// reason comes first; without KV7_VIDEO the row is free again.
TEST(SettingsStepping, VideoTimingSetByTheEnvironment) {
    const char *kEnvironment = "KV7_VIDEO sets the video timing of this run. This setting is used when the program "
                               "starts without it.";
    const char *kRelease = "The Japanese release always runs at NTSC 60 Hz, races at 30 fps. This setting is the "
                           "European PAL disc's.";
    const RegionRow *const before = region_record;
    // The run's own timing is a second global that this test changes and puts back. The
    // environment note is not saved; it is simply set to 0 again before the last check.
    const int32_t before_60hz = video_60hz;
    struct Case {
        int32_t region, run_60hz, stored;
        const char *shown, *help;
    };
    // The first two cases set the run's timing against the stored one, so a row that read the
    // preference would show the wrong text. In the last case both reasons apply, and the help must
    // be that of the release.
    const Case cases[] = {
        {0, 1, 0, "NTSC 60 Hz", kEnvironment},           // KV7_VIDEO=ntsc over a PAL preference
        {0, 0, 1, "PAL 50 Hz (original)", kEnvironment}, // any other value over an NTSC one
        {0, 0, 0, "PAL 50 Hz (original)", kEnvironment},
        {1, 1, 0, "NTSC 60 Hz", kRelease},
    };
    region_note_timing_from_environment(1);
    for (const Case &c : cases) {
        const std::string what = std::to_string(c.region) + " run " + std::to_string(c.run_60hz);
        region_record = &region_rows[c.region];
        video_60hz = c.run_60hz;
        SettingsMenuState &s = Fresh();
        settings_state_init(&s);
        s.prefs.video_timing = c.stored;
        SettingsRowInfo info;
        settings_row_info(&s, 3, &info);
        EXPECT_STREQ(info.value, c.shown) << what;
        EXPECT_EQ(info.disabled, 1u) << what;
        EXPECT_STREQ(info.help, c.help) << what;
        for (int32_t step : {-1, +1}) {
            ClearRequests(s);
            settings_step_item(&s, 3, step);
            EXPECT_EQ(s.prefs.video_timing, c.stored) << what << " step " << step;
            EXPECT_STREQ(s.notice, c.help) << what;
            EXPECT_EQ(Requests(s), "--r") << what;
        }
    }
    region_note_timing_from_environment(0);
    region_record = &region_rows[0];
    // The run is at 60 Hz while the fresh preference is PAL, so the text tells which of the two
    // the row reads once the environment note is gone.
    video_60hz = 1;
    SettingsMenuState &s = Fresh();
    settings_state_init(&s);
    SettingsRowInfo info;
    settings_row_info(&s, 3, &info);
    EXPECT_STREQ(info.value, "PAL 50 Hz (original)") << "the preference, not the run";
    EXPECT_EQ(info.disabled, 0u);
    region_record = before;
    video_60hz = before_60hz;
}

// ---- Geometry ----

TEST(SettingsGeometry, PageTable) {
    struct Case {
        int32_t page, replays;
        const char *name;
        int32_t items, shown, total, largest_scroll, height;
    };
    // The table follows a few sums. At most 9 item rows are shown, the total is the items plus 3
    // action rows, and the largest scroll is the items minus those shown: 21 - 9 = 12 on Controls.
    // The height is 354 plus 46 for each shown item row, so 4 rows give 538 and 9 give 768.
    // Replays has one row more than its replays but never fewer than 2, also for a negative count.
    // An unknown page keeps just the action rows.
    const Case cases[] = {
        {0, 0, "Graphics", 11, 9, 14, 2, 768},
        {1, 0, "Controls", 21, 9, 24, 12, 768},
        {2, 0, "Audio", 2, 2, 5, 0, 446},
        {3, 0, "Disc", 2, 2, 5, 0, 446},
        {4, 0, "Link cable", 4, 4, 7, 0, 538},
        {5, 0, "Replays", 2, 2, 5, 0, 446},
        {5, -3, "Replays", 2, 2, 5, 0, 446},
        {5, 1, "Replays", 2, 2, 5, 0, 446},
        {5, 7, "Replays", 8, 8, 11, 0, 722},
        {5, 8, "Replays", 9, 9, 12, 0, 768},
        {5, 12, "Replays", 13, 9, 16, 4, 768},
        {5, 64, "Replays", 65, 9, 68, 56, 768},
        {6, 0, "", 0, 0, 3, 0, 354},
        {7, 0, "", 0, 0, 3, 0, 354},
        {-1, 0, "", 0, 0, 3, 0, 354},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Fresh(c.page);
        s.replay_count = c.replays;
        EXPECT_STREQ(settings_page_name(c.page), c.name);
        EXPECT_EQ(settings_item_rows(&s), c.items) << c.page << " " << c.replays;
        EXPECT_EQ(settings_shown_item_rows(&s), c.shown) << c.page << " " << c.replays;
        EXPECT_EQ(settings_total_rows(&s), c.total) << c.page << " " << c.replays;
        EXPECT_EQ(settings_largest_scroll(&s), c.largest_scroll) << c.page << " " << c.replays;
        EXPECT_EQ(settings_page_height(&s), c.height) << c.page << " " << c.replays;
    }
}

TEST(SettingsGeometry, RowTops) {
    struct Case {
        int32_t page, scroll, row, top;
    };
    // An item row lies at 128 + 46 * (row - scroll), so row 10 at scroll 2 is at 496. Action rows
    // start 14 below the last shown item row and ignore the scroll: on Graphics 128 + 9 * 46 + 14
    // = 556. A row that is scrolled out or does not exist gives -1. With no items, the first
    // action row is at 142.
    const Case cases[] = {
        {0, 0, 0, 128}, {0, 0, 1, 174}, {0, 0, 8, 496}, {0, 0, 9, -1}, {0, 0, 10, -1},
        {0, 2, 0, -1},  {0, 2, 1, -1},  {0, 2, 2, 128}, {0, 2, 10, 496},
        {0, 0, 11, 556}, {0, 0, 12, 602}, {0, 0, 13, 648}, {0, 2, 13, 648}, {0, 0, 14, -1}, {0, 0, -1, -1},
        {1, 12, 20, 496}, {1, 12, 11, -1}, {1, 12, 21, 556},
        {2, 0, 1, 174}, {2, 0, 2, 234}, {2, 0, 4, 326},
        {4, 0, 3, 266}, {4, 0, 4, 326},
        {7, 0, 0, 142}, {7, 0, 2, 234}, {7, 0, 3, -1},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Fresh(c.page);
        s.scroll = c.scroll;
        EXPECT_EQ(settings_row_y(&s, c.row), c.top) << c.page << " scroll " << c.scroll << " row " << c.row;
    }
}

TEST(SettingsGeometry, SelectionScrollsTheItemRows) {
    SettingsMenuState &s = Fresh();
    // The scroll moves just far enough to bring the row into view. Nine rows fit, so row 10 needs
    // scroll 10 - 8 = 2, and later row 9 needs 1. Row 1 is then already the topmost one shown, so
    // selecting it moves nothing.
    settings_select_row(&s, 10);
    EXPECT_EQ(s.row, 10);
    EXPECT_EQ(s.scroll, 2);
    EXPECT_EQ(Requests(s), "--r");
    settings_select_row(&s, 13); // "Quit game" keeps the scroll
    EXPECT_EQ(s.scroll, 2);
    settings_select_row(&s, 0);
    EXPECT_EQ(s.scroll, 0);
    settings_select_row(&s, 13);
    EXPECT_EQ(s.scroll, 0);
    settings_select_row(&s, 9);
    EXPECT_EQ(s.scroll, 1);
    settings_select_row(&s, 1);
    EXPECT_EQ(s.scroll, 1);

    // Refused: negative, past the last row, the selected row (no redraw, notice kept).
    snprintf(s.notice, sizeof s.notice, "kept");
    ClearRequests(s);
    // Graphics has 14 rows, 0 to 13, so 14 is the first number past the end. Row 1 is in range but
    // already selected, and is passed over in the same way.
    for (int32_t row : {-1, 14, 1000, 1}) settings_select_row(&s, row);
    EXPECT_EQ(s.row, 1);
    EXPECT_EQ(Requests(s), "---");
    EXPECT_STREQ(s.notice, "kept");
    settings_select_row(&s, 2);
    EXPECT_STREQ(s.notice, "");

    // An action row pulls back a scroll that lies past the largest one.
    s.scroll = 5;
    settings_select_row(&s, 12);
    EXPECT_EQ(s.scroll, 2);
}

TEST(SettingsGeometry, ScrollStaysWithinThePage) {
    struct Case {
        int32_t page, start, delta, scroll;
        const char *requests;
    };
    // The result is held between 0 and the page's largest scroll, and a redraw is requested only
    // if the scroll really moved. From 3, a delta of 2147483647 would overflow a 32-bit sum, yet
    // it must end at 12. The lowest integer is written as -2147483647 - 1 because its plain
    // literal does not fit an int.
    const Case cases[] = {
        {0, 0, 1, 1, "--r"},  {0, 1, 1, 2, "--r"},   {0, 2, 1, 2, "---"}, {0, 0, -1, 0, "---"},
        {0, 2, -5, 0, "--r"}, {1, 0, 100, 12, "--r"}, {2, 0, 1, 0, "---"}, {1, 3, 2147483647, 12, "--r"},
        {1, 3, -2147483647 - 1, 0, "--r"},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Fresh(c.page);
        s.scroll = c.start;
        settings_scroll(&s, c.delta);
        EXPECT_EQ(s.scroll, c.scroll) << c.page << " " << c.start << " " << c.delta;
        EXPECT_EQ(Requests(s), c.requests) << c.page << " " << c.start << " " << c.delta;
    }
}

TEST(SettingsGeometry, PageChangesWrapAndReset) {
    struct Case {
        int32_t from, wanted, page;
    };
    // Page numbers wrap modulo 6 in both directions: 13 gives 1, and -7 gives 5 after adding 12.
    // The lowest integer leaves a remainder of -2, which becomes page 4.
    const Case cases[] = {{0, -1, 5}, {5, 6, 0}, {2, 3, 3}, {0, 13, 1}, {0, -7, 5}, {0, -2147483647 - 1, 4}};
    for (const Case &c : cases) {
        SettingsMenuState &s = Fresh(c.from);
        // Each field that a page change resets is first given a nonzero value, so one that is left
        // out of the reset is noticed.
        s.row = 3, s.scroll = 1, s.editing = 1, s.capturing = 1;
        snprintf(s.notice, sizeof s.notice, "old");
        settings_set_page(&s, c.wanted);
        EXPECT_EQ(s.page, c.page) << c.from << " " << c.wanted;
        EXPECT_EQ(s.row, 0);
        EXPECT_EQ(s.scroll, 0);
        EXPECT_EQ(s.editing, 0u);
        EXPECT_EQ(s.capturing, 0u);
        EXPECT_STREQ(s.notice, "");
        EXPECT_EQ(Requests(s), "--r");
    }
    // The page already shown: nothing changes.
    SettingsMenuState &s = Fresh(SETTINGS_PAGE_AUDIO);
    s.row = 2, s.editing = 1;
    // 8 wraps to 2, the Audio page that is already shown. The comparison is made on the wrapped
    // number, so the selection and the edit in progress survive.
    settings_set_page(&s, 8);
    EXPECT_EQ(s.row, 2);
    EXPECT_EQ(s.editing, 1u);
    EXPECT_EQ(Requests(s), "---");
}

TEST(SettingsGeometry, CloseEndsEditingAndCapture) {
    SettingsMenuState &s = Fresh();
    s.editing = 1, s.capturing = 1;
    // Closing raises a redraw but no request of the kind that follows a changed preference, as no
    // preference is touched.
    settings_menu_close(&s);
    EXPECT_EQ(s.open, 0u);
    EXPECT_EQ(s.editing, 0u);
    EXPECT_EQ(s.capturing, 0u);
    EXPECT_EQ(Requests(s), "--r");
}

TEST(SettingsHelp, NoticeThenSelectedRowThenNothing) {
    SettingsMenuState &s = Fresh(SETTINGS_PAGE_AUDIO);
    s.row = 1;
    EXPECT_STREQ(settings_help_text(&s), "Silence all output without losing the volume setting.");
    s.row = 4;
    EXPECT_STREQ(settings_help_text(&s), "Save the settings and close the game.");
    // Audio has 5 rows, so row 5 is one past the end. The field is written directly because
    // settings_select_row refuses such a row. The notice set next is shown even then, which proves
    // that it is looked at before the row.
    s.row = 5;
    EXPECT_STREQ(settings_help_text(&s), "");
    snprintf(s.notice, sizeof s.notice, "a notice");
    EXPECT_STREQ(settings_help_text(&s), "a notice");
}

// ---- Restore page defaults ----

// Every field away from its default.
preferences Scrambled() {
    preferences p;
    // Clearing the whole record first fixes the bytes after the ends of the two strings as well.
    // The restore tests compare records byte by byte and would otherwise trip over leftovers
    // there.
    memset(&p, 0, sizeof p);
    p.internal_resolution = 6, p.fullscreen = 1, p.fullscreen_field_rate = 1, p.vsync = 2;
    p.disable_dithering = 1, p.antialiasing = 1, p.texture_filtering = 1, p.geometry_correction = 1;
    p.frame_interpolation = 1, p.widescreen = 1, p.video_timing = 1, p.extended_draw_distance = 1;
    p.volume = 35, p.mute = 1, p.controller_1 = 1, p.controller_2 = 3, p.force_feedback = 0;
    p.steering = PrefAxis{0.1f, 0.9f, 1.5f, 2.0f};
    p.throttle = PrefAxis{0.2f, 0.8f, -1.0f, 3.0f};
    p.brake = PrefAxis{0.3f, 0.7f, 2.0f, 4.0f};
    p.mode = 2, p.port = 5000;
    snprintf(p.address, sizeof p.address, "host.example");
    snprintf(p.image, sizeof p.image, "/discs/game.cue");
    // The comma keeps both assignments in the loop body. Keys run from 100 to 115 and buttons from
    // 15 down to 0, all inside the valid binding ranges.
    for (int i = 0; i < 16; ++i) p.keyboard[i] = 100 + i, p.controller[i] = 15 - i;
    return p;
}

// The Controls page's defaults apart from the bindings.
void DefaultControllersAndAxes(preferences &p) {
    // Both Controls cases share this, since the listed device decides only which set of bindings
    // is restored. Steering differs from the two pedals in its third number, 0.5 against 0.
    p.controller_1 = 0, p.controller_2 = 0, p.force_feedback = 1;
    p.steering = PrefAxis{0.0f, 1.0f, 0.5f, 1.0f};
    p.throttle = PrefAxis{0.0f, 1.0f, 0.0f, 1.0f};
    p.brake = PrefAxis{0.0f, 1.0f, 0.0f, 1.0f};
}

TEST(SettingsRestore, EveryPageRestoresExactlyItsFields) {
    struct Case {
        int32_t page;
        // Matters on the Controls page only; the other pages leave it at 0.
        uint32_t device;
        std::function<void(preferences &)> expect; // the fields that return to their defaults
        const char *notice;
    };
    // Graphics returns 12 fields for its 11 rows, because the display mode uses two. Controls
    // restores the bindings of one device and leaves the other set as it was, while the
    // controllers and all three axes return in both cases. Address and image are expected to be
    // zero over their full length, so emptying only the first character would fail.
    const Case cases[] = {
        {SETTINGS_PAGE_GRAPHICS, 0,
         [](preferences &p) {
             p.internal_resolution = 1, p.fullscreen = 0, p.fullscreen_field_rate = 0, p.vsync = 0;
             p.video_timing = 0, p.widescreen = 0, p.disable_dithering = 0, p.antialiasing = 0;
             p.texture_filtering = 0, p.geometry_correction = 0, p.extended_draw_distance = 0;
             p.frame_interpolation = 0;
         },
         "Graphics restored to defaults."},
        {SETTINGS_PAGE_CONTROLS, SETTINGS_DEVICE_KEYBOARD,
         [](preferences &p) {
             memcpy(p.keyboard, kDefaultKeys, sizeof p.keyboard);
             DefaultControllersAndAxes(p);
         },
         "Keyboard bindings restored to defaults."},
        {SETTINGS_PAGE_CONTROLS, SETTINGS_DEVICE_CONTROLLER,
         [](preferences &p) {
             memcpy(p.controller, kDefaultButtons, sizeof p.controller);
             DefaultControllersAndAxes(p);
         },
         "Controller bindings restored to defaults."},
        {SETTINGS_PAGE_AUDIO, 0, [](preferences &p) { p.volume = 100, p.mute = 0; }, "Audio restored to defaults."},
        {SETTINGS_PAGE_DISC, 0, [](preferences &p) { memset(p.image, 0, sizeof p.image); },
         "Disc restored to defaults."},
        {SETTINGS_PAGE_LINK, 0,
         [](preferences &p) {
             p.mode = 0, p.port = 47400;
             memset(p.address, 0, sizeof p.address);
         },
         "Link cable restored to defaults."},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Fresh(c.page);
        s.input_device = c.device;
        s.prefs = Scrambled();
        // Both records start out the same and only the expected one gets the listed defaults, so
        // the byte comparison fails for a field that was forgotten and equally for one restored by
        // mistake.
        preferences expected = Scrambled();
        c.expect(expected);
        settings_restore_page_defaults(&s);
        EXPECT_EQ(memcmp(&s.prefs, &expected, sizeof expected), 0) << c.notice;
        EXPECT_STREQ(s.notice, c.notice);
        EXPECT_EQ(Requests(s), "sar") << c.notice;

        // Again, now that the page holds its defaults: the notice, a redraw, nothing else.
        ClearRequests(s);
        // With the notice emptied, the second call must write it again; it cannot pass on the text
        // left by the first.
        s.notice[0] = '\0';
        settings_restore_page_defaults(&s);
        EXPECT_EQ(memcmp(&s.prefs, &expected, sizeof expected), 0) << c.notice;
        EXPECT_STREQ(s.notice, c.notice);
        EXPECT_EQ(Requests(s), "--r") << c.notice;
    }
}

TEST(SettingsRestore, ReplaysPageRestoresNothing) {
    // Even with every preference off its default, this page has none of its own to bring back, so
    // the record stays as it is and only the notice and a redraw follow.
    SettingsMenuState &s = Fresh(SETTINGS_PAGE_REPLAYS);
    s.prefs = Scrambled();
    const preferences before = Scrambled();
    settings_restore_page_defaults(&s);
    EXPECT_EQ(memcmp(&s.prefs, &before, sizeof before), 0);
    EXPECT_STREQ(s.notice, "Nothing to restore: saved replays stay in the replays folder.");
    EXPECT_EQ(Requests(s), "--r");
}

// ---- A hostile record ----

TEST(SettingsBadInput, ExtremeStoredValuesShowFallbacks) {
    // Also outside both binding ranges (keys 1 to 511, controller buttons 0 to 27).
    const int32_t extremes[] = {-2147483647 - 1, -1, 512, 2147483647};
    for (int32_t v : extremes) {
        SettingsMenuState &s = Fresh();
        int32_t *words = (int32_t *)&s.prefs;
        // Fills each four-byte word that lies ahead of steering with the same number. Fields from
        // steering onwards are set by name below, so a field added there needs a line of its own
        // to be covered.
        for (size_t i = 0; i < offsetof(preferences, steering) / 4; ++i) words[i] = v;
        // A NaN fails every ordered comparison, so a limit check or a search for the nearest
        // choice can fall through on it where an ordinary large number would not.
        s.prefs.steering = PrefAxis{-1e30f, __builtin_nanf(""), __builtin_nanf(""), 1e30f};
        s.prefs.mode = v, s.prefs.port = v;
        // The last byte is left alone for the terminator, which makes each string as long as its
        // field allows. The byte 0xFF never occurs in valid UTF-8, so the text is malformed as
        // well.
        memset(s.prefs.address, 0xFF, sizeof s.prefs.address - 1);
        memset(s.prefs.image, 0xFF, sizeof s.prefs.image - 1);
        for (int i = 0; i < 16; ++i) s.prefs.keyboard[i] = v, s.prefs.controller[i] = v;
        s.replay_count = v;
        s.input_device = (uint32_t)v;
        s.unavailable = 0x3F;
        s.capturing = 1;
        // Pages and rows both run from one below the range to one past it. Nothing is compared
        // inside the loops; the calls only have to return without a crash, with all features
        // missing and a capture under way.
        for (int32_t page = -1; page <= SETTINGS_PAGE_COUNT; ++page) {
            s.page = page;
            const int32_t total = settings_total_rows(&s);
            for (int32_t row = -1; row <= total; ++row) {
                SettingsRowInfo info;
                settings_row_info(&s, row, &info);
                // Written directly, as settings_select_row would refuse the rows outside the page.
                s.row = row;
                (void)settings_help_text(&s);
            }
        }
        s.capturing = 0;
        s.page = SETTINGS_PAGE_GRAPHICS;
        // Resolution and volume are limited to the nearer end, so 512 shows the top choice and -1
        // the bottom one. Vsync and the controller are looked up instead, and an unknown number
        // shows their first choice whether it is too high or too low.
        EXPECT_EQ(Shown(s, 0), v > 0 ? "8x" : "1x (original)") << v;
        EXPECT_EQ(Shown(s, 2), "Auto") << v;
        s.page = SETTINGS_PAGE_AUDIO;
        EXPECT_EQ(Shown(s, 0), v > 0 ? "100%" : "Off") << v;
        s.page = SETTINGS_PAGE_CONTROLS;
        EXPECT_EQ(Shown(s, 0), "Digital pad") << v;
        // Row 9 is one of the binding rows. input_device still holds the extreme number at this
        // point, so an unknown device is covered here too, before the controller is set and
        // checked.
        EXPECT_EQ(Shown(s, 9), "Unbound") << v;
        s.input_device = SETTINGS_DEVICE_CONTROLLER;
        EXPECT_EQ(Shown(s, 9), "Unbound") << v;

        // Stepping lands on a real choice whatever was stored.
        s.unavailable = 0;
        for (int32_t page : {SETTINGS_PAGE_GRAPHICS, SETTINGS_PAGE_CONTROLS, SETTINGS_PAGE_AUDIO}) {
            s.page = page;
            // Both directions are needed for the clamped volume: from a negative number it shows
            // Off, where a step down has nowhere to go, and the step up then stores 5. The other
            // items wrap, so they move either way.
            for (int32_t step : {-1, +1}) {
                // Eleven rows cover the whole of Graphics. On the shorter tables of Controls and
                // Audio the surplus rows are ignored by settings_step_item.
                for (int32_t row = 0; row < 11; ++row) settings_step_item(&s, row, step);
            }
        }
        EXPECT_TRUE(s.prefs.internal_resolution >= 1 && s.prefs.internal_resolution <= 8) << v;
        EXPECT_TRUE(s.prefs.vsync >= 0 && s.prefs.vsync <= 2) << v;
        EXPECT_TRUE(s.prefs.volume >= 0 && s.prefs.volume <= 100) << v;
        EXPECT_TRUE(s.prefs.controller_1 >= 0 && s.prefs.controller_1 <= 3) << v;
    }
}

} // namespace
