// The settings panel drawn for every page in representative states at scales
// 0.5, 1 and 1.5, compared exactly with reference pictures, each of which
// also has key pixels worked out by hand.
//
// References live in tests/settings_panel as NAME.png: the buffer's panel
// rows as stored (premultiplied R, G, B, A). On a mismatch the test writes
// NAME.got.png, NAME.diff.png (differing pixels red over the dimmed
// reference), NAME.ppm and NAME.view.png (the panel over grey, as
// settings_pixels_write_ppm writes it) into settings_panel_out/ under the
// working folder. KV_UPDATE_REFERENCES=1 writes the references instead (and
// the .ppm and .view.png to look at); a gtest filter picks the cases, e.g.
//   KV_UPDATE_REFERENCES=1 build/test/settings_panel_test --gtest_filter='*Disc*:*Link*:*Replays*'
// Look at every regenerated picture before committing it.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>

#include <SDL3/SDL.h>

#include "frontend/settings_draw.h"
#include "settings_fixture.h"
#include "sha256.h"

namespace {

using namespace settings_test;

const char kFontSha256[] = "abdc775b21b1bc470d50c97e790d276f2054b7504e56e5bd3e64f48d68582322";

std::string ReferenceDir() { return std::string(KV_SOURCE_DIR) + "/tests/settings_panel"; }

bool Updating() {
    const char *update = getenv("KV_UPDATE_REFERENCES");
    return update && strcmp(update, "1") == 0;
}

// Key names that do not depend on the keyboard layout of the machine.
uint32_t NoKey(int32_t) { return 0; }
const char *NoKeyName(uint32_t) { return nullptr; }
const char *ScancodeName(int32_t scancode) { return SDL_GetScancodeName((SDL_Scancode)scancode); }
const char *PadName(int32_t button) { return SDL_GetGamepadStringForButton((SDL_GamepadButton)button); }
const SettingsNameLookups kFixedNames = {NoKey, NoKeyName, ScancodeName, PadName};

void SetReplay(SettingsMenuState &s, int i, const char *name, const char *info, const char *help, uint32_t playable) {
    snprintf(s.replays[i].name, sizeof s.replays[i].name, "%s", name);
    snprintf(s.replays[i].info, sizeof s.replays[i].info, "%s", info);
    snprintf(s.replays[i].help, sizeof s.replays[i].help, "%s", help);
    s.replays[i].playable = playable;
}

// ---- The states ----

struct PanelCase {
    const char *name;
    void (*setup)(SettingsMenuState &s);
};

void GraphicsTop(SettingsMenuState &s) {
    // "Display mode": its help needs two lines.
    settings_select_row(&s, 1);
}

void GraphicsScrolled(SettingsMenuState &s) { settings_select_row(&s, 10); }

void GraphicsWithoutGpu(SettingsMenuState &s) {
    settings_set_unavailable(&s, 0, "CPU rasterizer");
    settings_select_row(&s, 7);
}

// The Japanese release: Video timing shows its one timing, disabled, and why.
void GraphicsJapanese(SettingsMenuState &s) {
    s.timing_fixed = 1;
    settings_select_row(&s, 3);
}

void ControlsCapture(SettingsMenuState &s) {
    settings_set_page(&s, SETTINGS_PAGE_CONTROLS);
    settings_select_row(&s, 12);
    s.capturing = 1;
}

void AudioNotice(SettingsMenuState &s) {
    settings_set_page(&s, SETTINGS_PAGE_AUDIO);
    s.prefs.volume = 40;
    settings_restore_page_defaults(&s); // leaves "Audio restored to defaults." in the help line
}

void Disc(SettingsMenuState &s) {
    settings_set_page(&s, SETTINGS_PAGE_DISC);
    s.mounted_image = "/home/player/games/Korvane (Europe).cue";
    snprintf(s.prefs.image, sizeof s.prefs.image, "%s", "/home/player/games/Korvane (Europe) rev1.cue");
    settings_select_row(&s, 1);
}

void LinkEditing(SettingsMenuState &s) {
    settings_set_page(&s, SETTINGS_PAGE_LINK);
    s.prefs.mode = 1;
    settings_select_row(&s, 2);
    s.editing = 1;
    snprintf(s.edit_text, sizeof s.edit_text, "%s", "192.168.1.20");
    snprintf(s.link_status, sizeof s.link_status, "%s", "Waiting");
    snprintf(s.link_detail, sizeof s.link_detail, "%s", "Hosting on port 7700; waiting for the other player.");
}

void Replays(SettingsMenuState &s) {
    s.replays_available = 1;
    s.can_save_replay = 1;
    s.replay_count = 3;
    SetReplay(s, 0, "Grand prix", "Course 2  Car 5  2:31.84", "Enter plays gp_course2_car5.kv7replay", 1);
    SetReplay(s, 1, "Time attack", "Course 1  Car 3  1:12.07", "Enter plays ta_course1_car3.kv7replay", 1);
    SetReplay(s, 2, "old_race.kv7replay", "Unreadable",
              "Not a replay this version can play (another version, or damaged).", 0);
    settings_set_page(&s, SETTINGS_PAGE_REPLAYS);
    settings_select_row(&s, 3);
}

// Replays of one course as the page lists them: the course as the game
// names it, the race time and the save's date and time of day in full; the
// race saved, as the "Save replay" row says.
void ReplaysOfOneCourse(SettingsMenuState &s) {
    s.replays_available = 1;
    s.can_save_replay = 1;
    snprintf(s.replay_save_reason, sizeof s.replay_save_reason, "%s",
             "This race's replay is saved as GP_course5_car2-0_1-35-432_20231114-221805.kv7replay.");
    s.replay_count = 3;
    SetReplay(s, 0, "Grand Prix, COAST 2", "1:35.432  11-14 22:18",
              "Enter plays GP_course5_car2-0_1-35-432_20231114-221805.kv7replay", 1);
    SetReplay(s, 1, "Grand Prix, COAST 2", "1:41.007  11-14 21:52",
              "Enter plays GP_course5_car2-0_1-41-007_20231114-215230.kv7replay", 1);
    SetReplay(s, 2, "Time Attack, COAST 2 reverse", "29:59.999  11-13 08:05",
              "Enter plays TA_course5R_car1-2_29-59-999_20231113-080511.kv7replay", 1);
    settings_set_page(&s, SETTINGS_PAGE_REPLAYS);
}

const PanelCase kCases[] = {
    {"GraphicsTop", GraphicsTop},
    {"GraphicsScrolled", GraphicsScrolled},
    {"GraphicsWithoutGpu", GraphicsWithoutGpu},
    {"GraphicsJapanese", GraphicsJapanese},
    {"ControlsCapture", ControlsCapture},
    {"AudioNotice", AudioNotice},
    {"Disc", Disc},
    {"LinkEditing", LinkEditing},
    {"Replays", Replays},
    {"ReplaysOfOneCourse", ReplaysOfOneCourse},
};

// Windows that give the scales 0.5, 1 and 1.5 on every page (page heights 446 to 768):
// 320 x 0.94 / 600 = 0.501, 640 x 0.94 / 600 = 1.003, 960 x 0.94 / 600 = 1.504; the heights allow more.
struct Scale {
    const char *tag;
    int32_t window_width, window_height;
    float scale;
};
const Scale kScales[] = {{"s050", 320, 420, 0.5f}, {"s100", 640, 840, 1.0f}, {"s150", 960, 1260, 1.5f}};

// ---- Pictures ----

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream &operator<<(std::ostream &os, const Rgba &p) {
    return os << "(" << (int)p.r << ", " << (int)p.g << ", " << (int)p.b << ", " << (int)p.a << ")";
}

Rgba At(const SettingsPixels &px, int32_t x, int32_t y) {
    const uint8_t *p = px.pixels + ((size_t)y * px.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool WritePanelPng(const std::string &path, const SettingsPixels &px) {
    stbi_write_png_compression_level = 9;
    return stbi_write_png(path.c_str(), px.width, px.rows - 1, 4, px.pixels, px.width * 4) != 0;
}

// The panel over grey 40, as an RGB picture to look at.
bool WriteViewPng(const std::string &path, const SettingsPixels &px) {
    std::vector<uint8_t> rgb((size_t)px.width * (px.rows - 1) * 3);
    for (size_t i = 0; i < (size_t)px.width * (px.rows - 1); ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = (uint8_t)(px.pixels[i * 4 + c] + (10200 - 40 * px.pixels[i * 4 + 3]) / 255);
    return stbi_write_png(path.c_str(), px.width, px.rows - 1, 3, rgb.data(), px.width * 3) != 0;
}

// Counts the differing pixels and writes a diff picture when there are any.
int64_t Compare(const SettingsPixels &got, const std::vector<uint8_t> &want, const std::string &diff_png,
                std::string *first) {
    const size_t n = (size_t)got.width * (got.rows - 1);
    std::vector<uint8_t> diff(n * 3);
    int64_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        const bool same = memcmp(got.pixels + i * 4, want.data() + i * 4, 4) == 0;
        const uint8_t grey = (uint8_t)(want[i * 4 + 3] / 3);
        diff[i * 3 + 0] = same ? grey : 255;
        diff[i * 3 + 1] = same ? grey : 0;
        diff[i * 3 + 2] = same ? grey : 0;
        if (!same && count++ == 0) {
            const int x = (int)(i % got.width), y = (int)(i / got.width);
            *first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    if (count) stbi_write_png(diff_png.c_str(), got.width, got.rows - 1, 3, diff.data(), got.width * 3);
    return count;
}

// ---- Pixels worked out by hand, the same on every picture ----
//
// Body: rim (1, 1, 1) at 0.1 over nothing: 25.5 + 0.5 -> 26 in each channel and alpha;
// then the body colour at 0.96: R 26 x 0.04 + 0.075 x 0.96 x 255 = 19.40 -> 19,
// G 1.04 + 20.07 = 21.11 -> 21, B 1.04 + 24.97 = 26.01 -> 26, A 1.04 + 244.8 = 245.84 -> 246.
constexpr Rgba kBody = {19, 21, 26, 246};
// The selected row's box (0.27, 0.62, 1.0) at 0.16 over the body: R 15.96 + 11.02 = 26.98 -> 27,
// G 17.64 + 25.30 = 42.94 -> 43, B 21.84 + 40.8 = 62.64 -> 63, A 206.64 + 40.8 = 247.44 -> 247.
constexpr Rgba kRowBox = {27, 43, 63, 247};
// The accent bar, fully covered: 0.27 x 255 = 68.85 -> 69, 0.62 x 255 = 158.1 -> 158.
constexpr Rgba kAccentBar = {69, 158, 255, 255};
// The current tab (0.27, 0.62, 1.0) at 0.18 over the body: R 15.58 + 12.39 = 27.97 -> 28,
// G 17.22 + 28.46 = 45.68 -> 46, B 21.32 + 45.9 = 67.22 -> 67, A 201.72 + 45.9 = 247.62 -> 248.
constexpr Rgba kTab = {28, 46, 67, 248};
constexpr Rgba kClear = {0, 0, 0, 0};
constexpr Rgba kBackdrop = {0, 0, 0, 255};

void CheckKeyPixels(const SettingsPixels &px, const SettingsMenuState &s, float a) {
    auto pixel = [&](float design_x, float design_y) { return At(px, (int32_t)(design_x * a), (int32_t)(design_y * a)); };
    EXPECT_EQ(At(px, 0, 0), kClear) << "outside the rim's rounded corner";
    EXPECT_EQ(At(px, 0, px.rows - 1), kBackdrop) << "the backdrop texel";
    EXPECT_EQ(pixel(300, 108), kBody) << "between the tabs and their separator";
    EXPECT_EQ(pixel(42 + 89.333f * s.page, 65), kTab) << "the current tab, above its name";
    const int32_t t = settings_row_y(&s, s.row);
    ASSERT_GE(t, 0);
    EXPECT_EQ(pixel(26, t + 12), kRowBox) << "the selected row's box between its bar and its label";
    EXPECT_EQ(pixel(21.5f, t + 23), kAccentBar) << "the middle of the accent bar";
}

class SettingsPanelGolden : public ::testing::TestWithParam<PanelCase> {};

TEST_P(SettingsPanelGolden, MatchesItsReferences) {
    ASSERT_EQ(kvtest::Sha256Hex(settings_font_data, settings_font_data_size), kFontSha256)
        << "the embedded DejaVuSans.ttf is not the one of Debian's fonts-dejavu-core 2.37 that the reference pictures "
           "were drawn with";
    settings_set_name_lookups(&kFixedNames);
    mkdir("settings_panel_out", 0755);
    for (const Scale &sc : kScales) {
        const std::string name = std::string(GetParam().name) + "_" + sc.tag;
        SCOPED_TRACE(name);
        SettingsMenuState &s = Fresh();
        GetParam().setup(s);
        const SettingsLayout layout = settings_layout(&s, sc.window_width, sc.window_height);
        ASSERT_EQ(layout.scale, sc.scale);
        SettingsPixels px = {};
        ASSERT_TRUE(settings_pixels_resize(&px, layout.width, layout.height));
        settings_menu_draw_page(&px, &s, layout);
        CheckKeyPixels(px, s, layout.scale);

        const std::string ref = ReferenceDir() + "/" + name + ".png";
        const std::string out = "settings_panel_out/" + name;
        if (Updating()) {
            EXPECT_TRUE(WritePanelPng(ref, px));
            settings_pixels_write_ppm(&px, (out + ".ppm").c_str());
            WriteViewPng(out + ".view.png", px);
            settings_pixels_free(&px);
            continue;
        }
        int w = 0, h = 0, n = 0;
        uint8_t *data = stbi_load(ref.c_str(), &w, &h, &n, 4);
        if (!data) {
            ADD_FAILURE() << "missing reference " << ref << " (KV_UPDATE_REFERENCES=1 writes it)";
            settings_pixels_free(&px);
            continue;
        }
        std::vector<uint8_t> want(data, data + (size_t)w * h * 4);
        stbi_image_free(data);
        if (w != px.width || h != px.rows - 1) {
            ADD_FAILURE() << "reference is " << w << " x " << h << ", the panel " << px.width << " x " << px.rows - 1;
        } else {
            std::string first;
            const int64_t differing = Compare(px, want, out + ".diff.png", &first);
            if (differing) {
                WritePanelPng(out + ".got.png", px);
                settings_pixels_write_ppm(&px, (out + ".ppm").c_str());
                WriteViewPng(out + ".view.png", px);
            }
            EXPECT_EQ(differing, 0) << first << " (pictures in settings_panel_out/)";
        }
        settings_pixels_free(&px);
    }
    settings_set_name_lookups(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pages, SettingsPanelGolden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PanelCase> &info) { return std::string(info.param.name); });

} // namespace
