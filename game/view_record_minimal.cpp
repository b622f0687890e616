// Stand-in for the game's 3D view record (see the header): the normal view,
// which a reset keeps.
#include "game/view_record_minimal.h"

view_record_t view_record = {0, 320};

extern "C" view_record_t *setup_draw_context(int32_t) {
    view_record = view_record_t{0, 320};
    return &view_record;
}
