// The emulated sound processor: its 512-byte register file, 512 KB of sound
// RAM, 24 ADPCM voices with pitch, Gaussian interpolation and ADSR envelopes,
// noise, reverb in sound RAM, CD-audio input and the capture areas.
//
// Everything above the runtime reaches the state only through Nubo_SpuWrite,
// Nubo_SpuRead, Nubo_SpuWriteRam and Nubo_SpuReadRam. Every entry point takes
// the audio lock (Nubo_AudioLock), which the mixer holds for a whole chunk.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SPU_RAM_SIZE = 0x80000,
    SPU_RAM_MASK = 0x7FFFF,
    SPU_VOICE_COUNT = 24,
    SPU_REG_COUNT = 256,
    SPU_CD_RING_FRAMES = 4096,
};

/* Register byte offsets (the console's layout). Voice n's registers are at
   n * 16 + SPU_VOICE_*. */
enum {
    SPU_VOICE_VOL_L = 0x0,
    SPU_VOICE_VOL_R = 0x2,
    SPU_VOICE_PITCH = 0x4,
    SPU_VOICE_START = 0x6,
    SPU_VOICE_ADSR1 = 0x8,
    SPU_VOICE_ADSR2 = 0xA,
    SPU_VOICE_ENVX = 0xC,
    SPU_VOICE_REPEAT = 0xE,

    SPU_MAIN_VOL_L = 0x180,
    SPU_MAIN_VOL_R = 0x182,
    SPU_REVERB_OUT_VOL_L = 0x184,
    SPU_REVERB_OUT_VOL_R = 0x186,
    SPU_KEY_ON_LO = 0x188,
    SPU_KEY_ON_HI = 0x18A,
    SPU_KEY_OFF_LO = 0x18C,
    SPU_KEY_OFF_HI = 0x18E,
    SPU_PITCH_MOD_LO = 0x190,
    SPU_PITCH_MOD_HI = 0x192,
    SPU_NOISE_LO = 0x194,
    SPU_NOISE_HI = 0x196,
    SPU_REVERB_ON_LO = 0x198,
    SPU_REVERB_ON_HI = 0x19A,
    SPU_END_FLAGS_LO = 0x19C,
    SPU_END_FLAGS_HI = 0x19E,
    SPU_REVERB_BASE = 0x1A2,
    SPU_TRANSFER_ADDR = 0x1A6,
    SPU_TRANSFER_DATA = 0x1A8,
    SPU_CONTROL = 0x1AA,
    SPU_TRANSFER_CONTROL = 0x1AC,
    SPU_STATUS = 0x1AE,
    SPU_CD_VOL_L = 0x1B0,
    SPU_CD_VOL_R = 0x1B2,
    SPU_EXT_VOL_L = 0x1B4,
    SPU_EXT_VOL_R = 0x1B6,
    SPU_CUR_MAIN_VOL_L = 0x1B8,
    SPU_CUR_MAIN_VOL_R = 0x1BA,

    SPU_REV_APF1_DELAY = 0x1C0,
    SPU_REV_APF2_DELAY = 0x1C2,
    SPU_REV_IIR = 0x1C4,
    SPU_REV_COMB1 = 0x1C6,
    SPU_REV_COMB2 = 0x1C8,
    SPU_REV_COMB3 = 0x1CA,
    SPU_REV_COMB4 = 0x1CC,
    SPU_REV_WALL = 0x1CE,
    SPU_REV_APF1 = 0x1D0,
    SPU_REV_APF2 = 0x1D2,
    SPU_REV_SAME_WRITE_L = 0x1D4,
    SPU_REV_SAME_WRITE_R = 0x1D6,
    SPU_REV_COMB1_L = 0x1D8,
    SPU_REV_COMB1_R = 0x1DA,
    SPU_REV_COMB2_L = 0x1DC,
    SPU_REV_COMB2_R = 0x1DE,
    SPU_REV_SAME_READ_L = 0x1E0,
    SPU_REV_SAME_READ_R = 0x1E2,
    SPU_REV_CROSS_WRITE_L = 0x1E4,
    SPU_REV_CROSS_WRITE_R = 0x1E6,
    SPU_REV_COMB3_L = 0x1E8,
    SPU_REV_COMB3_R = 0x1EA,
    SPU_REV_COMB4_L = 0x1EC,
    SPU_REV_COMB4_R = 0x1EE,
    SPU_REV_CROSS_READ_L = 0x1F0,
    SPU_REV_CROSS_READ_R = 0x1F2,
    SPU_REV_APF1_L = 0x1F4,
    SPU_REV_APF1_R = 0x1F6,
    SPU_REV_APF2_L = 0x1F8,
    SPU_REV_APF2_R = 0x1FA,
    SPU_REV_IN_VOL_L = 0x1FC,
    SPU_REV_IN_VOL_R = 0x1FE,
};

