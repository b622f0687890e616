// Host controllers on SDL virtual gamepads: bindings, triggers and sticks,
// hot-plugging that moves the ports, rumble scaling and renewal, the 17th
// gamepad, the keys of the event pump and the quit path.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "nubo/host_os.h"
#include "nubo/pad.h"
#include "platform/hostpad.h"
#include "platform/presentation.h"
#include "platform/sdl3_common.h"

namespace {

// The order matters: each value is the button's index in the binding calls and its bit in
// PadHostInput::buttons. In a reply, values 0 to 7 are bits of byte 3 and values from 8 on are
// bits of byte 2, so START (11) is tested there as bit 11 - 8 = 3.
enum { L2, R2, L1, R1, TRIANGLE, CIRCLE, CROSS, SQUARE, SELECT, L3, R3, START, UP, RIGHT, DOWN, LEFT };

std::vector<std::string> g_log;
void Capture(void *, int, SDL_LogPriority, const char *message) { g_log.push_back(message); }
// Searches for a substring in the messages gathered since g_log was last cleared, so a false
// result speaks only for that stretch of the test.
bool Logged(const char *text) {
    for (const std::string &l : g_log)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// A gamepad that exists only inside SDL. While attached, SDL holds this object's address for the
// rumble callback, so it must neither move nor be destroyed. There is no destructor to detach it:
// each test calls Detach itself, or the device would still be connected in the next one.
struct VirtualPad {
    SDL_JoystickID id = 0;
    SDL_Joystick *joystick = nullptr;
    std::vector<std::pair<Uint16, Uint16>> rumbles;

    bool Attach(const char *name) {
        SDL_VirtualJoystickDesc desc;
        // Must come before the fields are filled in: it clears the structure and writes the size
        // that SDL checks as the interface version.
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.name = name;
        desc.userdata = this;
        // SDL takes a plain C function pointer, so the lambda captures nothing and finds its
        // object through userdata. Returning true reports the rumble as delivered.
        desc.Rumble = [](void *self, Uint16 low, Uint16 high) {
            static_cast<VirtualPad *>(self)->rumbles.push_back({low, high});
            return true;
        };
        id = SDL_AttachVirtualJoystick(&desc);
        // The virtual setters need an open joystick handle. This one belongs to the test, apart
        // from any that the tested code opens. An id of 0 means that attaching failed.
        joystick = id ? SDL_OpenJoystick(id) : nullptr;
        return joystick != nullptr;
    }
    void Detach() {
        // The handle is closed before its device goes away. Both members are checked and then
        // reset, so Detach also works after a failed Attach or a second time.
        if (joystick)
            SDL_CloseJoystick(joystick);
        if (id)
            SDL_DetachVirtualJoystick(id);
        joystick = nullptr;
        id = 0;
    }
    void Axis(SDL_GamepadAxis axis, int16_t value) { SDL_SetJoystickVirtualAxis(joystick, axis, value); }
    // A virtual joystick's full axis range maps onto the trigger's 0..32767:
    // finds the axis value that the gamepad reads as exactly `value`.
    bool Trigger(SDL_GamepadAxis axis, int16_t value) {
        // Finds only a gamepad that is already open, so MyPadInit has to run after Attach and
        // before this. With a null pad the loop never starts and the result is false.
        SDL_Gamepad *pad = SDL_GetGamepadFromID(id);
        // Halving the range can round to a neighbouring value, so nine candidates around the
        // estimate are tried. For 8000 the centre is 2 * 8000 - 32768 = -16768, and the search
        // runs from -16772 to -16764.
        for (int v = 2 * value - 32768 - 4; pad && v <= 2 * value - 32768 + 4; v++) {
            SDL_SetJoystickVirtualAxis(joystick, axis, (int16_t)v);
            // A virtual axis value becomes readable only after an update, so each candidate needs
            // its own.
            SDL_UpdateJoysticks();
            if (SDL_GetGamepadAxis(pad, axis) == value)
                return true;
        }
        return false;
    }
    void Button(SDL_GamepadButton button, bool down) { SDL_SetJoystickVirtualButton(joystick, button, down); }
};

// Time stands still unless a test adds to it, which makes the rumble intervals exact to the
// millisecond.
uint64_t g_ms;
uint64_t FakeMs(void) { return g_ms; }

std::vector<uint8_t> Reply(int32_t port) {
    // Copies the bytes out, so that gtest can compare and print a whole reply as one value. Here a
    // pressed button is a 0 bit, whereas in Last() it is a 1 bit.
    const uint8_t *r = Nubo_PadSlotReply(port);
    return std::vector<uint8_t>(r, r + NUBO_PAD_REPLY_BYTES);
}

PadHostInput Last(int32_t port) {
    PadHostInput in;
    HostPadLastInput(port, &in);
    return in;
}

struct HostInputTest : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_GAMEPAD)) << SDL_GetError(); }
    void SetUp() override {
        g_log.clear();
        SDL_SetLogOutputFunction(Capture, nullptr);
        HostPadSetClock(FakeMs);
        g_ms = 100000;
        // The strength outlives a test, so each one starts from the full 100 whatever ran before
        // it.
        Nubo_PadSetRumbleStrength(100);
    }
    void TearDown() override {
        SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
        HostPadSetClock(nullptr);
    }
};

