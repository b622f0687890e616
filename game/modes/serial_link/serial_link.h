// The serial link module's entries beside its jobs: the car screen's car
// reload, the course screen's set-up, and the place store that the course
// screen clears before a race.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The choosing position's selection row and colour words from its chosen
   entry again; the car display loads the car anew from the car mark. */
void serial_link_restore_car(void);
/* The course screen's set-up once the local players have chosen their
   cars: counters, course, camera and work cursor. */
void serial_link_course_init(void);
/* The places of cars 0..3 kept at the end of a race (the first is -1 until
   a race has ended). */
int16_t serial_link_place(int32_t car);

#ifdef __cplusplus
}
#endif
