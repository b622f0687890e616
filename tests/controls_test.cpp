// The game's controller input on the runtime's controller emulation: replies
// of every kind read into the pad records (buttons and their edges, repeat,
// bad and discarded frames, the neutral record), the Twirlon's twist and
// pedals, the analog stick, the Dialon's dial and idle counter, the button
// maps, the per-car control records by scheme and layout with the brake
// ramp, race phases, recorded input and the link battle's swap, and option
// values from outside their ranges.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "pad_input.h"

namespace {

using kvpad::Host;
using kvpad::kNone;

// The pad records, option settings, race phase and replay state are globals, so a value left by
// one test would reach the next. Resetting both before and after keeps each test independent of
// the order in which they run, and loops that change settings between cases call the same reset
// themselves.
struct ControlsTest : ::testing::Test {
    void SetUp() override { kvpad::Reset(); }
    void TearDown() override { kvpad::Reset(); }
};

// Returns a reference into the live global record, not a snapshot. A reference taken from it shows
// new values after the next pad_update, so anything to be compared across frames has to be copied
// first.
const pad_record &Pad(int port = 0) { return pad_records[port]; }

// Builds a host state that differs from the default only in its buttons; stick, twist and pedals
// stay as Host initialises them. Tests that need an analog value set that field on the result.
Host Buttons(uint32_t buttons) {
    Host h;
    h.buttons = buttons;
    return h;
}

// A mouse reply written out (the emulation has no mouse): buttons active low
// in bytes 2-3, motion in bytes 4-5.
void FeedMouse(uint16_t held, uint8_t dx, uint8_t dy) {
    uint8_t reply[NUBO_PAD_REPLY_BYTES] = {};
    reply[1] = PAD_KIND_MOUSE;
    // The held mask is split with its high byte in reply byte 2 and its low byte in byte 3, then
    // inverted because a 0 bit means pressed. R1, 0x0008, gives 0xFF and 0xF7.
    reply[2] = (uint8_t)~(held >> 8);
    reply[3] = (uint8_t)~held;
    reply[4] = dx;
    reply[5] = dy;
    // Submit only places the reply for port 0, and port 1 is fed as empty. Nothing reaches the pad
    // records until pad_update runs, so the calls have to stay in this order.
    kvpad::Submit(0, PAD_KIND_MOUSE, reply);
    kvpad::Feed(1, kNone);
    pad_update();
}

// Runs one read of the car's controls and returns a copy of the record it left in the slot. Slots
// 2 and 3 of the link battle reuse player cars 0 and 1 through the mask. Each call has side
// effects: it advances the brake ramp held in the car and, with a replay active, may advance the
// frame index. Call it once per simulated frame, and only with a slot that car_controls has.
car_control Controls(int slot = 0) {
    read_car_input(&player_cars[slot & 1], slot);
    return car_controls[slot];
}

// Turns a record into text so that one comparison covers all four fields and a failure shows them
// together. std::to_string promotes the 8-bit fields to int, so they print as numbers and not as
// characters.
std::string Describe(const car_control &c) {
    return "steer " + std::to_string(c.steer) + " accel " + std::to_string(c.accelerator) + " brake " +
           std::to_string(c.brake) + " flags " + std::to_string(c.flags);
}

// ---- reply intake ----

TEST_F(ControlsTest, RepliesOfEveryKindBecomePadRecords) {
    // Expected state after two frames, the first holding `first` and the second `second`. With
    // Cross|Up then Cross|Start, held is 0x0840 and previous 0x1040. Pressed is what is in held
    // but not in previous, 0x0800 (Start), and released is the reverse, 0x1000 (Up). An unknown id
    // keeps its kind byte but reads as neutral with port state 2, while an empty port has kind 0
    // and state 1.
    struct Case {
        const char *name;
        int32_t kind;     // kind built by the emulation; the mouse is written out
        uint16_t first, second;
        uint8_t status, record_kind;
        uint16_t held, previous, pressed, released;
        int32_t port_state, scheme;
    } cases[] = {
        {"digital pad", 0x41, PAD_CROSS | PAD_UP, PAD_CROSS | PAD_START, 0, 0x41, 0x0840, 0x1040, 0x0800, 0x1000, 0, 0},
        {"analog pad", 0x73, PAD_CROSS | PAD_UP, PAD_CROSS | PAD_START, 0, 0x73, 0x0840, 0x1040, 0x0800, 0x1000, 0, 0},
        {"Twirlon", 0x23, PAD_CIRCLE | PAD_UP, PAD_CIRCLE | PAD_START, 0, 0x23, 0x0820, 0x1020, 0x0800, 0x1000, 0, 1},
        {"Dialon", 0xE3, PAD_CROSS | PAD_UP, PAD_CROSS | PAD_START, 0, 0xE3, 0x0840, 0x1040, 0x0800, 0x1000, 0, 2},
        {"mouse", 0x12, PAD_R1, PAD_L1, 0, 0x12, 0x0004, 0x0008, 0x0004, 0x0008, 0, -1},
        {"unknown id", 0x53, PAD_CROSS | PAD_UP, PAD_CROSS | PAD_START, 1, 0x53, 0, 0, 0, 0, 2, -1},
        {"no controller", kNone, PAD_CROSS | PAD_UP, PAD_CROSS | PAD_START, 1, 0, 0, 0, 0, 0, 1, -1},
    };
    for (const Case &c : cases) {
        // Every case starts from a reset because a change of id or a bad frame in the case before
        // would otherwise carry over into this one, for example as discarded frames.
        kvpad::Reset();
        for (uint16_t buttons : {c.first, c.second}) {
            if (c.kind == PAD_KIND_MOUSE)
                FeedMouse(buttons, 3, 250);
            else
                kvpad::Frame(c.kind, Buttons(buttons));
        }
        const pad_record &r = Pad();
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.kind, c.record_kind) << c.name;
        EXPECT_EQ(r.held, c.held) << c.name;
        EXPECT_EQ(r.previous, c.previous) << c.name;
        EXPECT_EQ(r.pressed, c.pressed) << c.name;
        EXPECT_EQ(r.released, c.released) << c.name;
        EXPECT_EQ(pad_ports[0].state, c.port_state) << c.name;
        EXPECT_EQ(r.scheme, c.scheme) << c.name;
    }
    // The mouse keeps its motion and gives the menus no edges.
    kvpad::Reset();
    // An update with nothing held comes first, so that R1 in the next one counts as newly pressed.
    // The motion bytes are packed with byte 4 lowest: 0x05 and 0xFB become 0xFB05.
    FeedMouse(0, 0, 0);
    FeedMouse(PAD_R1, 0x05, 0xFB);
    EXPECT_EQ(Pad().raw_analog, 0x0000FB05u);
    EXPECT_EQ(Pad().pressed, PAD_R1);
    for (uint32_t edge : Pad().edges) EXPECT_EQ(edge, 0u);
}