TEST(HostBindings, RangesOfKeysAndButtons) {
    struct Case {
        int32_t button, value, key_result, pad_result;
    } cases[] = {
        {CROSS, 41, -1, -1},  // Escape is never bound
        {CROSS, 0, -1, 0},
        {CROSS, 512, -1, -1},
        {CROSS, 511, 0, -1},
        {CROSS, 27, 0, 0},    // 27 is the right trigger for the gamepad
        {CROSS, 28, 0, -1},
        {CROSS, -1, -1, -1},
        {16, 4, -1, -1},
        {-1, 4, -1, -1},
    };
    // Each value goes to both setters, and a refused one must leave the binding alone. For CROSS
    // the keys accepted are 511, 27 and 28 in that order, and the buttons 0 and 27, which gives
    // the 28 and 27 expected below.
    for (const Case &c : cases) {
        EXPECT_EQ(Nubo_PadSetKeyBinding(c.button, c.value), c.key_result) << c.button << " key " << c.value;
        EXPECT_EQ(Nubo_PadSetButtonBinding(c.button, c.value), c.pad_result) << c.button << " button " << c.value;
    }
    EXPECT_EQ(Nubo_PadGetKeyBinding(CROSS), 28) << "the last accepted key";
    EXPECT_EQ(Nubo_PadGetButtonBinding(CROSS), 27) << "the last accepted button";
    EXPECT_EQ(Nubo_PadGetKeyBinding(16), -1);
    EXPECT_EQ(Nubo_PadGetButtonBinding(16), -1);
    // Bindings are shared by the whole process, and the later tests press the south button
    // expecting cross, so the values tried above are replaced here.
    Nubo_PadSetKeyBinding(CROSS, 27);
    Nubo_PadSetButtonBinding(CROSS, SDL_GAMEPAD_BUTTON_SOUTH);
    // Strengths outside 0 to 100 are clamped to the nearer end, not refused.
    Nubo_PadSetRumbleStrength(250);
    EXPECT_EQ(Nubo_PadGetRumbleStrength(), 100);
    Nubo_PadSetRumbleStrength(-5);
    EXPECT_EQ(Nubo_PadGetRumbleStrength(), 0);
    Nubo_PadSetRumbleStrength(100);

    // The expected bytes are (value + 32768) / 256 rounded down: -1 gives 32767 / 256 = 127, and
    // 255 gives 33023 / 256 = 128. The floats divide negative values by 32768 and the others by
    // 32767, so both ends reach exactly 1 in size.
    struct Axis {
        int16_t value;
        uint8_t byte;
        float real;
    } axes[] = {{-32768, 0, -1.0f}, {32767, 255, 1.0f}, {0, 128, 0.0f}, {-1, 127, -1.0f / 32768}, {255, 128, 255.0f / 32767}};
    for (const Axis &a : axes) {
        EXPECT_EQ(HostPadAxisByte(a.value), a.byte) << a.value;
        EXPECT_FLOAT_EQ(HostPadAxisFloat(a.value), a.real) << a.value;
    }
}

