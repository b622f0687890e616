// Sound effects and the looping sounds: one-shot effects of the three effect
// banks placed by the pan law, the two looping effects, the stereo loop of
// the players, the two pitched tyre sounds and the positional scene sound,
// with their per-frame steps and start states. Every level goes through the
// effect volume rule (mono average, effect level, effect volume option).
#include "game/core/game_words.h"
#include "game/sound/sound.h"
#include "game/sound/sound_data.h"
#include "game/sound/sound_internal.h"
#include "sdk/libsnd.h"

namespace {

// Effects 0-29 are in bank 1, 30-59 in bank 2, and from 60 on in bank 3.
constexpr int32_t kEffectsPerBank = 30;
constexpr int32_t kBankPrograms = 128;   // program entries of a bank
constexpr int16_t kEffectNote = 60;
constexpr int16_t kEffectFine = 60;
constexpr int16_t kLoopNote = 60;
constexpr int32_t kEffectLevel = 127;
constexpr int32_t kCentre = 64;
constexpr int32_t kPanMask = 0x7F;
constexpr int32_t kMaxLevel = 127;
constexpr int32_t kLoopProgram = 7;      // the looping effects' program of effect bank 2
constexpr int32_t kStereoLoopProgram = 5;
constexpr int32_t kQuietLoopsKind = 5;   // the game kind without stereo loop and scene sound
constexpr int32_t kSceneVoice = 6;
constexpr int32_t kSceneMirrorVoice = 7;
constexpr int32_t kStereoVoices[2] = {8, 9};
constexpr int32_t kSceneVoices[2] = {kSceneVoice, kSceneMirrorVoice};
constexpr int32_t kTyreVoices[2] = {12, 13};
// Looping effects: record 0 on voice 11 (14 with two players), record 1 on
// voice 15 with two players only (12 otherwise, never enabled).
constexpr int32_t kLoopVoiceOne[2] = {11, 12};
constexpr int32_t kLoopVoiceTwo[2] = {14, 15};
// Pitches are note x 128 + fine, so the highest is 16383.
constexpr int32_t kMaxPitch = (127 << 7) | 0x7F; // note 127, fine 127

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// The two sides read the same table from opposite ends. Level 127 gives 91 on both sides at pan
// 64; at pan 127 it gives 0 on the left and 128 on the right, held down from 129.
void PanPair(int32_t level, int32_t pan, int32_t *left, int32_t *right) {
    *left = pan_law_side(level, 127 - pan);
    *right = pan_law_side(level, pan);
}

// Both tones of effect n, at a level and pan, moved by a pitch offset in
// 128ths of a semitone; pair -1 on voices the library picks, else on voices
// 2 x pair and 2 x pair + 1.
void PlayEffect(int32_t n, int32_t level, int32_t pan, int32_t pair, int32_t pitch = 0) {
    if (n < 0) return;
    const int32_t bank_slot = n < kEffectsPerBank ? BANK_EFFECTS_1
                              : n < 2 * kEffectsPerBank ? BANK_EFFECTS_2 : BANK_EFFECTS_3;
    // Effect 35 is program 5 of bank 2 and effect 65 is program 5 of bank 3. The third bank does
    // not wrap at 30, hence the check against the bank's program count.
    const int32_t program = n < 2 * kEffectsPerBank ? n % kEffectsPerBank : n - 2 * kEffectsPerBank;
    if (program >= kBankPrograms) return;
    if (pair != -1 && (pair < 0 || pair >= SS_VOICES / 2)) return; // no such voices
    int32_t left, right;
    // The level is held to its range, but the pan wraps: 128 becomes 0. Either way the table index
    // stays within 0..127.
    PanPair(Clamp(level, 0, kMaxLevel), pan & kPanMask, &left, &right);
    sound_effect_volume(&left, &right);
    const int16_t bank = SoundRecord.bank_ids[bank_slot];
    const int16_t l = (int16_t)left, r = (int16_t)right;
    // Without an offset the key is 60 x 128 + 60 = 7740. An offset of 128 gives 7868, which splits
    // into note 61 and fine 60, one semitone up.
    const int32_t key = Clamp((int32_t)((int64_t)kEffectNote * 128 + kEffectFine + Clamp(pitch, -kMaxPitch, kMaxPitch)),
                              0, kMaxPitch);
    const int16_t note = (int16_t)(key >> 7), fine = (int16_t)(key & 0x7F);
    if (pair == -1) {
        // Each effect is two tones sounding together, so it takes two voices.
        SsUtKeyOn(bank, (int16_t)program, 0, note, fine, l, r);
        SsUtKeyOn(bank, (int16_t)program, 1, note, fine, l, r);
    } else {
        SsUtKeyOnV((int16_t)(2 * pair), bank, (int16_t)program, 0, note, fine, l, r);
        SsUtKeyOnV((int16_t)(2 * pair + 1), bank, (int16_t)program, 1, note, fine, l, r);
    }
}

void KeyOff(int32_t voice) { SsUtKeyOffV((int16_t)voice); }

// The pitch is measured against the note the loops are keyed with: 7680 is note 60, fine 0, and
// leaves the sound unchanged.
void ChangePitch(int32_t voice, int32_t bank, int32_t program, int32_t pitch) {
    SsUtChangePitch((int16_t)voice, (int16_t)bank, (int16_t)program, kLoopNote, 0, (int16_t)(pitch >> 7),
                    (int16_t)(pitch & 0x7F));
}

// One tyre slot's frame.
void TyreFrame(int32_t n) {
    SoundState &s = SoundRecord;
    PitchLoopSlot &t = s.tyres[n];
    // set_pitch_loop_slot only stores the mode; the key-on or key-off happens here, once for each
    // change. A change from one sounding mode to another keys the voice again, at volume 0 until
    // the lines below set it.
    if (t.mode != t.previous_mode) {
        if (t.mode == 0) KeyOff(t.voice);
        else SsUtKeyOnV((int16_t)t.voice, (int16_t)t.bank, 0, 0, kLoopNote, 0, 0, 0);
        t.previous_mode = t.mode;
    }
    if (t.mode == 0) return;
    // Mode 2 at level 100 gives 56 x 100 / 128 = 43.
    const int32_t v = tyre_mode_gain[t.mode] * t.level / 128;
    int32_t channel = 0;
    // Slot 0 follows channel 0. Slot 1 follows the second player's channel, or with one player the
    // channel car_slots_pick_nearest stored for the squealing computer car.
    if (n == 1) channel = s.two_player ? 1 : Clamp(t.channel, 0, ENGINE_CHANNELS - 1);
    const EngineChannel &c = s.channels[channel];
    const int32_t pan = Clamp(c.pan, 0, 127);
    // The channel's scale carries the car's volume by distance, so a squeal fades with its engine;
    // a scale of 64 halves it.
    int32_t right = pan_law_side(v, pan) * c.scale / 128;
    int32_t left = pan_law_side(v, 127 - pan) * c.scale / 128;
    sound_effect_volume(&left, &right);
    // The voice stays keyed at volume 0, so the squeal comes back after a pause without being
    // started again.
    if (s.silenced) left = right = 0;
    set_voice_volume(t.voice, left, right);
    ChangePitch(t.voice, t.bank, 0, t.pitch);
}

} // namespace

