// The settings menu's setting items: the Graphics, Controls and Audio pages'
// labels, choices, help texts and value rules, and the three action rows that
// end every page. Each rule reads and writes the menu's working preferences.
#include <math.h>

#include "frontend/settings_menu.h"

namespace {

// ---- Value rules ----

// A 0/1 setting: any non-zero value shows the second choice.
template <int32_t preferences::*Field>
int32_t GetFlag(const SettingsMenuState *s) { return s->prefs.*Field != 0; }
// Writes the index unchanged. The flag rows have two choices, so 0 or 1 is stored. GetFlag reads
// more loosely: a stored 7 shows the second choice and stays 7 until this setter replaces it.
template <int32_t preferences::*Field>
void SetFlag(SettingsMenuState *s, int32_t index) { s->prefs.*Field = index; }
// A choice stored as the index itself.
template <int32_t preferences::*Field>
int32_t GetStored(const SettingsMenuState *s) { return s->prefs.*Field; }
// No range check is made here, so the index must already lie within the row's choice list. The
// VSync row pairs this setter with GetVsync instead of GetStored, since that getter also handles
// stored values past the list.
template <int32_t preferences::*Field>
void SetStored(SettingsMenuState *s, int32_t index) { s->prefs.*Field = index; }

// Maps the stored scale to one of five choices. A scale between two choices shows the next higher
// one: 3 gives index 2 (4x) and 5 gives index 3 (6x). Anything below 2 shows 1x and anything above
// 6 shows 8x. Reading leaves the preference as it was, so a stored 3 remains 3 until a choice is
// set.
int32_t GetResolution(const SettingsMenuState *s) {
    const int32_t v = s->prefs.internal_resolution;
    return v < 2 ? 0 : v == 2 ? 1 : v <= 4 ? 2 : v <= 6 ? 3 : 4;
}
void SetResolution(SettingsMenuState *s, int32_t index) {
    // Must stay in step with the thresholds in GetResolution and the order of kResolutionChoices,
    // so that each scale written here reads back as the same index: 6 is stored for index 3 and
    // shows index 3 again.
    static const int32_t kScales[5] = {1, 2, 4, 6, 8};
    // The unsigned cast turns a negative index into a huge value, so one comparison rejects both
    // ends and the preference keeps its old scale.
    if ((uint32_t)index < 5) s->prefs.internal_resolution = kScales[index];
}

int32_t GetDisplayMode(const SettingsMenuState *s) {
    // Tested before the field rate, because a windowed game may still hold fullscreen_field_rate
    // 1; that pair has to show "Windowed", not "Fullscreen 50 Hz".
    if (s->prefs.fullscreen == 0) return 0;
    return s->prefs.fullscreen_field_rate == 1 ? 2 : 1;
}
// "Windowed" keeps the field-rate choice for the next time fullscreen is picked.
void SetDisplayMode(SettingsMenuState *s, int32_t index) {
    s->prefs.fullscreen = index != 0;
    if (index != 0) s->prefs.fullscreen_field_rate = index == 2;
}

// Stored values 0 to 2 are the choice indices themselves; 3 and above fall back to index 0,
// "Auto", which keeps them from indexing past the three labels.
int32_t GetVsync(const SettingsMenuState *s) { return s->prefs.vsync < 3 ? s->prefs.vsync : 0; }

// The Japanese release runs at 60 Hz whatever the preferences ask, and
// KV7_VIDEO sets the timing of the run it is given to: the row then shows
// the run's timing and keeps the preference for the runs without either.
int32_t GetVideoTiming(const SettingsMenuState *s) {
    if (s->timing_fixed == SETTINGS_TIMING_RELEASE) return 1;
    if (s->timing_fixed == SETTINGS_TIMING_ENVIRONMENT) return s->timing_ntsc != 0;
    // Exactly 1 means NTSC here, unlike the flag rows: a stored 2 shows PAL.
    return s->prefs.video_timing == 1;
}
// Writes the preference even while the run's timing is fixed, so the row need not follow: under
// SETTINGS_TIMING_RELEASE, setting index 0 stores 0 while GetVideoTiming still returns 1.
void SetVideoTiming(SettingsMenuState *s, int32_t index) { s->prefs.video_timing = index != 0; }
// Supplies the item's "fixed" answer: a text means the row is held at the value shown, null means
// it can be changed. The cases must match those GetVideoTiming overrides, or a row would show the
// run's timing without giving the reason. The texts are literals, so the caller may keep the
// pointer.
const char *VideoTimingFixed(const SettingsMenuState *s) {
    switch (s->timing_fixed) {
    case SETTINGS_TIMING_RELEASE:
        return "The Japanese release always runs at NTSC 60 Hz, races at 30 fps. This setting is the European PAL "
               "disc's.";
    case SETTINGS_TIMING_ENVIRONMENT:
        return "KV7_VIDEO sets the video timing of this run. This setting is used when the program starts without "
               "it.";
    default: return nullptr;
    }
}

// A stored value other than 1 shows "Classic 4:3", where GetFlag would show the second choice.
int32_t GetAspect(const SettingsMenuState *s) { return s->prefs.widescreen == 1; }
void SetAspect(SettingsMenuState *s, int32_t index) { s->prefs.widescreen = index != 0; }

// Steering linearity offers five points; a stored value shows the nearest, the lower one on a tie.
constexpr float kLinearities[5] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
// Searches for the smallest distance, starting from point 0. The strict comparison is what settles
// ties downwards: 0.25 is equally far from 0.0 and 0.5, so index 0 stays. Values beyond the ends
// take the end point, so 5.0 shows "2.0". A NaN fails every comparison and shows index 0.
int32_t GetLinearity(const SettingsMenuState *s) {
    const double v = s->prefs.steering.linearity;
    int32_t best = 0;
    for (int32_t i = 1; i < 5; ++i)
        if (fabs(v - kLinearities[i]) < fabs(v - kLinearities[best])) best = i;
    return best;
}
void SetLinearity(SettingsMenuState *s, int32_t index) {
    // Stores a point from the same table the getter searches, so a chosen index reads back
    // exactly; an index outside 0 to 4 changes nothing.
    if ((uint32_t)index < 5) s->prefs.steering.linearity = kLinearities[index];
}

// Volume in steps of 5, rounded to the nearest step; the sum is taken wide so
// that no stored value can overflow it.
int32_t GetVolume(const SettingsMenuState *s) {
    // Adding 2 before the division by 5 does the rounding: 52 becomes 54 and gives index 10 (50%),
    // 53 becomes 55 and gives index 11 (55%).
    const int64_t v = (int64_t)s->prefs.volume + 2;
    // The cap holds the index at 20, the last label: a stored 103 makes 105, which would otherwise
    // divide to 21, one past the table.
    return v > 104 ? 20 : (int32_t)(v / 5);
}
// The exact inverse of GetVolume for indices 0 to 20: index 7 stores 35, and (35 + 2) / 5 is 7
// again. The index is not checked here.
void SetVolume(SettingsMenuState *s, int32_t index) { s->prefs.volume = 5 * index; }

// ---- Choices ----

const char *const kResolutionChoices[] = {"1x (original)", "2x", "4x", "6x", "8x"};
const char *const kDisplayChoices[] = {"Windowed", "Fullscreen", "Fullscreen 50 Hz"};
const char *const kVsyncChoices[] = {"Auto", "On", "Off (limiter)"};
const char *const kTimingChoices[] = {"PAL 50 Hz (original)", "NTSC 60 Hz"};
const char *const kAspectChoices[] = {"Classic 4:3", "Widescreen 16:9"};
const char *const kOriginalExtended[] = {"Original", "Extended (2x)"};
// "Off" comes second because the field is disable_dithering: index 1 stores 1, which turns
// dithering off.
const char *const kOriginalOff[] = {"Original", "Off"};
const char *const kOffSsaa[] = {"Off", "4x SSAA"};
const char *const kOriginalBilinear[] = {"Original", "Bilinear"};
const char *const kOffOn[] = {"Off", "On"};
const char *const kInterpolationChoices[] = {"Off (original)", "60 Hz"};
// The position in this list is the number stored in controller_1 and controller_2, so reordering
// the names would change what existing preferences mean.
const char *const kControllerChoices[] = {"Digital pad", "DualShock", "Twirlon", "Dialon"};
const char *const kLinearityChoices[] = {"0 (linear)", "0.5", "1.0", "1.5", "2.0"};
const char *const kVolumeChoices[] = {
    "Off", "5%",  "10%", "15%", "20%", "25%", "30%", "35%", "40%", "45%", "50%",
    "55%", "60%", "65%", "70%", "75%", "80%", "85%", "90%", "95%", "100%",
};

// Expands to two initialisers, the count and the table, for the neighbouring choice_count and
// choices members. It needs a real array: given a pointer, sizeof would yield a wrong count.
#define CHOICES(table) (uint32_t)(sizeof(table) / sizeof(table[0])), table

} // namespace

