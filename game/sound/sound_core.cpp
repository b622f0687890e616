// The sound layer's core: the boot start-up of the sound library and the
// layer's record, the per-frame step, the effect-level fade that ends in a
// stop of all sound, pause and resume, the race set-ups and the release of
// the race's banks, bank loading, voice volumes, mono or stereo output and
// the reverb.
//
// Voice plan of a race (the library allocates only voices 0-3 for effects
// started without a voice): 4-5 phrases, 6-7 scene sound, 8-9 stereo loop,
// 11 the looping effect with one player (14 and 15 the two with two
// players), 12-13 tyre slots, 14-16 and 17-19 the computer cars' engines,
// 16-19 and 20-23 the player engines; the users that share a voice never
// run together in one race layout.
#include <string.h>

#include "frontend/startup.h"
#include "game/core/game_words.h"
#include "game/race/camera.h"
#include "game/race/small_routines.h"
#include "game/race/vibration.h"
#include "game/render3d/car_parts.h"
#include "game/sound/sound.h"
#include "game/sound/sound_data.h"
#include "game/sound/sound_internal.h"
#include "game/ui/attract_demo.h"
#include "game/ui/afterimage.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "sdk/libcd.h"
#include "sdk/libsnd.h"

namespace {

constexpr uint32_t kFrameCycles = 1105;   // the per-frame step
constexpr int32_t kFadeOne = 4096;        // fades step in 4.12 fixed point
constexpr int32_t kFullEffectLevel = 128;
constexpr int32_t kFullMasterLevel = 128;
constexpr int16_t kRaceLibraryVoices = 4; // voices 0..3 for effects without a voice
constexpr int16_t kAllVoices = 24;
constexpr int16_t kGameReverbType = 2;
constexpr uint8_t kCdMixMono = 0x64;      // each input to both sides
constexpr uint8_t kCdMixFull = 0x80;
// Channels 0 and 1, the player cars, stand a little louder than the computer cars on 2 and 3.
constexpr int16_t kReplayChannelLevels[ENGINE_CHANNELS] = {82, 82, 78, 78};
constexpr int32_t kSceneOffProgram = 5;
constexpr int32_t kSceneOffPitch = 7680;

// The sequence table of the library: 2 sequences of 1 separate each.
SeqTrackRecord g_seq_table[2];

// The record is cleared together with the library's own state, so the stored preset and depth do
// not outlive the reverb they describe.
void ReverbOff(void) {
    SsUtReverbOff();
    SoundRecord.reverb_preset = 0;
    SoundRecord.reverb_depth = 0;
    SsUtSetReverbDepth(0, 0);
}

// Drops a running fade without the stop of all sound that normally ends it: with fade_length at 0,
// FadeStep takes its early return.
void ClearFade(void) {
    SoundRecord.effect_level = kFullEffectLevel;
    SoundRecord.fade_length = 0;
    SoundRecord.fade_step = 0;
    SoundRecord.fade_target = 0;
    SoundRecord.fade_start = 0;
}

// Step 4 of the frame: the effect level's fade.
void FadeStep(void) {
    SoundState &s = SoundRecord;
    // With no fade running the level is put back to full every frame. This is also how it returns
    // to 128 on the frame after a finished fade.
    if (s.fade_length <= 0) {
        s.effect_level = kFullEffectLevel;
        return;
    }
    if (s.fade_step < s.fade_length) {
        ++s.fade_step;
        // From 128 to 0 in 32 frames delta is -16384, so step 16 gives 64 and step 32 gives 0. In
        // 30 frames delta is cut to -17476 and the last step gives 1, because both divisions round
        // toward zero.
        const int32_t delta = (s.fade_target - s.fade_start) * kFadeOne / s.fade_length;
        s.effect_level = (int16_t)(s.fade_start + s.fade_step * delta / kFadeOne);
        return;
    }
    // Reached one frame after the last step, so the final level is still heard for a frame. The
    // length goes to 0 first, which makes the stop happen once.
    s.fade_length = 0;
    sound_stop_all();
}

// The race set-ups' common start.
void RaceSoundStart(int32_t mode) {
    SsUtAllKeyOff(0);
    SsSetReservedVoice(kRaceLibraryVoices);
    SoundRecord.race_sound = 1;
    SoundRecord.silenced = 0;
    // The mode goes on to car_slots_reset: 0 makes the first player car the listener, 1 the replay
    // camera.
    sound_race_reset(SoundRecord.two_player, mode);
    // A cut left set would hold the volume of every positioned car slot at 0.
    camera_director_state.cut = 0;
}

// Does not return, and load_vab depends on that: after a failed open it would otherwise go on with
// a negative bank id.
[[noreturn]] void BankFailed(int32_t slot, int32_t file, const char *debug_text, const char *reason) {
    dbg_printf("%s", debug_text);
    if (file > 0)
        NUBO_LOGE("sound bank slot %d (file %d of the game's data file): %s; the game cannot go on without it",
                  (int)slot, (int)file, reason);
    else
        NUBO_LOGE("sound bank slot %d: %s; the game cannot go on without it", (int)slot, reason);
    psx_exit(1);
}

} // namespace

