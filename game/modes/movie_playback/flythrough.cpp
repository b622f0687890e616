// The course fly-through (job 2.7): a camera flies along the loaded course,
// three segments behind a path point that it chases, drawn into a letterbox
// band; the screen fades in, the XA music and the text start at frame 100
// (captions in the Japanese layout, a text roll in the other), and the
// screen fades out at frame 1,800 or on Start, then the movie job plays the
// second movie. The state lives in the movie module's record.
#include "game/modes/movie_playback/flythrough.h"

#include <stdint.h>
#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/core/key_interp.h"
#include "game/core/race_init.h"
#include "game/game_globals.h"
#include "game/modes/modes.h"
#include "game/modes/movie_playback/movie_playback.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/course_backdrop.h"
#include "game/render3d/course_render.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/afterimage.h"
#include "game/ui/prim2d.h"
#include "nubo/libgte.h"
#include "nubo/nubo_log.h"
#include "sdk/libgpu.h"

namespace {

constexpr uint16_t kMovieJob = 0x0203;
constexpr int32_t kSecondMovie = 1;
constexpr int32_t kWarmUpEnd = 4;           // the step that switches the display on
constexpr int32_t kRunning = 5;
constexpr int32_t kPathSteps = 16;          // path steps of the set-up
constexpr int32_t kModelDetail = 5;
constexpr int32_t kFollowerHeight = -96;
constexpr int32_t kFadeStep = 4;
constexpr int32_t kFadeFull = 255;
constexpr int32_t kFadePage = 0x45;         // subtractive: towards black
constexpr int32_t kSkipMusicFrames60 = 26, kSkipMusicFrames50 = 21;
constexpr int32_t kLanguages = 5, kTeams = 4;

// Captions: they brighten by 9 a step up to 160, stay for 134 frames and
// dim by 10 a step, the next one starting 150 frames into the hold.
constexpr int32_t kCaptionLast = FLYTHROUGH_CAPTIONS - 1;
constexpr int32_t kCaptionRise = 9, kCaptionFall = 10;
constexpr int32_t kCaptionFull = 160;
constexpr int32_t kCaptionHold = 133, kCaptionNext = 149;
constexpr int32_t kCaptionY = 100, kCaptionHeight = 15;
constexpr int32_t kCaptionClut = 0x7014;

// The texture pages of the captions and the text (lines 0..30 on the
// first, 31..61 on the second).
constexpr int32_t kTextPages[2] = {0x35, 0x36};
constexpr int32_t kLinesPerPage = 31;
constexpr int32_t kLineHeight = 8;
constexpr int32_t kLineLeft = 32, kLineRight = 287;
constexpr int32_t kTextClut = 0x7F94;

// The letterbox band and the screen.
constexpr int32_t kScreenWidth = 320;
constexpr int32_t kBandTop = 40, kBandHeight = 160;
constexpr int32_t kLowBandTop = 80, kLowBandHeight = 96;   // centred in 256 lines, as the band is in 240
constexpr int32_t kFieldJapanese = 240, kFieldEuropean = 256;
constexpr uint8_t kBandTint[3] = {24, 24, 12};
constexpr int32_t kBandPage = 0x25;         // additive
constexpr uint32_t kDrawModeWord = 0xE1000200u;   // draw mode with dithering, plus the page word

FlythroughState &F = movie_playback_state.flythrough;

bool Japanese() { return region_id == 1; }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Positions from course data far beyond any course wrap as the console's
// 32-bit arithmetic does.
int32_t Wrap32(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }

// Segment i of the ring, taken modulo its count; null while no course is in.
const track_segment *Segment(int32_t i) {
    if (!track_segments || track_segment_count <= 0) return nullptr;
    int32_t n = i % track_segment_count;
    if (n < 0) n += track_segment_count;
    return &track_segments[n];
}

int32_t RingIndex(int32_t i) {
    if (track_segment_count <= 0) return 0;
    const int32_t n = i % track_segment_count;
    return n < 0 ? n + track_segment_count : n;
}

// A 12-bit angle difference as a signed value, -2048..2047.
int32_t Signed12(int32_t a) { return (int32_t)((uint32_t)a << 20) >> 20; }

// The road point at the segment's fraction and lateral offset.
VECTOR RoadPoint(int32_t segment) {
    VECTOR p = {0, 0, 0, 0};
    interpolate_keys(Segment(segment), Segment(segment + 1), F.lateral, F.fraction, &p);
    return p;
}

// 1024 - atan2 of a rise over a run: 0 for a level road.
int32_t PitchOf(int32_t rise, int32_t run) { return ANGLE_RIGHT - angle_atan2(rise, run); }

// The window's brightness at screen line y.
int32_t WindowLevel(int32_t y) {
    if (y < 48) return 0;
    if (y < 64) return (y - 48) * 10;
    if (y < 140) return 160;
    if (y < 156) return (156 - y) * 10;
    return 0;
}

// The top line of the half being built: the second half draws below the
// first.
int32_t BufferBase(int32_t field) { return cur_frame == &draw_buffer[1] ? field : 0; }

void LinkDrawMode(P_TAG *entry, int32_t page) {
    DR_TPAGE *mode = (DR_TPAGE *)prim_alloc(sizeof(DR_TPAGE));
    if (!mode) return;
    memset(mode, 0, sizeof *mode);
    setlen(mode, 1);
    mode->code[0] = kDrawModeWord + (uint32_t)page;
    AddPrim(entry, mode);
}

// The current half's drawing environment clipped to (0, top) w x h of the
// half, linked after `entry`. It never clears: the half's own environment
// has cleared the screen before the band is drawn.
void LinkEnv(P_TAG *entry, int32_t top, int32_t height) {
    DR_ENV *packet = (DR_ENV *)prim_alloc(sizeof(DR_ENV));
    if (!packet) return;
    DRAWENV env = cur_frame->draw_env;
    env.clip.x = 0;
    env.clip.y = (int16_t)top;
    env.clip.w = kScreenWidth;
    env.clip.h = (int16_t)height;
    env.isbg = 0;
    SetDrawEnv(packet, &env);
    AddPrim(entry, packet);
}

void RunEvents() {
    for (const FlythroughEvent &e : movie_playback_state.flythrough_events) {
        if (e.frame == -1) break;
        const int32_t at = video_60hz ? e.frame * 6 / 5 : e.frame;
        if (F.frame != at) continue;
        if (e.kind == FLYTHROUGH_EVENT_TEXT) {
            F.caption_state = FLYTHROUGH_CAPTION_IN;
            F.caption_counter = 0;
            cd_music_play(0);
        } else if (e.kind == FLYTHROUGH_EVENT_FADE_OUT) {
            F.fade_state = FLYTHROUGH_FADE_OUT;
        }
        break;
    }
}

void RunCamera() {
    if (!Segment(0)) return;   // no course: the camera stays where it is
    flythrough_path_step();
    F.x = Wrap32((int64_t)F.x + F.delta_x / 6);
    F.z = Wrap32((int64_t)F.z + F.delta_z / 6);
    flythrough_track_position();
    flythrough_camera_pitch();
    flythrough_camera_apply();
}

void RunFade() {
    if (F.fade_state == FLYTHROUGH_FADE_IN) {
        F.fade_level += kFadeStep;
        if (F.fade_level > kFadeFull - 1) {
            F.fade_level = kFadeFull;
            F.fade_state = FLYTHROUGH_FADE_NONE;
        }
        prim_cursor = (uint8_t *)add_screen_fade(cur_ot, kFadeFull - F.fade_level, kFadePage);
    } else if (F.fade_state == FLYTHROUGH_FADE_OUT) {
        if (F.fade_level >= 5) {
            F.fade_level -= kFadeStep;
            prim_cursor = (uint8_t *)add_screen_fade(cur_ot, kFadeFull - F.fade_level, kFadePage);
        } else {
            F.fade_level = 0;
            F.fade_state = FLYTHROUGH_FADE_NONE;
            cd_music_fade(0, 0);
            movie_playback_state.movie.movie_number = kSecondMovie;
            enter_job(kMovieJob);
            F.step = 0;   // the next entry sets the fly-through up again
        }
    }
}

void RunCaptions() {
    switch (F.caption_state) {
    case FLYTHROUGH_CAPTION_IN:
        F.caption_level += kCaptionRise;
        if (F.caption_level > kCaptionFull - 1) {
            F.caption_level = kCaptionFull;
            F.caption_state = FLYTHROUGH_CAPTION_HOLD;
            F.caption_counter = 0;
        } else {
            ++F.caption_counter;
        }
        break;
    case FLYTHROUGH_CAPTION_HOLD:
        if (++F.caption_counter > kCaptionHold)
            F.caption_state = F.caption_index >= kCaptionLast ? FLYTHROUGH_CAPTION_LAST : FLYTHROUGH_CAPTION_OUT;
        break;
    case FLYTHROUGH_CAPTION_OUT:
        ++F.caption_counter;
        F.caption_level -= kCaptionFall;
        if (F.caption_level < 11) F.caption_level = 0;
        if (F.caption_counter > kCaptionNext) {
            F.caption_counter = 0;
            F.caption_state = FLYTHROUGH_CAPTION_IN;
            if (++F.caption_index > kCaptionLast) F.caption_state = FLYTHROUGH_CAPTION_OFF;
        }
        break;
    default: break;
    }
    const bool shown = F.caption_state == FLYTHROUGH_CAPTION_IN || F.caption_state == FLYTHROUGH_CAPTION_HOLD ||
                       F.caption_state == FLYTHROUGH_CAPTION_OUT || F.caption_state == FLYTHROUGH_CAPTION_LAST;
    if (shown && F.caption_level > 0) flythrough_draw_caption(F.caption_index, F.caption_level);
}

void RunTextRoll() {
    if (F.caption_state != FLYTHROUGH_CAPTION_IN) return;
    if (video_60hz) {
        // Five sixths of the 50 Hz step, the sixths carried to the next frame.
        const int32_t sixths = F.scroll_speed * 5 + F.scroll_remainder;
        F.scroll -= sixths / 6;
        F.scroll_remainder = sixths % 6;
    } else {
        F.scroll -= F.scroll_speed;
    }
    for (int32_t i = 0; i < FLYTHROUGH_TEXT_LINES; ++i) flythrough_draw_text_line(i);
}

void RunSkip() {
    // Only once the fade-in is over and before the fade-out has begun (a
    // press in the frame of the hand-over would fade music already stopped).
    if (!(pad_records[0].pressed & PAD_START)) return;
    if (F.fade_state != FLYTHROUGH_FADE_NONE || F.fade_level != kFadeFull) return;
    F.fade_state = FLYTHROUGH_FADE_OUT;
    cd_music_fade(0, video_60hz ? kSkipMusicFrames60 : kSkipMusicFrames50);
}

} // namespace

