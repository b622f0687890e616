// CD audio: the pull of CD-DA and real-time XA audio for the mixer.
#include "nubo/cdaudio.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "nubo/cdimage.h"
#include "nubo/cdrom.h"
#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"

namespace {

// The CD-DA chunk: 8 raw sectors read from the open track file.
struct CdAudioChunk {
    uint8_t bytes[8 * CD_RAW_SECTOR_SIZE];
    // Whole stereo frames in bytes, 4 bytes each, and the index of the next one to play. When next
    // reaches frames the chunk is used up, so setting both to 0 forces a refill.
    int32_t frames;
    int32_t next;
};

// All zeros is the valid starting state, because cd_xa_reset clears the whole struct with one
// memset. A new field must therefore also start correctly from 0.
struct XaDecoder {
    // Sized for the longest sector, which is mono: 18 groups x 8 units x 28 samples = 4032 frames.
    // A stereo sector fills half of it.
    int16_t frames[4032 * 2];
    int32_t frame_count;
    int32_t next;
    bool filled_once;
    int32_t s1[2], s2[2];          // ADPCM history (left, right)
    int16_t history[2][4];         // resampler history, oldest first
    // The fraction is the position between history[1] and history[2]. Each whole unit is a source
    // frame still to be pushed into the history.
    uint32_t phase;                // 16.16
    bool search_failed;
    int32_t silent_owed;
};

struct CdMix {
    uint8_t ll = 0x80, lr = 0, rl = 0, rr = 0x80;
    bool identity = true;
};

CdAudioChunk g_chunk;
XaDecoder g_xa;
CdMix g_mix;
uint8_t g_xa_raw[CD_RAW_SECTOR_SIZE];
// Where the set position goes when XA audio ran out (applied under the kernel lock).
int32_t g_end_position = -1;

// A sector passes the filter when it is a real-time audio sector and, with the
// filter on, of the filter's file and channel.
bool PassesFilter(const CdDriveState *cd, const uint8_t *raw) {
    // Byte 18 is the subheader's submode; both the real-time bit (0x40) and the audio bit (0x04)
    // must be set. Bytes 16 and 17 are the file and channel numbers.
    if ((raw[18] & 0x44) != 0x44) return false;
    if (cd->mode & CdlModeSF) return raw[16] == cd->filter_file && raw[17] == cd->filter_channel;
    return true;
}

// An installed sector source takes precedence over the disc image. The XA pull arrives here with
// the audio lock already held, so the image path relies on that lock being re-entrant.
int ReadAudioSector(int32_t sector, uint8_t *raw) {
    CdSectorSource source = Nubo_CdGetSectorSource();
    if (source) {
        CdSectorRequest request = {sector, CD_RAW_SECTOR_SIZE, raw};
        return source(&request) == CD_RAW_SECTOR_SIZE ? 0 : -1;
    }
    Nubo_AudioLock();
    const int r = read_sector_unlocked(sector, raw);
    Nubo_AudioUnlock();
    return r;
}

} // namespace

extern "C" int32_t find_xa_sector(int32_t sector) {
    const CdDriveState *cd = cd_drive_state();
    // Kept apart from g_xa_raw, so that a search does not overwrite the sector being decoded.
    static uint8_t raw[CD_RAW_SECTOR_SIZE];
    for (int32_t i = 0; i < 64; ++i) {
        // A result of 0 can mean that the first sector matched, that a read failed or that none of
        // the 64 passed; the caller cannot tell these apart.
        if (ReadAudioSector(sector + i, raw) != 0) return 0;
        if (PassesFilter(cd, raw)) return i;
    }
    return 0;
}

extern "C" void cd_audio_reset_chunk(void) {
    Nubo_AudioLock();
    g_chunk.frames = 0;
    g_chunk.next = 0;
    Nubo_AudioUnlock();
}

extern "C" void cd_xa_reset(void) {
    Nubo_AudioLock();
    memset(&g_xa, 0, sizeof g_xa);
    Nubo_AudioUnlock();
}

extern "C" void cd_audio_set_mix(uint8_t ll, uint8_t lr, uint8_t rl, uint8_t rr) {
    Nubo_AudioLock();
    g_mix.ll = ll;
    g_mix.lr = lr;
    g_mix.rl = rl;
    g_mix.rr = rr;
    // 127 counts as unity too, so such a setting leaves the samples untouched instead of scaling
    // them by 127/128.
    g_mix.identity = (ll == 127 || ll == 128) && (rr == 127 || rr == 128) && lr == 0 && rl == 0;
    Nubo_AudioUnlock();
}

