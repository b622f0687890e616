// Controller emulation: replies of the emulated controllers, analog curves,
// actuator decoding and rumble, and the SDK controller library.
//
// Main thread only: the vblank tick runs here, or on the thread that advances
// the audio clock, which in that mode is the main thread.
#include "nubo/pad.h"

#include <math.h>
#include <string.h>

#include "nubo/host_pad.h"
#include "nubo/kernel.h"
#include "nubo/libapi.h"

namespace {

constexpr uint32_t kPadInitDirectCycles = 63992;
constexpr uint32_t kPadStartComCycles = 1317;

// Button bits of the host input (and of the SDK's PadRead order).
enum : uint32_t {
    // Bits 8 to 15 travel inverted in reply byte 2 and bits 0 to 7 inverted in reply byte 3, so a
    // set bit here becomes a clear bit in the reply.
    kL2 = 1u << 0,
    kR2 = 1u << 1,
    kL1 = 1u << 2,
    kCross = 1u << 6,
    kSquare = 1u << 7,
    kSelect = 1u << 8,
    kL3 = 1u << 9,
    kR3 = 1u << 10,
    kUp = 1u << 12,
    kRight = 1u << 13,
    kDown = 1u << 14,
    kLeft = 1u << 15,
};

// Per-port state that outlives a single reply. Nubo_PadBuildReply reads the mode, dial and command
// from here, the SDK calls set the actuator source, and Nubo_PadDecodeActuators carries values
// from one to the other.
struct PadPort {
    int32_t kind;
    int32_t digital;  // reset on a change of kind
    // Borrowed from the game by PadSetAct and read again at every decode, so the buffer must
    // outlive the call.
    const uint8_t *act_data;
    int32_t act_length;
    // For each motor byte, the index in act_data that supplies it.
    uint8_t align[6];
    // Set once PadSetActAlign succeeds; until then motor is not updated and Nubo_PadRumble reports
    // zero.
    int32_t aligned;
    uint8_t motor[6];  // reset on a change of kind
    int16_t previous_dial;         // reset on a change of kind
    uint8_t previous_command;      // reset on a change of kind
};

// Both ports start with a reply of all 0xFF, which HasController takes as nothing connected, until
// a frame is submitted.
PadReplySlot g_slots[2] = {
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     {0, 0},
     {0x41, 0xFF, 0xFF, 0xFF}},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     {0, 0},
     {0x41, 0xFF, 0xFF, 0xFF}},
};
PadPort g_ports[2];
// Curve 0 shapes the steering and dial axis; curves 1 to 3 shape the analog buttons in reply bytes
// 5 to 7. The defaults are linear with full output.
AnalogCurve g_curves[4] = {
    {0.0f, 1.0f, 0.0f, 1.0f, 255}, {0.0f, 1.0f, 0.0f, 1.0f, 255},
    {0.0f, 1.0f, 0.0f, 1.0f, 255}, {0.0f, 1.0f, 0.0f, 1.0f, 255}};
int32_t g_started;       // PadStartCom was called
int32_t g_frames_built;  // this field's frames were built from the host
// Free-running and unsigned, so it wraps to zero; compare two readings by their difference.
uint32_t g_frames_taken; // the game's waits for a vertical blank that ended

// Actuator rows answer PadInfoAct terms 1..5.
constexpr uint8_t kAnalogActuators[2][5] = {{1, 2, 0, 10, 0}, {1, 1, 1, 20, 0}};
constexpr uint8_t kDialonActuators[1][5] = {{1, 2, 0, 10, 0}};
// Entry 0 is the mode reported while the port is switched to digital, entry 1 the one reported
// otherwise. PadInfoMode relies on this order.
constexpr int32_t kAnalogModes[2] = {4, 7};
constexpr int32_t kDialonModes[2] = {4, 0x0300};

bool IsActuatorKind(uint32_t kind) { return kind == NUBO_PAD_ANALOG || kind == NUBO_PAD_DIALON; }

