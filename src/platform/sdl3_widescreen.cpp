// Widescreen state of the renderer: the switch and squeeze factor, the
// margin and side extent that the game layer reads, and the two rooms with
// their averages (see the header).
#include "platform/sdl3_widescreen.h"

#include <math.h>
#include <string.h>

#include "nubo/gpu_backend.h"
#include "platform/frame_interp.h"
#include "platform/presentation.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"

namespace {

struct WidescreenState {
    int32_t on;
    float squeeze;        // 0 automatic, else 0.5 .. 0.95
    uint8_t shift_off;    // rooms are not shifted
    uint8_t offsets_on;   // explicit offsets widen full-width primitives further
    WidescreenRoom rooms[2];
    // averages[i] belongs to rooms[i]. FreeRooms leaves these values in place; the lookups below
    // reach them through RoomHolding, which skips free slots.
    WidescreenRoomAverages averages[2];
};

// Values follow the field order of WidescreenRoom. Row -1 marks the slot as free, so a search for
// row -1 finds a free slot, and callers that must not match one test the row first.
const WidescreenRoom kFreeRoom = {-1, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0, 0, 0.0f};

WidescreenState g_ws = {0, 0.75f, 0, 0, {kFreeRoom, kFreeRoom}, {}};

// Flushes the batch before a change; before the video layer has started the
// batch is empty and nothing is started for it.
void FlushBatch(void) {
    if (g_video.started)
        Draw_FlushBuffer();
}

void FreeRooms(void) {
    g_ws.rooms[0] = kFreeRoom;
    g_ws.rooms[1] = kFreeRoom;
}

bool DisplayHasSize(void) {
    return g_display.width > 0 && g_display.height > 0;
}

// The aspect that the widened view is fitted to: the picture's own when the
// runtime-aspect switch is on (4/3 without a height), else the range aspect.
float ViewAspect(void) {
    if (g_display.runtime_aspect)
        return g_display.height > 0 ? (float)g_display.width / (float)g_display.height : 4.0f / 3.0f;
    return DisplayRangeAspect();
}

// The widened half-width of a view of display width w at squeeze x.
float WidenedHalfWidth(float w, float x) {
    const float a = ViewAspect();
    float full = w / x;
    // The view is never wider than 16:9 worth of columns. With w 320 and aspect 4/3 the cap is
    // 426.67: squeeze 0.75 just reaches it, and squeeze 0.5 would give 640 but is cut to it. A
    // zero or non-finite aspect leaves the cap out.
    if (a > 0.0f && isfinite(a))
        full = fminf(full, (16.0f / 9.0f) * w / a);
    return full * 0.5f;
}

// The room whose rows [row, row + display height) contain `y`, or -1.
int32_t RoomHolding(int32_t y) {
    for (int32_t i = 0; i < 2; i++) {
        const WidescreenRoom &r = g_ws.rooms[i];
        if (r.row >= 0 && y >= r.row && y < r.row + g_display.height)
            return i;
    }
    return -1;
}

// Matches the exact top row, where RoomHolding accepts any row inside the buffer.
int32_t RoomWithRow(int32_t row) {
    for (int32_t i = 0; i < 2; i++)
        if (g_ws.rooms[i].row == row)
            return i;
    return -1;
}

// Never 0, because the rounding below divides by it.
uint32_t AppliedScale(void) {
    return g_render_config.applied_scale > 0 ? g_render_config.applied_scale : 1;
}

// One game column covers squeeze * scale output pixels, so the distance from the whole-column part
// k is rounded in those units and turned back into columns. With squeeze 0.75, scale 2, k 0 and
// offset 1.0, 1.5 pixels round to 2, giving 1.333 columns. The divisor is not 0, as SetRoom stores
// a squeeze of at least 0.5.
float RoundedX(const WidescreenRoom &r, uint32_t scale) {
    const float k = (float)(r.shift + r.extra);
    const float qn = r.squeeze * (float)scale;
    return roundf((r.x_offset - k) * qn) / qn + k;
}

// Rows are not squeezed, so scale alone sets the grid: 0.3 at scale 2 becomes 0.5.
float RoundedY(const WidescreenRoom &r, uint32_t scale) {
    return roundf(r.y_offset * (float)scale) / (float)scale;
}

void UpdateAverages(int32_t index) {
    const WidescreenRoom &self = g_ws.rooms[index];
    const WidescreenRoom &other = g_ws.rooms[1 - index];
    // The partner counts only when it is in use and of the same kind, explicit or not. Otherwise
    // the room is averaged with itself, which yields its own values.
    const WidescreenRoom &p = (other.row >= 0 && other.explicit_params == self.explicit_params) ? other : self;
    WidescreenRoomAverages &a = g_ws.averages[index];
    a.left = ((float)self.left + (float)p.left) * 0.5f;
    a.right = ((float)self.right + (float)p.right) * 0.5f;
    a.shift = ((float)self.shift + (float)p.shift) * 0.5f;
    a.x_offset = (self.x_offset + p.x_offset) * 0.5f;
    a.y_offset = (self.y_offset + p.y_offset) * 0.5f;
    if (!self.explicit_params) {
        a.rounded_x = a.rounded_y = 0.0f;
    } else {
        const uint32_t n = AppliedScale();
        a.rounded_x = (RoundedX(self, n) + RoundedX(p, n)) * 0.5f;
        a.rounded_y = (RoundedY(self, n) + RoundedY(p, n)) * 0.5f;
    }
}

// The room setter: picks a slot, computes the shift that keeps the widened
// view inside the bounds, stores the room and updates its averages.
int32_t SetRoom(int32_t row, int32_t left, int32_t right, bool explicit_params, float fx, float fy, int32_t extra) {
    // Primitives already batched are drawn with the rooms they were made for.
    FlushBatch();
    // Setting a row again reuses its slot, so one buffer never takes both.
    int32_t slot = RoomWithRow(row);
    if (slot < 0) {
        if (g_ws.rooms[0].row < 0)
            slot = 0;
        else if (g_ws.rooms[1].row < 0)
            slot = 1;
        else {
            // Both slots hold other rows, so both are given up: with rooms at rows 0 and 240,
            // setting row 16 puts it in slot 0 and leaves slot 1 free.
            g_ws.rooms[1] = kFreeRoom;
            slot = 0;
        }
    }
    // Each room set clears both switches, so a caller that wants one on must turn it on after
    // setting the room.
    g_ws.shift_off = 0;
    g_ws.offsets_on = 0;

    const float m = g_ws.squeeze > 0.0f ? g_ws.squeeze : DefaultWidescreenSqueeze();
    const float width = (float)g_display.width;
    const float W = width * 0.5f;
    float h = WidenedHalfWidth(width, m);
    // Only a set factor is cut to whole columns: width 320 at 0.75 and aspect 4/3 gives 213 rather
    // than 213.33. The automatic factor keeps the fraction.
    if (g_ws.squeeze > 0.0f)
        h = floorf(h);
    // G is the extra width on one side. Limiting the shift to it keeps the original display
    // columns within the moved view.
    const float G = fmaxf(h - W, 0.0f);
    fx = fminf(fmaxf(fx, -2.0f), 2.0f);
    fy = fminf(fmaxf(fy, -2.0f), 2.0f);

    int32_t shift = 0;
    uint8_t shifted = 0;
    float f = 0.0f, limited = 0.0f;
    // A room narrower than the view cannot fill it, so it stays centred with shift 0. Example with
    // W 160 and h 213: the view runs from -53 to 373, and bounds 0 to 640 give s = 53, moving it
    // to 0 to 426. The left edge wins if both stick out.
    if (left < right && (float)(right - left) >= 2.0f * h) {
        const float L0 = W - h, R0 = W + h;
        float s = 0.0f;
        if ((float)left > L0)
            s = ceilf((float)left - L0);
        else if ((float)right < R0)
            s = floorf((float)right - R0);
        limited = fminf(fmaxf(s, -G), G);
        shift = (int32_t)truncf(limited);
        // The same distance again with the bounds moved by fx, this time not rounded to whole
        // columns. Its difference from limited is taken off x_offset below.
        float d = 0.0f;
        if ((float)left + fx > L0)
            d = ((float)left + fx) - L0;
        else if ((float)right + fx < R0)
            d = ((float)right + fx) - R0;
        f = fminf(fmaxf(d, -G), G);
        // Set for any room wide enough, even when the shift comes out as 0.
        shifted = 1;
    }

    WidescreenRoom &r = g_ws.rooms[slot];
    r.row = row;
    r.left = left;
    r.right = right;
    r.shift = shift;
    r.explicit_params = explicit_params ? 1 : 0;
    r.shifted = shifted;
    r.extra = explicit_params ? extra : 0;
    r.squeeze = m;
    r.room_picture = 0;
    // At a bound the offset is cancelled: with left -10, L0 -53 and fx 1, limited is 43 and f is
    // 44, so x_offset is 0. Once both reach G, or away from the bounds, fx stays whole.
    r.x_offset = explicit_params ? fx - (f - limited) : 0.0f;
    r.y_offset = explicit_params ? fy : 0.0f;
    // Must follow the stores above, since it reads the room back from its slot.
    UpdateAverages(slot);
    return 0;
}

// Pointers and sizes are cleared together, also when there is no device to release with.
void ReleaseWidescreenTextures(void) {
    SDL_GPUTexture **textures[2] = {&g_gpu.widescreen_texture, &g_gpu.widescreen_capture};
    for (SDL_GPUTexture **t : textures) {
        if (*t && g_video.device)
            SDL_ReleaseGPUTexture(g_video.device, *t);
        *t = nullptr;
    }
    g_gpu.widescreen_texture_w = g_gpu.widescreen_texture_h = 0;
    g_gpu.widescreen_capture_w = g_gpu.widescreen_capture_h = 0;
}

// The top row of the current draw area.
int32_t DrawAreaTop(void) {
    return g_draw.area_top;
}

} // namespace

