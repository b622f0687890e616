// The renderer's picture of the console display: the GP1 display ranges and
// mode, the picture's size, video standard and aspect, the first showing of
// the window, and the per-run parameters that the draw passes hand to the
// shaders.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "nubo/nubo_log.h"
#include "nubo/vram_shadow.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_common.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_software.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"
#include "platform/presentation.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_widescreen.h"

// Each rate is in fields per second and its period is the reciprocal in microseconds: 1,000,000 /
// 59.817333 gives 16717.56. A change to one value needs the same change in its partner.
static const double kNtscRate = 59.81733341206013, kNtscPeriod = 16717.56233450527;
static const double kPalRate = 49.746817156684905, kPalPeriod = 20101.788559665096;

// A basis of -1 by -1 matches no real picture size. The ratio starts at 1:1 because it is used as
// a divisor, and aspect mode -1 leaves the choice to runtime_aspect.
DisplayState g_display = {
    .width = 256,
    .height = 240,
    .horizontal_range = 256,
    .display_lines = 240,
    .field_rate = kNtscRate,
    .field_period = kNtscPeriod,
    .basis_w = -1,
    .basis_h = -1,
    .ratio_num = 1,
    .ratio_den = 1,
    .aspect_mode = -1,
};

// The test is on the attempt and not on its success, so callers can still find no window or device
// afterwards.
static void DisplayStartIfNeeded(void) {
    if (!g_video.start_attempted)
        InitPlatform();
}

// The range and mode changes update the geometry unless the CPU rasterizer
// draws without the run-time switch.
static void GeometryUpdate(void) {
    // The caller has already stored the new range, so g_display holds it even though applied_range
    // and applied_lines stay behind.
    if (g_video.cpu_rasterizer_active && !g_video.cpu_switch)
        return;
    UpdateDisplayGeometry();
}

void Draw_ResetGpu(void) {
    DisplayStartIfNeeded();
    if (VideoCpuMode()) {
        Software_Reset();
        return;
    }
    // The batch takes its last run's offset, area and mask bits from the draw state at flush time,
    // so it has to be drawn before DrawResetState overwrites them.
    Draw_FlushBuffer();
    DrawResetState();
}

void Draw_SetHorizontalRange(int32_t x1, int32_t x2) {
    DisplayStartIfNeeded();
    // The range comes in video clock ticks, ten to a dot of the 256-wide mode whatever the current
    // width: 2560 ticks give 256.
    g_display.horizontal_range = (x2 - x1) / 10;
    GeometryUpdate();
}

void Draw_SetVerticalRange(int32_t y1, int32_t y2) {
    DisplayStartIfNeeded();
    g_display.display_lines = y2 - y1;
    // Both this setter and the mode setter recompute the height, so the two commands may come in
    // either order: 240 lines give 240, or 480 with lines480 set.
    g_display.height = g_display.display_lines * (1 + g_display.lines480);
    GeometryUpdate();
}

void Draw_SetDisplayMode(uint32_t word) {
    DisplayStartIfNeeded();
    const uint32_t b = word & 0xFF;
    g_display.rgb24 = (b >> 4) & 1;
    if (b & 0x80)
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "reverse mode not supported");
    g_display.pal = (b >> 3) & 1;
    static const int32_t widths[4] = {256, 320, 512, 640};
    // Bit 6 overrides the two low width bits: 0x01 selects 320, but 0x41 selects 368.
    g_display.width = (b & 0x40) ? 368 : widths[b & 3];
    g_display.lines480 = (b >> 2) & 1;
    g_display.height = g_display.display_lines * (1 + g_display.lines480);
    GeometryUpdate();
    const double rate = g_display.pal ? kPalRate : kNtscRate;
    // An exact comparison works because the stored rate is a copy of one of these same constants.
    // A mode word that keeps the standard leaves the timing and the vsync setup alone.
    if (rate != g_display.field_rate) {
        g_display.field_rate = rate;
        g_display.field_period = g_display.pal ? kPalPeriod : kNtscPeriod;
        g_display.rate_start_ns = SDL_GetTicksNS();
        if (g_video.window && g_video.window_fullscreen && Nubo_VideoGetFullscreenFieldRate())
            ApplyFullscreenMode();
        ConfigureVSync(rate);
    }
}

