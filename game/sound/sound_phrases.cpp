// Spoken phrases: the queue of voice-bank programs that the race fills (the
// start countdown, laps and places), the phrase player that keys each entry
// on voices 4 and 5 once the one before has finished, and the race-start
// cues by frame of the start sequence.
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/race_control.h"
#include "game/sound/sound.h"
#include "game/sound/sound_data.h"
#include "game/sound/sound_internal.h"
#include "sdk/libsnd.h"
#include "sdk/libspu.h"

namespace {

constexpr int32_t kPhraseVoice = 4;        // tone 0; tone 1 on voice 5
constexpr int32_t kPhraseLevel = 80;
constexpr int16_t kPhraseNote = 60;
constexpr int32_t kMaxQueued = PHRASE_QUEUE_ENTRIES - 1;
constexpr int32_t kKeyedOnWithVolume = 1;  // SpuGetKeyStatus
constexpr int32_t kGrandPrix = 1;
constexpr int32_t kCueFade = 30;           // the fade timer the cues set

// A start cue: the frame of the start sequence, the phrase (-1: the fade
// timer instead) and its once-per-race bit of RaceVoiceFlags (0: every time).
struct StartCue {
    int32_t frame;
    int32_t phrase;
    uint32_t bit;
};
constexpr StartCue kStartCues60[] = {
    {121, 0, 0x01}, {151, 1, 0x02}, {181, 2, 0}, {211, 3, 0x04}, {230, -1, 0}, {271, 23, 0x08}, {331, 24, 0x10},
};
constexpr StartCue kStartCues50[] = {
    {101, 0, 0x01}, {126, 1, 0x02}, {151, 2, 0}, {176, 3, 0x04}, {195, -1, 0}, {226, 23, 0x08}, {276, 24, 0x10},
};

const int8_t *PhraseList(int32_t phrase) {
    if (phrase < 0 || phrase >= PHRASE_COUNT) return nullptr;
    const int32_t table = SoundRecord.phrases.selector == 1 ? 1 : 0;
    const int8_t *list = phrase_lists[table][phrase];
    return list[0] < 0 ? nullptr : list;
}

} // namespace

extern "C" {

uint32_t RaceVoiceFlags;

int32_t sound_voice_queue(int32_t phrase, int32_t restart) {
    const int8_t *list = PhraseList(phrase);
    if (!list) return -1;
    int32_t count = 0;
    while (count < PHRASE_LIST_LENGTH && list[count] >= 0) ++count;
    PhraseQueue &q = SoundRecord.phrases;
    int32_t at;
    if (!q.active || restart) {
        q.active = 1;
        q.read = 0;
        q.no_wait = restart ? 1 : 0;
        q.left = q.right = kPhraseLevel;
        at = 0;
    } else {
        if (q.length + count > kMaxQueued) return -1;
        at = q.length;
    }
    for (int32_t k = 0; k < count; ++k) q.entries[at + k] = list[k];
    q.length = at + count;
    q.entries[q.length] = -1;
    return 0;
}

void sound_voice_step(void) {
    SoundState &s = SoundRecord;
    if (GameModeType == kGrandPrix && s.rival_cue_timer > 0) --s.rival_cue_timer;
    PhraseQueue &q = s.phrases;
    if (!q.active) return;
    const int32_t program = q.read >= 0 && q.read < PHRASE_QUEUE_ENTRIES ? q.entries[q.read] : -1;
    if (program < 0) {
        q.active = 0;
        q.read = 0;
        q.no_wait = 0;
        return;
    }
    const bool cut_in = q.no_wait && q.read == 0;
    if (!cut_in && SpuGetKeyStatus(1u << kPhraseVoice) == kKeyedOnWithVolume) return;
    const int32_t option = sound_option_effect();
    int32_t left = q.left * option / 16, right = q.right * option / 16;
    sound_mono_pair(&left, &right);
    const int16_t bank = s.bank_ids[BANK_VOICES];
    for (int32_t tone = 0; tone < 2; ++tone)
        SsUtKeyOnV((int16_t)(kPhraseVoice + tone), bank, (int16_t)program, (int16_t)tone, kPhraseNote, 0,
                   (int16_t)left, (int16_t)right);
    ++q.read;
}

void play_start_cues(int32_t frame) {
    if (race_phase == 0) return;
    for (const StartCue &cue : video_60hz ? kStartCues60 : kStartCues50) {
        if (cue.frame != frame) continue;
        if (cue.phrase < 0) {
            screen_fade = kCueFade;
            continue;
        }
        if (cue.bit) {
            if (RaceVoiceFlags & cue.bit) continue;
            RaceVoiceFlags |= cue.bit;
        }
        sound_voice_queue(cue.phrase, 0);
    }
}

void sound_phrases_start_state(void) {
    PhraseQueue &q = SoundRecord.phrases;
    q.active = 0;
    q.length = 0;
    q.read = 0;
    q.no_wait = 0;
    for (int16_t &e : q.entries) e = -1;
}

}
