// The emblem editor's pointer on the mode harness: movement from the pad,
// the analog stick and a mouse in the second port, confinement, the button
// flags with their pulses, the L1 glide to the last used button and back,
// and the navigation over the panel's buttons by its grids and handlers.
// The pad records are set by hand each frame; sounds come from the log.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "game/modes/garage/emblem_pointer.h"
#include "game/modes/garage/garage_state.h"
#include "game/race/controls.h"
#include "mode_harness.h"
#include "seeded_rng.h"

namespace {

// Every test works on this one global record and on the global pad_records, so nothing is isolated
// unless it is cleared first. The fixture does that before each test, and loops over cases call
// SetUp again by hand for the same reason.
EditorPointer &P = garage_state.pointer;

std::vector<int32_t> Sounds() {
    std::vector<int32_t> out;
    // The offset 8 is the length of "play_se(", so atoi starts at the first argument and stops at
    // the first character that is not a digit. A logged "play_se(3" gives 3.
    for (const std::string &call : kvmode::Calls("play_se(")) out.push_back(atoi(call.c_str() + 8));
    return out;
}

// The defaults describe an idle frame: a digital pad in port one, nothing in port two, the stick
// at its middle value of 128 and a mouse that has not moved. A test sets only what it wants to
// differ.
struct Pads {
    uint8_t kind1 = PAD_KIND_DIGITAL, kind2 = 0;
    uint16_t held1 = 0, held2 = 0;
    uint8_t stick_x = 128, stick_y = 128;
    int8_t mouse_dx = 0, mouse_dy = 0;
};

// One frame of pointer input with the pads given; pressed = newly held.
void Frame(const Pads &p) {
    pad_record &one = pad_records[0], &two = pad_records[1];
    one.kind = p.kind1;
    // This must come before held is overwritten, because the record still carries the previous
    // frame's buttons. A button kept down over two calls is therefore pressed only in the first,
    // and to press it again a test needs a frame without it in between.
    one.pressed = (uint16_t)(p.held1 & ~one.held);
    one.held = p.held1;
    // The stick's two bytes go in the upper half, x in bits 16 to 23 and y in bits 24 to 31. The
    // lower half is held at 0x80 in each byte.
    one.raw_analog = (uint32_t)p.stick_x << 16 | (uint32_t)p.stick_y << 24 | 0x8080u;
    two.kind = p.kind2;
    two.pressed = (uint16_t)(p.held2 & ~two.held);
    two.held = p.held2;
    // The casts through uint8_t keep a negative movement inside its own byte. Without them a dx of
    // -1 would sign-extend and fill the bits of dy and everything above.
    two.raw_analog = (uint32_t)(uint8_t)p.mouse_dx | (uint32_t)(uint8_t)p.mouse_dy << 8;
    editor_pointer_input();
}

// Whole-number halves, which is also how the expected glide targets are reached. Button 0 covers x
// 19 to 74 and y 69 to 84, so its centre is 19 + 56 / 2 = 47 and 69 + 16 / 2 = 77, where the
// fixture starts the pointer.
void Centre(int row, int &x, int &y) {
    const PanelButton &b = panel_buttons[row];
    x = b.x + b.w / 2;
    y = b.y + b.h / 2;
}

class EmblemPointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        kvmode::Reset();
        memset(&P, 0, sizeof P);
        memset(pad_records, 0, sizeof pad_records);
        // The free position and the shown one start out equal. They part only while the pointer is
        // parked on a button, when the free one keeps the place to return to.
        P.free_x = P.pointer_x = 47;
        P.free_y = P.pointer_y = 77;
        // The arguments are x, y, width and height, so the last permitted pixel is one less than
        // the sum: 13 + 294 - 1 = 306 across and 63 + 346 - 1 = 408 down.
        confine_pointer(13, 63, 294, 346);
        P.button_flags = 0x30;
        P.fade_count = -1;
        editor_nav_reset();
        // Comes last so that nothing logged during the setup can be counted among a test's sounds.
        kvmode::ClearLog();
    }
    void Place(int x, int y) {
        P.free_x = P.pointer_x = (int16_t)x;
        P.free_y = P.pointer_y = (int16_t)y;
    }
};