// The console's port argument: 0x00 port 1, 0x10 port 2, else -1.
int32_t PortIndex(int32_t port) { return port == 0x00 ? 0 : port == 0x10 ? 1 : -1; }

// Reads the port's reply (building the field's frames when needed); true when a controller answers.
bool HasController(int32_t index) {
    uint8_t reply[NUBO_PAD_REPLY_BYTES];
    memset(reply, 0xFF, sizeof reply);
    Nubo_PadReadReply(index, reply, NUBO_PAD_REPLY_BYTES);
    // A present controller has 0 in byte 0 and its kind in byte 1.
    return reply[0] == 0 && reply[1] != 0xFF;
}

// The configured kind, unlike reply byte 1, does not change when the port is switched to digital,
// so actuator queries keep working in that mode.
uint32_t ConfiguredKind(int32_t index) { return g_slots[index].config[0]; }

float Finite(float v, float fallback) { return isfinite(v) ? v : fallback; }

// A digital press wins over the analog value and yields the curve's full output. Otherwise the
// magnitude is scaled: with output 200 and a curve result of 0.5 the byte is 100.
uint8_t AnalogButton(int curve, float input, bool pressed) {
    const uint32_t maximum = g_curves[curve].output & 0xFFu;
    if (pressed) return (uint8_t)maximum;
    const float v = EvalAnalogCurve(fabsf(Finite(input, 0.0f)), &g_curves[curve]);
    long byte = lroundf(v * (float)maximum);
    if (byte < 0) byte = 0;
    if (byte > 255) byte = 255;
    return (uint8_t)byte;
}

// Buttons are active low, so setting a bit marks it as released. Used for buttons that the
// emulated controller does not report digitally.
void ReleaseButtons(uint8_t *out, uint32_t bits) {
    out[2] |= (uint8_t)(bits >> 8);
    out[3] |= (uint8_t)bits;
}

// Only the kind byte changes: the button bytes are already filled in and bytes from 4 on stay
// zero.
void DigitalReply(uint8_t *out) { out[1] = NUBO_PAD_DIGITAL; }

void Sticks(uint8_t *out, const PadHostInput *input) {
    out[4] = input->right_x;
    out[5] = input->right_y;
    out[6] = input->left_x;
    out[7] = input->left_y;
}

// Steering through curve 0 with the sign kept (non-finite counts as 0).
float Steering(float x) {
    x = Finite(x, 0.0f);
    const float v = EvalAnalogCurve(fabsf(x), &g_curves[0]);
    return x < 0 ? -v : v;
}

}  // namespace

// ---- Runtime side --------------------------------------------------------

extern "C" int32_t Nubo_PadPortConfig(int32_t port, int32_t word, int32_t value) {
    // Zero is also the answer for a bad port or word, so it cannot be told apart from a stored
    // zero.
    if (port < 0 || port > 1 || word < 0 || word > 3) return 0;
    const int32_t old = (int32_t)g_slots[port].config[word];
    // A value of zero only queries, which means a word can't be set to zero through this call.
    if (value != 0) g_slots[port].config[word] = (uint32_t)value;
    return old;
}

