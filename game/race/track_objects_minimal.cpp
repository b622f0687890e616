// Stand-in for the track objects' simulation until it exists: the race
// start's clear does nothing. Delete this file when the simulation lands.
#include "game/race/track_objects.h"

extern "C" void clear_track_objects(int32_t) {}
