// One movie frame of 320 x 240 pixels (300 macroblocks): the bitstream
// decode (DecDCTvlc) and the decoder's 24-bit output, as the movie player
// runs them once a frame. The time column is microseconds per frame;
// x_realtime_30fps is how many times faster than 30 frames a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "mdec_encoder.h"
#include "nubo/mdec.h"
#include "sdk/libpress.h"

namespace {

// A picture with smooth areas, edges and texture, as a movie frame has.
mdec_test::Image TestPicture() {
    mdec_test::Image image;
    image.width = 320;
    image.height = 240;
    image.rgb.resize(320 * 240 * 3);
    uint32_t seed = 30;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = (int)((seed >> 16) & 15);
            uint8_t *p = &image.rgb[(y * 320 + x) * 3];
            const bool sky = y < 100 + x / 8;
            p[0] = (uint8_t)(sky ? 60 + y / 2 : 120 + noise * 4);
            p[1] = (uint8_t)(sky ? 110 + y / 3 : 90 + ((x / 12 + y / 12) % 2) * 60 + noise);
            p[2] = (uint8_t)(sky ? 220 - y / 3 : 50 + noise * 2);
        }
    return image;
}

void BM_MovieFrame(benchmark::State &state) {
    const int version = (int)state.range(0);
    const mdec_test::Frame frame =
        mdec_test::EncodeBlocks(mdec_test::EncodeImage(TestPicture(), 4, version), version, 4);
    std::vector<uint32_t> codes(1 + frame.words);
    std::vector<uint32_t> pixels(320 * 240 * 3 / 4);
    MdecReset(0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        DecDCTvlc(frame.bytes.data(), codes.data());
        codes[0] = (codes[0] & ~(1u << 27)) | (1u << 25); // 24-bit output
        MdecWriteCommand(codes.data(), (int32_t)frame.words);
        MdecReadOutput(pixels.data(), (int32_t)pixels.size());
        benchmark::DoNotOptimize(pixels.data());
        MdecReset(1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (MdecError() != 0) state.SkipWithError("decode failed");
    state.counters["x_realtime_30fps"] = (double)state.iterations() / 30.0 / seconds;
    state.counters["bitstream_bytes"] = (double)frame.bytes.size();
}
BENCHMARK(BM_MovieFrame)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

} // namespace