TEST_F(HostInputTest, GamepadsFeedThePortsThroughTheBindings) {
    VirtualPad a, b;
    ASSERT_TRUE(a.Attach("Virtual A")) << SDL_GetError();
    ASSERT_TRUE(b.Attach("Virtual B")) << SDL_GetError();
    MyPadInit();
    ASSERT_TRUE(HostPadStarted());
    ASSERT_EQ(HostPadSlotCount(), 2);
    EXPECT_EQ(HostPadSlotId(0), a.id);
    EXPECT_EQ(HostPadSlotId(1), b.id);
    EXPECT_TRUE(Logged("connected Virtual A"));
    Nubo_PadPortConfig(0, 0, NUBO_PAD_ANALOG);
    Nubo_PadPortConfig(1, 0, NUBO_PAD_ANALOG);

    // Cross on A; the right trigger (bound to R2) exactly at the threshold; the left stick far left.
    a.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    ASSERT_TRUE(a.Trigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 8000));
    ASSERT_TRUE(a.Trigger(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 8001));
    a.Axis(SDL_GAMEPAD_AXIS_LEFTX, -32768);
    a.Axis(SDL_GAMEPAD_AXIS_RIGHTY, 32767);
    b.Button(SDL_GAMEPAD_BUTTON_START, true);
    BuildPadFrame();
    PadHostInput in = Last(0);
    EXPECT_TRUE(in.buttons & (1u << CROSS));
    EXPECT_FALSE(in.buttons & (1u << R2)) << "a trigger at 8000 is not pressed";
    EXPECT_TRUE(in.buttons & (1u << L2)) << "at 8001 it is";
    EXPECT_FALSE(in.buttons & (1u << START)) << "B's buttons feed port 2 only";
    EXPECT_EQ(in.left_x, 0);
    EXPECT_FLOAT_EQ(in.left_stick_x, -1.0f);
    EXPECT_EQ(in.right_y, 255);
    // The left stick's vertical axis was never moved, so it must read as centred.
    EXPECT_EQ(in.left_y, 128);
    // The analogue value is passed on as it is; the threshold of 8000 decides only the button bit.
    EXPECT_FLOAT_EQ(in.left_trigger, 8001.0f / 32767.0f);
    EXPECT_EQ(Reply(0)[1], NUBO_PAD_ANALOG);
    EXPECT_EQ(Reply(0)[3] & (1u << CROSS), 0u) << "pressed buttons are 0 bits in the reply";
    EXPECT_TRUE(Last(1).buttons & (1u << START));
    EXPECT_EQ(Reply(1)[1], NUBO_PAD_ANALOG);

    // A different binding moves cross to the east button (once the game has
    // read the field that showed the press).
    Nubo_PadFrameTaken();
    ASSERT_EQ(Nubo_PadSetButtonBinding(CROSS, SDL_GAMEPAD_BUTTON_EAST), 0);
    BuildPadFrame();
    // The south button is still held down here, but no longer leads to cross.
    EXPECT_FALSE(Last(0).buttons & (1u << CROSS));
    a.Button(SDL_GAMEPAD_BUTTON_EAST, true);
    BuildPadFrame();
    EXPECT_TRUE(Last(0).buttons & (1u << CROSS));
    Nubo_PadSetButtonBinding(CROSS, SDL_GAMEPAD_BUTTON_SOUTH);

    // Removing the first gamepad makes the second drive port 1; port 2 has none.
    a.Detach();
    // The removal is noticed only when this call pumps the events. The remaining slots then close
    // up, and B's START, still held, appears on port 1.
    BuildPadFrame();
    ASSERT_EQ(HostPadSlotCount(), 1);
    EXPECT_EQ(HostPadSlotId(0), b.id);
    EXPECT_TRUE(Last(0).buttons & (1u << START));
    EXPECT_EQ(Reply(1), std::vector<uint8_t>(NUBO_PAD_REPLY_BYTES, 0xFF)) << "port 2 reports no controller";
    // A gamepad connected later arrives through the pump and takes port 2.
    VirtualPad c;
    ASSERT_TRUE(c.Attach("Virtual C"));
    c.Button(SDL_GAMEPAD_BUTTON_NORTH, true);
    BuildPadFrame();
    ASSERT_EQ(HostPadSlotCount(), 2);
    EXPECT_EQ(HostPadSlotId(1), c.id);
    EXPECT_TRUE(Logged("connected Virtual C"));
    EXPECT_TRUE(Last(1).buttons & (1u << TRIANGLE));
    c.Detach();
    b.Detach();
    BuildPadFrame();
    EXPECT_EQ(HostPadSlotCount(), 0);
    // Every gamepad removed in this test had been opened, so the message for an unknown one must
    // not appear.
    EXPECT_FALSE(Logged("gamepad already removed"));
}

