// The console SDK's movie decoding library: DecDCTvlc turns the
// variable-length bitstream of a movie frame into the decoder's run-level
// codes; DecDCTin and DecDCTout feed those codes to the emulated decoder
// (src/nubo/mdec.h) and take its pixels out; the callbacks say when a piece
// of output is ready; the reset and environment calls load the decoder's
// tables.
//
// Movie frame bitstream (little-endian): u16 N, the number of 32-bit words
// of run-level data the frame decodes to; u16 0x3800 (with N the decoder's
// command word); u16 the quantisation scale of every block; u16 the version
// (2 or below: fixed-length DC values, 3: differential DC values); then
// 16-bit little-endian words, each read from its most significant bit.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "nubo/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The decoder's tables as DecDCTPutEnv and DecDCTGetEnv carry them. */
typedef struct DECDCTENV {
    uint8_t iq_y[64]; /* luminance quantisation table, zigzag order */
    uint8_t iq_c[64]; /* chrominance quantisation table, zigzag order */
    int16_t dct[64];  /* scale table */
} DECDCTENV;
#ifdef __cplusplus
static_assert(sizeof(DECDCTENV) == 256, "DECDCTENV is 256 bytes");
static_assert(offsetof(DECDCTENV, iq_c) == 64 && offsetof(DECDCTENV, dct) == 128, "DECDCTENV layout");
#endif

/* DecDCTin modes: bit 0 24-bit output (else 15-bit), bit 1 sets bit 15 of
   every 15-bit pixel. */
#define DECDCT_MODE_24BIT 1
#define DECDCT_MODE_BIT15 2

/* The frame header's size in bytes. */
#define DECDCT_HEADER_BYTES 8

/* 0: the kernel's ResetCallback, a decoder reset keeping its tables, then
   the default quantisation and scale tables sent; 1: the decoder reset
   keeping its tables; any other option is reported and ignored. */
void DecDCTReset(int32_t option);
/* DecDCTReset without ResetCallback. */
void MDEC_rest(int32_t option);

/* Decodes a frame into `output`: the command word, then N words of codes
   padded with 0xFE00. Returns 0 when the frame is complete, 1 when the
   output limit stopped it; a null bitstream resumes the stopped frame into
   the remembered output. Reads and writes as far as the frame takes it. */
int32_t DecDCTvlc(const void *bitstream, uint32_t *output);
/* DecDCTvlc within bounds: the input is `bytes` long and the output holds
   `capacity` 16-bit codes (the command word's two among them). Reading past
   the input ends the frame as an end code would (then padding); codes
   beyond N x 2 or beyond the capacity are never written. Returns -1 (nothing
   written) for a header shorter than 8 bytes, a null output or a capacity
   below 2; else as DecDCTvlc. A null bitstream resumes with the remembered
   bounds. */
int32_t DecDCTvlcBounded(const void *bitstream, size_t bytes, uint32_t *output, size_t capacity);
/* The most codes one DecDCTvlc call writes after the command word
   (0xFFFFFF, more than any frame); tests lower it. */
void DecDCTvlcSetLimit(uint32_t codes);
/* The frame's word count N. */
uint32_t DecDCTBufSize(const void *bitstream);

/* Sets the command word's depth and bit-15 flag from the mode, then sends
   the command and its data (the word's bits 15-0 count them). */
void DecDCTin(uint32_t *codes, int32_t mode);
/* Waits for the previous output, then reads `words` words of output. */
void DecDCTout(uint32_t *buffer, int32_t words);
/* Mode 0: -1 when the decoder's error word is set, else 0; other modes: the
   decoder's status bit 29. */
int32_t DecDCTinSync(int32_t mode);
/* Mode 0: waits for the output, then -1 on an error word, else 0; other
   modes: the decoder's status bit 24. */
int32_t DecDCToutSync(int32_t mode);
int32_t MDEC_in_sync(void);
int32_t MDEC_out_sync(void);

/* Device-completion callbacks 0 (input done) and 1 (output done); each
   returns the previous one. */
NuboDmaCallback DecDCTinCallback(NuboDmaCallback callback);
NuboDmaCallback DecDCToutCallback(NuboDmaCallback callback);

/* Takes the environment's two quantisation tables and sends them with the
   scale table. */
void DecDCTPutEnv(const DECDCTENV *env);
/* The library's quantisation and scale tables. */
void DecDCTGetEnv(DECDCTENV *env);

/* Where the library's reports go ("%s timeout:", "MDEC_rest:bad option");
   initially nowhere, like the game's debug print. */
typedef int (*PressPrintFn)(const char *format, ...);
extern PressPrintFn Press_printf;

#ifdef __cplusplus
}
#endif
