// The options module: the options menu, sound, screen position and controller
// settings (see options.h).
// Everything of the module that changes while it runs lives in one record,
// which the module's snapshot copies whole: each entry into the module starts
// from the values the record had when the module was first loaded.
// The settings come from the memory card: every one is held to its range
// where this module reads it, before it indexes a table or a text.
#include "game/modes/options/options.h"

#include <string.h>

#include <initializer_list>

#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/scene_records.h"
#include "game/core/scene_setup.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/mode_common.h"
#include "game/modes/mode_menu.h"
#include "game/modes/mode_race.h"
#include "game/race/camera.h"
#include "game/race/controls.h"
#include "game/race/small_routines.h"
#include "game/render3d/menu_objects.h"
#include "game/render3d/model_sets.h"
#include "game/render3d/view_record.h"
#include "game/sound/music_levels.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/attract_demo.h"
#include "game/ui/help_text.h"
#include "game/ui/menu_cursor.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_neighbours.h"
#include "game/ui/screen_setups.h"
#include "game/ui/text.h"
#include "game/ui/widget.h"
#include "nubo/libgte.h"
#include "nubo/pad.h"
#include "sdk/libgpu.h"

namespace {

using namespace mode_menu;

// The light of the controller model: three lights and the back colour.
struct PadLight {
    // The records come from options_enter and are handed to setup_object_light together with the
    // back colour for each drawing of the model.
    SceneLight lights[SCENE_LIGHTS];
    uint8_t back[4];
};

// The module's mutable static data.
struct OptionsState {
    int32_t step;               // 0 loading, 1 the menu, 2 inside a page
    int32_t page;               // the menu cursor and the page chosen, 0..6
    // The step inside the current screen. Its meaning depends on step and page: in the menu 0
    // takes input, 1 closes and 2 fades; on a controller page 0 enters, 1 chooses, 2 leaves, and 3
    // and 4 are the two calibration pages. It goes back to 0 whenever the menu and a page change
    // places.
    int32_t page_step;
    // The step inside a calibration page. 0 sets the page up, so PadLeave clears it before it
    // switches to page step 3 or 4.
    int32_t sub_step;
    int32_t sound_cursor;       // 0..3
    // the controller pages
    int32_t pad_class;          // OPTIONS_PAD_*
    int32_t return_page;        // 0 the menu, 3 the Twirlon's calibration, 4 the Dialon's settings
    // In spite of its name this is an angle that dies away, not a speed: StepLayout adds 4096 or
    // takes it off, and PadChoose keeps 15/16 of it each frame until it reaches 0.
    int32_t spin_speed;         // the model's turn angle; each change of layout adds a whole turn
    int32_t callout_progress;   // 0..16
    // The phase of the swinging preview on the calibration pages. It is masked to 12 bits, so it
    // can go straight into rsin.
    int32_t preview_phase;      // 0..4095
    int32_t twist_angle;        // the Twirlon's first half; the second turns the other way
    int32_t dial_angle;
    // Outside the Japanese layout PadEnter holds the page back while this is 0. options_pad_init
    // clears it again for that layout, so the wait takes place on each entry to a controller page.
    int32_t first_visit;
    // Set once the controller has been seen in its Dialon mode; from then on PadEnter no longer
    // asks for the mode change.
    int32_t mode_switch;
    int32_t last_kind;          // the controller kind the labels were set for
    int32_t vibration_shown;    // the vibration widgets are on the page
    uint16_t pressed;           // the port's newly pressed buttons of this frame
    // The low 16 bits of spin_speed. Cutting it short does no harm to the angle, because 65536 is
    // exactly 16 turns of 4096.
    int16_t spin;               // the model's yaw as drawn
    // An index into pad_model_records: the class number while a layout is chosen, one of the
    // PAD_MODEL_ records on the calibration pages.
    int32_t model;              // the model record in use
    PadLight light;
    help_text help;
};

OptionsState g_state;

const SnapshotRegion kRegions[] = {{&g_state, sizeof g_state}};
const SnapshotTable kTable = {kRegions, 1};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

constexpr uint16_t kJobMainMenu = 0x0103;     // 1.3
constexpr uint16_t kJobOptions = 0x0202;      // 2.2

enum { kStepLoading = 0, kStepMenu = 1, kStepPage = 2 };
// The numbers serve three purposes and must keep their order: they are the menu's widget numbers,
// the cases of options_update, and for the first two the port number passed to options_update_pad.
enum { kPagePad1 = 0, kPagePad2 = 1, kPageSound = 2, kPageScreen = 3, kPagePattern = 4, kPageDemo = 5, kPageExit = 6 };
constexpr int32_t kMenuItems = 7;

constexpr int32_t kJapanese = 1;              // region_id of the Japanese release
constexpr int32_t kFadeFrames = kScreenFadeFrames;
constexpr int32_t kFadeInEntry = 702;         // the fade-in lies under the widgets
constexpr int32_t kMusicFadeLead = 4;         // the music is down this many frames before the screen
// The choice value that replaces kHighlighted on the second controller's menu entry while port 1
// has no usable controller.
constexpr uint8_t kUnavailable = 4;
constexpr int32_t kSoundConfirm = 1, kSoundBack = 2, kSoundRefused = 4;
constexpr int32_t kEdgeConfirm = 0, kEdgeCancel = 1;

constexpr int32_t kMaxVolume = 16;
constexpr int32_t kPositionStepY = 2;
// Indexed with 1 for the Japanese layout and 0 otherwise, as screen_position_ranges is.
constexpr int32_t kCentreY[2] = {16, 0};      // Start centres y: European, Japanese layout

// Sprite records {u, v, w, h} on the label page.
constexpr UvRecord kArrowLeft = {232, 88, 8, 16};
constexpr UvRecord kArrowRight = {240, 88, 8, 16};
constexpr UvRecord kArrowUp = {216, 88, 8, 16};
constexpr UvRecord kArrowDown = {224, 88, 8, 16};
constexpr UvRecord kPatch = {40, 120, 20, 40};
constexpr int32_t kSpriteClut = 0x7F38;
constexpr int32_t kArrowLevel = 255;
constexpr uint32_t kModeSprites = 0xE1000259; // the arrows' and the model's draw mode
constexpr uint32_t kModePatches = 0xE1000239;
constexpr uint32_t kModeDigits = 0xE1000238;
constexpr int32_t kModelModeEntry = 600;      // under every model packet (entries 128..575)

// The test pattern: eight grey patches from full to dark.
constexpr int32_t kPatternLevels[8] = {255, 223, 191, 159, 127, 95, 63, 32};
constexpr int32_t kDigitLevel = 128;

// Menu frames by page.
constexpr int32_t kFrameMenu = 0x10056, kFrameSound = 0x1006A, kFrameScreen = 0x1007A, kFramePattern = 0x1007C,
                  kFramePad = 0x10072, kFrameCalibration = 0x83;

// Help texts (of the options' message texts).
constexpr int32_t kHelpNone = -1, kHelpDialon = 8, kHelpTwirlon = 9, kHelpPlay = 10, kHelpRange = 14,
                  kHelpDial1 = 10, kHelpDial2 = 18, kHelpDial3 = 23, kHelpScreen = 26, kHelpPattern = 27;

// The controller page.
constexpr int32_t kLayouts = OPTIONS_LAYOUTS;
constexpr int32_t kSpinTurn = 4096;
constexpr int32_t kSpinSettled = 128;         // the callouts grow while the spin lies within +-128
constexpr int32_t kCalloutFull = 16;
constexpr int32_t kPhaseStep = 32;
constexpr int32_t kLibraryPortStep = 16;      // the pad library's port number: port x 16
constexpr int32_t kPadStable = 6;             // PadGetState: the controller is stable
constexpr int32_t kDialTurn = 16;             // dial angle units per unit of the dial's reading
constexpr int32_t kDialRest = 1024;           // the dial model's angle at reading 0
constexpr int32_t kPadDetail = 3;
constexpr int32_t kPadViewport = 6;
constexpr int32_t kPadModelSet = 8;
constexpr int32_t kActuatorPulse = 3;         // both one-shot bits of the Dialon
constexpr int32_t kArrowY = 280, kCalibrationArrowY = 182, kArrowLeftX = 56, kArrowRightX = 254;
constexpr int32_t kTickLeft = 148, kTickRight = 172;
constexpr int32_t kWhite = 255;

// There are three label tables but four line tables: a Dialon that is not in its own mode shares
// the digital labels and yet has callout lines of its own.
enum { kLabelsDigital = 0, kLabelsTwirlon = 1, kLabelsDialon = 2 };
enum { kLinesDigital = 0, kLinesDialonPad = 1, kLinesTwirlon = 2, kLinesDialon = 3 };

// The start points of the five callout lines, under their widgets.
constexpr int16_t kCalloutStarts[OPTIONS_CALLOUTS][2] = {{88, 192}, {160, 192}, {232, 192}, {124, 360}, {196, 360}};

struct WidgetRow {
    int16_t x, y, w, h;
    uint8_t kind, choices, style, label;
};
// Widgets 0 to 3 are the column the cursor moves in. 4 is the music volume, 5 the effect volume,
// and 6 and 7 are the two values of the mono setting; these four are drawn while their own setting
// is being edited or is closing.
constexpr WidgetRow kSoundWidgets[8] = {
    {12, 72, 68, 32, 0, 1, 0, 86},    {12, 112, 68, 32, 0, 1, 0, 87},   {12, 152, 68, 32, 0, 1, 0, 88},
    {12, 192, 68, 32, 0, 1, 0, 85},   {100, 72, 98, 32, 1, 1, 10, 89},  {100, 112, 98, 32, 1, 1, 11, 89},
    {100, 152, 68, 32, 1, 1, 0, 91},  {100, 192, 68, 32, 1, 1, 0, 92},
};
// Widgets 0 to 4 are the callout labels, whose kind and label here are placeholders until
// ApplyLabels writes those of the layout. 5 to 7 belong to the vibration setting and are drawn
// while vibration_shown is set.
constexpr WidgetRow kPadWidgets[8] = {
    {56, 160, 64, 32, 0, 0, 1, 22},   {128, 160, 64, 32, 0, 0, 0, 109}, {200, 160, 64, 32, 0, 0, 1, 23},
    {92, 360, 64, 32, 0, 0, 0, 110},  {164, 360, 64, 32, 0, 0, 0, 111}, {128, 80, 52, 32, 0, 1, 0, 106},
    {200, 80, 28, 32, 0, 1, 0, 107},  {200, 120, 28, 32, 0, 1, 0, 108},
};

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
bool Japanese() { return region_id == kJapanese; }

// The widgets first..last that are on screen slide out.
void Leave(int32_t first, int32_t last) {
    // Widgets that are not on screen keep their state, so a wide range may be passed even when
    // part of it was never opened.
    for (int32_t n = first; n <= last; ++n)
        if (Shown(n)) SetWidgetState(n, WIDGET_CLOSING);
}
void DrawWidgets(int32_t first, int32_t last) {
    for (int32_t n = first; n <= last; ++n) draw_widget(n);
}
// The rows are indexed by widget number and not counted from first, so the table must reach as far
// as last.
void InitWidgets(const WidgetRow *rows, int32_t first, int32_t last) {
    for (int32_t n = first; n <= last; ++n) {
        const WidgetRow &w = rows[n];
        init_widget(n, w.x, w.y, w.w, w.h, WIDGET_START, w.kind, w.choices, w.style, w.label);
    }
}

// A missing window matches no state, so a step that waits for one simply goes on waiting.
bool WindowIn(int32_t state) {
    const area_window *w = Window(0);
    return w && w->state == state;
}
void CloseWindow() {
    if (area_window *w = Window(0)) w->state = AREA_WINDOW_SINK;
}
// Area window 0 at the foot of the screen for the page's help text, opened.
void HelpWindow() {
    init_area_window(0, 12, 304, 296, 88, 0, 0);
    if (area_window *w = Window(0)) w->start = 1;
}

// Reads the port given, so each controller page is confirmed from the pad it configures, while the
// menu and the other pages pass port 0.
bool Confirm(int32_t port) { return pad_records[port].edges[kEdgeConfirm] != 0; }
bool Back(int32_t port) { return pad_records[port].edges[kEdgeCancel] != 0; }

// Fade-in while fade_timer counts down: full dark at 64, clear at 1.
void FadeIn() {
    if (screen_fade <= 0) return;
    // The darkness is four times the frames left after this one: 64 gives 252 and 1 gives 0, so
    // the last frame is drawn clear before the counter reaches 0. The drawing call returns the new
    // end of the packet memory, which has to be stored back.
    prim_cursor =
        (uint8_t *)add_screen_fade(&cur_frame->ot[0][kFadeInEntry], (screen_fade - 1) * 4, FADE_DARKEN);
    --screen_fade;
}
// Fade-out: fade_timer counts down to 0, darker each frame.
void FadeOut() {
    // The counter stops at 0, and the callers test for that to change screen. LeaveFade runs even
    // on the frame that reaches 0, so the picture stays covered while the next screen is set up.
    if (screen_fade > 0) --screen_fade;
    LeaveFade();
}

// Each packet is built at prim_cursor and the call returns the place after it. Dropping that
// result would let the next packet overwrite this one.
void Sprite(const UvRecord &uv, int32_t x, int32_t y, int32_t level) {
    prim_cursor = (uint8_t *)add_sprite(prim2d_slot(0), prim_cursor, x, y, &uv, kSpriteClut, level * 2);
}
// Callers add the mode word after the sprites it governs. An ordering table entry links later
// packets in front of earlier ones, so the word added last is the first to reach the GPU.
void ModeWord(int32_t entry, uint32_t word) {
    prim_cursor = (uint8_t *)prim2d_page(prim2d_slot(entry), prim_cursor, word);
}
void WhiteLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    prim_cursor = (uint8_t *)add_line_opaque(prim2d_slot(0), prim_cursor, x0, y0, x1, y1, kWhite, kWhite, kWhite);
}
// The left arrow while the value is above 0, the right one while it is below
// its maximum.
void SideArrows(int32_t value, int32_t maximum, int32_t y) {
    if (value > 0) Sprite(kArrowLeft, kArrowLeftX, y, kArrowLevel);
    if (value < maximum) Sprite(kArrowRight, kArrowRightX, y, kArrowLevel);
}

