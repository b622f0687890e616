// The preferences record: layout, defaults, controller kinds, and the order,
// comparisons and clamps with which a record is pushed into the runtime.
// The runtime's setters are replaced here by recording ones.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "frontend/link_setup.h"
#include "frontend/prefs.h"
#include "game/game_globals.h"
#include "nubo/host_audio.h"
#include "nubo/host_interp.h"
#include "nubo/host_pacing.h"
#include "nubo/host_pad.h"
#include "nubo/pad.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"

// ---- Recording runtime ----

namespace {
// One text entry per recorded call, in the order the calls arrive. Tests compare the whole list,
// look for an exact entry or count by prefix, so the wording of each format string below is part
// of what they expect.
std::vector<std::string> g_calls;
// The values from here to g_port_id are state that outlives a call: the fake getters report it
// back, which lets a second prefs_apply find that nothing has changed.
int32_t g_pacing = 0;
int32_t g_widescreen = 0;
int32_t g_widescreen_refused = 0;
// 0x41 is the id of controller kind 0, the default in both controller fields, so applying the
// defaults logs no port call.
int32_t g_port_id[2] = {0x41, 0x41};
const int32_t kKeys[16] = {26, 8, 20, 21, 22, 7, 27, 29, 42, 30, 31, 40, 82, 79, 81, 80};
const int32_t kButtons[16] = {26, 27, 9, 10, 3, 1, 0, 2, 4, 7, 8, 6, 11, 14, 12, 13};

// The attribute makes the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it after the parameter list of a definition.
void Call(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Call(const char *format, ...) {
    char text[160];
    va_list ap;
    va_start(ap, format);
    // Output is cut to 159 characters plus the terminator, so an entry longer than that would be
    // recorded incomplete.
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    g_calls.push_back(text);
}
} // namespace

extern "C" {
// Starts at -1, which is neither 0 nor 1, so the first apply has to write it before either
// expectation can hold. SetUp does not reset it, and as a plain variable it leaves no trace in
// g_calls.
int32_t draw_distance_extended = -1;
int32_t Nubo_VideoSetInternalResolution(int32_t v) { Call("resolution %d", v); return 0; }
int32_t Nubo_VideoSetDisableDithering(uint32_t v) { Call("dithering %u", v); return 0; }
int32_t Nubo_VideoSetAntialiasing(int32_t v) { Call("antialiasing %d", v); return 0; }
int32_t Nubo_VideoSetTextureFiltering(int32_t v) { Call("filtering %d", v); return 0; }
int32_t Nubo_VideoSetGeometryCorrection(int32_t v) { Call("geometry %d", v); return 0; }
void Nubo_GpuSetFrameInterpolation(int32_t v) { Call("interpolation %d", v); }
int32_t Nubo_VideoSetWidescreenSqueeze(float v) { Call("squeeze %g", (double)v); return 0; }
int32_t Nubo_VideoSetAspectMode(int32_t v) { Call("aspect mode %d", v); return 0; }
int32_t Nubo_VideoSetWidescreen(int32_t v) {
    Call("widescreen %d", v);
    // The request is logged before it is refused, so a test can see both the attempt and the
    // unchanged state. Only turning widescreen on can be refused.
    if (v && g_widescreen_refused) return -1;
    g_widescreen = v != 0;
    return 0;
}
int32_t Nubo_VideoGetWidescreen(void) { return g_widescreen; }
int32_t Nubo_VideoSetRoomPicture(int32_t row) { Call("room picture %d", row); return 0; }
int32_t Nubo_VideoSetRuntimeAspect(int32_t v) { Call("runtime aspect %d", v); return 0; }
int32_t Nubo_VideoSetPacingMode(int32_t v) { Call("pacing %d", v); g_pacing = v; return 0; }
int32_t Nubo_VideoGetPacingMode(void) { return g_pacing; }
int32_t Nubo_AudioSetVolume(int32_t v) { Call("volume %d", v); return 0; }
int32_t Nubo_PadGetKeyBinding(int32_t i) { return i >= 0 && i < 16 ? kKeys[i] : -1; }
int32_t Nubo_PadGetButtonBinding(int32_t i) { return i >= 0 && i < 16 ? kButtons[i] : -1; }
int32_t Nubo_PadSetKeyBinding(int32_t i, int32_t v) { Call("key %d %d", i, v); return 0; }
int32_t Nubo_PadSetButtonBinding(int32_t i, int32_t v) { Call("button %d %d", i, v); return 0; }
// Query and setter in one. A value of 0 only returns the current id and logs nothing; any other
// value is logged and stored, and the id held before the call is returned.
int32_t Nubo_PadPortConfig(int32_t port, int32_t word, int32_t value) {
    // Only word 0 of ports 0 and 1 is modelled; anything else yields 0 without a log entry.
    if (port < 0 || port > 1 || word != 0) return 0;
    const int32_t old = g_port_id[port];
    if (value) {
        Call("port %d id 0x%X", port, value);
        g_port_id[port] = value;
    }
    return old;
}
int32_t Nubo_PadSetCurve(int32_t i, const AnalogCurve *c) {
    // %g drops trailing zeros, so a linearity of 0.5f reads "0.5" and a saturation of 1.0f reads
    // "1".
    Call("curve %d %g %g %g %g 0x%X", i, (double)c->deadzone, (double)c->saturation, (double)c->linearity,
         (double)c->scale, c->output);
    return 0;
}
void Nubo_PadSetRumbleStrength(int32_t v) { Call("rumble %d", v); }
void Nubo_VideoSetFullscreenFieldRate(int32_t v) { Call("field rate %d", v); }
int32_t Nubo_VideoSetFullscreen(int32_t v) { Call("fullscreen %d", v); return 1; }
// The space before the address is always written, so with an empty address the entry ends in a
// blank, as in "link 0 47400 ".
void link_apply_prefs(const struct preferences *record) { Call("link %d %d %s", record->mode, record->port, record->address); }
}

namespace {

struct PrefsApplyTest : ::testing::Test {
    preferences r;
    void SetUp() override {
        // Copies the shared default record, so a test can edit its own r without changing what
        // prefs_defaults returns to the next one.
        r = *prefs_defaults();
        g_calls.clear();
        g_pacing = 0;
        g_widescreen = 0;
        g_widescreen_refused = 0;
        g_port_id[0] = g_port_id[1] = 0x41;
    }
    // Matches the complete entry, so "resolution 1" would not be satisfied by "resolution 10".
    bool Called(const std::string &call) const {
        for (const auto &c : g_calls)
            if (c == call) return true;
        return false;
    }
    int Count(const std::string &prefix) const {
        int n = 0;
        // Each comparison adds 0 or 1. Callers end the prefix with a space so that it matches a
        // whole first word or phrase; an entry shorter than the prefix simply does not match.
        for (const auto &c : g_calls) n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

TEST(PrefsRecord, LayoutMatchesTheFileAndMenuRecord) {
    // Checked at compile time, so a moved field stops the build. The numbers fit together: address
    // spans 380 - 124 = 256 bytes, and the controller bindings take the last 4604 - 4540 = 64
    // bytes, sixteen entries of four.
    static_assert(sizeof(preferences) == 4604);
    static_assert(offsetof(preferences, internal_resolution) == 0);
    static_assert(offsetof(preferences, vsync) == 12);
    static_assert(offsetof(preferences, controller_1) == 56);
    static_assert(offsetof(preferences, address) == 124);
    static_assert(offsetof(preferences, image) == 380);
    static_assert(offsetof(preferences, controller) == 4540);
    SUCCEED();
}

TEST(PrefsRecord, DefaultsFollowTheTableAndTheRuntimeMaps) {
    const preferences *d = prefs_defaults();
    EXPECT_EQ(d, prefs_defaults()); // built once
    EXPECT_EQ(d->internal_resolution, 1);
    EXPECT_EQ(d->volume, 100);
    EXPECT_EQ(d->force_feedback, 1);
    EXPECT_EQ(d->port, 47400);
    EXPECT_EQ(d->mode, 0);
    EXPECT_EQ(d->vsync, 0);
    EXPECT_EQ(d->fullscreen + d->widescreen + d->mute + d->controller_1 + d->controller_2, 0);
    EXPECT_FLOAT_EQ(d->steering.linearity, 0.5f);
    EXPECT_FLOAT_EQ(d->steering.saturation, 1.0f);
    EXPECT_FLOAT_EQ(d->throttle.linearity, 0.0f);
    EXPECT_FLOAT_EQ(d->brake.scaling, 1.0f);
    EXPECT_EQ(d->address[0], '\0');
    EXPECT_EQ(d->image[0], '\0');
    // The default bindings are not constants of the record: they must equal what the runtime's
    // binding getters return, here the two tables above.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(d->keyboard[i], kKeys[i]) << i;
        EXPECT_EQ(d->controller[i], kButtons[i]) << i;
    }
}

TEST(PrefsRecord, ControllerKindsAndButtonKeys) {
    struct Row { int32_t id; int32_t kind; const char *key; const char *label; };
    const Row rows[] = {{0x41, 0, "digital", "Digital pad"}, {0x73, 1, "dualshock", "DualShock"},
                        {0x23, 2, "twirlon", "Twirlon"}, {0xE3, 3, "dialon", "Dialon"}};
    // Each row is checked in both directions, id to kind and kind back to id, so the two mappings
    // cannot drift apart.
    for (const Row &row : rows) {
        EXPECT_EQ(prefs_controller_kind(row.id), row.kind);
        EXPECT_STREQ(prefs_controller_key(row.kind), row.key);
        EXPECT_STREQ(prefs_controller_label(row.kind), row.label);
        EXPECT_EQ(prefs_controller_id(row.kind), row.id);
    }
    // An id outside the table maps to kind 0, the digital pad.
    EXPECT_EQ(prefs_controller_kind(0x53), 0);
    // 4 is the first kind past the table and -1 the last before it; the key, id and label must all
    // fall back to those of kind 0.
    for (int32_t bad : {4, 9, -1}) {
        EXPECT_STREQ(prefs_controller_key(bad), "digital");
        EXPECT_EQ(prefs_controller_id(bad), 0x41);
        EXPECT_STREQ(prefs_controller_label(bad), "Digital pad");
    }
    EXPECT_STREQ(binding_button_key(0), "l2");
    EXPECT_STREQ(binding_button_key(8), "select");
    EXPECT_STREQ(binding_button_key(15), "left");
    // Outside 0 to 15 the result is an empty string, not null; EXPECT_STREQ would fail on a null
    // pointer here.
    EXPECT_STREQ(binding_button_key(16), "");
    EXPECT_STREQ(binding_button_key(-1), "");
}

TEST_F(PrefsApplyTest, DefaultsAreAppliedInOrder) {
    // Pacing is sent only when it differs from the current mode. Left at 0, it would equal the
    // record's value and "pacing 0" would be missing from the log.
    g_pacing = 2; // differs from the record's "auto"
    prefs_apply(&r, 0);
    // "widescreen 0" is expected although the fake is already off, so the off request is sent here
    // regardless. Port and fullscreen entries are absent: both ports already hold 0x41, and the
    // second argument is 0.
    std::vector<std::string> want = {
        "resolution 1", "dithering 0", "antialiasing 0", "filtering 0", "geometry 0", "interpolation 0",
        "squeeze 0", "aspect mode 0", "widescreen 0", "runtime aspect 0", "pacing 0", "volume 100"};
    // Key and button bindings alternate index by index rather than forming two separate blocks.
    for (int i = 0; i < 16; ++i) {
        want.push_back("key " + std::to_string(i) + " " + std::to_string(kKeys[i]));
        want.push_back("button " + std::to_string(i) + " " + std::to_string(kButtons[i]));
    }
    // After the index come deadzone, saturation, linearity, scale and output. Curve 0 carries the
    // steering default's linearity of 0.5, and force feedback on becomes a rumble strength of 100.
    want.insert(want.end(), {"curve 0 0 1 0.5 1 0x6A", "curve 1 0 1 0 1 0x6A", "curve 2 0 1 0 1 0x6A",
                             "curve 3 0 1 0 1 0x6A", "rumble 100", "field rate 0", "link 0 47400 "});
    EXPECT_EQ(g_calls, want);
    EXPECT_EQ(draw_distance_extended, 0);
}

TEST_F(PrefsApplyTest, ValuesAreClampedBeforeTheyReachTheRuntime) {
    struct Case {
        const char *name;
        // The lambdas in the table capture nothing, which is what lets them convert to plain
        // function pointers.
        void (*edit)(preferences &);
        const char *expected;
        const char *absent; // a call that must not happen
    };
    // Out-of-range values do not go to the nearest limit in every case: volume -5 gives 100, not
    // 0, and vsync 7 gives 0. For controller kind 9 the fallback id 0x41 is already in port 0, so
    // the proof is that no "port 0 " entry appears.
    const Case cases[] = {
        {"resolution 0 gives 1", [](preferences &p) { p.internal_resolution = 0; }, "resolution 1", nullptr},
        {"resolution 4 passes", [](preferences &p) { p.internal_resolution = 4; }, "resolution 4", nullptr},
        {"flags become 0/1", [](preferences &p) { p.antialiasing = 5; }, "antialiasing 1", nullptr},
        {"interpolation flag", [](preferences &p) { p.frame_interpolation = -3; }, "interpolation 1", nullptr},
        {"vsync 7 gives auto", [](preferences &p) { p.vsync = 7; }, "pacing 0", nullptr},
        {"vsync -1 gives auto", [](preferences &p) { p.vsync = -1; }, "pacing 0", nullptr},
        {"vsync off", [](preferences &p) { p.vsync = 2; }, "pacing 2", nullptr},
        {"volume 150 gives 100", [](preferences &p) { p.volume = 150; }, "volume 100", nullptr},
        {"negative volume gives 100", [](preferences &p) { p.volume = -5; }, "volume 100", nullptr},
        {"volume 37 passes", [](preferences &p) { p.volume = 37; }, "volume 37", nullptr},
        {"mute wins over volume", [](preferences &p) { p.mute = 1; p.volume = 80; }, "volume 0", nullptr},
        {"kind 9 gives the digital pad", [](preferences &p) { p.controller_1 = 9; p.controller_2 = 1; },
         "port 1 id 0x73", "port 0 "},
        {"negative kind gives the digital pad", [](preferences &p) { p.controller_2 = -2; }, nullptr, "port 1 "},
        {"no force feedback", [](preferences &p) { p.force_feedback = 0; }, "rumble 0", nullptr},
        {"field rate", [](preferences &p) { p.fullscreen_field_rate = 2; }, "field rate 1", nullptr},
    };
    for (const Case &c : cases) {
        // The framework runs SetUp once per test, not per row, so it is called by hand to drop the
        // previous row's edit, log and port ids.
        SetUp();
        g_pacing = 1; // so that any wanted mode but "on" is set
        c.edit(r);
        prefs_apply(&r, 0);
        // A null expected or absent means that side is not checked. The guard is needed because
        // building a std::string from a null pointer is undefined.
        if (c.expected) {
            EXPECT_TRUE(Called(c.expected)) << c.name;
        }
        if (c.absent) {
            EXPECT_EQ(Count(c.absent), 0) << c.name;
        }
    }
}

TEST_F(PrefsApplyTest, DrawDistanceFlagFollowsTheRecord) {
    // 3 must arrive as 1: the flag is normalised, not copied.
    r.extended_draw_distance = 3;
    prefs_apply(&r, 0);
    EXPECT_EQ(draw_distance_extended, 1);
    r.extended_draw_distance = 0;
    prefs_apply(&r, 0);
    EXPECT_EQ(draw_distance_extended, 0);
}

TEST_F(PrefsApplyTest, SecondApplyComparesPacingPortsAndWidescreen) {
    // Each of these differs from the state SetUp leaves (pacing 0, widescreen off, both ports
    // 0x41), so the first apply has to send all four.
    r.vsync = 2;
    r.widescreen = 1;
    r.controller_1 = 2;
    r.controller_2 = 3;
    prefs_apply(&r, 0);
    EXPECT_EQ(Count("pacing "), 1);
    EXPECT_TRUE(Called("port 0 id 0x23"));
    EXPECT_TRUE(Called("port 1 id 0xE3"));
    // Turning widescreen on registers both frame-buffer pictures, then the aspect.
    const std::vector<std::string> wide = {"widescreen 1", "room picture 0", "room picture 256", "runtime aspect 1"};
    // std::search finds only an unbroken run, so the four calls must be adjacent and in this
    // order.
    auto at = std::search(g_calls.begin(), g_calls.end(), wide.begin(), wide.end());
    EXPECT_NE(at, g_calls.end());

    // Only the log is emptied. The pacing mode, port ids and widescreen state stay as the first
    // apply left them, and the second apply is compared against them.
    g_calls.clear();
    prefs_apply(&r, 0);
    EXPECT_EQ(Count("pacing "), 0);
    EXPECT_EQ(Count("port "), 0);
    EXPECT_EQ(Count("widescreen "), 0);
    EXPECT_EQ(Count("room picture "), 0);
    // The aspect is sent again even though widescreen itself was skipped.
    EXPECT_TRUE(Called("runtime aspect 1"));
    // Setters without a comparison run every time.
    EXPECT_TRUE(Called("resolution 1"));
    EXPECT_EQ(Count("key "), 16);
    EXPECT_EQ(Count("curve "), 4);
}

TEST_F(PrefsApplyTest, RefusedWidescreenRegistersNothing) {
    // The fake then returns -1 and stays off, so the aspect that follows must be 0 although the
    // record asks for 1.
    g_widescreen_refused = 1;
    r.widescreen = 1;
    prefs_apply(&r, 0);
    EXPECT_TRUE(Called("widescreen 1"));
    EXPECT_EQ(Count("room picture "), 0);
    EXPECT_TRUE(Called("runtime aspect 0"));
    // Only the value 1 means widescreen; any other value turns it off.
    SetUp();
    // Has to come after SetUp, which clears it. Starting from on, a plain nonzero test of the
    // record's 2 would keep widescreen on and no "widescreen 0" would be logged.
    g_widescreen = 1;
    r.widescreen = 2;
    prefs_apply(&r, 0);
    EXPECT_TRUE(Called("widescreen 0"));
}

TEST_F(PrefsApplyTest, FullscreenOnlyWhenAsked) {
    r.fullscreen = 1;
    // With a second argument of 0 the window is left alone, even though the record asks for
    // fullscreen.
    prefs_apply(&r, 0);
    EXPECT_EQ(Count("fullscreen "), 0);
    prefs_apply(&r, 1);
    EXPECT_TRUE(Called("fullscreen 1"));
    // The link comes last, after the window.
    EXPECT_EQ(g_calls.back(), "link 0 47400 ");
    // The log still holds the first apply's entries, so the order is checked from the end, where
    // the second apply's calls are.
    EXPECT_EQ(g_calls[g_calls.size() - 2], "fullscreen 1");
}

} // namespace
