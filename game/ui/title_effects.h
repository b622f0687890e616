// The title screens' effects: the drifting stars with their brightness fade,
// the jittering mode banner, colour fades of a base colour, the fade ramps,
// the backdrop's resets to its all-shown and its banner states, and the
// opening's light colours. Their callers drive them once a frame.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TITLE_STARS = 24,
    STAR_ACTIVE = 1,            /* bit 0 of a star's flags */
    STAR_GROW = 0,
    STAR_SETTLE = 1,
    STAR_HOLD = 2,
    STAR_FADE = 3,
    STAR_HOLD_FRAMES = 50,
    STAR_HEIGHT = 48,           /* pixels, centred on the star's y */
    STAR_EFFECT_SLOT = 75,      /* the stars' draw mode opens them here */
    STAR_CAP_SLOT = 70,
    BANNER_SLOT = 10,
    FADE_RAMP_FULL = 4096,
};

/* One streak of light (32 bytes). */
typedef struct TitleStar {
    int32_t flags;              /* bit 0 active */
    int32_t phase;              /* STAR_GROW .. STAR_FADE */
    int32_t hold;               /* frames left to hold */
    int16_t x, y;
    uint8_t colour[4];          /* r, g, b, spare */
    int16_t target;             /* the length it runs to */
    int16_t shape;              /* 2, 4, 6 or 8: picks the cap's texture */
    int16_t length;
    int16_t brightness;         /* 256 full; falls while fading */
    int16_t speed;
    int16_t age;                /* steps taken */
} TitleStar;

/* The stars' common brightness ramp and the spawn countdown (44 bytes). */
typedef struct StarState {
    int32_t steps;              /* the ramp's length */
    int32_t left;               /* steps still to go */
    int32_t start, end;
    int32_t countdown;          /* frames to the next pair */
    int32_t jitter;             /* the banner's jitter counter */
    int32_t level;              /* 24: the current brightness of every star, 256 full */
    int32_t spare[4];
} StarState;

/* The stars live in the particle record that replays keep (ParticleSystem):
   the star state, then the 24 stars. */
typedef struct TitleParticles {
    StarState head;
    TitleStar stars[TITLE_STARS];
} TitleParticles;

/* The colour fade_rgb_level fades and its result (r, g, b). */
extern uint8_t fade_base_colour[3];
extern uint8_t fade_colour[3];

/* The stars' brightness ramps from start to end over `steps` frames; with
   no steps it is `start` at once. */
void set_star_fade(int32_t steps, int32_t start, int32_t end);
/* One frame of the stars: the ramp, new pairs when the countdown runs out,
   then every active star stepped and drawn. */
void update_stars(void);
void step_star(int32_t n);
void draw_star(int32_t n);
/* The banner of the backdrop's banner kind, four times with random offsets
   in two passes; kinds outside the table draw nothing. */
void draw_jitter_text(void);
/* fade_colour = fade_base_colour x level / 255 x the backdrop's brightness
   multiplier / 256; returns it as 0x00BBGGRR. */
uint32_t fade_rgb_level(int32_t level);
/* One step of a ramp: the value in the low half, the step still running in
   the high half (0 once an end is reached). fade_ramp_4096 raises `high` by
   a positive step up to 4096 or lowers `low` by a negative one down to 0;
   fade_ramp_step moves one value between 0 and 4096; fade_ramp_to between 0
   and limit. */
int32_t fade_ramp_4096(int32_t low, int32_t high, int32_t step);
int32_t fade_ramp_step(int32_t value, int32_t step);
int32_t fade_ramp_to(int32_t value, int32_t step, int32_t limit);
/* Puts the title backdrop in its all-shown state (see the source). */
void reset_title_effects(void);
/* The banner state of the epilogue (0), the options (1) and the music
   player (2): the logo hidden, the banner flashing in, the stars on. */
void start_logo_effects(int32_t kind);
/* The opening's light colour matrix and background colour for angle. */
void set_opening_light(int32_t angle);

#ifdef __cplusplus
}

/* The particle record seen as the stars (views of ParticleSystem). */
extern StarState &star_state;
extern TitleStar (&title_stars)[TITLE_STARS];

static_assert(sizeof(TitleStar) == 32, "star record");
static_assert(sizeof(StarState) == 44 && offsetof(StarState, level) == 24, "star state");
#endif
