// Numbers and race times as ASCII digits in the fixed character fields that
// the font routines draw: fixed-width numbers, fractions with a slash, and
// times as minutes, seconds and milliseconds. In the time template ';' and
// '<' are the fonts' minute and second marks.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    FMT_NUMBER_MAX_LAST = 3,   /* fields of 1 to 4 digits */
    FMT_TIME_LENGTH = 9,       /* "00;00<000" */
};

/* Writes value as last + 1 decimal digits (leading zeros included) into
   buffer[0..last], without a terminator; last is 0..3 (other widths write
   nothing). The leading digit is value / 10^last with no modulo, so a value
   that does not fit, or a negative one, gives a wrong character there. */
void fmt_number(char *buffer, int32_t value, int32_t last);

/* a in width + 1 digits, '/', b in width + 1 digits and a NUL, in a static
   buffer that the next call reuses; width is 0..3 (others give ""). */
char *fmt_fraction(int32_t a, int32_t b, int32_t width);

/* The time in the static template "00;00<000": minutes, seconds and
   milliseconds, the marks at 2 and 5 untouched. Times from 100 minutes on
   and negative times give wrong characters (the race caps its times). */
char *fmt_time_ms(int32_t ms);

/* The same digits into a caller's 9-character field, its marks untouched; a
   negative time writes dashes in all seven digit places. */
void fmt_time_ms_fill(char *field, int32_t ms);

/* Milliseconds of a frame count at the game's rate (30 frames a second at
   60 Hz timing, 25 at 50 Hz) plus offset; the 60 Hz fraction truncates. */
int32_t frames_to_ms(int32_t frames, int32_t offset);

#ifdef __cplusplus
}
#endif
