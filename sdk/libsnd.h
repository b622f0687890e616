// The console SDK's sound library as the game calls it: sound banks (VAB
// header and body) placed in sound RAM, the voice manager that keys tones
// of a bank on the 24 voices, and start-up.
//
// Voice changes collect in a shadow of the voice registers and reach the
// sound processor at the library's next flush (run by its tick). Results
// are small integers: a slot, a voice or 0 on success, -1 on failure.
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

/* ---- Start-up ------------------------------------------------------------ */

/* Starts the sound library: sound unit reset, reverb work area, voice defaults. */
void SsInit(void);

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