// A press that comes and goes between two samples of the pads (its down and
// its up pumped together, as when the game's frame outlasts it) still
// reaches the game: the replies show it held through the fields caught up
// before the game reads its controllers, and released after that read.
TEST_F(HostInputTest, APressBetweenTwoSamplesIsHeldUntilTheGameReadsIt) {
    VirtualPad a;
    ASSERT_TRUE(a.Attach("Virtual tap")) << SDL_GetError();
    MyPadInit();
    Nubo_PadPortConfig(0, 0, NUBO_PAD_DIGITAL);
    BuildPadFrame();
    ASSERT_FALSE(Last(0).buttons & (1u << START));
    // The update after each change is what makes SDL record two events. Without the first one the
    // button would be up again before SDL had looked, and there would be no press to latch.
    auto tap = [&](SDL_GamepadButton button) {
        a.Button(button, true);
        SDL_UpdateJoysticks();
        a.Button(button, false);
        SDL_UpdateJoysticks();
    };
    tap(SDL_GAMEPAD_BUTTON_START);
    BuildPadFrame();
    EXPECT_TRUE(Last(0).buttons & (1u << START)) << "the press, though the pad is up again";
    EXPECT_EQ(Reply(0)[2] & (1u << (START - 8)), 0u) << "a pressed button is a 0 bit in the reply";
    BuildPadFrame();
    EXPECT_TRUE(Last(0).buttons & (1u << START)) << "a field caught up before the game read it";
    Nubo_PadFrameTaken();   // the game's wait ends and it reads its controllers
    BuildPadFrame();
    EXPECT_FALSE(Last(0).buttons & (1u << START)) << "released once the game has read it";

    // The bindings decide: the east button is circle; a button bound to
    // nothing latches nothing.
    tap(SDL_GAMEPAD_BUTTON_EAST);
    tap(SDL_GAMEPAD_BUTTON_MISC1);
    BuildPadFrame();
    // Compares the whole mask, so any bit set by the unbound button would fail the test.
    EXPECT_EQ(Last(0).buttons, 1u << CIRCLE);
    Nubo_PadFrameTaken();
    BuildPadFrame();
    EXPECT_EQ(Last(0).buttons, 0u);

    // A key of port 1 the same (Enter is START's); a key's repeat is no press.
    SDL_Event key = {};
    key.type = SDL_EVENT_KEY_DOWN;
    key.key.scancode = SDL_SCANCODE_RETURN;
    key.key.down = true;
    // SDL copies the event into its queue, so the same structure can be changed and pushed again.
    // A pushed event does not alter SDL's keyboard state, so only the event itself can carry this
    // press.
    SDL_PushEvent(&key);
    key.type = SDL_EVENT_KEY_UP;
    key.key.down = false;
    SDL_PushEvent(&key);
    BuildPadFrame();
    EXPECT_EQ(Last(0).buttons, 1u << START);
    Nubo_PadFrameTaken();
    key.type = SDL_EVENT_KEY_DOWN;
    key.key.down = true;
    key.key.repeat = true;
    SDL_PushEvent(&key);
    BuildPadFrame();
    EXPECT_EQ(Last(0).buttons, 0u);
    a.Detach();
    // Lets the pump handle the removal, so that the next test starts without this slot.
    BuildPadFrame();
}

// The scripted input hook: a port it names is present with no device, its
// buttons join a gamepad's, and the hook is asked port 0 first every frame.
std::vector<int32_t> g_hook_ports;
bool ScriptPort1Square(int32_t port, PadHostInput *in) {
    g_hook_ports.push_back(port);
    if (port != 1) return false;
    // Adds its bit instead of assigning the mask, which keeps the buttons a gamepad has already
    // set on the same port.
    in->buttons |= 1u << SQUARE;
    return true;
}

