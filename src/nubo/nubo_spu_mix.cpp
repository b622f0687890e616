// The sound processor's mixer: turns the SPU state into 44,100 Hz stereo
// frames. Per frame: pull CD audio into its ring, step the noise generator,
// play the 24 voices (ADPCM decoding, pitch, Gaussian interpolation, ADSR
// envelopes), run the reverb in sound RAM, add CD audio, apply the main volume
// and write the capture areas. Integer arithmetic throughout; ">>" is an
// arithmetic shift of a signed value.
#include <string.h>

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

void DecodeBlock(SpuVoice *v) {
    uint8_t block[16];
    for (int i = 0; i < 16; i++)
        block[i] = g_spu.ram[(v->current_address + i) & SPU_RAM_MASK];
    int shift = block[0] & 0x0F;
    int filter = (block[0] >> 4) & 7;
    if (filter > 4)
        filter = 4;
    v->block_flags = block[1];
    int left_shift = shift > 12 ? 9 : 12 - shift;
    int32_t f0 = kFilterFirst[filter], f1 = kFilterSecond[filter];
    int32_t s1 = v->adpcm_s1, s2 = v->adpcm_s2;
    for (int i = 0; i < 28; i++) {
        int nibble = (block[2 + i / 2] >> ((i & 1) * 4)) & 0x0F;
        int32_t raw = nibble >= 8 ? nibble - 16 : nibble;
        int32_t sample = raw * (1 << left_shift) + ((s1 * f0) >> 6) + ((s2 * f1) >> 6);
        sample = Clamp16(sample);
        v->decoded[i] = static_cast<int16_t>(sample);
        s2 = s1;
        s1 = sample;
    }
    v->adpcm_s1 = static_cast<int16_t>(s1);
    v->adpcm_s2 = static_cast<int16_t>(s2);
    if (v->block_flags & 4)
        v->repeat_address = v->current_address;
    v->block_needed = 0;
    v->current_address = (v->current_address + 16) & SPU_RAM_MASK;
}