TEST_F(ControlsTest, EdgeWordsMaskThePressedButtonsByKind) {
    // Twirlon: confirm-or-Start = Start|Cross (I), cancel = Square (II); the
    // others Start|Circle and Cross. Pedals make the Twirlon's Cross and Square.
    Host twirlon;
    twirlon.buttons = PAD_START | PAD_CIRCLE;
    twirlon.pedal_i = kvpad::PedalByte(100);
    twirlon.pedal_ii = kvpad::PedalByte(100);
    // A neutral frame first, so that all the buttons of the second frame are edges. The edge words
    // are taken from the newly pressed buttons, not from the held ones.
    kvpad::Frame(PAD_KIND_TWIRLON);
    kvpad::Frame(PAD_KIND_TWIRLON, twirlon);
    EXPECT_EQ(Pad().pressed, PAD_START | PAD_CIRCLE | PAD_CROSS | PAD_SQUARE);
    EXPECT_EQ(Pad().edges[0], (uint32_t)(PAD_START | PAD_CROSS));
    EXPECT_EQ(Pad().edges[1], (uint32_t)PAD_SQUARE);
    // Words 2 and 3 are the confirm and cancel buttons without Start: word 0 here is Start|Cross,
    // word 2 Cross alone. On the digital pad below, the same pair is Start|Circle and Circle.
    // Circle is pressed in this frame too, but no Twirlon mask contains it.
    EXPECT_EQ(Pad().edges[2], (uint32_t)PAD_CROSS);
    EXPECT_EQ(Pad().edges[3], (uint32_t)PAD_SQUARE);

    kvpad::Reset();
    kvpad::Frame(PAD_KIND_DIGITAL);
    kvpad::Frame(PAD_KIND_DIGITAL, Buttons(PAD_START | PAD_CIRCLE | PAD_CROSS | PAD_SQUARE));
    EXPECT_EQ(Pad().edges[0], (uint32_t)(PAD_START | PAD_CIRCLE));
    EXPECT_EQ(Pad().edges[1], (uint32_t)PAD_CROSS);
    EXPECT_EQ(Pad().edges[2], (uint32_t)PAD_CIRCLE);
    EXPECT_EQ(Pad().edges[3], (uint32_t)PAD_CROSS);
    // Held on, nothing is newly pressed.
    kvpad::Frame(PAD_KIND_DIGITAL, Buttons(PAD_START | PAD_CIRCLE | PAD_CROSS | PAD_SQUARE));
    for (uint32_t edge : Pad().edges) EXPECT_EQ(edge, 0u);
}

TEST_F(ControlsTest, UnpluggingGivesTheNeutralRecordAndDiscardsThreeFramesAfterIt) {
    Host h = Buttons(PAD_CROSS | PAD_RIGHT);
    // Two identical frames make previous equal to held, which lets the check after unplugging tell
    // a kept previous from a cleared one. The values asserted next are the non-neutral ones that
    // must disappear: Right at the default deflection gives 128 + 25 = 153, and a held Cross
    // counts as a fully pressed pedal I, 106.
    kvpad::Frame(PAD_KIND_DIGITAL, h);
    kvpad::Frame(PAD_KIND_DIGITAL, h);
    ASSERT_EQ(Pad().held, PAD_CROSS | PAD_RIGHT);
    ASSERT_EQ(Pad().steer_raw, 153);
    ASSERT_EQ(Pad().pedal_i, 106);

    kvpad::Frame(kNone);
    const pad_record &r = Pad();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.scheme, -1);
    // The change of id is left flagged here, since an empty port has no scheme to set up. With a
    // known controller the flag reads 0 again by the end of its frame, as the id change test
    // shows.
    EXPECT_EQ(r.kind_changed, 1);
    EXPECT_EQ(r.held, 0);
    EXPECT_EQ(r.previous, PAD_CROSS | PAD_RIGHT) << "previous keeps its value";
    EXPECT_EQ(r.pressed, 0);
    EXPECT_EQ(r.repeat, 0);
    // Neutral steering is 128, the middle of the byte range, and not 0. Code that reads steer_raw
    // from a neutral record must not treat 0 as centred, because 0 is full left.
    EXPECT_EQ(r.steer_raw, 128);
    EXPECT_EQ(r.pedal_i, 0);
    EXPECT_EQ(r.pedal_ii, 0);
    EXPECT_EQ(r.pedal_l, 0);
    EXPECT_EQ(r.repeat_counter, 0) << "0 while previous is not";
    EXPECT_EQ(pad_receive[0][1], 0) << "the id byte is cleared in the buffer too";
    EXPECT_EQ(pad_ports[0].state, PAD_PORT_NONE);
    // The repeat countdown goes back to its full 34 frames, so a button held through the
    // unplugging has to wait out the whole delay again.
    EXPECT_EQ(pad_ports[0].countdown, 34);
    // bad_frames works as a shift register: the unusable frame sets bit 3, and each later frame
    // shifts it right by one. The values 4, 2 and 1 still discard the frame; at 0 the frame is
    // used.
    EXPECT_EQ(pad_ports[0].bad_frames, 8u);

    // Plugged in again: three frames are discarded, the fourth is used.
    const uint32_t shift[4] = {4, 2, 1, 0};
    for (int i = 0; i < 4; ++i) {
        kvpad::Frame(PAD_KIND_DIGITAL, h);
        EXPECT_EQ(pad_ports[0].bad_frames, shift[i]) << "frame " << i;
        // The kind and the scheme are taken from the reply even while its buttons are being
        // discarded. A record can therefore have a valid scheme together with status 1 and nothing
        // held, so the scheme alone does not show that input is usable.
        EXPECT_EQ(Pad().kind, PAD_KIND_DIGITAL) << "frame " << i;
        EXPECT_EQ(Pad().scheme, PAD_SCHEME_PAD) << "frame " << i;
        if (i < 3) {
            EXPECT_EQ(Pad().status, 1) << "frame " << i;
            EXPECT_EQ(Pad().held, 0) << "frame " << i;
            EXPECT_EQ(pad_ports[0].state, PAD_PORT_NONE) << "frame " << i << ": a discarded frame keeps the state";
        }
    }
    EXPECT_EQ(Pad().status, 0);
    EXPECT_EQ(Pad().held, PAD_CROSS | PAD_RIGHT);
    // Because the discarded frames left held at 0, buttons that were down all along appear as
    // newly pressed on the first accepted frame. A menu will see them as a fresh press.
    EXPECT_EQ(Pad().pressed, PAD_CROSS | PAD_RIGHT) << "the frames before were neutral";
    EXPECT_EQ(pad_ports[0].state, PAD_PORT_VALID);
}

// Changes controllers without an empty frame in between. A switch between known kinds needs no
// discarded frames: scheme and kind follow in the very frame that brings the new id. An unknown id
// ends with no scheme.
TEST_F(ControlsTest, AnIdChangeSetsTheSchemeAgain) {
    kvpad::Frame(PAD_KIND_DIGITAL);
    ASSERT_EQ(Pad().scheme, PAD_SCHEME_PAD);
    ASSERT_EQ(Pad().kind_changed, 0);
    kvpad::Frame(PAD_KIND_TWIRLON);
    EXPECT_EQ(Pad().kind, PAD_KIND_TWIRLON);
    EXPECT_EQ(Pad().scheme, PAD_SCHEME_TWIRLON) << "set up again in the same frame";
    kvpad::Frame(PAD_KIND_DIALON);
    EXPECT_EQ(Pad().scheme, PAD_SCHEME_DIALON);
    // Setting up the Dialon scheme raises this flag. The set-up also clears the dial's words,
    // which is why the Dialon tests below send one frame before they check dial values.
    EXPECT_EQ(Pad().dial_flag, 1);
    kvpad::Frame(0x53);
    EXPECT_EQ(Pad().scheme, PAD_SCHEME_NONE);
}

TEST_F(ControlsTest, RepeatFiresOnTheFirstFrameThenEveryFourthAfterThe34th) {
    // The neutral frame makes the first held frame a real press, which fixes where the counting of
    // frames starts.
    kvpad::Frame(PAD_KIND_DIGITAL);
    std::vector<int> pressed, repeat;
    for (int frame = 1; frame <= 48; ++frame) {
        kvpad::Frame(PAD_KIND_DIGITAL, Buttons(PAD_UP | PAD_LEFT));
        if (Pad().pressed) pressed.push_back(frame);
        // repeat holds the whole held mask on the frames where it fires and 0 on the others. The
        // first firing is the press itself at frame 1; the next comes 34 frames later at 35, then
        // every 4 frames: 39, 43, 47.
        if (Pad().repeat) {
            repeat.push_back(frame);
            EXPECT_EQ(Pad().repeat, PAD_UP | PAD_LEFT) << frame;
        }
    }
    EXPECT_EQ(pressed, (std::vector<int>{1}));
    EXPECT_EQ(repeat, (std::vector<int>{1, 35, 39, 43, 47}));
    // A change of the held buttons starts over.
    kvpad::Frame(PAD_KIND_DIGITAL, Buttons(PAD_UP));
    EXPECT_EQ(Pad().repeat_counter, 0);
    EXPECT_EQ(Pad().repeat, 0) << "nothing newly pressed";
    EXPECT_EQ(Pad().released, PAD_LEFT);
}

