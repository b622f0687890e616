// The game layer's widescreen hooks (see the header).
#include "game/widescreen.h"

#include "game/render3d/view_record.h"
#include "platform/sdl3_widescreen.h"

// Decides for each frame whether the picture reaches into the widescreen side areas, and tells the
// video layer which bounds to show. Beginning a frame fixes the margin; asking for that margin
// marks the frame as widened, and moving a screen element to an edge marks it as shifted. Ending
// the frame reads these marks, sets the bounds or a plain picture, then carries the widened mark
// over as the previous frame's. The queries therefore belong between the begin and end calls.
WidescreenFrameState widescreen_frame_state;

enum {
    // Bounds the walk, so a chain that links back to itself still ends.
    CHAIN_PACKETS_MAX = 65535,
    PACKET_WORDS_MAX = 16384, // a longer packet cannot be queued; it is not read
};

extern "C" int32_t widescreen_begin_frame(void) {
    WidescreenFrameState &s = widescreen_frame_state;
    // Only the normal, 320-wide view is widened: not the mirror, not a
    // half-width split view.
    const view_record_t &v = view_record;
    s.side_margin = (v.mirror_flag == 0 && v.viewport.right - v.viewport.left == VIEW_SCREEN_WIDTH)
                         ? Nubo_VideoGetWidescreenMargin()
                         : 0;
    return s.side_margin;
}

// Asking has an effect: a non-zero answer marks the frame as widened, so call it only when the
// view is really drawn that wide. widescreen_margin gives the setting's margin without the mark.
extern "C" int32_t widescreen_frame_margin(void) {
    WidescreenFrameState &s = widescreen_frame_state;
    if (s.side_margin != 0)
        s.frame_widened = 1;
    return s.side_margin;
}

extern "C" int32_t widescreen_margin(void) {
    return Nubo_VideoGetWidescreenMargin();
}

// The previous frame counts too, so an element placed before this frame's view has asked for its
// margin still gets the right answer. It also keeps elements shifted for one frame after widening
// stops.
static bool FrameWidened(void) {
    const WidescreenFrameState &s = widescreen_frame_state;
    return s.frame_widened || s.previous_frame_widened;
}

extern "C" int32_t widescreen_frame_active(void) {
    if (!Nubo_VideoGetWidescreen() || !FrameWidened())
        return 0;
    widescreen_frame_state.element_shifted = 1;
    return 1;
}

// The sign of the anchor picks the side: negative moves left, positive right. Zero means centred
// and leaves the frame unmarked.
extern "C" int32_t widescreen_edge_offset(int32_t anchor) {
    if (anchor == 0 || !Nubo_VideoGetWidescreen() || !FrameWidened())
        return 0;
    widescreen_frame_state.element_shifted = 1;
    const int32_t extent = Nubo_VideoGetWidescreenSideExtent();
    return anchor < 0 ? -extent : extent;
}

// An 11-bit signed vertex x.
static int32_t VertexX(uint32_t word) {
    // Shifting up drops y and the unused bits, and shifting back spreads bit 10 as the sign: 0x3FF
    // gives 1023, 0x400 gives -1024.
    return (int32_t)(word << 21) >> 21;
}

static bool IsLineEnd(uint32_t word) {
    return (word & 0xF000F000u) == 0x50005000u;
}

// min_x and max_x mean nothing until any is set.
struct Span {
    int32_t min_x, max_x;
    bool any;
};

static void AddX(Span *span, int32_t x) {
    if (!span->any || x < span->min_x)
        span->min_x = x;
    if (!span->any || x > span->max_x)
        span->max_x = x;
    span->any = true;
}

