// The game's sound layer as the rest of the game calls it: start-up and the
// per-frame step, sound banks, effects and looping sounds, engine channels,
// voice phrases, disc music and music sequences, and the sound state record.
// Voice levels are 0..127; the effect level is 0..128 (128 = full).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the sound state record ---- */

enum {
    SOUND_BANK_SLOTS = 8,
    /* The bank slots. */
    BANK_EFFECTS_1 = 0,
    BANK_EFFECTS_2 = 1,
    BANK_BGM_0 = 2,
    BANK_BGM_1 = 3,
    BANK_VOICES = 4,
    BANK_ENGINE_0 = 5,  /* engine channel 0 */
    BANK_ENGINE_1 = 6,  /* engine channel 1, or the computer cars' channels 2 and 3 */
    BANK_EFFECTS_3 = 7,
    ENGINE_CHANNELS = 4,
    ENGINE_DATA_BYTES = 1468,
    CAR_SOUND_SLOTS = 4,
    PHRASE_QUEUE_ENTRIES = 8, /* at most 7 programs and the end mark */
    PHRASE_COUNT = 25,
    RIVAL_CUE_CARS = 7,
};

/* EngineChannel flags. */
#define ENGINE_CHANNEL_ACTIVE 0x1
#define ENGINE_CHANNEL_MUTED 0x4

/* One audible car engine: 3 or 4 voices of the car's bank. */
typedef struct EngineChannel {
    int32_t flags;
    int32_t bank;            /* the library's bank id; -1 none */
    int32_t first_voice;
    int32_t voice_count;
    int32_t engine_speed;    /* written every frame by snd_channel_set_engine */
    int32_t tone_row;
    int32_t previous_row;
    int16_t level;
    int16_t scale;           /* 128 = 1.0; the positional volume */
    int16_t pan;             /* 0..127, 64 centre */
    int16_t note;            /* key-on note (60) and its fine part */
    int16_t fine;
    int16_t spare;
    int32_t front_back;      /* 0..127 */
    int32_t distance_change; /* from the positional layer */
    uint8_t engine_data[ENGINE_DATA_BYTES];
    int16_t note_offset[2][5];
    uint16_t pitch_scale[2][5];
} EngineChannel;

/* A car whose engine is placed around the listener. */
typedef struct CarSoundSlot {
    int32_t source;          /* 0 the player cars, 1 the computer cars */
    int16_t car;             /* -1 none */
    int16_t changed;
    int32_t distance;
    int32_t previous_distance;
    int32_t distance_change;
    int16_t pan;             /* 0..127 */
    int16_t volume;          /* 0..128 */
    int32_t front_back;      /* 0..127 */
} CarSoundSlot;

/* The positional car sounds. */
typedef struct CarSoundState {
    int32_t enabled;
    int16_t mode;            /* 0 race, 1 replay */
    int16_t two_player;
    int32_t listener_x, listener_y, listener_z;
    int16_t listener_angles[3];
    int16_t spare;
    int32_t listener_course;
    int32_t start_mute;
    CarSoundSlot slots[CAR_SOUND_SLOTS];
} CarSoundState;

/* A pitched tyre sound: slot 0 on voice 12, slot 1 on voice 13. */
typedef struct PitchLoopSlot {
    int32_t bank;            /* effect bank 2's id */
    int32_t voice;
    int32_t mode;            /* 0 off, 1..3 the gain row */
    int32_t previous_mode;
    int32_t pitch;           /* bits 0-6 fine, the rest the note */
    int32_t level;           /* 0..127 */
    int32_t channel;         /* slot 1: the engine channel its pan comes from */
} PitchLoopSlot;

/* A looping effect: program 7 of effect bank 2 on one voice. */
typedef struct LoopEffect {
    int32_t enabled;
    int32_t keyed;
    int32_t bank;
    int32_t voice;
    int16_t left;
    int16_t right;
} LoopEffect;

/* The stereo loop: two tones of effect bank 1 on voices 8 and 9. */
typedef struct StereoLoop {
    int16_t levels[2][2];    /* [player][left, right] */
    int32_t keyed;
    int32_t program;
} StereoLoop;

/* Spoken phrases waiting for voices 4 and 5. */
typedef struct PhraseQueue {
    int32_t selector;        /* phrase table 0 or 1, set by the game-mode set-up */
    int32_t active;
    int32_t length;
    int32_t read;
    int32_t no_wait;         /* the first entry cuts in */
    int16_t left;
    int16_t right;
    int16_t entries[PHRASE_QUEUE_ENTRIES]; /* programs of the voice bank; -1 ends them */
} PhraseQueue;