// ---- the Twirlon ----

TEST_F(ControlsTest, TwirlonBadFramesAreIgnoredWithTheThreeAfterThem) {
    // Replies that a real Twirlon cannot give: opposite directions together, or bits for buttons
    // which on this controller exist only as pedals or not at all. Such a frame is rejected as a
    // whole, so even the valid Circle in it is dropped.
    struct Case {
        const char *name;
        uint32_t buttons;
        uint8_t clear_byte2, clear_byte3;  // bits forced to "pressed" in the reply
    } cases[] = {
        {"Up with Down", PAD_UP | PAD_DOWN | PAD_CIRCLE, 0, 0},
        {"Left with Right", PAD_LEFT | PAD_RIGHT | PAD_CIRCLE, 0, 0},
        {"Select as a button", PAD_CIRCLE, 0x01, 0},
        {"Square as a button", PAD_CIRCLE, 0, 0x80},
        {"Cross as a button", PAD_CIRCLE, 0, 0x40},
        {"L1 as a button", PAD_CIRCLE, 0, 0x04},
    };
    for (const Case &c : cases) {
        kvpad::Reset();
        const Host good = Buttons(PAD_CIRCLE);
        kvpad::Frame(PAD_KIND_TWIRLON, good);
        ASSERT_EQ(Pad().held, PAD_CIRCLE) << c.name;
        uint8_t reply[NUBO_PAD_REPLY_BYTES];
        kvpad::BuildReply(0, PAD_KIND_TWIRLON, Buttons(c.buttons), reply);
        // Clearing a bit means pressing it, since the reply is active low. It is done on the
        // finished reply so that the forbidden bit is set directly, whatever the builder does with
        // the pedals and buttons.
        reply[2] &= (uint8_t)~c.clear_byte2;
        reply[3] &= (uint8_t)~c.clear_byte3;
        kvpad::Submit(0, PAD_KIND_TWIRLON, reply);
        kvpad::Feed(1, kNone);
        pad_update();
        EXPECT_EQ(Pad().status, 1) << c.name;
        EXPECT_EQ(Pad().held, 0) << c.name;
        // The port state tells a rejected reply from an empty port, although both give status 1
        // and a neutral record and both discard the three frames that follow.
        EXPECT_EQ(pad_ports[0].state, PAD_PORT_UNUSABLE) << c.name;
        EXPECT_EQ(pad_ports[0].countdown, 34) << c.name;
        // The replies are good here, yet each is read as neutral while the bad frame's bit is
        // shifted out. The fourth good frame is the first one used.
        for (int i = 1; i <= 3; ++i) {
            kvpad::Frame(PAD_KIND_TWIRLON, good);
            EXPECT_EQ(Pad().held, 0) << c.name << ", frame " << i << " after";
            EXPECT_EQ(Pad().steer_raw, 128) << c.name << ", frame " << i << " after";
        }
        kvpad::Frame(PAD_KIND_TWIRLON, good);
        EXPECT_EQ(Pad().status, 0) << c.name;
        EXPECT_EQ(Pad().held, PAD_CIRCLE) << c.name;
        EXPECT_EQ(Pad().scheme, PAD_SCHEME_TWIRLON) << c.name;
        EXPECT_EQ(pad_ports[0].state, PAD_PORT_VALID) << c.name;
    }
}

TEST_F(ControlsTest, TwirlonTwistAndPedalsReadAsButtons) {
    // Expected buttons and pedal values for raw bytes. Twist acts as Right from 163 and as Left up
    // to 93, that is 35 away from the centre of 128. A pedal is its byte less its base, held to
    // 0..106, and counts as a button from 54: byte 64 with base 10 gives 54 and presses Cross,
    // byte 63 gives 53 and does not.
    struct Case {
        int twist, pedal_i, pedal_ii, pedal_l;
        uint16_t held;
        int16_t i, ii, l;
    } cases[] = {
        {162, 0, 0, 0, 0, 0, 0, 0},
        {163, 0, 0, 0, PAD_RIGHT, 0, 0, 0},
        {255, 0, 0, 0, PAD_RIGHT, 0, 0, 0},
        {94, 0, 0, 0, 0, 0, 0, 0},
        {93, 0, 0, 0, PAD_LEFT, 0, 0, 0},
        {0, 0, 0, 0, PAD_LEFT, 0, 0, 0},
        // Bases 10, 20, 30: a pedal of 53 after its base is no button, 54 is.
        {128, 63, 73, 83, 0, 53, 53, 53},
        {128, 64, 74, 84, PAD_CROSS | PAD_SQUARE | PAD_L1, 54, 54, 54},
        {128, 5, 15, 25, 0, 0, 0, 0},                                     // below the base: 0
        {128, 255, 255, 255, PAD_CROSS | PAD_SQUARE | PAD_L1, 106, 106, 106}, // capped at 106
    };
    // Three different bases, so that a pedal corrected with another pedal's base gives a wrong
    // value in the threshold rows. They are set for port 0 only, the port being fed.
    game_options.twirlon[0].base_i = 10;
    game_options.twirlon[0].base_ii = 20;
    game_options.twirlon[0].base_l = 30;
    for (const Case &c : cases) {
        Host h;
        h.stick = kvpad::Twist(c.twist);
        h.pedal_i = kvpad::PedalByte(c.pedal_i);
        h.pedal_ii = kvpad::PedalByte(c.pedal_ii);
        h.pedal_l = kvpad::PedalByte(c.pedal_l);
        kvpad::Frame(PAD_KIND_TWIRLON, h);
        const std::string what = "twist " + std::to_string(c.twist) + ", pedals " + std::to_string(c.pedal_i);
        // Confirms that the emulation delivered the twist byte in the receive buffer. When this
        // holds, a mismatch below lies in the conversion and not in the way the frame was built.
        ASSERT_EQ(pad_receive[0][4], c.twist) << what;
        EXPECT_EQ(Pad().held, c.held) << what;
        EXPECT_EQ(Pad().steer_raw, c.twist) << what;
        EXPECT_EQ(Pad().pedal_i, c.i) << what;
        EXPECT_EQ(Pad().pedal_ii, c.ii) << what;
        EXPECT_EQ(Pad().pedal_l, c.l) << what;
    }
}

