// Controller emulation: the replies of every controller kind from host input,
// the analog curves, actuator decoding into rumble, and the SDK controller
// library's answers.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "nubo/pad.h"

namespace {

// Button bits of the host input.
enum : uint32_t {
    // The bits are active high here and inverted in a reply: bits 8 to 15 go to byte 2 and bits 0
    // to 7 to byte 3. CROSS alone (0x0040) therefore reads 0xFF, 0xBF.
    L2 = 1u << 0, R2 = 1u << 1, L1 = 1u << 2, R1 = 1u << 3, TRIANGLE = 1u << 4, CIRCLE = 1u << 5,
    CROSS = 1u << 6, SQUARE = 1u << 7, SELECT = 1u << 8, L3 = 1u << 9, R3 = 1u << 10, START = 1u << 11,
    UP = 1u << 12, RIGHT = 1u << 13, DOWN = 1u << 14, LEFT = 1u << 15,
};

// The stick runs from -1 to 1 and the triggers from 0 to 1. The right trigger comes before the
// left one in the argument list.
PadHostInput Input(uint32_t buttons = 0, float stick = 0, float right_trigger = 0, float left_trigger = 0) {
    PadHostInput in = {};
    in.buttons = buttons;
    // Four different values, so that two swapped stick bytes in a reply cannot pass unnoticed.
    in.right_x = 10;
    in.right_y = 20;
    in.left_x = 30;
    in.left_y = 40;
    in.left_stick_x = stick;
    in.right_trigger = right_trigger;
    in.left_trigger = left_trigger;
    return in;
}

// Pads the head with zeros to the full 34 bytes, so a comparison also demands a zeroed tail. The
// head must not hold more than 34 values.
std::vector<uint8_t> Reply(std::initializer_list<int> head) {
    std::vector<uint8_t> r(34, 0);
    size_t i = 0;
    for (int v : head) r[i++] = (uint8_t)v;
    return r;
}

std::vector<uint8_t> Build(int32_t port, int32_t kind, const PadHostInput &in, int32_t *result = nullptr) {
    // The 0xCC fill exposes bytes the builder leaves unwritten, since the expected replies hold
    // zeros or 0xFF there.
    std::vector<uint8_t> out(34, 0xCC);
    int32_t r = Nubo_PadBuildReply(port, kind, &in, out.data());
    if (result) *result = r;
    return out;
}

// The curves outlive a test, so a test that changes one calls this again at its end to give the
// next test linear curves with a maximum of 255.
void ResetCurves() {
    AnalogCurve linear = {0.0f, 1.0f, 0.0f, 1.0f, 255};
    for (int i = 0; i < 4; ++i) Nubo_PadSetCurve(i, &linear);
}

// Makes a port show a controller of the kind without the host side.
void Present(int32_t port, int32_t kind) {
    Nubo_PadPortConfig(port, 0, kind);
    // Byte 1 names the kind, and the two 0xFF bytes say that no button is down. The library
    // queries answer from this submitted reply.
    uint8_t reply[34] = {0x00, (uint8_t)kind, 0xFF, 0xFF};
    Nubo_PadSubmitReply(port, reply, 34);
}

TEST(PadReplies, GoldenRepliesPerKind) {
    ResetCurves();
    // Inverted, the word is 0xE19F, hence 0xE1, 0x9F in the replies. The analog stick sets the L3
    // and R3 bits (0x06 of the high byte) back to released, which turns 0xE1 into 0xE7.
    const uint32_t some = CROSS | START | UP | CIRCLE | L3 | R3;  // 0x1E60
    struct Case {
        const char *name;
        int32_t kind;
        PadHostInput input;
        std::vector<uint8_t> expected;
        int32_t result;
    } cases[] = {
        {"digital pad", 0x41, Input(some), Reply({0x00, 0x41, 0xE1, 0x9F}), 0},
        {"analog stick: L3 and R3 read released", 0x53, Input(some),
         Reply({0x00, 0x53, 0xE7, 0x9F, 10, 20, 30, 40}), 0},
        {"analog pad", 0x73, Input(some), Reply({0x00, 0x73, 0xE1, 0x9F, 10, 20, 30, 40}), 0},
        {"Twirlon centred, nothing pressed", 0x23, Input(), Reply({0x00, 0x23, 0xFF, 0xFF, 0x80, 0, 0, 0}), 0},
        {"Twirlon: cross and square read released, buttons at maximum", 0x23, Input(CROSS | SQUARE | L1 | CIRCLE),
         Reply({0x00, 0x23, 0xFF, 0xDF, 0x80, 0xFF, 0xFF, 0xFF}), 0},
        {"Dialon at rest", 0xE3, Input(), Reply({0x00, 0xE3, 0xFF, 0xFF, 0, 0, 0}), 0},
        {"no controller", 0xFF, Input(some), std::vector<uint8_t>(34, 0xFF), 0},
        {"kind 0x96 is not built here", 0x96, Input(some), Reply({0x00, 0x96}), -1},
        {"mouse is not built here", 0x12, Input(some), Reply({0x00, 0x12}), -1},
    };
    for (const Case &c : cases) {
        int32_t result = 99;
        // Among the Twirlon's pressed buttons only CIRCLE clears a bit, 0xFF to 0xDF; CROSS,
        // SQUARE and L1 show as 0xFF in the analog bytes 5 to 7. A kind that is not built returns
        // -1, yet its buffer still gets the kind and zeros.
        EXPECT_EQ(Build(0, c.kind, c.input, &result), c.expected) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
    uint8_t out[34];
    PadHostInput in = Input();
    // Called directly because Build can pass neither a null input nor a null buffer. The valid
    // ports are 0 and 1.
    EXPECT_EQ(Nubo_PadBuildReply(2, 0x41, &in, out), -1);
    EXPECT_EQ(Nubo_PadBuildReply(-1, 0x41, &in, out), -1);
    EXPECT_EQ(Nubo_PadBuildReply(0, 0x41, nullptr, out), -1);
    EXPECT_EQ(Nubo_PadBuildReply(0, 0x41, &in, nullptr), -1);
}

TEST(PadReplies, TwirlonAnalogBytes) {
    ResetCurves();
    struct Case {
        const char *name;
        PadHostInput input;
        // The twist runs from 0x00 at the left over 0x80 to 0xFF at the right, and a lone LEFT or
        // RIGHT beats the stick. The trigger values are rounded to the nearest: 0.5 * 255 = 127.5
        // gives 128, and 0.25 * 255 = 63.75 gives 64.
        uint8_t twist, one, two;
    } cases[] = {
        {"stick fully left", Input(0, -1.0f), 0x00, 0, 0},
        {"stick fully right", Input(0, 1.0f), 0xFF, 0, 0},
        {"stick half left", Input(0, -0.5f), 0x40, 0, 0},
        {"not a number counts as centre", Input(0, NAN), 0x80, 0, 0},
        {"left alone pressed", Input(LEFT, 0.7f), 0x00, 0, 0},
        {"right alone pressed", Input(RIGHT, -0.7f), 0xFF, 0, 0},
        {"left and right: the stick", Input(LEFT | RIGHT, -0.5f), 0x40, 0, 0},
        {"triggers", Input(0, 0.0f, 0.5f, 0.25f), 0x80, 128, 64},
        {"cross overrides the trigger", Input(CROSS, 0.0f, 0.1f, 1.0f), 0x80, 255, 255},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> r = Build(0, 0x23, c.input);
        EXPECT_EQ(r[4], c.twist) << c.name;
        EXPECT_EQ(r[5], c.one) << c.name;
        EXPECT_EQ(r[6], c.two) << c.name;
    }
    // The analog buttons' maximum is the low byte of the curve's output word.
    AnalogCurve throttle = {0.0f, 1.0f, 0.0f, 1.0f, 106};
    // Curve 1 shapes byte 5, and its maximum limits the right trigger and CROSS alike.
    Nubo_PadSetCurve(1, &throttle);
    EXPECT_EQ(Build(0, 0x23, Input(0, 0, 1.0f))[5], 106);
    EXPECT_EQ(Build(0, 0x23, Input(CROSS))[5], 106);
    ResetCurves();
}

TEST(PadReplies, DialonDialAndDirection) {
    ResetCurves();
    Build(0, 0x41, Input());  // a change of kind clears the Dialon's history
    struct Case {
        const char *name;
        PadHostInput input;
        // The two sides scale differently and drop the fraction: 0.5 * 127 = 63.5 gives 63, -0.5 *
        // 128 gives -64, and -0.001 * 128 gives 0.
        int16_t dial;
        uint8_t direction;
    } cases[] = {
        {"half right", Input(0, 0.5f), 63, 1},  {"full right", Input(0, 1.0f), 127, 1},
        {"half left", Input(0, -0.5f), -64, 2}, {"full left", Input(0, -1.0f), -128, 2},
        {"tiny left", Input(0, -0.001f), 0, 0}, {"left alone pressed", Input(LEFT), -128, 2},
        {"right alone pressed", Input(RIGHT), 127, 1},
    };
    // Building a reply does not move the dial history. "Tiny left" follows a dial of -128 but
    // still gets direction 0, so each case is compared with the cleared history.
    for (const Case &c : cases) {
        std::vector<uint8_t> r = Build(0, 0xE3, c.input);
        // The dial is a signed 16-bit value with its low byte first: -64 arrives as 0xC0, 0xFF.
        EXPECT_EQ((int16_t)(r[4] | (r[5] << 8)), c.dial) << c.name;
        EXPECT_EQ(r[6], c.direction) << c.name;  // no command nibble yet
    }
}

TEST(PadCurves, EvaluationTable) {
    struct Case {
        // The first two numbers bound the input, which is rescaled between them: (0.5 - 0.2) / 0.6
        // = 0.5. The result is raised to the power exp(third), multiplied by the fourth and
        // clamped to 0..1, so 0.75 * 2 gives 1. With equal bounds the curve is a step, and
        // parameters that are not finite fall back to the linear curve.
        AnalogCurve curve;
        float x, expected;
    } cases[] = {
        {{0, 1, 0, 1, 255}, 0.5f, 0.5f},
        {{0, 1, 0, 1, 255}, NAN, 0.0f},
        {{0, 1, 0, 1, 255}, INFINITY, 0.0f},
        {{0.2f, 0.8f, 0, 1, 255}, 0.1f, 0.0f},
        {{0.2f, 0.8f, 0, 1, 255}, 0.5f, 0.5f},
        {{0.2f, 0.8f, 0, 1, 255}, 0.9f, 1.0f},
        {{0, 1, 0.5f, 1, 255}, 0.5f, powf(0.5f, expf(0.5f))},
        {{0, 1, 0, 0.5f, 255}, 1.0f, 0.5f},
        {{0, 1, 0, 2.0f, 255}, 0.75f, 1.0f},
        {{0, 1, 0, -1.0f, 255}, 0.75f, 0.0f},
        {{0.5f, 0.5f, 0, 1, 255}, 0.5f, 0.0f},
        {{0.5f, 0.5f, 0, 0.8f, 255}, 0.6f, 0.8f},
        {{NAN, INFINITY, NAN, NAN, 255}, 0.25f, 0.25f},
    };
    for (const Case &c : cases) EXPECT_NEAR(EvalAnalogCurve(c.x, &c.curve), c.expected, 1e-5f) << c.x;
    EXPECT_NEAR(expf(0.5f), 1.6487f, 1e-4f);

    // Only the low byte of the output word is replaced when it is 0; the 0x100 above it survives.
    AnalogCurve in = {0.1f, 0.9f, 0.5f, 1.0f, 0x100}, out;
    EXPECT_EQ(Nubo_PadSetCurve(2, &in), 0);
    EXPECT_EQ(Nubo_PadGetCurve(2, &out), 0);
    EXPECT_EQ(out.output, 0x1FFu) << "a low byte of 0 becomes 255";
    EXPECT_EQ(out.deadzone, 0.1f);
    // Curve indices run from 0 to 3; an index outside them or a null curve is refused with -1.
    EXPECT_EQ(Nubo_PadSetCurve(4, &in), -1);
    EXPECT_EQ(Nubo_PadGetCurve(-1, &out), -1);
    EXPECT_EQ(Nubo_PadSetCurve(0, nullptr), -1);
    ResetCurves();
}

TEST(PadActuators, MotorsAndRumbleTable) {
    struct Case {
        const char *name;
        int32_t kind;
        std::vector<uint8_t> data;
        // Entry i gives the offset of the data byte that feeds motor byte i, and 0xFF leaves that
        // motor byte unconnected.
        uint8_t align[6];
        // The small motor looks at bit 0 alone, so 0x02 is off. The large one spreads its byte
        // over 16 bits: 0x80 * 257 = 32896. A Dialon command drives both with its low nibble, 0xA
        // * 4369 = 43690 for 0x3A, but gives 0 when its high nibble is 0 or its top bit is set.
        uint16_t large, small;
    } cases[] = {
        {"analog pad: small on, large 0x80", 0x73, {0x01, 0x80}, {0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, 32896, 0xFFFF},
        {"analog pad: small off", 0x73, {0x02, 0xFF}, {0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, 65535, 0},
        {"alignment past the data gives 0", 0x73, {1, 2, 3, 4, 5, 6}, {7, 7, 0, 0, 0, 0}, 0, 0},
        {"Dialon command 0x1F", 0xE3, {0x1F}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 65535, 65535},
        {"Dialon command 0x3A", 0xE3, {0x3A}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 43690, 43690},
        {"Dialon command 0x40", 0xE3, {0x40}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0},
        {"Dialon command 0x0F", 0xE3, {0x0F}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0},
        {"Dialon negative command", 0xE3, {0x9F}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0},
    };
    for (const Case &c : cases) {
        Present(0, c.kind);
        Build(0, c.kind, Input());
        // The library calls take the port in the high nibble (0x10 is the second port), while the
        // Nubo_ calls take a plain index.
        PadSetAct(0x00, c.data.data(), (int32_t)c.data.size());
        EXPECT_EQ(PadSetActAlign(0x00, c.align), 1) << c.name;
        // Decoding comes after the data and the alignment are set, because it turns them into the
        // motor bytes that Nubo_PadRumble reports.
        Nubo_PadDecodeActuators();
        // Neither output is ever expected to be 1, so a call that leaves them untouched fails the
        // checks.
        uint16_t large = 1, small = 1;
        Nubo_PadRumble(0, &large, &small);
        EXPECT_EQ(large, c.large) << c.name;
        EXPECT_EQ(small, c.small) << c.name;
    }
    // The Dialon's command nibble and dial history reach its next reply.
    Present(0, 0xE3);
    const uint8_t data[1] = {0x2A};
    const uint8_t align[6] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    PadSetAct(0x00, data, 1);
    PadSetActAlign(0x00, align);
    Nubo_PadDecodeActuators();  // motor byte 0 = 0x2A
    // Bytes 4 and 5 show a dial of 10, which the next decode takes over as the previous position.
    uint8_t shown[34] = {0x00, 0xE3, 0xFF, 0xFF, 10, 0};
    Nubo_PadSubmitReply(0, shown, 34);
    Nubo_PadDecodeActuators();  // previous nibble 2, previous dial 10
    std::vector<uint8_t> r = Build(0, 0xE3, Input(0, 0.0f));
    // Byte 6 holds the command nibble in its high half and the direction in its low half: (2 << 4)
    // | 2.
    EXPECT_EQ(r[6], 0x22) << "nibble 2, dial went down from 10 to 0";

    // Not aligned: no rumble; a length of 0 or no buffer registers nothing.
    Present(1, 0x73);
    uint16_t large = 1, small = 1;
    Nubo_PadRumble(1, &large, &small);
    EXPECT_EQ(large, 0);
    EXPECT_EQ(small, 0);
    // The length is 6 here, so a decode that looked at the length alone would read through the
    // null buffer.
    PadSetAct(0x00, nullptr, 6);
    Nubo_PadDecodeActuators();
    Nubo_PadRumble(0, &large, &small);  // motors keep their last values, nothing is read
    Present(0, 0x41);
    EXPECT_EQ(PadSetActAlign(0x00, align), 0) << "a digital pad has no actuators";
    Nubo_PadPortConfig(1, 0, 0x41);
}

TEST(PadLibrary, ModesStatesAndActuatorInfo) {
    Present(0, 0x73);
    Present(1, 0xE3);
    Build(0, 0x73, Input());  // the kind of the last reply: modes reset when it changes
    struct Case {
        const char *name;
        // The calls run from top to bottom while the table is being initialised, before the loop
        // checks anything. The refused PadSetMainMode comes last and must leave the analog mode on
        // for the steps below.
        int32_t value, expected;
    } cases[] = {
        {"analog pad state", PadGetState(0x00), 6},
        {"Dialon state", PadGetState(0x10), 6},
        {"bad port", PadGetState(0x20), 0},
        {"analog pad type", PadInfoMode(0x00, 1, 0), 7},
        {"analog mode ID", PadInfoMode(0x00, 2, 0), 7},
        {"analog mode flag", PadInfoMode(0x00, 3, 0), 1},
        {"mode table length", PadInfoMode(0x00, 4, -1), 2},
        {"mode table entry 0", PadInfoMode(0x00, 4, 0), 4},
        {"mode table entry 2", PadInfoMode(0x00, 4, 2), 0},
        {"Dialon mode ID", PadInfoMode(0x10, 2, 0), 0x0300},
        {"Dialon actuators", PadInfoAct(0x10, -1, 0), 1},
        {"analog pad actuators", PadInfoAct(0x00, -1, 0), 2},
        {"analog actuator 1 term 4", PadInfoAct(0x00, 1, 4), 20},
        {"analog actuator 0 term 2", PadInfoAct(0x00, 0, 2), 2},
        {"Dialon actuator 1 does not exist", PadInfoAct(0x10, 1, 4), 0},
        {"term 6 does not exist", PadInfoAct(0x00, 0, 6), 0},
        {"bad mode", PadSetMainMode(0x00, 2, 0), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.value, c.expected) << c.name;

    // Mode index 0 selects ID 4 and index 1 selects ID 7. The choice changes the replies too: kind
    // 0x73 then answers as 0x41 without stick bytes.
    EXPECT_EQ(PadSetMainMode(0x00, 0, 0), 1);  // digital
    EXPECT_EQ(PadInfoMode(0x00, 3, 0), 0);
    EXPECT_EQ(PadInfoMode(0x00, 2, 0), 4);
    EXPECT_EQ(Build(0, 0x73, Input(CROSS)), Reply({0x00, 0x41, 0xFF, 0xBF})) << "answers as a digital pad";
    EXPECT_EQ(PadSetMainMode(0x00, 1, 0), 1);
    EXPECT_EQ(Build(0, 0x73, Input())[1], 0x73);
    EXPECT_EQ(PadSetMainMode(0x00, 0, 0), 1);
    Build(0, 0x41, Input());
    EXPECT_EQ(Build(0, 0x73, Input())[1], 0x73) << "a change of kind leaves the digital mode";

    Present(0, 0x41);
    EXPECT_EQ(PadGetState(0x00), 2);
    EXPECT_EQ(PadInfoMode(0x00, 1, 0), 4);
    EXPECT_EQ(PadInfoMode(0x00, 2, 0), 0);
    EXPECT_EQ(PadInfoAct(0x00, -1, 0), 0);
    // A plain digital pad has no modes to switch, so even index 0 is refused.
    EXPECT_EQ(PadSetMainMode(0x00, 0, 0), 0);
    uint8_t none[34];
    // A reply of nothing but 0xFF stands for an empty port, which then reports state 0 and type 0.
    memset(none, 0xFF, sizeof none);
    Nubo_PadSubmitReply(1, none, 34);
    EXPECT_EQ(PadGetState(0x10), 0);
    EXPECT_EQ(PadInfoMode(0x10, 1, 0), 0);
    Nubo_PadPortConfig(1, 0, 0x41);
}

TEST(PadLibrary, PadReadBitsAndOppositeDirections) {
    // Port 1 digital with up, down, right, left and cross; port 2 analog with start.
    std::vector<uint8_t> one = Build(0, 0x41, Input(UP | DOWN | RIGHT | LEFT | CROSS));
    std::vector<uint8_t> two = Build(1, 0x73, Input(START | UP | DOWN));
    Nubo_PadSubmitReply(0, one.data(), 34);
    Nubo_PadSubmitReply(1, two.data(), 34);
    // Port 1 fills the low half and port 2 the high half, with 1 for pressed. The digital pad
    // loses both opposite pairs and keeps only CROSS, while the analog pad keeps UP and DOWN
    // together.
    EXPECT_EQ(PadRead(0), (uint32_t)CROSS | ((uint32_t)(START | UP | DOWN) << 16));
    std::vector<uint8_t> twirl = Build(1, 0x23, Input(START));
    Nubo_PadSubmitReply(1, twirl.data(), 34);
    EXPECT_EQ(PadRead(0), (uint32_t)CROSS) << "a Twirlon is not read";
    uint8_t buf[40];
    memset(buf, 0xAA, sizeof buf);
    // The copy stops at the 34 bytes of a reply even if 40 are asked for, and the 0xAA behind them
    // must survive. The return value is the number of bytes copied, 0 for a bad port.
    EXPECT_EQ(Nubo_PadReadReply(0, buf, 40), 34);
    EXPECT_EQ(buf[34], 0xAA);
    EXPECT_EQ(Nubo_PadReadReply(0, buf, 10), 10);
    EXPECT_EQ(Nubo_PadReadReply(2, buf, 10), 0);
}

TEST(PadLibrary, PortConfigurationWords) {
    EXPECT_EQ(Nubo_PadPortConfig(0, 1, 0), 0xFF);
    // A write returns the kind that was set before it, so these calls depend on their order: 0x41
    // is replaced by 0x23, read back, then restored.
    EXPECT_EQ(Nubo_PadPortConfig(0, 0, 0x23), 0x41);
    EXPECT_EQ(Nubo_PadPortConfig(0, 0, 0), 0x23) << "0 only reads";
    EXPECT_EQ(Nubo_PadPortConfig(0, 0, 0x41), 0x23);
    EXPECT_EQ(Nubo_PadPortConfig(2, 0, 0x41), 0);
    // An out-of-range second argument gives 0, as a bad port does.
    EXPECT_EQ(Nubo_PadPortConfig(0, 4, 0x41), 0);
}

}  // namespace
