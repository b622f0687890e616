// Lighting and fog of the race scene and the lit menu objects.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The installed course's table of light rows; null while no course is installed. */
extern const uint8_t *course_light_rows;

#ifdef __cplusplus
}
#endif