// ---- The item tables ----

extern "C" const SettingsItem settings_graphics_items[SETTINGS_GRAPHICS_ITEMS] = {
    {"Internal resolution",
     "Renders 3D at a multiple of the PlayStation resolution. Higher values cost GPU time.",
     CHOICES(kResolutionChoices), GetResolution, SetResolution, 0, 0, SETTINGS_FEATURE_RESOLUTION},
    {"Display mode",
     "Window or fullscreen (F4). Fullscreen 50 Hz sets a display that has the mode (most 120 Hz ones) to the "
     "game's own rate (60 Hz with NTSC video timing) for the smoothest motion.",
     CHOICES(kDisplayChoices), GetDisplayMode, SetDisplayMode, 0, 0, 0},
    {"VSync",
     "Auto uses display sync on 60 Hz screens. Off paces the game's fields (50 Hz PAL, 60 Hz NTSC) with a limiter.",
     CHOICES(kVsyncChoices), GetVsync, SetStored<&preferences::vsync>, 0, 0, 0},
    {"Video timing",
     "PAL: this release, races at 25 fps. NTSC: 60 Hz fields and the NTSC release's timing, races at 30 fps and "
     "faster. Used from the next start.",
     CHOICES(kTimingChoices), GetVideoTiming, SetVideoTiming, 0, 1, 0, VideoTimingFixed},
    {"Aspect ratio",
     "Classic 4:3 matches a TV. Widescreen 16:9 shows more of the race to the sides; menus stay 4:3.",
     CHOICES(kAspectChoices), GetAspect, SetAspect, 0, 0, SETTINGS_FEATURE_ASPECT},
    {"Draw distance",
     "Doubles the course view depth and draws more track scenery. Costs CPU and GPU time. Original keeps the "
     "PlayStation visibility.",
     CHOICES(kOriginalExtended), GetFlag<&preferences::extended_draw_distance>,
     SetFlag<&preferences::extended_draw_distance>, 0, 0, 0},
    {"Dithering",
     "Original: PlayStation 15-bit colour, dithered on shaded polygons. Off: smooth full-colour shading.",
     CHOICES(kOriginalOff), GetFlag<&preferences::disable_dithering>, SetFlag<&preferences::disable_dithering>,
     0, 0, 0},
    {"Antialiasing",
     "Smoother edges: twice each axis, four samples per pixel. Costs GPU time and memory.",
     CHOICES(kOffSsaa), GetFlag<&preferences::antialiasing>, SetFlag<&preferences::antialiasing>,
     0, 0, SETTINGS_FEATURE_ANTIALIASING},
    {"Texture filtering",
     "Experimental. Bilinear filtering for 3D textures.",
     CHOICES(kOriginalBilinear), GetFlag<&preferences::texture_filtering>, SetFlag<&preferences::texture_filtering>,
     0, 0, SETTINGS_FEATURE_FILTERING},
    {"Geometry correction",
     "Experimental. Subpixel vertices and perspective-correct textures.",
     CHOICES(kOffOn), GetFlag<&preferences::geometry_correction>, SetFlag<&preferences::geometry_correction>,
     0, 0, SETTINGS_FEATURE_GEOMETRY},
    {"Frame interpolation",
     "Experimental. Presents in-between frames; game timing stays original.",
     CHOICES(kInterpolationChoices), GetFlag<&preferences::frame_interpolation>,
     SetFlag<&preferences::frame_interpolation>, 0, 0, SETTINGS_FEATURE_INTERPOLATION},
};