// Maps a magnitude to 0..1: rescale between deadzone and saturation, bend by a power, scale,
// clamp. The sign is the caller's job. With deadzone 0.2, saturation 0.8, scale 1 and linearity 0,
// an input of 0.5 gives 0.5.
extern "C" float EvalAnalogCurve(float x, const AnalogCurve *curve) {
    if (!curve || !isfinite(x)) return 0.0f;
    const float deadzone = Finite(curve->deadzone, 0.0f);
    const float saturation = Finite(curve->saturation, 1.0f);
    const float scale = Finite(curve->scale, 1.0f);
    const float linearity = Finite(curve->linearity, 0.0f);
    float base;
    // With no span between the two limits the division below would be by zero or reversed, so the
    // curve becomes a step just above the deadzone.
    if (deadzone >= saturation) {
        if (x <= deadzone) return 0.0f;
        base = 1.0f;
    } else {
        base = (x - deadzone) / (saturation - deadzone);
        if (base < 0.0f) base = 0.0f;
        if (base > 1.0f) base = 1.0f;
    }
    // A very negative linearity makes the exponent underflow to 0, and powf(0, 0) is 1; leaving
    // here keeps the deadzone at zero.
    if (base == 0.0f) return 0.0f;
    // The exponent is e to the linearity, so it is never negative: 0 gives a straight line,
    // positive values flatten the start, negative values steepen it.
    float result = scale * powf(base, expf(linearity));
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(result > 0.0f)) return 0.0f;
    return result > 1.0f ? 1.0f : result;
}

extern "C" int32_t Nubo_PadSetCurve(int32_t index, const AnalogCurve *curve) {
    if (index < 0 || index > 3 || !curve) return -1;
    g_curves[index] = *curve;
    // Keeps the low byte nonzero, since AnalogButton uses it as the full-press value and a zero
    // would hide presses. An output of 0 reads back as 255.
    if ((g_curves[index].output & 0xFFu) == 0) g_curves[index].output |= 0xFFu;
    return 0;
}

extern "C" int32_t Nubo_PadGetCurve(int32_t index, AnalogCurve *out) {
    if (index < 0 || index > 3 || !out) return -1;
    *out = g_curves[index];
    return 0;
}

extern "C" int32_t Nubo_PadBuildReply(int32_t port, int32_t kind, const PadHostInput *input, uint8_t *out) {
    if (port < 0 || port > 1 || !input || !out) return -1;
    // An absent controller leaves the port state alone, so reconnecting the same kind keeps its
    // mode and motor values.
    if (kind == NUBO_PAD_NONE) {
        memset(out, 0xFF, NUBO_PAD_REPLY_BYTES);
        return 0;
    }
    memset(out, 0, NUBO_PAD_REPLY_BYTES);
    PadPort &p = g_ports[port];
    // State of the former controller must not leak into the new one. Alignment and the actuator
    // buffer belong to the game and are kept.
    if (kind != p.kind) {
        p.kind = kind;
        p.digital = 0;
        memset(p.motor, 0, sizeof p.motor);
        p.previous_dial = 0;
        p.previous_command = 0;
    }
    const uint32_t buttons = input->buttons;
    out[1] = (uint8_t)kind;
    // Up and cross together are 0x1040, which gives bytes 0xEF and 0xBF.
    out[2] = (uint8_t)~(buttons >> 8);
    out[3] = (uint8_t)~buttons;
    const bool left = (buttons & kLeft) != 0, right = (buttons & kRight) != 0;
    switch (kind) {
    case NUBO_PAD_DIGITAL:
        return 0;
    case NUBO_PAD_ANALOG_STICK:
        ReleaseButtons(out, kL3 | kR3);
        Sticks(out, input);
        return 0;
    case NUBO_PAD_ANALOG:
        if (p.digital)
            DigitalReply(out);
        else
            Sticks(out, input);
        return 0;
    case NUBO_PAD_TWIRLON: {
        // These inputs are forced to released; cross, square and L1 drive the analog bytes below
        // instead.
        ReleaseButtons(out, kL2 | kR2 | kL1 | kCross | kSquare | kSelect | kL3 | kR3);
        if (left && !right) {
            out[4] = 0x00;
        } else if (right && !left) {
            out[4] = 0xFF;
        } else {
            // Centre is 128. Full left gives -128 + 128 = 0, while full right gives 256 and has to
            // be clamped to 255.
            long twist = lroundf(Steering(input->left_stick_x) * 128.0f) + 128;
            out[4] = (uint8_t)(twist < 0 ? 0 : twist > 255 ? 255 : twist);
        }
        out[5] = AnalogButton(1, input->right_trigger, (buttons & kCross) != 0);
        out[6] = AnalogButton(2, input->left_trigger, (buttons & kSquare) != 0);
        out[7] = AnalogButton(3, input->fourth, (buttons & kL1) != 0);
        return 0;
    }
    case NUBO_PAD_DIALON: {
        if (p.digital) {
            DigitalReply(out);
            return 0;
        }
        int32_t dial;
        if (left && !right) {
            dial = -128;
        } else if (right && !left) {
            dial = 127;
        } else {
            const float x = Finite(input->left_stick_x, 0.0f);
            const float v = EvalAnalogCurve(fabsf(x), &g_curves[0]);
            // Steps run from 0 to 255 and are halved differently by side to cover the whole signed
            // range: 255 becomes 127 on the right and -(256 >> 1) = -128 on the left.
            const int32_t steps = (int32_t)truncf(v * 255.0f);
            if (x >= 0)
                dial = steps / 2;
            else
                dial = v == 0.0f ? 0 : -((steps + 1) >> 1);
        }
        // Stored as 16-bit two's complement, low byte first: -128 becomes 0x80, 0xFF.
        out[4] = (uint8_t)(dial & 0xFF);
        out[5] = (uint8_t)((dial >> 8) & 0xFF);
        // The low nibble tells how the dial moved since the last decoded frame: 1 up, 2 down, 0
        // unchanged. previous_dial is not updated here, so building twice before a decode gives
        // the same answer.
        const uint8_t direction = dial > p.previous_dial ? 1 : dial < p.previous_dial ? 2 : 0;
        out[6] = (uint8_t)((p.previous_command << 4) | direction);
        return 0;
    }
    default:
        // The button bytes were filled in before the kind was checked, so they are cleared again.
        memset(out + 2, 0, NUBO_PAD_REPLY_BYTES - 2);  // only the kind byte is kept
        return -1;
    }
}

