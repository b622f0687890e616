// The sound layer tests' shared pieces: the record of library calls that
// their wraps keep (written like printf), the start of a test over the real
// sound library on the audio clock, and the closing of the banks it opened.
#pragma once

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "game/core/game_words.h"
#include "game/sound/sound.h"
#include "nubo/host_audio.h"
#include "nubo/cdrom.h"
#include "nubo/kernel.h"
#include "sdk/libsnd.h"

namespace kvsound {

// The calls the test's wraps have seen, in order.
inline std::vector<std::string> g_calls;

inline std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The recorded calls that start with prefix.
inline std::vector<std::string> Calls(const char *prefix) {
    std::vector<std::string> out;
    for (const std::string &c : g_calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// The audio clock and the sound library started, the sound layer through its
// boot start-up (without the music's stream file), music and effect volume
// options full, stereo, game kind 0.
// Call it under ASSERT_NO_FATAL_FAILURE.
inline void StartSound() {
    ASSERT_EQ(Nubo_IsVideoClock(), 1);
    ASSERT_EQ(Nubo_AudioInit(), 0);
    SsInit();
    // No disc is in the drive: with its shell open the music driver does not
    // look for its stream file (which would wait for a read that never comes).
    cd_set_shell_open(1);
    sound_init();
    cd_set_shell_open(0);
    game_options.music_volume = 16;
    game_options.effect_volume = 16;
    game_options.mono = 0;
    GameModeType = 0;
}

// Closes the banks of every slot.
inline void CloseBanks() {
    for (int16_t &id : SoundRecord.bank_ids) {
        if (id >= 0) SsVabClose(id);
        id = -1;
    }
}

} // namespace kvsound
