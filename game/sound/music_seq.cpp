// The menus' background music: one SEQ sequence at a time on the BGM banks,
// its level from the music volume option, its fade that ends with the
// sequence closed, and the beat flags that the sequence's marker events raise
// for the screens; a new sequence restarts the menu backdrop's script.
#include <string.h>

#include "game/core/scene_setup.h"
#include "game/game_globals.h"
#include "game/sound/music_levels.h"
#include "game/sound/sound.h"
#include "game/sound/sound_data.h"
#include "game/ui/menu_frame.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "sdk/libsnd.h"

namespace {

constexpr int32_t kFadeOne = 4096;          // fades step in 4.12 fixed point
constexpr int32_t kBeatMarkLimit = 100;     // marker values from 100 on are not beats
constexpr int32_t kMarkCountWrap = 400000;  // the marker count runs 0..399,999
constexpr int16_t kReverbDepth = 50;

// Per BGM number: start level and the beat period at 60 and 50 Hz.
struct BgmParams {
    int32_t level;
    int32_t period_60;
    int32_t period_50;
};
// The 50 Hz periods are the 60 Hz ones times 5/6, rounded: 1011 gives 842 and 1525 gives 1271.
constexpr BgmParams kBgm[2] = {{108, 1011, 842}, {127, 1525, 1271}};

enum { kScriptModeParams = 0, kScriptPathState = 1, kScriptTimeline = 2, kScriptFixedPath = 3 };

void ClearBeat() {
    MusicBeat &b = SoundRecord.seq_beat;
    Nubo_KernelLock();  // the marker callback runs on the sound tick
    memset(&b, 0, sizeof b);
    Nubo_KernelUnlock();
}

// A length of 0 is what tells seq_fade_step that no fade runs. The level stays where the fade had
// brought it.
void ClearFade() {
    SoundState &s = SoundRecord;
    s.seq_fade_length = s.seq_fade_step = s.seq_fade_target = s.seq_fade_start = 0;
}

void SetVolume() {
    const SoundState &s = SoundRecord;
    if (s.seq_access_id < 0) return;
    // The option scales in sixteenths: level 108 with option 8 plays at 54. seq_level itself stays
    // unscaled, so the option can change later without loss.
    const int16_t v = (int16_t)(s.seq_level * sound_option_music() / 16);
    SsSeqSetVol((int16_t)s.seq_access_id, v, v);
}

} // namespace

