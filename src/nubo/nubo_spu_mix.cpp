// The sound processor's mixer: turns the SPU state into 44,100 Hz stereo
// frames. Per frame: pull CD audio into its ring, step the noise generator,
// play the 24 voices (ADPCM decoding, pitch, Gaussian interpolation, ADSR
// envelopes), run the reverb in sound RAM, add CD audio, apply the main volume
// and write the capture areas. Integer arithmetic throughout; ">>" is an
// arithmetic shift of a signed value.
//
// The work is done in blocks of frames, which give the same samples as
// frame after frame: nothing writes a register while a chunk is mixed (the
// audio lock is held), so each voice plays a whole block at once with its
// registers read once, into per-frame accumulators that the reverb, CD audio,
// output and capture steps then take frame by frame. Voices only read sound
// RAM and the mixer writes it only in the capture and reverb steps: a block
// in which a voice could decode from where those steps write is mixed one
// frame at a time.
#include <stddef.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "nubo/cdaudio.h"
#include "nubo/host_audio.h"
#include "nubo/nubo_spu.h"
#include "nubo/nubo_spu_internal.h"

namespace {

constexpr int kFilterFirst[5] = {0, 60, 115, 98, 122};
constexpr int kFilterSecond[5] = {0, 0, -52, -55, -60};

// The half-band filter that carries the reverb between the output rate and
// its own half rate (one channel per frame).
constexpr int32_t kReverbTaps[39] = {-1,    0, 2,    0, -10,   0, 35,    0, -103, 0,   266, 0,   -616,
                                     0,     1332, 0, -2960, 0, 10246, 16384, 10246, 0, -2960, 0, 1332,
                                     0,     -616, 0, 266,   0, -103,  0,     35,    0, -10,   0, 2,
                                     0,     -1};

// Frames mixed as one block.
constexpr uint32_t kBlockFrames = 64;

inline int32_t Clamp16(int32_t v) {
    return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

inline uint16_t Reg(uint32_t offset) {
    return g_spu_regs.r[offset / 2];
}

inline int32_t RegS(uint32_t offset) {
    return static_cast<int16_t>(g_spu_regs.r[offset / 2]);
}

// Voice and main volume registers: bit 15 (sweep mode) gives silence, else
// the value doubled as a signed 16-bit number.
inline int16_t ConvertVolume(uint16_t reg) {
    if (reg & 0x8000)
        return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(reg * 2));
}

inline bool VoiceBit(uint32_t lo_offset, int voice) {
    uint16_t reg = voice < 16 ? Reg(lo_offset) : Reg(lo_offset + 2);
    return (reg >> (voice & 15)) & 1;
}

// The 28 samples of one block's nibbles (bytes 2-15, low nibble first) for
// filter coefficients f0, f1: each product shifted separately, then clamped.
template <int kF0, int kF1>
inline void DecodeSamples(const uint8_t *block, int left_shift, int32_t *s1_io, int32_t *s2_io, int16_t *out) {
    int32_t s1 = *s1_io, s2 = *s2_io;
    // A nibble's signed value times 2^left_shift: its four bits moved to the
    // top of the word, then shifted back arithmetically.
    const int back = 28 - left_shift;
    for (int i = 0; i < 14; i++) {
        const uint32_t byte = block[2 + i];
        int32_t first = (static_cast<int32_t>(byte << 28) >> back) + ((s1 * kF0) >> 6) + ((s2 * kF1) >> 6);
        if (__builtin_expect(first < -32768 || first > 32767, 0))
            first = Clamp16(first);
        int32_t second = (static_cast<int32_t>((byte >> 4) << 28) >> back) + ((first * kF0) >> 6) + ((s1 * kF1) >> 6);
        if (__builtin_expect(second < -32768 || second > 32767, 0))
            second = Clamp16(second);
        out[2 * i] = static_cast<int16_t>(first);
        out[2 * i + 1] = static_cast<int16_t>(second);
        s2 = first;
        s1 = second;
    }
    *s1_io = s1;
    *s2_io = s2;
}

// The 16 bytes of the block at `address` (wrapping at the end of sound RAM).
inline void FetchBlock(uint32_t address, uint8_t block[16]) {
    if (address <= SPU_RAM_SIZE - 16) {
        memcpy(block, g_spu.ram + address, 16);
    } else {
        for (int i = 0; i < 16; i++)
            block[i] = g_spu.ram[(address + i) & SPU_RAM_MASK];
    }
}

// The 28 samples of a block from its filter and shift.
inline void DecodeAny(const uint8_t block[16], int32_t *s1, int32_t *s2, int16_t *out) {
    const int shift = block[0] & 0x0F;
    const int left_shift = shift > 12 ? 9 : 12 - shift;
    switch ((block[0] >> 4) & 7) {
    case 0: DecodeSamples<kFilterFirst[0], kFilterSecond[0]>(block, left_shift, s1, s2, out); break;
    case 1: DecodeSamples<kFilterFirst[1], kFilterSecond[1]>(block, left_shift, s1, s2, out); break;
    case 2: DecodeSamples<kFilterFirst[2], kFilterSecond[2]>(block, left_shift, s1, s2, out); break;
    case 3: DecodeSamples<kFilterFirst[3], kFilterSecond[3]>(block, left_shift, s1, s2, out); break;
    default:  // filters 4 to 7 are 4
        DecodeSamples<kFilterFirst[4], kFilterSecond[4]>(block, left_shift, s1, s2, out);
        break;
    }
}

// Blocks a voice will decode in a block of frames, decoded before its turn
// (see DecodeAhead). An entry holds the samples of the block at `address`
// decoded after the samples s1_in, s2_in; a decode that meets the next entry
// with the same address and history takes it instead of decoding (sound RAM
// does not change while the voices play).
constexpr uint32_t kAheadBlocks = 12;
struct Ahead {
    uint32_t count, next;
    struct Entry {
        uint32_t address;
        int32_t s1_in, s2_in, s1_out, s2_out;
        int16_t samples[28];
    } e[kAheadBlocks];
};
Ahead g_ahead[SPU_VOICE_COUNT];
// The blocks decoded ahead for the voice playing now, or null.
Ahead *g_ahead_now = nullptr;

// What a block's header does to its voice: its flags, a loop start, and
// the address moving on to the next block.
inline void PassBlock(SpuVoice *v, uint8_t flags) {
    v->block_flags = flags;
    if (flags & 4)
        v->repeat_address = v->current_address;
    v->block_needed = 0;
    v->current_address = (v->current_address + 16) & SPU_RAM_MASK;
}

inline void DecodeBlock(SpuVoice *v) {
    uint8_t block[16];
    FetchBlock(v->current_address, block);
    int32_t s1 = v->adpcm_s1, s2 = v->adpcm_s2;
    Ahead *a = g_ahead_now;
    if (a && a->next < a->count && a->e[a->next].address == v->current_address && a->e[a->next].s1_in == s1 &&
        a->e[a->next].s2_in == s2) {
        const Ahead::Entry &e = a->e[a->next++];
        memcpy(v->decoded, e.samples, sizeof e.samples);
        s1 = e.s1_out;
        s2 = e.s2_out;
    } else {
        if (a)
            a->count = 0;
        DecodeAny(block, &s1, &s2, v->decoded);
    }
    v->adpcm_s1 = static_cast<int16_t>(s1);
    v->adpcm_s2 = static_cast<int16_t>(s2);
    PassBlock(v, block[1]);
}

// One envelope step of rate r (0..127). Returns false when no step applied
// this frame (slow rates wait for the counter).
__attribute__((always_inline)) inline bool EnvelopeStep(SpuVoice *v, int rate, bool decrease, bool exponential) {
    if (rate > 127)
        rate = 127;
    int32_t step = decrease ? (rate & 3) - 8 : 7 - (rate & 3);
    if (rate < 48) {
        step *= 1 << (11 - (rate >> 2));
    } else {
        int s = (rate >> 2) - 11;
        if (s > 15)
            s = 15;
        v->envelope_counter += 0x8000u >> s;
        if (v->envelope_counter < 0x8000)
            return false;
        v->envelope_counter = 0;
    }
    if (exponential && decrease)
        step = (step * v->envelope_level) >> 15;
    v->envelope_level += step;
    return true;
}

__attribute__((always_inline)) inline void EnvelopeAdvance(SpuVoice *v) {
    uint16_t a1 = v->adsr1, a2 = v->adsr2;
    switch (v->envelope_phase) {
    case SPU_ENV_ATTACK: {
        int field = (a1 >> 8) & 0x7F;
        if (field == 0x7F)
            return;
        int rate = field;
        if ((a1 & 0x8000) && v->envelope_level > 0x5FFF)
            rate += 8;
        EnvelopeStep(v, rate, false, false);
        if (v->envelope_level >= 0x7FFF) {
            v->envelope_level = 0x7FFF;
            v->envelope_phase = SPU_ENV_DECAY;
        }
        break;
    }
    case SPU_ENV_DECAY: {
        int rate = ((a1 >> 4) & 0xF) * 4;
        EnvelopeStep(v, rate, true, true);
        if (v->envelope_level < 0)
            v->envelope_level = 0;
        if (((v->envelope_level >> 11) & 15) <= (a1 & 0xF))
            v->envelope_phase = SPU_ENV_SUSTAIN;
        break;
    }
    case SPU_ENV_SUSTAIN: {
        int field = (a2 >> 6) & 0x7F;
        if (field == 0x7F)
            return;
        bool decrease = (a2 & 0x4000) != 0;
        bool exponential = (a2 & 0x8000) != 0;
        int rate = field;
        if (exponential && !decrease && v->envelope_level > 0x5FFF)
            rate += 8;
        EnvelopeStep(v, rate, decrease, exponential);
        if (v->envelope_level > 0x7FFF)
            v->envelope_level = 0x7FFF;
        if (v->envelope_level < 0)
            v->envelope_level = 0;
        break;
    }
    case SPU_ENV_RELEASE: {
        int field = a2 & 0x1F;
        if (field == 0x1F)
            return;
        EnvelopeStep(v, field * 4, true, (a2 & 0x20) != 0);
        if (v->envelope_level <= 0) {
            v->envelope_level = 0;
            v->envelope_phase = SPU_ENV_OFF;
            v->active = 0;
        }
        break;
    }
    default:
        break;
    }
}

// A key-off waiting for the voice's frame: release, unless already in
// release or off.
inline void TakeKeyOff(SpuVoice *v) {
    if (v->key_off_state == 1) {
        v->key_off_state = 2;
        if (v->envelope_phase != SPU_ENV_RELEASE && v->envelope_phase != SPU_ENV_OFF) {
            v->envelope_phase = SPU_ENV_RELEASE;
            v->envelope_counter = 0;
        }
    }
}

// ---------------------------------------------------------------------------
// A block of frames

// What the voices of a block leave for the per-frame steps. While the
// voices play, a voice's outputs go to dry_* or, if it feeds the reverb, to
// rev_*; then dry_* takes rev_* in as well (see AddReverbVoices).
struct Block {
    uint32_t frames;
    int32_t dry_l[kBlockFrames], dry_r[kBlockFrames];
    int32_t rev_l[kBlockFrames], rev_r[kBlockFrames];
    int32_t capture1[kBlockFrames], capture3[kBlockFrames];
    int16_t noise[kBlockFrames];  // the noise level of each frame
};

// The registers a voice plays a block with, read once.
struct VoiceRegs {
    int32_t volume_l, volume_r;  // converted
    uint16_t adsr1, adsr2;
    uint32_t pitch;              // the pitch register
    bool pitch_mod, noise, reverb;
};

// Frames first..end-1 of a voice that is playing, past its key-on delay,
// one frame after the other on a copy of its state held in locals: output
// d of each frame into out, and its share of the block's accumulators.
// Returns the first frame not played (end, or the frame after the one in
// which the voice stopped).
uint32_t PlayFrames(SpuVoice *state, uint16_t *envx, const VoiceRegs &r, Block &b, uint32_t first, uint32_t end,
                   int32_t *vol_l, int32_t *vol_r, const int32_t *prev, int32_t *out) {
    SpuVoice v = *state;
    v.noise = r.noise ? 1 : 0;
    const uint32_t fixed_step = (r.pitch > 0x3FFF ? 0x3FFF : r.pitch) * 16;
    int32_t current_l = *vol_l, current_r = *vol_r;
    uint32_t i = first;
    for (; i < end; i++) {
        const int32_t vl = current_l, vr = current_r;
        current_l = r.volume_l;
        current_r = r.volume_r;
        uint32_t step = fixed_step;
        if (r.pitch_mod) {
            uint32_t pitch =
                static_cast<uint32_t>(((prev[i] + 0x8000) * static_cast<int32_t>(static_cast<int16_t>(r.pitch))) >> 15) &
                0xFFFF;
            step = (pitch > 0x3FFF ? 0x3FFF : pitch) * 16;
        }
        v.pitch_step = step;

        while (v.pitch_counter >= 0x10000) {
            if (v.block_position >= 28) {
                if (!v.block_needed && (v.block_flags & 1)) {
                    if (!(v.block_flags & 2) && !v.noise) {
                        v.active = 0;
                        v.pitch_counter = 0;
                        v.interp_history[v.interp_write] = 0;
                        v.interp_write = (v.interp_write + 1) & 3;
                        break;
                    }
                    v.current_address = v.repeat_address;
                }
                v.block_needed = 1;
                v.block_position = 0;
                DecodeBlock(&v);
            } else if (v.block_needed) {
                DecodeBlock(&v);
            }
            v.interp_history[v.interp_write] = v.decoded[v.block_position];
            v.block_position++;
            v.interp_write = (v.interp_write + 1) & 3;
            v.pitch_counter -= 0x10000;
        }

        int32_t sample = 0;
        if ((v.block_flags & 3) == 1 && !v.noise && v.block_position >= 22) {
            // A one-shot sample stops as its last block runs out.
            v.envelope_level = 0;
            v.envelope_phase = SPU_ENV_OFF;
            v.active = 0;
        } else {
            uint32_t f = (v.pitch_counter >> 8) & 0xFF;
            v.pitch_counter += v.pitch_step;
            if (v.noise) {
                sample = b.noise[i];
            } else {
                const int32_t *row = kSpuGaussRows.w[f];
                int w = v.interp_write;
                int32_t sum = v.interp_history[w] * row[0] + v.interp_history[(w + 1) & 3] * row[1] +
                              v.interp_history[(w + 2) & 3] * row[2] + v.interp_history[(w + 3) & 3] * row[3];
                if (sum < -0x40000000)
                    sample = -32768;
                else {
                    sample = sum >> 15;
                    if (sample > 32767)
                        sample = 32767;
                }
            }
        }

        int32_t d = 0;
        if (v.envelope_phase != SPU_ENV_OFF) {
            d = (sample * v.envelope_level) >> 15;
            int32_t *to_l = r.reverb ? b.rev_l : b.dry_l, *to_r = r.reverb ? b.rev_r : b.dry_r;
            to_l[i] += (vl * d) >> 15;
            to_r[i] += (vr * d) >> 15;
            EnvelopeAdvance(&v);
        }
        TakeKeyOff(&v);
        out[i] = d;
        if (!v.active) {
            i++;
            break;
        }
    }
    *envx = static_cast<uint16_t>(v.envelope_level);
    *state = v;
    *vol_l = current_l;
    *vol_r = current_r;
    return i;
}

// Copies n samples.
inline void CopySamples(int16_t *to, const int16_t *from, uint32_t n) {
    uint32_t k = 0;
#if defined(__SSE2__)
    for (; k + 8 <= n; k += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + k), _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + k)));
