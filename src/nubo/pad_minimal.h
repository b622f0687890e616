// Stand-in for the controller emulation's configuration words and analog
// curves until the real controller module exists; that module replaces this one.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The response of one analog input: dead zone, saturation, linearity, scale,
   and an output word whose low byte is the largest value of an analog button. */
typedef struct AnalogCurve {
    float deadzone;
    float saturation;
    float linearity;
    float scale;
    uint32_t output;
} AnalogCurve;

/* Port 0..1, word 0..3, else 0: returns the word and stores value when it is non-zero. */
int32_t Nubo_PadPortConfig(int32_t port, int32_t word, int32_t value);
/* Curve 0..3, else -1; a low output byte of 0 is stored as 255. */
int32_t Nubo_PadSetCurve(int32_t index, const AnalogCurve *curve);
int32_t Nubo_PadGetCurve(int32_t index, AnalogCurve *out);

#ifdef __cplusplus
}
#endif
