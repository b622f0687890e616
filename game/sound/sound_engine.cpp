// The engine sound channels: each audible car engine plays looping tones of
// its car's sound bank on 3 or 4 voices, re-pitched and re-balanced every
// frame from the car's engine speed through the curves of its engine data.
// Channels 0 and 1 are the player cars; channels 2 and 3 the two computer
// cars nearest the listener, which share one bank.
#include <string.h>

#include "game/core/common_record.h"
#include "game/sound/sound.h"
#include "game/sound/sound_data.h"
#include "game/sound/sound_internal.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "sdk/libsnd.h"

namespace {

constexpr uint32_t kChannelFrameCycles = 3873;
constexpr int16_t kKeyOnNote = 60;
constexpr int32_t kNoteBase = 60;           // the tone table's base note
constexpr int32_t kNoteBaseChannel3 = 62;
constexpr int32_t kToneRowCurves = 10;      // row r's curves start at 10 x r
constexpr int32_t kSoundSpeed = 9040;       // distance change a frame at which the Doppler index runs out
constexpr int64_t kDopplerScale = 1157120;  // 9040 x 128
constexpr int32_t kDopplerBias = 77;
constexpr int32_t kFullScale = 128;
// A side's largest magnitude: x 129 in the library it still fits the
// register's 15 bits.
constexpr int64_t kSideLimit = 254;
// Pitches beyond a few octaves are held by the library anyway; this keeps
// the note within 16 bits whatever the engine data holds.
constexpr int64_t kPitchLimit = 16000 * 128;

// The channel layout: bank slot and sound-RAM address, voices, level at load.
struct ChannelLayout {
    int32_t slot;
    int32_t address;
    int32_t first_voice;
    int32_t voice_count;
    int16_t level;
};
constexpr ChannelLayout kLayout[ENGINE_CHANNELS] = {
    {BANK_ENGINE_0, 0x6F000, 20, 4, 75},
    {BANK_ENGINE_1, 0x5D000, 16, 4, 75},
    {BANK_ENGINE_1, 0x5D000, 14, 3, 86},
    {BANK_ENGINE_1, 0x5D000, 17, 3, 86},
};

EngineChannel *Channel(int32_t channel) {
    return channel >= 0 && channel < ENGINE_CHANNELS ? &SoundRecord.channels[channel] : nullptr;
}

int32_t Read32(const uint8_t *p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}
int32_t ReadU16(const uint8_t *p) { return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8); }
int32_t ReadS16(const uint8_t *p) { return (int16_t)(uint16_t)ReadU16(p); }

// Tone rows other than 1 count as 0 (car records restored from replays may
// hold anything).
int32_t Row(int32_t row) { return row == 1 ? 1 : 0; }

int32_t Program(const EngineChannel &c, int32_t row, int32_t voice) {
    return ReadS16(c.engine_data + ENGINE_DATA_PROGRAMS + 2 * (ENGINE_VOICES * Row(row) + voice));
}

int32_t Saturate32(int64_t v) { return (int32_t)(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }
int64_t Hold(int64_t v, int64_t limit) { return v < -limit ? -limit : v > limit ? limit : v; }
int32_t Pan(int32_t pan) { return pan < 0 ? 0 : pan > 127 ? 127 : pan; }

void KeyOnVoice(const EngineChannel &c, int32_t i, int32_t row) {
    SsUtKeyOnV((int16_t)(c.first_voice + i), (int16_t)c.bank, (int16_t)Program(c, row, i), 0, c.note, 0, 0, 0);
}

// Clears a channel and gives it a bank, a copy of the engine data and its
// layout's voices and level.
void SetUpChannel(int32_t channel, int32_t bank, const EngineBankFiles *files) {
    EngineChannel &c = SoundRecord.channels[channel];
    memset(&c, 0, sizeof c);
    c.bank = bank;
    if (files->engine_data) {
        const uint32_t whole = ENGINE_DATA_BYTES;
        const uint32_t n = files->engine_data_length < whole ? files->engine_data_length : whole;
        if (n < whole)
            NUBO_LOG_ONCE(NUBO_LOG_WARN, "engine data of %u bytes is short of %d; the rest counts as 0", (unsigned)n,
                          (int)ENGINE_DATA_BYTES);
        memcpy(c.engine_data, files->engine_data, n);
    }
    const ChannelLayout &l = kLayout[channel];
    c.flags = ENGINE_CHANNEL_ACTIVE;
    c.level = l.level;
    c.scale = kFullScale;
    c.pan = 64;
    c.note = kKeyOnNote;
    c.first_voice = l.first_voice;
    c.voice_count = l.voice_count;
    // The tone table from tone 0 of each program: its two pitch-bend range
    // bytes set the curve's pitch scale and the note offset.
    const int32_t base = channel == 3 ? kNoteBaseChannel3 : kNoteBase;
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t i = 0; i < ENGINE_VOICES; ++i) {
            VagAtr a;
            if (SsUtGetVagAtr((int16_t)bank, (int16_t)Program(c, row, i), 0, &a) != 0) continue;
            c.note_offset[row][i] = (int16_t)(base - a.bend_down);
            c.pitch_scale[row][i] = (uint16_t)((a.bend_down + a.bend_up) * 128);
        }
}

