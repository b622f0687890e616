// The title backdrop: one step a frame runs the logo script on the backdrop's
// timer, flashes the mode banner, slides and fades the logo, grows the lines
// and the lower logo, blinks the prompt, swings the sky between day and
// night and paints it behind everything; and the two exits, when a mode is
// chosen and when a screen is left for loading.
#include "game/ui/title_backdrop.h"

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/implementer_data.h"
#include "game/game_globals.h"
#include "game/sound/sound.h"
#include "game/ui/menu_packets.h"
#include "game/ui/prim2d.h"
#include "game/ui/title_effects.h"
#include "nubo/kernel.h"
#include "nubo/libgte.h"
#include "sdk/libgpu.h"
#include "sdk/libsnd.h"

extern "C" {

TitleBackdrop title_backdrop;

// The actions: 0 stars on, 1 star brightness down, 2 logo fades in, 3 logo
// slides up, 4 sky brightens, 5 sky darkens (unused), 6 lines on, 7 lower
// logo on, 8 cycling on, 9 banner flashes in, 10 banner flashes out.
const TitleScriptRow title_script_50hz[TITLE_SCRIPT_ROWS] = {
    {0, 9}, {50, 0}, {149, 10}, {150, 2}, {250, 1}, {251, 4}, {300, 3}, {330, 6}, {350, 7}, {380, 8}, {-1, -1},
};
const TitleScriptRow title_script_60hz[TITLE_SCRIPT_ROWS] = {
    {0, 9}, {60, 0}, {179, 10}, {180, 2}, {300, 1}, {301, 4}, {360, 3}, {390, 6}, {420, 7}, {450, 8}, {-1, -1},
};

// Pieces: 0 the logo, 1 the prompt's blinking part, 2 the prompt, 3 the
// lower logo, 4 the Japanese logo's lower half (from the second page).
const LogoPiece logo_pieces[2][TITLE_LOGO_PIECES] = {
    {{0, 0, 232, 100}, {0, 200, 8, 24}, {8, 200, 112, 24}, {0, 224, 188, 24}, {0, 0, 232, 72}},
    {{0, 0, 232, 200}, {0, 200, 8, 24}, {8, 200, 112, 24}, {0, 224, 168, 24}, {0, 0, 232, 72}},
};

const char banner_texts[TITLE_BANNER_KINDS][TITLE_BANNER_BYTES] = {
    "\"WELCOME\"",     "\"DEMONSTRATION\"", "\"GRAND PRIX\"", "\"TIME ATTACK\"", "\"VS BATTLE\"",
    "\"GARAGE\"",      "\"RECORDS\"",       "\"SAVE AND LOAD\"", "\"OPTIONS\"",  "\"EXTRA TRIAL\"",
    "\"LINK BATTLE\"", "\"EPILOGUE\"",      "\"MUSIC PLAYER\"",
};

} // extern "C"