// The id is stored in a signed byte so that kHelpNone fits. Settings add their value to a base id,
// and the ranges lie end to end: the Twirlon's play uses 10 to 13 and its range 14 to 17, the
// Dialon's second setting 18 to 22 and its third 23 to 25. A setting with one more value would
// show its neighbour's text.
void SetHelp(int32_t text) { g_state.help.text_id = (int8_t)text; }
// The page's help text typed into area window 0 while the window is steady.
void TypeHelp() {
    const area_window *w = Window(0);
    if (w && w->state == AREA_WINDOW_OPEN) update_help_text(w->x0 + 10, w->y0 + 40, &g_state.help);
}

// Back to the options menu from a page.
void BackToMenu() {
    // The page number is kept, so the cursor comes back on the entry just left. options_menu_init
    // also starts the fade counter that step 0 of the menu counts down.
    options_menu_init();
    g_state.step = kStepMenu;
    g_state.page_step = 0;
}

// ---- the controller pages ----

int16_t &PadLayout(int32_t port) { return game_options.pad[port].layout; }
int16_t &TwistLayout(int32_t port) { return game_options.twirlon[port].layout; }
// Elements 0 to 2 of the same array are the settings of the Dialon's calibration page. The
// elements are bytes, so cursor calls on them must use CURSOR_BYTE.
int8_t &DialLayout(int32_t port) { return game_options.dialon[port][3]; }