void UpdateDisplayGeometry(void) {
    // A run without a window passes this test once the video has started, and then just records
    // the applied range at the end.
    if (!g_video.window && (g_gpu_failure.failed || !g_video.started))
        return;
    ApplyPendingInternalRes();
    if (g_video.window && (g_display.width != g_display.basis_w || g_display.height != g_display.basis_h ||
                           !g_display.window_shown)) {
        if (g_display.window_shown) {
            g_display.basis_w = g_display.width;
            g_display.basis_h = g_display.height;
        } else {
            // The first showing sizes the window in pixels, while SDL wants window units. A
            // density of 2.0 turns 1280 by 960 into 640 by 480; a density of 0, SDL's failure
            // value, keeps the undivided numbers.
            VideoSetWindowedSize(1280, 960);
            float d = SDL_GetWindowPixelDensity(g_video.window);
            int w = 1280, h = 960;
            if (d > 0.0f) {
                w = (int)lroundf(1280.0f / d);
                h = (int)lroundf(960.0f / d);
            }
            SDL_SetWindowSize(g_video.window, w, h);
            g_display.basis_w = g_display.width;
            g_display.basis_h = g_display.height;
            if (!g_video.headless_gpu)
                SDL_ShowWindow(g_video.window);
            // This is set for a headless run too, although its window stays hidden, so that the
            // sizing is not repeated at the next update.
            g_display.window_shown = true;
        }
    }
    g_display.applied_range = g_display.horizontal_range;
    g_display.applied_lines = g_display.display_lines;
}

extern "C" int32_t Nubo_VideoSetRuntimeAspect(int32_t on) {
    // The unsigned cast folds both bounds into one test, since -1 becomes a very large number.
    if ((uint32_t)on > 1)
        return -1;
    g_display.runtime_aspect = on;
    return 0;
}

extern "C" int32_t Nubo_VideoGetRuntimeAspect(void) {
    return g_display.runtime_aspect;
}

// Mode 0 selects the aspect of the display ranges, 1 the ratio of width to height in pixels, and
// -1 follows runtime_aspect. The mode counts only while widescreen is on.
extern "C" int32_t Nubo_VideoSetAspectMode(int32_t mode) {
    if (mode < -1 || mode > 1)
        return -1;
    g_display.aspect_mode = mode;
    return 0;
}

extern "C" int32_t Nubo_VideoGetAspectMode(void) {
    return g_display.aspect_mode;
}

extern "C" void Nubo_VideoSetAspectPhase(const char *name) {
    snprintf(g_display.aspect_phase, sizeof g_display.aspect_phase, "%s", name ? name : "selection");
}

float DisplayRangeAspect(void) {
    // A full-height picture is 4:3 against this line count. With a range of 256, 240 NTSC lines
    // give 1.333, and 256 PAL lines give 1.333 / (256 / 288) = 1.5.
    const float lines_full = (g_display.pal || Nubo_GpuGetPalHeightNtsc() == 1) ? 288.0f : 240.0f;
    return (4.0f / 3.0f) * ((float)g_display.horizontal_range / 256.0f) /
           ((float)g_display.display_lines / lines_full);
}

extern "C" float Nubo_VideoGetDisplayAspect(void) {
    const DisplayState &d = g_display;
    // Height is a multiple of display_lines, so this test also keeps DisplayRangeAspect from
    // dividing by zero lines.
    if (d.width <= 0 || d.height <= 0)
        return 0.0f;
    const float pixel = (float)d.width / (float)d.height;
    const float plain = d.runtime_aspect ? pixel : DisplayRangeAspect();
    if (!Nubo_VideoGetWidescreen())
        return plain;
    if (!d.rgb24 && !DisplayShowsRoomPicture())
        return 16.0f / 9.0f;
    if (d.aspect_mode == 1)
        return pixel;
    if (d.aspect_mode == 0)
        return DisplayRangeAspect();
    return plain;
}

