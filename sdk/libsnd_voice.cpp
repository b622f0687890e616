// The voice manager: a record per voice, voice choice and stealing by
// priority, pitch from note, volumes from the bank, program, tone, note and
// sequence levels with three pan stages, and a shadow of the voice
// registers that the flush writes to the sound processor with the key
// masks. The utility key-ons serve the game's effects and engines, the
// sequence operations the sequencer.
#include <string.h>

#include "nubo/kernel.h"
#include "nubo/nubo_spu.h"
#include "sdk/libsnd.h"
#include "sdk/libsnd_internal.h"
#include "sdk/libspu.h"

namespace {

constexpr uint32_t kAllKeyOffCyclesPerVoice = 909;
// A tone with this waveform number plays the noise generator instead of a sample.
constexpr int32_t kNoiseWaveform = 255;
// Kept in the record of a noise voice in place of a pitch; it is not written to the pitch
// register.
constexpr int16_t kNoisePitchField = 10;
// The highest level, assumed for a voice from its key-on until the next flush reads the real one.
constexpr uint16_t kEnvelopeKeyedOn = 0x7FFF;
constexpr int16_t kOwnerAllKeyOff = 255;
constexpr int16_t kOwnerNone = -1;
constexpr uint32_t kMaxVolume = 16383;
constexpr uint32_t kVolumeScale = 16129; // 127 x 127
constexpr uint16_t kNoiseClockMask = 0x3F00; // control register bits 8-13

// The registers a voice gets when it is reset: silent, at the looping
// silent block at byte 0x1000.
constexpr uint16_t kIdlePitch = 0x1000;
// In units of 8 bytes: 0x0200 x 8 = 0x1000.
constexpr uint16_t kIdleStart = 0x0200;
constexpr uint16_t kIdleAdsr1 = 0x80FF;
constexpr uint16_t kIdleAdsr2 = 0x4000;

// Tone entry bytes.
enum {
    kTonePriority = 0,
    kToneMode = 1,
    kToneVolume = 2,
    kTonePan = 3,
    kToneCentre = 4,
    kToneFine = 5,
    kToneLow = 6,
    kToneHigh = 7,
    kToneBendDown = 12,
    kToneBendUp = 13,
    // From here the fields are two bytes wide and are read with Get16.
    kToneAdsr1 = 16,
    kToneAdsr2 = 18,
    kToneWaveform = 22,
};
constexpr uint8_t kToneModeReverb = 4;

// Indexes into VoiceShadow::regs; SetShadowVolumes, SetShadowPitch and SetUpVoice fill them and
// SsVoiceFlush writes them out.
enum { kShadowVolLeft, kShadowVolRight, kShadowPitch, kShadowStart, kShadowAdsr1, kShadowAdsr2 };

// The state shared by the utility calls, the sequence operations and the flush. Key-ons and level
// changes fill shadow and masks, and nothing of these reaches the sound processor until
// SsVoiceFlush.
struct VoiceManager {
    VoiceRecord voices[SS_VOICES];
    VoiceShadow shadow[SS_VOICES];
    VoiceMasks masks;
    // A ring of the last 16 flushes; a voice whose bit is set in all of them counts as ended.
    uint32_t silence[16]; // bit v: voice v's level was 0 at that flush
    int32_t silence_index;
    // Voices 0 to reserved - 1 take part in allocation, ageing and the sequence operations.
    int32_t reserved;
    int32_t mono;
    // Added to the release rate of each tone at key-on.
    int32_t damper;
    // While nonzero, the utility key-ons and SsUtKeyOffV return -1.
    int32_t busy;
    SpuMallocEntry malloc_table[32];
};

VoiceManager g_vm = {{}, {}, {}, {}, 0, SS_VOICES, 0, 0, 0, {}};

uint16_t Get16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Bit(int32_t voice) {
    return 1u << voice;
}

// A pan byte as the pan law takes it (0..127).
uint32_t PanOf(uint8_t pan) {
    return pan > 127 ? 127 : pan;
}

// (volume x master x 16383 / 16129) x program volume x tone volume / 16129.
uint64_t BaseVolume(uint32_t volume, uint32_t master, uint32_t program_volume, uint32_t tone_volume) {
    // Four inputs of 127 give 16383. With volume 64 and the rest at 127 the result is 8256. Both
    // divisions drop the fraction.
    const uint64_t v = static_cast<uint64_t>(volume) * master * kMaxVolume / kVolumeScale;
    return v * program_volume * tone_volume / kVolumeScale;
}

// A pan p of 64 or more lowers the left side, a pan below 64 the right.
void PanLaw(uint64_t &left, uint64_t &right, uint32_t p) {
    // Pan 64 multiplies left by 63 / 63 and pan 63 does the same to right, so the centre costs no
    // level; 127 mutes left and 0 mutes right. At pan 96 a left of 16383 becomes 16383 x 31 / 63 =
    // 8061. The pan must not exceed 127, or 127 - p wraps around.
    if (p >= 64)
        left = left * (127 - p) / 63;
    else
        right = right * p / 63;
}

// Bends the linear level into a curve with the same top: 16383 stays 16383, while 8256, about
// half, becomes 4160, about a quarter.
uint16_t Square(uint64_t v) {
    return static_cast<uint16_t>(v * v / kMaxVolume);
}

void SetShadowVolumes(int32_t voice, uint16_t left, uint16_t right) {
    VoiceShadow &s = g_vm.shadow[voice];
    s.regs[kShadowVolLeft] = left;
    s.regs[kShadowVolRight] = right;
    s.dirty |= VOICE_DIRTY_VOLUME;
}

// Changes the shadow alone; the pitch in the voice record stays as it was at key-on.
void SetShadowPitch(int32_t voice, uint16_t pitch) {
    g_vm.shadow[voice].regs[kShadowPitch] = pitch;
    g_vm.shadow[voice].dirty |= VOICE_DIRTY_PITCH;
}

// The tone entry of a voice's (bank, program, tone), or null when the bank
// is no longer ready or the tone is outside the program's block.
const uint8_t *VoiceTone(const VoiceRecord &r, VabProgram *p) {
    // ResetVoice sets the tone to 255, so a voice that was reset fails here and gets null.
    if (SsVabSelect(r.bank, r.program, p) < 0 || !p->tones || r.tone > 15)
        return nullptr;
    return p->tones + VAB_TONE_SIZE * r.tone;
}

bool WaveformPlayable(int32_t waveform, const VabProgram &p) {
    // OpenHead stores addresses for indexes 0 to waveforms, and waveform n uses index n - 1, so
    // the last number with a stored start is waveforms + 1.
    return waveform == kNoiseWaveform || (waveform >= 1 && waveform <= p.waveforms + 1);
}

// Voice choice: a free voice (key state 0 at level 0) first; else the
// busy voice of lowest priority not above the new tone's, then of lowest
// level, then the oldest. Every reserved voice ages by one.
int32_t Allocate(int32_t priority) {
    const int32_t n = g_vm.reserved;
    int32_t chosen = -1;
    // A voice in its release has key state 0 but still a level, so it is not free yet; it can be
    // stolen in the second pass.
    for (int32_t v = 0; v < n && chosen < 0; v++)
        if (g_vm.voices[v].key_state == 0 && g_vm.voices[v].envelope == 0)
            chosen = v;
    if (chosen < 0) {
        for (int32_t v = 0; v < n; v++) {
            const VoiceRecord &r = g_vm.voices[v];
            // A voice with a higher priority than the new tone is not stolen; when all are higher,
            // the call returns -1 and no age changes.
            if (r.priority > priority)
                continue;
            if (chosen < 0) {
                chosen = v;
                continue;
            }
            const VoiceRecord &c = g_vm.voices[chosen];
            // With priorities 5, 3, 3, levels 100, 200, 50 and a new tone of priority 4, voice 0
            // is skipped and voice 2 wins over voice 1 by its lower level. In a full tie the lower
            // voice number stays chosen.
            if (r.priority < c.priority || (r.priority == c.priority && r.envelope < c.envelope) ||
                (r.priority == c.priority && r.envelope == c.envelope && r.age > c.age))
                chosen = v;
        }
    }
    if (chosen < 0)
        return -1;
    // Ages count allocations, not time, so the oldest voice is the one with the most allocations
    // since its own key-on.
    for (int32_t v = 0; v < n; v++)
        g_vm.voices[v].age++;
    g_vm.voices[chosen].age = 0;
    // Recorded so that the next allocation compares itself with the tone now on this voice.
    g_vm.voices[chosen].priority = static_cast<int16_t>(priority);
    return chosen;
}

// Start address, envelope words and a fresh level for a voice about to key on.
void SetUpVoice(int32_t voice, const uint8_t *tone, const VabProgram &p) {
    g_vm.voices[voice].envelope = kEnvelopeKeyedOn;
    // Old silent readings would otherwise count against the new note. With the bit cleared in all
    // 16 words, the flush needs 16 further readings of level 0 before it takes the voice as ended.
    for (uint32_t &w : g_vm.silence)
        w &= ~Bit(voice);
    VoiceShadow &s = g_vm.shadow[voice];
    s.regs[kShadowStart] = SsVabWaveformAddress(&p, Get16(tone + kToneWaveform));
    s.regs[kShadowAdsr1] = Get16(tone + kToneAdsr1);
    const uint16_t adsr2 = Get16(tone + kToneAdsr2);
    // The sum is held at 31 so that it cannot carry into the release mode at bit 5: a rate of 20
    // with a damper of 15 gives 31, not 35.
    int32_t release = (adsr2 & 0x1F) + g_vm.damper;
    if (release > 31)
        release = 31;
    s.regs[kShadowAdsr2] = static_cast<uint16_t>((adsr2 & ~0x1F) | release);
    s.dirty |= VOICE_DIRTY_START | VOICE_DIRTY_ADSR | VOICE_DIRTY_ADSR_ALSO;
}

struct KeyOnLevels {
    uint32_t volume;    // 0..127
    uint32_t note_pan;  // 0..127
    bool sequence;      // squared volumes, scaled by the sequence volumes
    uint32_t left, right; // the sequence volumes
};

// The volumes, the pitch (or the noise clock) and the key masks of a voice
// that keys on a tone at (note, fine).
void KeyOnSound(int32_t voice, const uint8_t *tone, const VabProgram &p, const KeyOnLevels &k, int32_t note,
                int32_t fine) {
    // The base level goes through the sequence volumes, then the tone, program and note pans, then
    // mono. Utility sounds keep this linear result and sequence notes square it.
    const uint64_t base = BaseVolume(k.volume, p.master_volume, p.entry[VAB_PROGRAM_VOLUME], tone[kToneVolume]);
    uint64_t left = base, right = base;
    if (k.sequence) {
        right = base * k.right / 127;
        left = base * k.left / 127;
    }
    PanLaw(left, right, PanOf(tone[kTonePan]));
    PanLaw(left, right, PanOf(p.entry[VAB_PROGRAM_PAN]));
    PanLaw(left, right, k.note_pan);
    // Taking the louder side after panning keeps a tone that is panned hard to one side at full
    // level in mono.
    if (g_vm.mono)
        left = right = left > right ? left : right;
    if (k.sequence)
        SetShadowVolumes(voice, Square(left), Square(right));
    else
        SetShadowVolumes(voice, static_cast<uint16_t>(left), static_cast<uint16_t>(right));

    VoiceRecord &r = g_vm.voices[voice];
    const uint32_t bit = Bit(voice);
    if (Get16(tone + kToneWaveform) == kNoiseWaveform) {
        // The noise clock is the distance from the centre note, kept to 6 bits: note 70 with
        // centre 60 gives 10, so 0x0A00. A note one below the centre wraps to 63.
        const uint16_t clock = static_cast<uint16_t>(((note - tone[kToneCentre]) & 63) << 8);
        // All voices share this register, so its other bits are read back and kept. The write
        // takes effect at once, ahead of the voice registers that wait for the flush.
        Nubo_SpuWrite(SPU_CONTROL, static_cast<uint16_t>((Nubo_SpuRead(SPU_CONTROL) & ~kNoiseClockMask) | clock));
        // One voice at a time plays noise: earlier noise voices lose their key state, and the mask
        // below is assigned, not extended, so the next flush takes them off the noise generator.
        for (VoiceRecord &o : g_vm.voices)
            if (o.key_state == 2)
                o.key_state = 0;
        r.key_state = 2;
        r.pitch = kNoisePitchField;
        g_vm.masks.noise = bit;
    } else {
        const uint16_t pitch = SsPitchFromNote(note, fine, tone[kToneCentre], tone[kToneFine]);
        SetShadowPitch(voice, pitch);
        r.pitch = static_cast<int16_t>(pitch);
        // A voice that last played noise must leave the mask, or its sample would not be heard.
        g_vm.masks.noise &= ~bit;
    }
    if (tone[kToneMode] & kToneModeReverb)
        g_vm.masks.reverb |= bit;
    else
        g_vm.masks.reverb &= ~bit;
    g_vm.masks.key_on |= bit;
    // The last request before a flush wins. A voice keyed off and then on again between two
    // flushes is sent as a key-on alone; KeyOff does the reverse.
    g_vm.masks.key_off &= ~g_vm.masks.key_on;
}

// The level, owner, bank and note stay in the record, so the fading voice still gets the
// sequence's volume and pitch updates and is not free until its level reads 0.
void KeyOff(int32_t voice) {
    VoiceRecord &r = g_vm.voices[voice];
    r.waveform = 0;
    r.pitch = 0;
    r.key_state = 0;
    g_vm.masks.key_off |= Bit(voice);
    g_vm.masks.key_on &= ~g_vm.masks.key_off;
}

// Silences a voice at once (registers, not the shadow) and keys it off.
void ResetVoice(int32_t voice, int16_t owner) {
    // Key state 0 and level 0 together make the voice free for the next allocation without waiting
    // for a flush. KeyOff also cancels a key-on not yet sent.
    VoiceRecord &r = g_vm.voices[voice];
    r.owner = owner;
    r.tone = 255;
    r.program = 0;
    r.block = 0;
    r.age = 24;
    r.envelope = 0;
    SsVoiceSilence(voice, kIdlePitch, kIdleStart, kIdleAdsr1, kIdleAdsr2);
    KeyOff(voice);
}

// Turns a left and right level into a volume and a pan, picks a voice when given -1 and keys it
// on. Each refusal comes before the voice record is written.
int16_t UtilityKeyOn(int32_t voice, int16_t bank, int16_t program, int16_t tone_number, int16_t note, int16_t fine,
                     int16_t left_in, int16_t right_in) {
    if (voice != -1 && (voice < 0 || voice >= SS_VOICES))
        return -1;
    VabProgram p;
    if (SsVabSelect(bank, program, &p) < 0 || tone_number < 0 || tone_number > 15 || !p.tones)
        return -1;
    const int32_t left = left_in < 0 ? 0 : (left_in > 127 ? 127 : left_in);
    const int32_t right = right_in < 0 ? 0 : (right_in > 127 ? 127 : right_in);
    KeyOnLevels k = {};
    // The louder side becomes the volume and the pan lowers the other. Left 100 and right 50 give
    // volume 100 and pan 32; swapped they give pan 127 - 32 = 95. Two zeros take the equal branch,
    // so the divisor is at least 1.
    if (left == right) {
        k.volume = static_cast<uint32_t>(left);
        k.note_pan = 64;
    } else if (left > right) {
        k.volume = static_cast<uint32_t>(left);
        k.note_pan = static_cast<uint32_t>(right * 64 / left);
    } else {
        k.volume = static_cast<uint32_t>(right);
        k.note_pan = static_cast<uint32_t>(127 - left * 64 / right);
    }
    const uint8_t *tone = p.tones + VAB_TONE_SIZE * tone_number;
    const int32_t waveform = Get16(tone + kToneWaveform);
    // Checked before the allocation, so that a tone that cannot play does not steal a voice.
    if (!WaveformPlayable(waveform, p))
        return -1;
    // A voice named by the caller skips Allocate: it is taken whatever it plays, the other voices
    // do not age and its recorded priority stays.
    if (voice == -1) {
        voice = Allocate(tone[kTonePriority]);
        if (voice < 0)
            return -1;
    }
    VoiceRecord &r = g_vm.voices[voice];
    r.owner = SS_OWNER_UTILITY;
    r.bank = bank;
    r.program = program;
    r.block = static_cast<uint16_t>(p.block);
    r.tone = static_cast<uint16_t>(tone_number);
    r.note = static_cast<uint16_t>(note);
    r.waveform = static_cast<int16_t>(waveform);
    // Must come before KeyOnSound, which raises the state to 2 for noise.
    r.key_state = 1;
    r.age = 0;
    SetUpVoice(voice, tone, p);
    KeyOnSound(voice, tone, p, k, note, fine);
    return static_cast<int16_t>(voice);
}

// Runs a utility call with the busy flag, which keeps it out of a running tick.
template <typename F>
int16_t WhileNotBusy(F body) {
    // The flag is tested and set under the lock, so two callers cannot both find it clear.
    SsLock lock;
    if (g_vm.busy)
        return -1;
    g_vm.busy = 1;
    const int16_t result = body();
    g_vm.busy = 0;
    return result;
}

// Final volumes of a sequence voice: the tone's and program's pans, then the
// last pan, mono, squared.
void SetSequenceVolumes(int32_t voice, uint64_t left, uint64_t right, const uint8_t *tone, const VabProgram &p,
                        uint32_t last_pan) {
    // The same stages in the same order as the sequence branch of KeyOnSound. They must stay
    // alike, or a note's level would jump at its first volume update.
    PanLaw(left, right, PanOf(tone[kTonePan]));
    PanLaw(left, right, PanOf(p.entry[VAB_PROGRAM_PAN]));
    PanLaw(left, right, last_pan);
    if (g_vm.mono)
        left = right = left > right ? left : right;
    SetShadowVolumes(voice, Square(left), Square(right));
}

uint32_t Level(int32_t v) {
    return v < 0 ? 0 : (v > 127 ? 127 : static_cast<uint32_t>(v));
}

// Calls f(voice, record, tone entry, program) for every reserved voice of
// the sequence on (bank, program) (any program for -1) whose tone can
// still be found.
template <typename F>
void ForSequenceVoices(int16_t owner, int16_t bank, int32_t program, F f) {
    for (int32_t v = 0; v < g_vm.reserved; v++) {
        const VoiceRecord &r = g_vm.voices[v];
        // The key state is not tested, so voices in their release are included. One note can own
        // several voices, and f then runs once for each.
        if (r.owner != owner || r.bank != bank || (program >= 0 && r.program != program))
            continue;
        VabProgram p;
        const uint8_t *tone = VoiceTone(r, &p);
        if (tone)
            f(v, r, tone, p);
    }
}

} // namespace