extern "C" void Nubo_PadSubmitReply(int32_t port, const uint8_t *bytes, int32_t n) {
    if (port < 0 || port > 1 || !bytes || n <= 0) return;
    // A short submission replaces only the leading bytes; the rest keep their earlier values.
    memcpy(g_slots[port].reply, bytes, (size_t)(n < NUBO_PAD_REPLY_BYTES ? n : NUBO_PAD_REPLY_BYTES));
    // One flag covers both ports, so a submission for either one stops the next read from building
    // frames.
    g_frames_built = 1;
}

extern "C" int32_t Nubo_PadReadReply(int32_t port, uint8_t *buffer, int32_t n) {
    if (port < 0 || port > 1 || !buffer || n <= 0) return 0;
    // Frames are built lazily by the first read after Nubo_PadNewField; later reads in that field
    // see the same bytes.
    if (!g_frames_built) {
        BuildPadFrame();
        g_frames_built = 1;  // a host side that built nothing still counts as this field's read
    }
    const int32_t count = n < NUBO_PAD_REPLY_BYTES ? n : NUBO_PAD_REPLY_BYTES;
    memcpy(buffer, g_slots[port].reply, (size_t)count);
    return count;
}

extern "C" void Nubo_PadRumble(int32_t port, uint16_t *large, uint16_t *small) {
    uint16_t l = 0, s = 0;
    if (port >= 0 && port <= 1 && g_ports[port].aligned) {
        const PadPort &p = g_ports[port];
        if (p.kind == NUBO_PAD_ANALOG) {
            // Multiplying by 257 repeats the byte in both halves, so 0xFF becomes 0xFFFF. The
            // small motor is on or off by bit 0 alone.
            l = (uint16_t)(p.motor[1] * 257u);
            s = (p.motor[0] & 1) ? 0xFFFF : 0;
        } else if (p.kind == NUBO_PAD_DIALON) {
            const int8_t command = (int8_t)p.motor[0];
            // Commands 0x10 to 0x3F drive both motors with the low nibble as strength: 0x38 gives
            // 8 * 4369 = 34952, and a nibble of 15 gives 65535.
            if (command >= 16 && command <= 63) l = s = (uint16_t)((p.motor[0] & 0x0Fu) * 4369u);
        }
    }
    if (large) *large = l;
    if (small) *small = s;
}

