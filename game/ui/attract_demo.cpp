// The attract race and the music player (see the header). The start picks
// the teams, makers, cars and the course and goes through the transition
// hub; job 2.9 runs the race in demonstration mode each frame with the
// director's camera (or the music player's free camera), the fades, the
// music player's controls and its panel; job 2.8 goes back to the options.
#include "game/ui/attract_demo.h"

#include <stdio.h>
#include <string.h>

#include "frontend/startup.h"
#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/loaders.h"
#include "game/core/race_init.h"
#include "game/core/scene_setup.h"
#include "game/game_globals.h"
#include "game/modes/modes.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/race_frame.h"
#include "game/race/track_objects.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/course_backdrop.h"
#include "game/render3d/course_render.h"
#include "game/render3d/track_object_draw.h"
#include "game/sound/sound.h"
#include "game/ui/afterimage.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_neighbours.h"
#include "game/ui/screen_setups.h"
#include "game/ui/screen_sprites.h"
#include "game/ui/selection_rows.h"
#include "game/ui/text.h"
#include "game/ui/title_backdrop.h"
#include "game/ui/title_effects.h"
#include "sdk/libgpu.h"

extern "C" {
// Cleared by start_attract_demo and then advanced by attract_demo_run once a frame. The course
// order below is kept apart from it so that it lasts from one race to the next.
AttractState attract_state;
// Entry 0 asks for a new shuffle at the next start when non-zero, entries 1 to 8 hold the courses
// in playing order, and entry 9 counts those already taken.
int32_t attract_course_order[10];
int32_t attract_maker_class[7];
// Set to 1 when the music player has faded out, just as control passes to job 2.8.
int32_t music_player_return;
}