#endif
    for (; k < n; k++)
        to[k] = from[k];
}

// Takes `count` source samples into the history buffer `history` (after
// the four it holds), as the frames would take them one by one. False, with
// the copy of the state spoiled, when the samples would reach a block that
// ends without repeat (where the voice stops at a frame of its own): the
// frames must then be played one by one.
//
// With kPlan, nothing is decoded or copied: the addresses of the blocks the
// samples come from go to `plan` (at most kAheadBlocks).
template <bool kPlan>
bool TakeSamples(SpuVoice &v, int16_t *history, uint32_t count, Ahead *plan = nullptr) {
    auto decode = [&] {
        if (kPlan) {
            if (plan->count < kAheadBlocks)
                plan->e[plan->count++].address = v.current_address;
            PassBlock(&v, g_spu.ram[(v.current_address + 1) & SPU_RAM_MASK]);
        } else {
            DecodeBlock(&v);
        }
    };
    uint32_t taken = 0;
    while (taken < count) {
        if (v.block_position >= 28) {
            if (!v.block_needed && (v.block_flags & 1)) {
                if (!(v.block_flags & 2) && !v.noise)
                    return false;
                v.current_address = v.repeat_address;
            }
            v.block_needed = 1;
            v.block_position = 0;
            decode();
            if ((v.block_flags & 3) == 1 && !v.noise)
                return false;
        } else if (v.block_needed) {
            decode();
            if ((v.block_flags & 3) == 1 && !v.noise)
                return false;
        }
        uint32_t run = 28u - v.block_position;
        if (run > count - taken)
            run = count - taken;
        if (!kPlan)
            CopySamples(history + 4 + taken, v.decoded + v.block_position, run);
        v.block_position = static_cast<uint8_t>(v.block_position + run);
        taken += run;
    }
    return true;
}

// Frames first..end-1 of a playing voice past its key-on delay, in three
// passes over the frames: the envelope (which does not depend on the
// samples) up to the frame in which it ends, the source samples all those
// frames take, then the outputs. Falls back to PlayFrames where a block that
// ends without repeat is near. Same contract as PlayFrames.
uint32_t PlayVoice(SpuVoice *state, uint16_t *envx, const VoiceRegs &r, Block &b, uint32_t first, uint32_t end,
                   int32_t *vol_l, int32_t *vol_r, const int32_t *prev, int32_t *out) {
    SpuVoice v = *state;
    v.noise = r.noise ? 1 : 0;
    if ((v.block_flags & 3) == 1 && !v.noise)
        return PlayFrames(state, envx, r, b, first, end, vol_l, vol_r, prev, out);

    // Envelope levels the frames play with, up to the frame in which the
    // voice stops; 0 for a frame in phase off (which outputs 0 and adds 0).
    // A phase whose rate field is all ones holds its level. Each is the
    // 16-bit level in the low half of a 32-bit word whose high half is 0.
    alignas(16) int32_t level[kBlockFrames];
    uint32_t last = end - 1;
    const bool holds = v.key_off_state != 1 &&
                       ((v.envelope_phase == SPU_ENV_ATTACK && ((v.adsr1 >> 8) & 0x7F) == 0x7F) ||
                        (v.envelope_phase == SPU_ENV_SUSTAIN && ((v.adsr2 >> 6) & 0x7F) == 0x7F) ||
                        (v.envelope_phase == SPU_ENV_RELEASE && (v.adsr2 & 0x1F) == 0x1F));
    const int16_t held_level = static_cast<int16_t>(v.envelope_level);
    for (uint32_t i = first; !holds && i < end; i++) {
        if (v.envelope_phase == SPU_ENV_OFF) {
            level[i] = 0;
        } else {
            level[i] = static_cast<uint16_t>(v.envelope_level);
            EnvelopeAdvance(&v);
        }
        TakeKeyOff(&v);
        if (!v.active) {
            last = i;
            break;
        }
    }

    // Pitch steps and the counter before each frame's take, as if nothing
    // were taken: frame i has then taken position[i] >> 16 samples in all and
    // interpolates at fraction (position[i] >> 8) & 0xFF.
    const uint32_t fixed_step = (r.pitch > 0x3FFF ? 0x3FFF : r.pitch) * 16;
    alignas(16) uint32_t position[kBlockFrames];
    uint32_t p = v.pitch_counter, step = fixed_step;
    if (r.pitch_mod) {
        for (uint32_t i = first; i <= last; i++) {
            uint32_t pitch =
                static_cast<uint32_t>(((prev[i] + 0x8000) * static_cast<int32_t>(static_cast<int16_t>(r.pitch))) >> 15) &
                0xFFFF;
            step = (pitch > 0x3FFF ? 0x3FFF : pitch) * 16;
            position[i] = p;
            p += step;
        }
    } else {
        uint32_t i = first;
#if defined(__SSE2__)
        __m128i lanes = _mm_setr_epi32(static_cast<int32_t>(p), static_cast<int32_t>(p + step),
                                       static_cast<int32_t>(p + 2 * step), static_cast<int32_t>(p + 3 * step));
        const __m128i step4 = _mm_set1_epi32(static_cast<int32_t>(4 * step));
        for (; i + 4 <= last + 1; i += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(position + i), lanes);
            lanes = _mm_add_epi32(lanes, step4);
        }
        p += (i - first) * step;
#endif
        for (; i <= last; i++) {
            position[i] = p;
            p += step;
        }
    }

    // The history: the four newest samples, oldest first, then the ones taken.
    int16_t history[4 + 4 * kBlockFrames + 8];
    for (int k = 0; k < 4; k++)
        history[k] = v.interp_history[(v.interp_write + k) & 3];
    const uint32_t count = position[last] >> 16;
    if (!TakeSamples<false>(v, history, count))
        return PlayFrames(state, envx, r, b, first, end, vol_l, vol_r, prev, out);
    v.interp_write = static_cast<uint8_t>((v.interp_write + count) & 3);
    for (int k = 0; k < 4; k++)
        v.interp_history[(v.interp_write + k) & 3] = history[count + k];
    v.pitch_counter = (position[last] & 0xFFFF) + step;
    v.pitch_step = step;

    // One frame on its own: the first plays with the volumes converted
    // before the block, the others with the registers'.
    int32_t *const sum_l = r.reverb ? b.rev_l : b.dry_l, *const sum_r = r.reverb ? b.rev_r : b.dry_r;
    auto frame = [&](uint32_t i, int32_t vl, int32_t vr) {
        int32_t sample;
        if (v.noise) {
            sample = b.noise[i];
        } else {
            const int16_t *h = history + (position[i] >> 16);
            const int32_t *row = kSpuGaussRows.w[(position[i] >> 8) & 0xFF];
            int32_t sum = h[0] * row[0] + h[1] * row[1] + h[2] * row[2] + h[3] * row[3];
            sample = sum < -0x40000000 ? -32768 : (sum >> 15 > 32767 ? 32767 : sum >> 15);
        }
        int32_t d = (sample * (holds ? held_level : static_cast<int16_t>(level[i]))) >> 15;
        sum_l[i] += (vl * d) >> 15;
        sum_r[i] += (vr * d) >> 15;
        out[i] = d;
    };
    frame(first, *vol_l, *vol_r);
    uint32_t i = first + 1;
