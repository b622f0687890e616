// The preferences record: its defaults, the controller kinds and button names,
// and the push of a record into the runtime's setters.
#include "frontend/prefs.h"

#include <string.h>

#include "frontend/link_setup.h"
#include "game/game_globals.h"
#include "nubo/host_audio.h"
#include "nubo/host_interp.h"
#include "nubo/host_pacing.h"
#include "nubo/host_pad.h"
#include "nubo/pad.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"

// Holds the default settings and turns a settings record into calls on the video, audio, pad and
// link code. The defaults are built once, on first request, and take their button bindings from
// the pad layer as it stands at that moment. prefs_apply pushes a record group by group and
// replaces out-of-range pacing, volume and controller kinds on the way. Both tables are indexed by
// numbers the record relies on: a kind's row is the value stored for a port, and row 0 is the
// fallback.
extern "C" const ControllerKind controller_kinds[PREFS_CONTROLLER_KIND_COUNT] = {
    {"digital", "Digital pad", 0x41},
    {"dualshock", "DualShock", 0x73},
    {"twirlon", "Twirlon", 0x23},
    {"dialon", "Dialon", 0xE3},
};

extern "C" const char *const binding_button_keys[PREFS_BUTTON_COUNT] = {
    "l2", "r2", "l1", "r1", "triangle", "circle", "cross", "square",
    "select", "l3", "r3", "start", "up", "right", "down", "left",
};

static preferences g_defaults;
static int g_defaults_built;

extern "C" void prefs_init_defaults(void) {
    if (g_defaults_built) return;
    preferences *p = &g_defaults;
    // Settings not assigned below stay zero: window mode, automatic vsync, PAL, digital pads, link
    // off and empty text fields.
    memset(p, 0, sizeof *p);
    p->internal_resolution = 1;
    p->volume = 100;
    p->force_feedback = 1;
    p->steering = PrefAxis{0.0f, 1.0f, 0.5f, 1.0f};
    p->throttle = PrefAxis{0.0f, 1.0f, 0.0f, 1.0f};
    p->brake = PrefAxis{0.0f, 1.0f, 0.0f, 1.0f};
    p->port = 47400;
    for (int32_t i = 0; i < PREFS_BUTTON_COUNT; ++i) {
        // Reads the live bindings, so the defaults must be built before prefs_apply installs a
        // record's own bindings; otherwise those would become the defaults.
        p->keyboard[i] = Nubo_PadGetKeyBinding(i);
        p->controller[i] = Nubo_PadGetButtonBinding(i);
    }
    g_defaults_built = 1;
}

extern "C" const preferences *prefs_defaults(void) {
    prefs_init_defaults();
    return &g_defaults;
}

extern "C" int32_t prefs_controller_kind(int32_t controller_id) {
    for (int32_t k = 0; k < PREFS_CONTROLLER_KIND_COUNT; ++k)
        if (controller_kinds[k].id == controller_id) return k;
    // An id that no row has maps to the digital pad.
    return 0;
}

// Kinds are compared as unsigned so that a negative kind also falls back to the digital pad.
static const ControllerKind *KindRow(int32_t kind) {
    return &controller_kinds[(uint32_t)kind < PREFS_CONTROLLER_KIND_COUNT ? kind : 0];
}

extern "C" const char *prefs_controller_key(int32_t kind) { return KindRow(kind)->key; }
extern "C" int32_t prefs_controller_id(int32_t kind) { return KindRow(kind)->id; }
extern "C" const char *prefs_controller_label(int32_t kind) { return KindRow(kind)->label; }

extern "C" const char *binding_button_key(int32_t button) {
    // The unsigned comparison rejects negative indexes as well, so -1 gives the empty string.
    return (uint32_t)button < PREFS_BUTTON_COUNT ? binding_button_keys[button] : "";
}

static void ApplyCurve(int32_t index, const PrefAxis &axis) {
    AnalogCurve curve = {axis.deadzone, axis.saturation, axis.linearity, axis.scaling, 0x6A};
    Nubo_PadSetCurve(index, &curve);
}

extern "C" void prefs_apply(const preferences *record, int32_t apply_fullscreen) {
    if (!record) return;
    const preferences &r = *record;

    draw_distance_extended = r.extended_draw_distance ? 1 : 0;

    Nubo_VideoSetInternalResolution(r.internal_resolution ? r.internal_resolution : 1);
    Nubo_VideoSetDisableDithering(r.disable_dithering ? 1 : 0);
    Nubo_VideoSetAntialiasing(r.antialiasing ? 1 : 0);
    Nubo_VideoSetTextureFiltering(r.texture_filtering ? 1 : 0);
    Nubo_VideoSetGeometryCorrection(r.geometry_correction ? 1 : 0);

    Nubo_GpuSetFrameInterpolation(r.frame_interpolation != 0);

    // Widescreen: the squeeze and the aspect follow the display; the switch
    // itself is only changed when it differs, since turning it on registers
    // the two frame-buffer pictures.
    Nubo_VideoSetWidescreenSqueeze(0.0f);
    Nubo_VideoSetAspectMode(0);
    if (r.widescreen != 1) {
        Nubo_VideoSetWidescreen(0);
    } else if (!Nubo_VideoGetWidescreen()) {
        if (Nubo_VideoSetWidescreen(1) == 0) {
            // Registered only when the switch has just been turned on successfully; with
            // widescreen already on, this whole branch is skipped.
            Nubo_VideoSetRoomPicture(0);
            Nubo_VideoSetRoomPicture(256);
        }
    }
    // Asks the runtime instead of the record, so the aspect stays 0 when widescreen was wanted but
    // could not be turned on.
    Nubo_VideoSetRuntimeAspect(Nubo_VideoGetWidescreen() ? 1 : 0);

    const int32_t wanted_pacing = r.vsync >= 0 && r.vsync <= 2 ? r.vsync : 0;
    if (Nubo_VideoGetPacingMode() != wanted_pacing) Nubo_VideoSetPacingMode(wanted_pacing);

    // Mute wins over the volume. The unsigned cast sends negative values to the upper limit too:
    // 130 and -1 both become 100.
    Nubo_AudioSetVolume(r.mute ? 0 : (uint32_t)r.volume > 100u ? 100 : r.volume);

    for (int32_t i = 0; i < PREFS_BUTTON_COUNT; ++i) {
        Nubo_PadSetKeyBinding(i, r.keyboard[i]);
        Nubo_PadSetButtonBinding(i, r.controller[i]);
    }

    const int32_t kinds[2] = {r.controller_1, r.controller_2};
    for (int32_t port = 0; port < 2; ++port) {
        const int32_t id = KindRow(kinds[port])->id;
        // The port is configured again only when the id it reports differs from the wanted one.
        if (Nubo_PadPortConfig(port, 0, 0) != id) Nubo_PadPortConfig(port, 0, id);
    }

    ApplyCurve(0, r.steering);
    ApplyCurve(1, r.throttle);
    ApplyCurve(2, r.brake);
    // The fourth curve has no setting in the record; it gets the same values as the default
    // throttle and brake.
    ApplyCurve(3, PrefAxis{0.0f, 1.0f, 0.0f, 1.0f});

    // The setting is a switch, not a level: any non-zero value gives strength 100.
    Nubo_PadSetRumbleStrength(r.force_feedback ? 100 : 0);
    Nubo_VideoSetFullscreenFieldRate(r.fullscreen_field_rate != 0);
    if (apply_fullscreen) Nubo_VideoSetFullscreen(r.fullscreen != 0);

    link_apply_prefs(record);
}