// An item's position is its row number on the page, and the device and binding rows start right
// after these four. Entries are filled by position, and the omitted last member, fixed, becomes
// null, so these rows can always be changed.
extern "C" const SettingsItem settings_controls_items[SETTINGS_CONTROLS_ITEMS] = {
    {"Pad 1 controller",
     "Digital pad: the original pad. DualShock: the left stick steers. Twirlon: the stick twists, right / left "
     "trigger press I / II. Dialon: the stick turns the dial.",
     CHOICES(kControllerChoices), GetStored<&preferences::controller_1>, SetStored<&preferences::controller_1>,
     0, 0, 0},
    {"Pad 2 controller",
     "The second gamepad, as for pad 1. The game's own controller options set it up further.",
     CHOICES(kControllerChoices), GetStored<&preferences::controller_2>, SetStored<&preferences::controller_2>,
     0, 0, 0},
    {"Steering linearity",
     "Twirlon twist and Dialon dial from the left stick: higher values steer more gently around the centre. "
     "0 is linear.",
     CHOICES(kLinearityChoices), GetLinearity, SetLinearity, 0, 0, 0},
    {"Force feedback",
     "Gamepad rumble for the DualShock's and the Dialon's motors (the game's vibration option).",
     CHOICES(kOffOn), GetFlag<&preferences::force_feedback>, SetFlag<&preferences::force_feedback>, 0, 0, 0},
};

