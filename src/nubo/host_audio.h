// Audio output and the audio clock: the audio lock around the sound
// processor and CD-audio state, output volume, speed and pause, and, in the
// audio-clocked mode (NUBO_AUDIO_CLOCK = "video"), the conversion of emulated
// time into mixed samples with one vertical-blank tick per finished field.
// The runtime calls these; the audio back end (platform/sdl3_audio.cpp)
// implements them.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the sound processor and the audio output once; 0, or -1 (tried again later). */
int32_t Nubo_AudioInit(void);
/* The recursive audio lock; nothing happens before it exists. */
void Nubo_AudioLock(void);
void Nubo_AudioUnlock(void);
/* Volume 0..100; -1 for a value out of range or a refused gain, else 0. */
int32_t Nubo_AudioSetVolume(int32_t volume);
/* Speed factor 1..4 (the stream's frequency ratio). */
void Nubo_AudioSetSpeed(int32_t speed);
void Nubo_AudioPause(void);
void Nubo_AudioResume(void);
int32_t Nubo_AudioIsPaused(void);
/* Audio-clocked mode: turns microseconds into mixed samples, one vblank tick
   per finished field; 1 when the time was taken by the audio clock, else 0. */
int32_t Nubo_AudioClockAdvance(uint64_t microseconds);
/* Audio-clocked mode: mixes the rest of the current field (or one whole field). */
void Nubo_AudioFlushField(int32_t pal);
/* Audio-clocked mode: the display's vertical range changed. */
void Nubo_AudioRetimeField(int32_t old_first_line, int32_t old_end_line, int32_t new_first_line,
                           int32_t new_end_line);
/* Audio-clocked mode: PAL (non-zero) or NTSC field length. */
void Nubo_AudioSetPal(int32_t pal);

/* The mixer of the audio-clocked mode: mixes n frames (at most 887) in
   chunks that end at the kernel's timer deadlines, running due timers between
   them. The frames go to the capture hook only. */
void AudioGenerate(uint32_t n);

/* Receives every mixed chunk (frames of left, right samples), outside the audio lock. */
typedef void (*NuboAudioCaptureHook)(const int16_t *frames, uint32_t count, void *user_data);
/* Installs (or, with null, removes) the capture hook. */
void Nubo_AudioSetCapture(NuboAudioCaptureHook hook, void *user_data);
/* The output volume 0..100. */
int32_t Nubo_AudioGetVolume(void);
/* One mixing step of at most 887 frames (audio-clocked mixing without the clock). */
void Nubo_AudioMixStep(uint32_t n);
/* Closes the stream and the lock and removes the capture hook. */
void Nubo_AudioShutdown(void);

#ifdef __cplusplus
}
#endif
