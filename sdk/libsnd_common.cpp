// The sound library's main, input and reverb settings, through the SPU
// library's common attributes and its reverb mode parameters.
#include "sdk/libsnd.h"
#include "sdk/libsnd_internal.h"
#include "sdk/libspu.h"

namespace {

// Converts the library's small volume and switch values into the SPU library's attribute
// structures. The main and input setters build a fresh structure per call, with a mask naming the
// fields they fill. The reverb type, depth, feedback and delay setters share g_reverb, which keeps
// their values between calls, and send it under an SsLock with a mask for the fields just changed.
SpuReverbAttr g_reverb = {0, 0, 0x3FFF, 0x3FFF, 0, 0};

// Only the upper end is capped: 127 and above give 127 x 258 = 32766, which still fits a signed
// 16-bit value; 64 gives 16512.
int16_t InputVolume(int16_t v) {
    return static_cast<int16_t>((v > 127 ? 127 : v) * 258);
}

void SendReverb(uint32_t mask) {
    g_reverb.mask = mask;
    SpuSetReverbModeParam(&g_reverb);
}

} // namespace

// Resets the remembered values only; nothing is sent to the SPU library here.
extern "C" void SsReverbReset(void) {
    g_reverb = SpuReverbAttr{0, 0, 0x3FFF, 0x3FFF, 0, 0};
}

// Full volume is 127 x 129 = 16383 (0x3FFF).
extern "C" void SsSetMVol(int16_t left, int16_t right) {
    SpuCommonAttr a = {};
    a.mask = SPU_COMMON_MAIN_LEFT | SPU_COMMON_MAIN_RIGHT;
    a.main_left = static_cast<int16_t>(left * 129);
    a.main_right = static_cast<int16_t>(right * 129);
    SpuSetCommonAttr(&a);
}

extern "C" void SsSetSerialVol(int16_t input, int16_t left, int16_t right) {
    SpuCommonAttr a = {};
    if (input == SS_SERIAL_CD) {
        a.mask = SPU_COMMON_CD_LEFT | SPU_COMMON_CD_RIGHT;
        a.cd_left = InputVolume(left);
        a.cd_right = InputVolume(right);
    } else if (input == SS_SERIAL_EXT) {
        a.mask = SPU_COMMON_EXT_LEFT | SPU_COMMON_EXT_RIGHT;
        a.ext_left = InputVolume(left);
        a.ext_right = InputVolume(right);
    } else {
        return;
    }
    SpuSetCommonAttr(&a);
}

extern "C" void SsSetSerialAttr(int16_t input, int16_t attribute, int16_t on) {
    SpuCommonAttr a = {};
    if (input == SS_SERIAL_CD && attribute == SS_SERIAL_MIX) {
        a.mask = SPU_COMMON_CD_MIX;
        a.cd_mix = on;
    } else if (input == SS_SERIAL_CD && attribute == SS_SERIAL_REVERB) {
        a.mask = SPU_COMMON_CD_REVERB;
        a.cd_reverb = on;
    } else if (input == SS_SERIAL_EXT && attribute == SS_SERIAL_MIX) {
        a.mask = SPU_COMMON_EXT_MIX;
        a.ext_mix = on;
    } else if (input == SS_SERIAL_EXT && attribute == SS_SERIAL_REVERB) {
        a.mask = SPU_COMMON_EXT_REVERB;
        a.ext_reverb = on;
    } else {
        return;
    }
    SpuSetCommonAttr(&a);
}

extern "C" int16_t SsUtSetReverbType(int16_t type) {
    SsLock lock;
    // Tested before the sign is dropped, so a refused type changes nothing. Type -3 sends preset 3
    // with the clear flag and returns 3; type 0 switches reverb off and still sends preset 0.
    if (type > 9 || type < -9)
        return -1;
    const int16_t t = static_cast<int16_t>(type < 0 ? -type : type);
    if (type == 0)
        SpuSetReverb(0);
    // A negative type also clears the type's work area.
    g_reverb.preset = type < 0 ? (t | SPU_REVERB_CLEAR_AREA) : t;
    SendReverb(SPU_REVERB_PRESET);
    return t;
}

extern "C" void SsUtSetReverbDepth(int16_t left, int16_t right) {
    SsLock lock;
    // Clamped first, then scaled so that 127 gives exactly 32767; 64 gives 16512, the remainder
    // being dropped.
    auto depth = [](int16_t v) { return static_cast<int16_t>((v < 0 ? 0 : (v > 127 ? 127 : v)) * 32767 / 127); };
    g_reverb.depth_left = depth(left);
    g_reverb.depth_right = depth(right);
    SendReverb(SPU_REVERB_DEPTH_LEFT | SPU_REVERB_DEPTH_RIGHT);
}

extern "C" void SsUtReverbOn(void) {
    SsLock lock;
    SpuSetReverb(1);
}

extern "C" void SsUtReverbOff(void) {
    SsLock lock;
    SpuSetReverb(0);
}

extern "C" void SsUtSetReverbFeedback(int16_t feedback) {
    SsLock lock;
    g_reverb.feedback = feedback;
    SendReverb(SPU_REVERB_FEEDBACK);
}

extern "C" void SsUtSetReverbDelay(int16_t delay) {
    SsLock lock;
    g_reverb.delay = delay;
    SendReverb(SPU_REVERB_DELAY);
}