extern "C" {

void play_se(int32_t n) { PlayEffect(n, kEffectLevel, kCentre, -1); }

// Counts from the start of the third effect bank: 5 becomes effect 65, program 5 there.
void play_se_offset(int32_t n) { play_se(n + 2 * kEffectsPerBank); }

void play_se_pan(int32_t n, int32_t level, int32_t pan, int32_t pair) { PlayEffect(n, level, pan, pair); }

void play_se_pitch(int32_t n, int32_t pitch) { PlayEffect(n, kEffectLevel, kCentre, -1, pitch); }

void set_loop_level(int32_t n, int32_t left, int32_t right) {
    if (n < 0 || n > 1) return;
    sound_mono_pair(&left, &right);
    LoopEffect &e = SoundRecord.loops[n];
    // Levels of 0 and 1 count as silence, which lets sound_loop_frame release the voice. The mono
    // average comes first: 3 and 0 average to 1, so both sides become 0.
    e.left = (int16_t)(left < 2 ? 0 : left);
    e.right = (int16_t)(right < 2 ? 0 : right);
}

// Levels are stored as given; the limit is applied in the frame step, where the players' levels
// are added.
void set_stereo_loop_level(int32_t player, int32_t left, int32_t right) {
    if (player < 0 || player > 1) return;
    SoundRecord.stereo_loop.levels[player][0] = (int16_t)left;
    SoundRecord.stereo_loop.levels[player][1] = (int16_t)right;
}

void set_pitch_loop_slot(int32_t mode, int32_t pitch, int32_t level, int32_t slot) {
    if (slot < 0 || slot > 1) return;
    PitchLoopSlot &t = SoundRecord.tyres[slot];
    // Unknown modes become 0, which keeps the index into tyre_mode_gain within its four entries.
    t.mode = mode >= 1 && mode <= 3 ? mode : 0;
    // Switching off leaves the last pitch and level in place, and the voice is released by the
    // next frame step.
    if (t.mode == 0) return;
    t.pitch = Clamp(pitch, 0, kMaxPitch);
    t.level = Clamp(level, 0, kMaxLevel);
}

void sound_scene_loop(int32_t program, int32_t pitch, int32_t level, int32_t pan) {
    SceneSound &sc = SoundRecord.scene;
    sc.pitch = Clamp(pitch, 0, kMaxPitch);
    const int32_t v = Clamp(level, 0, kMaxLevel);
    int32_t left, right;
    PanPair(v, Clamp(pan, 0, 127), &left, &right);
    sc.left = (int16_t)left;
    sc.right = (int16_t)right;
    // Clearing the mark makes sound_scene_frame key the voice again with the new program; a pitch
    // or level change alone does not restart the sound.
    if (program != sc.program) {
        sc.program = program;
        sc.keyed = 0;
    }
    // Silence takes effect at once instead of waiting for the next frame step.
    if (v == 0) {
        KeyOff(kSceneVoice);
        sc.keyed = 0;
    }
}

void sound_pitch_loop_frame(void) {
    TyreFrame(0);
    TyreFrame(1);
}

void sound_loop_frame(void) {
    const SoundState &s = SoundRecord;
    for (LoopEffect &e : SoundRecord.loops) {
        if (!e.enabled) continue;
        int32_t left = e.left, right = e.right;
        sound_effect_volume(&left, &right);
        // Tested after the volume rule, so an effect option of 0 or a finished fade also releases
        // the voice, and the loop starts anew when the level returns.
        if (!s.silenced && left + right > 0) {
            set_voice_volume(e.voice, left, right);
            if (!e.keyed) {
                SsUtKeyOnV((int16_t)e.voice, (int16_t)e.bank, kLoopProgram, 0, kLoopNote, 0, (int16_t)left,
                           (int16_t)right);
                e.keyed = 1;
            }
        } else if (e.keyed) {
            KeyOff(e.voice);
            e.keyed = 0;
        }
    }
}

void sound_stereo_loop_frame(void) {
    SoundState &s = SoundRecord;
    StereoLoop &st = s.stereo_loop;
    int32_t left = st.levels[0][0], right = st.levels[0][1];
    // Both players share one pair of voices, so their levels are added and held to 127: 80 and 70
    // give 127, not 150.
    if (s.two_player) {
        left = left + st.levels[1][0] > kMaxLevel ? kMaxLevel : left + st.levels[1][0];
        right = right + st.levels[1][1] > kMaxLevel ? kMaxLevel : right + st.levels[1][1];
    }
    sound_effect_volume(&left, &right);
    if (!s.silenced && GameModeType != kQuietLoopsKind && left + right > 0) {
        // The volume is set every frame on both voices, one for each tone of the program, so the
        // tones stay level with each other.
        for (int32_t voice : kStereoVoices) set_voice_volume(voice, left, right);
        if (!st.keyed) {
            const int16_t bank = s.bank_ids[BANK_EFFECTS_1];
            for (int32_t tone = 0; tone < 2; ++tone)
                SsUtKeyOnV((int16_t)kStereoVoices[tone], bank, (int16_t)st.program, (int16_t)tone, kLoopNote, 0,
                           (int16_t)left, (int16_t)right);
            st.keyed = 1;
        }
    } else if (st.keyed) {
        for (int32_t voice : kStereoVoices) KeyOff(voice);
        st.keyed = 0;
    }
}

void sound_scene_frame(void) {
    SoundState &s = SoundRecord;
    SceneSound &sc = s.scene;
    int32_t left = sc.left, right = sc.right;
    sound_effect_volume(&left, &right);
    if (s.silenced || GameModeType == kQuietLoopsKind) left = right = 0;
    // Once both sides are 0 the voice is released, and the next audible frame starts the sound
    // from its beginning.
    if (left + right == 0) {
        if (sc.keyed) {
            KeyOff(kSceneVoice);
            sc.keyed = 0;
        }
        return;
    }
    const int16_t bank = s.bank_ids[BANK_EFFECTS_2];
    // Both voices get the same volume and pitch, but only voice 6 is keyed on and off by the scene
    // sound.
    for (int32_t voice : kSceneVoices) {
        set_voice_volume(voice, left, right);
        ChangePitch(voice, bank, sc.program, sc.pitch);
    }
    if (!sc.keyed) {
        SsUtKeyOnV(kSceneVoice, bank, (int16_t)sc.program, 0, kLoopNote, 0, (int16_t)left, (int16_t)right);
        sc.keyed = 1;
    }
}

// Clears the keyed marks without touching the voices, so callers key off all voices first;
// otherwise a loop could sound on with nothing left to stop it.
void sound_loops_start_state(int32_t two_player) {
    SoundState &s = SoundRecord;
    // The tyre and looping sounds keep this copy, so loading the bank later does not reach them
    // until this runs again. The stereo loop and the scene sound read their bank's id from the
    // record every frame.
    const int16_t bank = s.bank_ids[BANK_EFFECTS_2];
    for (int32_t n = 0; n < 2; ++n) {
        s.tyres[n] = PitchLoopSlot{};
        s.tyres[n].bank = bank;
        s.tyres[n].voice = kTyreVoices[n];
        LoopEffect &e = s.loops[n];
        e = LoopEffect{};
        e.bank = bank;
        // With one player the second record stays disabled and sound_loop_frame passes over it,
        // whatever level it is given.
        e.enabled = n == 0 || two_player;
        e.voice = two_player ? kLoopVoiceTwo[n] : kLoopVoiceOne[n];
    }
    s.stereo_loop = StereoLoop{};
    s.stereo_loop.program = kStereoLoopProgram;
    sound_phrases_start_state();
    s.scene = SceneSound{};
}

}