namespace {

// Indexed by team, so a shuffled team keeps its own maker.
constexpr uint8_t kTeamMakers[4] = {1, 3, 2, 0};

// The music player's course buttons: held buttons of pad 0 -> course.
constexpr uint16_t kCourseButtonMask = PAD_LEFT | PAD_RIGHT | PAD_L1 | PAD_R1 | PAD_L2 | PAD_R2;
// Compared for equality with all the masked buttons: one more direction or shoulder button held
// means no choice, while buttons outside the mask do not matter.
constexpr uint16_t kCourseButtons[ATTRACT_COURSES] = {
    PAD_LEFT | PAD_L1, PAD_LEFT | PAD_R2, PAD_LEFT | PAD_L2, PAD_RIGHT | PAD_R1,
    PAD_LEFT | PAD_R1, PAD_RIGHT | PAD_L2, PAD_RIGHT | PAD_L1, PAD_RIGHT | PAD_R2,
};

constexpr int32_t kOrderFlag = 0, kOrderFirst = 1, kOrderIndex = 9;
constexpr int32_t kLoadScriptRace = 10, kLoadScriptOptions = 8;
// Job mode in the high byte and state in the low one: 2.9, the job that follows the loading.
constexpr uint16_t kRunJob = 0x0209;

constexpr int32_t kHue = 210, kSaturationOn = 2048, kValue = 2300, kHues = 360;
constexpr int32_t kFreeCameraDistance = 290;
constexpr int32_t kYawStep = 16;
constexpr int32_t kDirectorMode = 2;
constexpr int32_t kCarsView = 6;
constexpr int32_t kFollowedCars = 5;
constexpr int32_t kFreeCameraCars = 6;       // race slots 1..6 drawn one by one

constexpr int32_t kFadeFrames = 64, kSoundFadeFrames = 60, kFadePage = 0x45;
constexpr int32_t kDisplayOnFrame = 4;

// All counted in frames, so each video rate needs its own set for the same duration: the leave
// time is 3600 / 60 or 3000 / 50, 60 seconds either way.
struct Timing {
    int32_t cap, leave, guard_in, fade_in, cut, hold, start, music_fade, guard;
};
constexpr Timing kTiming60 = {7200, 3600, 30, 30, 451, 300, 34, 22, 30};
constexpr Timing kTiming50 = {6000, 3000, 25, 25, 376, 250, 29, 17, 25};
const Timing &T() { return video_60hz ? kTiming60 : kTiming50; }

// The music panel of the player (y 200 and 212).
constexpr int32_t kRepeatRight = 305, kRepeatY = 200;
constexpr int32_t kTitleRight = 250, kPanelY = 212;
constexpr int32_t kSeparatorX[2] = {252, 261}, kNumberX = 274, kEndX[2] = {289, 298};

void SetTint() {
    AttractState &a = attract_state;
    // The tint is derived from hue, saturation and value and handed to the afterimage at once, so
    // a changed hue has no effect until this has run.
    const int32_t hsv[3] = {a.hue, a.saturation, a.value};
    hsv_to_rgb(hsv, a.tint);
    set_movie_params(0, a.tint[0], a.tint[1], a.tint[2]);
}

void TakeNextCourse() {
    int32_t *o = attract_course_order;
    int32_t index = o[kOrderIndex];
    if (index < 0 || index >= ATTRACT_COURSES) index = 0;   // a stray index starts the order again
    // The course is read before the index moves. After the eighth one the order is shuffled at
    // once, which also puts the index back to 0.
    CourseIndex = (int16_t)o[kOrderFirst + index];
    o[kOrderIndex] = index + 1;
    if (index + 1 >= ATTRACT_COURSES) shuffle_course_order();
}

car_record *Followed() {
    const int32_t n = race_car_count();
    const int32_t k = attract_state.followed_car;
    // A followed car that is missing gives way to car 0. The result can still be null, so callers
    // must check it.
    if (k >= 0 && k < n && race_cars[k]) return race_cars[k];
    return n > 0 ? race_cars[0] : nullptr;
}

void DrawFade(int32_t level) { prim_cursor = (uint8_t *)add_screen_fade(cur_ot, level, kFadePage); }

void StartLeaving() {
    // The fade counter also locks the exit: attract_demo_run looks for a reason to leave only
    // while it is zero. The sound fade is 4 frames shorter, so it is over before the sound is
    // stopped.
    screen_fade = kFadeFrames;
    sound_fade(0, kSoundFadeFrames);
    attract_state.frame = T().leave;
    attract_state.leaving = 2;
}

void StepViewMode() {
    AttractState &a = attract_state;
    // Bit 0 is the afterimage and bit 1 the free camera, so Triangle steps through neither,
    // afterimage, free camera and both.
    a.view_mode = (a.view_mode + 1) & 3;
    afterimage_toggle = a.view_mode & 1;
    a.free_camera_on = a.view_mode >= 2;
    reset_car_anims();
    set_movie_flag(afterimage_toggle);
}

void PlayerControls() {
    AttractState &a = attract_state;
    const pad_record &pad = pad_records[0];
    if (pad.pressed & PAD_TRIANGLE) StepViewMode();
    // L1 and R1 turn the hue only with the afterimage alone; with the free camera on they turn the
    // view. Hue wraps between 359 and 0. Saturation starts at 0, so hue changes show only after
    // R2.
    if (a.view_mode == 1) {
        if (pad.held & PAD_R1) a.hue = (int16_t)(a.hue + 1 >= kHues ? 0 : a.hue + 1);
        if (pad.held & PAD_L1) a.hue = (int16_t)(a.hue - 1 < 0 ? kHues - 1 : a.hue - 1);
        if (pad.held & PAD_R2) a.saturation = kSaturationOn;
        if (pad.held & PAD_L2) a.saturation = 0;
        SetTint();
    }
    if (a.free_camera_on) {
        // A full turn is 4096, so the mask wraps the angle, and 16 a frame makes a turn in 256
        // frames.
        if (pad.held & PAD_L1) a.free_camera.yaw = (int16_t)((a.free_camera.yaw - kYawStep) & 4095);
        if (pad.held & PAD_R1) a.free_camera.yaw = (int16_t)((a.free_camera.yaw + kYawStep) & 4095);
    }
    if (pad.pressed & PAD_SELECT) a.panel_hidden ^= 1;
}

bool MusicPlaying() { return SoundRecord.xa.play_status != XA_STOPPED; }

// Starts the change to the panel's track: the start delay, and a fade of
// the playing music unless one is guarded against.
void ChangeTrack() {
    AttractState &a = attract_state;
    // Each new choice starts the delay again, so stepping quickly through the list starts only the
    // last track. The fade is shorter than the delay (22 against 34 frames at 60 Hz), and the
    // guard keeps a second press from restarting it.
    a.start_delay = T().start;
    if (MusicPlaying() && a.guard_delay <= 0) {
        cd_music_fade(0, T().music_fade);
        a.guard_delay = T().guard;
    }
}

void DrawPanel() {
    AttractState &a = attract_state;
    const int32_t track = SoundRecord.track_number;
    if (a.repeat) draw_text12_right(kRepeatRight, kRepeatY, "REPEAT", 255, 0);
    if (track >= 1 && track <= MUSIC_TRACKS) {
        // The panel's track number counts from 1; this table turns it into the row of the title,
        // and MusicPanel uses the same entry to select the music.
        const int32_t row = music_track_order[track - 1];
        if (row >= 0 && row < TRACK_TITLE_ROWS) {
            char title[TRACK_TITLE_BYTES + 1];
            // The rows have a fixed length and need no closing zero, so one is added in a longer
            // buffer.
            memcpy(title, track_title_rows[row], TRACK_TITLE_BYTES);
            title[TRACK_TITLE_BYTES] = 0;
            draw_text12_right(kTitleRight, kPanelY, title, 255, 0);
        }
    }
    auto piece = [](int32_t k, int32_t x) {
        UvRecord uv = {music_panel_pieces[k][0], music_panel_pieces[k][1], music_panel_pieces[k][2],
                       music_panel_pieces[k][3]};
        add_label_sprite(&uv, x, kPanelY, 255);
    };
    piece(3, kSeparatorX[0]);
    piece(3, kSeparatorX[1]);
    char number[8];
    // Limited to 0 to 99 so that the number stays two digits wide.
    snprintf(number, sizeof number, "%02d", (int)(track < 0 ? 0 : track > 99 ? 99 : track));
    draw_text12(kNumberX, kPanelY, number, 255, 0);
    piece(0, kEndX[0]);
    piece(1, kEndX[1]);
}

void MusicPanel() {
    AttractState &a = attract_state;
    SoundState &s = SoundRecord;
    const pad_record &pad = pad_records[0];
    const int32_t count = s.track_count;
    if (count > 1) {
        int32_t t = s.track_number;
        // Entry 0 is not a track, so the choice wraps between 1 and count - 1: with a count of 12,
        // left from 1 goes to 11.
        if (pad.pressed & PAD_LEFT) t = t - 1 < 1 ? count - 1 : t - 1;
        if (pad.pressed & PAD_RIGHT) t = t + 1 > count - 1 ? 1 : t + 1;
        if (t < 1 || t > count - 1) t = 1;   // never track 0 ("RANDOM PLAY") here
        if (t != s.track_number) {
            s.track_number = t;
            ChangeTrack();
        }
        // Music that is stopped counts as finished only when no start is waiting and the hold has
        // run out; without the hold, a track not yet playing would be skipped. Repeat starts the
        // same number again.
        if (a.hold_delay <= 0 && a.start_delay <= 0 && !MusicPlaying()) {
            if (!a.repeat) s.track_number = s.track_number + 1 > count - 1 ? 1 : s.track_number + 1;
            ChangeTrack();
        }
    }
    if (a.start_delay > 0) {
        // The music is started on the delay's last frame; the decrement below then brings it to 0,
        // so this happens once for each change.
        if (a.start_delay == 1 && s.track_number >= 1 && s.track_number <= MUSIC_TRACKS) {
            cd_music_select(0, music_track_order[s.track_number - 1]);
            cd_music_play(a.repeat);
            a.hold_delay = T().hold;
        }
        --a.start_delay;
    }
    if (a.hold_delay > 0) --a.hold_delay;
    if (a.guard_delay > 0) --a.guard_delay;
    if (pad.edges[2]) a.repeat ^= 1;
    DrawPanel();
}

void FirstFrame() {
    AttractState &a = attract_state;
    // The picture is switched off for the first frames; attract_demo_run switches it on when the
    // frame count reaches 4.
    SetDispMask(0);
    setup_screen_env(0, 0, 0, 1);
    select_demo_music();
    cd_music_play(0);
    a.hold_delay = T().hold;
    static constexpr int32_t kRows[7] = {0, 1, 2, 3, 0, 1, 2};
    // Seven cars share four selection rows, so the rows repeat. Makers 0 and 1 give class 1, the
    // others 0.
    for (int32_t k = 0; k < 7; ++k) attract_maker_class[k] = SelectionRows[kRows[k]][1] <= 1 ? 1 : 0;
    reset_car_anims();
    // A value left from an earlier screen would be taken for the fade that leaves the race.
    screen_fade = 0;
}

void Camera() {
    AttractState &a = attract_state;
    setup_viewport(VIEW_FULL_SCREEN);
    car_record *car = Followed();
    // The free camera stays with car 0, whatever car the director follows.
    if (a.free_camera_on) {
        if (race_cars[0]) init_eye_matrix(race_cars[0], &a.free_camera);
    } else if (car) {
        camera_director(kDirectorMode, car);
    }
    if (a.cut_counter >= T().cut && !a.free_camera_on && camera_director_may_cut()) {
        // Going back two among five visits each car before any repeats: 0, 3, 1, 4, 2 and 0 again.
        // The new car is used from the next frame on.
        a.followed_car -= 2;
        if (a.followed_car < 0) a.followed_car += kFollowedCars;
        a.cut_counter = 0;
    }
    track_objects_update(0);
    camera_update_matrix();
    if (a.frame > kDisplayOnFrame) {
        // The music player has already handled Triangle in StepViewMode, so it must only draw; the
        // toggling call would flip the choice a second time.
        if (a.kind == MUSIC_PLAYER)
            draw_afterimage_if_shown();
        else
            replay_afterimage_toggle();
    }
}

void DrawScene() {
    AttractState &a = attract_state;
    if (a.kind == MUSIC_PLAYER && a.free_camera_on) {
        // Starts at 1 because the free camera is attached to car 0, which is not drawn.
        for (int32_t s = 1; s <= kFreeCameraCars && s < race_car_count(); ++s) {
            car_record *car = race_cars[s];
            if (car && car->absent != -1) draw_car(car, 0);
        }
    } else {
        draw_cars(kCarsView);
    }
    render_race_course(0);
    draw_track_objects(0);
    draw_course(0);
    prim_cursor = (uint8_t *)add_mask_bit();
}

} // namespace

