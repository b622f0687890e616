// XA decoding and resampling: emulated seconds of CD audio per wall second.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "disc_fixture.h"
#include "nubo/cdaudio.h"
#include "nubo/cdimage.h"
#include "nubo/cdrom.h"
#include "nubo/host_audio.h"

namespace {

// Holds the one sector that the drive is fed, whatever position it asks for. The benchmark fills
// it first, then StartXa powers the drive on, installs Source and starts the read, and each
// iteration pulls one second of audio under the audio lock.
std::vector<uint8_t> g_sector;

// Every sector is the same stereo XA audio sector of varied ADPCM data.
int Source(CdSectorRequest *r) {
    memcpy(r->buffer, g_sector.data(), 2352);
    return 2352;
}

void StartXa() {
    cd_power_on();
    cd_set_instant(1);
    Nubo_CdSetSectorSource(Source);
    const uint8_t mode = CdlModeSpeed | CdlModeRT;
    // The mode and the position have to be in place before CdlReadN starts the read; CdlModeRT
    // turns on ADPCM playback.
    CD_command(CdlSetmode, &mode, nullptr, 0);
    CdlLOC pos;
    CdIntToPos(1000, &pos);
    CD_command(CdlSetloc, (const uint8_t *)&pos, nullptr, 0);
    CD_command(CdlReadN, nullptr, nullptr, 0);
}

void BM_XaDecodeAndResample(benchmark::State &state) {
    kvdisc::RawSpec spec;
    spec.submode = kvdisc::SUB_AUDIO | kvdisc::SUB_FORM2 | kvdisc::SUB_REALTIME;
    spec.coding = (uint8_t)state.range(0);
    spec.payload.resize(2324);
    for (size_t i = 0; i < spec.payload.size(); ++i) spec.payload[i] = (uint8_t)(i * 37 + 11);
    // The payload is 18 sound groups of 128 bytes, each opening with 16 parameter bytes. These
    // overwrite the fill pattern with filters 0 to 3 and shifts 8 to 11: g = 5, k = 6 gives 0x29,
    // filter 2 and shift 9.
    for (int g = 0; g < 18; ++g)
        for (int k = 0; k < 16; ++k) spec.payload[(size_t)g * 128 + (size_t)k] = (uint8_t)(0x08 + (k & 3) * 0x10 + (g & 3));
    g_sector = kvdisc::MakeSector(1000, 2, spec);
    StartXa();
    static int16_t frames[44100 * 2];
    for (auto _ : state) {
        Nubo_AudioLock();
        const int32_t got = nubo_cd_read_audio(frames, 44100); // one emulated second
        Nubo_AudioUnlock();
        benchmark::DoNotOptimize(frames);
        if (got != 44100) state.SkipWithError("audio stopped");
    }
    // One iteration is one emulated second, so iterations divided by measured time is the speed
    // itself.
    state.counters["emulated_s_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XaDecodeAndResample)->Arg(1)->Arg(0)->ArgName("stereo")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