TEST_F(ControlsTest, TwirlonSteeringByCentreDeadZoneAndRange) {
    // steer = twist - 128 - centre, the dead zone {0, 6, 10, 14} taken off
    // towards 0, clamped to the range {25, 38, 75, 113}.
    struct Case {
        // The centre is subtracted before the dead zone: twist 140 with centre 5 gives 7, less 6
        // is 1. With centre -10 it gives 22, less 14 is 8. An offset inside the dead zone becomes
        // 0 and does not cross to the other side, as with 131 (3) and 122 (-6). The range only
        // clamps and does not scale: 72 passes range 75 unchanged but becomes 25 at range 25.
        int twist, centre, dead_zone, range;
        int16_t steer;
    } cases[] = {
        {200, 0, 0, 3, 72}, {200, 0, 1, 3, 66},  {200, 0, 2, 3, 62}, {200, 0, 3, 3, 58},
        {200, 0, 0, 0, 25}, {200, 0, 0, 1, 38},  {200, 0, 0, 2, 72}, {255, 0, 0, 3, 113},
        {60, 0, 1, 2, -62}, {0, 0, 0, 2, -75},   {131, 0, 1, 3, 0},  {122, 0, 1, 3, 0},
        {140, 5, 1, 3, 1},  {140, -10, 3, 3, 8},
    };
    for (const Case &c : cases) {
        game_options.twirlon[0].centre = (int16_t)c.centre;
        game_options.twirlon[0].play = (int16_t)c.dead_zone;
        game_options.twirlon[0].range = (int16_t)c.range;
        Host h;
        h.stick = kvpad::Twist(c.twist);
        kvpad::Frame(PAD_KIND_TWIRLON, h);
        EXPECT_EQ(Pad().steer, c.steer) << "twist " << c.twist << " centre " << c.centre << " dead zone "
                                        << c.dead_zone << " range " << c.range;
    }
}

// ---- the analog pad and the digital pad ----

TEST_F(ControlsTest, AnalogStickSteering) {
    // Offsets from -24 to 23 around 128 steer 0. Outside that band the result starts at 9 or -10,
    // not at 1, and it is not a plain subtraction: offset 72 gives 64 while 127 still reaches 127.
    // The two edges differ by one, so both are pinned here.
    struct Case {
        int x;
        int16_t steer;
    } cases[] = {
        {0, -128}, {103, -10}, {104, 0}, {128, 0}, {151, 0}, {152, 9}, {200, 64}, {255, 127},
    };
    for (const Case &c : cases) {
        Host h;
        h.left_x = (uint8_t)c.x;
        kvpad::Frame(PAD_KIND_ANALOG, h);
        EXPECT_EQ(Pad().steer_raw, c.x) << c.x;
        EXPECT_EQ(Pad().steer, c.steer) << c.x;
        // raw_analog keeps the reply's analog bytes unprocessed, with the stick's horizontal byte
        // in bits 16 to 23. The remaining bytes are the emulation's defaults, as only left_x is
        // set.
        EXPECT_EQ(Pad().raw_analog, 0x44000000u | ((uint32_t)c.x << 16) | 0x2211u) << c.x;
    }
}

TEST_F(ControlsTest, DigitalSteeringDeflectionAndTheRegionOneStick) {
    // steer raw = 128 + (Right - Left) x {25, 38, 75, 113}[setting]; the
    // analog pad steers so in the Japanese release.
    struct Case {
        // The settings index the deflection table: setting 1 with Left gives 128 - 38 = 90,
        // setting 3 with Right 128 + 113 = 241. Left and Right together cancel to 128.
        int32_t kind, region, setting;
        uint32_t buttons;
        uint16_t steer_raw;
    } cases[] = {
        {PAD_KIND_DIGITAL, 0, 0, PAD_RIGHT, 153},
        {PAD_KIND_DIGITAL, 0, 1, PAD_LEFT, 90},
        {PAD_KIND_DIGITAL, 0, 2, PAD_LEFT | PAD_RIGHT, 128},
        {PAD_KIND_DIGITAL, 0, 3, PAD_RIGHT, 241},
        {PAD_KIND_ANALOG, 1, 0, PAD_LEFT, 103},
        {PAD_KIND_ANALOG, 1, 3, PAD_RIGHT, 241},
        {PAD_KIND_ANALOG, 0, 3, PAD_RIGHT, 30},  // the stick's byte outside region 1
    };
    for (const Case &c : cases) {
        kvpad::Reset();
        region_id = c.region;
        digital_steering = c.setting;
        Host h = Buttons(c.buttons);
        // Every case has the stick at 30, so a path that reads the stick by mistake shows up at
        // once. Only the analog pad outside region 1 is expected to return it, even though Right
        // is held as well.
        h.left_x = 30;
        kvpad::Frame(c.kind, h);
        EXPECT_EQ(Pad().steer_raw, c.steer_raw) << c.kind << " region " << c.region << " setting " << c.setting;
    }
}

// ---- the Dialon ----

TEST_F(ControlsTest, DialonSteeringByDeadZoneAndRange) {
    // steer = the dial less {0, 4, 6, 8}[dead zone], clamped to
    // {21, 32, 64, 96, 128}[range], x 128 / range.
    struct Case {
        // Unlike the Twirlon's, this range scales after clamping, so a smaller range reaches full
        // lock sooner. Dial 50 less 4 is 46, x 128 / 64 = 92; dial 100 is clamped to 21 and gives
        // 128; 10 x 128 / 21 is cut to 60. A dial of 3 lies inside the dead zone of 4 and gives 0.
        int dial, dead_zone, range;
        int16_t steer;
    } cases[] = {
        {50, 1, 2, 92}, {100, 0, 0, 128}, {-30, 3, 1, -88}, {3, 1, 4, 0},
        {127, 0, 4, 127}, {-128, 0, 4, -128}, {-128, 2, 3, -128}, {10, 0, 0, 60},
    };
    kvpad::Frame(PAD_KIND_DIALON);  // set up: the set-up clears the dial's words
    for (const Case &c : cases) {
        game_options.dialon[0][0] = (int8_t)c.dead_zone;
        game_options.dialon[0][1] = (int8_t)c.range;
        Host h;
        // The extreme -128 is produced by pressing Left, which turns the dial to its end, and not
        // through the stick field.
        if (c.dial == -128)
            h.buttons = PAD_LEFT;
        else
            h.stick = kvpad::Dial(c.dial);
        kvpad::Frame(PAD_KIND_DIALON, h);
        ASSERT_EQ(Pad().dial_now, c.dial);
        EXPECT_EQ(Pad().steer, c.steer) << "dial " << c.dial << " dead zone " << c.dead_zone << " range " << c.range;
        // For the Dialon, steer_raw holds the signed dial stored in an unsigned word, not a value
        // centred on 128: -30 is stored as 65506. Readers have to check the scheme before
        // interpreting it.
        EXPECT_EQ(Pad().steer_raw, (uint16_t)c.dial);
    }
}

TEST_F(ControlsTest, DialonReplyCopies) {
    // This frame sets up the scheme and clears the dial's words. Only then do the positions 40 and
    // -30 make a known previous and current pair.
    kvpad::Frame(PAD_KIND_DIALON);
    Host h;
    h.stick = kvpad::Dial(40);
    kvpad::Frame(PAD_KIND_DIALON, h);
    h.stick = kvpad::Dial(-30);
    kvpad::Frame(PAD_KIND_DIALON, h);
    EXPECT_EQ(Pad().dial_now, -30);
    EXPECT_EQ(Pad().dial_previous, 40);
    EXPECT_EQ(Pad().dial_position, -30);
    // The dial is widened to 16 bits with its sign: -30 is 0xFFE2, so the high byte is 0xFF.
    EXPECT_EQ(Pad().dial_high, 0xFF);
    EXPECT_EQ(Pad().reply6 & 0x0F, 2) << "the reply's direction: smaller than before";
}

