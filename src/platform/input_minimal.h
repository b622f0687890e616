// Stand-in for the host controllers' bindings and rumble strength until the
// real host-controller module exists; that module replaces this one.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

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