TEST_F(HostInputTest, ScriptedInputHookMakesItsPortPresent) {
    MyPadInit();
    Nubo_PadPortConfig(0, 0, NUBO_PAD_DIGITAL);
    Nubo_PadPortConfig(1, 0, NUBO_PAD_DIGITAL);
    BuildPadFrame();
    ASSERT_EQ(Reply(1), std::vector<uint8_t>(NUBO_PAD_REPLY_BYTES, 0xFF)) << "no device: port 2 is empty";

    // The setter returns the hook it replaces: null here, and the script itself when it is taken
    // out below.
    EXPECT_EQ(HostPadSetInputHook(ScriptPort1Square), nullptr);
    g_hook_ports.clear();
    BuildPadFrame();
    EXPECT_EQ(g_hook_ports, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Reply(1)[1], NUBO_PAD_DIGITAL);
    EXPECT_EQ(Reply(1)[3], 0x7F) << "square (bit 7 of the second byte) down";
    EXPECT_EQ(Reply(1)[2], 0xFF);

    // A gamepad on port 1 still reads beside the script's buttons there.
    VirtualPad a, b;
    ASSERT_TRUE(a.Attach("Virtual A")) << SDL_GetError();
    ASSERT_TRUE(b.Attach("Virtual B")) << SDL_GetError();
    b.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    BuildPadFrame();
    EXPECT_EQ(Last(1).buttons, (1u << SQUARE) | (1u << CROSS));

    EXPECT_EQ(HostPadSetInputHook(nullptr), ScriptPort1Square);
    b.Detach();
    a.Detach();
    BuildPadFrame();
    EXPECT_EQ(Reply(1), std::vector<uint8_t>(NUBO_PAD_REPLY_BYTES, 0xFF)) << "without the hook port 2 is empty again";
}

TEST_F(HostInputTest, RumbleScaledAndRenewed) {
    VirtualPad a;
    ASSERT_TRUE(a.Attach("Virtual Rumble"));
    MyPadInit();
    Nubo_PadPortConfig(0, 0, NUBO_PAD_DIALON);
    BuildPadFrame();  // the reply shows the Dialon, so that its actuators can be aligned
    uint32_t large = 0, small = 0;
    const uint32_t sent0 = HostPadRumbleSent(0, &large, &small);
    EXPECT_GE(sent0, 1u) << "the first zero rumble is sent";
    EXPECT_EQ(large, 0u);

    const uint8_t full[1] = {0x1F}, align[6] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    PadSetAct(0x00, full, 1);
    ASSERT_EQ(PadSetActAlign(0x00, align), 1);
    Nubo_PadDecodeActuators();
    Nubo_PadSetRumbleStrength(50);
    BuildPadFrame();
    uint32_t sent = HostPadRumbleSent(0, &large, &small);
    // The clock has not moved since the previous frame, so this send can only come from the
    // changed values, not from the renewal.
    EXPECT_EQ(sent, sent0 + 1) << "a change goes out at once";
    // Half strength of the full 65535 is 32767.5, cut to 32767.
    EXPECT_EQ(large, 32767u);
    EXPECT_EQ(small, 32767u);
    ASSERT_FALSE(a.rumbles.empty());
    EXPECT_EQ(a.rumbles.back(), (std::pair<Uint16, Uint16>{32767, 32767})) << "low = large, high = small";

    g_ms += 99;
    BuildPadFrame();
    EXPECT_EQ(HostPadRumbleSent(0, &large, &small), sent) << "the same values within 100 ms are not sent";
    g_ms += 1;
    BuildPadFrame();
    EXPECT_EQ(HostPadRumbleSent(0, &large, &small), sent + 1) << "a steady rumble is renewed after 100 ms";

    // Force feedback off: one zero rumble, then nothing while the game keeps its motors on.
    Nubo_PadSetRumbleStrength(0);
    BuildPadFrame();
    sent = HostPadRumbleSent(0, &large, &small);
    EXPECT_EQ(large + small, 0u);
    EXPECT_EQ(a.rumbles.back(), (std::pair<Uint16, Uint16>{0, 0}));
    // Each step of 150 ms is longer than the renewal interval, so this shows that a zero rumble,
    // unlike a steady one, is not renewed.
    for (int i = 0; i < 5; i++) {
        g_ms += 150;
        BuildPadFrame();
    }
    EXPECT_EQ(HostPadRumbleSent(0, &large, &small), sent);
    Nubo_PadSetRumbleStrength(100);
    a.Detach();
    BuildPadFrame();
    Nubo_PadPortConfig(0, 0, NUBO_PAD_DIGITAL);
}

TEST_F(HostInputTest, SeventeenthGamepadIsNotOpened) {
    // Sized once up front because Attach gives SDL the address of each element; growing the vector
    // afterwards would move them.
    std::vector<VirtualPad> pads(17);
    for (size_t i = 0; i < pads.size(); i++)
        ASSERT_TRUE(pads[i].Attach(("Virtual " + std::to_string(i)).c_str()));
    MyPadInit();
    BuildPadFrame();
    EXPECT_EQ(HostPadSlotCount(), GAMEPAD_SLOTS);
    EXPECT_TRUE(Logged("too many gamepads connected"));
    for (VirtualPad &p : pads)
        p.Detach();
    BuildPadFrame();
    EXPECT_EQ(HostPadSlotCount(), 0);
    EXPECT_TRUE(Logged("gamepad already removed")) << "the one never opened";
}