// --- switch and squeeze --------------------------------------------------------

extern "C" int32_t Nubo_VideoSetWidescreen(int32_t on) {
    on = on ? 1 : 0;
    // Only turning on can be refused; turning off works in any state.
    if (on && g_render_config.enhancements_unavailable)
        return -1;
    // Setting the same value again keeps the rooms and switches.
    if (on == g_ws.on)
        return 0;
    FlushBatch();
    g_ws.on = on;
    FreeRooms();
    g_ws.shift_off = 0;
    g_ws.offsets_on = 0;
    if (!g_ws.on)
        ReleaseWidescreenTextures();
    return 0;
}

extern "C" int32_t Nubo_VideoGetWidescreen(void) {
    return g_ws.on;
}

extern "C" int32_t Nubo_VideoSetWidescreenSqueeze(float factor) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(factor == 0.0f || (factor >= 0.5f && factor <= 0.95f)))
        return -1;
    // Rooms already set keep the squeeze stored in them until they are set again.
    if (factor != g_ws.squeeze) {
        FlushBatch();
        g_ws.squeeze = factor;
    }
    return 0;
}

extern "C" float Nubo_VideoGetWidescreenSqueeze(void) {
    if (g_ws.squeeze > 0.0f)
        return g_ws.squeeze;
    if (!DisplayHasSize())
        return 0.75f;
    return DefaultWidescreenSqueeze();
}