// Closes the slot's bank and opens the files' bank there; -1 when the files
// bring no header.
int32_t OpenBank(const EngineBankFiles *files, int32_t slot, int32_t address) {
    sound_close_bank(slot);
    if (files->header == nullptr) return -1;
    int16_t &id = SoundRecord.bank_ids[slot];
    if (files->body == nullptr) {
        // The header alone: the bank opens but has no waveforms to play.
        id = SsVabOpenHeadSized((uint8_t *)files->header, files->header_length, -1, (uint32_t)address);
        if (id < 0) NUBO_LOGE("an engine bank's header could not be opened; the engine stays silent");
        return id;
    }
    const VabFiles vab = {files->header, files->body, files->header_length, files->body_length};
    load_vab(&vab, address, slot);
    return id;
}

void StartChannel(int32_t channel) {
    EngineChannel &c = SoundRecord.channels[channel];
    c.flags |= ENGINE_CHANNEL_ACTIVE;
    snd_channel_key_on(channel);
    c.flags &= ~ENGINE_CHANNEL_MUTED;
    c.previous_row = Row(c.tone_row);
}

} // namespace

extern "C" {

void snd_load_car_bank(const EngineBankFiles *files) {
    const int32_t channel = files->channel;
    if (channel != 0 && channel != 1) {
        NUBO_LOGE("a car's engine bank was given channel %d; only 0 and 1 take one", (int)channel);
        return;
    }
    const ChannelLayout &l = kLayout[channel];
    SetUpChannel(channel, OpenBank(files, l.slot, l.address), files);
}

void comcar_sound_load(const EngineBankFiles *files) {
    const ChannelLayout &l = kLayout[2];
    const int32_t bank = OpenBank(files, l.slot, l.address);
    SetUpChannel(2, bank, files);
    SetUpChannel(3, bank, files);
}

void snd_engine_start(void) {
    StartChannel(0);
    if (SoundRecord.two_player) {
        StartChannel(1);
    } else if (common_record.engine_files[2] >= 0) {
        StartChannel(2);
        StartChannel(3);
    }
}

void snd_channel_key_on(int32_t channel) {
    EngineChannel *c = Channel(channel);
    if (!c) return;
    c->note = kKeyOnNote;
    c->fine = 0;
    for (int32_t i = 0; i < c->voice_count && i < ENGINE_VOICES; ++i) KeyOnVoice(*c, i, c->tone_row);
}

void snd_channel_key_off(int32_t channel) {
    EngineChannel *c = Channel(channel);
    if (!c) return;
    for (int32_t i = 0; i < c->voice_count && i < ENGINE_VOICES; ++i) SsUtKeyOffV((int16_t)(c->first_voice + i));
    c->flags = 0;
}

void snd_channel_set_engine(int32_t speed, int32_t row, int32_t channel) {
    if (EngineChannel *c = Channel(channel)) {
        c->engine_speed = speed;
        c->tone_row = row;
    }
}

void snd_channel_mute(int32_t channel, int32_t on) {
    if (EngineChannel *c = Channel(channel))
        c->flags = on ? (c->flags | ENGINE_CHANNEL_MUTED) : (c->flags & ~ENGINE_CHANNEL_MUTED);
}

int32_t snd_engine_curve(int32_t c, int32_t x, int32_t row, int32_t channel) {
    const EngineChannel *ch = Channel(channel);
    if (!ch || c < 0 || c >= kToneRowCurves) return 0;
    const uint8_t *curve = ch->engine_data + ENGINE_CURVE_BYTES * (c + kToneRowCurves * Row(row));
    int64_t xs[ENGINE_CURVE_POINTS], ys[ENGINE_CURVE_POINTS];
    for (int32_t k = 0; k < ENGINE_CURVE_POINTS; ++k) {
        xs[k] = Read32(curve + 4 * k);
        ys[k] = Read32(curve + 4 * (ENGINE_CURVE_POINTS + k));
    }
    int32_t k = 1;
    while (k < ENGINE_CURVE_POINTS && x >= xs[k]) ++k;
    // At or past the last breakpoint the curve keeps its last value; a band
    // of no width gives its start value.
    if (k == ENGINE_CURVE_POINTS) return (int32_t)ys[ENGINE_CURVE_POINTS - 1];
    const int64_t width = xs[k] - xs[k - 1];
    if (width == 0) return (int32_t)ys[k - 1];
    // Disc values may span the whole 32-bit range: the product needs more
    // than 64 bits.
    const __int128 step = (__int128)(ys[k] - ys[k - 1]) * (x - xs[k - 1]) / width;
    const __int128 y = ys[k - 1] + step;
    return Saturate32(y < INT64_MIN ? INT64_MIN : y > INT64_MAX ? INT64_MAX : (int64_t)y);
}

void snd_engine_channel_frame(int32_t channel) {
    EngineChannel *cp = Channel(channel);
    if (!cp) return;
    EngineChannel &c = *cp;
    Nubo_ChargeCycles(kChannelFrameCycles);
    const int32_t count = c.voice_count < ENGINE_VOICES ? c.voice_count : ENGINE_VOICES;
    const int32_t row = Row(c.tone_row);
    if (row != c.previous_row) {
        for (int32_t i = 0; i < count; ++i)
            if (Program(c, 0, i) != Program(c, 1, i)) KeyOnVoice(c, i, row);
        c.previous_row = row;
    }
    const int64_t level = (c.flags & ENGINE_CHANNEL_MUTED) ? 0 : c.level;

    const int64_t full = ReadU16(c.engine_data + ENGINE_DATA_FULL_SPEED);
    int64_t s = full == 0 ? 0 : (int64_t)c.engine_speed * ENGINE_SPEED_FULL / full;
    if (s > ENGINE_SPEED_FULL) s = ENGINE_SPEED_FULL;
    const int64_t closing = kSoundSpeed - (int64_t)c.distance_change;
    int64_t d = closing == 0 ? DOPPLER_STEPS - 1 : kDopplerScale / closing - kDopplerBias;
    d = d < 0 ? 0 : d >= DOPPLER_STEPS ? DOPPLER_STEPS - 1 : d;
    const int64_t doppler = engine_doppler_offsets[d];
    const int64_t volume_scale = ReadU16(c.engine_data + ENGINE_DATA_VOLUME_SCALE);
    const int32_t pan = Pan(c.pan);

    for (int32_t i = 0; i < count; ++i) {
        const int64_t p = snd_engine_curve(2 * i, (int32_t)s, row, channel);
        const int64_t v = snd_engine_curve(2 * i + 1, (int32_t)s, row, channel);
        const int64_t w = level * v / 128;
        int64_t right = pan_law_gain[pan] * w / PAN_LAW_SCALE;
        int64_t left = pan_law_gain[127 - pan] * w / PAN_LAW_SCALE;
        int64_t extra = 0;
        if (i == 2 && channel >= 2) {
            // The third voice of a computer car plays phase-inverted, louder
            // the further behind the listener the car is.
            extra = ReadS16(c.engine_data + ENGINE_DATA_THIRD_PITCH);
            const int64_t behind = -pan_law_gain[Pan(c.front_back)];
            right = right * behind / PAN_LAW_SCALE;
            left = left * behind / PAN_LAW_SCALE;
        }
        const int64_t gain = (int64_t)c.level * c.scale;
        right = Hold(Hold(Hold(right, INT32_MAX) * gain / 16384, INT32_MAX) * volume_scale / 128, kSideLimit);
        left = Hold(Hold(Hold(left, INT32_MAX) * gain / 16384, INT32_MAX) * volume_scale / 128, kSideLimit);
        int32_t l = (int32_t)left, r = (int32_t)right;
        sound_effect_volume(&l, &r);
        set_voice_volume(c.first_voice + i, l, r);

        const int64_t q = Hold(c.pitch_scale[row][i] * p / 128 + doppler + extra, kPitchLimit);
        SsUtChangePitch((int16_t)(c.first_voice + i), (int16_t)c.bank, (int16_t)Program(c, row, i), c.note, 0,
                        (int16_t)(q / 128 + c.note_offset[row][i]), (int16_t)(q % 128));
    }
}

}