TEST_F(ControlsTest, DialonIdleCounter) {
    // The counter grows by 1 per frame in menus and by 2 in a race. At 60 Hz, state 1 begins above
    // 3300 and state 2 at 3600; at 50 Hz the limits are 2750 and 3000. These are 55 and 60 seconds
    // at either rate. 1651 race frames make 3302, just past the first limit, and the counter stops
    // at the upper limit, so 3650 frames still read 3600.
    struct Case {
        int hz60;
        bool race;
        int frames;
        int32_t counter, state;
    } cases[] = {
        {1, false, 3300, 3300, 0}, {1, false, 3301, 3301, 1}, {1, false, 3599, 3599, 1},
        {1, false, 3600, 3600, 2}, {1, false, 3650, 3600, 2}, {1, true, 1650, 3300, 0},
        {1, true, 1651, 3302, 1},  {1, true, 1800, 3600, 2},  {1, true, 1900, 3600, 2},
        {0, false, 2750, 2750, 0}, {0, false, 2751, 2751, 1}, {0, false, 3000, 3000, 2},
        {0, true, 1376, 2752, 1},  {0, true, 1500, 3000, 2},
    };
    for (const Case &c : cases) {
        kvpad::Reset();
        video_60hz = c.hz60;
        vsync_target = c.race ? VSYNC_TARGET_RACE : VSYNC_TARGET_MENU;
        // Cross stays held throughout the count: idle means that the held buttons do not change,
        // not that none is pressed. This frame is itself a change, so it leaves the counter at 0
        // and the loop's frames are exactly those counted.
        kvpad::Frame(PAD_KIND_DIALON, Buttons(PAD_CROSS));  // a change: the count starts
        ASSERT_EQ(Pad().idle_counter, 0);
        for (int i = 0; i < c.frames; ++i) kvpad::Frame(PAD_KIND_DIALON, Buttons(PAD_CROSS));
        const std::string what = std::to_string(c.frames) + " frames at " + (c.hz60 ? "60" : "50") + " Hz" +
                                 (c.race ? " in a race" : " in menus");
        EXPECT_EQ(Pad().idle_counter, c.counter) << what;
        EXPECT_EQ(Pad().idle_state, c.state) << what;
        // Any change of the held buttons starts over.
        kvpad::Frame(PAD_KIND_DIALON, Buttons(PAD_CROSS | PAD_START));
        EXPECT_EQ(Pad().idle_counter, 0) << what;
        EXPECT_EQ(Pad().idle_state, 0) << what;
    }
    // Other kinds keep the idle state at 0.
    kvpad::Reset();
    // More frames than the 3600 limit, so the state would have reached 2 if digital pads were
    // counted as well.
    for (int i = 0; i < 3700; ++i) kvpad::Frame(PAD_KIND_DIGITAL);
    EXPECT_EQ(Pad().idle_state, 0);
}

// ---- button maps ----

TEST_F(ControlsTest, ButtonLayoutsAndTheirMaps) {
    // The tables are indexed by controller row (0 pad, 1 Twirlon, 2 Dialon), then layout, then
    // slot. The slots in order are left, right, accelerate, brake, shift up, shift down, view and
    // action. A slot may hold several buttons: 0x000a is R1|R2, and either one triggers it.
    // Reordering the slots would break each reader that indexes them.
    const uint16_t pad4[8] = {0x8000, 0x2000, 0x0020, 0x0040, 0x000a, 0x0005, 0x0010, 0x0080};
    const uint16_t twirlon7[8] = {0x8000, 0x2000, 0x0010, 0x0020, 0x0008, 0x0004, 0x0080, 0x0040};
    const uint16_t dialon2[8] = {0x8000, 0x2000, 0x0008, 0x0002, 0x0004, 0x0001, 0x0010, 0x0020};
    EXPECT_EQ(memcmp(button_layouts[0][4], pad4, sizeof pad4), 0);
    EXPECT_EQ(memcmp(button_layouts[1][7], twirlon7, sizeof twirlon7), 0);
    EXPECT_EQ(memcmp(button_layouts[2][2], dialon2, sizeof dialon2), 0);
    EXPECT_EQ(button_layouts[0][3][4], 0x0008);
    EXPECT_EQ(button_layouts[1][3][3], 0x0004);
    EXPECT_EQ(button_layouts[1][4][6], 0x0080);
    EXPECT_EQ(button_layouts[2][7][4], 0x000a);
    EXPECT_EQ(button_layouts[2][1][5], 0x0080);
    const int16_t tr[4] = {25, 38, 75, 113}, tz[4] = {0, 6, 10, 14};
    const int16_t dr[5] = {21, 32, 64, 96, 128}, dz[4] = {0, 4, 6, 8};
    EXPECT_EQ(memcmp(twist_range, tr, sizeof tr), 0);
    EXPECT_EQ(memcmp(twist_dead_zone, tz, sizeof tz), 0);
    EXPECT_EQ(memcmp(dial_range, dr, sizeof dr), 0);
    EXPECT_EQ(memcmp(dial_dead_zone, dz, sizeof dz), 0);

    // Only port 1 gets new layouts, so the last check can show that port 0 is untouched. For the
    // Dialon the layout is element 3 of its option array, after dead zone (0) and range (1).
    game_options.pad[1].layout = 4;
    game_options.twirlon[1].layout = 7;
    game_options.dialon[1][3] = 2;
    // Copies the chosen rows into button_map. The game reads the map and not the settings, so a
    // changed layout has no effect until this has run.
    apply_button_layouts();
    EXPECT_EQ(memcmp(button_map[1][0], pad4, sizeof pad4), 0);
    EXPECT_EQ(memcmp(button_map[1][1], twirlon7, sizeof twirlon7), 0);
    EXPECT_EQ(memcmp(button_map[1][2], dialon2, sizeof dialon2), 0);
    EXPECT_EQ(memcmp(button_map[0][0], button_layouts[0][0], sizeof pad4), 0) << "port 0 keeps layout 0";
}

TEST_F(ControlsTest, ViewChangeButtonOfTheControllersRow) {
    game_options.pad[0].layout = 4;      // view 0x0010 Triangle
    game_options.twirlon[0].layout = 4;  // view 0x0080 Square (II)
    apply_button_layouts();
    // The expected action is the newly pressed buttons masked with the view slot of the row for
    // the connected controller. Triangle and Square go down together on the pad, yet only Triangle
    // comes back. The Twirlon's row has Square there, so Triangle gives 0.
    struct Case {
        int32_t kind;
        Host host;
        uint16_t action;
    } cases[] = {
        {PAD_KIND_DIGITAL, Buttons(PAD_TRIANGLE | PAD_SQUARE), PAD_TRIANGLE},
        {PAD_KIND_DIALON, Buttons(PAD_TRIANGLE | PAD_SQUARE), PAD_TRIANGLE},
        {PAD_KIND_TWIRLON, Buttons(PAD_TRIANGLE), 0},
    };
    for (const Case &c : cases) {
        // Sends a neutral frame of the same kind first, which takes up the id change and makes the
        // next frame's buttons new presses, the only ones this call reports.
        kvpad::Frame(c.kind);
        kvpad::Frame(c.kind, c.host);
        EXPECT_EQ(pad_pressed_action(0), c.action) << c.kind;
    }
    Host ii;
    ii.pedal_ii = kvpad::PedalByte(90);
    kvpad::Frame(PAD_KIND_TWIRLON, ii);
    EXPECT_EQ(pad_pressed_action(0), PAD_SQUARE) << "the Twirlon's II pedal";
    // Port numbers outside 0 and 1 return 0 and read no record.
    EXPECT_EQ(pad_pressed_action(2), 0);
    EXPECT_EQ(pad_pressed_action(-1), 0);
}

// ---- control records ----