// ---- Pitch ---------------------------------------------------------------

extern "C" uint16_t SsPitchFromNote(int32_t note, int32_t fine, int32_t centre, int32_t fine_tune) {
    // Both fine values are in 1/128 of a semitone, and their sum may be negative or exceed one
    // semitone.
    const int32_t x = fine + fine_tune;
    // Rounding down keeps f usable as a table index: x = -1 gives semitones -1 and f = 127, where
    // plain division would give f = -1. x = 130 gives 1 and 2.
    const int32_t semitones = x >= 0 ? x / 128 : -((127 - x) / 128); // floor
    const int32_t f = x - 128 * semitones;                           // 0..127
    const int32_t n = note + semitones - centre;
    // Two octaves or more above the centre note the pitch is held at its ceiling. This also keeps
    // h at 1 or more, which the rounding shift below needs.
    if (n >= 24)
        return 0x3FFF;
    // One semitone below the centre gives octave -1 and step 11, so k stays within 0 to 11.
    const int32_t octave = n >= 0 ? n / 12 : -((11 - n) / 12); // floor
    const int32_t k = n - 12 * octave;
    const uint32_t v = (static_cast<uint32_t>(kSsSemitoneSteps[k]) * kSsFineSteps[f]) >> 16;
    const int32_t h = 2 - octave; // 1 and up
    // Far below the centre the pitch is 0; leaving here also keeps the shift count below the width
    // of the value.
    if (h > 16)
        return 0;
    // Adding half of the divisor first rounds to the nearest pitch instead of down.
    return static_cast<uint16_t>((v + (1u << (h - 1))) >> h);
}

