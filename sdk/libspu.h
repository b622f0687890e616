// The console SDK's low-level sound library over the emulated sound
// processor: start-up, sound-RAM transfers (completing after a modelled
// delay), the sound-RAM block allocator, key on/off, noise and reverb voice
// bits, main/CD/external volumes and the reverb presets.
//
// The callers (the SDK sound library) hold the kernel lock; register and
// sound-RAM access take the audio lock inside the sound processor.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The SPU transfer-done event. */
#define SPU_EVENT_CLASS 0xF0000009u
#define SPU_EVENT_SPEC 0x0020u

#define SPU_TRANSFER_BY_DMA 0
#define SPU_TRANSFER_BY_IO 1

/* Voice-bit register operations. */
#define SPU_BIT_CLEAR 0
#define SPU_BIT_SET 1
#define SPU_BIT_ASSIGN 8

/* One allocator block: address word (bits 0-27 byte address, bit 31 free,
   bit 30 the tail = the rest of sound RAM; SPU_MALLOC_UNUSED = an unused
   entry) and size in bytes. */
typedef struct SpuMallocEntry {
    uint32_t address;
    uint32_t size;
} SpuMallocEntry;
#define SPU_MALLOC_FREE 0x80000000u
#define SPU_MALLOC_TAIL 0x40000000u
#define SPU_MALLOC_ADDRESS_MASK 0x0FFFFFFFu
#define SPU_MALLOC_UNUSED 0x2FFFFFFFu

/* SpuSetCommonAttr mask bits. */
#define SPU_COMMON_MAIN_LEFT 0x0001u
#define SPU_COMMON_MAIN_RIGHT 0x0002u
#define SPU_COMMON_MAIN_MODE_LEFT 0x0004u
#define SPU_COMMON_MAIN_MODE_RIGHT 0x0008u
#define SPU_COMMON_CD_LEFT 0x0040u
#define SPU_COMMON_CD_RIGHT 0x0080u
#define SPU_COMMON_CD_REVERB 0x0100u
#define SPU_COMMON_CD_MIX 0x0200u
#define SPU_COMMON_EXT_LEFT 0x0400u
#define SPU_COMMON_EXT_RIGHT 0x0800u
#define SPU_COMMON_EXT_REVERB 0x1000u
#define SPU_COMMON_EXT_MIX 0x2000u

typedef struct SpuCommonAttr {
    uint32_t mask; /* 0 applies everything */
    int16_t main_left, main_right;
    int16_t main_mode_left, main_mode_right;
    int16_t cd_left, cd_right;
    int32_t cd_reverb, cd_mix;
    int16_t ext_left, ext_right;
    int32_t ext_reverb, ext_mix;
} SpuCommonAttr;

/* SpuSetReverbModeParam mask bits. */
#define SPU_REVERB_PRESET 0x01u
#define SPU_REVERB_DEPTH_LEFT 0x02u
#define SPU_REVERB_DEPTH_RIGHT 0x04u
#define SPU_REVERB_DELAY 0x08u
#define SPU_REVERB_FEEDBACK 0x10u
/* Or'ed into the preset number: clear the work area as well. */
#define SPU_REVERB_CLEAR_AREA 0x100

typedef struct SpuReverbAttr {
    uint32_t mask; /* 0 applies the preset, the delay and the feedback */
    int32_t preset; /* 0..9, with SPU_REVERB_CLEAR_AREA */
    int16_t depth_left, depth_right;
    int32_t delay, feedback; /* 0..127, presets 7 and 8 only */
} SpuReverbAttr;

typedef void (*SpuTransferCallback)(void);

void SpuInit(void);
/* The start address of the next transfer (bytes, rounded up to 8); 0 for an
   address below 0x1010 or above 0x7FFF8. */
uint32_t SpuSetTransferStartAddr(uint32_t address);
/* SPU_TRANSFER_BY_IO selects data-port transfers; returns 1 for it, else 0. */
int32_t SpuSetTransferMode(int32_t mode);
/* Copies into sound RAM at the transfer start; returns the length (at most 0x7EFF0). */
uint32_t SpuWrite(const uint8_t *source, uint32_t length);
/* Copies out of sound RAM at the transfer start; returns the length (at most 0x7EFF0). */
uint32_t SpuRead(uint8_t *destination, uint32_t length);
/* 1 when the last transfer has completed; wait = 1 spends emulated time until it has. */
int32_t SpuIsTransferCompleted(int32_t wait);
/* 1 marks a transfer in progress, anything else done. */
void SpuSetTransferState(int32_t flag);
/* Called at a transfer's completion instead of raising the SPU event; returns the previous one. */
SpuTransferCallback SpuSetTransferCallback(SpuTransferCallback callback);

/* Hands the allocator a caller-owned table of count entries; returns count. */
int32_t SpuInitMalloc(int32_t count, SpuMallocEntry *table);
/* A sound-RAM byte address, or -1. */
int32_t SpuMalloc(int32_t size);
/* Frees the block that starts at address (others are ignored). */
void SpuFree(uint32_t address);

void SpuSetCommonAttr(const SpuCommonAttr *attributes);
/* on = 1 keys the voices (bits 0-23) on, 0 off. */
void SpuSetKey(int32_t on, uint32_t voice_bits);
/* The 24-bit voice bits of a register pair (noise 0x194, reverb 0x198) after
   the operation: 1 set, 0 clear, 8 assign, anything else reads. */
uint32_t SpuSetNoiseVoice(int32_t operation, uint32_t voice_bits);
uint32_t SpuSetReverbVoice(int32_t operation, uint32_t voice_bits);
uint32_t SpuVoiceBitOperation(uint32_t low_offset, int32_t operation, uint32_t voice_bits);
/* The key status of the lowest voice in the 24-bit mask: 1 keyed on with a
   non-zero envelope level, 3 keyed on at level 0, 2 keyed off with a
   non-zero level, 0 keyed off at level 0; -1 for an empty mask. */
int32_t SpuGetKeyStatus(uint32_t voice_bits);
/* The voice's current envelope level (0 for a voice of 24 or more). */
void SpuGetVoiceEnvelope(int32_t voice, int16_t *level);
/* 1 switches the reverb on (unless its work area is allocated), 0 off; returns the state. */
int32_t SpuSetReverb(int32_t on);
int32_t SpuSetReverbModeParam(const SpuReverbAttr *attributes);
/* Zeroes a preset's reverb work area in sound RAM; 0, or -1. */
int32_t SpuClearReverbWorkArea(int32_t preset);

/* Kept for completeness; nothing in the game calls these. */
void SpuSetReverbDepth(int16_t left, int16_t right);
int32_t SpuSetReverbPreset(int32_t preset);
int32_t SpuOpenTransferEvent(void);
int32_t SpuReverbAreaOverlaps(int32_t preset);
int32_t SpuIsTransferDone(void);
void SpuNop(void);

#ifdef __cplusplus
}
#endif
