// Stand-ins for the engine channels with the positional car sounds and for
// the disc music and music sequences, until their own modules exist. The
// engine calls only keep the channels' flags and engine words (no bank is
// loaded and no engine sounds); the positional calls do nothing; the music
// driver plays nothing and reports no track (-1), and no sequence opens.
#include "game/sound/sound.h"

extern "C" {

// ---- engine channels and positional car sounds ----

void snd_load_car_bank(const EngineBankFiles *) {}
void comcar_sound_load(const EngineBankFiles *) {}

static EngineChannel *Channel(int32_t channel) {
    return channel >= 0 && channel < ENGINE_CHANNELS ? &SoundRecord.channels[channel] : nullptr;
}

void snd_engine_start(void) {
    SoundRecord.channels[0].flags = ENGINE_CHANNEL_ACTIVE;
    if (SoundRecord.two_player) SoundRecord.channels[1].flags = ENGINE_CHANNEL_ACTIVE;
}
void snd_engine_channel_frame(int32_t) {}
void snd_channel_key_off(int32_t channel) {
    if (EngineChannel *c = Channel(channel)) c->flags = 0;
}
void snd_channel_set_engine(int32_t speed, int32_t row, int32_t channel) {
    if (EngineChannel *c = Channel(channel)) {
        c->engine_speed = speed;
        c->tone_row = row;
    }
}
void snd_channel_mute(int32_t channel, int32_t on) {
    if (EngineChannel *c = Channel(channel))
        c->flags = on ? (c->flags | ENGINE_CHANNEL_MUTED) : (c->flags & ~ENGINE_CHANNEL_MUTED);
}
void car_slots_reset(int32_t, int32_t) {}
void sound_car_slots_frame(void) {}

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
