// Memory-card access: the card system's start-up and the state machines
// that move the save images.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the card system once: the card library, both card devices and the
   eight card events. */
void card_start(void);

#ifdef __cplusplus
}
#endif
