// The game's sound layer end to end in the audio-clocked mode: banks from
// the VAB builder loaded through the layer, an effect and a looping effect
// heard in the mixed output, and a fade of the effect level to 0 that ends
// in silence.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "game/core/game_words.h"
#include "game/sound/sound.h"
#include "nubo/cdrom.h"
#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "sdk/libsnd.h"
#include "vab_builder.h"

namespace {

std::vector<int16_t> g_out;

void Capture(const int16_t *frames, uint32_t count, void *) { g_out.insert(g_out.end(), frames, frames + 2 * count); }

int Peak() {
    int peak = 0;
    for (int16_t s : g_out) peak = abs(s) > peak ? abs(s) : peak;
    return peak;
}

// Two effect banks and a voice bank of 30 two-tone programs on a loud
// looping waveform.
kvvab::Bank LoudBank() {
    kvvab::Bank b;
    kvvab::Tone t;
    b.programs.assign(30, kvvab::Program{127, 64, {t, t}, -1});
    b.waveforms = {kvvab::LoopingWave(4, 5)};
    return b;
}

std::vector<uint8_t> g_headers[3], g_bodies[3];

void Load(int n, int32_t slot, int32_t address) {
    g_headers[n] = kvvab::Header(LoudBank());
    g_bodies[n] = kvvab::Body(LoudBank());
    const VabFiles files = {g_headers[n].data(), g_bodies[n].data(), (uint32_t)g_headers[n].size(),
                            (uint32_t)g_bodies[n].size()};
    load_vab(&files, address, slot);
}

// One game frame: the sound layer's step, then a sixtieth of a second.
void Frames(int n) {
    for (int i = 0; i < n; ++i) {
        sound_frame();
        Nubo_AudioClockAdvance(1000000 / 60);
    }
}

TEST(SoundMix, AnEffectIsHeardAndAFadeToZeroEndsInSilence) {
    ASSERT_EQ(Nubo_IsVideoClock(), 1);
    ASSERT_EQ(Nubo_AudioInit(), 0);
    Nubo_AudioSetCapture(Capture, nullptr);
    SsInit();
    cd_set_shell_open(1); // no disc: the music driver does not look for its stream file
    sound_init();
    cd_set_shell_open(0);
    game_options.effect_volume = 16;
    game_options.mono = 0;
    GameModeType = 0;
    Load(0, BANK_EFFECTS_1, 0x1010);
    Load(1, BANK_EFFECTS_2, 0x10000);
    Load(2, BANK_VOICES, 0x20000);
    sound_race_setup();
    Frames(10);
    g_out.clear();
    Frames(5);
    EXPECT_EQ(Peak(), 0) << "nothing plays yet";

    play_se(1);
    Frames(3);
    const int effect = Peak();
    EXPECT_GT(effect, 2000) << "the effect is heard";

    set_loop_level(0, 120, 120);
    g_out.clear();
    Frames(3);
    EXPECT_GT(Peak(), effect) << "the looping effect joins it";

    sound_fade(0, 20);
    Frames(22); // 20 steps, then the stop
    EXPECT_EQ(SoundRecord.silenced, 1);
    g_out.clear();
    Frames(10);
    EXPECT_EQ(Peak(), 0) << "silence after the fade";
    Nubo_AudioSetCapture(nullptr, nullptr);
}

} // namespace
