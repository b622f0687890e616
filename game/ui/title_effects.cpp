// The title screens' effects: up to 24 streaks of light that shoot out,
// settle, hold and fade under one common brightness ramp; the mode banner
// written four times with random offsets in two passes; a base colour's
// fade; the fade ramps; the backdrop's all-shown and banner resets; and the
// opening's light colours.
#include "game/ui/title_effects.h"

#include <algorithm>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/implementer_data.h"
#include "game/core/scene_setup.h"
#include "game/game_globals.h"
#include "game/sound/sound.h"
#include "game/ui/prim2d.h"
#include "game/ui/text.h"
#include "game/ui/title_backdrop.h"
#include "nubo/kernel.h"
#include "nubo/libgte.h"
#include "sdk/libgpu.h"

// Steps and draws the title screens' streaks of light and the jittering banner, offers ramp and
// colour-fade helpers, and puts the shared title_backdrop record into two ready-made states.
// update_stars drives the streaks: it moves the common brightness, calls spawn_star_pair when the
// countdown runs out, then sends each active entry through step_star and draw_star. Drawing writes
// packets at prim_cursor and links them into cur_ot, so the advanced cursor must be stored before
// the next packet is built. reset_title_effects and start_logo_effects set the fields that
// draw_jitter_text and the streaks later read.
static_assert(sizeof(TitleParticles) == sizeof(ParticleSystemRecord), "the stars fill the particle record");

// Both references alias ParticleSystem itself, so stepping a star rewrites the record that replays
// keep, and a changed field layout here changes that record too.
StarState &star_state = reinterpret_cast<TitleParticles &>(ParticleSystem).head;
TitleStar (&title_stars)[TITLE_STARS] = reinterpret_cast<TitleParticles &>(ParticleSystem).stars;

extern "C" {
uint8_t fade_base_colour[3];
uint8_t fade_colour[3];
}

namespace {

enum : int32_t {
    kStarsCycles = 840,
    kJitterCycles = 2064,
    kFadeCycles = 112,
    kStarsPage = 160,           // the draw mode that opens the stars
    kStreakPage = 65,           // the draw mode of the streaks' gradients
    kMaxSpeed = 11,
    kSettleStep = 2,
    kFadeStep = 8,
    kCapWidth = 16,
    kOuterCapWidth = 12,
    kNearRun = 24,              // the first run of gradients at most this long
    kRespawnBase = 8,
    kBannerClut = 0x7F38,
    kBannerFontPage = 0x1E,     // the 8 x 16 font's page (896, 256)
    kProportional = 2,          // add_text's spacing by the glyphs' widths
    kBannerX = 158,
    kBannerY = 228,
    kTimerCap60 = 3600,
    kTimerCap50 = 3000,
    kLogoYEuropean = 140,
    kLogoYJapanese = 64,
    kFullCounter = 16,
    // The geometry engine's control registers.
    kBackRed = 13,              // background colour, then 14 and 15
    kLightColour = 16,          // the light colour matrix, 16..20
};

uint8_t Channel(int32_t v) { return (uint8_t)std::clamp(v, 0, 255); }

// A sprite of the cell at (u, v) tinted (r, g, b), semi-transparent.
void Cap(P_TAG *slot, int32_t x, int32_t y, int32_t w, int32_t u, int32_t v, const CVECTOR &c) {
    SPRT *const s = (SPRT *)prim_cursor;
    uint8_t *const next = (uint8_t *)prim2d_sprite(slot, prim_cursor, 0x66, x, y, w, STAR_HEIGHT, u, v,
                                                   star_cap_clut, 0);
    // An unmoved cursor means no sprite was written; setting a colour then would scribble on
    // packet memory nobody has claimed.
    if (next == prim_cursor) return;
    setRGB0(s, c.r, c.g, c.b);
    prim_cursor = next;
}

// Gradients over [x, x + w): from black at the top and bottom edges to the
// colour on the star's line.
void Streak(int32_t x, int32_t y, int32_t w, const CVECTOR &c) {
    // draw_star relies on this when the whole length fits in the first run and nothing is left for
    // the second.
    if (w <= 0) return;
    const CVECTOR black = {0, 0, 0, 0};
    RECT r;
    setRECT(&r, x, y - STAR_HEIGHT / 2, w, STAR_HEIGHT / 2);
    prim_cursor = (uint8_t *)add_vgradient_quad(&r, &black, &c, STAR_CAP_SLOT);
    setRECT(&r, x, y, w, STAR_HEIGHT / 2);
    prim_cursor = (uint8_t *)add_vgradient_quad(&r, &c, &black, STAR_CAP_SLOT);
}

// Masking the value keeps a negative one from overwriting the step. Value 100 with step -8 packs
// as 0xFFF80064, so a reader must take the high half as signed.
int32_t Packed(int32_t value, int32_t step) { return (int32_t)((uint32_t)step << 16 | ((uint32_t)value & 0xFFFF)); }

// The end is tested only in the direction of travel, and reaching it clears the step, which tells
// the caller the ramp is over. With limit 4096 and step 128, 3900 gives 4028 with the step kept,
// while 4000 gives 4128, cut to 4096 with step 0. A zero step returns the value unclamped.
int32_t Ramp(int32_t value, int32_t step, int32_t limit) {
    value += step;
    if (step > 0 && value >= limit) value = limit, step = 0;
    if (step < 0 && value <= 0) value = 0, step = 0;
    return Packed(value, step);
}

} // namespace

