// CD audio: CD-DA from the open track file and real-time XA-ADPCM sectors,
// pulled by the sound processor's mixer at 44,100 Hz. Everything here runs
// under the audio lock.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills up to n stereo frames (left, right); returns how many were produced. */
int32_t nubo_cd_read_audio(int16_t *frames, int32_t n);
/* Sectors from sector to the first real-time audio sector that passes the
   filter, looking at most 64 sectors; 0 when none is found. */
int32_t find_xa_sector(int32_t sector);
/* Fills the decoder's frame buffer from the next real-time audio sector of
   the drive (silence after a failed search for the filter's channel); 1, or
   0 when a sector cannot be read. Called with the audio lock held. */
int32_t decode_xa_sector(void);
/* Forgets the CD-DA chunk (the audio pull's file position starts afresh). */
void cd_audio_reset_chunk(void);
/* Clears the XA decoder for a new read with real-time audio. */
void cd_xa_reset(void);
/* Decode one sound unit of a 128-byte sound group into 28 samples: unit
   2 x pair + nibble (pair 0..3; nibble 0 the low, 1 the high nibbles).
   decode_xa_unit writes consecutive samples with the decoder's left (mono)
   history; decode_xa_unit_stereo writes every second sample of an
   interleaved buffer with the history s1, s2 given (kept unsaturated). */
void decode_xa_unit(const uint8_t *group, int32_t pair, int32_t nibble, int16_t *out);
void decode_xa_unit_stereo(const uint8_t *group, int32_t pair, int32_t nibble, int16_t *out, int32_t *s1,
                           int32_t *s2);
/* One resampled value between y1 and y2 at a 16.16 phase (fraction part), rounded and saturated. */
float cubic_interpolate(float y0, float y1, float y2, float y3, uint32_t phase);
/* The CdMix volumes: left to left, left to right, right to left, right to right (0x80 = unity). */
void cd_audio_set_mix(uint8_t ll, uint8_t lr, uint8_t rl, uint8_t rr);

#ifdef __cplusplus
}
#endif