// The three layouts of the port held to 0..7 where they are read.
void HoldLayouts(int32_t port) {
    // The held values are written back into the options, so a value out of range is replaced there
    // too and not just for this one use.
    PadLayout(port) = (int16_t)Clamp(PadLayout(port), 0, kLayouts - 1);
    TwistLayout(port) = (int16_t)Clamp(TwistLayout(port), 0, kLayouts - 1);
    DialLayout(port) = (int8_t)Clamp(DialLayout(port), 0, kLayouts - 1);
}

// This is about the mode and not the hardware: options_pad_class can answer OPTIONS_PAD_DIALON for
// a Dialon that reports itself as a digital or analog pad, and then this is false.
bool DialonMode(int32_t port) { return pad_records[port].kind == PAD_KIND_DIALON; }

// The label table, the line table and the layout of the port's controller.
int32_t LabelTable(int32_t port, int32_t cls) {
    return cls == OPTIONS_PAD_TWIRLON ? kLabelsTwirlon : DialonMode(port) ? kLabelsDialon : kLabelsDigital;
}
int32_t LineTable(int32_t port, int32_t cls) {
    if (cls == OPTIONS_PAD_TWIRLON) return kLinesTwirlon;
    if (cls == OPTIONS_PAD_DIALON) return DialonMode(port) ? kLinesDialon : kLinesDialonPad;
    return kLinesDigital;
}
int32_t Layout(int32_t port, int32_t cls) {
    // Held first, because callers use the result as an index into the label and callout tables.
    HoldLayouts(port);
    if (cls == OPTIONS_PAD_TWIRLON) return TwistLayout(port);
    if (DialonMode(port)) return DialLayout(port);
    return PadLayout(port);
}

void ApplyLabels(int32_t table, int32_t layout) {
    // A row holds a kind and a label for each callout in turn, so widget 2 takes elements 4 and 5.
    const int16_t *row = options_label_layouts[table][Clamp(layout, 0, kLayouts - 1)];
    for (int32_t n = 0; n < OPTIONS_CALLOUTS; ++n)
        if (widget *w = Widget(n)) {
            w->kind = (uint8_t)row[2 * n];
            w->label = (uint8_t)row[2 * n + 1];
        }
}

// The page's class, labels and model record for the port's controller.
void TakeController(int32_t port, int32_t cls) {
    OptionsState &s = g_state;
    s.pad_class = cls;
    // The kind is remembered beside the class because a Dialon can change mode while its class
    // stays the same; PadChoose compares both to notice it.
    s.last_kind = pad_records[port].kind;
    // Works because the first four model records stand in the order of the classes.
    s.model = cls;
    ApplyLabels(LabelTable(port, cls), Layout(port, cls));
}

// The page closes as if confirmed: window and widgets out, the fade, back
// to the menu.
void LeavePad(int32_t return_page) {
    OptionsState &s = g_state;
    CloseWindow();
    // The vibration widgets take part only when they are on the page; otherwise the range ends
    // with the five callout labels.
    Leave(0, s.vibration_shown ? 7 : 4);
    // Step 2 runs PadLeave from the next frame on. As the calling step then no longer runs, the
    // fade counter below is set once and not restarted on each frame.
    s.page_step = 2;
    s.return_page = return_page;
    screen_fade = kFadeFrames;
}

// The Twirlon's twist as the model shows it: the reading 0..255 over about
// a ninth of a turn each way.
int32_t TwistDisplay(int32_t port) { return ((int32_t)pad_records[port].steer_raw * 3800 / 256 - 1900) / 2; }

// The layout moves with Left and Right on the port's pad; a change turns the
// model once, sets the labels, restarts the callouts and writes the port's
// button map at once.
template <typename T>
void StepLayout(int32_t port, T &layout, int32_t width, int32_t labels) {
    OptionsState &s = g_state;
    // The template keeps the setting's own type, because the cursor routine gets its address.
    // Width must agree with it: CURSOR_HALF for the 16-bit layouts, CURSOR_BYTE for the Dialon's
    // byte.
    layout = (T)Clamp(layout, 0, kLayouts - 1);
    const int32_t before = layout;
    menu_cursor_input(CURSOR_HORIZONTAL | (port ? CURSOR_PAD1 : 0), width, &layout, kLayouts, 0);
    const int32_t after = Clamp(layout, 0, kLayouts - 1);
    layout = (T)after;
    if (after == before) return;
    // The turn is added to what is left of an earlier one, so quick presses in one direction pile
    // up and presses in opposite directions cancel out. The sign makes the model turn the way the
    // layout moved.
    s.spin_speed += after > before ? kSpinTurn : -kSpinTurn;
    ApplyLabels(labels, after);
    s.callout_progress = 0;
    // All three layouts of the port are passed although one changed, as options_apply_mapping
    // rewrites all of the port's rows.
    options_apply_mapping(port, PadLayout(port), TwistLayout(port), DialLayout(port));
}

void PadEnter(int32_t port) {
    OptionsState &s = g_state;
    const pad_record &r = pad_records[port];
    const bool japanese = Japanese();
    // Outside the Japanese layout the check stops once first_visit is set; in the Japanese layout
    // it runs on each frame of this step.
    if (japanese || !s.first_visit) {
        if (r.dial_flag == 1 && !s.mode_switch) {
            // The mode change takes effect some time after the request. It is therefore asked for
            // again on later frames, when the library reports the pad stable, until the kind
            // itself shows the Dialon.
            if (r.kind == PAD_KIND_DIALON)
                s.mode_switch = 1;
            else if (PadGetState(port * kLibraryPortStep) == kPadStable)
                PadSetMainMode(port * kLibraryPortStep, 1, 0);
        }
        // Lets the page open as soon as there is nothing to wait for: either the controller is no
        // Dialon or it has arrived in its own mode.
        if (!japanese && (r.dial_flag != 1 || r.kind == PAD_KIND_DIALON)) s.first_visit = 1;
    }
    // load_ui_tables comes first in the test, so loading goes on while the mode change is still
    // awaited. The Japanese layout waits for the tables alone.
    if (load_ui_tables() == 0 || !(japanese || s.first_visit)) return;
    const int32_t cls = options_pad_class(port);
    // With no usable controller the page fades out without having opened. pad_class is set to none
    // as well, so that PadLeave draws no model.
    if (cls == OPTIONS_PAD_NONE) {
        s.pad_class = cls;
        LeavePad(0);
        return;
    }
    // The class, labels and model must be set before step 1, which draws from them on its first
    // frame.
    TakeController(port, cls);
    s.spin_speed = 0;
    s.spin = 0;
    s.callout_progress = 0;
    s.twist_angle = 0;
    s.dial_angle = 0;
    set_menu_scene(0);
    s.page_step = 1;
}

