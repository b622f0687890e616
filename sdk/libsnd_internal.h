// What the parts of the SDK sound library share among themselves (banks,
// voice manager, sequencer, start-up): the bank lookup behind every key-on,
// the voice manager's records, its flush and its sequence operations.
// Tests include it to drive the flush and the start-up by hand and to read
// the voice records. The callers hold the kernel lock.
#pragma once

#include <stdint.h>

#include "nubo/kernel.h"
#include "sdk/libsnd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Banks ------------------------------------------------------------- */

/* A program of a ready bank, as the select finds it. */
typedef struct VabProgram {
    int16_t bank, program;
    uint32_t block;         /* tone block index: non-empty programs before this one */
    uint8_t *entry;         /* the 16-byte program entry */
    uint8_t *tones;         /* its 16 tone entries of 32 bytes; null when the block is not below the bank's count */
    int32_t tone_count;     /* the entry's count, at most 16 */
    uint8_t master_volume;
    int32_t waveforms;      /* V: the size table's entries 0..V */
    uint8_t *program_entries;
    int32_t entries;        /* E: 64 or 128 */
    int32_t programs;       /* P: the header's count */
} VabProgram;

/* Looks up (bank, program): the bank 0..15 must be ready and the program below
   both the library-wide entry count and the bank's own; 0 or -1. */
int32_t SsVabSelect(int32_t bank, int32_t program, VabProgram *out);
/* The sound-RAM address (8-byte units) of waveform n (1-based) of the
   selected bank: the end of size-table entry n - 1. */
uint16_t SsVabWaveformAddress(const VabProgram *p, int32_t waveform);
/* The library-wide program-entry count (128 after start-up). */
int32_t SsVabProgramEntries(void);
/* The count of banks that are not free, and a slot's state: 0 free, 2 header
   open, 1 ready (-1 for a slot outside 0..15). */
int32_t SsVabOpenCount(void);
int32_t SsVabSlotState(int32_t slot);
/* Start-up: every slot free, the count 0, the program-entry count 128. */
void SsVabReset(void);
/* Writes a program's volume into a ready bank's header; 0 or -1. */
int32_t SsVabSetProgramVolume(int32_t bank, int32_t program, int32_t volume);

/* Program-entry and tone-entry byte offsets. */
enum {
    VAB_PROGRAM_TONES = 0,
    VAB_PROGRAM_VOLUME = 1,
    VAB_PROGRAM_PAN = 4,
    VAB_PROGRAM_BLOCK = 8,
    VAB_TONE_SIZE = 32,
};

/* ---- Voice manager ------------------------------------------------------ */

typedef struct VoiceRecord {
    int16_t waveform;  /* 255 noise; 0 after key-off */
    int16_t age;       /* 0 for the voice allocated last */
    int16_t pitch;     /* pitch word last set; 10 for the noise voice */
    uint16_t envelope; /* level read at the last flush; 0x7FFF from key-on until then */
    int16_t velocity;
    uint8_t pan;       /* note pan of a sequence voice */
    uint16_t note;
    int16_t owner;     /* SS_OWNER_UTILITY, or the sequence id */
    uint16_t block;    /* tone block index */
    int16_t program;
    uint16_t tone;
    int16_t bank;
    int16_t priority;
    uint8_t key_state; /* 0 off, 1 keyed on, 2 keyed on as the noise voice */
    int16_t channel;
} VoiceRecord;

/* The shadow of one voice's eight registers and what changed. */
enum { VOICE_DIRTY_VOLUME = 0x01, VOICE_DIRTY_PITCH = 0x04, VOICE_DIRTY_START = 0x08, VOICE_DIRTY_ADSR = 0x10,
       VOICE_DIRTY_ADSR_ALSO = 0x20 };
typedef struct VoiceShadow {
    uint16_t regs[8]; /* volume left, right, pitch, start (8-byte units), ADSR1, ADSR2, two never written */
    uint8_t dirty;
} VoiceShadow;

/* Voice bit masks, 24 bits each. */
typedef struct VoiceMasks {
    uint32_t key_on, key_off, reverb, noise;
} VoiceMasks;

/* Start-up of the voice manager for n voices (the reserved count): transfer
   state idle, allocator table, bank slots, shadow and masks cleared, every
   voice reset and keyed off, then one flush. */
void SsVoiceStart(int32_t voices);
/* Writes a voice's registers at once (not through the shadow): volumes 0
   and the given pitch, start address and envelope words. */
void SsVoiceSilence(int32_t voice, uint16_t pitch, uint16_t start, uint16_t adsr1, uint16_t adsr2);
/* Writes the shadow's changes and the key masks to the sound processor and
   reads every voice's envelope level back. */
void SsVoiceFlush(void);
/* The busy flag that keeps the utility key-ons out of a running tick. */
void SsVoiceSetBusy(int32_t busy);
int32_t SsVoiceBusy(void);
/* The damper offset 0 or 2 added to the release rate of new key-ons. */
void SsVoiceSetDamper(int32_t offset);
int32_t SsVoiceReserved(void);

