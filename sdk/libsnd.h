// The console SDK's sound library as the game calls it: start-up and the
// 60-a-second tick, main, CD and reverb settings, sound banks (VAB header
// and body) placed in sound RAM, the voice manager that keys tones of a
// bank on the 24 voices, and the sequencer that plays SEQ music on a bank.
//
// Voice changes collect in a shadow of the voice registers and reach the
// sound processor at the library's next flush, which the tick runs before
// it advances the sequences. Results are small integers: a slot, a voice or
// 0 on success, -1 on failure.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SS_VAB_SLOTS 16
#define SS_VOICES 24
/* The owner of voices keyed on by the utility calls. */
#define SS_OWNER_UTILITY 33

/* A tone's attributes: the first 24 bytes of its tone entry in a bank header. */
typedef struct VagAtr {
    uint8_t priority;  /* voice allocation */
    uint8_t mode;      /* bit 2: the voice feeds the reverb */
    uint8_t volume;    /* 0..127 */
    uint8_t pan;       /* 0..127, 64 centre */
    uint8_t centre;    /* the note that plays the waveform at its own rate */
    uint8_t fine;      /* fine tune, 1/128 semitone */
    uint8_t low_note;  /* key range */
    uint8_t high_note;
    uint8_t params[4]; /* not used by playback */
    uint8_t bend_down; /* pitch-bend ranges, semitones */
    uint8_t bend_up;
    uint8_t reserved[2];
    uint16_t adsr1;
    uint16_t adsr2;
    uint16_t unused;
    uint16_t waveform; /* 1-based; 255 the noise generator; 0 no sound */
} VagAtr;

/* A program entry's first eight bytes. */
typedef struct ProgAtr {
    uint8_t tones; /* 0: empty program */
    uint8_t volume;
    uint8_t byte2, byte3;
    uint8_t pan;
    uint8_t reserved;
    uint16_t word6;
} ProgAtr;

/* The nine fields of a tone's two envelope words. */
typedef struct AdsrFields {
    int16_t attack_rate;   /* 0..127 */
    int16_t decay_rate;    /* 0..15 */
    int16_t sustain_level; /* 0..15 */
    int16_t sustain_rate;  /* 0..127 */
    int16_t release_rate;  /* 0..31 */
    int16_t attack_mode;   /* non-zero: exponential */
    int16_t sustain_mode;  /* non-zero: exponential */
    int16_t release_mode;  /* non-zero: exponential */
    int16_t sustain_direction; /* non-zero: decrease */
} AdsrFields;

/* Sequences: 32 access slots of up to 16 separates; a sequence id (the
   owner of its voices) is slot + 256 x separate. */
#define SS_SEQ_SLOTS 32
#define SS_SEQ_SEPARATES 16

/* SeqTrackRecord flags. */
#define SS_SEQ_PLAYING 0x0001u
#define SS_SEQ_PAUSE_REQUESTED 0x0002u
#define SS_SEQ_STOP_REQUESTED 0x0004u
#define SS_SEQ_RESUME_REQUESTED 0x0008u
#define SS_SEQ_FINISHED 0x0200u

/* One separate of a sequence slot. The caller hands the library an array of
   slots x separates of them (SsSetTableSize). */
typedef struct SeqTrackRecord {
    const uint8_t *read;  /* next byte of the SEQ data */
    const uint8_t *start; /* first event */
    const uint8_t *loop;  /* where a loop end jumps back to */
    const uint8_t *end;   /* one past the data; null when its length is not known */
    uint8_t loop_active;
    uint8_t running_status; /* 0x90, 0xB0, 0xC0, 0xE0 or 0xFF */
    uint8_t channel;
    uint8_t rpn_low, rpn_high;
    uint8_t nrpn_low, nrpn_high;
    uint8_t loop_count_expected;
    uint8_t loop_count; /* 127: endless */
    uint8_t rpn_count, nrpn_count;
    uint8_t play_count; /* 0: endless */
    uint8_t plays_done;
    uint8_t time_signature[2];
    uint8_t bank;
    uint8_t format_ok; /* 0: opened as the old format; playing does nothing */
    uint8_t channel_pans[16];
    uint8_t channel_programs[16];
    uint16_t volume_left, volume_right;
    int16_t channel_volumes[16];
    int32_t resolution;     /* ticks per quarter note */
    int32_t divider;        /* slow mode; -1 in the normal mode */
    int32_t units_per_tick; /* normal mode; ticks per unit in the slow mode */
    int32_t header_units_per_tick;
    int32_t first_delta;
    int32_t remaining; /* time units (1/10 file tick) until the next event */
    uint32_t header_tempo; /* beats per minute */
    uint32_t tempo;
    uint32_t flags;
} SeqTrackRecord;

/* Called for a sequence's marker events with the marker value. */
typedef void (*SsMarkCallback)(int16_t slot, int16_t separate, int16_t value);

/* Tick modes: 0 none (the caller ticks with SsSeqCalledTbyT), 1 60 a second,
   2 240, 3 120, 4 50, 5 the vertical blank, above 5 that rate; or'ed with
   SS_TICK_NO_TIMER a rate installs no timer. */
#define SS_TICK_NO_TIMER 0x1000

/* Inputs and attributes of SsSetSerialAttr / SsSetSerialVol. */
#define SS_SERIAL_CD 0
#define SS_SERIAL_EXT 1
#define SS_SERIAL_MIX 0
#define SS_SERIAL_REVERB 1

/* ---- Start-up, tick and settings -------------------------------------------- */