void PadChoose(int32_t port) {
    OptionsState &s = g_state;
    const pad_record &r = pad_records[port];
    // Read anew each frame, since the controller can be pulled out or exchanged while the page is
    // open.
    const int32_t cls = options_pad_class(port);
    if (cls == OPTIONS_PAD_NONE) {
        s.pad_class = cls;
        LeavePad(0);
        return;
    }
    // A different controller, or the same one in another mode, takes over the labels and model at
    // once without leaving the page.
    if (cls != s.pad_class || r.kind != s.last_kind) TakeController(port, cls);
    // In the Japanese layout an analog pad has the setting in any case; elsewhere its extended
    // mode table must be present.
    s.vibration_shown = cls == OPTIONS_PAD_ANALOG && (Japanese() || r.extended != 0);
    // Input waits until the window is steady and the first label is on screen. Until then the
    // model and widgets are still drawn, so that the opening can be seen.
    const bool live = WindowIn(AREA_WINDOW_OPEN) && Shown(0);
    int32_t layout = 0;
    if (live) {
        int32_t next_page = 0;
        if (s.vibration_shown) {
            int16_t &off = game_options.pad[port].vibration_off;
            off = (int16_t)Clamp(off, 0, 1);
            // This call leaves out CURSOR_HORIZONTAL, so the choice does not compete with the
            // layout, which takes Left and Right on the same frame.
            menu_cursor_input(port ? CURSOR_PAD1 : 0, CURSOR_HALF, &off, 2, 0);
            off = (int16_t)Clamp(off, 0, 1);
            SetChoice(5, kChosen);
            // 0 means that vibration is on and lights widget 6; 1 lights widget 7. Widget 5 is
            // their heading and stays in the chosen look.
            SetChoice(6, off == 0 ? kHighlighted : kNormal);
            SetChoice(7, off == 1 ? kHighlighted : kNormal);
        }
        if (cls == OPTIONS_PAD_TWIRLON) {
            StepLayout(port, TwistLayout(port), CURSOR_HALF, kLabelsTwirlon);
            s.twist_angle = TwistDisplay(port);
            // Where to go after confirming: the numbers are page steps of options_update_pad. The
            // remaining branch keeps 0, which means back to the menu.
            next_page = 3;
        } else if (cls == OPTIONS_PAD_DIALON && DialonMode(port)) {
            StepLayout(port, DialLayout(port), CURSOR_BYTE, kLabelsDialon);
            s.dial_angle = r.dial_position * kDialTurn;
            next_page = 4;
        } else {
            StepLayout(port, PadLayout(port), CURSOR_HALF, kLabelsDigital);
        }
        // Read after StepLayout, so the callouts and arrows below already show the layout chosen
        // on this frame.
        layout = Layout(port, cls);
        if (Confirm(port)) {
            play_se(kSoundConfirm);
            LeavePad(next_page);
        }
    }
    // The callouts stay hidden while the model turns and grow over 16 frames once it has nearly
    // stopped. From a whole turn, 4096, it takes about fifty frames to come down to 128.
    if (s.spin_speed > kSpinSettled || s.spin_speed < -kSpinSettled)
        s.callout_progress = 0;
    else if (s.callout_progress < kCalloutFull)
        ++s.callout_progress;
    s.spin = (int16_t)s.spin_speed;
    ModeWord(kModelModeEntry, kModeSprites);
    options_draw_pad_model();
    // The page step is tested again because a confirmation above has already changed it to 2, and
    // the callouts must vanish on that very frame.
    if (live && s.page_step == 1) {
        options_draw_callouts(options_callout_lines[LineTable(port, cls)][layout], s.callout_progress);
        SideArrows(layout, kLayouts - 1, kArrowY);
    }
    // Taken down after drawing, so a new turn is first shown at its full angle. The division
    // rounds towards zero from both sides, so even 1 or -1 ends at 0 and the model comes to rest
    // exactly.
    s.spin_speed = s.spin_speed * 15 / 16;
    DrawWidgets(0, s.vibration_shown ? 7 : 4);
}

void PadLeave() {
    OptionsState &s = g_state;
    FadeOut();
    // The model and widgets are drawn all through the fade; without that they would disappear on
    // its first frame instead of sliding out.
    ModeWord(kModelModeEntry, kModeSprites);
    options_draw_pad_model();
    DrawWidgets(0, s.vibration_shown ? 7 : 4);
    if (screen_fade > 0) return;
    if (s.return_page == 0) {
        BackToMenu();
        return;
    }
    // The stored page number becomes the page step, 3 or 4, and sub-step 0 then builds the
    // calibration page on the next frame.
    s.page_step = s.return_page;
    s.sub_step = 0;
    s.return_page = 0;
}

// The calibration pages' set-up: the help window, the model record.
void CalibrationWindow(int32_t model, int32_t help) {
    OptionsState &s = g_state;
    clear_screen_state();
    HelpWindow();
    set_menu_guide(1, 0, 0);
    s.model = model;
    // Any turn left from the layout page is dropped, so the calibration model stands straight from
    // the first frame.
    s.spin_speed = 0;
    s.spin = 0;
    SetHelp(help);
    s.sub_step = 1;
}

// A setting 0..maximum with Left and Right on the port's pad; returns it.
template <typename T>
int32_t StepSetting(int32_t port, T &value, int32_t maximum) {
    value = (T)Clamp(value, 0, maximum);
    // The cursor routine takes the number of values, hence maximum + 1: a maximum of 3 allows 0 to
    // 3. The width follows from the size of T, which therefore has to be one or two bytes.
    menu_cursor_input(CURSOR_HORIZONTAL | (port ? CURSOR_PAD1 : 0), sizeof(T) == 1 ? CURSOR_BYTE : CURSOR_HALF,
                      &value, maximum + 1, 0);
    value = (T)Clamp(value, 0, maximum);
    return value;
}

void TwirlonCalibration(int32_t port) {
    OptionsState &s = g_state;
    TwirlonSettings &t = game_options.twirlon[port];
    // Tested on each frame: a Twirlon that is pulled out or replaced ends the calibration and
    // leads back to the menu.
    if (options_pad_class(port) != OPTIONS_PAD_TWIRLON) {
        LeavePad(0);
    } else {
        const uint16_t ends = PAD_START | PAD_CROSS;
        // Always the height from the settings record, so the tick lines fit the model that
        // sub-step 2 shows.
        const int32_t y = pad_model_records[PAD_MODEL_TWIRLON_SETTINGS].y;
        switch (s.sub_step) {
        case 0: CalibrationWindow(PAD_MODEL_TWIRLON_CENTRE, kHelpTwirlon); break;
        case 1:
            s.twist_angle = TwistDisplay(port);
            if (s.pressed & PAD_START) {
                play_se(kSoundConfirm);
                // The four readings are packed into one word, the twist in the lowest byte. It is
                // stored relative to the middle, so a reading of 140 gives a centre of 12; the
                // other three are kept as the resting values of their buttons.
                const uint32_t raw = pad_records[port].raw_analog;
                t.centre = (int16_t)((int32_t)(raw & 0xFF) - 128);
                t.base_i = (int16_t)(raw >> 8 & 0xFF);
                t.base_ii = (int16_t)(raw >> 16 & 0xFF);
                t.base_l = (int16_t)(raw >> 24 & 0xFF);
                // Held here already because the help text is chosen from it on this frame, before
                // StepSetting has run.
                t.play = (int16_t)Clamp(t.play, 0, 3);
                SetHelp(kHelpPlay + t.play);
                s.model = PAD_MODEL_TWIRLON_SETTINGS;
                s.sub_step = 2;
                set_menu_guide(1, 1, 0);
            }
            break;
        case 2: {
            const int32_t v = StepSetting(port, t.play, 3);
            SetHelp(kHelpPlay + v);
            // rsin swings between -4096 and 4096, so setting 3 with its factor of 14 moves the
            // model by 112 units each way. Setting 0 keeps it still.
            s.twist_angle = rsin(s.preview_phase) * twirlon_play_preview[v] / 512;
            WhiteLine(kTickLeft, y, kTickRight, y);
            if (v > 0) {
                const int32_t d = twirlon_tick_offsets[v - 1];
                WhiteLine(kTickLeft, y + d, kTickRight, y + d);
                WhiteLine(kTickLeft, y - d, kTickRight, y - d);
            }
            SideArrows(v, 3, kCalibrationArrowY);
            if (s.pressed & ends) {
                play_se(kSoundConfirm);
                t.range = (int16_t)Clamp(t.range, 0, 3);
                SetHelp(kHelpRange + t.range);
                s.sub_step = 3;
            }
            break;
        }
        case 3: {
            const int32_t v = StepSetting(port, t.range, 3);
            SetHelp(kHelpRange + v);
            // The same swing as for the play, with the factor taken from the range table, so the
            // player sees how far the wheel half has to turn.
            s.twist_angle = rsin(s.preview_phase) * twist_range[v] / 512;
            SideArrows(v, 3, kCalibrationArrowY);
            if (s.pressed & ends) {
                play_se(kSoundConfirm);
                LeavePad(0);
            }
            break;
        }
        default: break;
        }
    }
    // A full swing takes 4096 / 32 = 128 frames. The phase runs on through all sub-steps, so
    // changing a setting alters the width of the swing but does not restart it.
    s.preview_phase = (s.preview_phase + kPhaseStep) & 0xFFF;
    ModeWord(kModelModeEntry, kModeSprites);
    options_draw_pad_model();
}

