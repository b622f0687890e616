// SEQ music from the fuzzer: the bytes are opened as SEQ data through the
// sized call on a small bank and played once (play count 1) for a bounded
// number of ticks, with pauses, resumes, volume changes and a marker
// callback on the way, on the audio clock.
//
// Input: u8 flags, then the SEQ data.
//   flags bit 0: mono; bit 1: pause and resume now and then; bit 2: the
//   marker callback changes the volume; bit 3: mix a little between ticks.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "fuzz_util.h"
#include "nubo/host_audio.h"
#include "sdk/libsnd.h"
#include "sdk/libsnd_internal.h"
#include "vab_builder.h"

namespace {

constexpr int kMaxTicks = 600; // ten seconds of music

int16_t g_slot = -1;
bool g_marker_volume;

void Marker(int16_t slot, int16_t, int16_t value) {
    if (g_marker_volume) SsSeqSetVol(slot, value, static_cast<int16_t>(127 - value));
}

// Two programs of a few tones (key ranges, a noise tone, reverb), two waveforms.
kvvab::Bank SmallBank() {
    kvvab::Bank b;
    b.waveforms = {kvvab::LoopingWave(2, 3), kvvab::LoopingWave(1, -4)};
    kvvab::Tone low, high, noise;
    low.high = 59;
    high.low = 60;
    high.waveform = 2;
    high.mode = 4;
    noise.waveform = 255;
    noise.low = 30;
    noise.high = 40;
    b.programs.resize(3);
    b.programs[0].tones = {low, high, noise};
    b.programs[2].tones = {high};
    return b;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kvfuzz::QuietLog();
    setenv("NUBO_AUDIO_CLOCK", "video", 1);
    setenv("NUBO_SPU_TIMING", "instant", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = [] {
        if (Nubo_AudioInit() != 0) return false;
        SsInit();
        return true;
    }();
    if (!started) abort();
    static SeqTrackRecord table[2];
    static std::vector<uint8_t> header;
    kvfuzz::Reader in(data, size);
    const uint8_t flags = in.u8();
    const std::vector<uint8_t> seq = in.rest();

    SsVoiceStart(24);
    if (kvvab::LoadBank(SmallBank(), header, 0, 0x2000) != 0) abort();
    SsSetTableSize(table, 2, 1);
    if (flags & 1) SsSetMono();
    g_marker_volume = (flags & 4) != 0;
    g_slot = SsSeqOpenSized(seq.data(), static_cast<uint32_t>(seq.size()), 0);
    if (g_slot < 0) return 0;
    SsSetMarkCallback(g_slot, 0, Marker);
    SsSeqPlay(g_slot, 1, 1);
    for (int tick = 0; tick < kMaxTicks; tick++) {
        SsSeqCalledTbyT();
        if ((flags & 2) && tick % 97 == 13) SsSeqPause(g_slot);
        if ((flags & 2) && tick % 97 == 20) SsSeqReplay(g_slot);
        if ((flags & 8) && tick % 50 == 0) Nubo_AudioMixStep(32);
        const uint32_t f = table[g_slot].flags;
        if ((f & SS_SEQ_FINISHED) || (!(flags & 2) && f == 0)) break;
    }
    SsSeqStop(g_slot);
    SsSeqCalledTbyT();
    SsSeqClose(g_slot);
    SsUtAllKeyOff(0);
    return 0;
}