/* The positional scene sound: effect bank 2 on voice 6 (voice 7 mirrors it). */
typedef struct SceneSound {
    int16_t left;
    int16_t right;
    int32_t pitch;           /* note x 128 + fine */
    int32_t keyed;
    int32_t program;
} SceneSound;

/* The beat flags a music raises for the frame on which a beat falls, and
   the count they follow. */
typedef struct MusicBeat {
    int16_t beat;            /* 1 on a beat frame */
    int16_t second;          /* sequences: an odd count; disc music: count + phase even */
    int16_t third;           /* sequences: count mod 4 is 1 (a bar); disc music: count + phase mod 4 is 0 */
    int16_t last_mark;       /* sequences: the last marker value */
    int32_t count;           /* sequences: markers below 100, 0..399,999 */
    int32_t previous;        /* the count of the frame before */
    int32_t period;          /* frames of a beat */
    int32_t rate;            /* disc music: count = (beat word + 10) x rate / 600,000 */
    int32_t phase;
} MusicBeat;

/* The disc music: the tracks of "\Q9.STR;1" as XA channels. An entry's
   first word holds the sector offset from the file's start (bits 0-27) and
   the channel (bits 28-31), its second the length in units of 8 sectors. */
typedef struct XaTrackEntry {
    uint32_t where;
    uint32_t length;
} XaTrackEntry;

enum {
    XA_TRACKS = 40,          /* 0-37 music, 38 and 39 the movies */
    XA_BEAT_TRACKS = 24,     /* entries with beat parameters */
    XA_INDEX_ROWS = 2,
};

/* A row of the music index: the stream file's first sector and its table
   (none: the row selects nothing). Row 0 is found at start-up; row 1 stays
   empty. */
typedef struct XaIndexRow {
    int32_t base;
    const XaTrackEntry *table;
} XaIndexRow;
extern XaIndexRow xa_index[XA_INDEX_ROWS];

/* Disc music driver states and play states. */
enum {
    XA_IDLE = -1, XA_PLAY = 1, XA_PAUSE = 2, XA_RESUME = 3, XA_STOP = 4, XA_REPEAT = 5, XA_SET_CHANNEL = 6,
    XA_STOPPED = -1, XA_SEEKING = 0, XA_PLAYING = 1, XA_PAUSED = 2, XA_STOPPING = 4,
    XA_DEFER_PAUSE = 1, XA_DEFER_STOP = 2,
    XA_MAX_RETRIES = 32,
};

typedef struct XaMusicState {
    uint8_t mode;            /* CdlSetmode: double speed, XA-ADPCM, XA filter (0xC8) */
    uint8_t status;          /* the drive status and result bytes of the last poll */
    uint8_t result[8];
    uint8_t spare[2];
    int32_t seek_target;     /* absolute sector; -1 no seek pending */
    int32_t last_seek;
    int32_t channel;         /* the channel the seek sets */
    int32_t seek_step;       /* 0..3 */
    int32_t error_flag;
    int32_t error_code;      /* -1 seek, -2 read, -3 filter failed on an open shell */
    int32_t track_start;
    int32_t position;        /* absolute sector of the last position poll */
    int32_t previous_position;
    int32_t track_end;
    int32_t pause_position;
    int32_t playing_channel;
    int32_t stopped_status;  /* the play status before the last stop */
    int32_t retries;         /* play starts that never reached the reading state, 0..32 */
    int32_t deferred;        /* XA_DEFER_PAUSE or XA_DEFER_STOP, acted on once the driver is idle */
    int32_t was_playing;
    int32_t play_requested;
    int32_t repeat;
    int16_t track_level;
    int16_t level;           /* 0..255 */
    int16_t fade_length;
    int16_t fade_step;
    int16_t fade_target;
    int16_t fade_start;
    int16_t saved_level;     /* the level when paused */
    int16_t spare16;
    int32_t driver_state;    /* XA_IDLE .. XA_SET_CHANNEL */
    int32_t sub_step;
    int32_t play_status;     /* XA_STOPPED .. XA_STOPPING */
    int32_t counter;         /* frames of the current wait */
    MusicBeat beat;
} XaMusicState;

