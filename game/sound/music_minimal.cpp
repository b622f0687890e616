// Stand-ins for the disc music driver and the music sequences, until their
// own module exists: the music driver plays nothing and reports no track
// (-1), and no sequence opens.
#include "game/sound/sound.h"

extern "C" {

// ---- disc music and music sequences ----

void cd_music_init(void) {}
void cd_music_find_file(void) {}
void cd_music_driver(void) {}
void cd_music_select(int32_t, int32_t) {}
void cd_music_play(int32_t) {}
void cd_music_fade(int32_t, int32_t) {}
void cd_music_stop(void) {}
void cd_music_pause_toggle(void) {}
void cd_music_level(int32_t) {}
int32_t cd_music_position(void) { return -1; }
void seq_start(int32_t) {}
void seq_silence(void) {}
void seq_fade_to(int32_t, int32_t) {}
void seq_set_level(int32_t) {}
void seq_fade_step(void) {}
void seq_beat_step(void) {}
void reset_music_fade(void) {}
void select_demo_music(void) {}
void select_replay_music(void) {}

}