// One envelope step of rate r (0..127). Returns false when no step applied
// this frame (slow rates wait for the counter).
bool EnvelopeStep(SpuVoice *v, int rate, bool decrease, bool exponential) {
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

void EnvelopeAdvance(SpuVoice *v) {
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

inline int32_t Neg(int32_t x) {
    return x == -32768 ? 32767 : -x;
}

// Every odd tap but the centre one is 0; the sum skips them.
inline int32_t Fir(const int16_t *ring, uint32_t r) {
    int32_t sum = kReverbTaps[19] * ring[(r - 19) & 63];
    for (int k = 0; k < 39; k += 2)
        sum += kReverbTaps[k] * ring[(r - k) & 63];
    return sum;
}

// The same sum over an output ring, which holds its channel's values only at
// indices of that channel's parity (0 elsewhere): at index r of the same
// parity only the even taps meet values, at the other parity only the centre.
inline int32_t FirSameParity(const int16_t *ring, uint32_t r) {
    int32_t sum = 0;
    for (int k = 0; k < 39; k += 2)
        sum += kReverbTaps[k] * ring[(r - k) & 63];
    return sum;
}

inline int32_t FirOtherParity(const int16_t *ring, uint32_t r) {
    return kReverbTaps[19] * ring[(r - 19) & 63];
}

// One reverb frame (one channel of the half-rate reverb). rev_l / rev_r are
// the reverb input accumulators; returns the reverb output pair.
void ReverbFrame(int32_t rev_l, int32_t rev_r, int32_t *out_l, int32_t *out_r) {
    uint32_t R = g_spu.reverb_index;
    bool left = (R & 1) != 0;
    uint16_t control = Reg(SPU_CONTROL);
    bool writes = (control & SPU_CTRL_REVERB_WRITE) != 0;
    uint32_t base = static_cast<uint32_t>(Reg(SPU_REVERB_BASE)) * 8;
    uint32_t cur = g_spu.reverb_address;

    g_spu.reverb_in_left[R] = static_cast<int16_t>(Clamp16(rev_l));
    g_spu.reverb_in_right[R] = static_cast<int16_t>(Clamp16(rev_r));
    g_spu.reverb_out_left[R] = 0;
    g_spu.reverb_out_right[R] = 0;

    const int16_t *in_ring = left ? g_spu.reverb_in_left : g_spu.reverb_in_right;
    int32_t in = Clamp16(Fir(in_ring, R) >> 15);
    int32_t v = (in * RegS(left ? SPU_REV_IN_VOL_L : SPU_REV_IN_VOL_R)) >> 14;

    int32_t wall = RegS(SPU_REV_WALL);
    int32_t same_in =
        Clamp16((((RevRead(cur, base, Reg(left ? SPU_REV_SAME_READ_L : SPU_REV_SAME_READ_R)) * wall) >> 14) + v) >> 1);
    int32_t cross_in =
        Clamp16((((RevRead(cur, base, Reg(left ? SPU_REV_CROSS_READ_R : SPU_REV_CROSS_READ_L)) * wall) >> 14) + v) >>
                1);

    int32_t iir = RegS(SPU_REV_IIR);
    int32_t iir_rest = 0x8000 - iir;
    uint16_t same_w = Reg(left ? SPU_REV_SAME_WRITE_L : SPU_REV_SAME_WRITE_R);
    uint16_t cross_w = Reg(left ? SPU_REV_CROSS_WRITE_L : SPU_REV_CROSS_WRITE_R);
    int32_t new_same = Clamp16((((same_in * iir) >> 14) + ((RevRead(cur, base, same_w, -2) * iir_rest) >> 14)) >> 1);
    int32_t new_cross =
        Clamp16((((cross_in * iir) >> 14) + ((RevRead(cur, base, cross_w, -2) * iir_rest) >> 14)) >> 1);
    if (writes) {
        RevWrite(cur, base, same_w, new_same);
        RevWrite(cur, base, cross_w, new_cross);
    }

    uint16_t apf1_addr = Reg(left ? SPU_REV_APF1_L : SPU_REV_APF1_R);
    uint16_t apf2_addr = Reg(left ? SPU_REV_APF2_L : SPU_REV_APF2_R);
    int32_t a1 = RevRead(cur, base, static_cast<uint16_t>(apf1_addr - Reg(SPU_REV_APF1_DELAY)));
    int32_t a2 = RevRead(cur, base, static_cast<uint16_t>(apf2_addr - Reg(SPU_REV_APF2_DELAY)));
    int32_t combs = ((RevRead(cur, base, Reg(left ? SPU_REV_COMB1_L : SPU_REV_COMB1_R)) * RegS(SPU_REV_COMB1)) >> 14) +
                    ((RevRead(cur, base, Reg(left ? SPU_REV_COMB2_L : SPU_REV_COMB2_R)) * RegS(SPU_REV_COMB2)) >> 14) +
                    ((RevRead(cur, base, Reg(left ? SPU_REV_COMB3_L : SPU_REV_COMB3_R)) * RegS(SPU_REV_COMB3)) >> 14) +
                    ((RevRead(cur, base, Reg(left ? SPU_REV_COMB4_L : SPU_REV_COMB4_R)) * RegS(SPU_REV_COMB4)) >> 14);
    int32_t apf1 = RegS(SPU_REV_APF1), apf2 = RegS(SPU_REV_APF2);
    int32_t t1 = Clamp16((combs + ((Neg(apf1) * a1) >> 14)) >> 1);
    int32_t t2 = Clamp16(((((Neg(apf2) * a2) >> 14) + ((apf1 * t1) >> 14)) >> 1) + a1);
    int32_t out = Clamp16(((t2 * apf2) >> 15) + a2);
    if (writes) {
        RevWrite(cur, base, apf1_addr, t1);
        RevWrite(cur, base, apf2_addr, t2);
    }

    if (!left) {
        cur = (cur + 2) & SPU_RAM_MASK;
        if (cur < base)
            cur = base;
        g_spu.reverb_address = cur;
    }

    (left ? g_spu.reverb_out_left : g_spu.reverb_out_right)[R] = static_cast<int16_t>(out);
    if (left) {
        *out_l = Clamp16(FirSameParity(g_spu.reverb_out_left, R) >> 14);
        *out_r = Clamp16(FirOtherParity(g_spu.reverb_out_right, R) >> 14);
    } else {
        *out_l = Clamp16(FirOtherParity(g_spu.reverb_out_left, R) >> 14);
        *out_r = Clamp16(FirSameParity(g_spu.reverb_out_right, R) >> 14);
    }
    g_spu.reverb_index = (R + 1) & 63;
}

void PullCdAudio(int32_t *cd_l, int32_t *cd_r) {
    CdAudioRing *ring = &g_spu.cd;
    if (ring->count < 1024) {
        uint32_t s = (ring->read_index + ring->count) % SPU_CD_RING_FRAMES;
        uint32_t room = SPU_CD_RING_FRAMES - s;
        uint32_t free_frames = SPU_CD_RING_FRAMES - ring->count;
        uint32_t want = room < free_frames ? room : free_frames;
        int got = nubo_cd_read_audio(ring->frames + s * 2, static_cast<int>(want));
        // A source that claims more than it was offered is not believed.
        if (got > 0)
            ring->count += static_cast<uint32_t>(got) > want ? want : static_cast<uint32_t>(got);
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

void MixFrame(int16_t *frame) {
    int32_t cd_l, cd_r;
    PullCdAudio(&cd_l, &cd_r);

    uint16_t control = Reg(SPU_CONTROL);
    StepNoise(control);

    int32_t main_l = g_spu.main_volume_left, main_r = g_spu.main_volume_right;
    g_spu.main_volume_left = ConvertVolume(Reg(SPU_MAIN_VOL_L));
    g_spu.main_volume_right = ConvertVolume(Reg(SPU_MAIN_VOL_R));

    int32_t dry_l = 0, dry_r = 0, rev_l = 0, rev_r = 0;
    int32_t prev_out = 0, capture1 = 0, capture3 = 0;
    for (int n = 0; n < SPU_VOICE_COUNT; n++) {
        SpuVoice *v = &g_spu.voices[n];
        uint16_t *vr = &g_spu_regs.r[n * 8];
        int32_t d = 0;

        // An inactive voice outputs nothing, so its volumes need no
        // conversion: its first audible frame comes after the key-on delay,
        // by when the volumes have been converted again.
        if (!v->active) {
            if (v->key_on_pending)
                SpuKeyOnVoice(n);
            prev_out = 0;
            if (n == 1)
                capture1 = 0;
            else if (n == 3)
                capture3 = 0;
            continue;
        }
        int32_t vol_l = v->volume_left, vol_r = v->volume_right;
        v->volume_left = ConvertVolume(vr[SPU_VOICE_VOL_L / 2]);
        v->volume_right = ConvertVolume(vr[SPU_VOICE_VOL_R / 2]);
        v->adsr1 = vr[SPU_VOICE_ADSR1 / 2];
        v->adsr2 = vr[SPU_VOICE_ADSR2 / 2];
        if (v->key_on_delay > 0) {
            v->key_on_delay--;
            vr[SPU_VOICE_ENVX / 2] = 0;
            if (v->key_on_pending)
                SpuKeyOnVoice(n);
            prev_out = 0;
            if (n == 1)
                capture1 = 0;
            else if (n == 3)
                capture3 = 0;
            continue;
        }

        uint32_t pitch = vr[SPU_VOICE_PITCH / 2];
        if (n > 0 && VoiceBit(SPU_PITCH_MOD_LO, n))
            pitch = static_cast<uint32_t>(((prev_out + 0x8000) * static_cast<int32_t>(static_cast<int16_t>(pitch))) >> 15) &
                    0xFFFF;
        if (pitch > 0x3FFF)
            pitch = 0x3FFF;
        v->pitch_step = pitch * 16;
        v->noise = VoiceBit(SPU_NOISE_LO, n) ? 1 : 0;

        while (v->pitch_counter >= 0x10000) {
            if (v->block_position >= 28) {
                if (!v->block_needed && (v->block_flags & 1)) {
                    if (!(v->block_flags & 2) && !v->noise) {
                        v->active = 0;
                        v->pitch_counter = 0;
                        v->interp_history[v->interp_write] = 0;
                        v->interp_write = (v->interp_write + 1) & 3;
                        break;
                    }
                    v->current_address = v->repeat_address;
                }
                v->block_needed = 1;
                v->block_position = 0;
                DecodeBlock(v);
            } else if (v->block_needed) {
                DecodeBlock(v);
            }
            v->interp_history[v->interp_write] = v->decoded[v->block_position];
            v->block_position++;
            v->interp_write = (v->interp_write + 1) & 3;
            v->pitch_counter -= 0x10000;
        }

        int32_t sample = 0;
        if ((v->block_flags & 3) == 1 && !v->noise && v->block_position >= 22) {
            // A one-shot sample stops as its last block runs out.
            v->envelope_level = 0;
            v->envelope_phase = SPU_ENV_OFF;
            v->active = 0;
        } else {
            uint32_t i = (v->pitch_counter >> 8) & 0xFF;
            v->pitch_counter += v->pitch_step;
            if (v->noise) {
                sample = static_cast<int16_t>(g_spu.noise_level);
            } else {
                const int32_t *row = kSpuGaussRows.w[i];
                int w = v->interp_write;
                int32_t sum = v->interp_history[w] * row[0] + v->interp_history[(w + 1) & 3] * row[1] +
                              v->interp_history[(w + 2) & 3] * row[2] + v->interp_history[(w + 3) & 3] * row[3];
                if (sum < -0x40000000)
                    sample = -32768;
                else {
                    sample = sum >> 15;
                    if (sample > 32767)
                        sample = 32767;
                }
            }
        }

        if (v->envelope_phase == SPU_ENV_OFF) {
            d = 0;
        } else {
            d = (sample * v->envelope_level) >> 15;
            dry_l += (vol_l * d) >> 15;
            dry_r += (vol_r * d) >> 15;
            EnvelopeAdvance(v);
        }

        if (v->key_off_state == 1) {
            v->key_off_state = 2;
            if (v->envelope_phase != SPU_ENV_RELEASE && v->envelope_phase != SPU_ENV_OFF) {
                v->envelope_phase = SPU_ENV_RELEASE;
                v->envelope_counter = 0;
            }
        }
        vr[SPU_VOICE_ENVX / 2] = static_cast<uint16_t>(v->envelope_level);
        if (VoiceBit(SPU_REVERB_ON_LO, n)) {
            rev_l += (vol_l * d) >> 15;
            rev_r += (vol_r * d) >> 15;
        }
        if (n == 1)
            capture1 = d;
        else if (n == 3)
            capture3 = d;
        if (v->key_on_pending)
            SpuKeyOnVoice(n);
        prev_out = d;
    }

    if (!(control & SPU_CTRL_VOICES_ON)) {
        dry_l = dry_r = 0;
        rev_l = rev_r = 0;
    }

    int32_t reverb_l, reverb_r;
    ReverbFrame(rev_l, rev_r, &reverb_l, &reverb_r);
    dry_l += (RegS(SPU_REVERB_OUT_VOL_L) * reverb_l) >> 15;
    dry_r += (RegS(SPU_REVERB_OUT_VOL_R) * reverb_r) >> 15;

    if (control & SPU_CTRL_CD_AUDIO) {
        dry_l += (RegS(SPU_CD_VOL_L) * cd_l) >> 15;
        dry_r += (RegS(SPU_CD_VOL_R) * cd_r) >> 15;
    }

    // Full negative main volume times a full negative sample would give
    // +32768, one past the 16-bit range: the output is limited as well.
    frame[0] = static_cast<int16_t>(Clamp16((Clamp16(dry_l) * main_l) >> 15));
    frame[1] = static_cast<int16_t>(Clamp16((Clamp16(dry_r) * main_r) >> 15));

    uint32_t c = g_spu.capture_offset;
    SpuRamWrite16(c, static_cast<uint16_t>(cd_l));
    SpuRamWrite16(0x400 | c, static_cast<uint16_t>(cd_r));
    SpuRamWrite16(0x800 | c, static_cast<uint16_t>(capture1));
    SpuRamWrite16(0xC00 | c, static_cast<uint16_t>(capture3));
    uint32_t next = (c + 2) & 0x3FF;
    if ((next ^ c) & 0x200)
        g_spu_regs.r[SPU_STATUS / 2] ^= 0x800;
    g_spu.capture_offset = static_cast<uint16_t>(next);
}

} // namespace

extern "C" void SpuMix(int16_t *frames, uint32_t count) {
    if (!frames)
        return;
    Nubo_AudioLock();
    if (!g_spu.initialised) {
        memset(frames, 0, static_cast<size_t>(count) * 4);
    } else {
        for (uint32_t i = 0; i < count; i++)
            MixFrame(frames + i * 2);
    }
    Nubo_AudioUnlock();
}