// ---------------------------------------------------------------------------
// Decoding

namespace {

// Prediction weights in 64ths for the previous sample (kK0) and the one before it (kK1).
const int32_t kK0[4] = {0, 60, 115, 98};
const int32_t kK1[4] = {0, 0, -52, -55};

int16_t Sat16(int32_t v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Decodes sound unit `unit` (0..7) of a 128-byte group into 28 samples, `stride` apart.
void DecodeUnit(const uint8_t *group, int unit, int16_t *out, int stride, int32_t *s1, int32_t *s2) {
    const uint8_t parameter = group[4 + unit];
    const int range = parameter & 15;
    // Ranges 13 to 15 fall back to a shift of 9, the same as range 3. Range 0 gives shift 12, so
    // nibble 7 becomes 7 x 4096 = 28672.
    const int shift = range >= 13 ? 9 : 12 - range;
    const int filter = (parameter >> 4) & 3;
    for (int i = 0; i < 28; ++i) {
        // The samples follow a 16-byte header as 28 rows of 4 bytes, and each byte serves two
        // units. Unit 5 at i = 2 reads byte 16 + 8 + 2 = 26 and, being odd, takes its high nibble.
        const uint8_t byte = group[16 + 4 * i + unit / 2];
        int32_t nibble = (unit & 1) ? byte >> 4 : byte & 15;
        if (nibble >= 8) nibble -= 16;
        // With shift 4, filter 1, nibble 1, s1 = 1000 and s2 = 0 this gives 16 + 60032 / 64 = 954.
        // Multiplying avoids left-shifting a negative nibble.
        const int32_t value = nibble * (1 << shift) + (kK0[filter] * *s1 + kK1[filter] * *s2 + 32) / 64;
        out[i * stride] = Sat16(value);
        *s2 = *s1;
        *s1 = value;
    }
}

} // namespace

extern "C" void decode_xa_unit(const uint8_t *group, int32_t pair, int32_t nibble, int16_t *out) {
    DecodeUnit(group, 2 * (pair & 3) + (nibble & 1), out, 1, &g_xa.s1[0], &g_xa.s2[0]);
}

extern "C" void decode_xa_unit_stereo(const uint8_t *group, int32_t pair, int32_t nibble, int16_t *out, int32_t *s1,
                                      int32_t *s2) {
    DecodeUnit(group, 2 * (pair & 3) + (nibble & 1), out, 2, s1, s2);
}

namespace {

// The ADPCM and resampler histories stay as they are, so the output runs from the last real
// samples into the zeros. frames must not exceed 4032.
void Silence(int32_t frames) {
    memset(g_xa.frames, 0, sizeof(int16_t) * 2 * (size_t)frames);
    g_xa.frame_count = frames;
    g_xa.next = 0;
}

int ReadXaSector(int32_t sector) { return ReadAudioSector(sector, g_xa_raw); }

void DecodeSector(const uint8_t *raw) {
    const uint8_t coding = raw[19];
    if (coding & 0x3C) {
        // 18,900 Hz and 8-bit sectors are not decoded: silence, not noise at the wrong speed.
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "XA coding %02X not supported; played as silence", coding);
        Silence(2016);
        return;
    }
    // The sound groups start after 12 sync, 4 header and 8 subheader bytes.
    const uint8_t *groups = raw + 24;
    if ((coding & 3) == 1) {
        for (int g = 0; g < 18; ++g)
            for (int j = 0; j < 4; ++j) {
                // A stereo group yields 4 x 28 = 112 frames, so group 1, pair 2 starts at frame
                // 168. The low nibbles go to the left channel and the high nibbles to the right,
                // each with its own history.
                int16_t *base = g_xa.frames + ((size_t)g * 112 + (size_t)j * 28) * 2;
                decode_xa_unit_stereo(groups + g * 128, j, 0, base, &g_xa.s1[0], &g_xa.s2[0]);
                decode_xa_unit_stereo(groups + g * 128, j, 1, base + 1, &g_xa.s1[1], &g_xa.s2[1]);
            }
        g_xa.frame_count = 2016;
    } else {
        int16_t mono[28];
        for (int g = 0; g < 18; ++g)
            for (int k = 0; k < 8; ++k) {
                decode_xa_unit(groups + g * 128, k / 2, k & 1, mono);
                int16_t *base = g_xa.frames + ((size_t)g * 224 + (size_t)k * 28) * 2;
                // Mono is copied to both channels, so the resampler and the mix need no mono case.
                for (int i = 0; i < 28; ++i) base[2 * i] = base[2 * i + 1] = mono[i];
            }
        g_xa.frame_count = 4032;
    }
    g_xa.next = 0;
}

} // namespace

