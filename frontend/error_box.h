// The error box: a fatal error's message in a small window of the program's
// own, its text wrapped to the box's width, closed by its OK button, Enter
// or Escape.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One line of wrapped text: a span of the message. */
typedef struct ErrorBoxLine {
    int32_t start, length;
} ErrorBoxLine;

/* The width of length bytes of text, in whatever unit the wrap's width is. */
typedef float (*ErrorBoxMeasure)(const char *text, size_t length, void *user_data);

/* Breaks text into lines no wider than width: at its own line breaks, else
   at the last space that fits (the space dropped), else (a word wider than a
   line) at the last byte that fits. Writes at most max_lines lines and
   returns how many the whole text needs. */
int32_t error_box_wrap(const char *text, float width, ErrorBoxMeasure measure, void *user_data,
                       ErrorBoxLine *lines, int32_t max_lines);

/* Shows the box titled title over everything and waits until it is closed.
   0 (nothing shown) when the box cannot be made here: not on the main
   thread, no window, no font; the caller then shows the message its own way. */
int error_box_show(const char *title, const char *message);

/* The message with line breaks put in at most columns characters apart, for
   a box that does not wrap by itself. */
void error_box_wrap_columns(const char *message, int32_t columns, char *out, size_t size);

#ifdef __cplusplus
}
#endif