#if defined(__SSE2__)
    // Four frames at a time, by 16-bit multiply-adds: the Gaussian sums,
    // then the products of 16-bit values held in the low halves of 32-bit
    // lanes with factors whose high halves are 0.
    const __m128i held = _mm_set1_epi32(static_cast<uint16_t>(held_level));
    const __m128i volume_l = _mm_set1_epi32(static_cast<uint16_t>(r.volume_l));
    const __m128i volume_r = _mm_set1_epi32(static_cast<uint16_t>(r.volume_r));
    for (; i + 4 <= last + 1; i += 4) {
        __m128i samples;
        if (v.noise) {
            samples = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b.noise + i));
        } else {
            __m128i w[4], h[4];
#pragma GCC unroll 4
            for (int k = 0; k < 4; k++) {
                const uint32_t at = position[i + k];
                h[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(history + (at >> 16)));
                w[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(kSpuGaussRows16[(at >> 8) & 0xFF]));
            }
            __m128i m = _mm_madd_epi16(_mm_unpacklo_epi64(h[0], h[1]), _mm_unpacklo_epi64(w[0], w[1]));
            __m128i n = _mm_madd_epi16(_mm_unpacklo_epi64(h[2], h[3]), _mm_unpacklo_epi64(w[2], w[3]));
            __m128 mf = _mm_castsi128_ps(m), nf = _mm_castsi128_ps(n);
            __m128i sums = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(mf, nf, _MM_SHUFFLE(2, 0, 2, 0))),
                                         _mm_castps_si128(_mm_shuffle_ps(mf, nf, _MM_SHUFFLE(3, 1, 3, 1))));
            // Below -0x40000000 gives -32768, above 32767 (after >> 15) gives
            // 32767: the saturating pack does both.
            samples = _mm_packs_epi32(_mm_srai_epi32(sums, 15), sums);
        }
        // d fits 16 bits (|sample x level| < 2^30), so d32's low halves are d.
        const __m128i lv = holds ? held : _mm_loadu_si128(reinterpret_cast<const __m128i *>(level + i));
        const __m128i d32 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(samples, samples), lv), 15);
        const __m128i to_l = _mm_srai_epi32(_mm_madd_epi16(d32, volume_l), 15);
        const __m128i to_r = _mm_srai_epi32(_mm_madd_epi16(d32, volume_r), 15);
        __m128i *add_l = reinterpret_cast<__m128i *>(sum_l + i), *add_r = reinterpret_cast<__m128i *>(sum_r + i);
        _mm_storeu_si128(add_l, _mm_add_epi32(_mm_loadu_si128(add_l), to_l));
        _mm_storeu_si128(add_r, _mm_add_epi32(_mm_loadu_si128(add_r), to_r));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), d32);
    }
#endif
    for (; i <= last; i++)
        frame(i, r.volume_l, r.volume_r);
    *envx = static_cast<uint16_t>(v.envelope_level);
    *state = v;
    *vol_l = r.volume_l;
    *vol_r = r.volume_r;
    return last + 1;
}

// Decodes a's planned blocks from entry `from` on, after samples s1, s2.
void DecodePlanned(Ahead &a, uint32_t from, int32_t s1, int32_t s2) {
    for (uint32_t j = from; j < a.count; j++) {
        Ahead::Entry &e = a.e[j];
        uint8_t block[16];
        FetchBlock(e.address, block);
        e.s1_in = s1;
        e.s2_in = s2;
        DecodeAny(block, &s1, &s2, e.samples);
        e.s1_out = s1;
        e.s2_out = s2;
    }
}

#if defined(__SSE2__)
// The planned blocks of many voices decoded side by side. Each 32-bit lane
// of kVectors vectors runs one voice's chain of samples: a sample waits on
// the two before it, so one chain alone leaves the processor idle most of
// the time, while the lanes share each step's instructions. A lane takes
// whole chains one after the other (the longest chains first, each to the
// lane with the least work so far), a block per row.
//
// A step of a lane: new = nibble + (s1 * f0 >> 6) + (s2 * f1 >> 6),
// clamped. The products come from 16-bit multiply-adds: (s1, s1) times
// (f0, 0), and (s2, nibble) times (f1, 64), whose sum shifted right by 6 is
// the nibble plus (s2 * f1 >> 6) exactly (64 x nibble is a multiple of
// 64). The saturating pack clamps.
//
// In three passes: the rows' nibbles and filters, sample-major; the steps
// of all rows, one chain of dependent steps per lane; the samples back to
// the entries.
constexpr int kMaxLanes = 12;
// The longest lane: at most the average of all blocks plus one chain.
constexpr int kMaxLaneRows = SPU_VOICE_COUNT * static_cast<int>(kAheadBlocks) / 4 + kAheadBlocks;

struct LaneRow {
    // Per vector: sample i of its four lanes; then what the row starts
    // with: the lanes that start a chain (all bits set) and their s1, s2,
    // and the multiply-add factors.
    alignas(16) int16_t nibble[kMaxLanes / 4][28][4];
    alignas(16) int16_t decoded[kMaxLanes / 4][28][4];
    alignas(16) int16_t fresh[kMaxLanes / 4][8], s1[kMaxLanes / 4][8], s2[kMaxLanes / 4][8];
    alignas(16) int32_t w1[kMaxLanes], w2[kMaxLanes];
    // The lanes' s1, s2 after the row.
    alignas(16) int16_t s1_out[kMaxLanes / 4][8], s2_out[kMaxLanes / 4][8];
};
LaneRow g_lane_rows[kMaxLaneRows];

struct LaneItem {
    int8_t voice;  // -1: nothing
    uint8_t entry;
};

template <int kVectors>
void DecodeLanes(const int *voices, int chains) {
    constexpr int kLanes = 4 * kVectors;
    LaneItem plan[kLanes][kMaxLaneRows];
    int load[kLanes] = {};

    // The chains by length, longest first (a counting sort).
    int at[kAheadBlocks + 2] = {};
    for (int c = 0; c < chains; c++)
        at[kAheadBlocks - g_ahead[voices[c]].count + 1]++;
    for (uint32_t k = 1; k <= kAheadBlocks; k++)
        at[k] += at[k - 1];
    int order[SPU_VOICE_COUNT];
    for (int c = 0; c < chains; c++)
        order[at[kAheadBlocks - g_ahead[voices[c]].count]++] = voices[c];
    int rows = 0;
    for (int c = 0; c < chains; c++) {
        int lane = 0;
        for (int l = 1; l < kLanes; l++)
            lane = load[l] < load[lane] ? l : lane;
        const Ahead &a = g_ahead[order[c]];
        for (uint32_t j = 0; j < a.count; j++)
            plan[lane][load[lane]++] = {static_cast<int8_t>(order[c]), static_cast<uint8_t>(j)};
        rows = load[lane] > rows ? load[lane] : rows;
    }
    for (int l = 0; l < kLanes; l++)
        for (int r = load[l]; r < rows; r++)
            plan[l][r] = {-1, 0};

    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(static_cast<int16_t>(0xF000));
    for (int r = 0; r < rows; r++) {
        LaneRow &row = g_lane_rows[r];
        for (int k = 0; k < kVectors; k++) {
            __m128i nibbles[4][4];
            for (int q = 0; q < 4; q++) {
                const int l = 4 * k + q;
                const LaneItem it = plan[l][r];
                row.fresh[k][q] = -1;
                row.s1[k][q] = row.s2[k][q] = 0;
                if (it.voice < 0) {
                    row.w1[l] = row.w2[l] = 0;
                    nibbles[q][0] = nibbles[q][1] = nibbles[q][2] = nibbles[q][3] = zero;
                    continue;
                }
                if (it.entry == 0) {
                    row.s1[k][q] = g_spu.voices[it.voice].adpcm_s1;
                    row.s2[k][q] = g_spu.voices[it.voice].adpcm_s2;
                } else {
                    row.fresh[k][q] = 0;
                }
                const uint32_t address = g_ahead[it.voice].e[it.entry].address;
                alignas(16) uint8_t copy[16];
                const uint8_t *block = g_spu.ram + address;
                if (address > SPU_RAM_SIZE - 16) {
                    FetchBlock(address, copy);
                    block = copy;
                }
                const int filter = ((block[0] >> 4) & 7) > 4 ? 4 : (block[0] >> 4) & 7;
                const int shift = block[0] & 15;
                const int left_shift = shift > 12 ? 9 : 12 - shift;
                row.w1[l] = kFilterFirst[filter] & 0xFFFF;
                row.w2[l] = (kFilterSecond[filter] & 0xFFFF) | (64 << 16);
                // Each data byte in the top half of a 16-bit lane; its
                // nibbles moved to the top, then shifted back arithmetically
                // to the nibble times 2^left_shift.
                const __m128i data = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block)), 2);
                const __m128i back = _mm_cvtsi32_si128(12 - left_shift);
                const __m128i bytes[2] = {_mm_unpacklo_epi8(zero, data), _mm_unpackhi_epi8(zero, data)};
                for (int h = 0; h < 2; h++) {
                    const __m128i low = _mm_sra_epi16(_mm_slli_epi16(bytes[h], 4), back);
                    const __m128i high = _mm_sra_epi16(_mm_and_si128(bytes[h], top), back);
                    nibbles[q][2 * h] = _mm_unpacklo_epi16(low, high);
                    nibbles[q][2 * h + 1] = _mm_unpackhi_epi16(low, high);
                }
            }
            // Sample-major: four samples of the four lanes at a time (the
            // last 4 of the 32 are past the block).
            for (int c = 0; c < 4; c++) {
                const __m128i ab_lo = _mm_unpacklo_epi16(nibbles[0][c], nibbles[1][c]);
                const __m128i cd_lo = _mm_unpacklo_epi16(nibbles[2][c], nibbles[3][c]);
                __m128i *to = reinterpret_cast<__m128i *>(row.nibble[k][8 * c]);
                _mm_store_si128(to, _mm_unpacklo_epi32(ab_lo, cd_lo));
                _mm_store_si128(to + 1, _mm_unpackhi_epi32(ab_lo, cd_lo));
                if (c == 3)
                    break;
                const __m128i ab_hi = _mm_unpackhi_epi16(nibbles[0][c], nibbles[1][c]);
                const __m128i cd_hi = _mm_unpackhi_epi16(nibbles[2][c], nibbles[3][c]);
                _mm_store_si128(to + 2, _mm_unpacklo_epi32(ab_hi, cd_hi));
                _mm_store_si128(to + 3, _mm_unpackhi_epi32(ab_hi, cd_hi));
            }
        }
    }

    __m128i last[kVectors], before[kVectors];
    for (int k = 0; k < kVectors; k++)
        last[k] = before[k] = zero;
    for (int r = 0; r < rows; r++) {
        LaneRow &row = g_lane_rows[r];
        __m128i first_w[kVectors], second_w[kVectors];
        for (int k = 0; k < kVectors; k++) {
            const __m128i fresh = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row.fresh[k]));
            last[k] = _mm_or_si128(_mm_andnot_si128(fresh, last[k]),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row.s1[k])));
            before[k] = _mm_or_si128(_mm_andnot_si128(fresh, before[k]),
                                     _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row.s2[k])));
            first_w[k] = _mm_load_si128(reinterpret_cast<const __m128i *>(row.w1 + 4 * k));
            second_w[k] = _mm_load_si128(reinterpret_cast<const __m128i *>(row.w2 + 4 * k));
        }
        for (int i = 0; i < 28; i++) {
#pragma GCC unroll 4
            for (int k = 0; k < kVectors; k++) {
                const __m128i nibble = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row.nibble[k][i]));
                const __m128i m1 = _mm_madd_epi16(_mm_unpacklo_epi16(last[k], last[k]), first_w[k]);
                const __m128i m2 = _mm_madd_epi16(_mm_unpacklo_epi16(before[k], nibble), second_w[k]);
                const __m128i sum = _mm_add_epi32(_mm_srai_epi32(m1, 6), _mm_srai_epi32(m2, 6));
                const __m128i now = _mm_packs_epi32(sum, sum);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(row.decoded[k][i]), now);
                before[k] = last[k];
                last[k] = now;
            }
        }
        for (int k = 0; k < kVectors; k++) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(row.s1_out[k]), last[k]);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(row.s2_out[k]), before[k]);
        }
    }

    // Back to the entries, eight samples of four lanes at a time.
    for (int r = 0; r < rows; r++) {
        const LaneRow &row = g_lane_rows[r];
        for (int k = 0; k < kVectors; k++) {
            int16_t *to[4] = {};
            for (int q = 0; q < 4; q++) {
                const LaneItem it = plan[4 * k + q][r];
                if (it.voice < 0)
                    continue;
                Ahead::Entry &e = g_ahead[it.voice].e[it.entry];
                e.s1_in = it.entry == 0 ? row.s1[k][q] : g_lane_rows[r - 1].s1_out[k][q];
                e.s2_in = it.entry == 0 ? row.s2[k][q] : g_lane_rows[r - 1].s2_out[k][q];
                e.s1_out = row.s1_out[k][q];
                e.s2_out = row.s2_out[k][q];
                to[q] = e.samples;
            }
            for (int c = 0; c < 4; c++) {
                const __m128i *from = reinterpret_cast<const __m128i *>(row.decoded[k][8 * c]);
                const __m128i v0 = _mm_load_si128(from), v1 = _mm_load_si128(from + 1);
                const __m128i v2 = c < 3 ? _mm_load_si128(from + 2) : zero;
                const __m128i v3 = c < 3 ? _mm_load_si128(from + 3) : zero;
                const __m128i t0 = _mm_unpacklo_epi16(v0, v1), t1 = _mm_unpackhi_epi16(v0, v1);
                const __m128i t2 = _mm_unpacklo_epi16(v2, v3), t3 = _mm_unpackhi_epi16(v2, v3);
                const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
                const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
                const __m128i lanes[4] = {_mm_unpacklo_epi64(u0, u2), _mm_unpackhi_epi64(u0, u2),
                                          _mm_unpacklo_epi64(u1, u3), _mm_unpackhi_epi64(u1, u3)};
                for (int q = 0; q < 4; q++) {
                    if (!to[q])
                        continue;
                    if (c < 3)
                        _mm_storeu_si128(reinterpret_cast<__m128i *>(to[q] + 8 * c), lanes[q]);
                    else
                        _mm_storel_epi64(reinterpret_cast<__m128i *>(to[q] + 24), lanes[q]);
                }
            }
        }
    }
}
#endif