extern "C" {

void set_star_fade(int32_t steps, int32_t start, int32_t end) {
    star_state.steps = steps;
    star_state.left = steps;
    star_state.start = start;
    star_state.end = end;
    star_state.level = start;
}

void update_stars(void) {
    Nubo_ChargeCycles(kStarsCycles);
    StarState &s = star_state;
    if (s.left > 0) {
        --s.left;
        // Measured back from the end so that the last step lands on it exactly despite integer
        // division. From 0 to 256 in 4 steps this gives 64, 128, 192, 256. A ramp of zero steps
        // has left at 0 and never reaches the division.
        s.level = s.end - s.left * (s.end - s.start) / s.steps;
    }
    if (--s.countdown <= 0) {
        spawn_star_pair();
        // The next pair comes after an even number of frames from 8 to 38.
        s.countdown = kRespawnBase + 2 * (psx_rand() & 15);
    }
    prim_cursor = (uint8_t *)add_drawmode(&cur_ot[STAR_EFFECT_SLOT], prim_cursor, kStarsPage);
    for (int32_t n = 0; n < TITLE_STARS; ++n) {
        if (!(title_stars[n].flags & STAR_ACTIVE)) continue;
        step_star(n);
        // Tested again because step_star clears the flag on the last step of the fade.
        if (title_stars[n].flags & STAR_ACTIVE) draw_star(n);
    }
}

void step_star(int32_t n) {
    if (n < 0 || n >= TITLE_STARS) return;
    TitleStar &s = title_stars[n];
    switch (s.phase) {
    case STAR_GROW:
        // The test comes before the increment, so the top speed is 12, not 11.
        if (s.speed <= kMaxSpeed) ++s.speed;
        s.length = (int16_t)(s.length + s.speed);
        // Braking starts early enough to coast to the target. At speed 12 it begins with 25 to 36
        // pixels left, and settling adds 10 + 8 + 6 + 4 + 2 + 0 = 30, so the streak stops within 6
        // pixels of its target.
        if (3 * s.speed >= s.target - s.length) s.phase = STAR_SETTLE;
        break;
    case STAR_SETTLE:
        if (s.speed >= 1) {
            s.length = (int16_t)(s.length + s.speed - kSettleStep);
            s.speed = (int16_t)(s.speed - kSettleStep);
        }
        if (s.speed < 1) s.phase = STAR_HOLD, s.hold = STAR_HOLD_FRAMES;
        break;
    case STAR_HOLD:
        // The old value is compared, so a hold of 50 lasts 50 steps.
        if (s.hold-- <= 1) s.phase = STAR_FADE;
        break;
    default:
        // A full brightness of 256 takes 32 steps to reach zero, which frees the entry.
        s.brightness = (int16_t)(s.brightness - kFadeStep);
        if (s.brightness <= 0) s.flags &= ~STAR_ACTIVE;
        break;
    }
    ++s.age;
}

void draw_star(int32_t n) {
    if (n < 0 || n >= TITLE_STARS) return;
    const TitleStar &s = title_stars[n];
    CVECTOR c = {0, 0, 0, 0};
    uint8_t *const out[3] = {&c.r, &c.g, &c.b};
    for (int k = 0; k < 3; ++k) {
        // Three multipliers where 256 means unchanged: the common ramp, the backdrop's brightness
        // and the star's own fade. Colour 200 at level 128 with the other two at 256 gives 100.
        const int32_t v = s.colour[k] * star_state.level / 256 * title_backdrop.brightness / 256;
        *out[k] = Channel(v * s.brightness / 256);
    }
    const CVECTOR dim = {(uint8_t)(c.r / 2), (uint8_t)(c.g / 2), (uint8_t)(c.b / 2), 0};
    // Shapes 2, 4, 6 and 8 select cells 0 to 3; the clamp keeps other values inside the table.
    const uint8_t *const cell = star_cap_cells[std::clamp(s.shape / 2 - 1, 0, STAR_SHAPES - 1)];
    P_TAG *const slot = &cur_ot[STAR_CAP_SLOT];
    const int32_t top = s.y - STAR_HEIGHT / 2;
    // Linked in reverse: the caps' page, the caps, the streaks' mode, the streaks.
    if (s.age >= 5) {
        // A length of 100 is drawn as runs of 24 and 76.
        const int32_t near = std::min<int32_t>(s.length, kNearRun);
        Streak(s.x, s.y, near, c);
        Streak(s.x + near, s.y, s.length - near, c);
        prim_cursor = (uint8_t *)add_drawmode(slot, prim_cursor, kStreakPage);
        Cap(slot, s.x + s.length, top, kCapWidth, cell[0], cell[1], c);
    }
    Cap(slot, s.x - kCapWidth, top, kCapWidth, cell[0], cell[1], c);
    if (s.age >= 4) Cap(slot, s.x - kCapWidth - 1 - kOuterCapWidth, top, kOuterCapWidth, cell[0] + kCapWidth, cell[1], dim);
    prim_cursor = (uint8_t *)add_drawmode(slot, prim_cursor, star_cap_page);
}

void draw_jitter_text(void) {
    Nubo_ChargeCycles(kJitterCycles);
    const TitleBackdrop &t = title_backdrop;
    if (t.banner_kind < 0 || t.banner_kind >= TITLE_BANNER_KINDS) return;
    // The counter steps the angle by 128 of the 4096 units in a turn, so the flicker repeats every
    // 32 frames, with the two passes a quarter turn apart.
    const int32_t k = star_state.jitter++;
    const int32_t c = rsin(128 * k), e = rcos(128 * k);
    int32_t i1 = t.banner_level / 4 + c / 128 - 16;
    int32_t i2 = t.banner_level / 2 + e / 128 - 16;
    // Keeps both intensities at 1 or more. At banner level 255 and angle 0, i1 is 63 + 0 - 16 = 47
    // and becomes 11, and i2 is 127 + 32 - 16 = 143 and becomes 35.
    i1 = i1 - 3 > 0 ? i1 >> 2 : 1;
    i2 = i2 - 3 > 0 ? i2 >> 2 : 1;
    const char *const text = banner_texts[t.banner_kind];
    const int32_t half = banner_half_widths[t.banner_kind];
    P_TAG *const slot = &cur_ot[BANNER_SLOT];
    const int32_t h1 = (psx_rand() & 15) - 8;
    // The four copies form a block one pixel apart across and two apart down, sharing one random
    // height from -8 to 7.
    for (int32_t j = 0; j < 4; ++j)
        prim_cursor = (uint8_t *)add_text(slot, prim_cursor, (j >> 1) - half + kBannerX, h1 + 2 * (j & 1) + kBannerY,
                                          text, kBannerClut, kProportional, i1 << 1 | 1);
    const int32_t h2 = psx_rand() % 6 - 3;
    for (int32_t j = 0; j < 4; ++j)
        prim_cursor = (uint8_t *)add_text(slot, prim_cursor, (j >> 1) - half + kBannerX, h2 + 2 * (j & 1) + kBannerY,
                                          text, kBannerClut, kProportional, i2 << 1 | 1);
    // Linked last so that it is processed before the text in this slot and sets the font page and
    // blending for it.
    prim_cursor = (uint8_t *)add_drawmode(slot, prim_cursor, kBannerFontPage | (jitter_text_semi_mode & 3) << 5);
}

uint32_t fade_rgb_level(int32_t level) {
    Nubo_ChargeCycles(kFadeCycles);
    for (int k = 0; k < 3; ++k)
        fade_colour[k] = Channel(fade_base_colour[k] * level / 255 * title_backdrop.brightness / 256);
    return (uint32_t)fade_colour[0] | (uint32_t)fade_colour[1] << 8 | (uint32_t)fade_colour[2] << 16;
}

// Only one of the two values is used, chosen by the sign of the step; with no step, high comes
// back unchanged.
int32_t fade_ramp_4096(int32_t low, int32_t high, int32_t step) {
    if (step > 0) return Ramp(high, step, FADE_RAMP_FULL);
    if (step < 0) return Ramp(low, step, FADE_RAMP_FULL);
    return Packed(high, 0);
}

int32_t fade_ramp_step(int32_t value, int32_t step) { return Ramp(value, step, FADE_RAMP_FULL); }

int32_t fade_ramp_to(int32_t value, int32_t step, int32_t limit) { return Ramp(value, step, limit); }

void reset_title_effects(void) {
    TitleBackdrop &t = title_backdrop;
    t.banner_state = 0;
    t.banner_level = 0;
    // start and stop exclude each other, and both are worked out before t.stars is written. When
    // neither holds, such as a still sky at level 100, the stars keep their state.
    const bool start = (t.sky_state == 1 && !t.stars) || (t.sky_state == 0 && t.sky_level == 0);
    const bool stop = (t.sky_state == 2 && t.stars) || (t.sky_state == 0 && t.sky_level == 255);
    // A one-step ramp leaves the level at 0 until the next update_stars lifts it to 256.
    if (start) set_star_fade(1, 0, 256), t.stars = 1;
    if (stop) set_star_fade(0, 0, 0), t.stars = 0;
    t.logo_level = 256;
    t.logo_state = 0;
    t.logo_y = region_id == 1 ? kLogoYJapanese : kLogoYEuropean;
    t.lines = t.prompt = t.lower_logo = 1;
    t.lines_counter = t.prompt_counter = t.lower_logo_counter = kFullCounter;
    t.cycle_mode = 1;
    t.cycle_counter = 0;
    t.timer = video_60hz ? kTimerCap60 : kTimerCap50;
    // The flag lets repeated resets run without restarting the jingle.
    if (!t.jingle_started) {
        t.jingle_started = 1;
        t.jingle = region_id == 1 ? title_jingle_japanese : 1;
        play_se_offset(t.jingle);
    }
}

void start_logo_effects(int32_t kind) {
    static const int32_t kBanners[3] = {11, 8, 12};   // EPILOGUE, OPTIONS, MUSIC PLAYER
    TitleBackdrop &t = title_backdrop;
    t.logo_level = 0;
    t.logo_state = 0;
    t.banner_state = 1;
    t.banner_counter = 0;
    t.banner_level = 0;
    // An unknown kind becomes -1, which draw_jitter_text rejects.
    t.banner_kind = kind >= 0 && kind < 3 ? kBanners[kind] : -1;
    t.stars = 1;
    t.cycle_mode = 2;
    t.timer = video_60hz ? kTimerCap60 : kTimerCap50;
}

void set_opening_light(int32_t angle) {
    // Angle 0 gives r = 0 and s = 0, 4096 gives 4096 for both, and 8192 gives r = 8192 and s = 0.
    // r fills the red and green rows of the matrix, s the blue row. The 16-bit casts stop a
    // negative sine from spilling into the neighbouring element.
    const uint32_t r = (uint16_t)(rsin(angle / 4 - 1024) + 4096);
    const uint32_t s = (uint16_t)rsin(angle / 4);
    Nubo_GteWriteControl(kLightColour, r | r << 16);
    Nubo_GteWriteControl(kLightColour + 1, r | r << 16);
    Nubo_GteWriteControl(kLightColour + 2, r | r << 16);
    Nubo_GteWriteControl(kLightColour + 3, s | s << 16);
    Nubo_GteWriteControl(kLightColour + 4, s);
    for (uint32_t i = 0; i < 3; ++i) Nubo_GteWriteControl(kBackRed + i, 0);
}

} // extern "C"