extern "C" {

void flythrough_init(void) {
    SetDispMask(0);
    setup_screen_env(0, 0, 0, 1);
    vsync_target = VSYNC_TARGET_RACE;
    init_course_view();
    setup_draw_context(kModelDetail);
    camera_update_matrix();

    const int32_t scroll_remainder = F.scroll_remainder;
    memset(&F, 0, sizeof F);
    F.scroll_remainder = scroll_remainder;
    F.fade_state = FLYTHROUGH_FADE_IN;
    F.fade_level = 0;
    F.caption_state = FLYTHROUGH_CAPTION_OFF;

    F.segment = RingIndex(FLYTHROUGH_START_SEGMENT);
    if (const track_segment *s = Segment(F.segment)) {
        F.x = Wrap32((int64_t)s->x * 4);
        F.z = Wrap32((int64_t)s->z * 4);
        F.y = s->height - FLYTHROUGH_CAMERA_LIFT;
        F.yaw = (int16_t)-s->heading;
    } else {
        NUBO_LOGW("the course fly-through has no course: its camera stays still");
    }
    F.follower = {0, 0, 0, 0};
    F.follower_height = kFollowerHeight;
    camera_on_car = 0;   // the course drawing looks for the section under the camera
    if (Segment(0)) {
        flythrough_track_position();
        for (int32_t i = 0; i < kPathSteps; ++i) flythrough_path_step();
        flythrough_camera_pitch();
    }
    flythrough_camera_apply();

    init_sync_state();
    set_movie_params(0, 144, 144, 144);
    set_movie_flag(1);
    mask_mode = 1;
    if (!Japanese()) {
        F.scroll = FLYTHROUGH_SCROLL_START;
        F.scroll_remainder = 0;
        // The language comes from the memory card and the team from the
        // game words a replay restores: both held to the table.
        const int32_t language = Clamp(game_options.language, 0, kLanguages - 1);
        const int32_t team = Clamp(SelectedTeamIndex, 0, kTeams - 1);
        F.scroll_speed = movie_playback_state.scroll_speeds[language * kTeams + team];
    }
}

void flythrough_track_position(void) {
    if (!Segment(0)) return;
    const int32_t at[3] = {F.x / 4, F.y, F.z / 4};
    F.segment = RingIndex(find_segment(at, RingIndex(F.segment), track_segment_count));
    const track_segment &s = *Segment(F.segment);
    SegmentProjection p = {0, 0, 0};
    project_on_segment(at[0] - s.x, at[2] - s.z, F.segment, &p);
    F.fraction = p.fraction;
    F.lateral = p.lateral_fraction;
}

void flythrough_path_step(void) {
    if (!Segment(0)) return;
    const int32_t k = F.fraction <= 3072 ? (3072 - F.fraction) >> 10 : (4095 - F.fraction) >> 10;
    const int32_t b = RingIndex(F.segment - k);
    const int32_t a = RingIndex(b - 1);
    VECTOR target = {0, 0, 0, 0};
    interpolate_keys(Segment(b), Segment(a), F.lateral, (-F.fraction) & 1023, &target);
    F.delta_x = Wrap32((int64_t)target.vx - F.x / 4);
    F.delta_y = Wrap32((int64_t)target.vy - F.y / 4);
    F.delta_z = Wrap32((int64_t)target.vz - F.z / 4);
    const int32_t yaw = ANGLE_RIGHT - angle_atan2(F.delta_x, F.delta_z);
    const int32_t rate = Signed12(2 * (yaw - F.yaw));
    F.yaw_rate += (rate - F.yaw_rate) * 15 / 16;
    F.roll = (int16_t)((F.roll + F.yaw_rate) / 2);
    F.yaw = (int16_t)yaw;
}

void flythrough_camera_pitch(void) {
    if (!Segment(0)) return;
    const VECTOR here = RoadPoint(F.segment);
    const VECTOR ahead = RoadPoint(F.segment - 1);
    F.y = here.vy - FLYTHROUGH_CAMERA_LIFT;
    const int64_t dx = ((int64_t)ahead.vx - here.vx) * 4;
    const int64_t dz = ((int64_t)ahead.vz - here.vz) * 4;
    // Course data decides the distance: held to what the square root takes.
    int64_t square = dx * dx + dz * dz;
    if (square > INT32_MAX) square = INT32_MAX;
    F.pitch = (int16_t)PitchOf(ahead.vy - here.vy, cordic_sqrt((int32_t)square) >> 6);
}

void flythrough_camera_apply(void) {
    ViewPosition &v = view_record.position;
    v.x = F.x;
    v.y = F.y;
    v.z = F.z;
    v.pitch = F.pitch;
    v.yaw = F.yaw;
    v.roll = F.roll;

    SVECTOR angles = {F.pitch, F.yaw, F.roll, 0};
    MATRIX m;
    RotMatrix(&angles, &m);
    SVECTOR offset = F.follower, turned = {0, 0, 0, 0};
    apply_matrix_sv(&m, &offset, &turned);
    car_record &car = player_cars[0];
    car.x = F.x / 4 + turned.vx;
    car.y = F.y / 4 + turned.vy;
    car.z = F.z / 4 + turned.vz;
    car.pitch = F.pitch + F.follower_height;
    car.yaw = F.yaw;
    car.roll = F.roll;
    camera_update_matrix();
}

void flythrough_draw_env(int32_t kind) {
    const int32_t field = Japanese() ? kFieldJapanese : kFieldEuropean;
    switch (kind) {
    case FLYTHROUGH_ENV_BAND:
        LinkEnv(&cur_ot[OT_FIRST], BufferBase(field) + kBandTop, kBandHeight);
        break;
    case FLYTHROUGH_ENV_FULL:
        LinkEnv(&cur_ot[0], BufferBase(field), field);
        break;
    case FLYTHROUGH_ENV_DARK_BAND: {
        TILE *t = (TILE *)prim_alloc(sizeof(TILE));
        if (!t) return;
        memset(t, 0, sizeof *t);
        SetTile(t);
        SetSemiTrans(t, 1);
        setRGB0(t, kBandTint[0], kBandTint[1], kBandTint[2]);
        setXYWH(t, 0, kBandTop, kScreenWidth, kBandHeight);
        AddPrim(&cur_ot[0], t);
        LinkDrawMode(&cur_ot[0], kBandPage);
        break;
    }
    case FLYTHROUGH_ENV_BAND_LOW:
        LinkEnv(&cur_ot[OT_FIRST], BufferBase(kFieldEuropean) + kLowBandTop, kLowBandHeight);
        break;
    default: break;
    }
}

void flythrough_draw_caption(int32_t index, int32_t level) {
    if (index < 0 || index > kCaptionLast) return;
    struct Part {
        int32_t x, w, page;
    };
    static const Part kParts[2] = {{8, 248, kTextPages[0]}, {256, 56, kTextPages[1]}};
    for (const Part &p : kParts) {
        SPRT *s = (SPRT *)prim_alloc(sizeof(SPRT));
        if (!s) return;
        memset(s, 0, sizeof *s);
        SetSprt(s);
        SetSemiTrans(s, 1);
        setRGB0(s, level, level, level);
        setXY0(s, p.x, kCaptionY);
        setUV0(s, 0, index * 16);
        setWH(s, p.w, kCaptionHeight);
        s->clut = kCaptionClut;
        AddPrim(cur_ot, s);
        LinkDrawMode(cur_ot, p.page);
    }
}

void flythrough_draw_text_line(int32_t i) {
    if (i < 0 || i >= FLYTHROUGH_TEXT_LINES) return;
    const int32_t y = kLineHeight * i + F.scroll / 100;
    if (y < 1 || y > 239) return;
    POLY_GT4 *q = (POLY_GT4 *)prim_alloc(sizeof(POLY_GT4));
    if (!q) return;
    memset(q, 0, sizeof *q);
    SetPolyGT4(q);
    SetSemiTrans(q, 1);
    const int32_t top = WindowLevel(y), bottom = WindowLevel(y + kLineHeight);
    setRGB0(q, top, top, top);
    setRGB1(q, top, top, top);
    setRGB2(q, bottom, bottom, bottom);
    setRGB3(q, bottom, bottom, bottom);
    setXY4(q, kLineLeft, y, kLineRight, y, kLineLeft, y + kLineHeight, kLineRight, y + kLineHeight);
    const int32_t v = (i % kLinesPerPage) * kLineHeight;
    setUV4(q, 0, v, 255, v, 0, v + kLineHeight, 255, v + kLineHeight);
    q->clut = kTextClut;
    q->tpage = (uint16_t)kTextPages[i / kLinesPerPage];
    AddPrim(cur_ot, q);
}

void flythrough_update(void) {
    if (F.step == 0) {
        flythrough_init();
        F.step = 1;
        return;
    }
    if (F.step < kRunning) {
        if (F.step == kWarmUpEnd) SetDispMask(1);
        ++F.step;
        return;
    }
    RunEvents();
    RunCamera();
    flythrough_draw_env(FLYTHROUGH_ENV_DARK_BAND);
    RunFade();
    if (Japanese())
        RunCaptions();
    else
        RunTextRoll();
    RunSkip();
    render_race_course(0);
    draw_course(0);
    ++F.frame;
    flythrough_draw_env(FLYTHROUGH_ENV_FULL);
    flythrough_draw_env(FLYTHROUGH_ENV_BAND);
}

} // extern "C"
