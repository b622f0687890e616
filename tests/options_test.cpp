// The options module on the mode harness: the menu with the second port's
// item, the sound page's volumes and output, the screen position with its
// ranges per release, the test pattern, the demonstration and its return,
// and the controller pages with pads of every class: the class table, the
// layouts writing the button map with the model's spin and the callouts, the
// vibration choice, the Twirlon's calibration, the Dialon's settings, a
// controller removed while its page is open and damaged card values. The
// callout tables are checked against the button map: every line ends on the
// button that has its label's function.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/work_memory.h"
#include "game/modes/modes.h"
#include "game/modes/options/options.h"
#include "game/race/controls.h"
#include "game/render3d/menu_objects.h"
#include "game/render3d/model_sets.h"
#include "game/sound/music_levels.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/attract_demo.h"
#include "game/ui/help_text.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/text.h"
#include "game/ui/widget.h"
#include "mode_harness.h"
#include "nubo/pad.h"

namespace {
// The format attribute makes the compiler check the arguments against the format string. It stands
// on a separate declaration because GCC does not accept an attribute placed after the parameter
// list of a definition.
void Note(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The fakes below report through this: each call becomes one line of text in the harness's log,
// which the tests search for whole lines. The buffer cuts a line at 159 characters, so a longer
// format would no longer match its expected text.
void Note(const char *format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    kvmode::Log().push_back(text);
}
int g_pad_state = 6;          // what PadGetState answers
} // namespace

// ---- fakes of the game core's controller data, the 2D builders, the help
// text, the sound and the 3D model drawing ----
extern "C" {
// The game core's layout tables as the controller settings list them.
const uint16_t button_layouts[BUTTON_ROWS][BUTTON_LAYOUTS][BUTTON_SLOTS] = {
    {{0x8000, 0x2000, 0x0040, 0x0080, 0x000A, 0x0005, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0040, 0x0080, 0x0008, 0x0002, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0080, 0x0040, 0x000A, 0x0005, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0080, 0x0040, 0x0008, 0x0002, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0020, 0x0040, 0x000A, 0x0005, 0x0010, 0x0080},
     {0x8000, 0x2000, 0x0020, 0x0040, 0x0008, 0x0002, 0x0010, 0x0080},
     {0x8000, 0x2000, 0x0040, 0x0020, 0x000A, 0x0005, 0x0010, 0x0080},
     {0x8000, 0x2000, 0x0040, 0x0020, 0x0008, 0x0002, 0x0010, 0x0080}},
    {{0x8000, 0x2000, 0x0040, 0x0080, 0x4000, 0x1000, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0080, 0x0040, 0x4000, 0x1000, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0008, 0x0004, 0x4000, 0x1000, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0080, 0x0004, 0x4000, 0x1000, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0020, 0x0010, 0x4000, 0x1000, 0x0080, 0x0040},
     {0x8000, 0x2000, 0x0040, 0x0080, 0x0008, 0x0004, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0080, 0x0040, 0x0008, 0x0004, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0010, 0x0020, 0x0008, 0x0004, 0x0080, 0x0040}},
    {{0x8000, 0x2000, 0x000A, 0x0005, 0x4000, 0x1000, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x000A, 0x0005, 0x0040, 0x0080, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0008, 0x0002, 0x0004, 0x0001, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0004, 0x0001, 0x0008, 0x0002, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0004, 0x0001, 0x4000, 0x1000, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0040, 0x0080, 0x0008, 0x0002, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0008, 0x0002, 0x0040, 0x0080, 0x0010, 0x0020},
     {0x8000, 0x2000, 0x0040, 0x0080, 0x000A, 0x0005, 0x0010, 0x0020}},
};
// Indexed by port, then row, then slot. Row 0 takes the pad's layout, row 1 the twist controller's
// and row 2 the dial's, each a copy of one line of button_layouts. Load clears it, so a value
// found here later was written by the code under test.
uint16_t button_map[2][BUTTON_ROWS][BUTTON_SLOTS];
const int16_t twist_range[4] = {25, 38, 75, 113};
const int16_t dial_dead_zone[4] = {0, 4, 6, 8};
const int16_t dial_range[5] = {21, 32, 64, 96, 128};

int32_t music_player_return;
// Entering job 0x0123 stands in for the change of mode, so a test can see from JobNow that control
// left the options module. Load registers Idle for that job.
void start_attract_demo(int32_t kind) {
    Note("start_attract_demo(%d)", (int)kind);
    enter_job(0x0123);
}

MenuFrameState menu_frame_state;

P_TAG *prim2d_slot(int32_t slot) { return &cur_frame->ot[0][slot]; }
// The slot number is recovered by subtracting the start of ordering table 0, so the entry has to
// come from prim2d_slot and the same frame. The packet comes back unchanged, as it does from the
// other builders here: no drawing memory is used up.
void *prim2d_page(P_TAG *entry, void *packet, uint32_t word) {
    Note("page(%d, 0x%X)", (int)(entry - cur_frame->ot[0]), (unsigned)word);
    return packet;
}
// Only the u and v of the texture record reach the log. Two sprites that differ just in the size
// of their record would read the same in a test.
void *add_sprite(P_TAG *, void *packet, int32_t x, int32_t y, const UvRecord *uv, int32_t clut, int32_t flags) {
    Note("sprite(%d, %d, %d, %d, 0x%X, %d)", (int)x, (int)y, (int)uv->u, (int)uv->v, (unsigned)clut, (int)flags);
    return packet;
}
// The colour is left out of the log, so the tests compare the geometry of lines alone.
// CalloutPixels reads this format back, and the two must change together.
void *add_line_opaque(P_TAG *, void *packet, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t g,
                      int32_t b) {
    Note("line(%d, %d, %d, %d)", (int)x0, (int)y0, (int)x1, (int)y1);
    return packet;
}
void draw_digit(int32_t digit, int32_t x, int32_t y, int32_t brightness) {
    Note("digit(%d, %d, %d, %d)", (int)digit, (int)x, (int)y, (int)brightness);
}
void update_help_text(int32_t x, int32_t y, help_text *help) {
    Note("help(%d, %d, %d)", (int)help->text_id, (int)x, (int)y);
}
void init_panorama(void) { Note("init_panorama"); }
void re_init_loader(void) { Note("re_init_loader"); }
void seq_set_level(int32_t level) { Note("seq_set_level(%d)", (int)level); }
// A fixed answer the sound test can recognise: when the module hands the current level back to
// seq_set_level, the log shows exactly seq_set_level(100).
int32_t seq_current_level(void) { return 100; }
void set_channel_mode(int32_t mono) { Note("set_channel_mode(%d)", (int)mono); }
void pad_set_actuator(int32_t port, int32_t flags) { Note("pad_set_actuator(%d, %d)", (int)port, (int)flags); }
// The __wrap_ prefix belongs to the linker's wrap option, which sends calls of PadGetState here
// instead of to the library's function.
int32_t __wrap_PadGetState(int32_t port) {
    Note("PadGetState(%d)", (int)port);
    return g_pad_state;
}
int32_t __wrap_PadSetMainMode(int32_t port, int32_t mode, int32_t lock) {
    Note("PadSetMainMode(%d, %d, %d)", (int)port, (int)mode, (int)lock);
    return 1;
}
void __real_rot_matrix_x(MATRIX *m, int32_t a);
void __real_rot_matrix_z(MATRIX *m, int32_t a);
// Logs the angle and then calls the real function, so the matrix still gets its true contents
// while the tests can read how far a model part was turned.
void __wrap_rot_matrix_x(MATRIX *m, int32_t a) {
    Note("turn_x(%d)", (int)a);
    __real_rot_matrix_x(m, a);
}
void __wrap_rot_matrix_z(MATRIX *m, int32_t a) {
    Note("turn_z(%d)", (int)a);
    __real_rot_matrix_z(m, a);
}

ModelDrawState model_draw_state;
void select_model_set(int32_t slot) { Note("select_model_set(%d)", (int)slot); }
int32_t draw_set_model(view_record_t *view, int32_t model, int32_t, int32_t) {
    Note("model(%d, detail %d)", (int)model, (int)view->detail_level);
    return 0;
}
void set_gte_world(GteWorldWork *, const int32_t *position, MATRIX *) {}
// Yaws parses this line with the same format, so a change here has to be made there too. Both
// matrices are cleared because the caller passes them on and would otherwise work with undefined
// values.
void setup_object_light(const MenuObject *o, const SceneLight *lights, const uint8_t *back, MATRIX *m, MATRIX *w) {
    Note("object(%d, %d, %d, light %d %d)", (int)o->z, (int)o->pitch, (int)o->yaw, (int)lights[0].x,
         (int)back[0]);
    *m = MATRIX{};
    *w = MATRIX{};
}
} // extern "C"

namespace {

using Strings = std::vector<std::string>;

// Job numbers as JobNow packs them: the mode in the high byte and the state in the low one, so
// 0x0201 is mode 2, state 1.
constexpr uint16_t kEnter = 0x0201, kRun = 0x0202, kMainMenu = 0x0103, kHub = 0x0123;

uint16_t JobNow() { return (uint16_t)(job_mode << 8 | job_state); }
void Idle() {}

// Builds a known start for one test without starting the module; ToMenu does that. A test that
// wants other options, such as damaged card values, must set them between the two, because this
// clears game_options. Region 1 gets a vertical screen position of 0 and other regions 16, the
// centres the screen test expects.
void Load(int region = 0) {
    kvmode::Reset();
    kvmode::SetRelease(region, 0);
    options_snapshot();
    kvmode::Job(kEnter, options_enter);
    kvmode::Job(kRun, options_update);
    // The jobs outside the module do nothing. They are registered so that frames can go on running
    // after the module has left.
    kvmode::Job(kMainMenu, Idle);
    kvmode::Job(kHub, Idle);
    memset(&game_options, 0, sizeof game_options);
    game_options.music_volume = game_options.effect_volume = 8;
    game_options.screen_y = region == 1 ? 0 : 16;
    memset(button_map, 0, sizeof button_map);
    memset(&menu_frame_state, 0, sizeof menu_frame_state);
    music_player_return = 0;
    model_draw_state.count = 9;
    g_pad_state = 6;
    kvmode::PadKind(0, PAD_KIND_DIGITAL);
    kvmode::PadKind(1, PAD_KIND_DIGITAL);
}

// Two frames run after the press, so the checks see the state one frame past its first effect.
// Tests that care about the very frame of the press call Press and Frames(1) themselves.
void Tap(uint16_t button, int port = 0) {
    kvmode::Press(port, button);
    kvmode::Frames(2);
}
void Taps(uint16_t button, int n, int port = 0) {
    for (int i = 0; i < n; ++i) Tap(button, port);
}

// Compares whole lines, so a call with one different argument is not counted. The count runs from
// the last ClearLog, which is why tests clear the log just before the step they examine.
int Count(const std::string &call) {
    int n = 0;
    for (const std::string &s : kvmode::Log()) n += s == call ? 1 : 0;
    return n;
}
bool Logged(const std::string &call) { return Count(call) > 0; }

// The menu with its cursor live.
void ToMenu() {
    kvmode::Enter(kEnter);
    kvmode::Frames(70);
    // A failed ASSERT inside a helper ends only the helper, not the test that called it; the later
    // checks of that test still run and may fail as a consequence.
    ASSERT_EQ(JobNow(), kRun);
    ASSERT_EQ(widget_pool[0].state, WIDGET_OPEN);
    ASSERT_EQ(screen_fade, 0);
}

// Menu item `item` chosen, the page reached and `settle` frames run on it.
void ToPage(int item, int settle = 24) {
    // Items count from 0 at the top, so the item number is also the number of presses down: 0 and
    // 1 are the controllers, 2 the sound, 3 the screen position, 4 the test pattern and 5 the
    // demonstration.
    ToMenu();
    Taps(PAD_DOWN, item);
    Tap(PAD_CIRCLE);
    kvmode::Frames(64);   // the menu's fade-out: the page starts with the next frame
    // Cleared right before the page's first frame, so the log holds the calls of its entry but
    // none of the menu's. A test can then take a later MenuInitialised as proof of a return.
    kvmode::ClearLog();
    kvmode::Frames(settle);
}

// Recognises the menu's entry by the set-up of its first widget. It also matches the first visit,
// so it proves a return only if the log was cleared after the menu was left.
bool MenuInitialised() { return Logged("init_widget(0, 94, 96, 112, 32, 0, 0, 1, 8, 19)"); }

// ---- the menu ----

TEST(OptionsMenu, SecondItemRefusedWithoutAControllerInPortTwo) {
    Load();
    // Port indices start at 0, so index 1 is the second port. Kind 0 means no controller is
    // connected.
    kvmode::PadKind(1, 0);
    ToMenu();
    Tap(PAD_DOWN);
    // Drops the sound of the cursor's move, so the play_se checks below judge the confirm alone.
    kvmode::ClearLog();
    Tap(PAD_CIRCLE);
    // Long enough for a page change to have completed, so a menu that still stands open here has
    // truly refused the item.
    kvmode::Frames(70);
    EXPECT_TRUE(Logged("play_se(4)"));
    EXPECT_FALSE(Logged("play_se(1)"));
    EXPECT_EQ(widget_pool[1].disabled, 1);
    EXPECT_EQ(widget_pool[1].choices[0], 4) << "the cursor's mark shows the item unavailable";
    EXPECT_EQ(widget_pool[1].state, WIDGET_OPEN) << "the menu stays";

    // With a pad in port 2 the same item opens its page.
    kvmode::PadKind(1, PAD_KIND_DIGITAL);
    // The menu looks at the port again while it is open: the item becomes available without the
    // menu being entered anew.
    kvmode::Frames(2);
    EXPECT_EQ(widget_pool[1].disabled, 0);
    Tap(PAD_CIRCLE);
    EXPECT_TRUE(Logged("play_se(1)"));
    kvmode::Frames(90);
    EXPECT_TRUE(Logged("init_area_window(0, 16, 96, 76, 40, 0, 0xd01)"));
    EXPECT_EQ(menu_frame_state.page, 2) << "the header names port 2";
}

TEST(OptionsMenu, BackLeavesForTheMainMenuWithTheMusicFaded) {
    Load();
    ToMenu();
    kvmode::ClearLog();
    Tap(PAD_CROSS);
    kvmode::Frames(70);
    EXPECT_TRUE(Logged("play_se(2)"));
    EXPECT_TRUE(Logged("seq_fade_to(0, 60)"));
    EXPECT_EQ(JobNow(), kMainMenu);
}

TEST(OptionsMenu, DemonstrationStartsTheMusicPlayerAndItsReturnPutsTheCursorOnIt) {
    Load();
    ToMenu();
    Taps(PAD_DOWN, 5);
    kvmode::ClearLog();
    Tap(PAD_CIRCLE);
    kvmode::Frames(70);
    EXPECT_TRUE(Logged("seq_fade_to(0, 60)"));
    EXPECT_EQ(Count("start_attract_demo(1)"), 1);
    EXPECT_EQ(JobNow(), kHub);

    // The music player returns through the module's entry.
    Load();
    // Set after Load, which clears it, and before the module is entered, which is when it is read.
    music_player_return = 1;
    ToMenu();
    // The flag is used up on entry. If it stayed set, the next ordinary visit would also begin on
    // the demonstration.
    EXPECT_EQ(music_player_return, 0);
    // The first choice of a menu widget carries its mark: 2 under the cursor, 0 away from it, and
    // 4 when the cursor stands on a refused item.
    EXPECT_EQ(widget_pool[5].choices[0], 2) << "cursor on the demonstration";
    EXPECT_EQ(widget_pool[0].choices[0], 0);
}

TEST(OptionsMenu, JapaneseLayoutWaitsForTheMessagesAndShowsItsOwnSoundLabel) {
    Load(1);
    kvmode::LoaderCalls(4);
    kvmode::Enter(kEnter);
    // The menu must not be set up before its messages have arrived. With four loader calls to wait
    // for, it is still missing after three frames and present after five.
    kvmode::Frames(3);
    EXPECT_FALSE(MenuInitialised());
    kvmode::Frames(2);
    EXPECT_TRUE(MenuInitialised());
    EXPECT_TRUE(Logged("init_widget(2, 94, 176, 112, 32, 0, 0, 1, 0, 112)"));
    EXPECT_TRUE(Logged("init_panorama"));
    EXPECT_TRUE(Logged("set_menu_scene(1)"));
    EXPECT_EQ(message_panel_kind, 2);
}

// ---- sound ----

TEST(OptionsSound, MusicAppliesAtOnceEffectsLaterOutputOnConfirm) {
    Load();
    game_options.music_volume = 200;   // a damaged card
    ToPage(2, 90);
    Tap(PAD_CIRCLE);                   // music volume
    kvmode::Frames(20);
    kvmode::ClearLog();
    // The stored 200 is first limited to 16 and then lowered by one, which gives 15. Without the
    // limit the result would be 199.
    Tap(PAD_LEFT);
    EXPECT_EQ(game_options.music_volume, 15) << "held to 16 before it moved";
    EXPECT_EQ(Count("seq_set_level(100)"), 1) << "the playing sequence follows at once";
    // From 15 the first press reaches 16 and the other two must change nothing.
    Taps(PAD_RIGHT, 3);
    EXPECT_EQ(game_options.music_volume, 16);
    Tap(PAD_CIRCLE);
    kvmode::Frames(40);                // the bar leaves, back to the list

    Tap(PAD_DOWN);
    Tap(PAD_CIRCLE);                   // effects volume
    kvmode::Frames(20);
    kvmode::ClearLog();
    // One press more than the eight steps from 8 down to 0, so the last one tests that the volume
    // stops at 0 and does not turn negative.
    Taps(PAD_LEFT, 9);
    EXPECT_EQ(game_options.effect_volume, 0);
    EXPECT_FALSE(Logged("seq_set_level(100)"));
    Tap(PAD_CIRCLE);
    kvmode::Frames(40);

    Tap(PAD_DOWN);
    Tap(PAD_CIRCLE);                   // output
    kvmode::Frames(20);
    // Moving the cursor changes the stored option at once, while the sound hardware keeps its
    // channel mode until the confirm.
    Tap(PAD_DOWN);
    EXPECT_EQ(game_options.mono, 1);
    EXPECT_EQ(widget_pool[7].choices[0], 2);
    EXPECT_FALSE(Logged("set_channel_mode(1)")) << "applied on confirm only";
    Tap(PAD_CIRCLE);
    EXPECT_EQ(Count("set_channel_mode(1)"), 1);
    kvmode::Frames(40);

    Tap(PAD_CROSS);                    // back to the menu
    kvmode::Frames(70);
    EXPECT_TRUE(MenuInitialised());
}

// ---- screen position ----

TEST(OptionsScreen, MovesWithinTheReleasesRangesAndStartCentres) {
    struct Case {
        int region, x_min, y_max, y_centre;
    };
    // Region 0 starts centred on 16 and moves down to 32; region 1 starts on 0 and moves down to
    // 16. Both therefore have the same 16 lines of travel below the centre, but their left limits
    // differ.
    for (const Case c : {Case{0, -10, 32, 16}, Case{1, -15, 16, 0}}) {
        Load(c.region);
        ToPage(3, 8);
        EXPECT_TRUE(Logged("help(26, 22, 344)"));
        EXPECT_TRUE(Logged("set_menu_guide(1, 0, 1)")) << "the guide names BACK, which leaves, and not OK";
        // The comparison works both ways: the debug text has to appear in region 0 and has to be
        // absent in region 1.
        EXPECT_EQ(c.region == 0, Logged("dbg_printf(Screen:0, " + std::to_string(c.y_centre) + "\n)"));
        // Left held: one step a repeat, down to the end of the range.
        kvmode::Hold(0, PAD_LEFT);
        // Collects each new value of the position once, whatever the number of frames between
        // repeats, so the check does not depend on the repeat rate.
        std::vector<int> xs;
        for (int f = 0; f < 150; ++f) {
            kvmode::Frames(1);
            if (xs.empty() || xs.back() != game_options.screen_x) xs.push_back(game_options.screen_x);
        }
        // The list must read -1, -2, -3 and so on without a gap. It starts at -1, not 0, because
        // the first frame of the press already moves the picture.
        for (size_t k = 0; k < xs.size(); ++k) EXPECT_EQ(xs[k], -(int)k - 1) << c.region;
        EXPECT_EQ(game_options.screen_x, c.x_min);
        // Both draw buffers have to carry the same offset, since they are shown in turn and the
        // picture would otherwise jump from frame to frame.
        EXPECT_EQ(draw_buffer[0].disp_env.screen.x, c.x_min);
        EXPECT_EQ(draw_buffer[1].disp_env.screen.x, c.x_min);
        kvmode::Hold(0, PAD_DOWN);
        kvmode::Frames(200);
        EXPECT_EQ(game_options.screen_y, c.y_max);
        EXPECT_EQ(draw_buffer[1].disp_env.screen.y, c.y_max);
        // Released before the next press, so that the held direction does not add steps of its own
        // to the single step measured below.
        kvmode::Hold(0, 0);
        Tap(PAD_UP);
        // Vertical steps are two lines, horizontal ones a single pixel. From 32 one press up gives
        // 30.
        EXPECT_EQ(game_options.screen_y, c.y_max - 2);
        kvmode::Press(0, PAD_START);
        kvmode::Frames(1);
        EXPECT_EQ(game_options.screen_x, 0);
        EXPECT_EQ(game_options.screen_y, c.y_centre);
        EXPECT_EQ(draw_buffer[0].disp_env.screen.y, c.y_centre);
        kvmode::Frames(1);
        Tap(PAD_CROSS);
        kvmode::Frames(70);
        EXPECT_TRUE(MenuInitialised());
        EXPECT_EQ(JobNow(), kRun);
    }
}

// ---- test pattern ----

TEST(OptionsPattern, EightGreyPatchesNumberedAndConfirmReturns) {
    Load();
    ToPage(4, 8);
    // One cleared frame leaves exactly one drawing of the pattern in the log, without the page's
    // entry.
    kvmode::ClearLog();
    kvmode::Frames(1);
    // The levels fall by 32 from patch to patch, except the last, which is 32 and not 31. The
    // sprite call receives twice the level, so the first patch is drawn with 510 and the last with
    // 64.
    const int levels[8] = {255, 223, 191, 159, 127, 95, 63, 32};
    for (int i = 0; i < 8; ++i) {
        // The patches stand 36 apart, from x 24 to x 276. Each number is two digits, a 0 and then
        // the patch number six pixels to its right.
        const std::string x = std::to_string(24 + 36 * i);
        EXPECT_TRUE(Logged("sprite(" + x + ", 144, 40, 120, 0x7F38, " + std::to_string(2 * levels[i]) + ")")) << i;
        EXPECT_TRUE(Logged("digit(0, " + std::to_string(28 + 36 * i) + ", 192, 128)")) << i;
        EXPECT_TRUE(Logged("digit(" + std::to_string(i + 1) + ", " + std::to_string(34 + 36 * i) + ", 192, 128)"));
    }
    EXPECT_TRUE(Logged("page(0, 0xE1000239)"));
    EXPECT_TRUE(Logged("page(0, 0xE1000238)"));
    EXPECT_TRUE(Logged("help(27, 22, 344)"));
    Tap(PAD_CIRCLE);
    kvmode::Frames(70);
    EXPECT_TRUE(MenuInitialised());
}

// ---- controller pages ----

void SetPad(int port, uint8_t kind, int16_t extended, uint8_t dial_flag) {
    // Sets the harness's controller and the fields of the pad record directly, so
    // options_pad_class can be asked at once, without a frame in between.
    kvmode::PadKind(port, kind);
    pad_records[port].kind = kind;
    pad_records[port].extended = extended;
    pad_records[port].dial_flag = dial_flag;
}

TEST(OptionsPad, ClassByKindCapabilityAndExtendedType) {
    struct Case {
        uint8_t kind;
        int16_t capability;
        uint8_t extended_type;
        int32_t cls;
    };
    // Kind 0x23 gives class 2 whatever the other fields say. Kinds 0x41 and 0x73 depend on them:
    // with no capability they are 0 and 1, with it both are 1, and with the extended type as well
    // both are 3. The type alone changes nothing, as the fourth row shows, and fields left behind
    // by an absent pad do not give it a class.
    const Case cases[] = {
        {0x23, 0, 0, 2},  {0x23, 1, 1, 2},  {0x41, 0, 0, 0},  {0x41, 0, 1, 0}, {0x73, 0, 0, 1},
        {0x41, 1, 0, 1},  {0x73, 1, 0, 1},  {0x41, 1, 1, 3},  {0x73, 1, 1, 3}, {0xE3, 0, 0, 3},
        {0x12, 0, 0, -1}, {0x00, 1, 1, -1}, {0xFF, 0, 0, -1},
    };
    Load();
    for (const Case &c : cases) {
        SetPad(1, c.kind, c.capability, c.extended_type);
        EXPECT_EQ(options_pad_class(1), c.cls) << std::hex << (int)c.kind << " " << c.capability;
    }
    // A port outside 0 and 1 gets the answer for no usable pad instead of a read past the records.
    EXPECT_EQ(options_pad_class(2), -1);
    EXPECT_EQ(options_pad_class(-1), -1);
}

// The drawn length of each callout line this frame (lines of the callout
// starts only; a horizontal piece counts once).
int CalloutPixels() {
    // Adds up the lines in the log, whoever drew them. The tests only ask whether the sum is zero,
    // so it need not be the true length of the callouts.
    int total = 0;
    for (const std::string &s : kvmode::Log()) {
        int x0, y0, x1, y1;
        if (sscanf(s.c_str(), "line(%d, %d, %d, %d)", &x0, &y0, &x1, &y1) != 4) continue;
        total += y0 == y1 ? (abs(x1 - x0)) : abs(y1 - y0);
    }
    return total;
}

// One entry for each object drawn since the log was cleared, in drawing order. With the log
// cleared before a single frame, the page's one model gives a list of one.
std::vector<int> Yaws() {
    std::vector<int> out;
    for (const std::string &s : kvmode::Log()) {
        int z, pitch, yaw, light, back;
        if (sscanf(s.c_str(), "object(%d, %d, %d, light %d %d)", &z, &pitch, &yaw, &light, &back) == 5)
            out.push_back(yaw);
    }
    return out;
}

TEST(OptionsPad, LayoutChangeWritesTheMapSpinsTheModelAndRedrawsTheCallouts) {
    Load();
    SetPad(0, PAD_KIND_ANALOG, 1, 0);
    ToPage(0);
    EXPECT_EQ(menu_frame_state.page, 1);
    EXPECT_TRUE(Logged("object(7000, -290, 0, light 4500 64)")) << "class 1's record, the options' lights";
    EXPECT_TRUE(Logged("model(0, detail 3)"));
    EXPECT_TRUE(Logged("select_model_set(8)"));
    EXPECT_TRUE(Logged("page(600, 0xE1000259)"));
    // Layout 0: no left arrow, the right one; the callouts at full length.
    kvmode::ClearLog();
    kvmode::Frames(1);
    EXPECT_FALSE(Logged("sprite(56, 280, 232, 88, 0x7F38, 510)"));
    EXPECT_TRUE(Logged("sprite(254, 280, 240, 88, 0x7F38, 510)"));
    const int full = CalloutPixels();
    EXPECT_GT(full, 0);

    // Only one frame runs after the press, because the map, the labels, the hidden callouts and
    // the start of the spin all have to come in that same frame.
    kvmode::ClearLog();
    kvmode::Press(0, PAD_RIGHT);
    kvmode::Frames(1);
    EXPECT_EQ(game_options.pad[0].layout, 1);
    // Layout 1 of the first table. It differs from layout 0 in slots 4 and 5, where 0x000A and
    // 0x0005 become the single bits 0x0008 and 0x0002.
    const uint16_t layout1[8] = {0x8000, 0x2000, 0x0040, 0x0080, 0x0008, 0x0002, 0x0010, 0x0020};
    EXPECT_EQ(memcmp(button_map[0][0], layout1, sizeof layout1), 0) << "written at once";
    EXPECT_EQ(widget_pool[0].label, 109) << "layout 1 swaps the first two labels";
    EXPECT_EQ(widget_pool[1].label, 23);
    EXPECT_EQ(CalloutPixels(), 0) << "the callouts start again from nothing";
    // The model turns once: the spin decays by 15/16 a frame; the callouts
    // wait until it lies within +-128, then grow over 16 frames.
    std::vector<int> yaws = Yaws();
    int frames_spinning = 0;
    // At 15/16 a frame, 4096 needs about 54 frames to come down to 128, which leaves more than the
    // 40 spinning frames asked for below. The remaining frames let the model come fully to rest.
    for (int f = 0; f < 110; ++f) {
        kvmode::ClearLog();
        kvmode::Frames(1);
        const std::vector<int> y = Yaws();
        // Guards the index in the next line and shows that the page draws its model exactly once a
        // frame.
        ASSERT_EQ(y.size(), 1u);
        yaws.push_back(y[0]);
        if (y[0] > 128) {
            EXPECT_EQ(CalloutPixels(), 0);
            ++frames_spinning;
        }
    }
    EXPECT_EQ(yaws[0], 4096);
    EXPECT_EQ(yaws[1], 3840);
    EXPECT_EQ(yaws[2], 3600);
    EXPECT_GT(frames_spinning, 40);
    // The turn has to end at exactly 0. A small rest would leave the model askew for as long as
    // the page is open.
    EXPECT_EQ(yaws.back(), 0);
    kvmode::ClearLog();
    kvmode::Frames(1);
    EXPECT_GT(CalloutPixels(), 0);
    // Left turns the other way.
    kvmode::ClearLog();
    kvmode::Press(0, PAD_LEFT);
    kvmode::Frames(1);
    EXPECT_EQ(Yaws().at(0), -4096);
    EXPECT_EQ(widget_pool[0].label, 23);

    // Layout 7 hides the right arrow.
    Taps(PAD_RIGHT, 9);
    EXPECT_EQ(game_options.pad[0].layout, 7);
    kvmode::ClearLog();
    kvmode::Frames(1);
    EXPECT_TRUE(Logged("sprite(56, 280, 232, 88, 0x7F38, 510)"));
    EXPECT_FALSE(Logged("sprite(254, 280, 240, 88, 0x7F38, 510)"));

    // Confirm goes back to the menu with the map kept.
    Tap(PAD_CIRCLE);
    kvmode::Frames(70);
    EXPECT_TRUE(MenuInitialised());
    EXPECT_EQ(button_map[0][0][2], 0x0040);
    EXPECT_EQ(button_map[0][0][7], 0x0080);
}

TEST(OptionsPad, MappingRowsFromTheTablesSpotValues) {
    Load();
    struct Case {
        int layout, twist, dial;
        uint16_t pad2, pad7, twist3, twist6, dial4, dial5;
    };
    // The three layouts are different in each case, so a row filled with another controller's
    // number would show. In the first, twist layout 3 puts 0x0004 in slot 3 and dial layout 2 puts
    // 0x0004 and 0x0001 in slots 4 and 5.
    for (const Case &c : {Case{4, 3, 2, 0x0020, 0x0080, 0x0004, 0x0010, 0x0004, 0x0001},
                          Case{6, 7, 5, 0x0040, 0x0080, 0x0020, 0x0080, 0x0008, 0x0002}}) {
        options_apply_mapping(1, c.layout, c.twist, c.dial);
        EXPECT_EQ(button_map[1][0][2], c.pad2);
        EXPECT_EQ(button_map[1][0][7], c.pad7);
        EXPECT_EQ(button_map[1][1][3], c.twist3);
        EXPECT_EQ(button_map[1][1][6], c.twist6);
        EXPECT_EQ(button_map[1][2][4], c.dial4);
        EXPECT_EQ(button_map[1][2][5], c.dial5);
        // Still 0 from Load. A written row would begin with 0x8000, which all the layouts have in
        // slot 0.
        EXPECT_EQ(button_map[0][0][0], 0) << "the other port untouched";
    }
    // Layouts outside 0..7 are held to it; another port writes nothing.
    options_apply_mapping(0, 99, -4, 8);
    EXPECT_EQ(button_map[0][0][5], 0x0002);
    EXPECT_EQ(button_map[0][1][2], 0x0040);
    EXPECT_EQ(button_map[0][2][4], 0x000A);
    uint16_t before[2][BUTTON_ROWS][BUTTON_SLOTS];
    memcpy(before, button_map, sizeof before);
    options_apply_mapping(2, 1, 1, 1);
    EXPECT_EQ(memcmp(before, button_map, sizeof before), 0);
}

TEST(OptionsPad, VibrationChoiceOnlyForAPadThatCanVibrate) {
    struct Case {
        int region;
        int16_t capability;
        bool shown;
    };
    // In region 0 the choice depends on the pad's capability; in region 1 it is shown even for a
    // pad that reports none.
    for (const Case c : {Case{0, 0, false}, Case{0, 1, true}, Case{1, 0, true}}) {
        Load(c.region);
        SetPad(0, PAD_KIND_ANALOG, c.capability, 0);
        ToPage(0);
        EXPECT_EQ(Logged("draw_widget(5)"), c.shown) << c.region << " " << c.capability;
        if (!c.shown) continue;
        Tap(PAD_DOWN);
        EXPECT_EQ(game_options.pad[0].vibration_off, 1);
        EXPECT_EQ(widget_pool[7].choices[0], 2);
        EXPECT_EQ(widget_pool[5].choices[0], 1);
        // A second press down must not wrap round and switch the vibration back on.
        Tap(PAD_DOWN);
        EXPECT_EQ(game_options.pad[0].vibration_off, 1) << "held at off";
    }
}

TEST(OptionsPad, TwirlonCalibrationTakesTheCentreAndReturnsToTheMenu) {
    Load();
    SetPad(0, PAD_KIND_TWIRLON, 0, 0);
    pad_records[0].steer_raw = 255;
    ToPage(0);
    EXPECT_TRUE(Logged("object(7000, 0, 0, light 4500 64)"));
    EXPECT_TRUE(Logged("model(2, detail 3)"));
    EXPECT_TRUE(Logged("model(3, detail 3)"));
    // The twist display: (255 x 3800 / 256 - 1900) / 2, the halves opposed.
    EXPECT_TRUE(Logged("turn_x(942)"));
    EXPECT_TRUE(Logged("turn_x(-942)"));
    // The page edits the layout that belongs to the connected class, and the change goes to row 1
    // of the map, the twist row.
    Tap(PAD_RIGHT);
    EXPECT_EQ(game_options.twirlon[0].layout, 1);
    EXPECT_EQ(button_map[0][1][2], 0x0080);
    EXPECT_EQ(game_options.pad[0].layout, 0) << "the pad's own layout untouched";
    // For this controller a confirm leads on to the calibration, where the ordinary pad's page
    // would return to the menu.
    Tap(PAD_CIRCLE);
    kvmode::Frames(70);
    EXPECT_TRUE(Logged("help(9, 22, 344)"));
    EXPECT_TRUE(Logged("object(7000, 0, 0, light 4500 64)"));

    pad_records[0].raw_analog = 0x40302090;   // bytes 0..3: 0x90, 0x20, 0x30, 0x40
    kvmode::ClearLog();
    Tap(PAD_START);
    // The twist is kept as a signed distance from the middle of its byte, here 144 - 128 = 16. The
    // three button values are kept as they were read.
    EXPECT_EQ(game_options.twirlon[0].centre, 0x90 - 128);
    EXPECT_EQ(game_options.twirlon[0].base_i, 0x20);
    EXPECT_EQ(game_options.twirlon[0].base_ii, 0x30);
    EXPECT_EQ(game_options.twirlon[0].base_l, 0x40);
    kvmode::Frames(10);
    EXPECT_TRUE(Logged("help(10, 22, 344)"));
    EXPECT_TRUE(Logged("object(7000, -1024, 0, light 4500 64)")) << "the settings' record";
    EXPECT_TRUE(Logged("model(6, detail 3)"));
    EXPECT_TRUE(Logged("line(148, 190, 172, 190)"));
    // Two presses more than the three steps from 0 to 3, to show that the value is held at its
    // maximum.
    Taps(PAD_RIGHT, 5);
    EXPECT_EQ(game_options.twirlon[0].play, 3);
    kvmode::ClearLog();
    kvmode::Frames(1);
    // The help text follows the value: 10 at play 0 and 13 at play 3.
    EXPECT_TRUE(Logged("help(13, 22, 344)"));
    EXPECT_TRUE(Logged("line(148, 201, 172, 201)")) << "the ticks 11 either side";
    EXPECT_TRUE(Logged("line(148, 179, 172, 179)"));
    EXPECT_FALSE(Logged("sprite(254, 182, 240, 88, 0x7F38, 510)"));
    // On these settings cross moves on from the play to the range; it does not leave the page.
    Tap(PAD_CROSS);
    kvmode::Frames(1);
    EXPECT_TRUE(Logged("help(14, 22, 344)"));
    Tap(PAD_RIGHT);
    EXPECT_EQ(game_options.twirlon[0].range, 1);
    Tap(PAD_START);
    kvmode::Frames(70);
    EXPECT_TRUE(MenuInitialised()) << "back to the menu, not to the controller page";
    EXPECT_EQ(JobNow(), kRun);
}

TEST(OptionsPad, DialonSettingsWithTheirHelpTextsAndThePulse) {
    Load();
    SetPad(0, PAD_KIND_DIALON, 1, 1);
    pad_records[0].dial_position = 10;
    ToPage(0);
    EXPECT_TRUE(Logged("object(7000, -440, 0, light 4500 64)"));
    EXPECT_TRUE(Logged("model(4, detail 3)"));
    // The rest angle is 1024, so the expected turn is 1024 + 160 = 1184.
    EXPECT_TRUE(Logged("turn_z(1184)")) << "reading 10 x 16 past the rest angle";
    Tap(PAD_RIGHT);
    // The first three entries of the dial's record are the calibration settings stepped through
    // below, and the fourth is its button layout.
    EXPECT_EQ(game_options.dialon[0][3], 1);
    EXPECT_EQ(button_map[0][2][4], 0x0040);
    Tap(PAD_CIRCLE);
    kvmode::Frames(70);
    EXPECT_TRUE(Logged("help(8, 22, 344)"));
    kvmode::ClearLog();
    Tap(PAD_START);
    EXPECT_TRUE(Logged("pad_set_actuator(0, 3)"));
    struct Step {
        int index, presses, value, help;
    };
    // The presses exceed each maximum by two: five for 3, six for 4 and four for 2. The order
    // matters, because the confirm at the end of each pass leads to the next setting and the last
    // one leaves the page.
    for (const Step st : {Step{0, 5, 3, 13}, Step{1, 6, 4, 22}, Step{2, 4, 2, 25}}) {
        Taps(PAD_RIGHT, st.presses);
        EXPECT_EQ(game_options.dialon[0][st.index], st.value);
        kvmode::ClearLog();
        kvmode::Frames(1);
        EXPECT_TRUE(Logged("help(" + std::to_string(st.help) + ", 22, 344)")) << st.index;
        EXPECT_FALSE(Logged("sprite(254, 182, 240, 88, 0x7F38, 510)")) << "no right arrow at the maximum";
        EXPECT_TRUE(Logged("sprite(56, 182, 232, 88, 0x7F38, 510)"));
        if (st.index == 0) {
            EXPECT_TRUE(Logged("model(8, detail 3)"));
        }
        Tap(PAD_CIRCLE);
    }
    kvmode::Frames(70);
    EXPECT_TRUE(MenuInitialised());
}

TEST(OptionsPad, ControllerRemovedWhileItsPageIsOpenClosesThePage) {
    struct Case {
        uint8_t kind;
        int presses;   // confirms to reach the page under test
    };
    // The first case tests the controller page itself; the other two go one confirm further, to
    // the calibration, which has to watch the port on its own.
    for (const Case c : {Case{PAD_KIND_DIGITAL, 0}, Case{PAD_KIND_TWIRLON, 1}, Case{PAD_KIND_DIALON, 1}}) {
        Load();
        // The dial controller is recognised by its capability and its flag together, so both are
        // set for it and neither for the others.
        SetPad(0, c.kind, c.kind == PAD_KIND_DIALON ? 1 : 0, c.kind == PAD_KIND_DIALON ? 1 : 0);
        ToPage(0);
        if (c.presses) {
            Tap(PAD_CIRCLE);
            kvmode::Frames(70);
        }
        kvmode::ClearLog();
        kvmode::PadKind(0, 0);
        kvmode::Frames(1);
        // At or past the sinking state means the window started to close in the very frame the pad
        // disappeared. The frames after it let the fade finish.
        EXPECT_GE(area_window_pool[0].state, AREA_WINDOW_SINK) << (int)c.kind;
        kvmode::Frames(70);
        EXPECT_TRUE(MenuInitialised()) << (int)c.kind;
        EXPECT_EQ(JobNow(), kRun);
    }

    // A pad of no usable kind on entry: the page closes at once.
    Load();
    SetPad(0, PAD_KIND_MOUSE, 0, 0);
    // Settles for a single frame, so the page has to begin closing on its first one and not after
    // a delay.
    ToPage(0, 1);
    EXPECT_GE(area_window_pool[0].state, AREA_WINDOW_SINK);
    kvmode::Frames(70);
    EXPECT_TRUE(MenuInitialised());
}

TEST(OptionsPad, DamagedCardValuesAreHeldToTheirRanges) {
    Load();
    SetPad(0, PAD_KIND_DIGITAL, 0, 0);
    game_options.pad[0].layout = 99;
    game_options.twirlon[0].layout = -3;
    game_options.dialon[0][3] = 120;
    ToPage(0);
    // All three layouts are limited when the page opens, although only a digital pad is connected.
    // A layout change writes all three rows of the map, and a bad value in any of them would
    // select a row outside the tables.
    EXPECT_EQ(game_options.pad[0].layout, 7);
    EXPECT_EQ(game_options.twirlon[0].layout, 0);
    EXPECT_EQ(game_options.dialon[0][3], 7);
    Tap(PAD_LEFT);
    EXPECT_EQ(game_options.pad[0].layout, 6);
    EXPECT_EQ(button_map[0][1][2], 0x0040) << "twist row 0";
    EXPECT_EQ(button_map[0][2][2], 0x0040) << "dial row 7";

    // The calibration settings: every help text stays in its range.
    Load();
    SetPad(0, PAD_KIND_DIALON, 1, 1);
    game_options.dialon[0][0] = -7;
    game_options.dialon[0][1] = 90;
    game_options.dialon[0][2] = -1;
    ToPage(0);
    Tap(PAD_CIRCLE);
    kvmode::Frames(70);
    Tap(PAD_START);
    // Each setting is checked once the page has reached it: -7 becomes 0 here, and after the
    // confirms 90 becomes 4 and -1 becomes 0.
    EXPECT_EQ(game_options.dialon[0][0], 0);
    kvmode::Frames(1);
    EXPECT_TRUE(Logged("help(10, 22, 344)"));
    Tap(PAD_CIRCLE);
    EXPECT_EQ(game_options.dialon[0][1], 4);
    Tap(PAD_CIRCLE);
    EXPECT_EQ(game_options.dialon[0][2], 0);

    Load();
    SetPad(0, PAD_KIND_TWIRLON, 0, 0);
    game_options.twirlon[0].play = 200;
    game_options.twirlon[0].range = -5;
    ToPage(0);
    Tap(PAD_CIRCLE);
    kvmode::Frames(70);
    kvmode::ClearLog();
    Tap(PAD_START);
    kvmode::Frames(1);
    // The limited value also selects the help text. An unlimited 200 would ask for a text far
    // outside the list.
    EXPECT_EQ(game_options.twirlon[0].play, 3);
    EXPECT_TRUE(Logged("help(13, 22, 344)"));
    Tap(PAD_CROSS);
    EXPECT_EQ(game_options.twirlon[0].range, 0);
}

// ---- the module's tables ----

TEST(OptionsTables, ModelRecordsPreviewsAndTheGivenLabelEntry) {
    const PadModelRecord &dial = pad_model_records[PAD_MODEL_DIALON_SETTINGS];
    EXPECT_EQ(dial.y, 220);
    EXPECT_EQ(dial.distance, 556);
    EXPECT_EQ(pad_model_records[3].pitch, -440);
    EXPECT_EQ(pad_model_records[3].y, 358);
    EXPECT_EQ(pad_model_records[PAD_MODEL_TWIRLON_SETTINGS].pitch, -1024);
    EXPECT_EQ(pad_model_records[2].y, 294);
    // The depth is the 7000 that begins the object lines expected in the page tests; scale and
    // depth are common to all the records.
    for (const PadModelRecord &m : pad_model_records) {
        EXPECT_EQ(m.scale, 1024);
        EXPECT_EQ(m.depth, 7000);
    }
    EXPECT_EQ(twirlon_play_preview[3], 14);
    EXPECT_EQ(twirlon_tick_offsets[1], 8);
    // Five pairs, one for each callout, with the label number second. Layout 1 exchanges the first
    // two pairs and leaves the others in place.
    const int16_t layout0[10] = {1, 23, 0, 109, 1, 22, 0, 110, 0, 111};
    const int16_t layout1[10] = {0, 109, 1, 23, 1, 22, 0, 110, 0, 111};
    EXPECT_EQ(memcmp(options_label_layouts[0][0], layout0, sizeof layout0), 0);
    EXPECT_EQ(memcmp(options_label_layouts[0][1], layout1, sizeof layout1), 0);
}

// Where the models show their buttons on the screen (our choice, as the
// line tables were made): bit -> {x, y} per model.
struct Button {
    // One bit of the button map and the point where the callout for that button has to end.
    uint16_t bit;
    int x, y;
};
const std::vector<Button> kPadButtons = {{0x01, 112, 236}, {0x02, 208, 236}, {0x04, 112, 244},   {0x08, 208, 244},
                                         {0x10, 212, 268}, {0x20, 226, 284}, {0x40, 212, 300},   {0x80, 198, 284},
                                         {0x1000, 110, 270}, {0x4000, 110, 298}};
const std::vector<Button> kTwirlonButtons = {{0x04, 104, 252}, {0x08, 216, 252}, {0x10, 214, 270},
                                             {0x20, 228, 286}, {0x40, 214, 302}, {0x80, 200, 286},
                                             {0x1000, 104, 276}, {0x4000, 104, 304}};
const std::vector<Button> kDialonButtons = {{0x01, 108, 300}, {0x02, 212, 300}, {0x04, 108, 308},   {0x08, 212, 308},
                                            {0x10, 214, 318}, {0x20, 228, 326}, {0x40, 214, 334},   {0x80, 200, 326},
                                            {0x1000, 100, 318}, {0x4000, 100, 334}};

TEST(OptionsTables, EveryCalloutLineEndsOnTheButtonOfItsLabelsFunction) {
    // Label -> the slot of the function it names.
    auto slot_of = [](int label) {
        // Links a label to a slot of the button tables. An unknown label gives -1, which the
        // ASSERT_GE below stops before it can be used as an index.
        switch (label) {
        case 22: return 4;
        case 23: return 5;
        case 109: return 2;
        case 110: return 3;
        case 111: return 6;
        default: return -1;
        }
    };
    struct Table {
        int lines, labels, row;
        const std::vector<Button> *buttons;
    };
    // The first two tables share the ordinary pad's labels and button row but draw on different
    // models, so the same function has to be reached at different points of the screen.
    const Table tables[] = {{0, 0, 0, &kPadButtons}, {1, 0, 0, &kDialonButtons}, {2, 1, 1, &kTwirlonButtons},
                            {3, 2, 2, &kDialonButtons}};
    // Three callouts start above the model at y 192 and two below it at y 360, in the order of the
    // label pairs.
    const int starts[5][2] = {{88, 192}, {160, 192}, {232, 192}, {124, 360}, {196, 360}};
    for (const Table &t : tables) {
        for (int layout = 0; layout < 8; ++layout) {
            for (int n = 0; n < 5; ++n) {
                const int slot = slot_of(options_label_layouts[t.labels][layout][2 * n + 1]);
                ASSERT_GE(slot, 0);
                // A function can lie on two buttons at once; its line then ends midway between
                // them. For 0x000A on the ordinary pad these are (208, 236) and (208, 244), so the
                // line must end at (208, 240).
                const uint16_t mask = button_layouts[t.row][layout][slot];
                int x = 0, y = 0, count = 0;
                for (const Button &b : *t.buttons)
                    if (mask & b.bit) x += b.x, y += b.y, ++count;
                // Fewer buttons than bits would mean the layout uses one that the model does not
                // show, and the mean below would be taken over too few points.
                ASSERT_EQ(count, __builtin_popcount(mask)) << "a button the model has";
                x /= count;
                y /= count;
                int px = starts[n][0], py = starts[n][1];
                const CalloutSegment *line = options_callout_lines[t.lines][layout][n];
                int k = 0;
                // Follows the line piece by piece from its start to its end mark. The bound keeps
                // a line without a mark from being read past its array, and the check after the
                // loop then reports it.
                for (; k < CALLOUT_SEGMENTS && line[k].direction != CALLOUT_END; ++k) {
                    const int d = line[k].length;
                    switch (line[k].direction) {
                    case CALLOUT_UP: py -= d; break;
                    case CALLOUT_DOWN: py += d; break;
                    case CALLOUT_LEFT: px -= d; break;
                    case CALLOUT_RIGHT: px += d; break;
                    default: ADD_FAILURE(); break;
                    }
                }
                EXPECT_LT(k, CALLOUT_SEGMENTS) << "ended by its mark";
                EXPECT_EQ(px, x) << t.lines << " " << layout << " " << n;
                EXPECT_EQ(py, y) << t.lines << " " << layout << " " << n;
            }
        }
    }
}

TEST(OptionsTables, CalloutsDrawToTheirProgressWithLevelLinesDoubled) {
    Load();
    // Five callouts, as in the real tables: one with three pieces, one with a single piece, one
    // with two pieces going up and left, and two empty ones.
    static const CalloutSegment entry[5][CALLOUT_SEGMENTS] = {
        {{CALLOUT_DOWN, 12}, {CALLOUT_RIGHT, 20}, {CALLOUT_DOWN, 32}, {CALLOUT_END, 0}},
        {{CALLOUT_DOWN, 40}, {CALLOUT_END, 0}},
        {{CALLOUT_END, 0}},
        {{CALLOUT_UP, 8}, {CALLOUT_LEFT, 8}, {CALLOUT_END, 0}},
        {{CALLOUT_END, 0}},
    };
    kvmode::ClearLog();
    options_draw_callouts(entry, 8);   // half of each line
    // Half of the first line is 32 of its 64 pixels: 12 down and 20 right use them up, so its last
    // piece is missing. The second gets 20 of 40. The fourth gets 8 of 16, just its upward piece.
    // A level piece is drawn again one line lower.
    EXPECT_EQ(kvmode::Joined(), "line(88, 192, 88, 204); line(88, 204, 108, 204); line(88, 205, 108, 205); "
                                "line(160, 192, 160, 212); "
                                "line(124, 360, 124, 352)");
    kvmode::ClearLog();
    // Progress above 16 counts as 16, so the last pieces appear at their own length and not beyond
    // it.
    options_draw_callouts(entry, 99);  // held at the whole line
    EXPECT_TRUE(Logged("line(108, 204, 108, 236)"));
    EXPECT_TRUE(Logged("line(124, 352, 116, 352)"));
    EXPECT_TRUE(Logged("line(124, 353, 116, 353)"));
    kvmode::ClearLog();
    // No progress and no table are both valid calls and draw nothing.
    options_draw_callouts(entry, 0);
    options_draw_callouts(nullptr, 16);
    EXPECT_TRUE(kvmode::Log().empty());
}

} // namespace