float DefaultWidescreenSqueeze(void) {
    float a;
    if (g_display.runtime_aspect) {
        if (g_display.height <= 0)
            return 0.75f;
        a = (float)g_display.width / (float)g_display.height;
    } else {
        a = DisplayRangeAspect();
    }
    // 0.5625 is 9/16, so 4/3 gives 0.75. An aspect of 16/9 would give 1, no squeeze at all, and is
    // held at 0.95, which keeps 1 - s above 0 in CentreWithShift.
    if (a > 0.0f && isfinite(a))
        return fminf(fmaxf(a * 0.5625f, 0.5f), 0.95f);
    return 0.75f;
}

extern "C" int32_t Nubo_VideoGetWidescreenMargin(void) {
    if (!g_ws.on || !DisplayHasSize())
        return 0;
    const float x = Nubo_VideoGetWidescreenSqueeze();
    const int32_t w = g_display.width;
    // At 0.75 each side gains w / 6, rounded up here in integers: 320 gives 54.
    if (x == 0.75f)
        return (w + 5) / 6;
    // The 0.001 stops a tiny float excess from adding a column: 320 at 0.8 gives 40. The 16:9 cap
    // of WidenedHalfWidth does not apply here.
    return (int32_t)ceilf((1.0f / x - 1.0f) * (float)w * 0.5f - 0.001f);
}