extern "C" int32_t decode_xa_sector(void) {
    CdDriveState *cd = cd_drive_state();
    // Sectors the drive passes during one silent block: 2016 frames at 37,800 Hz last as long as 4
    // sectors at 75 per second, or 8 at double speed.
    const int32_t a = (cd->mode & CdlModeSpeed) ? 8 : 4;
    // A failed search reads 64 sectors at once, ahead of the drive's real pace. This pays the time
    // back without reading: at double speed 56 sectors are owed, which takes seven more silent
    // blocks.
    if (g_xa.silent_owed > 0) {
        g_xa.silent_owed = g_xa.silent_owed > a ? g_xa.silent_owed - a : 0;
        Silence(2016);
        return 1;
    }
    if (g_xa.search_failed) {
        // The filter is not tried again until cd_xa_reset clears the flag. Reading goes on so that
        // xa_sector keeps pace and the end of the data is still noticed.
        for (int32_t i = 0; i < a; ++i) {
            if (ReadXaSector(cd->xa_sector + 1) != 0) return 0;
            cd->xa_sector++;
        }
        Silence(2016);
        return 1;
    }
    for (int i = 0; i < 64; ++i) {
        if (ReadXaSector(cd->xa_sector + 1) != 0) return 0;
        // Advanced only after a successful read, so on failure it still names the last sector
        // read, which becomes the end position.
        cd->xa_sector++;
        if (PassesFilter(cd, g_xa_raw)) {
            DecodeSector(g_xa_raw);
            return 1;
        }
    }
    g_xa.search_failed = true;
    g_xa.silent_owed = 64 - a;
    Silence(2016);
    return 1;
}

namespace {

void PushFrame(const int16_t *frame) {
    for (int c = 0; c < 2; ++c) {
        memmove(&g_xa.history[c][0], &g_xa.history[c][1], 3 * sizeof(int16_t));
        g_xa.history[c][3] = frame[c];
    }
}

// The next decoded frame into the history; false when the audio ran out.
bool PushNext() {
    if (g_xa.next >= g_xa.frame_count) {
        if (!decode_xa_sector()) return false;
        g_xa.filled_once = true;
    }
    PushFrame(&g_xa.frames[(size_t)g_xa.next * 2]);
    g_xa.next++;
    return true;
}

// Takes the kernel lock before the audio lock. The stored position is taken and cleared in one
// step, so it is applied once; with none stored, only the end is reported, after both locks are
// released.
void XaDataEnd() {
    Nubo_KernelLock();
    Nubo_AudioLock();
    const int32_t position = g_end_position;
    g_end_position = -1;
    Nubo_AudioUnlock();
    if (position >= 0) {
        CdlLOC loc;
        CdIntToPos(position, &loc);
        // CdIntToPos fills only minute, second and sector, so the track is carried over from the
        // current set position.
        loc.track = cd_get_set_position().track;
        cd_set_set_position(loc);
    }
    Nubo_KernelUnlock();
    report_data_end();
}

void ApplyMix(int16_t *frames, int32_t count) {
    if (g_mix.identity) return;
    for (int32_t i = 0; i < count; ++i) {
        // Both inputs are read before either output is written, since each output may use both.
        // Two channels of 30000 summed at unity give 60000, which Sat16 clamps to 32767.
        const int32_t l = frames[2 * i], r = frames[2 * i + 1];
        frames[2 * i] = Sat16((g_mix.ll * l + g_mix.rl * r) >> 7);
        frames[2 * i + 1] = Sat16((g_mix.lr * l + g_mix.rr * r) >> 7);
    }
}

// The delay is spread over as many pulls as it needs: with 700 samples due and n = 512, the first
// pull is all silence and the next starts with 188 silent frames.
int32_t LeadingSilence(CdDriveState *cd, int16_t *frames, int32_t n) {
    const int32_t k = cd->audio_delay_samples < (uint64_t)n ? (int32_t)cd->audio_delay_samples : n;
    memset(frames, 0, sizeof(int16_t) * 2 * (size_t)k);
    cd->audio_delay_samples -= (uint64_t)k;
    return k;
}

} // namespace