TEST_F(HostInputTest, OtherKindsOfController) {
    struct Case {
        int32_t kind;
        std::vector<uint8_t> start;
        const char *warning;
    } cases[] = {
        {NUBO_PAD_MOUSE, {0x00, 0x12, 0x00, 0xFD, 0x00, 0x00, 0x00}, nullptr},
        {NUBO_PAD_KIND_96, {0x00, 0x96, 0x00, 0x00}, nullptr},
        {0x55, {0x00, 0x00, 0x00}, "unknown controller kind 0x55"},
    };
    VirtualPad a;
    ASSERT_TRUE(a.Attach("Virtual Kinds"));
    MyPadInit();
    for (const Case &c : cases) {
        // Cleared for each kind, so that a warning found below belongs to this case.
        g_log.clear();
        Nubo_PadPortConfig(0, 0, c.kind);
        BuildPadFrame();
        const std::vector<uint8_t> r = Reply(0);
        EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + (long)c.start.size()), c.start) << c.kind;
        if (c.warning)
            EXPECT_TRUE(Logged(c.warning)) << c.kind;
    }
    Nubo_PadPortConfig(0, 0, NUBO_PAD_NONE);
    BuildPadFrame();
    EXPECT_EQ(Reply(0), std::vector<uint8_t>(NUBO_PAD_REPLY_BYTES, 0xFF)) << "kind 0xFF: no controller";
    Nubo_PadPortConfig(0, 0, NUBO_PAD_DIGITAL);
    a.Detach();
    BuildPadFrame();
}

void PushKey(SDL_Scancode scancode, bool repeat = false) {
    SDL_Event e = {};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = scancode;
    e.key.down = true;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
}

int g_hooked;
bool ConsumeEscape(const SDL_Event *e) {
    if (e->type == SDL_EVENT_KEY_DOWN && e->key.scancode == SDL_SCANCODE_ESCAPE) {
        g_hooked++;
        return true;
    }
    return false;
}

TEST_F(HostInputTest, KeysOfTheEventPump) {
    const bool view = PresentFullVramView();
    PushKey(SDL_SCANCODE_F6);
    // No gamepad is involved: this call is used because it pumps the event queue, which is where
    // the pushed key gets handled.
    RemoveGamepad();
    EXPECT_EQ(PresentFullVramView(), !view) << "F6 toggles the full-VRAM view";
    PushKey(SDL_SCANCODE_F6);
    RemoveGamepad();
    EXPECT_EQ(PresentFullVramView(), view);

    // The front end's hook sees the event first; a consumed Escape does not quit.
    VideoEventHook previous = Nubo_VideoSetEventHook(ConsumeEscape);
    PushKey(SDL_SCANCODE_ESCAPE);
    RemoveGamepad();
    EXPECT_EQ(g_hooked, 1);
    EXPECT_EQ(Nubo_VideoQuitRequested(), 0);
    // Puts the earlier hook back; if this one stayed, it would swallow the Escape that the quit
    // test relies on.
    Nubo_VideoSetEventHook(previous);
}

// Writes to stderr because that is the stream a death test matches its pattern against.
void SayStopped(void) { fputs("orderly shutdown ran\n", stderr); }

TEST_F(HostInputTest, QuitEndsTheProcessWithStatusZero) {
    // This style starts the test program afresh for each child instead of only forking, which
    // matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // If the pump returned instead of exiting, the block would run to its end and the death test
    // would fail. The shutdown handler is registered only in the child process.
    EXPECT_EXIT(
        {
            Nubo_OsAtShutdown(SayStopped);
            PushKey(SDL_SCANCODE_ESCAPE);
            RemoveGamepad();
            fputs("still running\n", stderr);
        },
        ::testing::ExitedWithCode(0), "orderly shutdown ran");
    EXPECT_EXIT(
        {
            Nubo_OsAtShutdown(SayStopped);
            SDL_Event e = {};
            e.type = SDL_EVENT_QUIT;
            SDL_PushEvent(&e);
            BuildPadFrame();
        },
        ::testing::ExitedWithCode(0), "orderly shutdown ran");
}

} // namespace