// ---- Start-up, flush and settings -------------------------------------------

extern "C" void SsVoiceSilence(int32_t voice, uint16_t pitch, uint16_t start, uint16_t adsr1, uint16_t adsr2) {
    // Each voice has 16 register bytes, so voice 3 starts at 48. These writes go out at once and
    // leave the shadow unchanged.
    const uint32_t base = static_cast<uint32_t>(voice) * 16;
    Nubo_SpuWrite(base + SPU_VOICE_VOL_L, 0);
    Nubo_SpuWrite(base + SPU_VOICE_VOL_R, 0);
    Nubo_SpuWrite(base + SPU_VOICE_PITCH, pitch);
    Nubo_SpuWrite(base + SPU_VOICE_START, start);
    Nubo_SpuWrite(base + SPU_VOICE_ADSR1, adsr1);
    Nubo_SpuWrite(base + SPU_VOICE_ADSR2, adsr2);
}

extern "C" void SsVoiceStart(int32_t voices) {
    SsLock lock;
    SpuSetTransferState(0);
    g_vm.damper = 0;
    SpuInitMalloc(32, g_vm.malloc_table);
    SsVabReset();
    memset(g_vm.shadow, 0, sizeof g_vm.shadow);
    g_vm.masks = VoiceMasks{};
    memset(g_vm.silence, 0, sizeof g_vm.silence);
    g_vm.silence_index = 0;
    g_vm.mono = 0;
    g_vm.busy = 0;
    // Out-of-range counts are clamped here, while SsSetReservedVoice refuses them.
    g_vm.reserved = voices < 1 ? 1 : (voices > SS_VOICES ? SS_VOICES : voices);
    // Must follow the clearing of the masks: ResetVoice records a key-off for each voice, and the
    // flush at the end sends them.
    for (int32_t v = 0; v < g_vm.reserved; v++) {
        g_vm.voices[v] = VoiceRecord{};
        g_vm.voices[v].pan = 64;
        ResetVoice(v, kOwnerNone);
    }
    // The flush takes the lock that is already held here, so SsLock has to allow nesting.
    SsVoiceFlush();
}