/* Starts the sound library: sound unit reset, reverb work area, voice defaults. */
void SsInit(void);
/* Chooses the tick rate and the timer that SsStart installs. */
void SsSetTickMode(int32_t mode);
/* Installs the tick's timer (root counter 2 or the vertical blank). */
void SsStart(void);
/* Runs one tick (flush and sequences) unless one is running. */
void SsSeqCalledTbyT(void);
/* Main volume 0..127 left and right. */
void SsSetMVol(int16_t left, int16_t right);
/* CD (input 0) or external (input 1) input volume, 0..127. */
void SsSetSerialVol(int16_t input, int16_t left, int16_t right);
/* Mixing (attribute 0) or reverb (1) of an input on or off. */
void SsSetSerialAttr(int16_t input, int16_t attribute, int16_t on);
/* Reverb type 0..9 (-t also clears the type's work area); returns t or -1. */
int16_t SsUtSetReverbType(int16_t type);
/* Reverb depth 0..127 left and right. */
void SsUtSetReverbDepth(int16_t left, int16_t right);
void SsUtReverbOn(void);
void SsUtReverbOff(void);
/* Echo feedback and delay 0..127 (reverb types 7 and 8). */
void SsUtSetReverbFeedback(int16_t feedback);
void SsUtSetReverbDelay(int16_t delay);

/* ---- Sequences ------------------------------------------------------------------ */

/* Hands the library the track records: slots 1..32 of separates 1..16. */
void SsSetTableSize(SeqTrackRecord *table, int16_t slots, int16_t separates);
/* Opens SEQ data (left in the caller's memory) for a bank; the slot or -1. */
int16_t SsSeqOpen(const uint8_t *data, int16_t bank);
/* The same for data of known length: reading at its end ends the track. */
int16_t SsSeqOpenSized(const uint8_t *data, uint32_t length, int16_t bank);
/* Mode 1 plays from the start count times (0: endless); mode 0 prepares it paused. */
void SsSeqPlay(int16_t slot, int16_t mode, int16_t count);
void SsSeqPause(int16_t slot);
void SsSeqReplay(int16_t slot);
void SsSeqStop(int16_t slot);
void SsSeqClose(int16_t slot);
/* Sequence volumes 0..127. */
void SsSeqSetVol(int16_t slot, int16_t left, int16_t right);
void SsSetMarkCallback(int16_t slot, int16_t separate, SsMarkCallback callback);

/* ---- Sound banks ---------------------------------------------------------- */

/* Opens a bank header at a sound-RAM byte address; slot 0..15, or -1 for the
   first free one. The header stays in the caller's memory while the bank is
   open; the library writes the waveform addresses and tone block indices
   into it. Returns the slot or -1. */
int16_t SsVabOpenHead(uint8_t *header, int16_t slot, uint32_t address);
/* The same for a header of known length (what a loader read from the disc):
   a header shorter than its tables is refused. */
int16_t SsVabOpenHeadSized(uint8_t *header, uint32_t length, int16_t slot, uint32_t address);
/* Mode 0 lets the sound-RAM allocator choose the address; mode 1 is SsVabOpenHead. */
int16_t SsVabOpenHeadCore(uint8_t *header, int16_t slot, int32_t mode, uint32_t address);
/* Sends the body of a bank whose header is open; returns the slot or -1. */
int16_t SsVabTransBody(const uint8_t *body, int16_t slot);
/* The same for a body of known length: a body shorter than the header's total is refused. */
int16_t SsVabTransBodySized(const uint8_t *body, uint32_t length, int16_t slot);
/* 1 when the body transfer has finished; mode 1 waits for it. */
int32_t SsVabTransCompleted(int32_t mode);
/* Closes a ready bank (a bank whose body was never sent stays open). */
void SsVabClose(int16_t slot);

/* Copies a tone's attributes out of / back into a ready bank; 0 or -1. */
int16_t SsUtGetVagAtr(int16_t bank, int16_t program, int16_t tone, VagAtr *attr);
int16_t SsUtSetVagAtr(int16_t bank, int16_t program, int16_t tone, const VagAtr *attr);
/* Copies a program entry's first eight bytes out; 0 or -1. */
int16_t SsUtGetProgAtr(int16_t bank, int16_t program, ProgAtr *attr);
/* Splits two envelope words into their fields, and packs them again. */
void SsUtSplitAdsr(uint16_t adsr1, uint16_t adsr2, AdsrFields *fields);
void SsUtPackAdsr(const AdsrFields *fields, uint16_t *adsr1, uint16_t *adsr2);

/* ---- Voices ------------------------------------------------------------- */

/* Keys on one tone at a note (fine in 1/128 semitone) with left and right
   volumes 0..127 on a voice the library picks; returns the voice or -1. */
int16_t SsUtKeyOn(int16_t bank, int16_t program, int16_t tone, int16_t note, int16_t fine, int16_t left,
                  int16_t right);
/* The same on a given voice 0..23. */
int16_t SsUtKeyOnV(int16_t voice, int16_t bank, int16_t program, int16_t tone, int16_t note, int16_t fine,
                   int16_t left, int16_t right);
/* Keys one voice off; 0 or -1. */
int16_t SsUtKeyOffV(int16_t voice);
/* Silences and keys off every voice the library may use. */
void SsUtAllKeyOff(int16_t mode);
/* A voice's volumes (value x 129); 0 or -1. */
int16_t SsUtSetVVol(int16_t voice, int16_t left, int16_t right);
/* Retunes a sounding voice that plays (bank, program, old note) to (new note,
   new fine); 0 or -1. */
int16_t SsUtChangePitch(int16_t voice, int16_t bank, int16_t program, int16_t old_note, int16_t old_fine,
                        int16_t new_note, int16_t new_fine);
void SsSetMono(void);
void SsSetStereo(void);
/* The voices 1..24 that the library may use; returns n or -1. */
int16_t SsSetReservedVoice(int16_t n);

#ifdef __cplusplus
}
#endif