namespace {

enum {
    kStepCycles = 1282,
    kLogoCycles = 81,
    kTimerCap60 = 3600,
    kTimerCap50 = 3000,
    kCyclePeriod60 = 1200,
    kCyclePeriod50 = 1000,
    kEndFrames = 20,
    kFlashFrames = 16,
    kDimStep = 16,
    kDimmed = 128,
    kFullMultiplier = 256,
    kLevelStep = 8,             // the logo's and the sky's fades
    kFullLogo = 256,
    kFullSky = 255,
    kMidSky = 128,
    kStarRamp = 32,             // frames of the stars' brightness ramps
    kLogoClut = 0x7F38,
    kLogoPageDark = 0x2B,       // pieces 0..3 while the sky is below mid-brightness
    kLogoPageDarkLower = 0x2C,  // piece 4
    kLogoPageLight = 0x4B,
    kLogoPageLightLower = 0x4C,
    kLogoX = 44,
    kJapaneseLowerY = 200,      // piece 4 under piece 0
    kLineX = 16,
    kLineStep = 18,             // pixels of line per counter step
    kPromptX = 104,
    kSkyWidth = 320,
    kMaxRectangleLines = 511,   // the GPU keeps 9 bits of a rectangle's height
    kEuropeanJingle = 1,
};

constexpr uint8_t kSkyColour[3] = {255, 189, 0};

// Layout-dependent places: European, Japanese.
constexpr int32_t kLogoSlideFrom[2] = {206, 104};
constexpr int32_t kLogoSlideBy[2] = {66, 40};
constexpr int16_t kLineRows[2][4] = {{370, 371, 410, 411}, {400, 401, 440, 441}};
constexpr int16_t kLowerLogoPlace[2][2] = {{66, 380}, {76, 410}};
constexpr int16_t kPromptY[2] = {316, 354};

int Layout() { return region_id == 1 ? 1 : 0; }
int32_t TimerCap() { return video_60hz ? kTimerCap60 : kTimerCap50; }

// Counter up to 16, level counter x 16 (256 once above 16) x logo level / 256.
int32_t GrowLevel(int16_t &counter) {
    if (counter < kFlashFrames) ++counter;
    const int32_t m = counter > kFlashFrames ? kFullLogo : counter * 16;
    return m * title_backdrop.logo_level / 256;
}

void PerformAction(int32_t action) {
    TitleBackdrop &t = title_backdrop;
    switch (action) {
    case 0: t.stars = 1; break;
    case 1: set_star_fade(kStarRamp, 256, 0); break;
    case 2: t.logo_state = 1; break;
    case 3: t.logo_state = 2, t.slide_counter = 0; break;
    case 4: t.sky_state = 1; break;
    case 5: t.sky_state = 2; break;
    case 6: t.lines = 1; break;
    case 7: t.lower_logo = 1; break;
    case 8: t.cycle_mode = 1, t.prompt = 1, t.cycle_counter = 0; break;
    case 9: t.banner_state = 1, t.banner_kind = 0, t.banner_counter = 1, t.banner_level = 15; break;
    case 10: t.banner_state = 2, t.banner_counter = 1, t.banner_level = 239; break;
    default: break;
    }
}

// The action of the row on the timer's frame (the first such row); -1 none.
int32_t ScriptAction() {
    const TitleScriptRow *const rows = video_60hz ? title_script_60hz : title_script_50hz;
    for (int i = 0; i < TITLE_SCRIPT_ROWS && rows[i].frame >= 0; ++i) {
        if (rows[i].frame != title_backdrop.timer) continue;
        return rows[i].action >= 0 && rows[i].action <= 10 ? rows[i].action : -1;
    }
    return -1;
}

// The banner's flash and drawing, then the stars.
void StepBanner(bool started) {
    TitleBackdrop &t = title_backdrop;
    bool ended = false;
    if (!started) {
        if (t.banner_state == 1) {
            ++t.banner_counter;
            t.banner_level = t.banner_counter * 255 / kFlashFrames;
            if (t.banner_counter >= kFlashFrames) t.banner_state = 0, t.banner_level = 255;
        } else if (t.banner_state == 2) {
            t.banner_level = (3825 - t.banner_counter * 255) / kFlashFrames;
            if (++t.banner_counter >= kFlashFrames) t.banner_state = 0, t.banner_level = 0, ended = true;
        }
    }
    if (!ended && t.banner_level > 0) draw_jitter_text();
    if (t.stars) update_stars();
}

void PlayJingle() {
    TitleBackdrop &t = title_backdrop;
    if (t.jingle_started) return;
    t.jingle_started = 1;
    t.jingle = Layout() == 1 ? title_jingle_japanese : kEuropeanJingle;
    play_se_offset(t.jingle);
}

void StepLogo() {
    TitleBackdrop &t = title_backdrop;
    const int layout = Layout();
    if (t.logo_state == 2) {
        if (t.slide_counter < kFlashFrames) ++t.slide_counter;
        t.logo_y = kLogoSlideFrom[layout] - t.slide_counter * kLogoSlideBy[layout] / kFlashFrames;
        if (t.slide_counter > kFlashFrames - 1) {
            t.logo_state = 0;
            PlayJingle();
        }
    } else if (t.logo_state == 1) {
        t.logo_level += kLevelStep;
        if (t.logo_level >= kFullLogo) t.logo_level = kFullLogo, t.logo_state = 0;
    } else if (t.logo_state == 3) {
        t.logo_level -= kLevelStep;
        if (t.logo_level <= 0) t.logo_level = 0, t.logo_state = 0;
    }
    draw_logo_sprite(0, kLogoX, t.logo_y, t.logo_level);
    if (layout == 1) draw_logo_sprite(4, kLogoX, t.logo_y + kJapaneseLowerY, t.logo_level);
}

void DrawLines() {
    TitleBackdrop &t = title_backdrop;
    if (!t.lines) return;
    if (t.lines_counter < kFlashFrames) ++t.lines_counter;
    const int32_t grey = (255 - t.sky_level) * t.logo_level / 256 * t.brightness / 256;
    const CVECTOR c = {(uint8_t)grey, (uint8_t)grey, (uint8_t)grey, 0};
    for (int16_t y : kLineRows[Layout()]) {
        const LineRecord line = {kLineX, y, (int16_t)(kLineX + t.lines_counter * kLineStep), y};
        prim_cursor = (uint8_t *)add_line(&line, &c, 0, TITLE_LOGO_SLOT);
    }
}

void DrawLowerLogoAndPrompt() {
    TitleBackdrop &t = title_backdrop;
    const int layout = Layout();
    if (t.lower_logo) {
        const int32_t m = GrowLevel(t.lower_logo_counter);
        draw_logo_sprite(3, kLowerLogoPlace[layout][0], kLowerLogoPlace[layout][1], m);
    }
    if (!t.prompt) return;
    const int32_t m = GrowLevel(t.prompt_counter);
    draw_logo_sprite(2, kPromptX, kPromptY[layout], m);
    int32_t blink = m;
    // Half of each 32 frames the sine is negative: piece 1 is not drawn then.
    if (t.dim_request == 0) blink = m * rsin((frame_count * 128) & 0xF80) / 4096;
    if (blink > 0) draw_logo_sprite(1, kPromptX, kPromptY[layout], blink);
}

// The sky's fade and its colour behind everything.
void StepSky() {
    TitleBackdrop &t = title_backdrop;
    if (t.sky_state == 1) {
        t.sky_level += kLevelStep;
        if (t.sky_level >= kFullSky) t.sky_level = kFullSky, t.sky_state = 0, t.stars = 0;
    } else if (t.sky_state == 2) {
        t.sky_level -= kLevelStep;
        if (t.sky_level <= 0) t.sky_level = 0, t.sky_state = 0;
    }
    for (int k = 0; k < 3; ++k) t.sky_colour[k] = (uint8_t)(kSkyColour[k] * t.sky_level / 255 * t.brightness / 256);
    const CVECTOR c = {t.sky_colour[0], t.sky_colour[1], t.sky_colour[2], 0};
    P_TAG *const slot = &cur_ot[TITLE_SKY_SLOT];
    if (Layout() == 1) {
        // Linked first, met after the sky: the plain page again.
        prim_cursor = (uint8_t *)prim2d_page(slot, prim_cursor, menu_packets::kPageWord | 5u);
        menu_packets::Tile(slot, 0, 0, kSkyWidth, cur_frame->disp_env.disp.h, c, false);
        return;
    }
    // 512 lines: a rectangle holds at most 511, so the sky is two halves.
    const int32_t half = 512 / 2;
    static_assert(512 / 2 <= kMaxRectangleLines, "half a screen fits a rectangle");
    for (int i = 0; i < 2; ++i) menu_packets::Tile(slot, 0, i * half, kSkyWidth, half, c, false);
    for (DrawBuffer &b : draw_buffer) {
        b.draw_env.r0 = c.r;
        b.draw_env.g0 = c.g;
        b.draw_env.b0 = c.b;
    }
}

int32_t StepCycle() {
    TitleBackdrop &t = title_backdrop;
    if (t.cycle_mode == 1) {
        if (++t.cycle_counter >= (video_60hz ? kCyclePeriod60 : kCyclePeriod50)) {
            t.cycle_counter = 0;
            if (t.cycle_direction) {
                t.sky_state = 1;
                set_star_fade(kStarRamp, 256, 0);
                t.cycle_direction = 0;
            } else {
                t.sky_state = 2;
                set_star_fade(kStarRamp, 0, 256);
                t.stars = 1;
                t.cycle_direction = 1;
            }
        }
        return 1;
    }
    if (t.cycle_mode == 3) {
        if (t.end_counter + 1 > kEndFrames) {
            t.end_counter = kEndFrames;
            return 2;
        }
        ++t.end_counter;
        return 1;
    }
    return 0;
}

} // namespace