// Reads the levels, retires voices that have stayed silent, then sends the changed registers and
// last the masks. The registers go before the key-on, because a voice starts from the address and
// envelope they hold.
extern "C" void SsVoiceFlush(void) {
    SsLock lock;
    g_vm.silence_index = (g_vm.silence_index + 1) & 15;
    uint32_t &now = g_vm.silence[g_vm.silence_index];
    now = 0;
    for (int32_t v = 0; v < g_vm.reserved; v++) {
        int16_t level = 0;
        SpuGetVoiceEnvelope(v, &level);
        g_vm.voices[v].envelope = static_cast<uint16_t>(level);
        if (level == 0)
            now |= Bit(v);
    }
    // One reading of 0 does not end a voice; its bit must be set in all 16 words, which takes 16
    // flushes in a row.
    uint32_t silent = 0xFFFFFF;
    for (uint32_t w : g_vm.silence)
        silent &= w;
    for (int32_t v = 0; v < SS_VOICES; v++) {
        if (!(silent & Bit(v)))
            continue;
        // The noise bit is cleared in the sound processor and in the kept mask; otherwise the
        // assignment at the end of this flush would set it again.
        if (g_vm.voices[v].key_state == 2) {
            SpuSetNoiseVoice(SPU_BIT_CLEAR, Bit(v));
            g_vm.masks.noise &= ~Bit(v);
        }
        g_vm.voices[v].key_state = 0;
    }
    VoiceMasks &m = g_vm.masks;
    // Key-off wins if a voice is in both masks. KeyOnSound and KeyOff already keep them apart.
    m.key_on &= ~m.key_off;
    for (int32_t v = 0; v < SS_VOICES; v++) {
        VoiceShadow &s = g_vm.shadow[v];
        // Untouched voices cost no register writes, and values written directly by SsVoiceSilence
        // stay in place.
        if (!s.dirty)
            continue;
        const uint32_t base = static_cast<uint32_t>(v) * 16;
        if (s.dirty & VOICE_DIRTY_VOLUME) {
            Nubo_SpuWrite(base + SPU_VOICE_VOL_L, s.regs[kShadowVolLeft]);
            Nubo_SpuWrite(base + SPU_VOICE_VOL_R, s.regs[kShadowVolRight]);
        }
        if (s.dirty & VOICE_DIRTY_PITCH)
            Nubo_SpuWrite(base + SPU_VOICE_PITCH, s.regs[kShadowPitch]);
        if (s.dirty & VOICE_DIRTY_START)
            Nubo_SpuWrite(base + SPU_VOICE_START, s.regs[kShadowStart]);
        if (s.dirty & VOICE_DIRTY_ADSR) {
            Nubo_SpuWrite(base + SPU_VOICE_ADSR1, s.regs[kShadowAdsr1]);
            Nubo_SpuWrite(base + SPU_VOICE_ADSR2, s.regs[kShadowAdsr2]);
        }
        s.dirty = 0;
    }
    SpuSetKey(0, m.key_off);
    SpuSetKey(1, m.key_on);
    SpuSetReverbVoice(SPU_BIT_ASSIGN, m.reverb);
    SpuSetNoiseVoice(SPU_BIT_ASSIGN, m.noise);
    // The reverb and noise masks are kept: they are assigned again at every flush.
    m.key_on = 0;
    m.key_off = 0;
}