// Does not trigger a build, so it shows the last stored reply. Only the low bit of port counts,
// and the pointer refers to the live slot.
extern "C" const uint8_t *Nubo_PadSlotReply(int32_t port) { return g_slots[port & 1].reply; }

extern "C" int32_t Nubo_PadStarted(void) { return g_started; }

extern "C" void Nubo_PadNewField(void) { g_frames_built = 0; }

extern "C" void Nubo_PadFrameTaken(void) { ++g_frames_taken; }

extern "C" uint32_t Nubo_PadFramesTaken(void) { return g_frames_taken; }

extern "C" void Nubo_PadDecodeActuators(void) {
    for (int port = 0; port < 2; ++port) {
        PadPort &p = g_ports[port];
        // Taken before motor is overwritten, so the dial reply echoes the command of the previous
        // decode, not the one being loaded now.
        p.previous_command = (uint8_t)(p.motor[0] >> 4);
        const uint8_t *reply = g_slots[port].reply;
        // Taken from the stored reply, so the next direction is measured against the dial position
        // last submitted.
        if (reply[0] == 0 && reply[1] == NUBO_PAD_DIALON) p.previous_dial = (int16_t)(reply[4] | (reply[5] << 8));
        // Without alignment or data the motors hold their last values.
        if (!p.aligned || !p.act_data || p.act_length <= 0) continue;
        // An index past the end of the data turns that motor byte off: with length 2, an align
        // byte of 0xFF gives 0.
        for (int i = 0; i < 6; ++i)
            p.motor[i] = p.align[i] < p.act_length ? p.act_data[p.align[i]] : 0;
    }
}

// ---- SDK controller library ----------------------------------------------

extern "C" int32_t PadInitDirect(uint8_t *bufA, uint8_t *bufB) {
    Nubo_ChargeCycles(kPadInitDirectCycles);
    // Drops the pointer and alignment of an earlier setup, so the game must call PadSetAct and
    // PadSetActAlign again to get rumble. The digital mode is not touched.
    for (int port = 0; port < 2; ++port) {
        g_ports[port].act_data = nullptr;
        g_ports[port].act_length = 0;
        memset(g_ports[port].align, 0, sizeof g_ports[port].align);
        g_ports[port].aligned = 0;
    }
    InitPAD(bufA, NUBO_PAD_REPLY_BYTES, bufB, NUBO_PAD_REPLY_BYTES);
    return 1;
}

extern "C" void PadStartCom(void) {
    Nubo_ChargeCycles(kPadStartComCycles);
    g_started = 1;
}

extern "C" int32_t PadGetState(int32_t port) {
    const int32_t index = PortIndex(port);
    if (index < 0 || !HasController(index)) return 0;
    // There are no intermediate states: a controller with actuators answers 6 at once, other kinds
    // 2.
    return IsActuatorKind(ConfiguredKind(index)) ? 6 : 2;
}

extern "C" int32_t PadInfoMode(int32_t port, int32_t term, int32_t index) {
    const int32_t i = PortIndex(port);
    if (i < 0 || !HasController(i)) return 0;
    // Must follow HasController, which may build this field's frames and so replace the reply.
    const uint8_t kind_byte = g_slots[i].reply[1];
    const uint32_t kind = ConfiguredKind(i);
    // The only term answered for kinds without actuators. It follows the live reply: a kind byte
    // of 0x41 gives 4.
    if (term == 1) return kind_byte >> 4;
    if (!IsActuatorKind(kind)) return 0;
    const int32_t *modes = kind == NUBO_PAD_ANALOG ? kAnalogModes : kDialonModes;
    switch (term) {
    case 2:
        return g_ports[i].digital ? modes[0] : modes[1];
    case 3:
        return g_ports[i].digital ? 0 : 1;
    case 4:
        // Index -1 asks for the number of modes, 0 or 1 for one entry of the table.
        if (index == -1) return 2;
        if (index == 0 || index == 1) return modes[index];
        return 0;
    default:
        return 0;
    }
}

