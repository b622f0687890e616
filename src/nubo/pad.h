// Controller emulation: the two ports' controller replies built from the
// host's input once a field (digital pad, analog stick, analog pad, Twirlon,
// Dialon), the analog curves, the actuator data decoded into motor strengths,
// and the SDK controller library that reads the replies.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Length of a controller reply as the game reads it. */
#define NUBO_PAD_REPLY_BYTES 34

/* Controller kinds. */
#define NUBO_PAD_DIGITAL 0x41
#define NUBO_PAD_ANALOG_STICK 0x53
#define NUBO_PAD_ANALOG 0x73
#define NUBO_PAD_TWIRLON 0x23
#define NUBO_PAD_DIALON 0xE3
#define NUBO_PAD_MOUSE 0x12
#define NUBO_PAD_KIND_96 0x96
#define NUBO_PAD_NONE 0xFF

/* Host input of one port for one field. Button bit i in the order L2, R2, L1,
   R1, triangle, circle, cross, square, SELECT, L3, R3, START, up, right, down,
   left; stick bytes 128 = centre. */
typedef struct PadHostInput {
    uint32_t buttons;
    uint8_t right_x, right_y, left_x, left_y;
    float left_stick_x;  /* -1..1 */
    float right_trigger; /* 0..1 */
    float left_trigger;  /* 0..1 */
    float fourth;        /* the host leaves it at 0 */
} PadHostInput;

/* One port's reply and configuration words (word 0 = the emulated kind). */
typedef struct PadReplySlot {
    uint8_t reply[NUBO_PAD_REPLY_BYTES];
    uint8_t padding[2];
    uint32_t config[4];
} PadReplySlot;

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
/* Builds one reply; 0, or -1 for a bad port, a missing argument or an unknown kind. */
int32_t Nubo_PadBuildReply(int32_t port, int32_t kind, const PadHostInput *input, uint8_t *out);
/* Copies min(n, 34) bytes into the port's reply slot and marks this field's frames built. */
void Nubo_PadSubmitReply(int32_t port, const uint8_t *bytes, int32_t n);
/* Copies min(n, 34) bytes of the port's reply (building this field's frames
   first when nothing has); returns the bytes copied. */
int32_t Nubo_PadReadReply(int32_t port, uint8_t *buffer, int32_t n);
/* Motor strengths 0..65535 for the host's rumble. */
void Nubo_PadRumble(int32_t port, uint16_t *large, uint16_t *small);
/* Curve 0..3, else -1; a low output byte of 0 is stored as 255. */
int32_t Nubo_PadSetCurve(int32_t index, const AnalogCurve *curve);
int32_t Nubo_PadGetCurve(int32_t index, AnalogCurve *out);
/* The curve's value for x >= 0, in 0..1. */
float EvalAnalogCurve(float x, const AnalogCurve *curve);

/* For the vblank tick. */
const uint8_t *Nubo_PadSlotReply(int32_t port);
int32_t Nubo_PadStarted(void);
void Nubo_PadDecodeActuators(void);
/* A new field: the next read builds the frames again. */
void Nubo_PadNewField(void);
/* The game's wait for a vertical blank (VSync(0)) has ended: the game reads
   its controllers after it. Nubo_PadFramesTaken counts those ends, so that
   the host can tell when a reply it built has been read. */
void Nubo_PadFrameTaken(void);
uint32_t Nubo_PadFramesTaken(void);

/* The SDK controller library (ports 0x00 and 0x10). */
int32_t PadInitDirect(uint8_t *bufA, uint8_t *bufB);
void PadStartCom(void);
int32_t PadGetState(int32_t port);
int32_t PadInfoMode(int32_t port, int32_t term, int32_t index);
int32_t PadInfoAct(int32_t port, int32_t actuator, int32_t term);
void PadSetAct(int32_t port, const uint8_t *data, int32_t length);
int32_t PadSetActAlign(int32_t port, const uint8_t *align);
int32_t PadSetMainMode(int32_t port, int32_t mode, int32_t lock);
uint32_t PadRead(int32_t unused);

#ifdef __cplusplus
}
#endif