extern "C" {

void seq_set_level(int32_t level) {
    SoundRecord.seq_level = (int16_t)level;
    SetVolume();
}

int32_t seq_current_level(void) { return SoundRecord.seq_level; }

// With two frames or more this just records the fade, from the current level, for seq_fade_step to
// carry out. With fewer it acts at once, and level 0 then also closes the sequence.
void seq_fade_to(int32_t level, int32_t frames) {
    SoundState &s = SoundRecord;
    if (frames >= 2) {
        s.seq_fade_start = s.seq_level;
        s.seq_fade_target = (int16_t)level;
        s.seq_fade_length = (int16_t)(frames > INT16_MAX ? INT16_MAX : frames);
        s.seq_fade_step = 0;
        return;
    }
    seq_set_level(level);
    ClearFade();
    if (level != 0) return;
    if (s.seq_access_id >= 0) {
        SsSeqStop((int16_t)s.seq_access_id);
        SsSeqClose((int16_t)s.seq_access_id);
    }
    ClearBeat();
    s.seq_access_id = -1;
    // Forgetting the number matters as much as closing: seq_start ignores a request for the number
    // that is still noted here.
    s.bgm_number = -1;
}

void seq_silence(void) { seq_fade_to(0, 0); }

void reset_music_fade(void) { ClearFade(); }

void seq_pause(void) {
    if (SoundRecord.seq_access_id >= 0) SsSeqPause((int16_t)SoundRecord.seq_access_id);
}

void seq_resume(void) {
    if (SoundRecord.seq_access_id >= 0) SsSeqReplay((int16_t)SoundRecord.seq_access_id);
}

void seq_fade_step(void) {
    SoundState &s = SoundRecord;
    if (s.seq_fade_length < 1) return;
    if (s.seq_fade_step < s.seq_fade_length) {
        ++s.seq_fade_step;
        const int32_t delta = (s.seq_fade_target - s.seq_fade_start) * kFadeOne / s.seq_fade_length;
        // From 127 to 0 in 30 frames, delta is -17339; step 1 gives 127 - 4 = 123, and step 30
        // gives 1 because the divisions truncate.
        s.seq_level = (int16_t)(s.seq_fade_start + s.seq_fade_step * delta / kFadeOne);
        SetVolume();
        return;
    }
    // Reached on the call after the last step, whatever the target level was; it closes the
    // sequence and clears the fade.
    seq_silence();
}

void seq_mark_callback(int16_t, int16_t, int16_t mark) {
    MusicBeat &b = SoundRecord.seq_beat;
    b.last_mark = mark;
    // Marks of 100 and above are noted in last_mark but do not count. After 399,999 the count
    // returns to 0.
    if (mark < kBeatMarkLimit) b.count = b.count + 1 >= kMarkCountWrap ? 0 : b.count + 1;
}

// Turns the callback's count into flags for the screens. Several marks since the last call make
// one beat, and the flags are cleared on a call that finds no new mark.
void seq_beat_step(void) {
    MusicBeat &b = SoundRecord.seq_beat;
    Nubo_KernelLock();
    const int32_t count = b.count;
    Nubo_KernelUnlock();
    if (count == b.previous) {
        b.beat = b.second = b.third = 0;
    } else {
        b.beat = 1;
        // Going from 4 to 5 raises all three flags; the following 6 calls for the beat alone.
        if (count & 1) b.second = 1;
        if (count % 4 == 1) b.third = 1;
    }
    b.previous = count;
}

void run_panorama_script(int32_t n) {
    if (n < 0 || n > 1) return;
    menu_backdrop.selector = n;
    BackdropScript &script = menu_backdrop.scripts[n];
    script.row = 0;
    script.counter = 0;
    // The kind stays -1 when the script has no usable first row; it is set after the row's init
    // function has run.
    script.kind = -1;
    if (!script.rows || script.row_count < 1 || script.rows[0].kind < 0) return;
    const BackdropScriptRow &row = script.rows[0];
    switch (row.kind) {
    case kScriptModeParams: init_mode_params(row.parameter); break;
    case kScriptPathState: init_path_state(row.parameter); break;
    case kScriptTimeline: init_timeline(row.parameter); break;
    case kScriptFixedPath: init_path_table(row.parameter); break;
    default: return;
    }
    script.kind = row.kind;
    script.parameter = row.parameter;
}

void seq_start(int32_t n) {
    SoundState &s = SoundRecord;
    if (n < 0 || n > 1 || n == s.bgm_number) return;
    // Closes the previous sequence and resets bgm_number to -1, so the new number has to be stored
    // after this call.
    seq_fade_to(0, 0);
    s.bgm_number = n;
    const int16_t id = SsSeqOpenSized((const uint8_t *)s.seq_data[n], s.seq_length[n], s.bank_ids[BANK_BGM_0 + n]);
    if (id < 0) {
        NUBO_LOGW("menu music %d could not be opened (no sequence data or bank loaded); the menus stay silent",
                  (int)n);
    } else {
        s.seq_access_id = id;
        // Set before playback begins, so that marks have their receiver from the start.
        SsSetMarkCallback(id, 0, seq_mark_callback);
        reverb_default();
        set_reverb_depth(kReverbDepth);
        SsSeqPlay(id, 1, 0);
    }
    seq_set_level(kBgm[n].level);
    ClearBeat();
    // ClearBeat wipes the period together with the counters, so the period is set after it. This
    // and the backdrop script also run when the sequence failed to open.
    s.seq_beat.period = video_60hz ? kBgm[n].period_60 : kBgm[n].period_50;
    run_panorama_script(n);
}

} // extern "C"