// SsUtSetVVol, SsUtChangePitch and SsUtAllKeyOff do not test this flag and work while it is set.
extern "C" void SsVoiceSetBusy(int32_t busy) {
    g_vm.busy = busy;
}

extern "C" int32_t SsVoiceBusy(void) {
    return g_vm.busy;
}

// Takes effect at the next key-on; voices already sounding keep their release rate.
extern "C" void SsVoiceSetDamper(int32_t offset) {
    g_vm.damper = offset;
}

extern "C" int32_t SsVoiceReserved(void) {
    return g_vm.reserved;
}

extern "C" int32_t SsVoiceMono(void) {
    return g_vm.mono;
}

extern "C" void SsVoiceGetRecord(int32_t voice, VoiceRecord *out) {
    if (out && voice >= 0 && voice < SS_VOICES)
        *out = g_vm.voices[voice];
}

// Holds the values last asked for, including those a flush has not yet sent.
extern "C" void SsVoiceGetShadow(int32_t voice, VoiceShadow *out) {
    if (out && voice >= 0 && voice < SS_VOICES)
        *out = g_vm.shadow[voice];
}

extern "C" void SsVoiceGetMasks(VoiceMasks *out) {
    if (out)
        *out = g_vm.masks;
}

// Used when volumes are next worked out; levels already in the shadow stay as they are.
extern "C" void SsSetMono(void) {
    g_vm.mono = 1;
}