// The dial's range as two radial lines at +-angle about the model's centre.
void DialRange(int32_t angle) {
    const PadModelRecord &m = pad_model_records[PAD_MODEL_DIALON_SETTINGS];
    // Angle 0 points straight up, and the sine and cosine are scaled by 4096. With the centre at
    // 160, 220 a line at angle 0 runs from y 180 to y 156. The x radii are half the y radii, so
    // the ends lie on ellipses in screen coordinates.
    for (int32_t a : {angle, -angle}) {
        const int32_t s = rsin(a), c = rcos(a);
        WhiteLine(m.x + 20 * s / 4096, m.y - 40 * c / 4096, m.x + 32 * s / 4096, m.y - 64 * c / 4096);
    }
}

void DialonSettings(int32_t port) {
    OptionsState &s = g_state;
    int8_t *d = game_options.dialon[port];
    // Asks for the mode and not the class: a Dialon switched out of its own mode ends this page
    // too, as its dial position would no longer be the thing being set.
    if (!DialonMode(port)) {
        LeavePad(0);
    } else {
        switch (s.sub_step) {
        case 0: CalibrationWindow(PAD_MODEL_DIALON_SETTINGS, kHelpDialon); break;
        case 1:
            // Before START the model follows the real dial; the later sub-steps replace this with
            // the swinging preview.
            s.dial_angle = pad_records[port].dial_position * kDialTurn;
            if (s.pressed & PAD_START) {
                play_se(kSoundConfirm);
                pad_set_actuator(port, kActuatorPulse);
                // The first setting is held before it picks the help text; the changes of sub-step
                // below do the same for the setting that comes next.
                d[0] = (int8_t)Clamp(d[0], 0, 3);
                SetHelp(kHelpDial1 + d[0]);
                s.sub_step = 2;
                set_menu_guide(1, 1, 0);
            }
            break;
        case 2: {
            const int32_t v = StepSetting(port, d[0], 3);
            SetHelp(kHelpDial1 + v);
            // The swing reaches 4096 / 128 = 32 times the dead zone value, which is exactly the
            // angle given to DialRange below, so the model turns just up to the two lines.
            s.dial_angle = rsin(s.preview_phase) * dial_dead_zone[v] / 128;
            if (v > 0) DialRange(dial_dead_zone[v] * 32);
            SideArrows(v, 3, kCalibrationArrowY);
            if (Confirm(port)) {
                play_se(kSoundConfirm);
                d[1] = (int8_t)Clamp(d[1], 0, 4);
                SetHelp(kHelpDial2 + d[1]);
                s.sub_step = 3;
            }
            break;
        }
        case 3: {
            const int32_t v = StepSetting(port, d[1], 4);
            SetHelp(kHelpDial2 + v);
            // Here the swing reaches 16 times the table's value each way.
            s.dial_angle = rsin(s.preview_phase) * dial_range[v] / 256;
            SideArrows(v, 4, kCalibrationArrowY);
            if (Confirm(port)) {
                d[2] = (int8_t)Clamp(d[2], 0, 2);
                SetHelp(kHelpDial3 + d[2]);
                s.sub_step = 4;
            }
            break;
        }
        case 4: {
            const int32_t v = StepSetting(port, d[2], 2);
            SetHelp(kHelpDial3 + v);
            // No table is needed: the swing is 336 units for setting 1 and 672 for setting 2, and
            // setting 0 holds the dial still.
            s.dial_angle = rsin(s.preview_phase) * v * 21 / 256;
            SideArrows(v, 2, kCalibrationArrowY);
            if (Confirm(port)) {
                play_se(kSoundConfirm);
                LeavePad(0);
            }
            break;
        }
        default: break;
        }
    }
    s.preview_phase = (s.preview_phase + kPhaseStep) & 0xFFF;
    ModeWord(kModelModeEntry, kModeSprites);
    options_draw_pad_model();
}

// One model of set 8 at the record's depth with the rotation given; model
// 1 stands in for a number the set does not hold.
void PadModel(MATRIX rotation, int32_t model) {
    int32_t at[3] = {0, 0, pad_model_records[Clamp(g_state.model, 0, PAD_MODEL_RECORDS - 1)].depth};
    set_gte_world(&view_work_area.world, at, &rotation);
    // The cast turns a negative number into a huge one, so this single comparison catches both
    // ends of the range.
    draw_set_model(&view_record, (uint64_t)model < model_draw_state.count ? model : 1, 0, 0);
}

MATRIX Turned(const MATRIX &base, void (*rotation)(MATRIX *, int32_t), int32_t angle) {
    // The base is copied, so several parts can be turned from the same one. MulMatrix puts the
    // product in its first argument, with the turn on the right: it acts about the model's own
    // axis before the object's pitch, yaw and scale.
    MATRIX placed = base, turn{};
    rotation(&turn, angle);
    MulMatrix(&placed, &turn);
    return placed;
}

} // namespace

