// Course items: the geometry near the track, as lists of items of fifteen
// kinds, and the handlers that draw them.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The installed course's object lists that the item handlers read; null
   while no course is installed. */
extern const uint8_t *course_object_lists[5];

#ifdef __cplusplus
}
#endif