extern "C" void SsSetStereo(void) {
    g_vm.mono = 0;
}

extern "C" int16_t SsSetReservedVoice(int16_t n) {
    SsLock lock;
    if (n < 1 || n > SS_VOICES)
        return -1;
    // Voices from n upwards keep sounding, but allocation, SsUtAllKeyOff and the sequence
    // operations no longer reach them.
    g_vm.reserved = n;
    return n;
}

// ---- Utility calls -----------------------------------------------------------

extern "C" int16_t SsUtKeyOn(int16_t bank, int16_t program, int16_t tone, int16_t note, int16_t fine, int16_t left,
                             int16_t right) {
    return WhileNotBusy([&] { return UtilityKeyOn(-1, bank, program, tone, note, fine, left, right); });
}

extern "C" int16_t SsUtKeyOnV(int16_t voice, int16_t bank, int16_t program, int16_t tone, int16_t note,
                              int16_t fine, int16_t left, int16_t right) {
    // Tested here as well because UtilityKeyOn takes -1 as a request to choose a voice.
    if (voice < 0 || voice >= SS_VOICES)
        return -1;
    return WhileNotBusy([&] { return UtilityKeyOn(voice, bank, program, tone, note, fine, left, right); });
}

extern "C" int16_t SsUtKeyOffV(int16_t voice) {
    SsLock lock;
    if (g_vm.busy || voice < 0 || voice >= SS_VOICES)
        return -1;
    KeyOff(voice);
    return 0;
}