// A random walk with a fixed seed, so a failure repeats exactly. The pad kinds change from frame
// to frame and include 0 for an empty port, which mixes direction pad, stick and mouse movement in
// one run.
TEST_F(EmblemPointerTest, PointerStaysInItsRoomWhateverTheInput) {
    kvtest::Rng rng{102};
    const uint8_t kinds[] = {PAD_KIND_DIGITAL, PAD_KIND_ANALOG, PAD_KIND_MOUSE, PAD_KIND_TWIRLON, 0};
    for (int room = 0; room < 2; ++room) {
        const int x0 = room ? 82 : 13, y0 = room ? 71 : 63, x1 = room ? 209 : 306, y1 = room ? 326 : 408;
        if (room) {
            // The pointer is not placed anew here. It stays where the first room's walk left it,
            // so the check after the first frame also shows that a pointer outside a new room is
            // brought into it.
            confine_pointer(82, 71, 128, 256);
            P.editor_flags = EDITOR_CAPTURED;
        }
        for (int i = 0; i < 3000; ++i) {
            Pads p;
            p.kind1 = kinds[rng.Range(0, 4)];
            p.kind2 = rng.Range(0, 1) ? PAD_KIND_MOUSE : PAD_KIND_DIGITAL;
            // L1 is masked out because it would park the pointer and glide it to a button instead
            // of moving it by the inputs under test.
            p.held1 = (uint16_t)(rng.Range(0, 0xFFFF) & ~PAD_L1);
            p.stick_x = (uint8_t)rng.Range(0, 255);
            p.stick_y = (uint8_t)rng.Range(0, 255);
            p.mouse_dx = (int8_t)rng.Range(-128, 127);
            p.mouse_dy = (int8_t)rng.Range(-128, 127);
            Frame(p);
            ASSERT_GE(P.pointer_x, x0);
            ASSERT_LE(P.pointer_x, x1);
            ASSERT_GE(P.pointer_y, y0);
            ASSERT_LE(P.pointer_y, y1);
        }
    }
}

