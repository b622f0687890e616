// Stand-in for the game's 3D view record (see the header): the normal view.
#include "game/view_record_minimal.h"

view_record_t view_record = {0, 320};
