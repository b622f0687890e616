// The emblem editor's jobs and screen: the three set-up frames, the
// entrance with its sliding backdrop panels, the editor's frame, and the
// drawing of the panels, the canvas, the preview and the pointer.
#include "game/modes/garage/emblem_screen.h"

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/work_memory.h"
#include "game/modes/garage/emblem_data.h"
#include "game/modes/garage/emblem_pointer.h"
#include "game/modes/garage/garage_state.h"
#include "game/ui/area_window.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/widget.h"
#include "sdk/libgpu.h"
#include "src/nubo/libgte.h"

namespace {

EditorPointer &P = garage_state.pointer;
EmblemEditorState &E = garage_state.editor;

constexpr uint16_t kJobEntrance = 0x0304, kJobRun = 0x0305;
constexpr int32_t kEntranceFrames = 28;
constexpr int32_t kPulseStep = 96;

// The editor's clip area and the whole screen.
constexpr int16_t kClip[4] = {12, 61, 296, 352};
constexpr int16_t kScreen[4] = {0, 0, 320, 480};

// The pictures' texture page (4-bit at VRAM x 768) and their CLUTs: the
// display palette (colour 0 the cycling colour) and the colour table
// (colour 0 see-through).
constexpr int32_t kPictureX = 768;
constexpr int32_t kDisplayClutX = 784, kTableClutX = 768, kClutY = 66;
constexpr int32_t kBackU = 3, kFrontU = 71, kOverlayU = 139, kFirstV = 1;

// The icon sheet: 4-bit page at VRAM (704, 0).
constexpr int32_t kIconPageX = 704, kIconPageY = 0;

// The backdrop panels: frames, start and end points.
struct Panel {
    int16_t first, last;
    int16_t from[2], to[2];
};
constexpr Panel kPanels[5] = {
    {0, 12, {12, 411}, {227, 411}},   // white rule, left
    {0, 12, {232, 411}, {307, 411}},  // white rule, right
    {16, 28, {13, 413}, {13, 63}},    // the canvas's orange panel
    {16, 28, {227, 563}, {227, 213}}, // the layer highlight
    {16, 28, {233, 413}, {233, 63}},  // the grey side panel
};
constexpr uint8_t kOrange[3] = {240, 122, 20}, kGrey[3] = {74, 74, 74};
constexpr int32_t kBackLayerDrop = 80;

// Canvas quads per zoom 2, 4, 8, 16: x, y, w, h and texels across.
struct CanvasQuad {
    int16_t x, y, w, h, texels;
};
constexpr CanvasQuad kCanvasQuads[4] = {
    {81, 69, 133, 265, 67}, {80, 67, 137, 273, 35}, {78, 63, 145, 289, 19}, {74, 55, 161, 321, 11},
};

P_TAG *Slot(int32_t offset) { return prim2d_slot(EMBLEM_OT_BASE + offset); }

void Area(int32_t slot, const int16_t r[4]) {
    prim_cursor = (uint8_t *)add_area(Slot(slot), prim_cursor, r[0], r[1], r[2], r[3]);
}

void Tile(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t c[3]) {
    if (w <= 0 || h <= 0) return;
    prim_cursor = (uint8_t *)add_tile(Slot(slot), prim_cursor, x, y, w, h, c[0], c[1], c[2]);
}

// A frame 1 pixel wide and 2 lines tall along the inside of the rectangle.
void Outline(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t c[3]) {
    Tile(slot, x, y, w, 2, c);
    Tile(slot, x, y + h - 2, w, 2, c);
    Tile(slot, x, y + 2, 1, h - 4, c);
    Tile(slot, x + w - 1, y + 2, 1, h - 4, c);
}

constexpr uint8_t kWhite[3] = {255, 255, 255};

// A textured quad of the pictures' page: (x, y) w by h from texel (u, v),
// `across` by `down` texels.
void PictureQuad(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v, int32_t across,
                 int32_t down, int32_t clut_x) {
    POLY_FT4 *q = (POLY_FT4 *)prim_alloc(sizeof(POLY_FT4));
    if (!q) return;
    setlen(q, 9);
    q->r0 = q->g0 = q->b0 = 128;
    q->code = 0x2D; // textured, opaque, as stored
    const int32_t x1 = x + w - 1, y1 = y + h - 1, u1 = u + across - 1, v1 = v + down - 1;
    setXY4(q, x, y, x1, y, x, y1, x1, y1);
    setUV4(q, u, v, u1, v, u, v1, u1, v1);
    q->clut = GetClut(clut_x, kClutY);
    q->tpage = GetTPage(0, 0, kPictureX, 0);
    q->pad1 = q->pad2 = 0;
    AddPrim(Slot(slot), q);
}

int32_t Interpolate(int32_t from, int32_t to, int32_t t) { return from + (to - from) * t / 4096; }

int32_t ZoomIndex(int32_t z) { return z >= 16 ? 3 : z >= 8 ? 2 : z >= 4 ? 1 : 0; }

} // namespace