TEST_F(EmblemPointerTest, ModalFrameMovesNothingAndKeepsTheFlags) {
    P.editor_flags = EDITOR_MODAL;
    // The planted flags belong to the main button while the pad holds cross, which works the
    // alternate one. An update of any kind would show, since a pulse normally lasts a single
    // frame.
    P.button_flags = EDITOR_MAIN_HELD | EDITOR_MAIN_PULSE;
    Pads p;
    p.held1 = PAD_RIGHT | PAD_CROSS | PAD_L1;
    p.kind2 = PAD_KIND_MOUSE;
    p.mouse_dx = 40;
    for (int i = 0; i < 3; ++i) Frame(p);
    EXPECT_EQ(P.pointer_x, 47);
    EXPECT_EQ(P.pointer_y, 77);
    EXPECT_EQ(P.button_flags, (uint32_t)(EDITOR_MAIN_HELD | EDITOR_MAIN_PULSE));
    EXPECT_EQ(P.editor_flags, (uint32_t)EDITOR_MODAL);
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(EmblemPointerTest, HeldButtonsPulseAndReleaseForOneFrame) {
    struct Case {
        const char *what;
        uint8_t kind1, kind2;
        uint16_t held1, held2;
        int shift;   // 0 main, 1 alternate
    } cases[] = {
        {"circle", PAD_KIND_DIGITAL, 0, PAD_CIRCLE, 0, 0},
        {"start", PAD_KIND_ANALOG, 0, PAD_START, 0, 0},
        {"twirlon cross", PAD_KIND_TWIRLON, 0, PAD_CROSS, 0, 0},
        {"cross", PAD_KIND_DIGITAL, 0, PAD_CROSS, 0, 1},
        {"twirlon square", PAD_KIND_TWIRLON, 0, PAD_SQUARE, 0, 1},
        {"mouse left", PAD_KIND_DIGITAL, PAD_KIND_MOUSE, 0, 0x0008, 0},
        {"mouse right", PAD_KIND_DIGITAL, PAD_KIND_MOUSE, 0, 0x0004, 1},
    };
    // One idle frame comes first, then 61 frames with the button held, one with it released and
    // one more idle. That follows the flags from the press until they are all clear again.
    for (const Case &c : cases) {
        SetUp();
        P.button_flags = 0;
        Pads p;
        p.kind1 = c.kind1;
        p.kind2 = c.kind2;
        Frame(p);
        p.held1 = c.held1;
        p.held2 = c.held2;
        std::vector<int> pulses;
        for (int frame = 1; frame <= 61; ++frame) {
            Frame(p);
            // Each alternate flag sits one bit above its main counterpart, so shifting down by one
            // lets the main masks test either button.
            const uint32_t b = P.button_flags >> c.shift;
            if (b & EDITOR_MAIN_PULSE) pulses.push_back(frame);
            EXPECT_TRUE(b & EDITOR_MAIN_HELD) << c.what;
            EXPECT_EQ((b & EDITOR_MAIN_PRESS) != 0, frame == 1) << c.what;
            EXPECT_FALSE(b & EDITOR_MAIN_RELEASE) << c.what;
        }
        // The first pulse comes with the press, the second 39 frames later and the rest 7 apart:
        // 1, 40, 47, 54, 61. The loop runs to 61 so that three of the short intervals are seen.
        EXPECT_EQ(pulses, (std::vector<int>{1, 40, 47, 54, 61})) << c.what;
        // 0x55 picks bits 0, 2, 4 and 6, the main button's set. Shifting by 1 - shift brings the
        // opposite button's flags onto those bits.
        EXPECT_EQ(P.button_flags >> (1 - c.shift) & 0xFF & 0x55, 0u) << c.what; // the other button untouched
        p.held1 = p.held2 = 0;
        Frame(p);
        EXPECT_EQ(P.button_flags >> c.shift & 0x55, (uint32_t)EDITOR_MAIN_RELEASE) << c.what;
        Frame(p);
        EXPECT_EQ(P.button_flags, 0u) << c.what;
    }
}

TEST_F(EmblemPointerTest, MouseInPortTwoMoves) {
    struct Case {
        int dx, dy, want_x, want_y;
    } cases[] = {
        {2, 0, 1, 0},   {7, 0, 3, 0},    {8, 0, 6, 0},    {-8, 0, -6, 0}, {-7, 0, -6, 0}, {-6, 0, -3, 0},
        {0, 7, 0, 7},   {0, 8, 0, 12},   {0, -9, 0, -13}, {-1, 0, -1, 0}, {20, -20, 15, -30},
    };
    // The expected values show faster movement being scaled up. Across, 7 gives 3 but 8 gives 6;
    // down, 7 stays 7 but 8 gives 12. On the negative side the step comes one count earlier
    // across, as -6 gives -3 and -7 already gives -6. A lone -1 still moves a pixel and is not
    // rounded away.
    for (const Case &c : cases) {
        SetUp();
        Place(150, 200);
        Pads p;
        p.kind2 = PAD_KIND_MOUSE;
        p.mouse_dx = (int8_t)c.dx;
        p.mouse_dy = (int8_t)c.dy;
        Frame(p);
        EXPECT_EQ(P.pointer_x, 150 + c.want_x) << c.dx << "," << c.dy;
        EXPECT_EQ(P.pointer_y, 200 + c.want_y) << c.dx << "," << c.dy;
        EXPECT_EQ(P.free_x, P.pointer_x);
    }
}

TEST_F(EmblemPointerTest, MouseInPortOneGivesNoButtonsAndNoParking) {
    P.button_flags = 0;
    Pads p;
    p.kind1 = PAD_KIND_MOUSE;
    // The word holds the bits of both mouse buttons and of several pad buttons, so it must be
    // ignored whichever way it is read.
    p.held1 = 0x0008 | 0x0004 | PAD_CIRCLE | PAD_CROSS | PAD_L1 | PAD_RIGHT;
    Frame(p);
    EXPECT_EQ(P.button_flags, 0u);
    EXPECT_EQ(P.editor_flags, 0u);
    EXPECT_EQ(P.pointer_x, 47);
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(EmblemPointerTest, StickMovesByTiltWithRemainders) {
    struct Case {
        uint8_t x, y;
        bool r1;
        int frames, want_x, want_y;
    } cases[] = {
        {112, 144, false, 10, 0, 0},   // the rest band
        {144, 112, false, 10, 0, 0},
        {255, 128, false, 3, 3, 0},    // full tilt: a pixel a frame
        {0, 128, false, 3, -3, 0},
        {128, 255, false, 3, 0, 6},    // two lines a frame
        {128, 0, false, 3, 0, -6},
        {255, 255, true, 2, 8, 16},    // R1: four times
        {0, 0, true, 2, -8, -16},
        {200, 128, false, 2, 1, 0},    // 57 a frame: the remainder carries
        {50, 128, false, 4, -2, 0},    // -62 a frame
    };
    // The case at 200 proves that the remainder is kept. Equal tilts handled separately would move
    // equally in both frames and give an even total, yet the expected total is 1. The setup
    // between cases also clears what the last one left over.
    for (const Case &c : cases) {
        SetUp();
        Place(150, 200);
        Pads p;
        p.kind1 = PAD_KIND_ANALOG;
        p.stick_x = c.x;
        p.stick_y = c.y;
        if (c.r1) p.held1 = PAD_R1;
        for (int i = 0; i < c.frames; ++i) Frame(p);
        EXPECT_EQ(P.pointer_x, 150 + c.want_x) << (int)c.x << "," << (int)c.y;
        EXPECT_EQ(P.pointer_y, 200 + c.want_y) << (int)c.x << "," << (int)c.y;
    }
    // A digital pad reports no stick.
    SetUp();
    Pads p;
    p.stick_x = 255;
    Frame(p);
    EXPECT_EQ(P.pointer_x, 47);
    // The direction pad: a pixel (2 lines), four with R1; it wins over the stick.
    p.kind1 = PAD_KIND_ANALOG;
    // The stick is still at 255, full right, while the pad says left. The result is 47 - 4 = 43
    // and 77 + 2 x 4 = 85, so the stick adds nothing.
    p.held1 = PAD_LEFT | PAD_DOWN | PAD_R1;
    Frame(p);
    EXPECT_EQ(P.pointer_x, 43);
    EXPECT_EQ(P.pointer_y, 85);
}

// After the reset the last used button is number 0, so L1 must bring the pointer from (200, 300)
// to that button's centre, and releasing it must bring the pointer back.
TEST_F(EmblemPointerTest, L1GlidesToTheLastButtonAndBack) {
    Place(200, 300);
    Pads p;
    p.held1 = PAD_L1;
    Frame(p);
    EXPECT_EQ(P.editor_flags, (uint32_t)EDITOR_PARKED);
    EXPECT_EQ(Sounds(), std::vector<int32_t>{3});
    EXPECT_EQ(P.button_flags, 0x30u);
    // Length of (2 x -153, -223) is 378: 4,096 / (378 / 64 + 1) = 682 a frame.
    EXPECT_EQ(P.glide_speed, 682);
    int frames = 0;
    while (P.glide_progress < 4096 && frames < 20) {
        Frame(p);
        ++frames;
    }
    // Six frames of 682 reach only 4,092 of the 4,096, so a seventh is needed. The frame that
    // pressed L1 only started the glide and is not in this count.
    EXPECT_EQ(frames, 7);
    EXPECT_EQ(P.pointer_x, 47); // the emblem choice button's centre
    EXPECT_EQ(P.pointer_y, 77);
    EXPECT_EQ(P.free_x, 200);
    kvmode::ClearLog();
    p.held1 = 0;
    frames = 0;
    // The parked flag stays set during the way back and drops on arrival, so it serves as the end
    // of the loop. The frame that releases L1 is counted among the seven. The limit of 20 keeps a
    // glide that never ends from hanging the test.
    while ((P.editor_flags & EDITOR_PARKED) && frames < 20) {
        Frame(p);
        ++frames;
    }
    EXPECT_EQ(frames, 7);
    EXPECT_EQ(Sounds(), std::vector<int32_t>{2});
    EXPECT_EQ(P.pointer_x, 200);
    EXPECT_EQ(P.pointer_y, 300);
    EXPECT_EQ(P.button_flags, 0x30u);
    // Free again: the pad moves the pointer from where it was.
    p.held1 = PAD_RIGHT;
    Frame(p);
    EXPECT_EQ(P.pointer_x, 201);
    // A captured pointer does not park.
    kvmode::ClearLog();
    P.editor_flags = EDITOR_CAPTURED;
    // A frame with L1 up makes sure the next one is a fresh press, so that only the capture can be
    // what prevents the parking.
    p.held1 = 0;
    Frame(p);
    p.held1 = PAD_L1;
    Frame(p);
    EXPECT_EQ(P.editor_flags, (uint32_t)EDITOR_CAPTURED);
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(EmblemPointerTest, ParkedDirectionsStepWithRepeat) {
    // This is already the centre of the button L1 leads to. The length is 0, the speed is 4,096 /
    // (0 / 64 + 1) = 4,096, and one frame completes the glide.
    Place(47, 77);
    Pads p;
    p.held1 = PAD_L1;
    Frame(p);
    Frame(p); // arrived: a short way takes one frame
    ASSERT_EQ(P.glide_progress, 4096);
    kvmode::ClearLog();
    // Down from the emblem choice reaches rotate; held, it steps again on
    // the 40th frame and every 7th after.
    p.held1 = PAD_L1 | PAD_DOWN;
    std::vector<int> steps;
    for (int frame = 1; frame <= 54; ++frame) {
        const int before = P.nav_current;
        Frame(p);
        if (frame == 1) {
            EXPECT_EQ(P.nav_current, 1);
            int x, y;
            Centre(1, x, y);
            EXPECT_EQ(P.pointer_x, x);
            EXPECT_EQ(P.pointer_y, y);
        }
        if (P.nav_current != before || frame == 1) steps.push_back(frame);
    }
    EXPECT_EQ(Sounds(), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(steps, (std::vector<int>{1, 40, 47, 54}));
    // The stick far over steps too: right from rotate is mirror.
    SetUp();
    // Makes rotate the last used button, so that L1 parks there and not on button 0. The glide is
    // then run to its end before the stick is tilted.
    editor_nav_clicked(1);
    p.kind1 = PAD_KIND_ANALOG;
    p.held1 = PAD_L1;
    Frame(p);
    for (int i = 0; i < 10 && P.glide_progress < 4096; ++i) Frame(p);
    p.stick_x = 250;
    Frame(p);
    EXPECT_EQ(P.nav_current, 2); // rotate -> mirror
}

// Moves checked by hand against the grids.
TEST_F(EmblemPointerTest, NavigationMovesFromTheTables) {
    struct Case {
        int clicked, dir, want;
    } cases[] = {
        {0, EDITOR_NAV_DOWN, 1},   {1, EDITOR_NAV_RIGHT, 2},  {28, EDITOR_NAV_DOWN, 0},
        {0, EDITOR_NAV_UP, 30},    {17, EDITOR_NAV_LEFT, 28}, {29, EDITOR_NAV_LEFT, 18},
        {35, EDITOR_NAV_LEFT, 34}, {35, EDITOR_NAV_RIGHT, 17}, {9, EDITOR_NAV_DOWN, 11},
        {14, EDITOR_NAV_DOWN, 24}, {18, EDITOR_NAV_RIGHT, 21}, {15, EDITOR_NAV_RIGHT, 9},
        {19, EDITOR_NAV_DOWN, 20}, {20, EDITOR_NAV_DOWN, 17}, {16, EDITOR_NAV_UP, 15},
    };
    for (const Case &c : cases) {
        // The click stores the button together with its place in the grids, and the frame with L1
        // loads that place as the current one. The handler is then called directly, so just one
        // move is made, without repeat timing.
        SetUp();
        editor_nav_clicked(c.clicked);
        Pads p;
        p.held1 = PAD_L1;
        Frame(p);
        ASSERT_EQ(P.nav_current, c.clicked);
        editor_nav_handler(P.nav_current, c.dir);
        EXPECT_EQ(P.nav_current, c.want) << c.clicked << " dir " << c.dir;
        int x, y;
        Centre(c.want, x, y);
        // A move only sets a new target for the glide. The pointer itself follows in later frames,
        // so the target is compared here and not the position.
        EXPECT_EQ(P.glide_to[0], x);
        EXPECT_EQ(P.glide_to[1], y);
    }
}

TEST_F(EmblemPointerTest, EveryWalkLandsOnAButtonAndReachesThemAll) {
    // From every button and every direction, and from the words a click sets.
    std::set<int> reached;
    for (int row = 0; row < EDITOR_NAV_BUTTONS; ++row)
        for (int dir : {EDITOR_NAV_UP, EDITOR_NAV_DOWN, EDITOR_NAV_LEFT, EDITOR_NAV_RIGHT}) {
            SetUp();
            editor_nav_clicked(row);
            P.nav_current = row;
            // Loads the remembered grid words by hand, as nav_last holds the button first and its
            // four words after it. This takes the place of a frame with L1.
            for (int i = 0; i < 4; ++i) P.nav[EDITOR_NAV_H + i] = P.nav_last[1 + i];
            editor_nav_handler(row, EDITOR_NAV_FOCUS);
            editor_nav_handler(row, dir);
            ASSERT_GE(P.nav_current, 0);
            ASSERT_LT(P.nav_current, EDITOR_NAV_BUTTONS);
            reached.insert(P.nav_current);
        }
    // The set holds only the results of single moves, so each button must be the neighbour of some
    // button in some direction. One that could not be walked to would make the count fall short.
    EXPECT_EQ(reached.size(), (size_t)EDITOR_NAV_BUTTONS);
    // Long random walks, also from garbage words.
    kvtest::Rng rng{7};
    for (int walk = 0; walk < 50; ++walk) {
        SetUp();
        // Odd walks begin with random words. Even ones keep the reset words but start from a
        // random button, so there too the words need not match the button.
        if (walk % 2)
            for (int32_t &w : P.nav) w = rng.Range(-1000, 1000);
        P.nav_current = rng.Range(0, EDITOR_NAV_BUTTONS - 1);
        for (int step = 0; step < 200; ++step) {
            const int dirs[] = {EDITOR_NAV_UP, EDITOR_NAV_DOWN, EDITOR_NAV_LEFT, EDITOR_NAV_RIGHT, EDITOR_NAV_FOCUS};
            editor_nav_handler(P.nav_current, dirs[rng.Range(0, 4)]);
            ASSERT_GE(P.nav_current, 0);
            ASSERT_LT(P.nav_current, EDITOR_NAV_BUTTONS);
        }
    }
    // Rows and arguments outside the table do nothing.
    SetUp();
    // The rows just past the end and just before the start, then a valid row with an argument that
    // is no direction. The current button must stay at the 0 the setup gave it.
    editor_nav_handler(36, EDITOR_NAV_UP);
    editor_nav_handler(-1, EDITOR_NAV_UP);
    editor_nav_handler(0, 3);
    EXPECT_EQ(P.nav_current, 0);
}

TEST_F(EmblemPointerTest, ClicksRememberTheButton) {
    // nav_last receives the button number and then its four grid words, which is the layout the
    // walks above copy from.
    editor_nav_clicked(17);
    EXPECT_EQ(std::vector<int32_t>(P.nav_last, P.nav_last + 5), (std::vector<int32_t>{17, 2, 3, 8, 2}));
    EXPECT_EQ(P.nav[EDITOR_NAV_L2], 0);
    EXPECT_EQ(P.nav[EDITOR_NAV_C3], 0);
    editor_nav_clicked(9);
    EXPECT_EQ(std::vector<int32_t>(P.nav_last, P.nav_last + 5), (std::vector<int32_t>{9, 0, 1, 0, 1}));
    EXPECT_EQ(P.nav[EDITOR_NAV_L0], 4);
    EXPECT_EQ(P.nav[EDITOR_NAV_C1], 1);
    // Parked: the place walked to is remembered.
    Pads p;
    p.held1 = PAD_L1;
    Frame(p);
    EXPECT_EQ(P.nav_current, 9);
    editor_nav_handler(9, EDITOR_NAV_RIGHT); // v=2, X=2 on line 4: undo
    EXPECT_EQ(P.nav_current, 10);
    // The click comes after a step made while parked. Against the words of button 9, {0, 1, 0, 1},
    // the step right has changed the middle two, and {0, 2, 2, 1} is what gets stored.
    editor_nav_clicked(10);
    EXPECT_EQ(std::vector<int32_t>(P.nav_last, P.nav_last + 5), (std::vector<int32_t>{10, 0, 2, 2, 1}));
    // The reset.
    editor_nav_reset();
    EXPECT_EQ(P.nav_current, 0);
    EXPECT_EQ(std::vector<int32_t>(P.nav, P.nav + 12), (std::vector<int32_t>{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(EmblemPointerTest, ButtonRectanglesExcludeTheirRightAndBottomEdges) {
    struct Case {
        int row, x, y, outside;
    } cases[] = {
        {0, 19, 69, 0}, {0, 74, 84, 0}, {0, 75, 69, 1}, {0, 19, 85, 1}, {0, 18, 70, 1},
        {35, 90, 381, 0}, {35, 99, 396, 0}, {35, 100, 381, 1}, {45, 220, 402, 0},
        {46, 100, 340, 1}, {-1, 19, 69, 1},
    };
    // Each edge is tried from both sides: for row 0, x of 74 is inside and 75 outside, y of 84
    // inside and 85 outside. A row of -1 counts as outside wherever the pointer is.
    for (const Case &c : cases) {
        Place(c.x, c.y);
        EXPECT_EQ(pointer_outside_button(c.row) != 0, c.outside != 0) << c.row << " " << c.x << "," << c.y;
    }
    confine_to_button(13);
    EXPECT_EQ(std::vector<int16_t>(P.confine, P.confine + 4), (std::vector<int16_t>{23, 309, 20, 40}));
    P.editor_flags = EDITOR_CAPTURED;
    Place(30, 330);
    Pads p;
    p.held1 = PAD_RIGHT | PAD_DOWN | PAD_R1;
    // With R1 each frame asks for 4 pixels and 8 lines, so three frames already reach both limits
    // and the others push against them. The pointer must rest at 23 + 20 - 1 = 42 and 309 + 40 - 1
    // = 348.
    for (int i = 0; i < 20; ++i) Frame(p);
    EXPECT_EQ(P.pointer_x, 42);
    EXPECT_EQ(P.pointer_y, 348);
}

} // namespace