/* Control register (0x1AA) bits. */
enum {
    SPU_CTRL_CD_AUDIO = 0x0001,
    SPU_CTRL_REVERB_WRITE = 0x0080,
    SPU_CTRL_VOICES_ON = 0x4000,
};

/* Envelope phases. */
enum { SPU_ENV_ATTACK = 0, SPU_ENV_DECAY = 1, SPU_ENV_SUSTAIN = 2, SPU_ENV_RELEASE = 3, SPU_ENV_OFF = 4 };

/* The 256 16-bit registers, indexed by byte offset / 2. */
typedef struct SpuRegisters {
    uint16_t r[SPU_REG_COUNT];
} SpuRegisters;

typedef struct SpuVoice {
    uint32_t current_address; /* byte address of the next ADPCM block */
    uint32_t repeat_address;  /* byte address */
    int16_t adpcm_s1, adpcm_s2; /* last decoded sample and the one before */
    int16_t decoded[28];
    uint8_t block_flags; /* bit 0 end, bit 1 repeat, bit 2 loop start */
    uint8_t block_position; /* next sample in decoded[], 28 = used up */
    uint32_t pitch_counter; /* 16.16; integer part = source samples still to take */
    uint32_t pitch_step;    /* effective pitch x 16 */
    int16_t interp_history[4];
    uint8_t interp_write; /* points at the oldest entry */
    uint8_t active;
    uint8_t key_on_pending;
    int16_t volume_left, volume_right; /* converted, one frame late */
    uint8_t block_needed;
    uint8_t noise;
    int32_t envelope_level; /* 0..0x7FFF */
    uint32_t envelope_counter;
    uint8_t envelope_phase;
    uint8_t key_off_state; /* 0 none, 1 pending, 2 handled */
    uint8_t key_on_delay;
    uint16_t adsr1, adsr2;
} SpuVoice;

typedef struct CdAudioRing {
    int16_t frames[SPU_CD_RING_FRAMES * 2]; /* left, right */
    uint32_t read_index;
    uint32_t count;
} CdAudioRing;

typedef struct SpuState {
    uint8_t ram[SPU_RAM_SIZE];
    uint32_t transfer_address;
    uint16_t capture_offset;
    uint32_t reverb_address;
    uint32_t reverb_index; /* 0..63 */
    int32_t noise_counter;
    uint16_t noise_level;
    int16_t reverb_in_left[64], reverb_in_right[64];
    int16_t reverb_out_left[64], reverb_out_right[64];
    SpuVoice voices[SPU_VOICE_COUNT];
    int16_t main_volume_left, main_volume_right; /* converted, one frame late */
    CdAudioRing cd;
    uint8_t initialised;
} SpuState;

/* Clears the whole state (sound RAM included) once and marks it initialised. */
void Nubo_SpuInit(void);
/* Stores a register and runs its side effect; bad offsets are refused with a warning. */
void Nubo_SpuWrite(uint32_t offset, uint16_t value);
/* A register's value (0x1A6 shows the transfer address, 0x1AE the status); 0 for a bad offset. */
uint16_t Nubo_SpuRead(uint32_t offset);
/* Copies bytes into / out of sound RAM; addresses wrap at 512 KB. */
void Nubo_SpuWriteRam(uint32_t address, const void *source, uint32_t length);
void Nubo_SpuReadRam(uint32_t address, void *destination, uint32_t length);
/* Empties the CD-audio ring. */
void Nubo_SpuFlushCdAudio(void);

/* Clears the state (keeping sound RAM when asked), the status register and
   the envelope-level registers, and marks the state initialised. */
void Nubo_SpuReset(int keep_ram);
void Nubo_SpuSetTransferAddress(uint32_t byte_address);
uint32_t Nubo_SpuGetTransferAddress(void);
/* One 16-bit word at the transfer address (the address does not move). */
void Nubo_SpuWriteTransferWord(uint16_t value);
/* Bytes at the transfer address, which advances past them. */
void Nubo_SpuWriteTransferBlock(const void *source, uint32_t length);
SpuState *Nubo_SpuGetState(void);
SpuRegisters *Nubo_SpuGetRegisters(void);

/* Key-on of one voice from its registers (run by the mixer). */
void SpuKeyOnVoice(int voice);
/* Mixes count stereo frames (left, right) at 44,100 Hz. */
void SpuMix(int16_t *frames, uint32_t count);
/* Nonzero: the mixer takes its plain steps only, none of the vector fast
   paths beside them (the two give the same samples; for tests). */
void SpuMixSetPlain(int plain);

/* The console's Gaussian interpolation table as 256 rows of four weights:
   row i weights the oldest to the newest of four samples at fraction i / 256. */
typedef struct SpuGaussRows {
    int32_t w[256][4];
} SpuGaussRows;
extern const SpuGaussRows kSpuGaussRows;

#ifdef __cplusplus
}
#endif