extern "C" void SsUtAllKeyOff(int16_t) {
    int32_t reserved;
    {
        // The count is copied under the lock, so the charge below matches the voices reset, and
        // the cycles are charged after the lock is released.
        SsLock lock;
        reserved = g_vm.reserved;
        for (int32_t v = 0; v < reserved; v++)
            ResetVoice(v, kOwnerAllKeyOff);
    }
    Nubo_ChargeCycles(kAllKeyOffCyclesPerVoice * static_cast<uint32_t>(reserved));
}

// Sets the levels directly, without bank volumes, pans or mono. 127 x 129 = 16383 is the top, and
// -127 gives 0x4001. The next volume update of the voice replaces them.
extern "C" int16_t SsUtSetVVol(int16_t voice, int16_t left, int16_t right) {
    SsLock lock;
    if (voice < 0 || voice >= SS_VOICES)
        return -1;
    // A negative level gives the phase-inverted volume (bit 15, the sweep
    // mode, stays clear).
    SetShadowVolumes(voice, static_cast<uint16_t>((left * 129) & 0x7FFF), static_cast<uint16_t>((right * 129) & 0x7FFF));
    return 0;
}

extern "C" int16_t SsUtChangePitch(int16_t voice, int16_t bank, int16_t program, int16_t old_note, int16_t,
                                   int16_t new_note, int16_t new_fine) {
    SsLock lock;
    if (voice < 0 || voice >= SS_VOICES)
        return -1;
    const VoiceRecord &r = g_vm.voices[voice];
    // The voice may have been given to another sound since the caller's key-on; the match keeps
    // that sound from being retuned.
    if (r.bank != bank || r.program != program || r.note != static_cast<uint16_t>(old_note))
        return -1;
    VabProgram p;
    const uint8_t *tone = VoiceTone(r, &p);
    if (!tone)
        return -1;
    // The recorded note does not change, so a later call must again pass the note of the key-on as
    // old_note.
    SetShadowPitch(voice, SsPitchFromNote(new_note, new_fine, tone[kToneCentre], tone[kToneFine]));
    return 0;
}

// ---- Sequence voices ------------------------------------------------------------

extern "C" int32_t SsVoiceSeqKeyOn(const SeqNote *n) {
    VabProgram p;
    if (SsVabSelect(n->bank, n->program, &p) < 0 || !p.tones)
        return -1;
    KeyOnLevels k = {};
    // Channel volume 100 with velocity 64 gives 6400 / 127 = 50.
    k.volume = Level(n->channel_volume) * Level(n->velocity) / 127;
    k.note_pan = Level(n->pan);
    k.sequence = true;
    k.left = Level(n->left);
    k.right = Level(n->right);
    int32_t result = 0;
    // Every tone whose note range holds the note gets a voice of its own, so one note can start
    // several.
    for (int32_t t = 0; t < p.tone_count; t++) {
        const uint8_t *tone = p.tones + VAB_TONE_SIZE * t;
        if (n->note < tone[kToneLow] || n->note > tone[kToneHigh])
            continue;
        const int32_t waveform = Get16(tone + kToneWaveform);
        const int32_t voice = WaveformPlayable(waveform, p) ? Allocate(tone[kTonePriority]) : -1;
        if (voice < 0) {
            // The remaining tones are still tried, but the result stays -1, even if some of them
            // sound.
            result = -1;
            continue;
        }
        VoiceRecord &r = g_vm.voices[voice];
        r.owner = n->owner;
        r.bank = n->bank;
        r.program = n->program;
        r.block = static_cast<uint16_t>(p.block);
        r.tone = static_cast<uint16_t>(t);
        r.note = static_cast<uint16_t>(n->note);
        r.waveform = static_cast<int16_t>(waveform);
        r.priority = tone[kTonePriority];
        r.velocity = n->velocity;
        // Pan, velocity and channel are kept so that SsVoiceSeqSetVolume can work out the level
        // again without the original note.
        r.pan = static_cast<uint8_t>(k.note_pan);
        r.channel = static_cast<int16_t>(n->channel & 15);
        r.key_state = 1;
        r.age = 0;
        SetUpVoice(voice, tone, p);
        KeyOnSound(voice, tone, p, k, n->note, 0);
        if (result >= 0)
            result |= static_cast<int32_t>(Bit(voice));
    }
    return result;
}