// Before the voices play a block of `frames` frames: for each voice that
// plays all of it at a fixed pitch from its first frame, the blocks it will
// decode (as if its envelope went on), decoded side by side.
void DecodeAhead(uint32_t frames) {
    int planned[SPU_VOICE_COUNT];
    int chains = 0;
    for (int n = 0; n < SPU_VOICE_COUNT; n++) {
        Ahead &a = g_ahead[n];
        a.count = 0;
        a.next = 0;
        const SpuVoice &v = g_spu.voices[n];
        if (!v.active || v.key_on_pending || v.key_on_delay > 0 || (n > 0 && VoiceBit(SPU_PITCH_MOD_LO, n)))
            continue;
        SpuVoice copy = v;
        copy.noise = VoiceBit(SPU_NOISE_LO, n) ? 1 : 0;
        if ((copy.block_flags & 3) == 1 && !copy.noise)
            continue;
        const uint32_t pitch = g_spu_regs.r[n * 8 + SPU_VOICE_PITCH / 2];
        const uint32_t step = (pitch > 0x3FFF ? 0x3FFF : pitch) * 16;
        TakeSamples<true>(copy, nullptr, (copy.pitch_counter + (frames - 1) * step) >> 16, &a);
        if (a.count > 0)
            planned[chains++] = n;
    }
#if defined(__SSE2__)
    if (chains > 8) {
        DecodeLanes<3>(planned, chains);
        return;
    }
    if (chains > 4) {
        DecodeLanes<2>(planned, chains);
        return;
    }
    if (chains > 1) {
        DecodeLanes<1>(planned, chains);
        return;
    }
#endif
    for (int c = 0; c < chains; c++) {
        const SpuVoice &v = g_spu.voices[planned[c]];
        DecodePlanned(g_ahead[planned[c]], 0, v.adpcm_s1, v.adpcm_s2);
    }
}

// The dry sums take in the voices that feed the reverb.
void AddReverbVoices(Block &b) {
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= b.frames; i += 4) {
        __m128i *dry_l = reinterpret_cast<__m128i *>(b.dry_l + i), *dry_r = reinterpret_cast<__m128i *>(b.dry_r + i);
        _mm_storeu_si128(dry_l, _mm_add_epi32(_mm_loadu_si128(dry_l),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(b.rev_l + i))));
        _mm_storeu_si128(dry_r, _mm_add_epi32(_mm_loadu_si128(dry_r),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(b.rev_r + i))));
    }
#endif
    for (; i < b.frames; i++) {
        b.dry_l[i] += b.rev_l[i];
        b.dry_r[i] += b.rev_r[i];
    }
}

// The outputs of a voice that plays nothing in a block.
const int32_t kSilence[kBlockFrames] = {};

// One voice over the block; returns its outputs (in out, or kSilence when
// it plays nothing). Frames with a key-on or its delay go one at a time on
// the voice's own state; playing frames go through PlayVoice.
const int32_t *MixVoice(int n, Block &b, const int32_t *prev, int32_t *out) {
    SpuVoice *v = &g_spu.voices[n];
    if (!v->active && !v->key_on_pending)
        return kSilence;
    uint16_t *vr = &g_spu_regs.r[n * 8];
    VoiceRegs r;
    r.volume_l = ConvertVolume(vr[SPU_VOICE_VOL_L / 2]);
    r.volume_r = ConvertVolume(vr[SPU_VOICE_VOL_R / 2]);
    r.adsr1 = vr[SPU_VOICE_ADSR1 / 2];
    r.adsr2 = vr[SPU_VOICE_ADSR2 / 2];
    r.pitch = vr[SPU_VOICE_PITCH / 2];
    r.pitch_mod = n > 0 && VoiceBit(SPU_PITCH_MOD_LO, n);
    r.noise = VoiceBit(SPU_NOISE_LO, n);
    r.reverb = VoiceBit(SPU_REVERB_ON_LO, n);

    // The volumes take the registers' values one frame late: a frame plays
    // with what the frame before converted.
    int32_t vol_l = v->volume_left, vol_r = v->volume_right;
    uint32_t i = 0;
    while (i < b.frames) {
        if (!v->active) {
            // An inactive voice outputs nothing, so its volumes need no
            // conversion: its first audible frame comes after the key-on
            // delay, by when the volumes have been converted again.
            if (v->key_on_pending)
                SpuKeyOnVoice(n);
            out[i++] = 0;
            continue;
        }
        v->adsr1 = r.adsr1;
        v->adsr2 = r.adsr2;
        if (v->key_on_delay > 0) {
            vol_l = r.volume_l;
            vol_r = r.volume_r;
            v->key_on_delay--;
            vr[SPU_VOICE_ENVX / 2] = 0;
            if (v->key_on_pending)
                SpuKeyOnVoice(n);
            out[i++] = 0;
            continue;
        }
        // A key-on pending on a playing voice runs after the frame it plays.
        uint32_t end = v->key_on_pending ? i + 1 : b.frames;
        i = PlayVoice(v, &vr[SPU_VOICE_ENVX / 2], r, b, i, end, &vol_l, &vol_r, prev, out);
        if (v->key_on_pending)
            SpuKeyOnVoice(n);
    }
    v->volume_left = static_cast<int16_t>(vol_l);
    v->volume_right = static_cast<int16_t>(vol_r);
    return out;
}

// ---------------------------------------------------------------------------
// Reverb

// The reverb registers, read once a chunk (nothing writes them meanwhile).
struct ReverbRegs {
    uint32_t base;
    bool writes;
    int32_t in_vol[2];       // [right, left]
    int32_t wall, iir, iir_rest, apf1, apf2, comb[4];
    int32_t neg_apf1, neg_apf2;
    uint16_t same_read[2], cross_read[2], same_write[2], cross_write[2];
    uint16_t apf1_at[2], apf2_at[2], apf1_read[2], apf2_read[2], comb_at[4][2];
    int32_t out_vol_l, out_vol_r;
};

inline int32_t Neg(int32_t x) {
    return x == -32768 ? 32767 : -x;
}

void ReadReverbRegs(ReverbRegs *r) {
    r->base = static_cast<uint32_t>(Reg(SPU_REVERB_BASE)) * 8;
    r->writes = (Reg(SPU_CONTROL) & SPU_CTRL_REVERB_WRITE) != 0;
    // Index 1 is the left channel (odd frames), 0 the right one.
    r->in_vol[1] = RegS(SPU_REV_IN_VOL_L);
    r->in_vol[0] = RegS(SPU_REV_IN_VOL_R);
    r->wall = RegS(SPU_REV_WALL);
    r->iir = RegS(SPU_REV_IIR);
    r->iir_rest = 0x8000 - r->iir;
    r->apf1 = RegS(SPU_REV_APF1);
    r->apf2 = RegS(SPU_REV_APF2);
    r->neg_apf1 = Neg(r->apf1);
    r->neg_apf2 = Neg(r->apf2);
    r->comb[0] = RegS(SPU_REV_COMB1);
    r->comb[1] = RegS(SPU_REV_COMB2);
    r->comb[2] = RegS(SPU_REV_COMB3);
    r->comb[3] = RegS(SPU_REV_COMB4);
    for (int left = 0; left < 2; left++) {
        r->same_read[left] = Reg(left ? SPU_REV_SAME_READ_L : SPU_REV_SAME_READ_R);
        r->cross_read[left] = Reg(left ? SPU_REV_CROSS_READ_R : SPU_REV_CROSS_READ_L);
        r->same_write[left] = Reg(left ? SPU_REV_SAME_WRITE_L : SPU_REV_SAME_WRITE_R);
        r->cross_write[left] = Reg(left ? SPU_REV_CROSS_WRITE_L : SPU_REV_CROSS_WRITE_R);
        r->apf1_at[left] = Reg(left ? SPU_REV_APF1_L : SPU_REV_APF1_R);
        r->apf2_at[left] = Reg(left ? SPU_REV_APF2_L : SPU_REV_APF2_R);
        r->apf1_read[left] = static_cast<uint16_t>(r->apf1_at[left] - Reg(SPU_REV_APF1_DELAY));
        r->apf2_read[left] = static_cast<uint16_t>(r->apf2_at[left] - Reg(SPU_REV_APF2_DELAY));
        r->comb_at[0][left] = Reg(left ? SPU_REV_COMB1_L : SPU_REV_COMB1_R);
        r->comb_at[1][left] = Reg(left ? SPU_REV_COMB2_L : SPU_REV_COMB2_R);
        r->comb_at[2][left] = Reg(left ? SPU_REV_COMB3_L : SPU_REV_COMB3_R);
        r->comb_at[3][left] = Reg(left ? SPU_REV_COMB4_L : SPU_REV_COMB4_R);
    }
    r->out_vol_l = RegS(SPU_REVERB_OUT_VOL_L);
    r->out_vol_r = RegS(SPU_REVERB_OUT_VOL_R);
}

// Reverb work-area addressing: offsets in 8-byte units from the current
// address, kept inside [base, end of sound RAM).
inline uint32_t RevAddr(uint32_t cur, uint32_t base, uint16_t off, int32_t bias) {
    uint32_t a = (cur + static_cast<uint32_t>(off) * 8 + static_cast<uint32_t>(bias)) & SPU_RAM_MASK;
    if (a < base)
        a = (a + base) & SPU_RAM_MASK;
    return a;
}

inline int32_t RevRead(uint32_t cur, uint32_t base, uint16_t off, int32_t bias = 0) {
    return static_cast<int16_t>(SpuRamRead16(RevAddr(cur, base, off, bias)));
}

inline void RevWrite(uint32_t cur, uint32_t base, uint16_t off, int32_t value) {
    SpuRamWrite16(RevAddr(cur, base, off, 0), static_cast<uint16_t>(value));
}

// The mixer takes its plain steps only (see SpuMixSetPlain): each fast path
// below keeps a plain twin that the twin test compares it with.
bool g_plain_mix = false;

// The reverb's four filter rings of 64 values laid out in time order for a
// block: the 64 values before the block (oldest first), then one a frame.
// A sum over ring index (r - k) & 63 is a sum over position p - k. (Eight
// more values after the last: the sums read one value past their position,
// for a tap of 0.)
struct ReverbHistory {
    alignas(16) int16_t in_l[64 + kBlockFrames + 8];
    alignas(16) int16_t in_r[64 + kBlockFrames + 8];
    alignas(16) int16_t out_l[64 + kBlockFrames + 8];
    alignas(16) int16_t out_r[64 + kBlockFrames + 8];