// Looks at the primitives of one 32-bit packet body; false when it holds a
// textured polygon or rectangle.
static bool ScanPacket(const uint32_t *w, uint32_t n, Span *span) {
    uint32_t i = 0;
    while (i < n) {
        const uint32_t code = w[i] >> 24;
        if (code >= 0x20 && code < 0x40) { // polygon
            if (code & 0x04)
                return false;
            const uint32_t verts = (code & 0x08) ? 4 : 3;
            const bool gouraud = (code & 0x10) != 0;
            uint32_t p = i + 1;
            for (uint32_t k = 0; k < verts && p < n; k++) {
                // The first vertex's colour is in the command word; each later shaded vertex has a
                // colour word before it. A shaded quad thus takes 8 words and the next primitive
                // starts at i + 8.
                if (gouraud && k > 0)
                    p++;
                if (p < n)
                    AddX(span, VertexX(w[p]));
                p++;
            }
            i = p;
        } else if (code >= 0x40 && code < 0x60) { // line or polyline
            const bool gouraud = (code & 0x10) != 0;
            const bool poly = (code & 0x08) != 0;
            uint32_t p = i + 1;
            for (uint32_t k = 0; p < n; k++) {
                if (!poly && k == 2)
                    break;
                if (gouraud && k > 0) {
                    // In a shaded polyline the end mark stands where the next colour would, so it
                    // must be tested before that word is skipped.
                    if (poly && k >= 2 && IsLineEnd(w[p])) {
                        p++;
                        break;
                    }
                    p++;
                    if (p >= n)
                        break;
                } else if (poly && k >= 3 && IsLineEnd(w[p])) {
                    p++;
                    break;
                }
                AddX(span, VertexX(w[p]));
                p++;
            }
            i = p;
        } else if (code >= 0x60 && code < 0x80) { // rectangle
            if (code & 0x04)
                return false;
            if (i + 1 >= n)
                break;
            const int32_t x = VertexX(w[i + 1]);
            int32_t width = 0;
            uint32_t used = 2;
            // Bits 3 and 4 of the code give the size: 0x60 reads its width from a third word, 0x68
            // is one pixel, 0x70 eight and 0x78 sixteen.
            switch ((code >> 3) & 3) {
            case 0:
                if (i + 2 >= n)
                    return true;
                width = (int32_t)(w[i + 2] & 0x3FF);
                used = 3;
                break;
            case 1: width = 1; break;
            case 2: width = 8; break;
            default: width = 16; break;
            }
            AddX(span, x);
            // This is the edge just past the last pixel: a tile at 0 that is 320 wide gives 320,
            // which passes the test for more than 319.
            AddX(span, x + width);
            i += used;
        } else {
            i++; // draw-state words, no-ops and markers
        }
    }
    return true;
}

extern "C" int32_t check_full_width_lists(const P_TAG *chain) {
    Span span = {0, 0, false};
    const P_TAG *p = chain;
    for (uint32_t packets = 0; p && packets < CHAIN_PACKETS_MAX; packets++) {
        const uint64_t count = p->count;
        if (count > 0 && count <= PACKET_WORDS_MAX) {
            const uint32_t *words = (const uint32_t *)(p + 1);
            const uint32_t code = words[0] >> 24;
            if (code >= 0x20 && code < 0x80 && !ScanPacket(words, (uint32_t)count, &span))
                return 0;
        }
        if (p->next == NUBO_PTAG_END || p->next == 0)
            break;
        p = (const P_TAG *)(uintptr_t)p->next;
    }
    // A chain with nothing to measure, a null one included, counts as full width and so does not
    // end a kept room picture.
    if (!span.any)
        return 1;
    // Only the joint extent counts, not gaps: tiles over 0..160 and 160..320 pass together.
    return span.min_x < 1 && span.max_x > 319 ? 1 : 0;
}

extern "C" void widescreen_end_frame(int32_t row, int32_t width, int32_t height, const P_TAG *first,
                                     const P_TAG *second) {
    WidescreenFrameState &s = widescreen_frame_state;
    const bool wide = Nubo_VideoGetWidescreen() != 0;
    bool set_bounds = true;
    // Nothing reached the sides in this frame. With widescreen on, the wide bounds stay only if
    // the last bounded frame had the same size and both lists are untextured and full width, as a
    // plain fade over the room is.
    if (!s.frame_widened && !s.element_shifted) {
        if (!wide) {
            s.room_kept = 0;
            set_bounds = false;
        } else if (!s.room_kept || width != s.last_room_width || height != s.last_room_height ||
                   !check_full_width_lists(first) || (second && !check_full_width_lists(second))) {
            // Not a widened picture: shown unsqueezed as a finished picture.
            Nubo_VideoSetRoomPicture(row);
            s.room_kept = 0;
            set_bounds = false;
        }
    }
    if (set_bounds) {
        if (wide) {
            const int32_t m = Nubo_VideoGetWidescreenMargin();
            // The bounds grow by the margin on both sides: 320 wide with a margin of 50 gives -50
            // to 370. The size is stored for the comparison above in later frames.
            Nubo_VideoSetRoomBounds(row, -m, width + m);
            s.last_room_width = width;
            s.last_room_height = height;
            s.room_kept = 1;
        } else {
            s.room_kept = 0;
        }
    }
    s.element_shifted = 0;
    // Copied before the flag is cleared; the other order would lose the mark that FrameWidened
    // needs in the next frame.
    s.previous_frame_widened = s.frame_widened;
    s.frame_widened = 0;
}
