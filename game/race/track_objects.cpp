// Track objects (see the header).
#include "game/race/track_objects.h"

extern "C" {
uint32_t track_object_count;
const track_object *track_objects;
track_object_state *track_object_states;
const uint8_t *track_object_keys;
int32_t track_object_key_count;
}