    void Begin(uint32_t r0) {
        FromRing(in_l, g_spu.reverb_in_left, r0);
        FromRing(in_r, g_spu.reverb_in_right, r0);
        FromRing(out_l, g_spu.reverb_out_left, r0);
        FromRing(out_r, g_spu.reverb_out_right, r0);
    }
    // Back into the rings after `frames` frames from ring index r0: position
    // q came from (or goes to) ring index (r0 + q) mod 64, and the block
    // changed only its own positions, 64 on.
    void End(uint32_t r0, uint32_t frames) {
        // Up to the end of the rings, then from their start.
        const uint32_t run = 64 - r0 < frames ? 64 - r0 : frames;
        ToRing(g_spu.reverb_in_left, in_l + 64, r0, run, frames);
        ToRing(g_spu.reverb_in_right, in_r + 64, r0, run, frames);
        ToRing(g_spu.reverb_out_left, out_l + 64, r0, run, frames);
        ToRing(g_spu.reverb_out_right, out_r + 64, r0, run, frames);
    }
    static void ToRing(int16_t *ring, const int16_t *from, uint32_t r0, uint32_t run, uint32_t frames) {
        if (g_plain_mix) {
            // Plain: one value at a time, round the ring.
            for (uint32_t q = 0; q < frames; q++)
                ring[(r0 + q) & 63] = from[q];
            return;
        }
        CopySamples(ring + r0, from, run);
        CopySamples(ring, from + run, frames - run);
    }
    // The 64 values of a ring from index r on, oldest first: the ring
    // twice over, read from r. (Copies of fixed length: the blocks of the
    // audio clock are mostly a few frames long, and calls to copy pieces of
    // varying length would cost more than the frames.)
    static void FromRing(int16_t *to, const int16_t *ring, uint32_t r) {
        if (g_plain_mix) {
            for (uint32_t q = 0; q < 64; q++)
                to[q] = ring[(r + q) & 63];
            return;
        }
        int16_t twice[128];
        memcpy(twice, ring, 128);
        memcpy(twice + 64, ring, 128);
        memcpy(to, twice + r, 128);
    }
};

// The taps as 40 16-bit values (the 40th is 0); the filter is symmetric, so
// the sum of tap k times the value k positions back is the sum of tap j
// times the value at position p - 38 + j. `even` leaves out the centre
// tap, the one odd tap that is not 0.
struct Taps {
    alignas(16) int16_t all[40], even[40];
};

constexpr Taps MakeTaps() {
    Taps t{};
    for (int k = 0; k < 39; k++) {
        t.all[k] = static_cast<int16_t>(kReverbTaps[k]);
        t.even[k] = k % 2 == 0 ? static_cast<int16_t>(kReverbTaps[k]) : 0;
    }
    return t;
}

constexpr Taps kTaps = MakeTaps();
static_assert(kReverbTaps[19] == 16384 && kReverbTaps[0] == kReverbTaps[38] && kReverbTaps[2] == kReverbTaps[36]);

// The sum of taps[j] x values[j] over 40 values (the sums of products fit
// 32 bits: the taps' magnitudes add up to 47,526).
inline int32_t Dot40(const int16_t *taps, const int16_t *values) {
#if defined(__SSE2__)
    __m128i sum = _mm_setzero_si128();
#pragma GCC unroll 5
    for (int j = 0; j < 40; j += 8)
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(taps + j)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i *>(values + j))));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
#else
    int32_t sum = 0;
    for (int j = 0; j < 40; j++)
        sum += taps[j] * values[j];
    return sum;
#endif
}

// One reverb frame (one channel of the half-rate reverb), the block's
// frame i. rev_l / rev_r are the reverb input accumulators; returns the
// reverb output pair.
inline void ReverbFrame(const ReverbRegs &g, ReverbHistory &h, uint32_t i, int32_t rev_l, int32_t rev_r,
                        int32_t *out_l, int32_t *out_r) {
    const uint32_t R = g_spu.reverb_index;
    const uint32_t p = 64 + i;
    int left = R & 1;
    uint32_t base = g.base;
    uint32_t cur = g_spu.reverb_address;

    h.in_l[p] = static_cast<int16_t>(Clamp16(rev_l));
    h.in_r[p] = static_cast<int16_t>(Clamp16(rev_r));
    h.out_l[p] = 0;
    h.out_r[p] = 0;

    const int16_t *in_ring = left ? h.in_l : h.in_r;
    int32_t in = Clamp16(Dot40(kTaps.all, in_ring + p - 38) >> 15);
    int32_t v = (in * g.in_vol[left]) >> 14;

    int32_t same_in = Clamp16((((RevRead(cur, base, g.same_read[left]) * g.wall) >> 14) + v) >> 1);
    int32_t cross_in = Clamp16((((RevRead(cur, base, g.cross_read[left]) * g.wall) >> 14) + v) >> 1);

    uint16_t same_w = g.same_write[left], cross_w = g.cross_write[left];
    int32_t new_same =
        Clamp16((((same_in * g.iir) >> 14) + ((RevRead(cur, base, same_w, -2) * g.iir_rest) >> 14)) >> 1);
    int32_t new_cross =
        Clamp16((((cross_in * g.iir) >> 14) + ((RevRead(cur, base, cross_w, -2) * g.iir_rest) >> 14)) >> 1);
    if (g.writes) {
        RevWrite(cur, base, same_w, new_same);
        RevWrite(cur, base, cross_w, new_cross);
    }

    int32_t a1 = RevRead(cur, base, g.apf1_read[left]);
    int32_t a2 = RevRead(cur, base, g.apf2_read[left]);
    int32_t combs = ((RevRead(cur, base, g.comb_at[0][left]) * g.comb[0]) >> 14) +
                    ((RevRead(cur, base, g.comb_at[1][left]) * g.comb[1]) >> 14) +
                    ((RevRead(cur, base, g.comb_at[2][left]) * g.comb[2]) >> 14) +
                    ((RevRead(cur, base, g.comb_at[3][left]) * g.comb[3]) >> 14);
    int32_t t1 = Clamp16((combs + ((g.neg_apf1 * a1) >> 14)) >> 1);
    int32_t t2 = Clamp16(((((g.neg_apf2 * a2) >> 14) + ((g.apf1 * t1) >> 14)) >> 1) + a1);
    int32_t out = Clamp16(((t2 * g.apf2) >> 15) + a2);
    if (g.writes) {
        RevWrite(cur, base, g.apf1_at[left], t1);
        RevWrite(cur, base, g.apf2_at[left], t2);
    }

    if (!left) {
        cur = (cur + 2) & SPU_RAM_MASK;
        if (cur < base)
            cur = base;
        g_spu.reverb_address = cur;
    }

    // An output ring holds its channel's values only at positions of that
    // channel's parity (0 elsewhere): at a position of the same parity only
    // the even taps meet values, at the other parity only the centre one.
    (left ? h.out_l : h.out_r)[p] = static_cast<int16_t>(out);
    if (left) {
        *out_l = Clamp16(Dot40(kTaps.even, h.out_l + p - 38) >> 14);
        *out_r = Clamp16((kReverbTaps[19] * h.out_r[p - 19]) >> 14);
    } else {
        *out_l = Clamp16((kReverbTaps[19] * h.out_l[p - 19]) >> 14);
        *out_r = Clamp16(Dot40(kTaps.even, h.out_r + p - 38) >> 14);
    }
    g_spu.reverb_index = (R + 1) & 63;
}

// The reverb in runs of frames along which every tap moves with the current
// address: neither the current address nor any tap's address wraps or
// crosses the edge of the work area, so each tap is a pointer into sound
// RAM that moves on by the bytes the current address has moved.
struct ReverbTaps {
    uint8_t *same_read[2], *cross_read[2], *same_last[2], *cross_last[2];
    uint8_t *same_write[2], *cross_write[2], *apf1_write[2], *apf2_write[2];
    uint8_t *apf1_read[2], *apf2_read[2], *comb[4][2];
};

// A tap's address at current address `cur`, and in *room the bytes the
// current address can move on with the tap's address moving along (up to
// the next wrap of either, or the edge of the work area).
inline uint32_t TapAt(uint32_t cur, uint32_t base, uint16_t off, int32_t bias, uint32_t *room) {
    const uint32_t m = (cur + static_cast<uint32_t>(off) * 8 + static_cast<uint32_t>(bias)) & SPU_RAM_MASK;
    if (m >= base) {
        *room = SPU_RAM_SIZE - m;
        return m;
    }
    // Below the work area: folded up into it, until m reaches the area or
    // the folded address the end of sound RAM.
    const uint32_t a = (m + base) & SPU_RAM_MASK;
    *room = m + base < SPU_RAM_SIZE ? (base - m < SPU_RAM_SIZE - a ? base - m : SPU_RAM_SIZE - a) : base - m;
    return a;
}

// The taps at the current address `cur` (at or above the base) and the
// bytes it can move on along them; 0 when a tap lies in the capture areas
// (0x000-0xFFF), whose writes must then follow each frame's reverb.
uint32_t SetUpTaps(const ReverbRegs &g, uint32_t cur, ReverbTaps *t) {
    uint32_t room = SPU_RAM_SIZE - cur;
    bool capture = false;
    auto tap = [&](uint16_t off, int32_t bias) {
        uint32_t r;
        const uint32_t a = TapAt(cur, g.base, off, bias, &r);
        room = r < room ? r : room;
        capture = capture || a < 0x1000;
        return g_spu.ram + a;
    };
    for (int left = 0; left < 2; left++) {
        t->same_read[left] = tap(g.same_read[left], 0);
        t->cross_read[left] = tap(g.cross_read[left], 0);
        t->same_last[left] = tap(g.same_write[left], -2);
        t->cross_last[left] = tap(g.cross_write[left], -2);
        t->same_write[left] = tap(g.same_write[left], 0);
        t->cross_write[left] = tap(g.cross_write[left], 0);
        t->apf1_write[left] = tap(g.apf1_at[left], 0);
        t->apf2_write[left] = tap(g.apf2_at[left], 0);
        t->apf1_read[left] = tap(g.apf1_read[left], 0);
        t->apf2_read[left] = tap(g.apf2_read[left], 0);
        for (int k = 0; k < 4; k++)
            t->comb[k][left] = tap(g.comb_at[k][left], 0);
    }
    return capture ? 0 : room;
}

// The last taps set up, for the blocks that follow along them: the
// registers they were worked out from, the current address then and the
// bytes it could move on.
struct TapCache {
    bool valid;
    uint32_t base, cur, room;
    uint16_t offsets[24];
    ReverbTaps taps;
};
TapCache g_tap_cache;
constexpr size_t kTapOffsetsFrom = offsetof(ReverbRegs, same_read);
static_assert(offsetof(ReverbRegs, comb_at) + sizeof(ReverbRegs::comb_at) - kTapOffsetsFrom ==
              sizeof(TapCache::offsets));

// SetUpTaps, taken from the last taps while the current address has moved
// on along them with the same registers (each tap then lies that much
// further on, and the room is that much less).
uint32_t CachedTaps(const ReverbRegs &g, uint32_t cur, ReverbTaps *t) {
    if (g_plain_mix)
        return SetUpTaps(g, cur, t);
    TapCache &c = g_tap_cache;
    const uint8_t *offsets = reinterpret_cast<const uint8_t *>(&g) + kTapOffsetsFrom;
    if (c.valid && c.base == g.base && cur - c.cur < c.room && memcmp(c.offsets, offsets, sizeof c.offsets) == 0) {
        const uint32_t moved = cur - c.cur;
        uint8_t *taps[sizeof(ReverbTaps) / sizeof(uint8_t *)];
        static_assert(sizeof taps == sizeof(ReverbTaps), "the taps are pointers only");
        memcpy(taps, &c.taps, sizeof taps);
        for (uint8_t *&tap : taps)
            tap += moved;
        memcpy(t, taps, sizeof taps);
        return c.room - moved;
    }
    const uint32_t room = SetUpTaps(g, cur, t);
    c.valid = room != 0;
    if (c.valid) {
        c.base = g.base;
        c.cur = cur;
        c.room = room;
        memcpy(c.offsets, offsets, sizeof c.offsets);
        c.taps = *t;
    }
    return room;
}

