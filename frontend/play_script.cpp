// Scripted play: the script's reader, and its run in the host controller
// path. The input hook is called every field, port 0 first; the port-0 call
// is the script's clock: it logs the game's job pair when it changes, hashes
// the VRAM, carries out the commands that fall due and sets the buttons that
// both ports then report.
#include "frontend/play_script.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "frontend/settings_loop.h"
#include "game/core/frame_loop.h"
#include "game/core/course_install.h"
#include "game/core/game_words.h"
#include "game/core/race_init.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/race_control.h"
#include "game/race/race_laps.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/view_record.h"
#include "game/ui/menu_frame.h"
#include "nubo/host_os.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "nubo/pad.h"
#include "platform/hostpad.h"
#include "platform/presentation.h"
#include "platform/sdl3_common.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_software.h"

namespace {

// Names in the host input's bit order.
constexpr const char *kButtonNames[16] = {"l2",     "r2",  "l1", "r1", "triangle", "circle", "cross", "square",
                                          "select", "l3",  "r3", "start", "up",    "right",  "down",  "left"};
constexpr int32_t kFieldsMax = 1000000;       // any count of fields in a script
constexpr uint64_t kHashOffset = 1469598103934665603ull;   // 64-bit FNV-1a
constexpr uint64_t kHashPrime = 1099511628211ull;
constexpr int64_t kChainLimit = 1 << 22;      // links followed in one ordering table's chain

struct PlayState {
    PlayScript script;
    bool installed;
    int32_t step;          // the step running
    int32_t elapsed;       // fields the step has run, the late ones left out
    int32_t all;           // fields the step has run
    bool clocked;          // fields from a real clock, which can come late
    uint64_t last_field_us;
    uint64_t progress_us;  // when the last progress line was written
    int64_t field;         // fields since the first controller read
    uint32_t buttons[2];   // what the ports report this field
    bool job_seen;
    uint16_t job_mode, job_state;   // as last logged
    FILE *hashes;
    bool hashes_refused;   // logged once: no CPU rasterizer
    char capture_dir[4096];
    // The game's state as each frame half was last drawn (see
    // RememberDrawnState) and the VRAM line its picture starts at; the frame
    // being built, not yet drawn.
    char drawn_state[2][2048];
    int32_t drawn_y[2];
    char pending_state[2048];
    int32_t pending_half, pending_y;
    uint32_t pending_frame;
    int32_t start_speed[8], start_gear[8];   // each car's at the end of the frame before
    // The captures of the screens at rest (the script's "screens"): the
    // visit's number, the job pair and field it began with, the fields its
    // picture has stayed calm, whether it is captured, and the picture of
    // the field before (its bytes and size of a pixel).
    bool screens;
    int32_t screen_visit;
    uint16_t screen_mode, screen_state;
    int64_t screen_entered;
    int32_t screen_quiet;
    bool screen_captured;
    bool screen_moved;       // a change since the last capture of the job
    uint64_t screen_hashes[PLAY_SCREEN_REPEAT];   // the pictures of the last fields
    int32_t screen_hash_count;
    int32_t screen_stages;   // captures of the job since it was entered
    uint8_t *screen_last;
    size_t screen_last_size, screen_last_pixels;
    // A press on a screen at rest: what it did is logged once the screen is
    // left or PLAY_SCREEN_REACT fields have passed (the picture at the press
    // is kept to compare).
    bool press_pending;
    int64_t press_field;
    int32_t press_visit;
    uint32_t press_buttons;
    uint8_t *press_picture;
    size_t press_size, press_pixels, press_pixel_bytes;
};

PlayState g_play;

// ---- the reader ----

struct Reader {
    const char *at;    // the rest of the line
    const char *end;
};

// The next whitespace-separated word of the line; false at its end.
bool NextWord(Reader &r, char *word, size_t size) {
    while (r.at < r.end && isspace((unsigned char)*r.at)) ++r.at;
    if (r.at >= r.end) return false;
    size_t n = 0;
    while (r.at < r.end && !isspace((unsigned char)*r.at)) {
        if (n + 1 < size) word[n++] = *r.at;
        ++r.at;
    }
    word[n] = '\0';
    return true;
}

// A decimal count 1..kFieldsMax; -1 otherwise.
int32_t Count(const char *word) {
    int64_t v = 0;
    if (!*word) return -1;
    for (const char *c = word; *c; ++c) {
        if (*c < '0' || *c > '9') return -1;
        v = v * 10 + (*c - '0');
        if (v > kFieldsMax) return -1;
    }
    return v >= 1 ? (int32_t)v : -1;
}

bool Number(const char *word) {
    if (!*word) return false;
    for (const char *c = word; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// "M.S" with both parts 0..65535.
bool JobPair(const char *word, uint16_t *mode, uint16_t *state) {
    const char *dot = strchr(word, '.');
    if (!dot || dot == word || !dot[1]) return false;
    long parts[2] = {0, 0};
    const char *from[2] = {word, dot + 1};
    const char *to[2] = {dot, word + strlen(word)};
    for (int i = 0; i < 2; ++i) {
        for (const char *c = from[i]; c < to[i]; ++c) {
            if (*c < '0' || *c > '9') return false;
            parts[i] = parts[i] * 10 + (*c - '0');
            if (parts[i] > 65535) return false;
        }
    }
    *mode = (uint16_t)parts[0];
    *state = (uint16_t)parts[1];
    return true;
}

// A button word, "name" or "2:name"; false for an unknown one.
bool Button(const char *word, int32_t *port, uint32_t *bit) {
    *port = 0;
    if (word[0] == '2' && word[1] == ':') {
        *port = 1;
        word += 2;
    } else if (word[0] == '1' && word[1] == ':') {
        word += 2;
    }
    for (int32_t i = 0; i < 16; ++i) {
        if (strcmp(word, kButtonNames[i]) == 0) {
            *bit = 1u << i;
            return true;
        }
    }
    return false;
}

bool CaptureName(const char *word) {
    const size_t n = strlen(word);
    if (n == 0 || n >= PLAY_NAME_MAX) return false;
    for (const char *c = word; *c; ++c)
        if (!isalnum((unsigned char)*c) && *c != '-' && *c != '_') return false;
    return true;
}

struct Parse {
    PlayScript *script;
    char *error;
    size_t error_size;
    int32_t line;
};

bool Fail(Parse &p, const char *what, const char *word) {
    snprintf(p.error, p.error_size, "line %d: %s \"%s\"", (int)p.line, what, word);
    return false;
}

PlayStep *Add(Parse &p, PlayOp op) {
    if (p.script->count >= PLAY_STEPS_MAX) {
        snprintf(p.error, p.error_size, "line %d: more than %d steps", (int)p.line, PLAY_STEPS_MAX);
        return nullptr;
    }
    PlayStep *s = &p.script->steps[p.script->count++];
    *s = PlayStep{};
    s->op = op;
    s->line = p.line;
    return s;
}

// Button words up to the line's end; a last word that is a count goes to
// *count when count is given.
bool Buttons(Parse &p, Reader &r, uint32_t buttons[2], int32_t *count) {
    char word[64];
    while (NextWord(r, word, sizeof word)) {
        int32_t port;
        uint32_t bit;
        if (Button(word, &port, &bit)) {
            buttons[port] |= bit;
            p.script->ports[port] = true;
            continue;
        }
        const int32_t n = Count(word);
        char rest[64];
        Reader after = r;
        if (count && n > 0 && !NextWord(after, rest, sizeof rest)) {
            *count = n;
            return true;
        }
        return Fail(p, Number(word) ? "bad count" : "unknown button", word);
    }
    return true;
}

bool Line(Parse &p, Reader r) {
    char word[64];
    if (!NextWord(r, word, sizeof word)) return true;
    if (strcmp(word, "wait") == 0) {
        char n[64] = "";
        if (!NextWord(r, n, sizeof n) || Count(n) < 0) return Fail(p, "wait needs a count of fields, not", n);
        PlayStep *s = Add(p, PLAY_HOLD);
        if (!s) return false;
        s->fields = Count(n);
    } else if (strcmp(word, "press") == 0 || strcmp(word, "hold") == 0) {
        const bool press = word[0] == 'p';
        uint32_t buttons[2] = {0, 0};
        int32_t count = 0;
        if (!Buttons(p, r, buttons, press ? nullptr : &count)) return false;
        if (!buttons[0] && !buttons[1]) return Fail(p, "no button after", word);
        if (!press && count == 0) return Fail(p, "hold needs a count of fields after its buttons", "");
        PlayStep *s = Add(p, PLAY_HOLD);
        if (!s) return false;
        s->buttons[0] = buttons[0];
        s->buttons[1] = buttons[1];
        s->fields = press ? PLAY_PRESS_FIELDS : count;
        if (press) {
            PlayStep *up = Add(p, PLAY_HOLD);
            if (!up) return false;
            up->fields = PLAY_PRESS_FIELDS;
        }
    } else if (strcmp(word, "until") == 0) {
        char pair[64] = "";
        uint16_t mode = 0, state = 0;
        const bool race = NextWord(r, pair, sizeof pair) && strcmp(pair, "race") == 0;
        if (race && (!NextWord(r, pair, sizeof pair) || !JobPair(pair, &mode, &state)))
            return Fail(p, "until race needs a phase and frame PHASE.FRAME, not", pair);
        if (!race && !JobPair(pair, &mode, &state)) return Fail(p, "until needs a job pair MODE.STATE, not", pair);
        PlayStep *s = Add(p, PLAY_UNTIL);
        if (!s) return false;
        s->race = race;
        s->mode = mode;
        s->state = state;
        s->fields = PLAY_UNTIL_FIELDS;
        Reader peek = r;
        char n[64];
        if (NextWord(peek, n, sizeof n) && n[0] >= '0' && n[0] <= '9') {
            if (Count(n) < 0) return Fail(p, "bad count", n);
            s->fields = Count(n);
            r = peek;
        }
        // "every K" at the end: the buttons pressed again and again, down
        // for the first half of every K fields.
        const char *every = strstr(r.at, " every ");
        Reader buttons = r, rest = r;
        if (every && every < r.end) {
            buttons.end = every;
            rest.at = every + 7;
            char k[64] = "";
            if (!NextWord(rest, k, sizeof k) || Count(k) < 2) return Fail(p, "every needs a count of fields, not", k);
            s->every = Count(k);
        } else {
            rest.at = rest.end;
        }
        if (!Buttons(p, buttons, s->buttons, nullptr)) return false;
        if (s->every && !s->buttons[0] && !s->buttons[1]) return Fail(p, "no button before", "every");
        r = rest;
    } else if (strcmp(word, "capture") == 0) {
        char name[64] = "";
        if (!NextWord(r, name, sizeof name) || !CaptureName(name))
            return Fail(p, "capture needs a name of letters, digits, '-' and '_', not", name);
        PlayStep *s = Add(p, PLAY_CAPTURE);
        if (!s) return false;
        snprintf(s->name, sizeof s->name, "%s", name);
    } else if (strcmp(word, "settings") == 0) {
        int32_t keys[PLAY_KEYS_MAX], count = 0;
        while (NextWord(r, word, sizeof word)) {
            const int32_t scancode = settings_script_scancode(word);
            if (scancode < 0) return Fail(p, "unknown key", word);
            if (count == PLAY_KEYS_MAX) return Fail(p, "more than 16 keys at", word);
            keys[count++] = scancode;
        }
        if (count == 0) return Fail(p, "no key after", "settings");
        PlayStep *s = Add(p, PLAY_SETTINGS);
        if (!s) return false;
        memcpy(s->keys, keys, sizeof keys);
        s->fields = count;
    } else if (strcmp(word, "screens") == 0) {
        if (!Add(p, PLAY_SCREENS)) return false;
    } else if (strcmp(word, "quit") == 0) {
        if (!Add(p, PLAY_QUIT)) return false;
    } else {
        return Fail(p, "unknown command", word);
    }
    if (NextWord(r, word, sizeof word)) return Fail(p, "unexpected", word);
    return true;
}

// ---- the run ----

void LogJob() {
    if (g_play.job_seen && job_mode == g_play.job_mode && job_state == g_play.job_state) return;
    g_play.job_seen = true;
    g_play.job_mode = job_mode;
    g_play.job_state = job_state;
    log_printf("play: field %lld job %u.%u\n", (long long)g_play.field, (unsigned)job_mode, (unsigned)job_state);
}

void HashVram() {
    if (!g_play.hashes) return;
    if (!VideoCpuMode()) {
        if (!g_play.hashes_refused) log_printf("KV7_FRAME_HASHES: the VRAM is hashed with the CPU rasterizer only\n");
        g_play.hashes_refused = true;
        return;
    }
    // FNV-1a over 64-bit words (four pixels each): a quarter of the steps of
    // the pixel by pixel hash, which the long scripted runs feel.
    const uint8_t *vram = (const uint8_t *)Software_GetVram();
    uint64_t h = kHashOffset;
    const size_t words = (size_t)SOFTWARE_VRAM_WIDTH * SOFTWARE_VRAM_HEIGHT * sizeof(uint16_t) / sizeof(uint64_t);
    for (size_t i = 0; i < words; ++i) {
        uint64_t w;
        memcpy(&w, vram + i * sizeof w, sizeof w);
        h = (h ^ w) * kHashPrime;
    }
    fprintf(g_play.hashes, "%lld %016llx\n", (long long)g_play.field, (unsigned long long)h);
}

// The band car `i` of the race is drawn in by the full-screen view whose
// camera the view record holds as the frame was built: the viewed car whole
// (near) unless the in-car view hides it; the others by D = |dx| + |dz| from
// the camera against detail row 0's limits, none behind the camera.
// In the rear-view mirror (its camera turned back, detail row 1) the other
// cars only.
int32_t CarBand(const car_record *c, int32_t i, bool mirror) {
    if (c->absent == -1 || (mirror && i == 0)) return 0;
    if (i == 0) return c->flags & CAR_FLAG_IN_CAR_VIEW ? 0 : 1;
    const view_record_t &v = view_record;
    const int64_t dx = (int32_t)(uint32_t)((int64_t)c->quarter_x - v.position.x) >> 2;
    const int64_t dz = (int32_t)(uint32_t)((int64_t)c->quarter_z - v.position.z) >> 2;
    const MATRIX &m = mirror ? mirror_camera_matrix : v.camera_matrix;
    if (m.m[2][0] * dx + m.m[2][2] * dz < 0) return 0;
    const int64_t d = (dx < 0 ? -dx : dx) + (dz < 0 ? -dz : dz);
    const int16_t *limit = car_band_limits[mirror ? 1 : 0];
    return d < limit[0] ? 1 : d < limit[1] ? 2 : d < limit[2] ? 3 : 0;
}

// The game's state at a capture, into the text file beside its picture: what
// the checks that read a race off the picture compute their expectations from.
// One record a line, a word then numbers: the job; the race's kind, phase,
// frame and car count; the job's frame counter (the start signal's count);
// whether the race is paused, the pause panel's row and the fade word guarding
// START; the split display's timer (above 0 while the time attack shows a split
// time mid-screen); the course and its lamps word; the race introduction's
// kind, step and end step, the racing team and the course's class; the link
// side, the mirror's slide, the race time, the frame's drawing packets; the
// menus' backdrop: whether its 3D scene is drawn, the kind its running script
// shows (-1 none) and the script's row; the race's laps, each lap's time (-1
// not run) and the best lap's time; the random generator's state (a replay
// repeats the race's random choices only while it agrees); and per racing car
// its package file, whether the in-car view hides it, its place, laps, speed,
// gear and segment, then the speed and gear it had when the frame began (the
// HUD draws them before the cars move), the band the full-screen view draws it
// in (0 lamps only or not drawn, 1 near, 2 mid, 3 far), its wheels' steer,
// whether its brake lamps are asked for, and the band of the rear-view mirror
// (when it is drawn).
// `next` says the frame is a new one: its cars' speeds and gears are kept as
// the next frame's starting ones.
void FormatState(char *out, size_t size, bool next) {
    size_t n = 0;
    auto put = [&](const char *format, auto... values) {
        if (n < size) n += (size_t)snprintf(out + n, size - n, format, values...);
    };
    put("job %u %u\n", (unsigned)job_mode, (unsigned)job_state);
    put("race %d %d %d %d\n", (int)GameModeType, (int)race_phase, (int)ScreenFrame, (int)NumCars);
    put("start %d\n", (int)ModeFrame);
    put("pause %d %d %d\n", (int)race_paused, (int)pause_choice, (int)screen_fade);
    put("split %d\n", (int)split_display.timer);
    put("course %d %d\n", (int)CourseIndex, (int)course_class_flag);
    put("intro %d %d %d %d %d\n", (int)race_intro.kind, (int)race_intro.step, (int)race_intro.end_step,
        (int)SelectedTeamIndex, CourseIndex >= 0 && CourseIndex < COURSES ? (int)course_class_table[CourseIndex] : -1);
    put("link %d\nmirror %d\ntime %d\n", (int)link_side, (int)mirror_offset, (int)TotalRaceTime);
    // The packets of the frame's two ordering tables (the chains run from
    // the farthest entry to the end marker).
    int64_t packets = 0;
    for (int t = 0; t < 2 && cur_frame; ++t) {
        const P_TAG *p = &cur_frame->ot[t][OT_FIRST];
        for (int64_t k = 0; p && !isendprim(p) && k < kChainLimit; ++k, p = (const P_TAG *)getaddr(p))
            packets += p->count > 0 ? 1 : 0;
    }
    put("packets %lld\n", (long long)packets);
    const BackdropScript &script = menu_backdrop.scripts[menu_backdrop.selector & 1];
    put("backdrop %d %d %d\n", (int)menu_scene, (int)script.kind, (int)script.row);
    put("laps %d", (int)NumLaps);
    for (int i = 0; i < RACE_LAPS; ++i) put(" %d", (int)lap_times[i]);
    put("\nbest %d\n", (int)best_lap_time);
    put("rand %08x\n", (unsigned)Nubo_GetRandSeed());
    const int32_t cars = NumCars < 8 ? NumCars : 8;
    for (int32_t i = 0; i < cars; ++i) {
        const car_record *c = race_cars[i];
        if (!c) continue;
        const int32_t slot = (c->model_set >> 1) & 3;
        const int16_t brake = c->flags & CAR_FLAG_PLAYER_DRIVEN ? c->driver.controlled.brake : c->driver.cpu.braking;
        put("car %d %d %d %d %d %d %d %d %d %d %d %d %d %d\n", (int)i, (int)car_spec_files[slot],
            (c->flags & CAR_FLAG_IN_CAR_VIEW) ? 1 : 0, (int)c->place, (int)c->lap_count, (int)c->speed, (int)c->gear,
            (int)c->segment, (int)g_play.start_speed[i], (int)g_play.start_gear[i], (int)CarBand(c, i, false),
            (int)c->wheel_steer, brake > 0 ? 1 : 0, (int)CarBand(c, i, true));
    }
    for (int32_t i = 0; next && i < cars; ++i)
        if (race_cars[i]) g_play.start_speed[i] = race_cars[i]->speed, g_play.start_gear[i] = race_cars[i]->gear;
}

// Each field's controller read comes while the game waits for the field
// that ends its frame: the frame is built and its half is drawn after the
// wait. The state is kept for the frame being built, and once the next
// frame has begun, as the state of the half it was drawn into, so that a
// capture describes the picture on display, whichever half that is.
void RememberDrawnState() {
    if (!g_play.capture_dir[0] || !cur_frame) return;
    if (g_play.pending_state[0] && g_play.pending_frame == (uint32_t)frame_count) return;
    if (g_play.pending_state[0]) {
        memcpy(g_play.drawn_state[g_play.pending_half], g_play.pending_state, sizeof g_play.pending_state);
        g_play.drawn_y[g_play.pending_half] = g_play.pending_y;
    }
    FormatState(g_play.pending_state, sizeof g_play.pending_state, true);
    g_play.pending_half = (int32_t)(frame_half & 1u);
    g_play.pending_y = cur_frame->draw_env.clip.y;
    g_play.pending_frame = (uint32_t)frame_count;
}

void CaptureState(const char *png) {
    char path[4200];
    snprintf(path, sizeof path, "%.*s.txt", (int)(strlen(png) - 4), png);
    FILE *f = fopen(path, "w");
    if (!f) {
        log_printf("play: cannot write the capture's state %s\n", path);
        return;
    }
    int32_t x = 0, y = -1, w = 0, h = 0, rgb24 = 0;
    DisplayGetArea(&x, &y, &w, &h, &rgb24);
    const char *state = nullptr;
    for (int half = 0; half < 2; ++half)
        if (g_play.drawn_state[half][0] && g_play.drawn_y[half] == y) state = g_play.drawn_state[half];
    char now[sizeof g_play.drawn_state[0]];
    if (!state) {
        FormatState(now, sizeof now, false);
        state = now;
    }
    fputs(state, f);
    fclose(f);
}

// A capture of the displayed picture as `name`.png, and its state beside it
// (`line` is the script's line, for the message when it cannot be written).
void CaptureAs(const char *name, int32_t line) {
    int32_t w = 0, h = 0;
    uint8_t *rgb = CaptureDisplayedPicture(&w, &h);
    char path[4200];
    snprintf(path, sizeof path, "%s%s.png", g_play.capture_dir, name);
    if (!rgb || !stbi_write_png(path, w, h, 3, rgb, w * 3))
        log_printf("play: line %d: cannot write the capture %s\n", (int)line, path);
    else
        log_printf("play: field %lld capture %s %dx%d\n", (long long)g_play.field, path, (int)w, (int)h);
    free(rgb);
    CaptureState(path);
}

void Capture(const PlayStep &s) { CaptureAs(s.name, s.line); }

// ---- the screens at rest ----

// The displayed picture's bytes into `out` (grown as needed): the display
// area's VRAM words under the CPU rasterizer, otherwise the picture read
// back (a pixel of 3 bytes). False when there is none.
bool ScreenPicture(uint8_t **out, size_t *size, size_t *pixels, size_t *pixel_bytes) {
    if (VideoCpuMode()) {
        int32_t x = 0, y = 0, w = 0, h = 0, rgb24 = 0;
        DisplayGetArea(&x, &y, &w, &h, &rgb24);
        const int32_t words = rgb24 ? w * 3 / 2 : w;
        if (x < 0 || y < 0 || words <= 0 || h <= 0 || x + words > SOFTWARE_VRAM_WIDTH ||
            y + h > SOFTWARE_VRAM_HEIGHT)
            return false;
        const size_t need = (size_t)words * h * 2;
        if (*size < need) {
            uint8_t *bigger = (uint8_t *)realloc(*out, need);
            if (!bigger) return false;
            *out = bigger;
            *size = need;
        }
        const uint16_t *vram = Software_GetVram();
        for (int32_t r = 0; r < h; ++r)
            memcpy(*out + (size_t)r * words * 2, vram + (size_t)(y + r) * SOFTWARE_VRAM_WIDTH + x, (size_t)words * 2);
        *pixels = (size_t)words * h;
        *pixel_bytes = 2;
        return true;
    }
    int32_t w = 0, h = 0;
    uint8_t *rgb = CaptureDisplayedPicture(&w, &h);
    if (!rgb) return false;
    free(*out);
    *out = rgb;
    *size = *pixels = (size_t)w * h;
    *size *= 3;
    *pixel_bytes = 3;
    return true;
}

void ScreenCapture(bool rested) {
    char name[PLAY_NAME_MAX];
    snprintf(name, sizeof name, "screen-%03d-%u_%u", (int)g_play.screen_visit, (unsigned)g_play.screen_mode,
             (unsigned)g_play.screen_state);
    log_printf("play: field %lld screen %d job %u.%u %s\n", (long long)g_play.field, (int)g_play.screen_visit,
               (unsigned)g_play.screen_mode, (unsigned)g_play.screen_state, rested ? "at rest" : "not at rest");
    CaptureAs(name, 0);
    g_play.screen_captured = true;
    g_play.screen_moved = false;
    ++g_play.screen_stages;
}

// Whether the menus' frame is still opening or changing its title, or the
// background colour blending: the screen is not ready for a player yet.
bool MenuFrameMoving() {
    const int16_t state = menu_frame_state.state;
    return (state != 0 && state != 3) || screen_transition.state == TRANSITION_BLENDING;
}

// The names of the buttons of `bits`, joined by '+'.
void ButtonNames(uint32_t bits, char *out, size_t size) {
    size_t n = 0;
    out[0] = '\0';
    for (int32_t i = 0; i < 16; ++i)
        if (bits & (1u << i) && n < size) n += (size_t)snprintf(out + n, size - n, "%s%s", n ? "+" : "", kButtonNames[i]);
}

// What the pending press did: the job changed, or how many pixels of the
// picture differ from the picture at the press.
void PressReport(bool left) {
    if (!g_play.press_pending) return;
    g_play.press_pending = false;
    char names[128];
    ButtonNames(g_play.press_buttons, names, sizeof names);
    if (left) {
        log_printf("play: field %lld press %s on screen %d: job changed\n", (long long)g_play.press_field, names,
                   (int)g_play.press_visit);
        return;
    }
    size_t changed = 0;
    if (g_play.screen_last_pixels != g_play.press_pixels) {
        changed = g_play.press_pixels;
    } else {
        const size_t b = g_play.press_pixel_bytes;
        for (size_t i = 0; i < g_play.press_pixels; ++i)
            changed += memcmp(g_play.press_picture + i * b, g_play.screen_last + i * b, b) != 0;
    }
    log_printf("play: field %lld press %s on screen %d: %zu pixels changed\n", (long long)g_play.press_field, names,
               (int)g_play.press_visit, changed);
}

// A press begins (the buttons of port 1): on a screen captured at rest, the
// picture now is kept to tell what the press did.
void ScreenPress(uint32_t buttons) {
    if (!g_play.screens || !buttons) return;
    PressReport(false);
    if (!g_play.screen_captured) return;
    if (!ScreenPicture(&g_play.press_picture, &g_play.press_size, &g_play.press_pixels, &g_play.press_pixel_bytes))
        return;
    g_play.press_pending = true;
    g_play.press_field = g_play.field;
    g_play.press_visit = g_play.screen_visit;
    g_play.press_buttons = buttons;
}

// A new visit: the job pair the game is at from this field.
void ScreenEntered() {
    PressReport(true);
    if (g_play.screen_visit > 0 && !g_play.screen_captured)
        log_printf("play: field %lld screen %d job %u.%u left before rest\n", (long long)g_play.field,
                   (int)g_play.screen_visit, (unsigned)g_play.screen_mode, (unsigned)g_play.screen_state);
    ++g_play.screen_visit;
    g_play.screen_mode = job_mode;
    g_play.screen_state = job_state;
    g_play.screen_entered = g_play.field;
    g_play.screen_quiet = 0;
    g_play.screen_captured = false;
    g_play.screen_moved = false;
    g_play.screen_stages = 0;
    g_play.screen_last_pixels = 0;
    g_play.screen_hash_count = 0;
}

// Whether the picture (its hash) was on display in one of the last
// PLAY_SCREEN_REPEAT fields watched: a still picture, or one that an
// animation in place (a pulse, a blink, a turn) brings back; a wipe, a
// slide or a fade never shows the same picture twice. The hash is kept.
bool ScreenRepeats(const uint8_t *picture, size_t bytes) {
    uint64_t h = kHashOffset;
    for (size_t i = 0; i < bytes; ++i) h = (h ^ picture[i]) * kHashPrime;
    const int32_t n = g_play.screen_hash_count < PLAY_SCREEN_REPEAT ? g_play.screen_hash_count : PLAY_SCREEN_REPEAT;
    bool seen = false;
    for (int32_t i = 0; i < n && !seen; ++i) seen = g_play.screen_hashes[i] == h;
    g_play.screen_hashes[g_play.screen_hash_count++ % PLAY_SCREEN_REPEAT] = h;
    return seen;
}

// Each field while screens are captured: a new visit at a change of job;
// the picture compared with the field before's, a capture once it is at
// rest, and again (as a visit of its own, up to PLAY_SCREEN_STAGES a job)
// each time it has changed and come to rest once more: a page turned, a
// panel opened. The picture is read back every fourth field only where that
// costs a GPU read.
void ScreenWatch() {
    if (!g_play.screens) return;
    if (job_mode != g_play.screen_mode || job_state != g_play.screen_state) ScreenEntered();
    const int64_t since = g_play.field - g_play.screen_entered;
    if (!g_play.screen_captured && since >= PLAY_SCREEN_LATEST) ScreenCapture(false);
    const int32_t step = VideoCpuMode() ? 1 : 4;
    if (since % step != 0) return;
    static uint8_t *now = nullptr;
    static size_t now_size = 0;
    size_t pixels = 0, pixel_bytes = 0;
    if (!ScreenPicture(&now, &now_size, &pixels, &pixel_bytes)) {
        g_play.screen_quiet = 0;
        g_play.screen_last_pixels = 0;
        return;
    }
    bool calm = false;
    if (g_play.screen_last_pixels == pixels) {
        size_t changed = 0;
        for (size_t i = 0; i < pixels; ++i)
            changed += memcmp(now + i * pixel_bytes, g_play.screen_last + i * pixel_bytes, pixel_bytes) != 0;
        calm = changed <= PLAY_SCREEN_CALM;
    }
    g_play.screen_quiet = calm && !MenuFrameMoving() ? g_play.screen_quiet + step : 0;
    if (!calm) g_play.screen_moved = true;
    const bool repeats = ScreenRepeats(now, pixels * pixel_bytes);
    if (g_play.screen_last_size < now_size) {
        uint8_t *bigger = (uint8_t *)realloc(g_play.screen_last, now_size);
        if (!bigger) return;
        g_play.screen_last = bigger;
        g_play.screen_last_size = now_size;
    }
    memcpy(g_play.screen_last, now, pixels * pixel_bytes);
    g_play.screen_last_pixels = pixels;
    if (g_play.press_pending && g_play.field - g_play.press_field >= PLAY_SCREEN_REACT) PressReport(false);
    if (g_play.screen_quiet < PLAY_SCREEN_REST || !repeats) return;
    if (!g_play.screen_captured) {
        ScreenCapture(true);
    } else if (g_play.screen_moved && g_play.screen_stages < PLAY_SCREEN_STAGES) {
        ++g_play.screen_visit;
        ScreenCapture(true);
    }
}

uint64_t HostNowUs() { return SDL_GetTicksNS() / 1000u; }

uint64_t (*g_now_us)(void) = HostNowUs;

// The progress line, while the script has steps left: every
// PLAY_PROGRESS_FIELDS fields, and on a machine too slow for that many in
// PLAY_PROGRESS_US, at the first field after it.
void LogProgress() {
    if (g_play.step >= g_play.script.count) return;
    const uint64_t now = g_now_us();
    if (g_play.field % PLAY_PROGRESS_FIELDS != 0 && now - g_play.progress_us < PLAY_PROGRESS_US) return;
    g_play.progress_us = now;
    log_printf("play: field %lld\n", (long long)g_play.field);
}

// Whether this field counts in the running step's fields: not one that the
// clock hands over right after another, which the game was behind on.
bool FieldCounts() {
    if (g_play.field == 1) g_play.clocked = !Nubo_IsVideoClock();
    const uint64_t now = g_now_us();
    const bool late = g_play.clocked && g_play.field > 1 && now - g_play.last_field_us < PLAY_LATE_GAP_US;
    g_play.last_field_us = now;
    return !late;
}

// Whether the running step has lasted `fields`: that many fields that
// count, or the slow limit of all fields.
bool Lasted(int32_t fields) {
    return g_play.elapsed >= fields || (int64_t)g_play.all >= (int64_t)fields * PLAY_SLOW_FACTOR;
}

void NextStep() {
    g_play.elapsed = 0;
    g_play.all = 0;
    ++g_play.step;
}

// Runs the steps that fall due this field and sets the ports' buttons.
void Step() {
    g_play.buttons[0] = g_play.buttons[1] = 0;
    const bool counts = FieldCounts();
    while (g_play.step < g_play.script.count) {
        const PlayStep &s = g_play.script.steps[g_play.step];
        switch (s.op) {
        case PLAY_CAPTURE:
            Capture(s);
            ++g_play.step;
            continue;
        case PLAY_SETTINGS:
            if (!settings_script_add(s.keys, s.fields, PLAY_SETTINGS_GAP)) {
                log_printf("play: line %d: the settings menu takes no keys in this run\n", (int)s.line);
                Nubo_OsExit(3);
                return;
            }
            log_printf("play: field %lld settings keys from the next present\n", (long long)g_play.field);
            ++g_play.step;
            continue;
        case PLAY_SCREENS:
            if (!g_play.screens) {
                g_play.screens = true;
                g_play.screen_visit = 0;
                ScreenEntered();
            }
            ++g_play.step;
            continue;
        case PLAY_QUIT:
            log_printf("play: field %lld quit\n", (long long)g_play.field);
            g_play.step = g_play.script.count;
            Nubo_VideoRequestQuit();
            return;
        case PLAY_UNTIL:
            if (s.race ? race_phase == s.mode && ModeFrame >= s.state
                       : job_mode == s.mode && job_state == s.state) {
                NextStep();
                continue;
            }
            if (Lasted(s.fields)) {
                if (s.race)
                    log_printf("play: line %d: race phase %u frame %u not reached in %d fields; the race is at "
                               "phase %d frame %d\n",
                               (int)s.line, (unsigned)s.mode, (unsigned)s.state, (int)s.fields, (int)race_phase,
                               (int)ModeFrame);
                else
                    log_printf("play: line %d: job %u.%u not reached in %d fields; the game is at job %u.%u\n",
                               (int)s.line, (unsigned)s.mode, (unsigned)s.state, (int)s.fields, (unsigned)job_mode,
                               (unsigned)job_state);
                Nubo_OsExit(3);
                return;
            }
            break;
        case PLAY_HOLD:
            if (Lasted(s.fields)) {
                NextStep();
                continue;
            }
            if (g_play.all == 0) ScreenPress(s.buttons[0]);
            break;
        }
        const bool up = s.every && g_play.elapsed % s.every >= s.every / 2;
        g_play.elapsed += counts;
        ++g_play.all;
        g_play.buttons[0] = up ? 0 : s.buttons[0];
        g_play.buttons[1] = up ? 0 : s.buttons[1];
        return;
    }
}

bool InputHook(int32_t port, PadHostInput *input) {
    if (port == 0) {
        ++g_play.field;
        RememberDrawnState();
        LogJob();
        HashVram();
        ScreenWatch();
        Step();
        LogProgress();
    }
    if (port < 0 || port > 1 || !g_play.script.ports[port]) return false;
    input->buttons |= g_play.buttons[port];
    return true;
}

// At the process's end (Nubo_OsExit flushes only the standard streams).
void CloseHashes(void) {
    if (g_play.hashes) fclose(g_play.hashes);
    g_play.hashes = nullptr;
}

bool ReadText(const char *path, char **text) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    size_t size = 0, cap = 4096;
    char *buffer = (char *)malloc(cap + 1);
    for (size_t n; buffer && (n = fread(buffer + size, 1, cap - size, f)) > 0;) {
        size += n;
        if (size == cap) {
            char *bigger = cap < (1u << 20) ? (char *)realloc(buffer, cap * 2 + 1) : nullptr;
            if (!bigger) {
                free(buffer);
                buffer = nullptr;
                break;
            }
            buffer = bigger;
            cap *= 2;
        }
    }
    const bool ok = buffer && !ferror(f);
    fclose(f);
    if (!ok) {
        free(buffer);
        return false;
    }
    buffer[size] = '\0';
    *text = buffer;
    return true;
}

} // namespace

int32_t play_script_parse(const char *text, PlayScript *script, char *error, size_t error_size) {
    *script = PlayScript{};
    if (error_size) error[0] = '\0';
    Parse p = {script, error, error_size, 0};
    const char *at = text;
    while (*at) {
        ++p.line;
        const char *eol = strchr(at, '\n');
        const char *end = eol ? eol : at + strlen(at);
        const char *hash = (const char *)memchr(at, '#', (size_t)(end - at));
        if (!Line(p, Reader{at, hash ? hash : end})) return -1;
        if (!eol) break;
        at = eol + 1;
    }
    return 0;
}

void play_script_set_clock(uint64_t (*now_us)(void)) { g_now_us = now_us ? now_us : HostNowUs; }

int32_t play_script_has_settings(void) {
    if (!g_play.installed) return 0;
    for (int32_t i = 0; i < g_play.script.count; ++i)
        if (g_play.script.steps[i].op == PLAY_SETTINGS) return 1;
    return 0;
}

int32_t play_script_install(void) {
    const char *path = getenv("KV7_PAD_SCRIPT");
    const char *hashes = getenv("KV7_FRAME_HASHES");
    const bool scripted = path && path[0], hashed = hashes && hashes[0];
    if (!scripted && !hashed) return 0;
    if (scripted) {
        char *text = nullptr;
        if (!ReadText(path, &text)) {
            log_printf("KV7_PAD_SCRIPT: cannot read %s\n", path);
            return -1;
        }
        char error[256];
        const int32_t parsed = play_script_parse(text, &g_play.script, error, sizeof error);
        free(text);
        if (parsed != 0) {
            log_printf("KV7_PAD_SCRIPT: %s: %s\n", path, error);
            return -1;
        }
    }
    if (hashed) {
        g_play.hashes = fopen(hashes, "w");
        if (!g_play.hashes) {
            log_printf("KV7_FRAME_HASHES: cannot write %s\n", hashes);
            return -1;
        }
        Nubo_OsAtShutdown(CloseHashes);
    }
    const char *dir = getenv("KV7_CAPTURE_DIR");
    if (dir && dir[0])
        snprintf(g_play.capture_dir, sizeof g_play.capture_dir, "%s%s", dir, dir[strlen(dir) - 1] == '/' ? "" : "/");
    g_play.step = g_play.elapsed = g_play.all = 0;
    g_play.field = 0;
    g_play.progress_us = g_now_us();
    g_play.job_seen = false;
    g_play.screens = false;
    g_play.press_pending = false;
    g_play.drawn_state[0][0] = g_play.drawn_state[1][0] = g_play.pending_state[0] = 0;
    if (!g_play.installed) HostPadSetInputHook(InputHook);
    g_play.installed = true;
    return 0;
}
