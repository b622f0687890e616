// Stand-in for the controller emulation's configuration words and analog
// curves (see the header). Delete this module when the real one lands.
#include "nubo/pad_minimal.h"

#include <stddef.h>

static int32_t g_port_words[2][4] = {{0x41, 0, 0, 0}, {0x41, 0, 0, 0}};
static AnalogCurve g_curves[4] = {
    {0.0f, 1.0f, 0.0f, 1.0f, 255}, {0.0f, 1.0f, 0.0f, 1.0f, 255},
    {0.0f, 1.0f, 0.0f, 1.0f, 255}, {0.0f, 1.0f, 0.0f, 1.0f, 255}};

extern "C" int32_t Nubo_PadPortConfig(int32_t port, int32_t word, int32_t value) {
    if (port < 0 || port > 1 || word < 0 || word > 3) return 0;
    const int32_t old = g_port_words[port][word];
    if (value != 0) g_port_words[port][word] = value;
    return old;
}

extern "C" int32_t Nubo_PadSetCurve(int32_t index, const AnalogCurve *curve) {
    if (index < 0 || index > 3 || curve == NULL) return -1;
    g_curves[index] = *curve;
    if ((g_curves[index].output & 0xFFu) == 0) g_curves[index].output |= 0xFFu;
    return 0;
}

extern "C" int32_t Nubo_PadGetCurve(int32_t index, AnalogCurve *out) {
    if (index < 0 || index > 3 || out == NULL) return -1;
    *out = g_curves[index];
    return 0;
}