extern "C" int32_t SsVoiceSeqKeyOffNote(int16_t owner, int16_t bank, int16_t program, int16_t note) {
    int32_t count = 0;
    for (int32_t v = 0; v < g_vm.reserved; v++) {
        VoiceRecord &r = g_vm.voices[v];
        if (r.owner != owner || r.bank != bank || r.program != program || r.note != static_cast<uint16_t>(note))
            continue;
        // KeyOff is passed over, so the key masks stay as they are and only the record is cleared.
        if (r.waveform == kNoiseWaveform) {
            // The noise voice sends no key-off.
            r.waveform = 0;
            r.pitch = 0;
            r.key_state = 0;
        } else {
            KeyOff(v);
        }
        count++;
    }
    return count;
}

// Matches the owner alone, whatever the bank, and keys off noise voices too, unlike the call for a
// single note.
extern "C" void SsVoiceSeqKeyOffAll(int16_t owner) {
    for (int32_t v = 0; v < g_vm.reserved; v++)
        if (g_vm.voices[v].owner == owner)
            KeyOff(v);
}

// Works out the level of each voice again from its own velocity, pan and channel, with the new
// channel and sequence volumes.
extern "C" void SsVoiceSeqSetVolume(int16_t owner, int16_t bank, const int16_t channel_volumes[16], uint16_t left_in,
                                    uint16_t right_in) {
    const uint32_t left = left_in > 127 ? 127 : left_in;
    const uint32_t right = right_in > 127 ? 127 : right_in;
    ForSequenceVoices(owner, bank, -1, [&](int32_t v, const VoiceRecord &r, const uint8_t *tone, const VabProgram &p) {
        const uint32_t volume = Level(channel_volumes[r.channel & 15]) * Level(r.velocity) / 127;
        const uint64_t m = BaseVolume(volume, p.master_volume, p.entry[VAB_PROGRAM_VOLUME], tone[kToneVolume]);
        SetSequenceVolumes(v, m * left / 127, m * right / 127, tone, p, PanOf(r.pan));
    });
}

extern "C" void SsVoiceChannelUpdate(int16_t owner, int16_t bank, int16_t program, int16_t volume_in, int16_t pan_in,
                                     uint16_t left_in, uint16_t right_in) {
    // A zero volume or pan counts as 1. The level can still round to 0: with velocity 100, 1 x 100
    // / 127 is 0.
    const uint32_t volume = volume_in == 0 ? 1 : Level(volume_in);
    const uint32_t pan = pan_in == 0 ? 1 : Level(pan_in);
    const uint32_t left = left_in > 127 ? 127 : left_in;
    const uint32_t right = right_in > 127 ? 127 : right_in;
    ForSequenceVoices(owner, bank, program, [&](int32_t v, const VoiceRecord &r, const uint8_t *tone, const VabProgram &p) {
        const uint64_t o = BaseVolume(volume * Level(r.velocity) / 127, p.master_volume, p.entry[VAB_PROGRAM_VOLUME],
                                      tone[kToneVolume]);
        // The new pan is used for this update and not stored, so a later SsVoiceSeqSetVolume goes
        // back to the pan of the key-on.
        SetSequenceVolumes(v, o * left / 127, o * right / 127, tone, p, pan);
    });
}

extern "C" void SsVoicePitchBend(int16_t owner, int16_t bank, int16_t program, int32_t bend) {
    ForSequenceVoices(owner, bank, program, [&](int32_t v, const VoiceRecord &r, const uint8_t *tone, const VabProgram &) {
        // Starts from the recorded note each time, so bends do not add up, and a bend of 64
        // restores the plain pitch.
        int32_t note = r.note, fine = 0;
        if (bend > 64) {
            // The 63 steps above the centre span the tone's upward range in semitones. With a
            // range of 2, a bend of 127 gives note + 2, and 96 gives 64 / 63, so note + 1 and fine
            // 2.
            const int32_t d = tone[kToneBendUp] * (bend - 64);
            note += d / 63;
            fine = 2 * (d % 63);
        } else if (bend < 64) {
            // The 64 steps below the centre go one semitone further down and come back up by fine.
            // With a range of 2, a bend of 48 gives x = -32, so note - 1 and fine 63, about half a
            // semitone down; fine stays within 1 to 127.
            const int32_t x = tone[kToneBendDown] * (bend - 64);
            const int32_t q = x / 64; // toward zero
            note += q - 1;
            fine = 127 + 2 * (x - 64 * q);
        }
        SetShadowPitch(v, SsPitchFromNote(note, fine, tone[kToneCentre], tone[kToneFine]));
    });
}