// The parameters come from the current draw state, so a caller with several runs must load each
// run with DrawRunIntoState before the call.
uint32_t BuildPassWidescreenParams(PassRunParams *record, int32_t pass, int32_t interp_store, uint32_t scale) {
    DrawStateView st;
    DrawGetState(&st);
    const RenderConfig &rc = g_render_config;
    record->area_present = st.viewport[2] > 0 && st.viewport[3] > 0;
    record->offset_x = st.offset_x;
    record->offset_y = st.offset_y;
    int32_t ax = st.viewport[0], ay = st.viewport[1], aw = st.viewport[2], ah = st.viewport[3];
    float s = 1.0f;
    // The midpoint picture's runs centre on the room's averaged shift.
    const float c = interp_store ? WidescreenAveragedCentre(ay) : WidescreenSqueezeCentre();
    if (IsSqueezedDrawArea()) {
        s = WidescreenSqueezeForRow(ay, g_display.height);
        if (s < 1.0f && aw < g_display.width) {
            // The edges round outwards so that no partly covered column is cut. With s 0.75 and
            // centre 160, columns 0 to 100 become 40 to 115, a width of 75. Full-width areas keep
            // their scissor.
            int32_t x0 = (int32_t)floorf(((float)ax - c) * s + c);
            int32_t x1 = (int32_t)ceilf(((float)(ax + aw) - c) * s + c);
            ax = x0;
            aw = x1 - x0;
        }
    }
    record->squeeze = s;
    record->squeeze_centre = c;
    record->area_x = ax;
    record->area_y = ay;
    record->area_w = aw;
    record->area_h = ah;
    WidescreenRunOffsets(ay, scale, interp_store, &record->extra_x, &record->extra_y);
    const float r = (float)g_display.ratio_num / (float)g_display.ratio_den;
    const float fs = (float)scale;
    // The ratio scales x about the drawing offset, which stays in place: with r 0.5 and offset 320
    // the viewport starts at 160, and x 320 lands on 160 + 160 = 320.
    record->viewport[0] = (float)st.offset_x * fs * (1.0f - r);
    record->viewport[1] = 0.0f;
    record->viewport[2] = 1024.0f * fs * r;
    record->viewport[3] = 512.0f * fs;
    record->viewport[4] = 0.0f;
    record->viewport[5] = 1.0f;
    record->scissor[0] = ax * (int32_t)scale;
    record->scissor[1] = ay * (int32_t)scale;
    record->scissor[2] = aw * (int32_t)scale;
    record->scissor[3] = ah * (int32_t)scale;
    float mode = (pass != 0 && (rc.geometry_correction_applied || rc.precision_effect_applied)) ? 1.0f : 0.0f;
    if (interp_store)
        mode += 2.0f;
    // The sixth value undoes the viewport's scaling so that the squeeze centre lands on c: for r
    // 0.5, offset 320 and c 160 it is 0, which the viewport moves back to 160.
    const float block[8] = {(float)st.offset_x, (float)st.offset_y, mode, fs, s,
                            (c - (float)st.offset_x * (1.0f - r)) / r, record->extra_x, record->extra_y};
    memcpy(record->vertex_uniforms, block, sizeof block);
    uint32_t word = 0;
    // Filtering and the extra switch stay out of pass 0, the native-size picture; the dithering
    // and mask bits go to both passes.
    if (pass != 0) {
        word |= rc.texture_filtering_applied ? 1u : 0u;
        word |= rc.extra_switch_applied ? 4u : 0u;
    }
    word |= Nubo_VideoGetDisableDithering() ? 2u : 0u;
    word |= st.mask_set ? 8u : 0u;
    word |= st.mask_check ? 16u : 0u;
    record->run_word = word;
    record->check_mask = st.mask_check ? 1 : 0;
    return word;
}

int32_t Draw_SetDisplaySize(int32_t numerator, int32_t denominator) {
    DisplayStartIfNeeded();
    if (VideoCpuMode())
        return Software_SetDisplaySize(numerator, denominator);
    if (numerator == 0 || denominator == 0)
        return -1;
    if (numerator != g_display.ratio_num || denominator != g_display.ratio_den) {
        // Runs do not carry the ratio, so primitives already collected must be drawn before it
        // changes.
        Draw_FlushBuffer();
        g_display.ratio_num = numerator;
        g_display.ratio_den = denominator;
    }
    return 0;
}
