// Stand-in for the emblem editor's tool panel and frame end until they
// exist: the panel is the canvas row alone (with the preview drawn), so the
// tools paint; the frame end runs the fade, the button guide and the menu
// frame; the work file is not published.
#include "game/modes/garage/emblem_screen.h"

#include "game/core/frame_loop.h"
#include "game/modes/garage/emblem_image.h"
#include "game/modes/garage/garage_state.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"

extern "C" {

void panel_run(int32_t arg) {
    if (arg != 0) return;
    EditorPointer &P = garage_state.pointer;
    const bool moving = (P.editor_flags & EDITOR_GLIDING) ||
                        ((P.editor_flags & EDITOR_PARKED) && P.glide_progress < 4096);
    emblem_brush_update();
    if (!moving) canvas_action(0);
    if (P.dialog_flags) return;
    editor_draw_preview();
    editor_draw_canvas();
}

void emblem_frame_end(void) {
    EditorPointer &P = garage_state.pointer;
    if (P.fade_count >= 0) {
        if (P.fade_count > 0) --P.fade_count;
        prim_cursor = (uint8_t *)add_screen_fade(cur_ot, (64 - P.fade_count) * 4, 0x45);
    }
    const int32_t a = P.fade_count < 0 && ((P.dialog_flags & 3) == 0 || (P.dialog_flags & 4));
    const int32_t b = P.fade_count < 0 && (P.dialog_flags & 4) && (P.dialog_flags & 3);
    set_menu_guide(a, b, 0);
    update_ui_frame(0x1004E);
}

void emblem_publish_work(void) {}

} // extern "C"