extern "C" int32_t Nubo_VideoGetWidescreenSideExtent(void) {
    if (!g_ws.on || !DisplayHasSize())
        return 0;
    const int32_t w = g_display.width;
    const float h = WidenedHalfWidth((float)w, Nubo_VideoGetWidescreenSqueeze());
    // Rounds down where the margin rounds up: 320 at 0.75 and aspect 4/3 gives 53.
    const int32_t extent = (int32_t)h - w / 2;
    return extent > 0 ? extent : 0;
}

// --- rooms ---------------------------------------------------------------------

extern "C" int32_t Nubo_VideoSetRoomBounds(int32_t row, int32_t left, int32_t right) {
    return SetRoom(row, left, right, false, 0.0f, 0.0f, 0);
}

extern "C" int32_t Nubo_VideoSetRoomPicture(int32_t row) {
    // Equal bounds fail the left < right test, so the room gets no shift. The flag has to be set
    // afterwards because SetRoom clears it.
    SetRoom(row, 0, 0, false, 0.0f, 0.0f, 0);
    const int32_t i = RoomWithRow(row);
    if (i >= 0)
        g_ws.rooms[i].room_picture = 1;
    return 0;
}

extern "C" int32_t Nubo_VideoSetRoomView(int32_t row, int32_t left, int32_t right, float x_offset, float y_offset,
                                         int32_t extra) {
    return SetRoom(row, left, right, true, x_offset, y_offset, extra);
}

extern "C" int32_t Nubo_VideoSetRoomShiftOff(int32_t on) {
    const uint8_t v = on ? 1 : 0;
    if (v != g_ws.shift_off) {
        FlushBatch();
        g_ws.shift_off = v;
    }
    return v;
}

extern "C" int32_t Nubo_VideoSetRoomOffsetsOn(int32_t on) {
    const uint8_t v = on ? 1 : 0;
    if (v != g_ws.offsets_on) {
        FlushBatch();
        g_ws.offsets_on = v;
    }
    return v;
}

const WidescreenRoom *WidescreenRooms(void) {
    return g_ws.rooms;
}

const WidescreenRoomAverages *WidescreenAverages(int32_t index) {
    return &g_ws.averages[index & 1];
}

void WidescreenRoomRow(int32_t buffer, int32_t *row, bool *finished) {
    const WidescreenRoom &r = g_ws.rooms[buffer & 1];
    *row = r.row;
    *finished = r.row >= 0 && r.room_picture;
}

void WidescreenDropRoomPicture(int32_t row) {
    const int32_t i = RoomWithRow(row);
    // The row test keeps -1 from matching a free slot. Rooms that are not pictures stay
    // registered.
    if (row >= 0 && i >= 0 && g_ws.rooms[i].room_picture)
        g_ws.rooms[i] = kFreeRoom;
}

bool DisplayShowsRoomPicture(void) {
    int32_t x = 0, y = 0, w = 0, h = 0, rgb24 = 0;
    DisplayGetArea(&x, &y, &w, &h, &rgb24);
    // The display must start exactly on the room's top row.
    const int32_t i = RoomWithRow(y);
    return y >= 0 && i >= 0 && g_ws.rooms[i].room_picture;
}

// --- squeeze of the current draw area ------------------------------------------

float WidescreenSqueezeForRow(int32_t row, int32_t display_height) {
    for (const WidescreenRoom &r : g_ws.rooms)
        if (r.row >= 0 && row >= r.row && row < r.row + display_height)
            return r.squeeze;
    return g_ws.squeeze > 0.0f ? g_ws.squeeze : DefaultWidescreenSqueeze();
}