extern "C" float cubic_interpolate(float y0, float y1, float y2, float y3, uint32_t phase) {
    // A Catmull-Rom curve: phase 0 returns y1, and the result nears y2 as the phase nears 65536.
    // It can overshoot its inputs (0, 32767, 32767, 0 at the midpoint gives about 36863), hence
    // the clamp before callers narrow to 16 bits.
    const float t = (float)phase / 65536.0f;
    const float v = y1 + t * ((y2 - y0) / 2.0f + t * (y0 - 2.5f * y1 + 2.0f * y2 - y3 / 2.0f +
                                                     t * ((y3 - y0) / 2.0f + 1.5f * (y1 - y2))));
    const float r = roundf(v);
    return r < -32768.0f ? -32768.0f : r > 32767.0f ? 32767.0f : r;
}

extern "C" int32_t nubo_cd_read_audio(int16_t *frames, int32_t n) {
    if (!frames || n <= 0) return 0;
    Nubo_AudioLock();
    CdDriveState *cd = cd_drive_state();
    CueImage *img = cdimage_state();
    int32_t produced = 0;
    bool ended = false;
    if (cd->mode & CdlModeDA) {
        if (!cd->audio_playing || !img->file) {
            Nubo_AudioUnlock();
            return 0;
        }
        produced = LeadingSilence(cd, frames, n);
        while (produced < n) {
            if (g_chunk.next >= g_chunk.frames) {
                const size_t bytes = fread(g_chunk.bytes, 1, sizeof g_chunk.bytes, img->file);
                // Reads on from wherever the track file is positioned. A trailing partial frame is
                // dropped, and playback ends only when a read yields no whole frame.
                g_chunk.frames = (int32_t)(bytes / 4);
                g_chunk.next = 0;
                if (g_chunk.frames == 0) {
                    cd->audio_playing = 0;
                    ended = true;
                    break;
                }
            }
            int32_t take = g_chunk.frames - g_chunk.next;
            if (take > n - produced) take = n - produced;
            int16_t *out = frames + (size_t)produced * 2;
            // Muting still consumes the data, so the playing position moves on as usual.
            if (cd->mute) {
                memset(out, 0, sizeof(int16_t) * 2 * (size_t)take);
            } else {
                const uint8_t *in = g_chunk.bytes + (size_t)g_chunk.next * 4;
                for (int32_t i = 0; i < take * 2; ++i) out[i] = (int16_t)(uint16_t)(in[2 * i] | in[2 * i + 1] << 8);
            }
            g_chunk.next += take;
            produced += take;
        }
    } else if (cd->mode & CdlModeRT) {
        if (!cd->audio_playing || !cd->xa_streaming || (!img->file && !Nubo_CdGetSectorSource())) {
            Nubo_AudioUnlock();
            return 0;
        }
        produced = LeadingSilence(cd, frames, n);
        // Only a freshly reset decoder is primed with one frame here; PushNext then sets
        // filled_once, which keeps this from running again.
        if (produced < n && !g_xa.filled_once && g_xa.frame_count == 0 && g_xa.history[0][1] == 0 &&
            g_xa.history[0][2] == 0 && g_xa.history[0][3] == 0) {
            if (!PushNext()) ended = true;
        }
        while (!ended && produced < n) {
            while (g_xa.phase >= 0x10000) {
                if (!PushNext()) {
                    ended = true;
                    break;
                }
                // Taken off only once the frame has been pushed, so phase and history stay in
                // step.
                g_xa.phase -= 0x10000;
            }
            if (ended) break;
            int16_t *out = frames + (size_t)produced * 2;
            if (cd->mute) {
                out[0] = out[1] = 0;
            } else {
                for (int c = 0; c < 2; ++c)
                    out[c] = (int16_t)cubic_interpolate(g_xa.history[c][0], g_xa.history[c][1], g_xa.history[c][2],
                                                        g_xa.history[c][3], g_xa.phase);
            }
            // 56173 / 65536 is 37,800 / 44,100, the source frames per output frame. After two
            // outputs the phase is 112346, so one frame is pushed and 46810 remains.
            g_xa.phase += 56173;
            produced++;
        }
        if (ended) {
            cd->audio_playing = 0;
            cd->xa_streaming = 0;
            if (cd->xa_sector >= 0) g_end_position = cd->xa_sector;
        }
    }
    // Frames produced before the data ended are still mixed and returned; the rest of the caller's
    // buffer is left unwritten.
    if (produced > 0) ApplyMix(frames, produced);
    Nubo_AudioUnlock();
    // Posted, so that the game's ready callback never runs on the audio thread.
    if (ended) Nubo_KernelPost(XaDataEnd);
    return produced;
}