extern "C" int32_t PadInfoAct(int32_t port, int32_t actuator, int32_t term) {
    const int32_t i = PortIndex(port);
    if (i < 0 || !HasController(i)) return 0;
    const uint32_t kind = ConfiguredKind(i);
    if (!IsActuatorKind(kind)) return 0;
    const int32_t count = kind == NUBO_PAD_ANALOG ? 2 : 1;
    // A negative actuator asks for the count, whatever the term is.
    if (actuator < 0) return count;
    if (actuator >= count || term < 1 || term > 5) return 0;
    return kind == NUBO_PAD_ANALOG ? kAnalogActuators[actuator][term - 1] : kDialonActuators[actuator][term - 1];
}

extern "C" void PadSetAct(int32_t port, const uint8_t *data, int32_t length) {
    const int32_t i = PortIndex(port);
    if (i < 0) return;
    g_ports[i].act_data = data;
    // A null buffer or non-positive length is stored as 0, which makes the decoder skip the port.
    g_ports[i].act_length = (data && length > 0) ? length : 0;
}

extern "C" int32_t PadSetActAlign(int32_t port, const uint8_t *align) {
    const int32_t i = PortIndex(port);
    // Fails until a controller with actuators answers, so a game has to retry after a connection.
    // The port argument is checked first because HasController needs a valid index.
    if (i < 0 || !align || !HasController(i) || !IsActuatorKind(ConfiguredKind(i))) return 0;
    memcpy(g_ports[i].align, align, sizeof g_ports[i].align);
    g_ports[i].aligned = 1;
    return 1;
}

extern "C" int32_t PadSetMainMode(int32_t port, int32_t mode, int32_t lock) {
    const int32_t i = PortIndex(port);
    if (i < 0 || (mode != 0 && mode != 1) || !HasController(i) || !IsActuatorKind(ConfiguredKind(i))) return 0;
    // Takes effect in the next reply built; the frame of this field stays as it is. The lock
    // argument is ignored.
    g_ports[i].digital = mode == 0 ? 1 : 0;
    return 1;
}

extern "C" uint32_t PadRead(int32_t unused) {
    uint32_t result = 0;
    for (int port = 0; port < 2; ++port) {
        uint8_t reply[NUBO_PAD_REPLY_BYTES];
        memset(reply, 0xFF, sizeof reply);
        Nubo_PadReadReply(port, reply, NUBO_PAD_REPLY_BYTES);
        if (reply[0] != 0) continue;
        // Controllers that lack the standard button layout are left out and contribute no bits.
        if (reply[1] != NUBO_PAD_DIGITAL && reply[1] != NUBO_PAD_ANALOG_STICK && reply[1] != NUBO_PAD_ANALOG) continue;
        // Undoes the active-low encoding: bytes 0xEF and 0xBF give 0x1040 again.
        uint32_t bits = (uint32_t)(uint16_t)~((uint32_t)reply[3] | ((uint32_t)reply[2] << 8));
        if (port == 0) {
            // Opposite directions held together cancel out on port 0.
            if ((bits & kUp) && (bits & kDown)) bits &= ~(kUp | kDown);
            if ((bits & kRight) && (bits & kLeft)) bits &= ~(kRight | kLeft);
        }
        // Port 0 fills the low half and port 1 the high half, so 0x1040 on port 1 becomes
        // 0x10400000.
        result |= bits << (16 * port);
    }
    return result;
}