TEST_F(ControlsTest, ControlRecordsBySchemeLayoutAndButtons) {
    // Low flag bits: 0x01 left, 0x02 right, 0x04 shift up, 0x08 shift down, 0x10 action. The high
    // bits give the source of steering: 0x20 the direction buttons, 0x80 the stick, 0x40 the
    // Twirlon, 0x60 the Dialon. Left, Cross and R1 on the digital pad make 0x20 + 0x04 + 0x01 =
    // 0x25, with steer at 0 because the direction is carried by the bits alone.
    struct Case {
        const char *name;
        int32_t kind;
        int layout;        // the layout setting of the controller's row
        int region;
        Host host;         // the second frame; the first holds nothing
        int range;         // Twirlon range setting
        int8_t steer;
        uint8_t accelerator, brake, flags;
    };
    Host dpad = Buttons(PAD_LEFT | PAD_CROSS | PAD_R1);
    Host dpad4 = Buttons(PAD_RIGHT | PAD_CIRCLE | PAD_SQUARE);
    Host stick_right = Buttons(PAD_R2);
    stick_right.left_x = 255;
    Host stick_left = Buttons(PAD_L1 | PAD_SQUARE);
    stick_left.left_x = 0;
    Host stick_right_region1 = Buttons(PAD_RIGHT);
    stick_right_region1.left_x = 255;
    Host twist;
    twist.stick = kvpad::Twist(200);  // steer 66 with dead zone 6
    twist.buttons = PAD_DOWN;
    twist.pedal_i = kvpad::PedalByte(106);
    // Half pressure: 53 x 255 / 106 is cut to 127. Together with the full 106 on pedal I, it shows
    // which pedal a layout uses for the accelerator and which for the brake.
    twist.pedal_ii = kvpad::PedalByte(53);
    twist.pedal_l = kvpad::PedalByte(80);
    Host twist_buttons = twist;
    twist_buttons.buttons = PAD_R1 | PAD_CIRCLE;
    Host dial;
    dial.stick = kvpad::Dial(64);
    // Left is pressed along with the dial at 64. The button wins, so the Dialon case expects full
    // left and not the steering that 64 would give.
    dial.buttons = PAD_R2 | PAD_CIRCLE | PAD_DOWN | PAD_LEFT;
    const Case cases[] = {
        // Pad layout 0: accelerate Cross, brake Square, shift R1|R2 / L1|L2, action Circle.
        {"digital pad, layout 0", PAD_KIND_DIGITAL, 0, 0, dpad, 1, 0, 255, 0, 0x25},
        // Layout 4: accelerate Circle, brake Cross, action Square.
        {"digital pad, layout 4", PAD_KIND_DIGITAL, 4, 0, dpad4, 1, 0, 255, 0, 0x32},
        // Layout 1 shifts down with R2; the stick's 127 becomes 126.
        {"analog pad, stick right", PAD_KIND_ANALOG, 1, 0, stick_right, 1, 126, 0, 0, 0x88},
        {"analog pad, stick left", PAD_KIND_ANALOG, 0, 0, stick_left, 1, -127, 0, 144, 0x88},
        {"analog pad, Japanese release", PAD_KIND_ANALOG, 0, 1, stick_right_region1, 1, 0, 0, 0, 0x22},
        // Twirlon layout 0: accelerator from I, brake from II, shift up Down; 66 x 127 / 113.
        {"Twirlon, layout 0", PAD_KIND_TWIRLON, 0, 0, twist, 3, 74, 255, 127, 0x44},
        // Layout 1: from II and I; range 38 clamps 66: 38 x 127 / 38.
        {"Twirlon, layout 1", PAD_KIND_TWIRLON, 1, 0, twist, 1, 127, 127, 255, 0x44},
        // Layout 2: accelerate R1, brake from L (80 x 255 / 106 = 192); action Circle.
        {"Twirlon, layout 2", PAD_KIND_TWIRLON, 2, 0, twist_buttons, 3, 74, 255, 192, 0x50},
        // Layout 3: accelerator from II, brake from L.
        {"Twirlon, layout 3", PAD_KIND_TWIRLON, 3, 0, twist, 3, 74, 127, 192, 0x44},
        // Layout 4: the buttons (accelerate Circle, brake Triangle) whatever the
        // pedals; action Cross, which pedal I presses.
        {"Twirlon, layout 4", PAD_KIND_TWIRLON, 4, 0, twist_buttons, 3, 74, 255, 0, 0x50},
        // Layout 5 (I and II as layout 0): shift up R1, down L1 (pedal L), action Circle.
        {"Twirlon, layout 5", PAD_KIND_TWIRLON, 5, 0, twist_buttons, 3, 74, 255, 127, 0x5C},
        // Dialon layout 0: accelerate R1|R2, brake L1|L2, shift up Down, action Circle;
        // Left turns the dial to -128: less 4, clamped to 21, x 128 / 21 gives -128, x 127 / 128.
        {"Dialon, layout 0", PAD_KIND_DIALON, 0, 0, dial, 1, -127, 255, 0, 0x75},
        {"unknown controller", 0x53, 0, 0, dpad, 1, 0, 0, 0, 0},
        {"no controller", kNone, 0, 0, dpad, 1, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        kvpad::Reset();
        region_id = c.region;
        // The same layout number goes to all three rows, since only the row of the connected
        // controller is read. The maps have to be rebuilt after this, or the case would run with
        // layout 0.
        game_options.pad[0].layout = (int16_t)c.layout;
        game_options.twirlon[0].layout = (int16_t)c.layout;
        game_options.twirlon[0].range = (int16_t)c.range;
        game_options.dialon[0][3] = (int8_t)c.layout;
        apply_button_layouts();
        // Phases 1 to 3 let the controls through; in phase 0 nothing would be written. Clearing
        // the car sets its brake ramp to 0, so a button brake held for one frame reads 144 and not
        // a value continued from an earlier case.
        race_phase = 2;
        memset(&player_cars[0], 0, sizeof player_cars[0]);
        kvpad::Frame(c.kind);
        kvpad::Frame(c.kind, c.host);
        const car_control r = Controls(0);
        EXPECT_EQ(Describe(r), Describe(car_control{c.steer, c.accelerator, c.brake, c.flags})) << c.name;
    }
}

TEST_F(ControlsTest, ButtonBrakeRamps) {
    // 140 + a counter growing by 4 to 115: 144 on the first held frame, 252
    // on the 28th, 255 from the 29th; 0 at once when released.
    for (int32_t kind : {PAD_KIND_DIGITAL, PAD_KIND_DIALON}) {
        kvpad::Reset();
        race_phase = 3;
        memset(&player_cars[0], 0, sizeof player_cars[0]);
        // A different brake button for each kind, following layout 0: Square on the pad, L2 as one
        // half of L1|L2 on the Dialon. Both have to go through the same ramp.
        const uint16_t brake = kind == PAD_KIND_DIGITAL ? PAD_SQUARE : PAD_L2;
        std::vector<int> seen;
        for (int frame = 1; frame <= 31; ++frame) {
            kvpad::Frame(kind, Buttons(brake));
            // One read per frame, because the ramp advances with each read. Frame 28 gives 140 +
            // 112 = 252; on frame 29 the counter would be 116 but stops at 115, which gives 255
            // and keeps the sum within a byte.
            seen.push_back(Controls(0).brake);
        }
        EXPECT_EQ(seen[0], 144) << kind;
        EXPECT_EQ(seen[1], 148) << kind;
        EXPECT_EQ(seen[26], 248) << kind;
        EXPECT_EQ(seen[27], 252) << kind;
        EXPECT_EQ(seen[28], 255) << kind;
        EXPECT_EQ(seen[30], 255) << kind;
        kvpad::Frame(kind);
        EXPECT_EQ(Controls(0).brake, 0) << kind;
        // The counter lives in the car and not in the pad record. Releasing the button has to
        // clear it there, or the next press would begin at a high brake value.
        EXPECT_EQ(player_cars[0].driver.controlled.brake_ramp, 0) << kind;
        kvpad::Frame(kind, Buttons(brake));
        EXPECT_EQ(Controls(0).brake, 144) << kind << ": the ramp starts over";
    }
}

TEST_F(ControlsTest, RacePhasesGateTheControls) {
    kvpad::Frame(PAD_KIND_DIGITAL);
    kvpad::Frame(PAD_KIND_DIGITAL, Buttons(PAD_CROSS | PAD_LEFT));
    // In phase 0 the record is left as it was; from phase 4 on it is overwritten with zeros. The
    // difference matters to callers: before the race an old record persists, while afterwards the
    // car gets no input.
    struct Case {
        int32_t phase;
        car_control expected;
    } cases[] = {
        {0, {9, 9, 9, 9}},  // nothing is written
        {1, {0, 255, 0, 0x21}},
        {3, {0, 255, 0, 0x21}},
        {4, {0, 0, 0, 0}},
        {7, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        race_phase = c.phase;
        // Fills the record with 9s, a value no phase produces here, so that a record left alone
        // can be told from one written with zeros. The pad is not updated between phases, and the
        // held buttons keep giving the same controls.
        car_controls[0] = car_control{9, 9, 9, 9};
        EXPECT_EQ(Describe(Controls(0)), Describe(c.expected)) << "phase " << c.phase;
    }
    // Slots are 0..7; others write nothing.
    race_phase = 2;
    // Takes a copy of the whole array, so that a write to any slot through the bad indices 8 and
    // -1 is noticed. These calls go to read_car_input directly, because Controls would itself
    // index the array with the bad slot.
    car_control before[CAR_CONTROL_SLOTS];
    memcpy(before, car_controls, sizeof before);
    read_car_input(&player_cars[0], 8);
    read_car_input(&player_cars[0], -1);
    EXPECT_EQ(memcmp(before, car_controls, sizeof before), 0);
}

// ---- recorded input ----

car_control Record(int i) { return car_control{(int8_t)i, (uint8_t)(2 * i), (uint8_t)(3 * i), 0x20}; }

TEST_F(ControlsTest, PlayBackUntilTheLengthThenTheLastRecordsStay) {
    // The buffers are filled between the two set-ups: the second one, for playing, has to leave
    // them as they are. The length is set after it, so that 3 of the 5 records count.
    race_replay_setup(REPLAY_TYPE_ONE_PLAYER, REPLAY_INPUT_OFF);
    for (int i = 0; i < 5; ++i) replay_input_buffers[0][i] = Record(i + 1);
    race_replay_setup(0, REPLAY_INPUT_PLAY);
    replay_input_length = 3;
    race_phase = 2;
    kvpad::Frame(PAD_KIND_DIGITAL, Buttons(PAD_CROSS));  // ignored while playing back
    // After the length is reached, the read writes nothing and the car keeps the last record,
    // steer 3 with accelerator 6 and brake 9. The index stays at 3, so records 4 and 5 are never
    // applied.
    const int expected[5] = {1, 2, 3, 3, 3};
    for (int call = 0; call < 5; ++call) {
        EXPECT_EQ(Describe(Controls(0)), Describe(Record(expected[call]))) << "call " << call;
        EXPECT_EQ(replay_input_frame, (uint32_t)(call < 3 ? call + 1 : 3)) << "call " << call;
    }
}

TEST_F(ControlsTest, TheFrameIndexAdvancesOncePerFrameByGameKind) {
    // Slots are read one after another, but the index may move only when all cars of the frame are
    // done. Kinds 0, 1 and 6 advance on every read, 2, 3 and 5 after slot 1, and the link battle's
    // kind 4 after slot 3. Advancing early would put the cars of one frame at different indices.
    struct Case {
        uint16_t kind;
        int32_t type;
        std::vector<int> slots;
        std::vector<uint32_t> frames;  // the index after each call
    } cases[] = {
        {0, REPLAY_TYPE_ONE_PLAYER, {0, 0, 0}, {1, 2, 3}},
        {1, REPLAY_TYPE_ONE_PLAYER, {0, 0}, {1, 2}},
        {6, REPLAY_TYPE_ONE_PLAYER, {0, 1}, {1, 2}},
        {2, REPLAY_TYPE_TWO_PLAYERS, {0, 1, 0, 1}, {0, 1, 1, 2}},
        {3, REPLAY_TYPE_TWO_PLAYERS, {0, 1}, {0, 1}},
        {5, REPLAY_TYPE_TWO_PLAYERS, {1, 0, 1}, {1, 1, 2}},
        {4, REPLAY_TYPE_LINK, {0, 1, 2, 3, 0, 1, 2, 3}, {0, 0, 0, 1, 1, 1, 1, 2}},
    };
    for (const Case &c : cases) {
        // Recording and playing have to advance alike, otherwise a recording would drift against
        // its playback.
        for (uint32_t mode : {REPLAY_INPUT_RECORD, REPLAY_INPUT_PLAY}) {
            kvpad::Reset();
            GameModeType = c.kind;
            link_side = 1;
            race_phase = 2;
            race_replay_setup(c.type, REPLAY_INPUT_OFF);
            race_replay_setup(c.type, (int32_t)mode);
            for (size_t i = 0; i < c.slots.size(); ++i) {
                Controls(c.slots[i]);
                EXPECT_EQ(replay_input_frame, c.frames[i]) << "kind " << c.kind << " mode " << mode << " call " << i;
            }
        }
    }
}

TEST_F(ControlsTest, RecordingStoresTheFinalRecordUntilTheLength) {
    GameModeType = 2;
    race_phase = 2;
    race_replay_setup(REPLAY_TYPE_TWO_PLAYERS, REPLAY_INPUT_OFF);
    // The mode and the length are set directly after an inactive set-up, which allows a recording
    // of only two frames.
    replay_input_mode = REPLAY_INPUT_RECORD;
    replay_input_length = 2;
    // Both ports are fed before a single update, so the two pads change in the same frame. The
    // first update is neutral and takes up the new ids.
    kvpad::Feed(0, PAD_KIND_DIGITAL);
    kvpad::Feed(1, PAD_KIND_DIGITAL);
    pad_update();
    kvpad::Feed(0, PAD_KIND_DIGITAL, Buttons(PAD_CROSS));
    kvpad::Feed(1, PAD_KIND_DIGITAL, Buttons(PAD_LEFT));
    pad_update();
    memset(player_cars, 0, sizeof player_cars);
    // One frame more than the length. The third pass must leave the buffers and the index alone
    // while the controls are still worked out from the pads, as the checks below show.
    for (int frame = 0; frame < 3; ++frame) {
        Controls(0);
        Controls(1);
    }
    EXPECT_EQ(replay_input_frame, 2u) << "recording stops at the length";
    const car_control first = {0, 255, 0, 0x20}, second = {0, 0, 0, 0x21};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Describe(replay_input_buffers[0][i]), Describe(first)) << i;
        EXPECT_EQ(Describe(replay_input_buffers[1][i]), Describe(second)) << i;
    }
    EXPECT_EQ(Describe(replay_input_buffers[0][2]), Describe(car_control{})) << "nothing past the length";
    EXPECT_EQ(Describe(car_controls[1]), Describe(second)) << "the car still drives";
}

