// The emblem editor's jobs and screen: set-up, entrance and the editor's
// frame; the backdrop panels, the canvas, the preview, the pointer and the
// editor's icons, each drawn into its own ordering-table entries so that the
// screen is built back to front.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Ordering-table entries of the editor's groups, offsets added to
   EMBLEM_OT_BASE. Our own choice: a higher entry is drawn earlier, so the
   groups are spaced from back (the clip area) to front (the pointer), and
   within a group the packets are linked front first. */
enum {
    EMBLEM_OT_BASE = 128,
    EMBLEM_OT_CLIP = 90,
    EMBLEM_OT_PANELS = 80,       /* grey, orange panels and the layer highlight */
    EMBLEM_OT_RULES = 70,
    EMBLEM_OT_BARS = 60,         /* scroll bars and colour sliders */
    EMBLEM_OT_BUTTONS = 50,      /* buttons, digits and palette swatches */
    EMBLEM_OT_MARKER = 40,       /* colour marker, colour frame and knobs */
    EMBLEM_OT_THUMBNAILS = 30,
    EMBLEM_OT_PREVIEW = 20,
    EMBLEM_OT_CANVAS = 10,
    EMBLEM_OT_POINTER_CLIP = 1,
    EMBLEM_OT_POINTER = 0,
    EDITOR_ICONS = 72,
};

/* An icon of the garage's icon sheet (4-bit page at VRAM (704, 0)). */
typedef struct EditorIcon {
    int32_t slot;               /* ordering-table offset, added to EMBLEM_OT_BASE */
    int16_t w, h;
    uint8_t u, v;
    uint16_t clut;
    int32_t icon;               /* its number */
    int32_t flags;              /* bit 0 semi-transparent */
} EditorIcon;

extern const EditorIcon editor_icons[EDITOR_ICONS];
/* Record of each icon number, built at set-up. */
extern uint16_t editor_icon_index[EDITOR_ICONS];

/* The editor's packets at ordering-table offset `slot` (added to
   EMBLEM_OT_BASE): a tile; a frame 1 pixel wide and 2 lines tall along the
   inside of the rectangle; a drawing-area change; a textured quad of the
   pictures' page, `across` by `down` texels from (u, v), with the display
   palette or the colour table. */
void editor_tile(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b);
void editor_outline(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b);
void editor_area(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h);
void editor_picture_quad(int32_t slot, int32_t x, int32_t y, int32_t w, int32_t h, int32_t u, int32_t v,
                         int32_t across, int32_t down, int32_t display_palette);
/* Icon `icon` with its top-left corner at (x, y). */
void editor_draw_icon(int32_t icon, int32_t x, int32_t y);
/* The backdrop panels at entrance frame `frame` (nothing while a dialog
   shows). */
void editor_draw_panels(int32_t frame);
/* The editor's clip area (12, 61, 296, 352). */
void editor_draw_clip(void);
/* The canvas row's drawing: frame, layers, stroke overlay, brush outline. */
void editor_draw_canvas(void);
/* The preview row's drawing: both layers whole, the view's outline. */
void editor_draw_preview(void);
/* The pointer's icon unless modal, after a whole-screen clip. */
void editor_draw_pointer(void);
/* The interaction state of a new session. */
void editor_reset(void);
/* The dialog's area window and its two choice widgets, prepared. */
void editor_dialog_setup(void);

/* The tool panel: -1 indexes it, 0 runs the frame's actions and drawing. */
void panel_run(int32_t arg);
/* The end of each editor frame: fade, dialog, button guide, menu frame. */
void emblem_frame_end(void);
/* The current set's front and back records (with an editor picture's
   header) and the editing time published as the work file that the card
   layer saves. */
void emblem_publish_work(void);
/* An editing time in frames as the work-file list shows it: "hh:mm" at the
   release's video rate, at most "99:59"; "--:--" when negative. */
void emblem_work_time(int32_t frames, char out[6]);

#ifdef __cplusplus
}
#endif