// Squeezing about this centre equals moving the view by k columns and then squeezing about the
// middle of the display. With width 320, s 0.75, k 53 and x 0 the centre is 160 - 53 * 3 = 1, so
// column 53 + 160 lands near the middle, at 160.
static float CentreWithShift(float s, float k) {
    int32_t x = 0, y = 0, w = 0, h = 0, rgb24 = 0;
    DisplayGetArea(&x, &y, &w, &h, &rgb24);
    return (float)g_display.width * 0.5f - k * s / (1.0f - s) + (float)x;
}

float WidescreenSqueezeCentre(void) {
    const int32_t i = RoomHolding(DrawAreaTop());
    const float s = i >= 0 ? g_ws.rooms[i].squeeze : Nubo_VideoGetWidescreenSqueeze();
    const float k = (i >= 0 && !g_ws.shift_off) ? (float)g_ws.rooms[i].shift : 0.0f;
    return CentreWithShift(s, k);
}

float WidescreenAveragedCentre(int32_t row) {
    const int32_t i = RoomHolding(row);
    const float s = i >= 0 ? g_ws.rooms[i].squeeze : Nubo_VideoGetWidescreenSqueeze();
    // Takes the averaged shift without consulting shift_off.
    const float k = i >= 0 ? g_ws.averages[i].shift : 0.0f;
    return CentreWithShift(s, k);
}

bool WidescreenRunOffsets(int32_t row, uint32_t scale, int32_t interp_store, float *x, float *y) {
    *x = *y = 0.0f;
    const int32_t i = RoomHolding(row);
    if (i < 0 || !g_ws.rooms[i].explicit_params)
        return false;
    // The averages were rounded at the applied scale when the room was set, so `scale` plays no
    // part here.
    if (interp_store) {
        *x = g_ws.averages[i].rounded_x;
        *y = g_ws.averages[i].rounded_y;
        return true;
    }
    const uint32_t n = scale > 0 ? scale : 1;
    *x = RoundedX(g_ws.rooms[i], n);
    *y = RoundedY(g_ws.rooms[i], n);
    return true;
}

int32_t FillSqueezeParams(SqueezeParams *record) {
    const DrawState &d = g_draw;
    record->offset_x = (float)d.offset_x;
    record->offset_y = (float)d.offset_y;
    const bool squeezed = IsSqueezedDrawArea();
    // Squeeze 1 about centre 0 leaves coordinates unchanged.
    record->squeeze = squeezed ? WidescreenSqueezeForRow(d.area_top, g_display.height) : 1.0f;
    record->centre = squeezed ? WidescreenSqueezeCentre() : 0.0f;
    int32_t ox = 0, oy = 0;
    InterpRegionOrigin(&ox, &oy);
    record->area[0] = d.area_left - ox;
    record->area[1] = d.area_top - oy;
    // The draw area's right and bottom are inclusive; the record holds exclusive ends. The
    // returned bottom + 1 stays in VRAM rows, without the origin taken off.
    record->area[2] = d.area_right + 1 - ox;
    record->area[3] = d.area_bottom + 1 - oy;
    return d.area_bottom + 1;
}

int32_t WidescreenSideExtension(void) {
    if (!g_ws.on || !DisplayHasSize())
        return 0;
    int32_t e = Nubo_VideoGetWidescreenMargin();
    const int32_t i = RoomHolding(DrawAreaTop());
    // The offset can point either way, so its size is added, rounded up. Margin 54, x_offset -1.5
    // and the offsets switch on give 54 + 2 + 3 = 59.
    if (i >= 0)
        e += (int32_t)ceilf(fabsf(g_ws.rooms[i].x_offset));
    if (g_ws.offsets_on)
        e += 3;
    return e;
}

// Writes the state directly, with no flush and no texture release, and clears the averages that
// FreeRooms leaves.
void WidescreenResetForTest(void) {
    g_ws.on = 0;
    g_ws.squeeze = 0.75f;
    g_ws.shift_off = g_ws.offsets_on = 0;
    FreeRooms();
    memset(g_ws.averages, 0, sizeof g_ws.averages);
}