inline int32_t TapRead(const uint8_t *tap, uint32_t moved) {
    int16_t v;
    memcpy(&v, tap + moved, 2);
    return v;
}

inline void TapWrite(uint8_t *tap, uint32_t moved, int32_t value) {
    const uint16_t v = static_cast<uint16_t>(value);
    memcpy(tap + moved, &v, 2);
}

// The highest of the 64 positions before a block that holds a value other
// than 0 in a ring laid out by ReverbHistory, or -64 when there is none.
inline int32_t LastSound(const int16_t *ring) {
#if defined(__SSE2__)
    __m128i any = _mm_setzero_si128();
    for (int k = 0; k < 64; k += 8)
        any = _mm_or_si128(any, _mm_load_si128(reinterpret_cast<const __m128i *>(ring + k)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) == 0xFFFF)
        return -64;
#endif
    for (int32_t p = 63; p >= 0; p--)
        if (ring[p] != 0)
            return p;
    return -64;
}

// Where the rings of a block hold their last values other than 0 (see
// LastSound), by channel (0 right, 1 left).
struct RingSound {
    int32_t in[2], out[2];
};

// The reverb's output sums of frames first..end-1 (see ReverbAlong), from
// their channel's output ring; R0 is the reverb index of frame first.
void ReverbOutputSums(const ReverbHistory &h, RingSound &sound, uint32_t R0, uint32_t first, uint32_t end,
                      int32_t *out_l, int32_t *out_r) {
    int32_t *sound_out = sound.out;
    for (uint32_t i = first; i < end; i++) {
        const int32_t p = 64 + static_cast<int32_t>(i);
        const int left = (R0 + i - first) & 1;
        const int16_t *own = left ? h.out_l : h.out_r;
        if (own[p])
            sound_out[left] = p;
        const int32_t even = p - sound_out[left] <= 38 ? Dot40(kTaps.even, own + p - 38) >> 14 : 0;
        const int32_t centre = (kReverbTaps[19] * (left ? h.out_r : h.out_l)[p - 19]) >> 14;
        out_l[i] = Clamp16(left ? even : centre);
        out_r[i] = Clamp16(left ? centre : even);
    }
}

// The reverb index and current address after a run that moved the taps on
// by `moved` bytes.
void MoveReverbOn(const ReverbRegs &g, uint32_t R, uint32_t moved) {
    g_spu.reverb_index = R;
    uint32_t cur = g_spu.reverb_address + moved;
    if (cur > SPU_RAM_MASK) {
        cur &= SPU_RAM_MASK;
        if (cur < g.base)
            cur = g.base;
    }
    g_spu.reverb_address = cur;
}

// Frames first..end-1 of the block along the taps (see ReverbFrame, which
// this follows step for step). rev_l / rev_r are the reverb input
// accumulators (null: all 0); the outputs go to out_l / out_r. A filter sum
// whose 39 values are all 0 is 0 and is not worked out.
//
// The filter sums leave the frame loop: the input sums read only the
// block's inputs, so they are all worked out first; the output sums of a
// frame read only output values up to that frame's, so they are worked out
// after the loop. (Inside the loop each sum would also wait on the value
// stored just before it.)
template <bool kWrites>
void ReverbAlong(const ReverbRegs &g, const ReverbTaps &t, ReverbHistory &h, RingSound &sound, uint32_t first,
                 uint32_t end, const int32_t *rev_l, const int32_t *rev_r, int32_t *out_l, int32_t *out_r) {
    const uint32_t R0 = g_spu.reverb_index;
    int32_t *sound_in = sound.in;
    for (uint32_t i = first; i < end; i++) {
        const int32_t p = 64 + static_cast<int32_t>(i);
        const int16_t in_l = static_cast<int16_t>(rev_l ? Clamp16(rev_l[i]) : 0);
        const int16_t in_r = static_cast<int16_t>(rev_r ? Clamp16(rev_r[i]) : 0);
        h.in_l[p] = in_l;
        h.in_r[p] = in_r;
        if (in_l)
            sound_in[1] = p;
        if (in_r)
            sound_in[0] = p;
        // The input sum of frame i, kept in out_l until the loop takes it.
        const int left = (R0 + i - first) & 1;
        int32_t in = 0;
        if (p - sound_in[left] <= 38)
            in = Clamp16(Dot40(kTaps.all, (left ? h.in_l : h.in_r) + p - 38) >> 15);
        out_l[i] = in;
    }

    uint32_t R = R0;
    uint32_t moved = 0;
    for (uint32_t i = first; i < end; i++) {
        const int32_t p = 64 + static_cast<int32_t>(i);
        const int left = R & 1;
        const int32_t v = (out_l[i] * g.in_vol[left]) >> 14;

        const int32_t same_in = Clamp16((((TapRead(t.same_read[left], moved) * g.wall) >> 14) + v) >> 1);
        const int32_t cross_in = Clamp16((((TapRead(t.cross_read[left], moved) * g.wall) >> 14) + v) >> 1);
        const int32_t new_same =
            Clamp16((((same_in * g.iir) >> 14) + ((TapRead(t.same_last[left], moved) * g.iir_rest) >> 14)) >> 1);
        const int32_t new_cross =
            Clamp16((((cross_in * g.iir) >> 14) + ((TapRead(t.cross_last[left], moved) * g.iir_rest) >> 14)) >> 1);
        if (kWrites) {
            TapWrite(t.same_write[left], moved, new_same);
            TapWrite(t.cross_write[left], moved, new_cross);
        }

        const int32_t a1 = TapRead(t.apf1_read[left], moved);
        const int32_t a2 = TapRead(t.apf2_read[left], moved);
        const int32_t combs = ((TapRead(t.comb[0][left], moved) * g.comb[0]) >> 14) +
                              ((TapRead(t.comb[1][left], moved) * g.comb[1]) >> 14) +
                              ((TapRead(t.comb[2][left], moved) * g.comb[2]) >> 14) +
                              ((TapRead(t.comb[3][left], moved) * g.comb[3]) >> 14);
        const int32_t t1 = Clamp16((combs + ((g.neg_apf1 * a1) >> 14)) >> 1);
        const int32_t t2 = Clamp16(((((g.neg_apf2 * a2) >> 14) + ((g.apf1 * t1) >> 14)) >> 1) + a1);
        const int32_t out = Clamp16(((t2 * g.apf2) >> 15) + a2);
        if (kWrites) {
            TapWrite(t.apf1_write[left], moved, t1);
            TapWrite(t.apf2_write[left], moved, t2);
        }
        if (!left)
            moved += 2;

        h.out_l[p] = static_cast<int16_t>(left ? out : 0);
        h.out_r[p] = static_cast<int16_t>(left ? 0 : out);
        R = (R + 1) & 63;
    }

    ReverbOutputSums(h, sound, R0, first, end, out_l, out_r);
    MoveReverbOn(g, R, moved);
}

#if defined(__SSE2__)
// A volume for Times and Product: the 16-bit value in the low half of each
// lane, 0 in the high half.
inline __m128i Factor(int32_t volume) {
    return _mm_set1_epi32(volume & 0xFFFF);
}

// Four 16-bit values of sound RAM at `at`, each sign-extended to a 32-bit
// lane.
inline __m128i Words(const uint8_t *at) {
    const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(at));
    return _mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16);
}

// Lanes of 16-bit values held sign-extended in 32-bit lanes times a 16-bit
// factor in the low halves of 32-bit lanes: the 32-bit products.
inline __m128i Product(__m128i values, __m128i factor) {
    return _mm_madd_epi16(values, factor);
}

// 32-bit lanes limited to 16 bits, sign-extended again.
inline __m128i Limit16(__m128i v) {
    const __m128i packed = _mm_packs_epi32(v, v);
    return _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
}

// ReverbAlong without writes, with the same results. A frame's reverb then
// reaches later frames only through its output ring, and its input sum
// only through the writes (so it is not worked out): each channel's frames
// read their taps at consecutive 16-bit words of sound RAM, and go four at
// a time in vector lanes. With both reverb output volumes 0 the output
// sums are not worked out either: the outputs count as 0.
void ReverbQuiet(const ReverbRegs &g, const ReverbTaps &t, ReverbHistory &h, RingSound &sound, uint32_t first,
                 uint32_t end, const int32_t *rev_l, const int32_t *rev_r, int32_t *out_l, int32_t *out_r) {
    const uint32_t R0 = g_spu.reverb_index;
    const uint32_t n = end - first;
    // The inputs, limited, into their rings.
    const int32_t *const from[2] = {rev_l, rev_r};
    int16_t *const ring[2] = {h.in_l + 64, h.in_r + 64};
    for (int c = 0; c < 2; c++) {
        uint32_t i = first;
        if (from[c]) {
            for (; i + 8 <= end; i += 8) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from[c] + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from[c] + i + 4));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(ring[c] + i), _mm_packs_epi32(a, b));
            }
        }
        for (; i < end; i++)
            ring[c][i] = static_cast<int16_t>(from[c] ? Clamp16(from[c][i]) : 0);
    }

    // Channel c's m-th frame of the run is frame first + k + 2m (k 0 for the
    // channel of the run's first frame, else 1), with its taps moved on by
    // 2m bytes, and 2 more for a left frame after a right one.
    const int left0 = static_cast<int>(R0 & 1);
    alignas(16) int16_t outs[2][kBlockFrames / 2 + 4];
    const __m128i comb_f[4] = {Factor(g.comb[0]), Factor(g.comb[1]), Factor(g.comb[2]), Factor(g.comb[3])};
    const __m128i neg_apf1 = Factor(g.neg_apf1), neg_apf2 = Factor(g.neg_apf2);
    const __m128i apf1 = Factor(g.apf1), apf2 = Factor(g.apf2);
    for (int c = 0; c < 2; c++) {
        const uint32_t k = c == left0 ? 0 : 1;
        const uint32_t count = n > k ? (n - k + 1) / 2 : 0;
        const uint32_t lag = c == 1 && left0 == 0 ? 2 : 0;
        const uint8_t *const a1_at = t.apf1_read[c] + lag, *const a2_at = t.apf2_read[c] + lag;
        const uint8_t *const comb_at[4] = {t.comb[0][c] + lag, t.comb[1][c] + lag, t.comb[2][c] + lag,
                                           t.comb[3][c] + lag};
        uint32_t m = 0;
        for (; m + 4 <= count; m += 4) {
            const __m128i a1 = Words(a1_at + 2 * m), a2 = Words(a2_at + 2 * m);
            __m128i combs = _mm_setzero_si128();
            for (int q = 0; q < 4; q++)
                combs = _mm_add_epi32(combs, _mm_srai_epi32(Product(Words(comb_at[q] + 2 * m), comb_f[q]), 14));
            const __m128i t1 =
                Limit16(_mm_srai_epi32(_mm_add_epi32(combs, _mm_srai_epi32(Product(a1, neg_apf1), 14)), 1));
            const __m128i t2 = Limit16(_mm_add_epi32(
                _mm_srai_epi32(_mm_add_epi32(_mm_srai_epi32(Product(a2, neg_apf2), 14),
                                             _mm_srai_epi32(Product(t1, apf1), 14)),
                               1),
                a1));
            const __m128i out = _mm_add_epi32(_mm_srai_epi32(Product(t2, apf2), 15), a2);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(outs[c] + m), _mm_packs_epi32(out, out));
        }
        for (; m < count; m++) {
            const int32_t a1 = TapRead(a1_at, 2 * m), a2 = TapRead(a2_at, 2 * m);
            const int32_t combs = ((TapRead(comb_at[0], 2 * m) * g.comb[0]) >> 14) +
                                  ((TapRead(comb_at[1], 2 * m) * g.comb[1]) >> 14) +
                                  ((TapRead(comb_at[2], 2 * m) * g.comb[2]) >> 14) +
                                  ((TapRead(comb_at[3], 2 * m) * g.comb[3]) >> 14);
            const int32_t t1 = Clamp16((combs + ((g.neg_apf1 * a1) >> 14)) >> 1);
            const int32_t t2 = Clamp16(((((g.neg_apf2 * a2) >> 14) + ((g.apf1 * t1) >> 14)) >> 1) + a1);
            outs[c][m] = static_cast<int16_t>(Clamp16(((t2 * g.apf2) >> 15) + a2));
        }
    }
    // Into the output rings: a channel's values at its own frames, 0 at the
    // other channel's.
    uint32_t j = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; j + 8 <= n; j += 8) {
        const __m128i right = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(outs[0] + j / 2));
        const __m128i left = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(outs[1] + j / 2));
        __m128i *const to_l = reinterpret_cast<__m128i *>(h.out_l + 64 + first + j);
        __m128i *const to_r = reinterpret_cast<__m128i *>(h.out_r + 64 + first + j);
        _mm_storeu_si128(to_l, left0 ? _mm_unpacklo_epi16(left, zero) : _mm_unpacklo_epi16(zero, left));
        _mm_storeu_si128(to_r, left0 ? _mm_unpacklo_epi16(zero, right) : _mm_unpacklo_epi16(right, zero));
    }
    for (; j < n; j++) {
        const int32_t p = 64 + static_cast<int32_t>(first + j);
        const int c = (left0 + static_cast<int>(j)) & 1;
        const int16_t out = outs[c][j >> 1];
        h.out_l[p] = c ? out : 0;
        h.out_r[p] = c ? 0 : out;
    }

    if (g.out_vol_l == 0 && g.out_vol_r == 0) {
        memset(out_l + first, 0, n * sizeof *out_l);
        memset(out_r + first, 0, n * sizeof *out_r);
    } else {
        ReverbOutputSums(h, sound, R0, first, end, out_l, out_r);
    }
    // Moved on by 2 for each right frame.
    MoveReverbOn(g, (R0 + n) & 63, 2 * (left0 ? n / 2 : (n + 1) / 2));
}
#endif

