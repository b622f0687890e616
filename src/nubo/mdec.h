// The console's motion decoder (MDEC) done on the host: command words and
// run-level data in, 8 x 8 blocks dequantised and inverse-transformed,
// macroblocks converted from YCbCr to 24-bit or 15-bit RGB (or single
// luminance blocks left as 8-bit or 4-bit values), and the output handed out
// in pieces whose end is signalled through device-completion callback 1 at
// the time the console would have taken to produce them.
//
// The movie decoding library (sdk/libpress.h) is the only user. State and the
// pending completion are guarded by the kernel lock; the completion runs from
// the kernel's timed-callback dispatch.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Command word fields. */
#define MDEC_CMD_DECODE 1u      /* bits 31-29: decode macroblocks */
#define MDEC_CMD_SET_QUANT 2u   /* set quantisation tables */
#define MDEC_CMD_SET_SCALE 3u   /* set the scale (IDCT) table */
#define MDEC_DEPTH_4BIT 0u      /* bits 28-27 */
#define MDEC_DEPTH_8BIT 1u
#define MDEC_DEPTH_24BIT 2u
#define MDEC_DEPTH_15BIT 3u
#define MDEC_SIGNED (1u << 26)  /* signed output, else unsigned */
#define MDEC_SET_BIT15 (1u << 25)
#define MDEC_WORD_COUNT 0xFFFFu /* decode: data words that follow */

/* 0xFE00 ends a block and pads between blocks. */
#define MDEC_END_OF_BLOCK 0xFE00u

/* Emulated output time per output unit (a macroblock, or a block for the
   monochrome depths), in microseconds. */
#define MDEC_UNIT_US 101u

/* Takes a command word (words[0]) and `count` data words after it. Clears
   the error word first; a null pointer, a negative count, a short table
   command or a bad decode sets it to -1. Signals device completion 0
   (input done) unless the error word is -1. */
void MdecWriteCommand(const uint32_t *words, int32_t count);

/* Copies `count` 32-bit words of output and starts the emulated output
   transfer, whose completion (device completion 1) is due at the decode time
   + ceil(read position / unit size) x 101 microseconds. A null destination,
   a negative count, an error word already set or too little output left sets
   the error word to -1 instead. A decode that failed part way leaves what it
   made before the failure readable. */
void MdecReadOutput(uint32_t *destination, int32_t count);

/* Waits for a pending output transfer; returns the error word. In the
   audio-clocked mode the wait moves the audio clock to the due time. */
int32_t MdecWaitOutput(void);

/* The emulated status word: bits 26-23 the command's depth, signed and
   bit-15 flags; bit 31 when all output has been handed out, else bits 29 and
   27; bits 18 and 15-0 always set. */
uint32_t MdecStatus(void);

/* 0: clears the state and loads the default tables; 1: clears it keeping
   the tables; any other option sets the error word to -1 and changes
   nothing else. */
void MdecReset(int32_t option);

/* The error word: 0, or -1 after a bad command or bad data. */
int32_t MdecError(void);

/* The tables as the decoder holds them (for tests and diagnostics). */
typedef struct MdecTables {
    uint8_t luminance[64];   /* zigzag order */
    uint8_t chrominance[64]; /* zigzag order */
    int16_t scale[64];       /* row k (frequency), column j (position) at 8k + j */
} MdecTables;
void MdecGetTables(MdecTables *out);
/* The tables a reset with option 0 loads: the MPEG-1 default intra matrix
   (DC entry 2) for both quantisation tables, and the scale table
   floor(32768 x c(k) x cos((2j + 1) k pi / 16)), c(0) = 1/sqrt(2), else 1. */
void MdecGetDefaultTables(MdecTables *out);

#ifdef __cplusplus
}
#endif