extern "C" {

void shuffle_course_order(void) {
    int32_t *o = attract_course_order;
    // Seeded by the frame count, so the order depends on the moment of the shuffle.
    psx_srand((uint32_t)frame_count);
    for (int32_t k = 0; k < ATTRACT_COURSES; ++k) o[kOrderFirst + k] = k;
    for (int32_t n = 0; n < 32; ++n) {
        // Only swaps are made, so each course stays in the list exactly once. With i = 7 and a
        // second draw of 3, j is 10 % 7 = 3; equal i and j change nothing.
        const int32_t i = psx_rand() % 8;
        const int32_t j = (i + psx_rand() % 4) % 7;
        const int32_t t = o[kOrderFirst + i];
        o[kOrderFirst + i] = o[kOrderFirst + j];
        o[kOrderFirst + j] = t;
    }
    o[kOrderIndex] = 0;
}

void start_attract_demo(int32_t kind) {
    if (attract_course_order[kOrderFlag] != 0) {
        shuffle_course_order();
        attract_course_order[kOrderFlag] = 0;
    }
    AttractState &a = attract_state;
    // Clears delays, view and followed car from the last run, so the kind has to be stored after
    // it.
    memset(&a, 0, sizeof a);
    a.kind = kind;

    // Teams in a random order, each with its maker; cars near one random number.
    uint8_t teams[4] = {0, 1, 2, 3};
    for (int32_t n = 0; n < 16; ++n) {
        const int32_t k = psx_rand() % 4;
        const int32_t other = (k + psx_rand() % 2) % 4;
        const uint8_t t = teams[k];
        teams[k] = teams[other];
        teams[other] = t;
    }
    const int32_t r = psx_rand();
    for (int32_t i = 0; i < 4; ++i) {
        SelectionRows[i][0] = teams[i];
        SelectionRows[i][1] = kTeamMakers[teams[i]];
        // The four cars lie close together around one number. The sum runs from -2 to 18, and
        // negative values become 0.
        const int32_t car = r % 18 + psx_rand() % 4 - 2;
        SelectionRows[i][2] = (uint8_t)(car < 0 ? 0 : car);
    }

    // The course: a course button held in the music player, else the order's next.
    int32_t chosen = -1;
    if (kind == MUSIC_PLAYER) {
        const uint16_t held = pad_records[0].held & kCourseButtonMask;
        for (int32_t c = 0; c < ATTRACT_COURSES; ++c)
            if (held == kCourseButtons[c]) chosen = c;
    }
    if (chosen >= 0)
        CourseIndex = (int16_t)chosen;
    else
        TakeNextCourse();

    init_soundtrack(0, 0);
    GameModeType = 5;
    load_kind = 0;
    load_script = kLoadScriptRace;
    job_mode = 1;
    job_state = 35;
    job_arg = 0;

    if (kind == MUSIC_PLAYER) {
        init_fade_logo(0);
        start_logo_effects(2);
        SoundRecord.track_number = 1;
        afterimage_toggle = 0;
    } else {
        backdrop_leave(-1);
        // A course outside the table leaves the track number as it was.
        const int32_t course = CourseIndex;
        if (course >= 0 && course < GP_TRACK_COURSES) SoundRecord.track_number = gp_track_tables[2][course] + 1;
    }

    // Resets the afterimage's tint and shown flag, so it must come before SetTint and
    // set_movie_flag below.
    init_sync_state();
    mask_mode = 1;
    a.hue = kHue;
    a.saturation = 0;
    a.value = kValue;
    SetTint();
    a.view_mode = 0;
    set_movie_flag(afterimage_toggle);
    a.free_camera.screen_distance = kFreeCameraDistance;
    sound_reverb_off();
    clear_track_objects(0);
    // The job set above, 1.35, does the loading first; this is where it goes afterwards.
    setup_next_job = kRunJob;
}

void attract_demo_run(void) {
    AttractState &a = attract_state;
    const Timing &t = T();
    // The count is still 0 only on the first call, since it is raised further down.
    if (a.frame == 0) FirstFrame();
    if (a.frame == kDisplayOnFrame) {
        SetDispMask(1);
        setup_screen_env(0, 0, 0, 0);
    }
    ++ModeFrame;
    ++ScreenFrame;
    race_update(RACE_UPDATE_DEMO);
    // The count stops at the cap, so the music player can run for any length of time without
    // overflow.
    if (a.frame < t.cap) ++a.frame;
    ++a.cut_counter;

    const pad_record &pad = pad_records[0];
    if (screen_fade <= 0) {
        if (a.kind == ATTRACT_RACE) {
            // The attract race ends on a button after the guard time or by itself at the leave
            // time; the music player ends only on its button.
            if ((pad.edges[0] && a.frame > t.guard_in) || a.frame >= t.leave) StartLeaving();
        } else if (pad.edges[3] && a.frame > t.guard_in) {
            StartLeaving();
        }
    }
    // Comes before Camera so that a change of view or tint already applies to this frame.
    if (a.kind == MUSIC_PLAYER) PlayerControls();

    Camera();

    if (screen_fade > 0) {
        --screen_fade;
        // The level rises from 4 on the first frame to 256 on the last, when the sound stops and
        // the next job is set. The other branch falls instead: 232 at frame 1 down to 8 at frame
        // 29 at 60 Hz.
        DrawFade((kFadeFrames - screen_fade) * 4);
        if (screen_fade == 0) {
            sound_stop_all();
            job_arg = 0;
            job_mode = (uint16_t)(a.kind == MUSIC_PLAYER ? 2 : 1);
            job_state = (uint16_t)(a.kind == MUSIC_PLAYER ? 8 : 3);
            if (a.kind == MUSIC_PLAYER) music_player_return = 1;
        }
    } else if (a.frame < t.fade_in) {
        DrawFade((t.fade_in - a.frame) * 8);
    }

    // The delays and track changes are part of the panel's function, so they stand still while it
    // is hidden.
    if (a.kind == MUSIC_PLAYER && !a.panel_hidden) MusicPanel();
    DrawScene();
}

void attract_demo_end(void) {
    // Hides the picture while the options are loaded through the same job 1.35 that the start
    // used, with another script.
    SetDispMask(0);
    reset_job_counters();
    load_script = kLoadScriptOptions;
    job_mode = 1;
    job_state = 35;
    job_arg = 0;
    init_fade_logo(0);
    start_logo_effects(1);
    second_ot_on = 0;
}

} // extern "C"