// The block's reverb in runs along the taps; false, having done nothing,
// when it cannot go so (the current address below the base, a tap in the
// capture areas, or more runs than expected).
bool ReverbRuns(const ReverbRegs &g, ReverbHistory &h, uint32_t frames, const int32_t *rev_l, const int32_t *rev_r,
                int32_t *out_l, int32_t *out_r) {
    struct Run {
        ReverbTaps taps;
        uint32_t end;
    } runs[4];
    int count = 0;
    uint32_t cur = g_spu.reverb_address, R = g_spu.reverb_index;
    if (cur < g.base || (cur & 1))
        return false;
    for (uint32_t i = 0; i < frames;) {
        if (count == 4)
            return false;
        const uint32_t room = CachedTaps(g, cur, &runs[count].taps);
        if (room == 0)
            return false;
        // Frames i.. use the taps moved on by 2 for each right-channel
        // frame (even index) before them, which must stay below room.
        const uint32_t right_first = (R & 1) ? 0 : 1;
        uint32_t n = room - right_first;
        n = n < frames - i ? n : frames - i;
        const uint32_t moves = (n + right_first) / 2;
        cur += 2 * moves;
        if (cur > SPU_RAM_MASK) {
            cur &= SPU_RAM_MASK;
            if (cur < g.base)
                cur = g.base;
        }
        R = (R + n) & 63;
        i += n;
        runs[count++].end = i;
    }
    RingSound sound = {{LastSound(h.in_r), LastSound(h.in_l)}, {LastSound(h.out_r), LastSound(h.out_l)}};
    uint32_t first = 0;
    for (int k = 0; k < count; k++) {
        if (g.writes)
            ReverbAlong<true>(g, runs[k].taps, h, sound, first, runs[k].end, rev_l, rev_r, out_l, out_r);
#if defined(__SSE2__)
        else if (!g_plain_mix)
            ReverbQuiet(g, runs[k].taps, h, sound, first, runs[k].end, rev_l, rev_r, out_l, out_r);
#endif
        else
            ReverbAlong<false>(g, runs[k].taps, h, sound, first, runs[k].end, rev_l, rev_r, out_l, out_r);
        first = runs[k].end;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Where the block's per-frame steps write sound RAM, against where its voices
// can read it

// The lowest and highest byte the reverb writes in the next `frames` frames
// (its current address and channel change from frame to frame; the
// registers do not). False when it writes nothing. While the current address
// lies in the work area and no write offset reaches past the area's size,
// every write lands in the work area, [base, end of sound RAM).
bool ReverbWriteSpan(const ReverbRegs &g, uint32_t frames, uint32_t *low, uint32_t *high) {
    if (!g.writes)
        return false;
    const uint32_t area = SPU_RAM_SIZE - g.base;
    uint32_t widest = 0;
    for (int left = 0; left < 2; left++) {
        const uint16_t offs[4] = {g.same_write[left], g.cross_write[left], g.apf1_at[left], g.apf2_at[left]};
        for (uint16_t off : offs)
            widest = off > widest ? off : widest;
    }
    if (g_spu.reverb_address >= g.base && widest * 8u <= area) {
        *low = g.base;
        *high = SPU_RAM_MASK;
        return true;
    }
    uint32_t lo = SPU_RAM_MASK, hi = 0;
    uint32_t cur = g_spu.reverb_address, R = g_spu.reverb_index;
    for (uint32_t i = 0; i < frames; i++, R = (R + 1) & 63) {
        int left = R & 1;
        const uint16_t offs[4] = {g.same_write[left], g.cross_write[left], g.apf1_at[left], g.apf2_at[left]};
        for (uint16_t off : offs) {
            uint32_t a = RevAddr(cur, g.base, off, 0);
            lo = a < lo ? a : lo;
            hi = a + 1 > hi ? a + 1 : hi;
        }
        if (!left) {
            cur = (cur + 2) & SPU_RAM_MASK;
            if (cur < g.base)
                cur = g.base;
        }
    }
    *low = lo;
    *high = hi;
    return true;
}

// Whether `count` ADPCM blocks from address `at` meet [low, high] (bytes).
inline bool BlocksMeet(uint32_t at, uint32_t count, uint32_t low, uint32_t high) {
    uint32_t end = at + count * 16 - 1;
    if (end > SPU_RAM_MASK)
        return true;  // wraps to the start of sound RAM: not worth telling apart
    return at <= high && end >= low;
}

// Whether some voice could, within `frames` frames, decode from bytes that
// the capture or reverb steps of those frames write.
bool VoicesMeetWrites(const ReverbRegs &g, uint32_t frames) {
    uint32_t rev_low = 0, rev_high = 0;
    int reverb = -1;  // not worked out yet
    // The most source samples a voice takes in the frames (pitch below 4
    // samples a frame, plus the 4 a key-on asks for), and so the most ADPCM
    // blocks it can decode in them: consecutive blocks from its current
    // address, its repeat address or, for a key-on, the registers' (a loop
    // start sets the repeat address to a block decoded before).
    const uint32_t decodes = (4 * frames + 4) / 28 + 2;
    for (int n = 0; n < SPU_VOICE_COUNT; n++) {
        const SpuVoice &v = g_spu.voices[n];
        if (!v.active && !v.key_on_pending)
            continue;
        if (reverb < 0)
            reverb = ReverbWriteSpan(g, frames, &rev_low, &rev_high) ? 1 : 0;
        const uint16_t *vr = &g_spu_regs.r[n * 8];
        uint32_t starts[4] = {v.current_address, v.repeat_address, 0, 0};
        int count = 2;
        if (v.key_on_pending) {
            starts[count++] = (static_cast<uint32_t>(vr[SPU_VOICE_START / 2]) * 8) & SPU_RAM_MASK;
            starts[count++] = (static_cast<uint32_t>(vr[SPU_VOICE_REPEAT / 2]) * 8) & SPU_RAM_MASK;
        }
        for (int k = 0; k < count; k++) {
            if (BlocksMeet(starts[k], decodes, 0, 0xFFF))
                return true;
            if (reverb && BlocksMeet(starts[k], decodes, rev_low, rev_high))
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Frame steps

// CD audio of one frame from the ring, which is refilled while it holds
// fewer than 1024 frames. A pull that brings nothing is not repeated within
// the chunk: nothing that could make the drive deliver runs while the
// mixer holds the audio lock.
void PullCdAudio(bool *dry, int32_t *cd_l, int32_t *cd_r) {
    CdAudioRing *ring = &g_spu.cd;
    if (ring->count < 1024 && !*dry) {
        uint32_t s = (ring->read_index + ring->count) % SPU_CD_RING_FRAMES;
        uint32_t room = SPU_CD_RING_FRAMES - s;
        uint32_t free_frames = SPU_CD_RING_FRAMES - ring->count;
        uint32_t want = room < free_frames ? room : free_frames;
        int got = nubo_cd_read_audio(ring->frames + s * 2, static_cast<int>(want));
        // A source that claims more than it was offered is not believed.
        if (got > 0)
            ring->count += static_cast<uint32_t>(got) > want ? want : static_cast<uint32_t>(got);
        else
            *dry = true;
    }
    if (ring->count > 0) {
        *cd_l = ring->frames[ring->read_index * 2];
        *cd_r = ring->frames[ring->read_index * 2 + 1];
        ring->read_index = (ring->read_index + 1) % SPU_CD_RING_FRAMES;
        ring->count--;
    } else {
        *cd_l = 0;
        *cd_r = 0;
    }
}

void StepNoise(uint16_t control) {
    g_spu.noise_counter -= ((control >> 8) & 3) + 4;
    if (g_spu.noise_counter < 0) {
        uint16_t l = g_spu.noise_level;
        uint16_t feedback = ((l >> 15) ^ (l >> 12) ^ (l >> 11) ^ (l >> 10)) & 1;
        g_spu.noise_level = static_cast<uint16_t>((l << 1) | (1 - feedback));
        int32_t add = 0x20000 >> ((control >> 10) & 0xF);
        g_spu.noise_counter += add;
        if (g_spu.noise_counter < 0)
            g_spu.noise_counter += add;
    }
}

// StepNoise over `frames` frames, each frame's level into noise: the
// frames in which the counter stays at 0 or above keep the level and go at
// once.
void NoiseRun(uint16_t control, int16_t *noise, uint32_t frames) {
    const int32_t down = ((control >> 8) & 3) + 4;
    uint32_t i = 0;
    while (i < frames) {
        const int32_t counter = g_spu.noise_counter;
        uint32_t calm = counter < 0 ? 0 : static_cast<uint32_t>(counter / down);
        calm = calm < frames - i ? calm : frames - i;
        const int16_t level = static_cast<int16_t>(g_spu.noise_level);
        for (uint32_t k = 0; k < calm; k++)
            noise[i + k] = level;
        g_spu.noise_counter = counter - down * static_cast<int32_t>(calm);
        i += calm;
        if (i < frames) {
            StepNoise(control);
            noise[i++] = static_cast<int16_t>(g_spu.noise_level);
        }
    }
}

// What the output of a block adds up (null arrays count as 0).
struct Mix {
    const int32_t *dry_l, *dry_r;
    const int32_t *reverb_l, *reverb_r;  // 16-bit values
    const int32_t *cd_l, *cd_r;          // 16-bit values
    int32_t reverb_vol_l, reverb_vol_r, cd_vol_l, cd_vol_r;
};

// One output sample: the dry sum, the reverb and CD audio times their
// volumes, limited, times the main volume. Full negative main volume times
// a full negative sample would give +32768, one past the 16-bit range: the
// output is limited as well.
inline int16_t OutputSample(int32_t dry, int32_t reverb, int32_t reverb_vol, int32_t cd, int32_t cd_vol, int32_t main) {
    dry += (reverb_vol * reverb) >> 15;
    dry += (cd_vol * cd) >> 15;
    return static_cast<int16_t>(Clamp16((Clamp16(dry) * main) >> 15));
}

#if defined(__SSE2__)
// Four lanes of 16-bit values held in 32-bit lanes, times a 16-bit
// factor: 32-bit products.
inline __m128i Times(__m128i values, __m128i factor) {
    return _mm_madd_epi16(values, factor);
}

inline __m128i Lanes(const int32_t *values, uint32_t i) {
    return values ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(values + i)) : _mm_setzero_si128();
}
#endif

// The block's output frames; the first plays with the main volumes of the
// frame before, the others with the registers'.
void MixOutput(const Mix &m, uint32_t frames, int32_t main_l, int32_t main_r, int32_t next_l, int32_t next_r,
               int16_t *out) {
    auto one = [&](uint32_t i, int32_t vol_l, int32_t vol_r) {
        out[i * 2] = OutputSample(m.dry_l ? m.dry_l[i] : 0, m.reverb_l[i], m.reverb_vol_l, m.cd_l ? m.cd_l[i] : 0,
                                  m.cd_vol_l, vol_l);
        out[i * 2 + 1] = OutputSample(m.dry_r ? m.dry_r[i] : 0, m.reverb_r[i], m.reverb_vol_r,
                                      m.cd_r ? m.cd_r[i] : 0, m.cd_vol_r, vol_r);
    };
    one(0, main_l, main_r);
    uint32_t i = 1;
#if defined(__SSE2__)
    const __m128i reverb_vol_l = Factor(m.reverb_vol_l), reverb_vol_r = Factor(m.reverb_vol_r);
    const __m128i cd_vol_l = Factor(m.cd_vol_l), cd_vol_r = Factor(m.cd_vol_r);
    const __m128i vol_l = Factor(next_l), vol_r = Factor(next_r);
    for (; i + 4 <= frames; i += 4) {
        __m128i l = _mm_add_epi32(Lanes(m.dry_l, i), _mm_srai_epi32(Times(Lanes(m.reverb_l, i), reverb_vol_l), 15));
        __m128i r = _mm_add_epi32(Lanes(m.dry_r, i), _mm_srai_epi32(Times(Lanes(m.reverb_r, i), reverb_vol_r), 15));
        l = _mm_add_epi32(l, _mm_srai_epi32(Times(Lanes(m.cd_l, i), cd_vol_l), 15));
        r = _mm_add_epi32(r, _mm_srai_epi32(Times(Lanes(m.cd_r, i), cd_vol_r), 15));
        // Limited by the saturating packs, then back in 32-bit lanes for
        // the main volume (whose high halves are 0).
        const __m128i limited_l = _mm_packs_epi32(l, l), limited_r = _mm_packs_epi32(r, r);
        l = _mm_srai_epi32(Times(_mm_unpacklo_epi16(limited_l, limited_l), vol_l), 15);
        r = _mm_srai_epi32(Times(_mm_unpacklo_epi16(limited_r, limited_r), vol_r), 15);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i * 2),
                         _mm_unpacklo_epi16(_mm_packs_epi32(l, l), _mm_packs_epi32(r, r)));
    }
#endif
    for (; i < frames; i++)
        one(i, next_l, next_r);
}

// Values as 16-bit words into sound RAM (their low 16 bits).
inline void CaptureRun(uint8_t *to, const int32_t *values, uint32_t n) {
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        // Each lane's low half, sign-extended, so that the saturating pack
        // keeps it as it is.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(values + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(values + i + 4));
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                              _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 2 * i), words);
    }