typedef struct SoundState {
    int32_t silenced;        /* looping, tyre, stereo and scene sounds at volume 0 */
    int32_t master_level;    /* 128: every voice volume x level / 128 */
    int32_t race_sound;      /* 1 while race sound is set up */
    int32_t two_player;      /* the two-car modes, set by the game-mode set-up */
    int16_t effect_level;    /* 0..128; 128 when no fade runs */
    int16_t fade_length;     /* frames; 0 no fade */
    int16_t fade_step;
    int16_t fade_target;
    int16_t fade_start;
    /* The library's ids of the banks in the eight slots (BANK_*); -1 none. */
    int16_t bank_ids[SOUND_BANK_SLOTS];
    int16_t spare;
    EngineChannel channels[ENGINE_CHANNELS];
    CarSoundState car_sounds;
    PitchLoopSlot tyres[2];
    LoopEffect loops[2];
    StereoLoop stereo_loop;
    PhraseQueue phrases;
    SceneSound scene;
    /* The race engine's position cues of the computer cars: the leader
       flag, one flag per computer car number 1..7, the shared cool-down
       counter (counted down by the phrase player in grand prix) and the last
       two random choices. */
    int32_t rival_leader_flag;
    int32_t rival_cue_flags[RIVAL_CUE_CARS];
    int32_t rival_cue_timer;
    int32_t rival_picks[2];
    /* The reverb preset and depth last set. */
    int32_t reverb_preset;
    int32_t reverb_depth;
    /* Music sequences: the data of BGM numbers 0 and 1 and their lengths in
       bytes (set by the loaders), the open sequence (-1 none), the current
       BGM number (-1 none), the beats of its markers, its level (0..127) and
       the level's fade. */
    const void *seq_data[2];
    uint32_t seq_length[2];
    int32_t seq_access_id;
    int32_t bgm_number;
    MusicBeat seq_beat;
    int16_t seq_level;
    int16_t seq_fade_length;
    int16_t seq_fade_step;
    int16_t seq_fade_target;
    int16_t seq_fade_start;
    int16_t seq_spare;
    /* The race loading screen's music choice: 0 random play, 1..16 a track. */
    int32_t track_number;
    int32_t track_count;
    int32_t chosen_track;
    /* The race's engine-sound plan: bank count and three engine-sound sets. */
    int32_t race_bank_count;
    int32_t engine_sets[3];
    /* The disc music driver. */
    XaMusicState xa;
} SoundState;
extern SoundState SoundRecord;

/* ---- start-up and per-frame step ---- */
void sound_init(void);             /* boot: library start, record cleared, no banks, music reset */
void sound_frame(void);            /* fades, music, positional and engine channels, loops, phrases */
/* Marks the attract race's course order as not shuffled yet. */
void reset_random_play(void);

/* ---- whole-sound operations ---- */
/* Effect level to level (0..128) over frames; frames below 2 set it at once
   and level 0 then stops all sound. The disc music gets the same request. A
   fade that runs to its end stops all sound. */
void sound_fade(int32_t level, int32_t frames);
void sound_stop_all(void);
/* sound_fade(0, 0), both pads' vibration off, the course's mask bit off. */
void sound_all_off(void);
void sound_pause_all(void);
void sound_resume_all(void);
/* Race sound without engines; the library keeps voices 0..3. */
void sound_race_setup(void);
/* Race sound of a replay: as sound_race_setup, then the engines start. */
void sound_race_start_engines(void);
/* mode 0 race, 1 replay. */
void sound_race_reset(int32_t two_player, int32_t mode);
/* All voices off, the race's effect, voice and engine banks closed; the
   library has all 24 voices again. */
void sound_free_race_banks(void);

/* ---- banks ---- */
/* A sound bank as loaded: header and body with the bytes each may span. */
typedef struct VabFiles {
    void *header;
    const void *body;
    uint32_t header_length;
    uint32_t body_length;
    /* The pack files that brought the header and the body, for the message
       of a bad bank; 0 when not known (file 0 holds no bank). */
    int32_t header_file;
    int32_t body_file;
} VabFiles;
/* Opens a bank into slot 0..7 (closing the slot's bank first) at the
   sound-RAM address and waits for its body; a bank that cannot be opened or
   sent ends the program with status 1 and a message that names the slot and,
   when known, the file. */