// Volume sets clamp to 1, so stepping up from 100% stops there instead of wrapping round to "Off".
// Mute has its own field, which is why it leaves the volume untouched.
extern "C" const SettingsItem settings_audio_items[SETTINGS_AUDIO_ITEMS] = {
    {"Master volume",
     "Overall volume of music, voices and sound effects. Music and effect levels are in the game's own options.",
     CHOICES(kVolumeChoices), GetVolume, SetVolume, 1, 0, 0},
    {"Mute",
     "Silence all output without losing the volume setting.",
     CHOICES(kOffOn), GetFlag<&preferences::mute>, SetFlag<&preferences::mute>, 0, 0, 0},
};

#undef CHOICES

// Ties the label count to the 0 to 20 range of GetVolume; with fewer labels its cap of 20 would
// index past the table.
static_assert(sizeof(kVolumeChoices) / sizeof(kVolumeChoices[0]) == 21, "volume in steps of 5 from 0 to 100");

// ---- Action rows ----

extern "C" const char *const settings_action_labels[SETTINGS_ACTION_ROWS] = {
    "Restore page defaults",
    "Resume game",
    "Quit game",
};

// The page matters for the restore row alone; the other two actions read the same everywhere. An
// unknown action gets an empty string, so the result is never null.
extern "C" const char *settings_action_help(int32_t page, int32_t action) {
    switch (action) {
    case SETTINGS_ACTION_RESTORE:
        if (page == SETTINGS_PAGE_CONTROLS) return "Restore the controllers and the default bindings of the listed device.";
        if (page == SETTINGS_PAGE_DISC) return "Forget the saved image; the next start asks for one.";
        return "Restore this page's settings only.";
    case SETTINGS_ACTION_RESUME: return "Close the menu and continue. Settings are saved.";
    case SETTINGS_ACTION_QUIT: return "Save the settings and close the game.";
    }
    return "";
}

// Hands out the static tables, which the caller must not free. A page without a table, such as
// Disc or an unknown number, matches no case and keeps the null and 0 set at the start.
extern "C" const SettingsItem *settings_page_items(int32_t page, int32_t *count) {
    const SettingsItem *items = nullptr;
    int32_t n = 0;
    switch (page) {
    case SETTINGS_PAGE_GRAPHICS: items = settings_graphics_items, n = SETTINGS_GRAPHICS_ITEMS; break;
    case SETTINGS_PAGE_CONTROLS: items = settings_controls_items, n = SETTINGS_CONTROLS_ITEMS; break;
    case SETTINGS_PAGE_AUDIO: items = settings_audio_items, n = SETTINGS_AUDIO_ITEMS; break;
    }
    // The count is optional, but when asked for it is written for pages without a table too, so a
    // loop over it runs zero times and never touches the null pointer.
    if (count) *count = n;
    return items;
}
