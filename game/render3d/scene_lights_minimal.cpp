// Stand-in for the race scene's lighting set-up until the lighting and fog
// exist: only the view's detail level is set (6 with the extended drawing,
// else 5). Delete this file when the scene lights land.
#include "game/game_globals.h"
#include "game/render3d/lighting.h"
#include "game/render3d/view_record.h"

enum { DETAIL_RACE = 5, DETAIL_RACE_EXTENDED = 6 };

extern "C" void setup_scene_lights(void) {
    view_record.detail_level = draw_distance_extended ? DETAIL_RACE_EXTENDED : DETAIL_RACE;
}
