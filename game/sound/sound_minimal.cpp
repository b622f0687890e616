// Stand-in for the game's sound layer until it exists: no bank is loaded, no
// sound plays and no music runs. Every operation keeps to the least its
// callers rely on: the phrase queue accepts (0), the music driver reports no
// track (-1), a bank load never fails and no bank or sequence is open.
// Delete this file when the sound layer lands (each part with its own
// module).
#include "game/sound/sound.h"

extern "C" {

uint32_t RaceVoiceFlags;

static SoundState NoBanks(void) {
    SoundState s{};
    for (int16_t &id : s.bank_ids) id = -1;
    s.seq_access_id = -1;
    return s;
}
SoundState SoundRecord = NoBanks();

void sound_init(void) { SoundRecord = NoBanks(); }
void sound_frame(void) {}
void reset_random_play(void) {}

void load_vab(const VabFiles *, int32_t, int32_t) {}
void snd_load_car_bank(const EngineBankFiles *) {}
void comcar_sound_load(const EngineBankFiles *) {}
void sound_free_race_banks(void) {}

void play_se(int32_t) {}
void play_se_offset(int32_t) {}
void play_se_pan(int32_t, int32_t, int32_t, int32_t) {}
void set_loop_level(int32_t, int32_t, int32_t) {}
void set_stereo_loop_level(int32_t, int32_t, int32_t) {}
void set_pitch_loop_slot(int32_t, int32_t, int32_t, int32_t) {}
void sound_scene_loop(int32_t, int32_t, int32_t, int32_t) {}
void set_reverb_depth(int32_t) {}
void sound_reverb_off(void) {}
void set_channel_mode(int32_t) {}
void sound_fade(int32_t, int32_t) {}
void sound_all_off(void) {}

void sound_race_setup(void) {}
void sound_race_start_engines(void) {}
void snd_engine_start(void) {}
void snd_channel_set_engine(int32_t, int32_t, int32_t) {}
void snd_channel_mute(int32_t, int32_t) {}
int32_t sound_voice_queue(int32_t, int32_t) { return 0; }

void cd_music_init(void) {}
void cd_music_select(int32_t, int32_t) {}
void cd_music_play(int32_t) {}
void cd_music_fade(int32_t, int32_t) {}
void cd_music_level(int32_t) {}
int32_t cd_music_position(void) { return -1; }
void seq_start(int32_t) {}
void seq_silence(void) {}
void seq_fade_to(int32_t, int32_t) {}
void seq_set_level(int32_t) {}
void reset_music_fade(void) {}
void select_demo_music(void) {}
void select_replay_music(void) {}

}
