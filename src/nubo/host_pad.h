// The host side of the controllers as the runtime sees it: starting the
// gamepad subsystem, building both ports' controller frames from the host's
// devices once a field, the user's key and gamepad bindings, rumble, and the
// window's event pump. Implemented by the input back end
// (platform/sdl3_input.cpp).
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
