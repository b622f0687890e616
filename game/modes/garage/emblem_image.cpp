// The emblem editor's pictures and painting tools (see the header). Pixels
// are 4-bit colour indexes, two to a byte with the even pixel in the low
// nibble; every write goes through one clipped setter, so no operation
// reaches outside the 64 by 64 picture whatever its coordinates.
#include "game/modes/garage/emblem_image.h"

#include <string.h>

#include "game/core/work_memory.h"
#include "game/modes/garage/garage_state.h"
#include "game/race/controls.h"
#include "game/sound/sound.h"
#include "nubo/libgte.h"
#include "sdk/libgpu.h"

namespace {

constexpr int32_t kStoreLead = 4;               // the store starts 4 bytes after the aligned free start
// This is the 4-byte lead plus the 10560 bytes of EmblemImages. If that struct changes size, this
// must change with it, or later users of work memory would overlap the store.
constexpr int32_t kStoreEnd = 10564;            // cd_read_ptr after the store, from the aligned start
constexpr int16_t kFreeRoom[4] = {13, 63, 294, 346}; // the free pointer's room
// It also serves as a bit mask (63) for wrapping coordinates in emblem_shift, which works because
// the side is a power of two.
constexpr int32_t kLastPixel = EMBLEM_SIDE - 1;

// Sound effects.
constexpr int32_t kSoundConfirm = 1;
constexpr int32_t kSoundRefusal = 4;

// Emblem slot 0 in VRAM, read back at set-up.
constexpr int16_t kSlotX = 640;
constexpr int16_t kSlotClutY = 64;

// Where the editor's pictures go each frame (16-bit units).
constexpr RECT kOverlayRect = {803, 2, 16, 64};
constexpr RECT kFrontRect = {786, 2, 16, 64};
// Sixteen units hold 64 four-bit pixels. The three pictures start 17 units apart, which leaves one
// free column between them: 769..784, 786..801 and 803..818.
constexpr RECT kBackRect = {769, 2, 16, 64};
// The two colour tables sit in the row just below the pictures (rows 2..65). Their x positions,
// 768 and 784, are multiples of 16, as the hardware requires of a CLUT.
constexpr RECT kColourRect = {768, 66, 16, 1};
constexpr RECT kPaletteRect = {784, 66, 16, 1};

// The header words of an emblem that the editor composes.
constexpr uint32_t kImageId = 0x10;
constexpr uint32_t kImageFlags = 8;         // 4-bit pixels, CLUT block present
// Both block sizes count a 12-byte block header: 12 + 16 colours of 2 bytes = 44, and 12 + 2048
// bytes of pixels = 2060.
constexpr uint32_t kClutBlockBytes = 44;
constexpr uint32_t kPixelBlockBytes = 2060;

// The cycling colour 0 of the display palette: the angle step a frame and
// the phase offsets of green and blue.
constexpr int32_t kPhaseStep = 32;
constexpr int32_t kGreenPhase = 85;
constexpr int32_t kBluePhase = 170;

EmblemEditorState &E = garage_state.editor;
EditorPointer &P = garage_state.pointer;

// The explicit stack of the flood fill: per nesting level the pixel and the
// next neighbour to look at.
struct FillFrame {
    uint16_t x, y;
    uint8_t next;
};
// The array has static storage because of its size, so two fills can't be in progress at once.
FillFrame g_fill_stack[EMBLEM_FILL_BUDGET];

// Coordinates aren't checked here, so callers must pass 0..63. For example, (5, 2) reads byte 2 *
// 32 + 2 = 66 and, as 5 is odd, its high nibble.
int32_t GetPixel(const uint8_t *pixels, int32_t x, int32_t y) {
    const uint8_t b = pixels[y * 32 + x / 2];
    return (x & 1) ? b >> 4 : b & 15;
}

void PutPixel(uint8_t *pixels, int32_t x, int32_t y, int32_t colour) {
    // The unsigned casts turn negative coordinates into huge values, so one comparison rejects
    // both sides of the range.
    if ((uint32_t)x > (uint32_t)kLastPixel || (uint32_t)y > (uint32_t)kLastPixel) return;
    uint8_t &b = pixels[y * 32 + x / 2];
    // The other nibble is kept, since it belongs to the neighbouring pixel, and the colour is cut
    // to 4 bits so that it can't spill into it.
    b = (x & 1) ? (uint8_t)((b & 0x0F) | (colour & 15) << 4) : (uint8_t)((b & 0xF0) | (colour & 15));
}

// (x, y) is the top-left corner, not the centre. A size of 0 or less paints nothing.
void PutSquare(uint8_t *pixels, int32_t x, int32_t y, int32_t size, int32_t colour) {
    if (size > EMBLEM_SIDE) size = EMBLEM_SIDE;
    for (int32_t j = 0; j < size; ++j)
        for (int32_t i = 0; i < size; ++i) PutPixel(pixels, x + i, y + j, colour);
}

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// A Bresenham line that steps along the longer axis (y on a tie) and stamps a square at each
// point. From (0, 0) to (4, 2), x leads and the error starts at 2. It drops below 0 at x = 2 and x
// = 4, which gives (0,0), (1,0), (2,1), (3,1), (4,2).
void ThickLine(uint8_t *pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour, int32_t size) {
    if (!pixels) return;
    const bool major_y = Abs(y1 - y0) >= Abs(x1 - x0);
    // Walk from the end with the smaller major coordinate.
    if ((major_y && y1 < y0) || (!major_y && x1 < x0)) {
        // The loop below only counts the major coordinate up and stops on equality, so it needs
        // the smaller end first. The swap also makes a line cover the same pixels whichever way it
        // was drawn.
        int32_t t = x0; x0 = x1; x1 = t;
        t = y0; y0 = y1; y1 = t;
    }
    int32_t major = major_y ? y0 : x0, minor = major_y ? x0 : y0;
    const int32_t major_end = major_y ? y1 : x1;
    const int32_t major_delta = major_end - major;
    const int32_t minor_delta = Abs(major_y ? x1 - x0 : y1 - y0);
    const int32_t minor_step = (major_y ? x1 > x0 : y1 > y0) ? 1 : -1;
    int32_t error = major_delta / 2;
    for (;;) {
        if (major_y) PutSquare(pixels, minor, major, size, colour);
        else PutSquare(pixels, major, minor, size, colour);
        // The test comes after the painting, so a line whose ends coincide still leaves one
        // square. The press of a tool relies on this for its first dot.
        if (major == major_end) break;
        ++major;
        error -= minor_delta;
        if (error < 0) {
            minor += minor_step;
            error += major_delta;
        }
    }
}

int32_t Zoom() { return E.zoom; }
// Emblem pixels shown across and down the canvas: 64, 32, 16 or 8 for zoom 2, 4, 8 or 16. The zoom
// must not be 0.
int32_t Visible() { return 128 / Zoom(); }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Layers are reached through the role pointers, not through the store's order, because emblem_swap
// exchanges the pointers and leaves the records in place.
uint8_t *LayerPixels(int32_t set, int32_t layer) { return E.roles[set & 1][layer & 1]->pixels; }
uint8_t *EditPixels() { return LayerPixels(E.current_set, E.edit_layer); }
// The other set's copy of the edited layer: the source of the copies.
uint8_t *UndoPixels() { return LayerPixels(E.current_set ^ 1, E.edit_layer); }
uint16_t *FrontColours() { return E.roles[E.current_set & 1][EMBLEM_FRONT]->colours; }

// The brush position is relative to the scroll; adding the scroll gives picture coordinates, which
// the painting functions and the stroke anchor use.
int32_t CornerX() { return E.brush_x + E.scroll_x; }
int32_t CornerY() { return E.brush_y + E.scroll_y; }

// While the capture names the canvas row, the pointer is confined to the canvas. canvas_action
// does nothing while a different row holds the capture.
void TakePointer() {
    P.editor_flags |= EDITOR_CAPTURED;
    P.capture_row = EMBLEM_CANVAS_ROW;
    confine_pointer(EMBLEM_CANVAS_X, EMBLEM_CANVAS_Y, EMBLEM_CANVAS_W, EMBLEM_CANVAS_H);
}

void FreePointer() {
    P.editor_flags &= ~EDITOR_CAPTURED;
    confine_pointer(kFreeRoom[0], kFreeRoom[1], kFreeRoom[2], kFreeRoom[3]);
}

bool PointerOnCanvas() {
    return !pointer_outside_rect(EMBLEM_CANVAS_X, EMBLEM_CANVAS_Y, EMBLEM_CANVAS_W, EMBLEM_CANVAS_H);
}

// The edited layer is left alone, so that a load keeps it; emblem_images_init sets it separately.
// Zoom 2 shows the whole picture, so a scroll of 0 fits it.
void ResetTools() {
    E.current_set = 0;
    E.tool = EMBLEM_TOOL_PEN;
    E.brush_size = 1;
    E.paint_colour = 1;
    E.alt_mode = EMBLEM_ALT_PICK;
    E.stroke = EMBLEM_STROKE_NONE;
    E.zoom = 2;
    E.scroll_x = E.scroll_y = 0;
}

void Fill() {
    const uint8_t x = (uint8_t)(E.scroll_x + E.cursor_px);
    const uint8_t y = (uint8_t)(E.scroll_y + E.cursor_py);
    if (x > kLastPixel || y > kLastPixel) return;
    const int32_t old_colour = GetPixel(EditPixels(), x, y);
    const pad_record &pad = pad_records[0];
    // Holding L2 and R2 together on a controller other than a mouse fills with colour 0, which
    // erases the area.
    const uint16_t both = PAD_L2 | PAD_R2;
    const int32_t new_colour =
        (pad.kind != PAD_KIND_MOUSE && (pad.held & both) == both) ? 0 : (E.paint_colour & 15);
    // This is tested before the snapshot, so a fill that would change nothing doesn't overwrite
    // the undo copy.
    if (new_colour == old_colour) return;
    emblem_snapshot();
    emblem_flood_fill(EditPixels(), x, y, old_colour, new_colour);
}

// The tool step: the main button's press, hold and release on the canvas.
void ToolStep(bool on_canvas) {
    const uint32_t b = P.button_flags;
    if ((b & EDITOR_MAIN_PRESS) && on_canvas) {
        TakePointer();
        switch (E.tool) {
        case EMBLEM_TOOL_PEN:
        case EMBLEM_TOOL_LINE:
        case EMBLEM_TOOL_ERASER:
            E.stroke = EMBLEM_STROKE_MAIN;
            // The snapshot must precede the first painted square, so that the other set keeps the
            // picture as it was before the stroke. It is taken once per stroke, which makes the
            // whole stroke one undo step.
            emblem_snapshot();
            E.stroke_anchor[0] = (int16_t)CornerX();
            E.stroke_anchor[1] = (int16_t)CornerY();
            if (E.tool == EMBLEM_TOOL_ERASER)
                emblem_erase_line(EditPixels(), CornerX(), CornerY(), CornerX(), CornerY(), E.brush_size);
            else
                emblem_draw_line(E.tool == EMBLEM_TOOL_LINE ? E.images->overlay : EditPixels(), CornerX(), CornerY(),
                                 CornerX(), CornerY(), E.paint_colour, E.brush_size);
            break;
        case EMBLEM_TOOL_MOVE:
            E.stroke = EMBLEM_STROKE_MAIN;
            P.pointer_symbol = 1;
            emblem_snapshot();
            // A move is measured from the pixel under the pointer, not from the brush corner, so
            // the brush size and its centring don't affect the distance.
            E.stroke_anchor[0] = (int16_t)(E.cursor_px + E.scroll_x);
            E.stroke_anchor[1] = (int16_t)(E.cursor_py + E.scroll_y);
            break;
        case EMBLEM_TOOL_FILL:
            Fill();
            break;
        default:
            break;
        }
        return;
    }
    if (E.stroke == EMBLEM_STROKE_MAIN && (b & EDITOR_MAIN_HELD)) {
        const int32_t ax = E.stroke_anchor[0], ay = E.stroke_anchor[1];
        switch (E.tool) {
        case EMBLEM_TOOL_PEN:
            // Joining the previous corner to the present one leaves no gaps when the pointer
            // travels several pixels in a frame. The anchor then moves on to the present corner.
            emblem_draw_line(EditPixels(), ax, ay, CornerX(), CornerY(), E.paint_colour, E.brush_size);
            E.stroke_anchor[0] = (int16_t)CornerX();
            E.stroke_anchor[1] = (int16_t)CornerY();
            break;
        case EMBLEM_TOOL_ERASER:
            emblem_erase_line(EditPixels(), ax, ay, CornerX(), CornerY(), E.brush_size);
            E.stroke_anchor[0] = (int16_t)CornerX();
            E.stroke_anchor[1] = (int16_t)CornerY();
            break;
        case EMBLEM_TOOL_LINE:
            // The anchor stays at the line's start. emblem_brush_update clears the overlay each
            // frame, so just the latest preview is seen and the layer itself is untouched until
            // release.
            emblem_draw_line(E.images->overlay, ax, ay, CornerX(), CornerY(), E.paint_colour, E.brush_size);
            break;
        case EMBLEM_TOOL_MOVE:
            // Each frame shifts the untouched undo copy by the total distance since the press.
            // Shifting the edited layer itself would add the distances up from frame to frame.
            emblem_shift(UndoPixels(), EditPixels(), E.cursor_px + E.scroll_x - ax, E.cursor_py + E.scroll_y - ay);
            break;
        default:
            break;
        }
    }
    if (b & EDITOR_MAIN_RELEASE) {
        if (E.stroke == EMBLEM_STROKE_MAIN) {
            if (E.tool == EMBLEM_TOOL_LINE)
                emblem_draw_line(EditPixels(), E.stroke_anchor[0], E.stroke_anchor[1], CornerX(), CornerY(),
                                 E.paint_colour, E.brush_size);
            if (E.tool == EMBLEM_TOOL_MOVE) P.pointer_symbol = 0;
            E.stroke = EMBLEM_STROKE_NONE;
        }
        // This stands outside the stroke test because the fill tool takes the pointer without
        // starting a stroke, and its capture must end on release too.
        if ((P.editor_flags & EDITOR_CAPTURED) && P.capture_row == EMBLEM_CANVAS_ROW) FreePointer();
    }
}

void PickColour() {
    const int32_t z = Zoom();
    const int32_t x = (P.pointer_x - EMBLEM_CANVAS_X) / z + E.scroll_x;
    // The canvas is 128 units wide but 256 high for the same number of pixels, so y is halved as
    // well. At zoom 4 without scroll, the pointer at (122, 151) gives x = 40 / 4 = 10 and y = 80 /
    // 4 / 2 = 10.
    const int32_t y = (P.pointer_y - EMBLEM_CANVAS_Y) / z / 2 + E.scroll_y;
    if ((uint32_t)x > (uint32_t)kLastPixel || (uint32_t)y > (uint32_t)kLastPixel) return;
    int32_t index = GetPixel(LayerPixels(E.current_set, EMBLEM_FRONT), x, y);
    // Colour 0 of the front is see-through, so the back pixel is the one shown there. If that is 0
    // too, there is no paint colour to take and the old one stays.
    if (index == 0) index = GetPixel(LayerPixels(E.current_set, EMBLEM_BACK), x, y);
    if (index == 0) {
        play_se(kSoundRefusal);
        return;
    }
    E.paint_colour = (uint8_t)index;
    play_se(kSoundConfirm);
}

// The alternate button's step.
void AltStep(bool on_canvas) {
    const uint32_t b = P.button_flags;
    if (E.stroke == EMBLEM_STROKE_ALT) {
        if (b & EDITOR_ALT_HELD) {
            emblem_erase_line(EditPixels(), E.stroke_anchor[0], E.stroke_anchor[1], CornerX(), CornerY(),
                              E.brush_size);
            E.stroke_anchor[0] = (int16_t)CornerX();
            E.stroke_anchor[1] = (int16_t)CornerY();
        }
        if (b & EDITOR_ALT_RELEASE) {
            FreePointer();
            E.stroke = EMBLEM_STROKE_NONE;
        }
        // A running erase stroke takes the whole step, so no new press is looked at until it has
        // ended.
        return;
    }
    if (!(b & EDITOR_ALT_PRESS)) return;
    switch (E.alt_mode) {
    case EMBLEM_ALT_PICK:
        if (on_canvas) PickColour();
        break;
    case EMBLEM_ALT_ERASE:
        if (!on_canvas) break;
        TakePointer();
        E.stroke = EMBLEM_STROKE_ALT;
        emblem_snapshot();
        E.stroke_anchor[0] = (int16_t)CornerX();
        E.stroke_anchor[1] = (int16_t)CornerY();
        emblem_erase_line(EditPixels(), CornerX(), CornerY(), CornerX(), CornerY(), E.brush_size);
        break;
    case EMBLEM_ALT_UNDO:
        play_se(kSoundConfirm);
        // No snapshot is taken, so the replaced picture survives in the other set and a second
        // undo brings it back.
        E.current_set ^= 1;
        break;
    default:
        break;
    }
}

// The start of a whole-layer copy: the snapshot and the button's sound;
// the source is then the other set's copy of the edited layer.
void LayerOperationStart() {
    // After this both sets hold the same pixels, so callers can read from UndoPixels while they
    // overwrite EditPixels.
    emblem_snapshot();
    play_se(kSoundConfirm);
}

} // namespace