extern "C" {

SoundState SoundRecord;

void reset_random_play(void) { attract_course_order[0] = -1; }

// A negative id marks an empty slot, so closing a slot twice does nothing the second time. The
// slot number is not checked here; the caller must pass one within bank_ids.
void sound_close_bank(int32_t slot) {
    int16_t &id = SoundRecord.bank_ids[slot];
    if (id < 0) return;
    SsVabClose(id);
    id = -1;
}

void sound_init(void) {
    CdReset(1);
    SsSetSerialAttr(SS_SERIAL_CD, SS_SERIAL_MIX, 1);
    SsSetSerialVol(SS_SERIAL_CD, 127, 127);
    // The table has static storage because the library goes on using it after this call.
    SsSetTableSize(g_seq_table, 2, 1);
    SsSetTickMode(1);
    SsStart();
    SsSetMVol(127, 127);

    memset(&SoundRecord, 0, sizeof SoundRecord);
    memset(race_presentation_state, 0, sizeof race_presentation_state);
    init_sync_state();
    reset_random_play();

    SoundState &s = SoundRecord;
    s.master_level = kFullMasterLevel;
    // Has to follow the memset: 0 counts as an open bank, so zeroed slots would make
    // sound_close_bank close a bank that was never loaded.
    for (int16_t &id : s.bank_ids) id = -1;
    for (EngineChannel &c : s.channels) c.bank = -1;
    s.seq_access_id = -1;
    s.bgm_number = -1;
    s.effect_level = kFullEffectLevel;

    cd_music_init();
    cd_music_find_file();
}

// The order matters. The fade runs before the steps that multiply by the effect level, and the car
// slots run before the engine channels and tyre sounds, which use the pan and volume just written
// to the channels.
void sound_frame(void) {
    Nubo_ChargeCycles(kFrameCycles);
    seq_beat_step();
    cd_music_driver();
    seq_fade_step();
    FadeStep();
    sound_car_slots_frame();
    for (int32_t ch = 0; ch < ENGINE_CHANNELS; ++ch)
        if (SoundRecord.channels[ch].flags & ENGINE_CHANNEL_ACTIVE) snd_engine_channel_frame(ch);
    sound_pitch_loop_frame();
    sound_loop_frame();
    sound_stereo_loop_frame();
    sound_voice_step();
    sound_scene_frame();
}

// Levels run from 0 to 128. Fewer than two frames sets the level at once; otherwise FadeStep moves
// it, one step a frame.
void sound_fade(int32_t level, int32_t frames) {
    SoundState &s = SoundRecord;
    const int32_t target = level < 0 ? 0 : level > kFullEffectLevel ? kFullEffectLevel : level;
    if (frames < 2) {
        s.effect_level = (int16_t)target;
        s.fade_length = s.fade_step = s.fade_target = s.fade_start = 0;
        // FadeStep stops the sound only at the end of a timed fade, so an immediate fade to 0 must
        // do it here.
        if (target == 0) sound_stop_all();
    } else {
        // Starting from the present level lets a new fade take over from a running one without a
        // jump.
        s.fade_start = s.effect_level;
        s.fade_target = (int16_t)target;
        s.fade_length = (int16_t)(frames > INT16_MAX ? INT16_MAX : frames);
        s.fade_step = 0;
    }
    // The music gets the caller's own values, not the ones held to range above.
    cd_music_fade(level, frames);
}

// Sets the sources to silence first and then keys off all voices; without the first part the next
// frame's steps would start the loops again.
void sound_stop_all(void) {
    SoundState &s = SoundRecord;
    for (int32_t ch = 0; ch < ENGINE_CHANNELS; ++ch)
        if (s.channels[ch].flags & ENGINE_CHANNEL_ACTIVE) snd_channel_key_off(ch);
    // This only stores mode 0; the tyre step sees the change and keys its voice off on the next
    // frame.
    set_pitch_loop_slot(0, 0, 0, 0);
    set_pitch_loop_slot(0, 0, 0, 1);
    set_loop_level(0, 0, 0);
    set_loop_level(1, 0, 0);
    set_stereo_loop_level(0, 0, 0);
    sound_scene_loop(kSceneOffProgram, kSceneOffPitch, 0, 64);
    cd_music_stop();
    SsUtAllKeyOff(0);
    ReverbOff();
    disable_car_sounds();
    // The loop, tyre and scene steps give no volume while this is set. Resume, a race set-up or
    // the release of the race banks clears it.
    s.silenced = 1;
}

// Zero frames takes the immediate branch of sound_fade, so all sound has stopped before the
// vibration is turned off.
void sound_all_off(void) {
    sound_fade(0, 0);
    vibration_off_all();
    mask_mode = 0;
}

// Levels and slots stay as they are: the flag quiets the loops and the mute the engines, so
// resuming needs no set-up. Pause and resume make the same music call, so they must be used in
// pairs.
void sound_pause_all(void) {
    SoundRecord.silenced = 1;
    cd_music_pause_toggle();
    for (int32_t ch = 0; ch < ENGINE_CHANNELS; ++ch) snd_channel_mute(ch, 1);
}

void sound_resume_all(void) {
    SoundRecord.silenced = 0;
    cd_music_pause_toggle();
    for (int32_t ch = 0; ch < ENGINE_CHANNELS; ++ch) snd_channel_mute(ch, 0);
}

void sound_race_setup(void) { RaceSoundStart(0); }

void sound_race_start_engines(void) {
    // Clears the camera cut, so it must come before the cut is set below.
    RaceSoundStart(1);
    mask_mode = 1;
    init_sync_state();
    snd_engine_start();
    for (int32_t ch = 0; ch < ENGINE_CHANNELS; ++ch) SoundRecord.channels[ch].level = kReplayChannelLevels[ch];
    // The replay's first frame counts as a camera cut.
    camera_director_state.cut = 1;
    camera_director_state.frames = 0;
}

// Needs effect bank 2 loaded already: that bank is kept, and sound_loops_start_state copies its id
// into the tyre and looping sounds.
void sound_race_reset(int32_t two_player, int32_t mode) {
    SoundState &s = SoundRecord;
    SsUtAllKeyOff(0);
    // The sequence is stopped and closed before the music banks below, since the library plays a
    // sequence from an open bank.
    if (s.seq_access_id >= 0) {
        SsSeqStop((int16_t)s.seq_access_id);
        SsSeqClose((int16_t)s.seq_access_id);
        s.seq_access_id = -1;
    }
    sound_close_bank(BANK_BGM_0);
    sound_close_bank(BANK_BGM_1);
    sound_close_bank(BANK_EFFECTS_3);
    ClearFade();
    sound_loops_start_state(two_player);
    reverb_default();
    car_slots_reset(mode, two_player);
    // An earlier sound_stop_all leaves the car sounds disabled, and the car slot step then returns
    // at once.
    enable_car_sounds();
    SsUtAllKeyOff(0);
    s.rival_leader_flag = 0;
    for (int32_t &flag : s.rival_cue_flags) flag = 1;
    s.rival_picks[0] = s.rival_picks[1] = 0;
    s.bgm_number = -1;
}

// Voices are keyed off before their banks close, so none goes on playing from freed sound memory.
void sound_free_race_banks(void) {
    SoundState &s = SoundRecord;
    SsUtAllKeyOff(0);
    sound_close_bank(BANK_EFFECTS_2);
    sound_close_bank(BANK_VOICES);
    sound_close_bank(BANK_ENGINE_0);
    sound_close_bank(BANK_ENGINE_1);
    SsSetReservedVoice(kAllVoices);
    s.race_sound = 0;
    ClearFade();
    // Runs after effect bank 2 is closed, so the loops' copied bank ids become -1 as well.
    sound_loops_start_state(0);
    reverb_default();
    sound_stop_all();
    SsUtAllKeyOff(0);
    // Undoes the flag that sound_stop_all has just set, or the effects' frame steps would stay
    // quiet after the race.
    s.silenced = 0;
    s.bgm_number = -1;
}

void load_vab(const VabFiles *files, int32_t address, int32_t slot) {
    if (slot < 0 || slot >= SOUND_BANK_SLOTS) {
        NUBO_LOGE("a sound bank was given slot %d, which does not exist; it is not loaded", (int)slot);
        return;
    }
    // The old bank goes first, so that its library entry is free again for the open below.
    sound_close_bank(slot);
    // The -1 lets the library choose the bank id; the address fixes where the body goes in sound
    // memory.
    const int16_t id = SsVabOpenHeadSized((uint8_t *)files->header, files->header_length, -1, (uint32_t)address);
    if (id < 0)
        BankFailed(slot, files->header_file, "SsVabOpenHead Error!\n",
                   "its header could not be opened (damaged, or no bank free)");
    if (SsVabTransBodySized((const uint8_t *)files->body, files->body_length, id) != id)
        BankFailed(slot, files->body_file, "SsVabTransBody Error\n",
                   "its body could not be sent to sound memory (damaged or short)");
    // Waits for the transfer to end, so the caller may reuse the body's memory once this function
    // returns.
    SsVabTransCompleted(1);
    // Stored only when the whole bank is in place; until then the slot reads as empty.
    SoundRecord.bank_ids[slot] = id;
}

// A master level of 128 leaves a volume as it is; at 64 a side of 100 becomes 50.
void set_voice_volume(int32_t voice, int32_t left, int32_t right) {
    const int32_t master = SoundRecord.master_level;
    SsUtSetVVol((int16_t)voice, (int16_t)(left * master / 128), (int16_t)(right * master / 128));
}

void set_channel_mode(int32_t mono) {
    CdlATV mix;
    if (mono) {
        SsSetMono();
        mix = {kCdMixMono, kCdMixMono, kCdMixMono, kCdMixMono};
    } else {
        SsSetStereo();
        mix = {kCdMixFull, 0, 0, kCdMixFull};
    }
    CdMix(&mix);
}

// Leaves the reverb on but at depth 0, so a later set_reverb_depth is enough to make it heard. The
// recorded preset is 0 although a type is set in the library.
void reverb_default(void) {
    SoundRecord.reverb_preset = 0;
    SoundRecord.reverb_depth = 0;
    SsUtReverbOff();
    SsUtSetReverbType(kGameReverbType);
    SsUtReverbOn();
    SsUtSetReverbDepth(0, 0);
}

void set_reverb_depth(int32_t depth) {
    SoundRecord.reverb_depth = depth;
    SsUtSetReverbDepth((int16_t)depth, (int16_t)depth);
}

void set_reverb(int32_t preset, int32_t depth) {
    // The type is changed with the reverb off, and it is turned on again only for a preset above
    // 0.
    SsUtReverbOff();
    if (preset > 0) {
        SoundRecord.reverb_preset = preset;
        SoundRecord.reverb_depth = depth;
        SsUtSetReverbType((int16_t)preset);
        SsUtReverbOn();
    } else {
        SoundRecord.reverb_preset = 0;
    }
}

void sound_reverb_off(void) {
    SsUtAllKeyOff(0);
    ReverbOff();
}

void enable_car_sounds(void) { SoundRecord.car_sounds.enabled = 1; }
void disable_car_sounds(void) { SoundRecord.car_sounds.enabled = 0; }

}