#endif
    for (; i < n; i++) {
        const uint16_t w = static_cast<uint16_t>(values[i]);
        memcpy(to + 2 * i, &w, 2);
    }
}

// The block's capture writes: CD audio left and right and the outputs of
// voices 1 and 3, each into its 1 KB ring, and the status bit that tells
// which half of the rings is being written.
void Capture(uint32_t frames, const int32_t *cd_l, const int32_t *cd_r, const int32_t *voice1, const int32_t *voice3) {
    const uint32_t c = g_spu.capture_offset;
    const int32_t *const from[4] = {cd_l, cd_r, voice1, voice3};
    // Up to the end of the rings, then from their start.
    const uint32_t run = (0x400 - c) / 2 < frames ? (0x400 - c) / 2 : frames;
    for (uint32_t k = 0; k < 4; k++) {
        CaptureRun(g_spu.ram + k * 0x400 + c, from[k], run);
        CaptureRun(g_spu.ram + k * 0x400, from[k] + run, frames - run);
    }
    // Bit 9 of the offset flips once for each multiple of 0x200 it passes.
    if ((((c + 2 * frames) >> 9) - (c >> 9)) & 1)
        g_spu_regs.r[SPU_STATUS / 2] ^= 0x800;
    g_spu.capture_offset = static_cast<uint16_t>((c + 2 * frames) & 0x3FF);
}

// Whether some voice plays or waits for its key-on.
bool AnyVoice() {
    for (const SpuVoice &v : g_spu.voices)
        if (v.active || v.key_on_pending)
            return true;
    return false;
}

// The voices over the block, voice by voice; each sees the outputs of the
// one before (pitch modulation), 0 before voice 0.
void MixVoices(Block &b, uint32_t frames) {
    int32_t outputs[2][kBlockFrames];
    const bool ahead = frames >= 8;
    const int32_t *prev = kSilence;
    if (ahead)
        DecodeAhead(frames);
    for (int n = 0; n < SPU_VOICE_COUNT; n++) {
        g_ahead_now = ahead ? &g_ahead[n] : nullptr;
        const int32_t *cur = MixVoice(n, b, prev, prev == outputs[0] ? outputs[1] : outputs[0]);
        if (n == 1)
            memcpy(b.capture1, cur, frames * sizeof *cur);
        else if (n == 3)
            memcpy(b.capture3, cur, frames * sizeof *cur);
        prev = cur;
    }
    g_ahead_now = nullptr;
    AddReverbVoices(b);
}

// Mixes `frames` frames (1..kBlockFrames).
void MixBlock(int16_t *frames_out, uint32_t frames, bool *cd_dry, const ReverbRegs &rev) {
    static Block b;
    b.frames = frames;
    const uint16_t control = Reg(SPU_CONTROL);
    int32_t cd_frames[2][kBlockFrames];
    const int32_t *cd_l = kSilence, *cd_r = kSilence;
    if (g_plain_mix || !*cd_dry || g_spu.cd.count != 0) {
        // (Else nothing is in the ring and nothing comes in this chunk: the
        // plain steps pull each frame all the same.)
        for (uint32_t i = 0; i < frames; i++)
            PullCdAudio(cd_dry, &cd_frames[0][i], &cd_frames[1][i]);
        cd_l = cd_frames[0];
        cd_r = cd_frames[1];
    }
    if (g_plain_mix) {
        for (uint32_t i = 0; i < frames; i++) {
            StepNoise(control);
            b.noise[i] = static_cast<int16_t>(g_spu.noise_level);
        }
    } else {
        NoiseRun(control, b.noise, frames);
    }
    // Without a voice playing in the block, all the voices' outputs and
    // sums are 0.
    const bool voices = g_plain_mix || AnyVoice();
    const int32_t *capture1 = kSilence, *capture3 = kSilence;
    if (voices) {
        memset(b.dry_l, 0, frames * sizeof b.dry_l[0]);
        memset(b.dry_r, 0, frames * sizeof b.dry_r[0]);
        memset(b.rev_l, 0, frames * sizeof b.rev_l[0]);
        memset(b.rev_r, 0, frames * sizeof b.rev_r[0]);
        MixVoices(b, frames);
        capture1 = b.capture1;
        capture3 = b.capture3;
    }

    const bool voices_on = voices && (control & SPU_CTRL_VOICES_ON) != 0;
    const bool cd_on = (control & SPU_CTRL_CD_AUDIO) != 0;
    const int32_t cd_vol_l = RegS(SPU_CD_VOL_L), cd_vol_r = RegS(SPU_CD_VOL_R);
    // The main volumes too play one frame late.
    const int32_t main_l = g_spu.main_volume_left, main_r = g_spu.main_volume_right;
    const int32_t next_main_l = ConvertVolume(Reg(SPU_MAIN_VOL_L)), next_main_r = ConvertVolume(Reg(SPU_MAIN_VOL_R));
    static ReverbHistory history;
    const uint32_t r0 = g_spu.reverb_index;
    history.Begin(r0);
    int32_t reverb_l[kBlockFrames], reverb_r[kBlockFrames];
    if (ReverbRuns(rev, history, frames, voices_on ? b.rev_l : nullptr, voices_on ? b.rev_r : nullptr, reverb_l,
                   reverb_r)) {
        // No tap lies in the capture areas: the block's capture writes may
        // follow its reverb.
        const Mix mix = {voices_on ? b.dry_l : nullptr, voices_on ? b.dry_r : nullptr, reverb_l, reverb_r,
                         cd_on ? cd_l : nullptr, cd_on ? cd_r : nullptr, rev.out_vol_l, rev.out_vol_r, cd_vol_l,
                         cd_vol_r};
        MixOutput(mix, frames, main_l, main_r, next_main_l, next_main_r, frames_out);
        Capture(frames, cd_l, cd_r, capture1, capture3);
    } else {
        int32_t vol_l = main_l, vol_r = main_r;
        uint32_t c = g_spu.capture_offset;
        for (uint32_t i = 0; i < frames; i++) {
            int32_t dry_l = 0, dry_r = 0, rev_l = 0, rev_r = 0;
            if (voices_on) {
                dry_l = b.dry_l[i];
                dry_r = b.dry_r[i];
                rev_l = b.rev_l[i];
                rev_r = b.rev_r[i];
            }
            int32_t out_l, out_r;
            ReverbFrame(rev, history, i, rev_l, rev_r, &out_l, &out_r);
            dry_l += (rev.out_vol_l * out_l) >> 15;
            dry_r += (rev.out_vol_r * out_r) >> 15;
            if (cd_on) {
                dry_l += (cd_vol_l * cd_l[i]) >> 15;
                dry_r += (cd_vol_r * cd_r[i]) >> 15;
            }
            // Full negative main volume times a full negative sample would
            // give +32768, one past the 16-bit range: the output is limited
            // as well.
            frames_out[i * 2] = static_cast<int16_t>(Clamp16((Clamp16(dry_l) * vol_l) >> 15));
            frames_out[i * 2 + 1] = static_cast<int16_t>(Clamp16((Clamp16(dry_r) * vol_r) >> 15));
            vol_l = next_main_l;
            vol_r = next_main_r;

            SpuRamWrite16(c, static_cast<uint16_t>(cd_l[i]));
            SpuRamWrite16(0x400 | c, static_cast<uint16_t>(cd_r[i]));
            SpuRamWrite16(0x800 | c, static_cast<uint16_t>(capture1[i]));
            SpuRamWrite16(0xC00 | c, static_cast<uint16_t>(capture3[i]));
            uint32_t next = (c + 2) & 0x3FF;
            if ((next ^ c) & 0x200)
                g_spu_regs.r[SPU_STATUS / 2] ^= 0x800;
            c = next;
        }
        g_spu.capture_offset = static_cast<uint16_t>(c);
    }
    history.End(r0, frames);
    g_spu.main_volume_left = static_cast<int16_t>(next_main_l);
    g_spu.main_volume_right = static_cast<int16_t>(next_main_r);
}

} // namespace

extern "C" void SpuMixSetPlain(int plain) {
    g_plain_mix = plain != 0;
}

extern "C" void SpuMix(int16_t *frames, uint32_t count) {
    if (!frames)
        return;
    Nubo_AudioLock();
    if (!g_spu.initialised) {
        memset(frames, 0, static_cast<size_t>(count) * 4);
    } else {
        bool cd_dry = false;
        ReverbRegs rev;
        ReadReverbRegs(&rev);
        uint32_t done = 0;
        while (done < count) {
            uint32_t n = count - done < kBlockFrames ? count - done : kBlockFrames;
            if (n > 1 && VoicesMeetWrites(rev, n))
                n = 1;
            MixBlock(frames + done * 2, n, &cd_dry, rev);
            done += n;
        }
    }
    Nubo_AudioUnlock();
}