void load_vab(const VabFiles *files, int32_t address, int32_t slot);
/* A car's engine bank: its three parts with their lengths and the engine
   channel. */
typedef struct EngineBankFiles {
    void *header;
    const void *body;
    const void *engine_data;
    int32_t channel;
    uint32_t header_length;
    uint32_t body_length;
    uint32_t engine_data_length;
} EngineBankFiles;
void snd_load_car_bank(const EngineBankFiles *files);   /* channel 0 or 1 */
void comcar_sound_load(const EngineBankFiles *files);   /* channels 2 and 3 */

/* ---- voices, output and reverb ---- */
/* SsUtSetVVol with both sides x master level / 128. */
void set_voice_volume(int32_t voice, int32_t left, int32_t right);
void set_channel_mode(int32_t mono);
void reverb_default(void);
void set_reverb_depth(int32_t depth);
void set_reverb(int32_t preset, int32_t depth);
void sound_reverb_off(void);
void enable_car_sounds(void);
void disable_car_sounds(void);

/* ---- effects, phrases and loops ---- */
/* Effect n: 0-29 effect bank 1, 30-59 bank 2, 60 and up bank 3. The menus
   use 0 cursor, 1 confirm, 2 cancel, 3 page or skip, 4 refused. */
void play_se(int32_t n);
void play_se_offset(int32_t n);    /* n counted from the third effect bank */
/* Level 0..127, pan 0..127; pair -1: voices the library picks, else voices
   2 x pair and 2 x pair + 1. */
void play_se_pan(int32_t n, int32_t level, int32_t pan, int32_t pair);
/* play_se with both tones keyed `pitch` 128ths of a semitone off the
   effect's note (note 60, fine 60), kept inside notes 0..127. */
void play_se_pitch(int32_t n, int32_t pitch);
/* The race-start phrases of the start sequence's frame. */
void play_start_cues(int32_t frame);
/* Queues voice phrase n (restart: cut in now); 0, or -1 when the phrase
   does not exist or does not fit. */
int32_t sound_voice_queue(int32_t phrase, int32_t restart);
void set_loop_level(int32_t n, int32_t left, int32_t right);
void set_stereo_loop_level(int32_t player, int32_t left, int32_t right);
/* Tyre sound of slot 0 or 1: mode 0 off, 1..3 the gain row. */
void set_pitch_loop_slot(int32_t mode, int32_t pitch, int32_t level, int32_t slot);
void sound_scene_loop(int32_t program, int32_t pitch, int32_t level, int32_t pan);
/* Race voice cues already queued this race (countdown 1, 2, 4, 8, 0x10; final lap 0x100). */
extern uint32_t RaceVoiceFlags;

/* ---- engines and positional car sounds ---- */
/* Engine data block layout (little-endian): 20 curves of breakpoints x0..x8
   then values y0..y8 (signed 32-bit), curve c + 10 x row belonging to tone
   row 0 or 1 with c = 2 x voice (pitch) or 2 x voice + 1 (volume); the
   programs of voices 0-4 for row 0, then row 1 (signed 16-bit); the
   full-scale engine speed and the volume scale (unsigned 16-bit, 128 =
   1.0); the computer cars' third-voice pitch offset (1/128 semitone). */
enum {
    ENGINE_CURVES = 20,
    ENGINE_CURVE_POINTS = 9,
    ENGINE_CURVE_BYTES = 72,
    ENGINE_VOICES = 5,
    ENGINE_DATA_PROGRAMS = 1440,
    ENGINE_DATA_FULL_SPEED = 1460,
    ENGINE_DATA_VOLUME_SCALE = 1462,
    ENGINE_DATA_THIRD_PITCH = 1464,
    ENGINE_SPEED_FULL = 10240,  /* the normalised engine speed at full scale */
};
/* Starts channel 0, channel 1 with two players, else channels 2 and 3 when
   the computer cars' engines are loaded. */
void snd_engine_start(void);
/* Keys the channel's voices on with its tone row's programs at note 60. */
void snd_channel_key_on(int32_t channel);
void snd_channel_key_off(int32_t channel);
/* One frame of an active channel: re-keys on a tone-row change, then each
   voice's volume and pitch from the curves, pan, level and Doppler. */
void snd_engine_channel_frame(int32_t channel);
/* Curve c (0..9) of tone row `row` of the channel's engine data at
   normalised speed x, interpolated between breakpoints. */