// ---- the link battle ----

TEST_F(ControlsTest, LinkBattleSwapsTheRecordsOnBothConsoles) {
    // In a link battle the local pads do not drive the cars directly. Their records go to
    // link_out_controls, while the four cars are driven from link_own_controls and
    // link_peer_controls. All records differ, so any mix-up between own, peer and outgoing values
    // is visible.
    GameModeType = 4;
    race_phase = 2;
    kvpad::Feed(0, PAD_KIND_DIGITAL);
    kvpad::Feed(1, PAD_KIND_DIGITAL);
    pad_update();
    kvpad::Feed(0, PAD_KIND_DIGITAL, Buttons(PAD_CROSS));  // port 0: {0, 255, 0, 0x20}
    kvpad::Feed(1, PAD_KIND_DIGITAL, Buttons(PAD_LEFT));   // port 1: {0, 0, 0, 0x21}
    pad_update();
    const car_control port0 = {0, 255, 0, 0x20}, port1 = {0, 0, 0, 0x21};
    const car_control own[2] = {{1, 11, 21, 0x80}, {2, 12, 22, 0x80}};
    const car_control peer[2] = {{-1, 31, 41, 0x40}, {-2, 32, 42, 0x40}};
    // Side 1 puts its own pair in cars 0 and 1 and the peer's in 2 and 3; side 0 does the reverse.
    // Each console thus applies the same player's record to the same car number, which keeps both
    // races in step. The outgoing pair does not depend on the side.
    struct Case {
        int16_t side;
        car_control cars[4], out[2];
    } cases[] = {
        // The master's players drive cars 0 and 1.
        {1, {own[0], own[1], peer[0], peer[1]}, {port0, port1}},
        {0, {peer[0], peer[1], own[0], own[1]}, {port0, port1}},
    };
    for (const Case &c : cases) {
        link_side = c.side;
        memcpy(link_own_controls, own, sizeof own);
        memcpy(link_peer_controls, peer, sizeof peer);
        memset(link_out_controls, 0, sizeof link_out_controls);
        // Setting the replay up again for each side returns the frame index to 0. The index moves
        // only after slot 3, so all four records of this pass land in element 0 of their buffers.
        race_replay_setup(REPLAY_TYPE_LINK, REPLAY_INPUT_OFF);
        replay_input_mode = REPLAY_INPUT_RECORD;
        for (int slot = 0; slot < 4; ++slot) {
            EXPECT_EQ(Describe(Controls(slot)), Describe(c.cars[slot])) << "side " << c.side << " slot " << slot;
            EXPECT_EQ(Describe(replay_input_buffers[slot][0]), Describe(c.cars[slot]))
                << "side " << c.side << " slot " << slot << ": the record applied is recorded";
        }
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(Describe(link_out_controls[i]), Describe(c.out[i])) << "side " << c.side << " out " << i;
    }
}