extern "C" {

int32_t title_backdrop_step(void) {
    Nubo_ChargeCycles(kStepCycles);
    TitleBackdrop &t = title_backdrop;
    const int32_t action = ScriptAction();
    PerformAction(action);
    if (t.dim_request == 1) {
        t.brightness -= kDimStep;
        if (t.brightness <= kDimmed) t.brightness = kDimmed, t.dim_request = 2;
    }
    StepBanner(action == 9 || action == 10);
    StepLogo();
    DrawLines();
    DrawLowerLogoAndPrompt();
    StepSky();
    if (t.timer < TimerCap()) ++t.timer;
    return StepCycle();
}

void draw_logo_sprite(int32_t piece, int32_t x, int32_t y, int32_t level) {
    Nubo_ChargeCycles(kLogoCycles);
    if (piece < 0 || piece >= TITLE_LOGO_PIECES) return;
    const TitleBackdrop &t = title_backdrop;
    const int32_t distance = t.sky_level < kMidSky ? kMidSky - t.sky_level : t.sky_level - (kMidSky - 1);
    const int32_t scaled = level * distance / 256 * t.brightness;
    if (scaled < 256) return;
    const LogoPiece &p = logo_pieces[Layout()][piece];
    P_TAG *const slot = &cur_ot[TITLE_LOGO_SLOT];
    menu_packets::Sprite(slot, x, y, p.w, p.h, p.u, p.v, kLogoClut, scaled >> 8, true);
    const bool light = t.sky_level >= kMidSky;
    const uint32_t page = piece == 4 ? (light ? kLogoPageLightLower : kLogoPageDarkLower)
                                     : (light ? kLogoPageLight : kLogoPageDark);
    prim_cursor = (uint8_t *)prim2d_page(slot, prim_cursor, (page & 0x9FF) | 0xE1000200u);
}

void backdrop_leave(int32_t mode) {
    TitleBackdrop &t = title_backdrop;
    if (t.cycle_mode == 0) reset_title_effects();
    t.banner_state = 1;
    t.banner_kind = mode + 2;
    t.banner_counter = 0;
    if (t.sky_state == 1 || t.sky_level == kFullSky) {
        t.sky_state = 2;
        t.cycle_direction = 1;
        set_star_fade(kStarRamp, 0, 256);
        t.stars = 1;
    }
    t.logo_state = 3;
    t.cycle_mode = 2;
}

void backdrop_end(void) {
    TitleBackdrop &t = title_backdrop;
    t.banner_state = 2;
    t.banner_counter = 0;
    set_star_fade(kStarRamp, 256, 0);
    t.cycle_mode = 3;
    t.end_counter = 0;
    int16_t &bank = SoundRecord.bank_ids[BANK_EFFECTS_2];
    if (bank >= 0) {
        SsVabClose(bank);
        bank = -1;
    }
}

void spawn_star_pair(void) {
    TitleStar *first = nullptr, *second = nullptr;
    for (TitleStar &s : title_stars) {
        if (s.flags & STAR_ACTIVE) continue;
        if (!first) {
            first = &s;
        } else {
            second = &s;
            break;
        }
    }
    if (!first) return;
    auto start = [](TitleStar &s, int32_t x, int32_t shape, const uint8_t *colour) {
        s = TitleStar{};
        s.flags = STAR_ACTIVE;
        s.x = (int16_t)x;
        s.target = (int16_t)(360 - x);
        s.y = (int16_t)(psx_rand() % 140 + 170);
        s.shape = (int16_t)shape;
        for (int k = 0; k < 3; ++k) s.colour[k] = colour[k];
        s.brightness = 256;     // the scale word 0x1000000: length 0, brightness 256
    };
    const int32_t x = psx_rand() % 240 - 40;
    // The first star's y is drawn before its shape and colour.
    TitleStar &a = *first;
    start(a, x, 0, star_colours[0]);
    a.shape = (int16_t)((psx_rand() & 3) * 2 + 2);
    const uint8_t *const colour = star_colours[psx_rand() & 1];
    for (int k = 0; k < 3; ++k) a.colour[k] = colour[k];
    if (!second) return;
    start(*second, x + psx_rand() % 60 - 70, a.shape, colour);
}

int32_t run_title_backdrop(void) { return title_backdrop_step(); }

void request_title_exit(void) { title_backdrop.dim_request = 1; }

} // extern "C"
