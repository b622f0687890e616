// The movie player tests' synthetic movies (see movie_stream.h).
#include "movie_stream.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

namespace movie_test {

// Only number % 4, the size and the pixel position feed the colours, which MakeFrame relies on
// when it reuses pictures. At 320 x 240 the largest red is 30 + 120 + 39 = 189, so no channel
// wraps.
mdec_test::Image FramePicture(uint32_t number, int width, int height) {
    mdec_test::Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize((size_t)width * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &image.rgb[((size_t)y * width + x) * 3];
            p[0] = (uint8_t)(30 + (number % 4) * 40 + x / 8);
            p[1] = (uint8_t)(60 + y / 4);
            p[2] = (uint8_t)(200 - (number % 4) * 30);
        }
    return image;
}

std::vector<std::vector<uint8_t>> SplitSectors(const std::vector<uint8_t> &bitstream, uint32_t number, int width,
                                               int height) {
    // Rounds up: 2,017 bytes give (2,017 + 2,015) / 2,016 = 2 sectors, the second holding one byte
    // and zero padding. An empty bitstream still gives one sector with a header.
    const size_t count = bitstream.empty() ? 1 : (bitstream.size() + kBodyBytes - 1) / kBodyBytes;
    std::vector<std::vector<uint8_t>> sectors;
    for (size_t i = 0; i < count; ++i) {
        std::vector<uint8_t> s(kSectorBytes, 0);
        s[0] = 0x60;
        s[1] = 0x01;
        s[2] = 0x01;
        s[3] = 0x80;
        // The index counts from 0 and the count is the same in every sector; fields are stored low
        // byte first.
        s[4] = (uint8_t)i;
        s[5] = (uint8_t)(i >> 8);
        s[6] = (uint8_t)count;
        s[7] = (uint8_t)(count >> 8);
        for (int b = 0; b < 4; ++b) s[8 + b] = (uint8_t)(number >> (8 * b));
        s[16] = (uint8_t)width;
        s[17] = (uint8_t)(width >> 8);
        s[18] = (uint8_t)height;
        s[19] = (uint8_t)(height >> 8);
        const size_t from = i * kBodyBytes;
        // Zero only for an empty bitstream, where indexing it for the copy would be out of range.
        const size_t n = bitstream.size() > from ? std::min((size_t)kBodyBytes, bitstream.size() - from) : 0;
        if (n) memcpy(&s[kHeaderBytes], &bitstream[from], n);
        sectors.push_back(std::move(s));
    }
    return sectors;
}

MovieFrame MakeFrame(uint32_t number, int width, int height) {
    MovieFrame f;
    f.number = number;
    f.width = width;
    f.height = height;
    // Encoding is slow: the four pictures of each size are made once.
    static std::map<std::tuple<uint32_t, int, int>, std::pair<mdec_test::Image, std::vector<uint8_t>>> made;
    // Frame 5 shares frame 1's entry, since 5 % 4 = 1.
    const auto key = std::make_tuple(number % 4, width, height);
    auto it = made.find(key);
    if (it == made.end()) {
        mdec_test::Image image = FramePicture(number, width, height);
        std::vector<uint8_t> bytes = mdec_test::EncodeBlocks(mdec_test::EncodeImage(image, 1, 2), 2, 1).bytes;
        it = made.emplace(key, std::make_pair(std::move(image), std::move(bytes))).first;
    }
    // These are copies, so a test can damage its frame's bitstream without spoiling later frames
    // made from the same entry.
    f.image = it->second.first;
    f.bitstream = it->second.second;
    // Split anew on each call because the headers carry the full frame number, which the shared
    // entry lacks.
    f.sectors = SplitSectors(f.bitstream, number, width, height);
    return f;
}

} // namespace movie_test