extern "C" {

uint16_t editor_icon_index[EDITOR_ICONS];

void editor_tile(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
    const uint8_t c[3] = {(uint8_t)r, (uint8_t)g, (uint8_t)b};
    Tile(slot, x, y, w, h, c);
}

void editor_outline(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
    const uint8_t c[3] = {(uint8_t)r, (uint8_t)g, (uint8_t)b};
    Outline(slot, x, y, w, h, c);
}

void editor_area(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int16_t r[4] = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    Area(slot, r);
}

void editor_picture_quad(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v,
                         int32_t across, int32_t down, int32_t display_palette) {
    PictureQuad(slot, x, y, w, h, u, v, across, down, display_palette ? kDisplayClutX : kTableClutX);
}

void editor_draw_icon(int32_t icon, int32_t x, int32_t y) {
    if (icon < 0 || icon >= EDITOR_ICONS) return;
    const EditorIcon &c = editor_icons[editor_icon_index[icon]];
    // The sheet's page is 256 texels square: an icon's cut (its place on the
    // sheet is ours, see the icon table) is kept inside the page.
    const int32_t w = c.w > 256 ? 256 : c.w, h = c.h > 256 ? 256 : c.h;
    const int32_t u = c.u + w > 256 ? 256 - w : c.u, v = c.v + h > 256 ? 256 - h : c.v;
    const int32_t page = GetTPage(0, c.flags & 1, kIconPageX, kIconPageY);
    prim_cursor = (uint8_t *)add_sprite_page(Slot(c.slot), prim_cursor, x, y, w, h, u, v, page, c.clut,
                                             c.flags & 1, 128);
}

void editor_draw_panels(int32_t frame) {
    if (P.dialog_flags) return;
    int32_t at[5][2];
    bool shown[5];
    for (int i = 0; i < 5; ++i) {
        const Panel &p = kPanels[i];
        shown[i] = frame >= p.first;
        const int32_t t = frame >= p.last ? 4096 : shown[i] ? (frame - p.first) * 4096 / (p.last - p.first) : 0;
        at[i][0] = Interpolate(p.from[0], p.to[0], t);
        at[i][1] = Interpolate(p.from[1], p.to[1], t);
    }
    // The rules.
    for (int i = 0; i < 2; ++i)
        if (shown[i]) Tile(EMBLEM_OT_RULES, kPanels[i].from[0], 411, at[i][0] - kPanels[i].from[0], 2, kWhite);
    // Grey, orange and the layer highlight: outlines over their fill.
    struct Box {
        int panel, w, h;
        const uint8_t *colour;
    } boxes[] = {{4, 74, 348, kGrey}, {2, 214, 348, kOrange}, {3, 45, 68, kOrange}};
    for (const Box &b : boxes) {
        if (!shown[b.panel]) continue;
        const int32_t x = at[b.panel][0];
        const int32_t y = at[b.panel][1] + (b.panel == 3 && E.edit_layer == EMBLEM_BACK ? kBackLayerDrop : 0);
        Outline(EMBLEM_OT_PANELS, x - 1, y - 2, b.w + 2, b.h + 4, kWhite);
        Tile(EMBLEM_OT_PANELS, x, y, b.w, b.h, b.colour);
    }
}

void editor_draw_clip(void) {
    Area(EMBLEM_OT_CLIP, kClip);
}

void editor_draw_canvas(void) {
    // Linked front to back into one entry: the last linked is drawn first.
    const int32_t s = EMBLEM_OT_CANVAS;
    Area(s, kClip);
    const int32_t z = E.zoom;
    if (!(P.editor_flags & (EDITOR_GLIDING | EDITOR_PARKED)) && E.brush_w > 0 && E.brush_h > 0) {
        const uint8_t green[3] = {0, P.pulse_green, 0};
        if (E.tool == EMBLEM_TOOL_PEN || E.tool == EMBLEM_TOOL_LINE || E.tool == EMBLEM_TOOL_ERASER || E.alt_mode == 1)
            Outline(s, 82 + E.brush_x * z, 71 + 2 * E.brush_y * z, E.brush_w * z, 2 * E.brush_h * z, green);
        else
            Outline(s, 82 + E.cursor_px * z, 71 + 2 * E.cursor_py * z, z, 2 * z, green);
    }
    const CanvasQuad &q = kCanvasQuads[ZoomIndex(z)];
    const int32_t down = q.texels;
    const bool back = E.edit_layer == EMBLEM_BACK;
    if (!back) PictureQuad(s, q.x, q.y, q.w, q.h, E.scroll_x + kOverlayU, E.scroll_y + kFirstV, q.texels, down, kTableClutX);
    PictureQuad(s, q.x, q.y, q.w, q.h, E.scroll_x + kFrontU, E.scroll_y + kFirstV, q.texels, down, kTableClutX);
    if (back) PictureQuad(s, q.x, q.y, q.w, q.h, E.scroll_x + kOverlayU, E.scroll_y + kFirstV, q.texels, down, kTableClutX);
    PictureQuad(s, q.x, q.y, q.w, q.h, E.scroll_x + kBackU, E.scroll_y + kFirstV, q.texels, down, kDisplayClutX);
    const int16_t canvas[4] = {EMBLEM_CANVAS_X, EMBLEM_CANVAS_Y, EMBLEM_CANVAS_W, EMBLEM_CANVAS_H};
    Area(s, canvas);
    Outline(s, 81, 69, 130, 260, kWhite);
}

void editor_draw_preview(void) {
    const int32_t s = EMBLEM_OT_PREVIEW;
    const int32_t v = 64 / (E.zoom / 2 > 0 ? E.zoom / 2 : 1);
    const uint8_t green[3] = {0, P.pulse_green, 0};
    Outline(s, 237 + E.scroll_x, 71 + 2 * E.scroll_y, v, 2 * v, green);
    Area(s, kClip);
    PictureQuad(s, 236, 69, 66, 132, 71, 1, 66, 66, kTableClutX);
    PictureQuad(s, 236, 69, 66, 132, 3, 1, 66, 66, kDisplayClutX);
    const int16_t view[4] = {237, 71, 64, 128};
    Area(s, view);
    Outline(s, 236, 69, 66, 132, kWhite);
}

void editor_draw_pointer(void) {
    if (P.editor_flags & EDITOR_MODAL) return;
    editor_draw_icon(P.pointer_symbol ? 1 : 0, P.pointer_x, P.pointer_y);
    Area(EMBLEM_OT_POINTER_CLIP, kScreen);
}

void editor_reset(void) {
    P.free_x = P.pointer_x = 47;
    P.free_y = P.pointer_y = 77;
    confine_pointer(13, 63, 294, 346);
    P.editor_flags = 0;
    P.button_flags = 0x30;
    P.capture_row = 0;
    P.glide_progress = 0;
    P.fade_count = -1;
    P.entrance_frame = 0;
    P.dialog_flags = 0;
    P.pointer_symbol = 0;
}

void editor_dialog_setup(void) {
    init_area_window(0, 12, 304, 296, 88, 0, 0);
    init_widget(0, 140, 136, 68, 32, WIDGET_START, 0, 1, 0, 104);
    init_widget(1, 140, 176, 68, 32, WIDGET_START, 0, 1, 0, 105);
}

void garage_paint_init(void) {
    switch (P.setup_step) {
    case 0:
        for (int32_t i = 0; i < EDITOR_ICONS; ++i) {
            const int32_t n = editor_icons[i].icon;
            if (n >= 0 && n < EDITOR_ICONS) editor_icon_index[n] = (uint16_t)i;
        }
        panel_run(-1);
        editor_nav_reset();
        editor_reset();
        emblem_images_init();
        P.setup_step = 1;
        break;
    case 1:
        emblem_images_read_slot();
        P.setup_step = 2;
        break;
    default:
        emblem_images_settle();
        clear_screen_state();
        editor_dialog_setup();
        P.setup_step = 0;
        enter_job(kJobEntrance);
        break;
    }
}

void garage_edit_enter(void) {
    editor_draw_panels(P.entrance_frame);
    editor_draw_clip();
    emblem_frame_end();
    if (++P.entrance_frame > kEntranceFrames - 1) enter_job(kJobRun);
}

void garage_update_canvas(void) {
    emblem_edit_time_step();
    ++ScreenFrame;
    P.pulse_green = (uint8_t)(rsin(P.pulse_phase) / 64 - 65);
    P.pulse_phase = (P.pulse_phase + kPulseStep) % 4096;
    editor_pointer_input();
    panel_run(0);
    editor_draw_pointer();
    editor_draw_panels(P.entrance_frame);
    editor_draw_clip();
    emblem_frame_end();
    emblem_upload_views();
    emblem_publish_work();
}

} // extern "C"
