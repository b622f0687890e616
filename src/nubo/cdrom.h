// The CD-ROM drive model: the controller's commands with the drive's timing,
// a modelled head, sector delivery through the ready callback and command
// completion through the sync callback.
#pragma once

#include <stdint.h>

#include "nubo/cdimage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The position of the last CdlSetloc. */
CdlLOC cd_get_set_position(void);
/* Parks the idle head at a sector (used when a disc is opened, behind the boot executable). */
void cd_park_head(int32_t sector);

#ifdef __cplusplus
}
#endif