extern "C" {

// TakeController uses the class as the record number, so the first four rows must stay in class
// order. The rest are reached through the PAD_MODEL_ numbers.
const PadModelRecord pad_model_records[PAD_MODEL_RECORDS] = {
    {160, 287, 1024, 500, -290, 7000},    // class 0
    {160, 287, 1024, 500, -290, 7000},    // class 1
    {160, 294, 1024, 500, 0, 7000},       // class 2
    {160, 358, 1024, 500, -440, 7000},    // class 3
    {160, 190, 1024, 500, 0, 7000},       // the Twirlon's centre
    {160, 190, 1024, 500, -1024, 7000},   // the Twirlon's settings
    {160, 220, 1024, 556, 0, 7000},       // the Dialon's settings
};
// Indexed by the play setting, 0 to 3; it is the width of the preview swing, while the next table
// holds the tick lines for settings 1 to 3.
const int16_t twirlon_play_preview[4] = {0, 6, 10, 14};
const int16_t twirlon_tick_offsets[3] = {5, 8, 11};

void options_snapshot(void) { snapshot_module(&g_snapshot, "options"); }

int32_t options_pad_class(int32_t port) {
    // A port outside 0 and 1 counts as empty and never reaches the pad records.
    if (port < 0 || port > 1) return OPTIONS_PAD_NONE;
    const pad_record &r = pad_records[port];
    switch (r.kind) {
    case PAD_KIND_TWIRLON: return OPTIONS_PAD_TWIRLON;
    case PAD_KIND_DIALON: return OPTIONS_PAD_DIALON;
    // The reported kind alone does not decide: a pad that reports itself as digital but has an
    // extended mode table is classed as analog, or as a Dialon when its flag is set.
    case PAD_KIND_DIGITAL:
    case PAD_KIND_ANALOG:
        // The capability word is the record's extended mode table, the
        // extended-type byte its Dialon flag.
        if (r.extended != 0) return r.dial_flag != 0 ? OPTIONS_PAD_DIALON : OPTIONS_PAD_ANALOG;
        // Reached when there is no extended mode table, so the kind is all there is to go by.
        return r.kind == PAD_KIND_DIGITAL ? OPTIONS_PAD_DIGITAL : OPTIONS_PAD_ANALOG;
    default: return OPTIONS_PAD_NONE;
    }
}

void options_apply_mapping(int32_t port, int32_t layout, int32_t twist_layout, int32_t dial_layout) {
    if (port < 0 || port > 1) return;
    // Each layout is held here again, so callers may pass values straight from the options. The
    // order must match the first index of button_layouts and the rows of button_map.
    const int32_t rows[BUTTON_ROWS] = {Clamp(layout, 0, kLayouts - 1), Clamp(twist_layout, 0, kLayouts - 1),
                                       Clamp(dial_layout, 0, kLayouts - 1)};
    for (int32_t row = 0; row < BUTTON_ROWS; ++row)
        memcpy(button_map[port][row], button_layouts[row][rows[row]], sizeof button_map[port][row]);
}

void options_draw_callouts(const CalloutSegment (*entry)[CALLOUT_SEGMENTS], int32_t progress) {
    if (!entry) return;
    // Progress is a share of each line's whole length, so long and short lines are finished on the
    // same frame.
    progress = Clamp(progress, 0, kCalloutFull);
    for (int32_t n = 0; n < OPTIONS_CALLOUTS; ++n) {
        const CalloutSegment *line = entry[n];
        int32_t total = 0;
        for (int32_t k = 0; k < CALLOUT_SEGMENTS && line[k].direction != CALLOUT_END; ++k)
            total += line[k].length > 0 ? line[k].length : 0;
        // With segments of 40 and 24 the total is 64. Progress 4 gives 16, a part of the first
        // segment; progress 12 gives 48, the whole first segment and 8 of the second.
        int32_t left = total * progress / kCalloutFull;
        int32_t x = kCalloutStarts[n][0], y = kCalloutStarts[n][1];
        for (int32_t k = 0; k < CALLOUT_SEGMENTS && line[k].direction != CALLOUT_END && left > 0; ++k) {
            const int32_t length = line[k].length < left ? line[k].length : left;
            // Segments without a positive length were left out of the total as well, so skipping
            // them keeps the two loops in step.
            if (length <= 0) continue;
            left -= length;
            int32_t dx = 0, dy = 0;
            switch (line[k].direction) {
            case CALLOUT_UP: dy = -length; break;
            case CALLOUT_DOWN: dy = length; break;
            case CALLOUT_LEFT: dx = -length; break;
            case CALLOUT_RIGHT: dx = length; break;
            default: break;
            }
            WhiteLine(x, y, x + dx, y + dy);
            // Left and right lines twice, so that they show in both fields.
            if (dx != 0) WhiteLine(x, y + 1, x + dx, y + 1);
            // The next segment starts where this one ended, which is what joins the pieces into a
            // bent line.
            x += dx;
            y += dy;
        }
    }
}

void options_draw_pad_model(void) {
    const OptionsState &s = g_state;
    // On the calibration pages the page decides the class, not pad_class. Once LeavePad has set
    // step 2 both flags are false, and the model is drawn from pad_class during the fade.
    const bool twirlon_page = s.step == kStepPage && s.page_step == 3;
    const bool dialon_page = s.step == kStepPage && s.page_step == 4;
    const int32_t cls = twirlon_page ? OPTIONS_PAD_TWIRLON : dialon_page ? OPTIONS_PAD_DIALON : s.pad_class;
    // Leaves before any view setting is touched, so there is nothing to put back.
    if (cls < OPTIONS_PAD_DIGITAL || cls > OPTIONS_PAD_DIALON) return;
    const PadModelRecord &m = pad_model_records[Clamp(s.model, 0, PAD_MODEL_RECORDS - 1)];
    view_record_t &view = view_record;
    // The view record is shared, so its detail level is kept and restored at the end of the
    // routine.
    const int32_t kept = view.detail_level;
    view.detail_level = kPadDetail;
    camera_update_matrix();
    setup_viewport(kPadViewport);
    // Set after the viewport, so the record's own screen centre is the one in force when the parts
    // are drawn.
    SetGeomOffset(m.x, m.y);
    MenuObject object = {0, 0, m.depth, 0, (int16_t)m.pitch, s.spin, 0, 0};
    MATRIX base{}, turn{};
    // Gives the object's matrix in base. It is scaled next, and all parts below are placed from
    // it, which keeps them together as the model turns.
    setup_object_light(&object, s.light.lights, s.light.back, &base, &turn);
    VECTOR scale = {m.scale, m.scale, m.scale, 0};
    ScaleMatrix(&base, &scale);
    SetGeomScreen(m.distance);
    select_model_set(kPadModelSet);
    switch (cls) {
    case OPTIONS_PAD_DIGITAL: PadModel(base, 1); break;
    case OPTIONS_PAD_ANALOG: PadModel(base, 0); break;
    case OPTIONS_PAD_TWIRLON: {
        // From sub-step 2 on each half of the Twirlon gets an additional model, drawn with the
        // matrix of its half so that it twists along with it.
        const bool settings = twirlon_page && s.sub_step >= 2;
        const MATRIX first = Turned(base, rot_matrix_x, s.twist_angle);
        PadModel(first, 2);
        if (settings) PadModel(first, 6);
        // The second half takes the opposite angle from the same base, so the halves turn against
        // each other about the same axis.
        const MATRIX second = Turned(base, rot_matrix_x, -s.twist_angle);
        PadModel(second, 3);
        if (settings) PadModel(second, 7);
        break;
    }
    default:
        PadModel(base, 4);
        // The dial turns on the fixed body drawn just before. kDialRest is added so that a reading
        // of 0 puts it in its resting position.
        PadModel(Turned(base, rot_matrix_z, s.dial_angle + kDialRest), 5);
        // The extra part belongs to the first two settings; it stays with the body and does not
        // turn with the dial.
        if (dialon_page && (s.sub_step == 2 || s.sub_step == 3)) PadModel(base, 8);
        break;
    }
    view.detail_level = kept;
}

// 2.1: the module's entry.
void options_enter(void) {
    OptionsState &s = g_state;
    SetDispMask(0);
    setup_screen_env(0, 0, 0, 2);
    // Also puts step at kStepLoading. Everything below that fills the record must come after it.
    memset(&s, 0, sizeof s);
    // Has to follow the memset, because 0 is not the value for no text.
    s.help.text_id = s.help.shown_id = kHelpNone;
    static const SceneLight kLights[SCENE_LIGHTS] = {
        {192, 192, 192, 0, 4500, -4096, -8000, 0},
        {128, 128, 128, 0, 8000, 8000, -8000, 0},
        {0, 0, 0, 0, -2637, 1602, 2694, 0},
    };
    memcpy(s.light.lights, kLights, sizeof kLights);
    s.light.back[0] = s.light.back[1] = s.light.back[2] = 64;
    ViewPosition &camera = view_record.position;
    // The controller model is placed by its depth alone, so the camera has to stand at the origin
    // and look straight ahead.
    camera.x = camera.y = camera.z = 0;
    camera.pitch = camera.yaw = camera.roll = 0;
    reset_job_counters();
    message_panel_kind = 2;
    enter_job(kJobOptions);
}

// 2.2: the options screen, one frame.
void options_update(void) {
    OptionsState &s = g_state;
    switch (s.step) {
    case kStepLoading:
        SetDispMask(0);
        // The Japanese layout calls load_messages on each frame until it returns 1. The others
        // skip it and reach the menu on the first frame.
        if (!Japanese() || load_messages() == 1) {
            options_menu_init();
            s.step = kStepMenu;
            init_panorama();
            set_menu_scene(1);
            seq_start(0);
        }
        break;
    case kStepMenu: options_update_menu(); break;
    case kStepPage:
        switch (s.page) {
        case kPagePad1:
        // The page number is passed on as the port, 0 or 1.
        case kPagePad2: options_update_pad(s.page); break;
        case kPageSound: options_update_sound(); break;
        case kPageScreen: options_update_screen(); break;
        case kPagePattern: options_update_pattern(); break;
        case kPageDemo: start_attract_demo(1); break;
        // The exit entry, and with it Back in the menu, ends in the main menu's job.
        default: enter_job(kJobMainMenu); break;
        }
        break;
    default: break;
    }
    menu_backdrop_step();
}

void options_menu_init(void) {
    OptionsState &s = g_state;
    clear_screen_state();
    reset_job_counters();
    init_memory_pools();
    setup_draw_context(5);
    const bool japanese = Japanese();
    // Built on each call because the third entry's style and label depend on the region.
    const WidgetRow rows[kMenuItems] = {
        {94, 96, 112, 32, 0, 1, 8, 19},
        {94, 136, 112, 32, 0, 1, 9, 19},
        {94, 176, 112, 32, 0, 1, (uint8_t)(japanese ? 0 : 1), (uint8_t)(japanese ? 112 : 25)},
        {94, 216, 112, 32, 0, 1, 1, 20},
        {94, 256, 112, 32, 0, 1, 1, 21},
        {94, 296, 112, 32, 0, 1, 1, 18},
        {94, 336, 112, 32, 0, 1, 0, 85},
    };
    InitWidgets(rows, 0, kMenuItems - 1);
    set_menu_guide(1, 1, 1);
    // Back from the music player: the cursor on the demonstration.
    if (music_player_return == 1) {
        music_player_return = 0;
        s.page = kPageDemo;
    }
    // Held before the menu uses it as a widget number.
    s.page = Clamp(s.page, 0, kMenuItems - 1);
    screen_fade = kFadeFrames;
    re_init_loader();
    seq_start(0);
    SetHelp(kHelpNone);
}

void options_update_menu(void) {
    OptionsState &s = g_state;
    // Looked up each frame, so the second entry follows a controller being plugged in or pulled
    // out while the menu is open.
    const bool no_second_pad = options_pad_class(1) == OPTIONS_PAD_NONE;
    switch (s.page_step) {
    case 0:
        FadeIn();
        // No input is taken before the fade-in has run out and the first entry is on screen;
        // otherwise a choice could restart the fade counter halfway.
        if (!Shown(0) || screen_fade != 0) break;
        menu_cursor_input(0, CURSOR_WORD, &s.page, kMenuItems, 0);
        s.page = Clamp(s.page, 0, kMenuItems - 1);
        for (int32_t n = 0; n < kMenuItems; ++n) SetChoice(n, kNormal);
        SetChoice(s.page, kHighlighted);
        if (Confirm(0)) {
            if (s.page == kPagePad2 && no_second_pad) {
                play_se(kSoundRefused);
            } else {
                play_se(kSoundConfirm);
                SetChoice(s.page, kChosen);
                s.page_step = 1;
                screen_fade = kFadeFrames;
            }
        } else if (Back(0)) {
            play_se(kSoundBack);
            s.page_step = 1;
            // Back moves the cursor to the exit entry and then takes the same way out as
            // confirming it.
            s.page = kPageExit;
            screen_fade = kFadeFrames;
        }
        break;
    case 1:
        Leave(0, 7);
        // The music fades for these three pages alone. With a screen fade of 64 frames it gets 60,
        // so it is silent shortly before the picture is dark.
        if (s.page == kPageScreen || s.page == kPageDemo || s.page == kPageExit)
            seq_fade_to(0, screen_fade - kMusicFadeLead);
        s.page_step = 2;
        break;
    case 2:
        FadeOut();
        if (screen_fade > 0) break;
        set_menu_scene(0);
        // From the next frame on options_update runs the page. The steps are cleared here because
        // the sound, screen and pattern pages build themselves in their step 0.
        s.step = kStepPage;
        s.sound_cursor = 0;
        s.page_step = 0;
        s.sub_step = 0;
        // The controller pages are built here and not in their step 0, which may run for many
        // frames while PadEnter waits.
        if (s.page == kPagePad1 || s.page == kPagePad2) options_pad_init();
        break;
    default: break;
    }
    if (widget *w = Widget(kPagePad2)) {
        w->disabled = no_second_pad ? 1 : 0;
        // Done after the cursor code above, which sets the highlight again on each frame.
        if (no_second_pad && s.page == kPagePad2 && w->choices[0] == kHighlighted) w->choices[0] = kUnavailable;
    }
    DrawWidgets(0, kMenuItems - 1);
    update_ui_frame(kFrameMenu);
}

void options_sound_init(void) {
    clear_screen_state();
    InitWidgets(kSoundWidgets, 0, 7);
    set_menu_guide(1, 1, 1);
}

void options_update_sound(void) {
    OptionsState &s = g_state;
    switch (s.page_step) {
    case 0:
        options_sound_init();
        s.page_step = 1;
        screen_fade = kFadeFrames;
        break;
    case 1:
        FadeIn();
        set_menu_scene(1);
        // When the page returns here from step 8 the fade counter is already 0, so the cursor
        // works again at once.
        if (Shown(0) && screen_fade == 0) s.page_step = 2;
        break;
    case 2:
        menu_cursor_input(0, CURSOR_WORD, &s.sound_cursor, 4, 0);
        s.sound_cursor = Clamp(s.sound_cursor, 0, 3);
        for (int32_t n = 0; n < 4; ++n) SetChoice(n, kNormal);
        SetChoice(s.sound_cursor, kHighlighted);
        if (Confirm(0)) {
            play_se(kSoundConfirm);
            SetChoice(s.sound_cursor, kChosen);
            // Cursor 0, 1 and 2 lead to steps 3, 4 and 5, where the settings are edited; 3, the
            // exit, leads to step 6, the same step that Back takes.
            s.page_step = s.sound_cursor + 3;
            set_menu_guide(1, 1, 0);
        } else if (Back(0)) {
            play_se(kSoundBack);
            s.page_step = 6;
            screen_fade = kFadeFrames;
        }
        break;
    case 3:
    case 4: {
        // Steps 3 and 4 share this code and differ in the widget and the volume they work on.
        const int32_t n = s.page_step == 3 ? 4 : 5;
        uint8_t &volume = n == 4 ? game_options.music_volume : game_options.effect_volume;
        if (Shown(n)) {
            SetChoice(n, kHighlighted);
            volume = (uint8_t)Clamp(volume, 0, kMaxVolume);
            const int32_t before = volume;
            menu_cursor_input(CURSOR_HORIZONTAL, CURSOR_BYTE, &volume, kMaxVolume + 1, 0);
            volume = (uint8_t)Clamp(volume, 0, kMaxVolume);
            // The music follows at once; the effects take the new volume
            // from their next start.
            if (n == 4 && volume != before) seq_set_level(seq_current_level());
            if (Confirm(0)) {
                play_se(kSoundConfirm);
                s.page_step = 7;
                SetChoice(n, kChosen);
                set_menu_guide(1, 1, 1);
            }
        }
        // Drawn outside the test above, because the widget has to be drawn while it is still
        // sliding in.
        draw_widget(n);
        break;
    }
    case 5:
        if (Shown(6)) {
            int16_t &mono = game_options.mono;
            mono = (int16_t)Clamp(mono, 0, 1);
            // The option changes as the cursor moves, but the sound output is switched further
            // down, when the choice is confirmed.
            menu_cursor_input(0, CURSOR_HALF, &mono, 2, 0);
            mono = (int16_t)Clamp(mono, 0, 1);
            SetChoice(6, kNormal);
            SetChoice(7, kNormal);
            SetChoice(6 + mono, kHighlighted);
            if (Confirm(0)) {
                play_se(kSoundConfirm);
                SetChoice(6 + mono, kChosen);
                s.page_step = 7;
                set_menu_guide(1, 1, 1);
                set_channel_mode(mono);
            }
        }
        DrawWidgets(6, 7);
        break;
    case 6:
        Leave(0, 3);
        s.page_step = 9;
        screen_fade = kFadeFrames;
        break;
    case 7:
        Leave(4, 7);
        // Just one setting was open, so the widgets of the others have not started to open; the
        // test keeps them from being drawn.
        for (int32_t n = 4; n <= 7; ++n)
            if (WidgetState(n) > WIDGET_OPENING) draw_widget(n);
        // One widget that has finished closing is enough, since the unopened ones never reach this
        // state.
        for (int32_t n = 4; n <= 7; ++n)
            if (WidgetState(n) == WIDGET_CLOSED_KEPT) s.page_step = 8;
        break;
    case 8:
        // Back to the start state, so that the setting can slide in again the next time it is
        // chosen.
        for (int32_t n = 4; n <= 7; ++n) SetWidgetState(n, WIDGET_START);
        s.page_step = 1;
        break;
    case 9:
        FadeOut();
        if (screen_fade <= 0) BackToMenu();
        break;
    default: break;
    }
    DrawWidgets(0, 3);
    update_ui_frame(kFrameSound);
}

void options_update_screen(void) {
    OptionsState &s = g_state;
    const bool japanese = Japanese();
    switch (s.page_step) {
    case 0:
        clear_screen_state();
        HelpWindow();
        // The page is left with Cross (START centres the picture, Circle
        // does nothing): the guide names BACK, not OK.
        set_menu_guide(1, 0, 1);
        if (!japanese) dbg_printf("Screen:%d, %d\n", (int)game_options.screen_x, (int)game_options.screen_y);
        set_menu_scene(0);
        SetHelp(kHelpScreen);
        s.page_step = 1;
        break;
    case 1:
        if (WindowIn(AREA_WINDOW_OPEN)) s.page_step = 2;
        break;
    case 2: {
        const pad_record &r = pad_records[0];
        const ScreenPositionRange &range = screen_position_ranges[japanese ? 1 : 0];
        int32_t x = game_options.screen_x, y = game_options.screen_y;
        // Uses the repeating buttons, so holding a direction keeps the picture moving. A step is 1
        // across and 2 down.
        if (r.repeat & PAD_LEFT) --x;
        if (r.repeat & PAD_RIGHT) ++x;
        if (r.repeat & PAD_UP) y -= kPositionStepY;
        if (r.repeat & PAD_DOWN) y += kPositionStepY;
        // Also brings a position from the memory card into range before it reaches the display,
        // even when no button is pressed.
        x = Clamp(x, range.x_min, range.x_max);
        y = Clamp(y, range.y_min, range.y_max);
        // Comes after the moves and therefore overrides them on the same frame.
        if (r.pressed & PAD_START) {
            x = 0;
            y = kCentreY[japanese ? 1 : 0];
        }
        game_options.screen_x = x;
        game_options.screen_y = y;
        // Both buffers need the new position; with just one changed the picture would jump between
        // two places from frame to frame.
        for (DrawBuffer &b : draw_buffer) {
            b.disp_env.screen.x = (int16_t)x;
            b.disp_env.screen.y = (int16_t)y;
        }
        if (r.pressed & PAD_CROSS) {
            play_se(kSoundConfirm);
            s.page_step = 3;
            CloseWindow();
            screen_fade = kFadeFrames;
        }
        break;
    }
    case 3:
        FadeOut();
        // Waits for the fade and the window, as either may finish last.
        if (screen_fade <= 0 && WindowIn(AREA_WINDOW_CLOSED)) BackToMenu();
        break;
    default: break;
    }
    Sprite(kArrowUp, 160, 128, kArrowLevel);
    Sprite(kArrowDown, 160, 224, kArrowLevel);
    Sprite(kArrowLeft, 136, 176, kArrowLevel);
    Sprite(kArrowRight, 184, 176, kArrowLevel);
    // One mode word serves the four arrows, which were added to the same slot before it.
    ModeWord(0, kModeSprites);
    update_area_window(0);
    TypeHelp();
    update_ui_frame(kFrameScreen);
}

void options_update_pattern(void) {
    OptionsState &s = g_state;
    switch (s.page_step) {
    case 0:
        clear_screen_state();
        HelpWindow();
        set_menu_guide(1, 0, 0);
        set_menu_scene(0);
        SetHelp(kHelpPattern);
        s.page_step = 1;
        break;
    case 1:
        if (WindowIn(AREA_WINDOW_OPEN)) s.page_step = 2;
        break;
    case 2:
        if (Confirm(0)) {
            play_se(kSoundConfirm);
            s.page_step = 3;
            CloseWindow();
            screen_fade = kFadeFrames;
        }
        break;
    case 3:
        FadeOut();
        if (screen_fade <= 0 && WindowIn(AREA_WINDOW_CLOSED)) BackToMenu();
        break;
    default: break;
    }
    // The patches are 20 wide and start 36 apart, from x 24 to x 276, which leaves a gap of 16
    // between them.
    for (int32_t i = 0; i < 8; ++i) Sprite(kPatch, 24 + 36 * i, 144, kPatternLevels[i]);
    ModeWord(0, kModePatches);
    for (int32_t i = 0; i < 8; ++i) {
        // A fixed 0 and the patch number side by side label the patches 01 to 08.
        draw_digit(0, 28 + 36 * i, 192, kDigitLevel);
        draw_digit(i + 1, 34 + 36 * i, 192, kDigitLevel);
    }
    // The digits need another draw mode than the patches. Each group is followed by its own word
    // in the same slot, so moving one of these words would draw a group with the wrong texture
    // page.
    ModeWord(0, kModeDigits);
    update_area_window(0);
    TypeHelp();
    update_ui_frame(kFramePattern);
}

void options_pad_init(void) {
    OptionsState &s = g_state;
    clear_screen_state();
    InitWidgets(kPadWidgets, 0, 7);
    screen_transition.state = TRANSITION_DONE;
    init_area_window(0, 16, 96, 76, 40, 0, 0x0D01);
    if (!Japanese()) s.first_visit = 0;
    if (area_window *w = Window(0)) w->start = 1;
    s.spin_speed = 0;
    s.spin = 0;
    s.twist_angle = 0;
    s.dial_angle = 0;
    s.mode_switch = 0;
    s.vibration_shown = 0;
    // No class until PadEnter has found one, so nothing from the page visited last is taken over.
    s.pad_class = OPTIONS_PAD_NONE;
    set_menu_guide(1, 1, 0);
}

void options_update_pad(int32_t port) {
    OptionsState &s = g_state;
    if (port < 0 || port > 1) return;
    // Copied for the calibration pages, which react to START and Cross directly and not through
    // Confirm alone.
    s.pressed = pad_records[port].pressed;
    switch (s.page_step) {
    case 0: PadEnter(port); break;
    case 1: PadChoose(port); break;
    case 2: PadLeave(); break;
    case 3: TwirlonCalibration(port); break;
    case 4: DialonSettings(port); break;
    default: break;
    }
    update_area_window(0);
    // Tested after the step has run: on the frame a calibration page is left the step is already
    // 2, and the frame of the controller page is shown.
    if (s.page_step < 3) {
        // The header's page number names the port; the menu, when the page
        // has just gone back to it, shows none.
        if (s.step == kStepPage) menu_frame_state.page = (uint8_t)(port + 1);
        update_ui_frame(kFramePad);
    } else {
        TypeHelp();
        update_ui_frame(kFrameCalibration);
    }
}

} // extern "C"