/* Reads for tests and diagnostics. */
void SsVoiceGetRecord(int32_t voice, VoiceRecord *out);
void SsVoiceGetShadow(int32_t voice, VoiceShadow *out);
void SsVoiceGetMasks(VoiceMasks *out);
int32_t SsVoiceMono(void);

/* The pitch tables: a semitone step S[k] and a fine step F[f] (1/128 semitone), x 32768. */
extern const uint16_t kSsSemitoneSteps[12];
extern const uint16_t kSsFineSteps[128];

/* Pitch word of a note with a fine offset (1/128 semitone) for a tone
   tuned to centre note c with fine tune s; 0x3FFF from 24 semitones up. */
uint16_t SsPitchFromNote(int32_t note, int32_t fine, int32_t centre, int32_t fine_tune);

/* ---- Sequencer ---------------------------------------------------------- */

/* The track record of (slot, separate), or null. */
SeqTrackRecord *SsSeqTrack(int32_t slot, int32_t separate);
/* The next byte of a track's data; past its end 0, and the track has run
   out (the event being read ends the track). */
uint8_t SsSeqReadByte(SeqTrackRecord *t);
/* A data byte (7 bits). */
uint8_t SsSeqReadData(SeqTrackRecord *t);
/* The delta time to the next event, x 10, into the track's remaining time. */
void SsSeqReadDelta(SeqTrackRecord *t);
/* A loop end's jump back to the loop point. A jump to a point the track
   already jumped to in this tick with no time passed since stops the
   track's reading until the next tick. */
void SsSeqLoopJump(SeqTrackRecord *t);
/* A tempo change: beats per minute, with new tick factors. */
void SsSeqSetTempo(SeqTrackRecord *t, uint32_t bpm);
SsMarkCallback SsSeqMarkCallback(int32_t slot, int32_t separate);
/* One event of a track: its status (0x80..0xE0 by kind, 0xFF meta) and
   first data byte; the event's function reads the rest and the delta time
   (a note's velocity, second, and its delta time are read before). */
void SsSeqRunEvent(int32_t slot, int32_t separate, SeqTrackRecord *t, uint8_t status, uint8_t first,
                   uint8_t second);
/* One tick: the flush, then every playing track advanced by one tick. */
void SsSeqTick(void);
/* Ticks run so far (for tests and diagnostics). */
uint32_t SsSeqTickCount(void);
/* Ticks a second that the tempo arithmetic assumes (60 after start-up). */
int32_t SsTickRate(void);
void SsSetTickRate(int32_t rate);
/* Start-up: marker callbacks cleared, open mask 0, tick rate 60. */
void SsSeqReset(void);
/* Start-up: the reverb attribute record (type 0, depths 0x3FFF, nothing applied). */
void SsReverbReset(void);

/* ---- Sequence voices ---------------------------------------------------- */

/* One note of a sequence track. */
typedef struct SeqNote {
    int16_t owner; /* sequence id: access slot + 256 x separate */
    int16_t bank, program, note, velocity;
    int16_t pan;            /* the channel's pan */
    int16_t channel;
    int16_t channel_volume; /* 0..127 */
    uint16_t left, right;   /* the sequence's volumes 0..127 */
} SeqNote;

/* Keys on every tone of the program whose key range holds the note; the mask
   of the voices used, or -1. */
int32_t SsVoiceSeqKeyOn(const SeqNote *n);
/* Keys off the sequence's voices of (bank, program, note); their count. */
int32_t SsVoiceSeqKeyOffNote(int16_t owner, int16_t bank, int16_t program, int16_t note);
/* Keys off every voice of a sequence. */
void SsVoiceSeqKeyOffAll(int16_t owner);
/* Recomputes the volumes of a sequence's voices of its bank for new
   sequence volumes (0..127) with the channel volumes of the track. */
void SsVoiceSeqSetVolume(int16_t owner, int16_t bank, const int16_t channel_volumes[16], uint16_t left,
                         uint16_t right);
/* A channel's new volume or pan for the sequence's voices of (bank, program). */
void SsVoiceChannelUpdate(int16_t owner, int16_t bank, int16_t program, int16_t volume, int16_t pan,
                          uint16_t left, uint16_t right);
/* Pitch bend b (64 centre) for the sequence's voices of (bank, program). */
void SsVoicePitchBend(int16_t owner, int16_t bank, int16_t program, int32_t bend);

#ifdef __cplusplus
}

/* The kernel lock for the length of a scope. */
struct SsLock {
    SsLock() { Nubo_KernelLock(); }
    ~SsLock() { Nubo_KernelUnlock(); }
    SsLock(const SsLock &) = delete;
    SsLock &operator=(const SsLock &) = delete;
};
#endif