int32_t snd_engine_curve(int32_t c, int32_t x, int32_t row, int32_t channel);
/* The engine speed value and tone row for the coming frames. */
void snd_channel_set_engine(int32_t speed, int32_t row, int32_t channel);
void snd_channel_mute(int32_t channel, int32_t on);

/* mode 0 race, 1 replay. */
void car_slots_reset(int32_t mode, int32_t two_player);
/* The positional step of sound_frame while car sounds are enabled. */
void sound_car_slots_frame(void);
/* The two computer cars nearest the listener into slots 0 and 1 (by course
   distance, or by distance in space), and the second tyre slot. */
void car_slots_pick_nearest(int32_t by_space);
/* Distance, change, pan, front/back and volume of a slot from its car and
   the listener. */
void car_slot_position(int32_t slot);
/* Slots 0 and 1 into engine channels 2 and 3 with their cars' engines. */
void car_slots_to_channels(void);
/* Player car n's slot (2 + n) into engine channel n. */
void player_car_slot_frame(int32_t n);

/* ---- disc music ---- */
/* Full CD input, the sector callback; the driver idle and stopped at
   level 127; the sequence's BGM number -1. */
void cd_music_init(void);
/* Finds "\Q9.STR;1" and fills index row 0 with the release's table. */
void cd_music_find_file(void);
/* Once a frame from sound_frame: seeks, state steps, beat flags, the
   level's fade and the position poll. */
void cd_music_driver(void);
/* Selects track `track` (0..39) of index row `row` (0..1) and seeds the
   game's random numbers with frame_count; anything outside the index
   selects nothing. */
void cd_music_select(int32_t row, int32_t track);
/* Plays the selected track; repeat 1 starts it again at its end. */
void cd_music_play(int32_t repeat);
/* The level (0..127) to `level` over frames; frames below 2 set it at once
   and level 0 then stops the track. A fade that ends stops the track. */
void cd_music_fade(int32_t level, int32_t frames);
void cd_music_stop(void);
/* Pauses a seeking or playing track, resumes a paused one. */
void cd_music_pause_toggle(void);
/* Sets the drive's XA channel filter to channel (0..15) of the stream. */
void cd_music_set_channel(int32_t channel);
/* Asks for a seek to `sector` (from 0) with the channel filter `channel`
   (0..15); the track then starts there unless keep_start is set. The driver
   goes idle; a paused track gets its saved level back. */
void cd_music_seek(int32_t sector, int32_t channel, int32_t keep_start);
/* 1 while a seek is under way or after a drive error, else the error code
   (0). */
int32_t cd_music_busy(void);
/* The CD input volume: (level mod 256) x music volume option / 16. */
void cd_music_level(int32_t level);
/* cd_music_level when level differs from the current level, which it
   becomes. */
void cd_music_set_level(int32_t level);
/* The driver's position (absolute sector) while a track plays, else -1. */
int32_t cd_music_position(void);
/* 1 when cd_music_find_file found the music stream, else 0. */
int32_t cd_music_found(void);
/* The data-ready callback of the CD library: keeps the first 32 words of
   each data sector of the stream. */
void cd_music_sector_callback(uint8_t code, uint8_t *result);
/* The attract race's and the race replay's music, selected in row 0. */
void select_demo_music(void);
void select_replay_music(void);

/* ---- music sequences ---- */
/* Starts BGM sequence n (0 or 1) with its bank, level and beat period and
   restarts the menu backdrop for it; the playing one goes on. */
void seq_start(int32_t n);
void seq_silence(void);
/* The level to `level` over frames; frames below 2 set it at once and level
   0 then stops and closes the sequence. A fade that ends closes it. */
void seq_fade_to(int32_t level, int32_t frames);
/* Level 0..127, scaled by the music volume option. */
void seq_set_level(int32_t level);
void seq_fade_step(void);
/* The beat flags from the markers counted since the last frame. */
void seq_beat_step(void);
/* The sequencer's marker callback: values below 100 count as beats. */
void seq_mark_callback(int16_t access, int16_t separate, int16_t mark);
/* Cancels a running fade of the music sequence and keeps its level. */
void reset_music_fade(void);
/* Holds the playing sequence where it is, and lets it go on; nothing while
   none is open. */
void seq_pause(void);
void seq_resume(void);
/* The menu backdrop's script for BGM n started again from its first row. */
void run_panorama_script(int32_t n);

#ifdef __cplusplus
}
#endif
