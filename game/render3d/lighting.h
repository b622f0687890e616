// Lighting and fog of the race scene and the lit menu objects.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    COURSE_LIGHT_ROW_BYTES = 44,
};

/* The installed course's table of light rows and their count; null and 0
   while no course is installed. */
extern const uint8_t *course_light_rows;
extern int32_t course_light_row_count;
/* The installed course's lane codes: one signed 16-bit word per segment. */
extern const int16_t *light_lane_codes;

/* Installs the course's light rows (the course install). */
void set_light_table(const uint8_t *rows, int32_t count);

#ifdef __cplusplus
}
#endif