extern "C" {

// ---- set-up, load and save ----------------------------------------------------------------------------------------

void emblem_images_init(void) {
    ResetTools();
    E.edit_layer = EMBLEM_FRONT;
    E.edit_time = 0;
    E.brush_x = E.brush_y = E.brush_w = E.brush_h = 0;
    E.cursor_px = E.cursor_py = 0;
    E.stroke_anchor[0] = E.stroke_anchor[1] = 0;
    // Rounding down loses at most 3 bytes and the lead adds 4, so the store still starts past the
    // old free pointer. With 0x1007 the aligned start is 0x1004 and the store begins at 0x1008.
    uint8_t *start = (uint8_t *)((uintptr_t)cd_read_ptr & ~(uintptr_t)3);
    uint8_t *store = work_room(start + kStoreLead, sizeof(EmblemImages), "the emblem editor's images");
    cd_read_ptr = start + kStoreEnd;
    E.images = (EmblemImages *)store;
    memset(E.images, 0, sizeof *E.images);
    for (int32_t set = 0; set < 2; ++set)
        for (int32_t layer = 0; layer < 2; ++layer) E.roles[set][layer] = &E.images->sets[set][layer];
}

void emblem_images_read_slot(void) {
    EmblemRecord *front = E.roles[0][EMBLEM_FRONT];
    RECT pixels = {kSlotX, 0, 16, 64};
    RECT clut = {kSlotX, kSlotClutY, 16, 1};
    StoreImage(&pixels, front->pixels);
    StoreImage(&clut, front->colours);
    // StoreImage only queues its transfer. Waiting here ensures that the pixels and colours have
    // arrived before the snapshot in emblem_images_settle copies them.
    DrawSync(0);
    memset(E.roles[0][EMBLEM_BACK]->pixels, 0, EMBLEM_PIXEL_BYTES);
}

void emblem_images_settle(void) {
    emblem_snapshot();
    // The snapshot sets the flag, so it has to be cleared afterwards.
    E.modified = 0;
}

void emblem_images_loaded(const EmblemRecord *front, const EmblemRecord *back, uint32_t edit_time) {
    if (front) memcpy(E.roles[0][EMBLEM_FRONT], front, sizeof(EmblemRecord));
    if (back) memcpy(E.roles[0][EMBLEM_BACK], back, sizeof(EmblemRecord));
    // This makes set 0 current, the set that has just been written. It must come before the
    // snapshot, which would otherwise copy the old picture over the loaded one if set 1 was
    // current.
    ResetTools();
    E.edit_time = edit_time > (uint32_t)EMBLEM_EDIT_TIME_MAX ? (uint32_t)EMBLEM_EDIT_TIME_MAX : edit_time;
    emblem_snapshot();
    E.modified = 0;
}

void emblem_images_saved(void) { E.modified = 0; }

void emblem_edit_time_step(void) {
    if (E.edit_time < (uint32_t)EMBLEM_EDIT_TIME_MAX) ++E.edit_time;
}

EmblemRecord *emblem_role(int32_t set, int32_t layer) { return E.roles[set & 1][layer & 1]; }

uint8_t *emblem_edit_pixels(void) { return EditPixels(); }

// ---- the picture operations ---------------------------------------------------------------------------------------

void emblem_snapshot(void) {
    // Copies go by role, so they stay right when the two sets have their front and back records
    // assigned differently after a swap. The role pointers, the header words and the back's colour
    // table aren't copied.
    const int32_t from = E.current_set & 1, to = from ^ 1;
    memcpy(E.roles[to][EMBLEM_FRONT]->pixels, E.roles[from][EMBLEM_FRONT]->pixels, EMBLEM_PIXEL_BYTES);
    memcpy(E.roles[to][EMBLEM_BACK]->pixels, E.roles[from][EMBLEM_BACK]->pixels, EMBLEM_PIXEL_BYTES);
    memcpy(E.roles[to][EMBLEM_FRONT]->colours, E.roles[from][EMBLEM_FRONT]->colours, sizeof(uint16_t) * EMBLEM_COLOURS);
    E.modified = 1;
}

void emblem_draw_line(uint8_t *pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour, int32_t size) {
    ThickLine(pixels, x0, y0, x1, y1, colour, size);
}

void emblem_erase_line(uint8_t *pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t size) {
    ThickLine(pixels, x0, y0, x1, y1, 0, size);
}

// The fill paints a pixel when it enters it and then looks up, down, left
// and right, each when its turn comes, entering a neighbour of the old
// colour; a level past the budget paints nothing. The stack below walks
// the calls in exactly that order.
void emblem_flood_fill(uint8_t *pixels, int32_t x, int32_t y, int32_t old_colour, int32_t new_colour) {
    old_colour &= 15;
    new_colour &= 15;
    // Painting is what marks a pixel as visited. With equal colours a painted pixel would still
    // match and be entered again and again.
    if (!pixels || old_colour == new_colour) return;
    if ((uint32_t)x > (uint32_t)kLastPixel || (uint32_t)y > (uint32_t)kLastPixel) return;
    int32_t depth = 0;
    PutPixel(pixels, x, y, new_colour);
    g_fill_stack[depth++] = {(uint16_t)x, (uint16_t)y, 0};
    while (depth > 0) {
        // The reference stays valid through the push below because the stack is a fixed array.
        FillFrame &f = g_fill_stack[depth - 1];
        if (f.next == 4) {
            --depth;
            continue;
        }
        int32_t nx = f.x, ny = f.y;
        bool inside = false;
        // The counter moves on before a neighbour is pushed, so this level resumes with its next
        // direction when the neighbour's level is popped.
        switch (f.next++) {
        case 0: inside = ny > 0; --ny; break;
        case 1: inside = ny <= 62; ++ny; break;
        case 2: inside = nx > 0; --nx; break;
        default: inside = nx <= 62; ++nx; break;
        }
        // The bounds test comes first because GetPixel doesn't check its coordinates. Each pixel
        // is entered at most once, so the depth can't exceed 64 * 64 = 4096, well below the
        // budget.
        if (!inside || GetPixel(pixels, nx, ny) != old_colour || depth >= EMBLEM_FILL_BUDGET) continue;
        PutPixel(pixels, nx, ny, new_colour);
        g_fill_stack[depth++] = {(uint16_t)nx, (uint16_t)ny, 0};
    }
}

void emblem_shift(const uint8_t *source, uint8_t *destination, int32_t dx, int32_t dy) {
    if (!source || !destination) return;
    uint8_t copy[EMBLEM_PIXEL_BYTES];
    // Shifting in place would read pixels already overwritten, so the source is copied first.
    if (source == destination) {
        memcpy(copy, source, sizeof copy);
        source = copy;
    }
    // The mask wraps in both directions: x = 60 with dx = 10 gives 70 & 63 = 6, and x = 0 with dx
    // = -1 gives 63. Pixels leaving one edge come back at the opposite one.
    for (int32_t y = 0; y < EMBLEM_SIDE; ++y)
        for (int32_t x = 0; x < EMBLEM_SIDE; ++x)
            PutPixel(destination, (x + dx) & kLastPixel, (y + dy) & kLastPixel, GetPixel(source, x, y));
}

void emblem_compose(const uint8_t *front, uint8_t *back) {
    if (!front || !back) return;
    for (int32_t i = 0; i < EMBLEM_PIXEL_BYTES; ++i) {
        const uint8_t f = front[i];
        uint8_t b = back[i];
        // The two pixels of a byte are decided separately. Front 0x30 over back 0x12 gives 0x32:
        // the low pixel is see-through and keeps 2, the high one becomes 3.
        if (f & 0x0F) b = (uint8_t)((b & 0xF0) | (f & 0x0F));
        if (f & 0xF0) b = (uint8_t)((b & 0x0F) | (f & 0xF0));
        back[i] = b;
    }
}

int32_t emblem_layer_empty(void) {
    const uint8_t *p = EditPixels();
    for (int32_t i = 0; i < EMBLEM_PIXEL_BYTES; ++i)
        if (p[i]) return 0;
    return 1;
}

void emblem_build_custom(void) {
    EmblemRecord &out = CustomEmblemBuffers[0];
    // The whole back record is copied first, as the base; the header, the front's colours and the
    // front's pixels are then laid over it. The composition happens in the output record, so the
    // layers being edited don't change.
    memcpy(&out, E.roles[E.current_set & 1][EMBLEM_BACK], sizeof out);
    emblem_write_header(&out);
    memcpy(out.colours, FrontColours(), sizeof out.colours);
    emblem_compose(LayerPixels(E.current_set, EMBLEM_FRONT), out.pixels);
}

void emblem_write_header(EmblemRecord *record) {
    EmblemRecord &out = *record;
    out.id = kImageId;
    out.flags = kImageFlags;
    out.clut_bytes = kClutBlockBytes;
    out.clut_x = kSlotX;
    out.clut_y = kSlotClutY;
    out.clut_width = EMBLEM_COLOURS;
    out.clut_height = 1;
    out.pixel_bytes = kPixelBlockBytes;
    out.x = kSlotX;
    out.y = 0;
    out.width = 16;
    out.height = 64;
}

void emblem_rotate(void) {
    LayerOperationStart();
    const uint8_t *from = UndoPixels();
    uint8_t *to = EditPixels();
    // The top-left pixel (0, 0) goes to (63, 0), the top-right corner, and (63, 0) goes on to (63,
    // 63).
    for (int32_t y = 0; y < EMBLEM_SIDE; ++y)
        for (int32_t x = 0; x < EMBLEM_SIDE; ++x) PutPixel(to, kLastPixel - y, x, GetPixel(from, x, y));
}

void emblem_mirror(void) {
    LayerOperationStart();
    const uint8_t *from = UndoPixels();
    uint8_t *to = EditPixels();
    for (int32_t y = 0; y < EMBLEM_SIDE; ++y)
        for (int32_t x = 0; x < EMBLEM_SIDE; ++x) PutPixel(to, kLastPixel - x, y, GetPixel(from, x, y));
}

void emblem_flip(void) {
    LayerOperationStart();
    const uint8_t *from = UndoPixels();
    uint8_t *to = EditPixels();
    // Whole rows can be copied because the order of pixels within a row stays the same.
    for (int32_t y = 0; y < EMBLEM_SIDE; ++y) memcpy(to + (kLastPixel - y) * 32, from + y * 32, 32);
}

void emblem_clear(void) {
    // Refusing before the snapshot keeps the last undo step when there is nothing to clear.
    if (emblem_layer_empty()) {
        play_se(kSoundRefusal);
        return;
    }
    LayerOperationStart();
    memset(EditPixels(), 0, EMBLEM_PIXEL_BYTES);
}

void emblem_merge(void) {
    LayerOperationStart();
    // The front layer keeps its pixels; only the back changes, whichever layer is being edited.
    emblem_compose(LayerPixels(E.current_set, EMBLEM_FRONT), LayerPixels(E.current_set, EMBLEM_BACK));
}

void emblem_swap(void) {
    LayerOperationStart();
    // Only the current set's pointers change places. The other set keeps its assignment, so an
    // undo restores the former order of the layers.
    EmblemRecord **roles = E.roles[E.current_set & 1];
    EmblemRecord *front = roles[EMBLEM_FRONT];
    roles[EMBLEM_FRONT] = roles[EMBLEM_BACK];
    roles[EMBLEM_BACK] = front;
}

void emblem_undo(void) {
    E.current_set ^= 1;
    play_se(kSoundConfirm);
}

// ---- each frame ---------------------------------------------------------------------------------------------------

void emblem_brush_update(void) {
    if (E.images) memset(E.images->overlay, 0, sizeof E.images->overlay);
    if (!E.images || !PointerOnCanvas()) {
        E.brush_x = E.brush_y = E.brush_w = E.brush_h = 0;
        return;
    }
    const int32_t z = Zoom(), visible = Visible(), size = E.brush_size;
    // Half the brush's extra width in canvas units is taken off so that the square is centred on
    // the pointer. At zoom 4 and size 2 this is 2, so px = 41 gives corner (41 - 2) / 4 = 9.
    const int32_t half = ((size - 1) * z) / 2;
    const int32_t px = P.pointer_x - EMBLEM_CANVAS_X;
    const int32_t py = (P.pointer_y - EMBLEM_CANVAS_Y) >> 1;
    // The upper limit keeps the whole square in view: with 32 visible pixels and size 2, the
    // corner stops at 30.
    E.brush_x = (int16_t)Clamp((px - half) / z, 0, visible - size);
    E.brush_y = (int16_t)Clamp((py - half) / z, 0, visible - size);
    E.brush_w = E.brush_h = (int16_t)size;
    E.cursor_px = (int16_t)Clamp(px / z, 0, visible - 1);
    E.cursor_py = (int16_t)Clamp(py / z, 0, visible - 1);
}

void canvas_action(int32_t arg) {
    if (arg != 0 || !E.images) return;
    if ((P.editor_flags & EDITOR_CAPTURED) && P.capture_row != EMBLEM_CANVAS_ROW) return;
    const bool on_canvas = PointerOnCanvas();
    // The two buttons' strokes exclude each other. The main button goes first, so if both are
    // pressed in one frame and the tool starts a stroke, the alternate press is ignored.
    if (E.stroke != EMBLEM_STROKE_ALT) ToolStep(on_canvas);
    if (E.stroke != EMBLEM_STROKE_MAIN) AltStep(on_canvas);
}

void emblem_upload_views(void) {
    if (!E.images) return;
    const int32_t set = E.current_set & 1;
    uint16_t *colours = FrontColours();
    colours[0] = 0;
    // The hardware doesn't draw the texture colour 0x0000. Setting the top bit turns a black entry
    // into 0x8000, which is drawn. This changes the front record's own table, not a copy.
    for (int32_t i = 1; i < EMBLEM_COLOURS; ++i) colours[i] |= 0x8000;

    uint16_t *palette = E.images->display_palettes[set];
    memcpy(palette, colours, sizeof(uint16_t) * EMBLEM_COLOURS);
    const int32_t t = E.palette_phase & 4095;
    // rsin gives -4096..4096, so the channel runs from 0 to 8 of 31: at t = 1024 it is (4096 / 128
    // + 32) >> 3 = 8.
    const int32_t r = (rsin(t) / 128 + 32) >> 3;
    const int32_t g = (rsin((t + kGreenPhase) & 4095) / 128 + 32) >> 3;
    const int32_t b = (rsin((t + kBluePhase) & 4095) / 128 + 32) >> 3;
    palette[0] = (uint16_t)(0x8000 | r | g << 5 | b << 10);
    // A full turn is 4096, so at 32 a call the colour repeats after 128 calls.
    E.palette_phase = (t + kPhaseStep) & 4095;

    // Keeping both tables equal lets emblem_swap exchange whole records without changing the
    // colours in use.
    memcpy(E.roles[set][EMBLEM_BACK]->colours, colours, sizeof(uint16_t) * EMBLEM_COLOURS);

    RECT overlay = kOverlayRect, front = kFrontRect, back = kBackRect, table = kColourRect, shown = kPaletteRect;
    LoadImage(&overlay, E.images->overlay);
    LoadImage(&front, LayerPixels(set, EMBLEM_FRONT));
    LoadImage(&back, LayerPixels(set, EMBLEM_BACK));
    LoadImage(&table, colours);
    LoadImage(&shown, palette);
}

int32_t pointer_outside_rect(int32_t x, int32_t y, int32_t w, int32_t h) {
    return P.pointer_x < x || P.pointer_x >= x + w || P.pointer_y < y || P.pointer_y >= y + h;
}

// This only records the rectangle; the pointer's position is not changed here.
void confine_pointer(int32_t x, int32_t y, int32_t w, int32_t h) {
    P.confine[0] = (int16_t)x;
    P.confine[1] = (int16_t)y;
    P.confine[2] = (int16_t)w;
    P.confine[3] = (int16_t)h;
}

} // extern "C"
