// The game's sound layer as the rest of the game calls it: start-up and the
// per-frame step, sound banks, effects and looping sounds, engine channels,
// voice phrases, disc music and music sequences, and the sound state words.
// Levels are 0..127 unless said otherwise.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- start-up and per-frame step ---- */
void sound_init(void);             /* sound state cleared, volumes, no banks, music reset */
void sound_frame(void);            /* fades, music driver, engine and looping channels */
/* Marks the attract race's course order as not shuffled yet. */
void reset_random_play(void);

/* ---- banks ---- */
typedef struct VabFiles {
    const void *header;
    const void *body;
} VabFiles;
/* Opens a bank into slot 0..7 at the sound-RAM address and waits for its
   body; a bank that cannot be opened or transferred ends the program. */
void load_vab(const VabFiles *files, int32_t address, int32_t slot);
/* A car's engine bank: its three parts and the engine channel. */
typedef struct EngineBankFiles {
    const void *header;
    const void *body;
    const void *engine_data;
    int32_t channel;
} EngineBankFiles;
void snd_load_car_bank(const EngineBankFiles *files);   /* channel 0 or 1 */
void comcar_sound_load(const EngineBankFiles *files);   /* channels 2 and 3 */
void sound_free_race_banks(void);

/* ---- effects and loops ---- */
void play_se(int32_t n);           /* 0 cursor, 1 confirm, 2 cancel, 3 page or skip, 4 refused */
void play_se_offset(int32_t n);    /* n counted from the third effect bank */
void play_se_pan(int32_t n, int32_t level, int32_t pan, int32_t pair);
void set_loop_level(int32_t n, int32_t left, int32_t right);
void set_stereo_loop_level(int32_t player, int32_t left, int32_t right);
/* Looping tyre sound of slot 0 or 1: mode 0 off, 1..3 the slot table's row. */
void set_pitch_loop_slot(int32_t mode, int32_t pitch, int32_t level, int32_t slot);
void sound_scene_loop(int32_t program, int32_t pitch, int32_t level, int32_t pan);
void set_reverb_depth(int32_t depth);
void sound_reverb_off(void);
void set_channel_mode(int32_t mono);
/* Fades effects and disc music to level (0..128) over frames; a fade that
   ends, or level 0 with frames below 2, stops all sound. */
void sound_fade(int32_t level, int32_t frames);
void sound_all_off(void);

/* ---- engines and race sounds ---- */
void sound_race_setup(void);
void sound_race_start_engines(void);
void snd_engine_start(void);
void snd_channel_set_engine(int32_t speed, int32_t row, int32_t channel);
void snd_channel_mute(int32_t channel, int32_t on);
/* Queues voice phrase n; 0, or -1 when it does not fit. */
int32_t sound_voice_queue(int32_t phrase, int32_t restart);
/* Race voice cues already queued this race (countdown 1, 2, 4, 8, 0x10; final lap 0x100). */
extern uint32_t RaceVoiceFlags;

/* ---- music ---- */
void cd_music_init(void);
void cd_music_select(int32_t row, int32_t track);
void cd_music_play(int32_t repeat);
void cd_music_fade(int32_t level, int32_t frames);
void cd_music_level(int32_t level);
/* The music driver's position while a track plays, else -1. */
int32_t cd_music_position(void);
void seq_start(int32_t n);
void seq_silence(void);
void seq_fade_to(int32_t level, int32_t frames);
void seq_set_level(int32_t level);
/* Cancels a running fade of the music sequence and keeps its level. */
void reset_music_fade(void);
void select_demo_music(void);
void select_replay_music(void);

/* ---- state ---- */
/* The sound layer's state words that the game's screens and races use. */
typedef struct SoundState {
    int32_t track_number;          /* race loading screen's music: 0 random play, 1..16 a track */
    int32_t track_count;
    int32_t chosen_track;
    int32_t two_player;            /* two-car modes */
    int32_t race_bank_count;       /* the race's engine-sound plan */
    int32_t engine_flag;
    int32_t engine_sets[3];
    int32_t rival_cue_flags[11];   /* per computer car number */
    int32_t rival_leader_flag;
    int32_t rival_picks[2];        /* the last two random choices */
    int32_t rival_cue_timer;
    int32_t engine_speed[4];       /* per engine channel */
    int32_t engine_row[4];
    int16_t effect_level;          /* 128 when no fade runs */
    /* The library's ids of the banks in the eight bank slots (-1 none): 0
       and 1 the menus' effect banks, 2 and 3 the music sequences' banks, 4
       the voices, 5 and 6 the engines, 7 the third effect bank. */
    int16_t bank_ids[8];
    int32_t seq_access_id;         /* the open music sequence; -1 none */
    const void *seq_data[2];       /* music sequence data of BGM numbers 0 and 1, set by the loaders */
    int32_t bgm_number;            /* the current BGM number; -1 none */
} SoundState;
extern SoundState SoundRecord;

#ifdef __cplusplus
}
#endif
