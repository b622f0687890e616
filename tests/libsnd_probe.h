// The voice manager's state as values, for the sound library's tests.
#pragma once

#include "sdk/libsnd_internal.h"

namespace kvsnd {

inline VoiceRecord Record(int voice) {
    VoiceRecord r = {};
    SsVoiceGetRecord(voice, &r);
    return r;
}

inline VoiceShadow Shadow(int voice) {
    VoiceShadow s = {};
    SsVoiceGetShadow(voice, &s);
    return s;
}

inline VoiceMasks Masks() {
    VoiceMasks m = {};
    SsVoiceGetMasks(&m);
    return m;
}

} // namespace kvsnd