// ---- bad option values (the options come from card files) ----

TEST_F(ControlsTest, OptionValuesOutsideTheirRangesUseTheStartUpDefaults) {
    // Each case spoils one option through a lambda without captures, which converts to the plain
    // function pointer. The expected values are those of the default setting: twist 200 gives 72 -
    // 6 = 66, clamped to 38; dial 40 gives 36, clamped to 21 and scaled to 128. A bad index is
    // replaced by the default and not clamped to the nearest valid one, so range 4 on the Twirlon
    // acts as 1 and not as 3.
    struct Case {
        const char *name;
        void (*set)();
        int32_t kind;
        Host host;
        int16_t steer;       // of the pad record
        uint16_t steer_raw;
        uint16_t accelerate; // slot 2 of the port's row in use
    };
    Host twist;
    twist.stick = kvpad::Twist(200);
    Host dial;
    dial.stick = kvpad::Dial(40);
    Host right = Buttons(PAD_RIGHT);
    const Case cases[] = {
        // Defaults: pad layout 0 (accelerate Cross); Twirlon dead zone 6, range 38, layout 0;
        // Dialon dead zone 4, range 21, layout 0 (accelerate R1|R2); digital deflection 25.
        {"pad layout 8", [] { game_options.pad[0].layout = 8; }, PAD_KIND_DIGITAL, right, 0, 153, 0x0040},
        {"pad layout -1", [] { game_options.pad[0].layout = -1; }, PAD_KIND_DIGITAL, right, 0, 153, 0x0040},
        {"pad layout 32767", [] { game_options.pad[0].layout = 32767; }, PAD_KIND_DIGITAL, right, 0, 153, 0x0040},
        {"Twirlon dead zone 4", [] { game_options.twirlon[0].play = 4; }, PAD_KIND_TWIRLON, twist, 38, 200, 0x0040},
        {"Twirlon dead zone -32768", [] { game_options.twirlon[0].play = -32768; }, PAD_KIND_TWIRLON, twist, 38,
         200, 0x0040},
        {"Twirlon range 4", [] { game_options.twirlon[0].range = 4; }, PAD_KIND_TWIRLON, twist, 38, 200, 0x0040},
        {"Twirlon layout 9", [] { game_options.twirlon[0].layout = 9; }, PAD_KIND_TWIRLON, twist, 38, 200, 0x0040},
        {"Dialon dead zone 100", [] { game_options.dialon[0][0] = 100; }, PAD_KIND_DIALON, dial, 128, 40, 0x000a},
        {"Dialon range 5", [] { game_options.dialon[0][1] = 5; }, PAD_KIND_DIALON, dial, 128, 40, 0x000a},
        {"Dialon range -1", [] { game_options.dialon[0][1] = -1; }, PAD_KIND_DIALON, dial, 128, 40, 0x000a},
        {"Dialon layout -128", [] { game_options.dialon[0][3] = -128; }, PAD_KIND_DIALON, dial, 128, 40, 0x000a},
        {"digital steering 4", [] { digital_steering = 4; }, PAD_KIND_DIGITAL, right, 0, 153, 0x0040},
        {"digital steering -7", [] { digital_steering = -7; }, PAD_KIND_DIGITAL, right, 0, 153, 0x0040},
    };
    for (const Case &c : cases) {
        kvpad::Reset();
        // The bad value has to come after the reset, which would wipe it, and before the maps are
        // built, because a bad layout is dealt with when its row is chosen.
        c.set();
        apply_button_layouts();
        kvpad::Frame(c.kind, c.host);
        const int row = c.kind == PAD_KIND_TWIRLON ? 1 : c.kind == PAD_KIND_DIALON ? 2 : 0;
        EXPECT_EQ(button_map[0][row][BUTTON_ACCELERATE], c.accelerate) << c.name;
        EXPECT_EQ(Pad().steer, c.steer) << c.name;
        EXPECT_EQ(Pad().steer_raw, c.steer_raw) << c.name;
        // The car's controls read the same tables.
        race_phase = 2;
        const car_control r = Controls(0);
        if (c.kind == PAD_KIND_TWIRLON || c.kind == PAD_KIND_DIALON) {
            EXPECT_EQ(r.steer, 127) << c.name << ": 38 x 127 / 38, or 128 x 127 / 128";
        }
    }
    // Twirlon bases and centre at the ends of their words.
    kvpad::Reset();
    game_options.twirlon[0].base_i = -32768;
    game_options.twirlon[0].base_ii = 32767;
    game_options.twirlon[0].centre = -32768;
    game_options.twirlon[0].range = 3;
    Host pedals;
    pedals.pedal_i = kvpad::PedalByte(255);
    pedals.pedal_ii = kvpad::PedalByte(255);
    kvpad::Frame(PAD_KIND_TWIRLON, pedals);
    EXPECT_EQ(Pad().pedal_i, 106);
    EXPECT_EQ(Pad().pedal_ii, 0);
    // No Right, although the steering ends at its limit: the direction buttons are taken from the
    // raw twist, which the centre setting does not shift.
    EXPECT_EQ(Pad().held, PAD_CROSS);
    // Subtracting a centre of -32768 gives a large positive offset, clamped to 113. Wrapped to 16
    // bits it would turn into full left.
    EXPECT_EQ(Pad().steer, 113);

    // Ports other than 0 and 1 read the defaults.
    EXPECT_EQ(pad_setting(2, PAD_SETTING_DIAL_RANGE), 0);
    // pad_setting returns the checked index into a table and not the table's value: 1 here stands
    // for a dead zone of 6. A setting number it does not know gives 0.
    EXPECT_EQ(pad_setting(-1, PAD_SETTING_TWIST_DEAD_ZONE), 1);
    EXPECT_EQ(pad_setting(0, (PadSetting)99), 0);
}

} // namespace
