// The menu widget: the grey box with a white outline that slides open and
// shows a label and a column of choice marks. One pool of them per screen.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct widget {
    uint8_t counter;        /* frame counter of the animation phase */
    uint8_t close_target;   /* 0: settle in state 5 after closing, else 6 */
    uint8_t choice_count;   /* choice bytes in use */
    uint8_t spare3;
    int16_t x, y;
    int16_t width, height;
    uint8_t choices[8];     /* 0 normal, 1 chosen, 2 highlighted */
    uint8_t state;          /* animation state */
    uint8_t kind;           /* what the label shows */
    uint8_t label;          /* index into the label tables */
    uint8_t phase;          /* pulse phase of the choice marks */
    uint32_t saved_position;/* x low, y high; copied when the widget opens */
    int16_t shown_width;
    int16_t shown_height;
    int16_t disabled;       /* 1 draws the label grey */
    uint8_t spare34[2];
} widget;

/* The states of the animation. */
enum {
    WIDGET_START = 0,       /* opens from the left edge at the next call */
    WIDGET_OPENING = 1,
    WIDGET_OPEN = 2,
    WIDGET_CLOSING = 3,
    WIDGET_CLOSED_PAUSE = 4,
    WIDGET_CLOSED = 5,      /* close target 0 */
    WIDGET_CLOSED_KEPT = 6, /* close target non-zero */
    WIDGET_RESULT_PAUSE = 7,
    WIDGET_RESULT_WAIT = 8,
    WIDGET_RESULT = 9,
    WIDGET_CHOICES = 8,     /* choice bytes of a widget */
};

/* Kinds of label with a meaning of their own (the others show a row). */
enum {
    WIDGET_KIND_SPRITE = 0,
    WIDGET_KIND_WAIT = 126,     /* "PLEASE WAIT" */
    WIDGET_KIND_SECOND = 127,   /* a sprite of the second sheet */
};

/* The label tables the widgets and the area windows' renderers read, per
   layout (0 European, 1 Japanese); the program's own unless a test installs
   others. */
struct WidgetLabelTables;
extern const struct WidgetLabelTables *widget_label_tables[2];

/* One frame of widget n (a step of its animation, then its drawing into
   slot 0 of ordering table 0); returns 1. An n outside the pool draws
   nothing. */
int32_t draw_widget(int32_t n);
/* The white outline of the box (x, y, w, h - 2) over a flat tile of the
   colour, at slot 0. */
void draw_widget_frame(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b);
/* Widget n's column of choice marks with (x, y) its top left. */
void draw_widget_choices(int32_t n, int32_t x, int32_t y);
/* The main menu's widgets, the link item's among them while a link peer
   answers. */
void draw_main_menu_widgets(void);

#ifdef __cplusplus
}
static_assert(sizeof(widget) == 36, "widget record");
#endif
