// Course items (see the header).
#include "game/render3d/course_items.h"

extern "C" {
const uint8_t *course_object_lists[5];
}
