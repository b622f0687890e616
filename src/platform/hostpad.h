// The input back end's own view of the host controllers: the gamepad slots,
// the window size the events reported, the rumble clock and what the last
// controller frame read. What the runtime calls is in nubo/host_pad.h.
#pragma once

#include <stdint.h>

#include "nubo/host_pad.h"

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
// Scripted input: a hook that BuildPadFrame calls for each port every field
// (port 0 first), before the host devices are read into the input. It may
// fill the input; returning true makes the port's controller present even
// with no gamepad or keyboard. Null removes it; the previous hook is returned.
typedef bool (*HostPadInputHook)(int32_t port, PadHostInput *input);
HostPadInputHook HostPadSetInputHook(HostPadInputHook hook);
// Stick and trigger conversions.
uint8_t HostPadAxisByte(int16_t value);
float HostPadAxisFloat(int16_t value);
#endif
