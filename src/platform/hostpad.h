// The host side of the controllers: starting the gamepad subsystem, building
// both ports' controller frames from the host's devices once a field, the
// user's key and gamepad bindings, rumble, and the window's event pump.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the host gamepad subsystem (once). */
void MyPadInit(void);
/* Reads the host devices into one PadHostInput per port and submits both ports' replies. */
void BuildPadFrame(void);
/* The event pump: drains SDL's event queue; ends the process (status 0)
   after an orderly shutdown of the renderer once a quit was requested. */
void RemoveGamepad(void);

/* Button 0..15 (else -1): the SDL scancode bound to it. */
int32_t Nubo_PadGetKeyBinding(int32_t button);
/* Scancode 1..511 except 41 (Escape) and button 0..15, else -1; 0. */
int32_t Nubo_PadSetKeyBinding(int32_t button, int32_t scancode);
/* Button 0..15 (else -1): the SDL gamepad button bound to it (26, 27 the triggers). */
int32_t Nubo_PadGetButtonBinding(int32_t button);
/* Gamepad button 0..27 and button 0..15, else -1; 0. */
int32_t Nubo_PadSetButtonBinding(int32_t button, int32_t gamepad_button);
/* Percent; values above 100 become 100. */
void Nubo_PadSetRumbleStrength(int32_t percent);
int32_t Nubo_PadGetRumbleStrength(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
// The gamepads in connection order (slot 0 feeds port 1, slot 1 port 2).
enum { GAMEPAD_SLOTS = 16 };
int32_t HostPadSlotCount(void);
// The SDL instance id in a slot (0 = free).
uint32_t HostPadSlotId(int32_t slot);
// The window's size in pixels as the window events last reported it.
void HostPadWindowPixelSize(int32_t *w, int32_t *h);
// The clock of rumble renewals (host milliseconds); null restores SDL's.
void HostPadSetClock(uint64_t (*now_ms)(void));
// The host input of a port as the last frame built it.
struct PadHostInput;
void HostPadLastInput(int32_t port, PadHostInput *out);
// Rumbles sent to a port's gamepad, and the last values.
uint32_t HostPadRumbleSent(int32_t port, uint32_t *large, uint32_t *small);
// Whether the pad layer has started.
bool HostPadStarted(void);
// Stick and trigger conversions.
uint8_t HostPadAxisByte(int16_t value);
float HostPadAxisFloat(int16_t value);
#endif
