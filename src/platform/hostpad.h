// The host side of the controllers: starting the gamepad subsystem and
// building both ports' controller frames from the host's devices once a field.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the host gamepad subsystem (once). */
void MyPadInit(void);
/* Reads the host devices into one PadHostInput per port and submits both ports' replies. */
void BuildPadFrame(void);

#ifdef __cplusplus
}
#endif
