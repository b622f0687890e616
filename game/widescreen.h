// The game layer's widescreen hooks. The frame loop opens and closes each
// frame with them, the view set-up and course drawers widen the 3D view by
// the frame margin, and the 2D drawers move screen-edge elements outwards.
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The game-layer words that carry widescreen from one frame to the next. */
typedef struct WidescreenFrameState {
    int32_t side_margin;            /* columns added on each side of this frame's 3D view */
    int32_t frame_widened;          /* a widened 3D view was drawn this frame */
    int32_t element_shifted;        /* a 2D element was moved to a screen edge */
    int32_t previous_frame_widened;
    int32_t room_kept;              /* the room of the last widened frame stays */
    int32_t last_room_width, last_room_height;
} WidescreenFrameState;

extern WidescreenFrameState widescreen_frame_state;

/* Start of every frame: the margin of this frame's view (0 for other views). */
int32_t widescreen_begin_frame(void);
/* The frame margin; marks the frame widened when it is not 0. */
int32_t widescreen_frame_margin(void);
/* The renderer's margin (the whole-screen fade is 320 + 2 x margin wide). */
int32_t widescreen_margin(void);
/* 1 when widescreen is on and this or the previous frame was widened. */
int32_t widescreen_frame_active(void);
/* The x offset of a screen-edge element: the side extent with the anchor's
   sign (negative: left edge), or 0. */
int32_t widescreen_edge_offset(int32_t anchor);
/* End of every frame, before the tables are drawn: sets the room of the
   buffer at `row`. `second` may be null. */
void widescreen_end_frame(int32_t row, int32_t width, int32_t height, const P_TAG *first, const P_TAG *second);
/* 1 when the chain holds no textured polygon or rectangle and its primitives
   (if any) span the whole 320-column screen. */
int32_t check_full_width_lists(const P_TAG *chain);

#ifdef __cplusplus
}
#endif
