// The frame-to-picture check itself: a hand-built ordering table with a flat
// quad and three textured quads over the synthetic 15-, 8- and 4-bit pages
// drawn through DrawOTag into the CPU rasterizer; key pixels worked by hand,
// the synthetic texels read back at their own (u, v), and the crop against
// its reference picture.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "frame_picture.h"
#include "game/core/frame_loop.h"
#include "game_harness.h"
#include "ot_reader.h"

namespace {

using kvpicture::At;
using kvpicture::DEPTH_15;
using kvpicture::DEPTH_4;
using kvpicture::DEPTH_8;

constexpr uint32_t XY(int x, int y) { return (uint32_t)(uint16_t)y << 16 | (uint16_t)x; }
constexpr uint32_t UV(int u, int v, uint32_t high) { return high << 16 | (uint32_t)v << 8 | (uint32_t)u; }

// A packet in the frame's primitive area: tag and GP0 words.
struct Built {
    P_TAG tag;
    uint32_t words[12];
};

Built *Packet(const std::vector<uint32_t> &words) {
    Built *p = (Built *)prim_alloc(sizeof(P_TAG) + 4 * words.size());
    p->tag.count = words.size();
    for (size_t i = 0; i < words.size(); i++) p->words[i] = words[i];
    return p;
}

// A raw textured quad (0x2D) of 16 x 16 pixels at (x, y) showing texels
// (u, v) .. (u + 16, v + 16).
std::vector<uint32_t> TexturedQuad(int x, int y, int u, int v, uint16_t clut, uint16_t page) {
    return {0x2D808080u, XY(x, y),           UV(u, v, clut),          XY(x + 16, y),     UV(u + 16, v, page),
            XY(x, y + 16), UV(u, v + 16, 0), XY(x + 16, y + 16), UV(u + 16, v + 16, 0)};
}

class FramePicture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }
    void SetUp() override {
        kvot::NewFrame();
    }
};

TEST_F(FramePicture, DrawsTheTablesOverTheSyntheticPages) {
    const uint16_t clut8 = kvpicture::ClutWord(0, 480), clut4 = kvpicture::ClutWord(256, 480);
    AddPrim(&cur_ot[10], Packet({0x28000000u | 0x0000F8u, XY(2, 2), XY(20, 2), XY(2, 12), XY(20, 12)}));
    AddPrim(&cur_ot[10], Packet(TexturedQuad(24, 2, 32, 64, 0, kvpicture::PageWord(DEPTH_15, 512, 0))));
    AddPrim(&cur_ot[10], Packet(TexturedQuad(2, 14, 8, 4, clut8, kvpicture::PageWord(DEPTH_8, 768, 0))));
    AddPrim(&cur_ot[10], Packet(TexturedQuad(44, 2, 1, 2, clut4, kvpicture::PageWord(DEPTH_4, 896, 0))));

    kvpicture::Frame frame;
    frame.first = &cur_ot[OT_FIRST];
    frame.area = {0, 0, 64, 32};
    frame.uploads = {kvpicture::SyntheticPage(DEPTH_15, 512, 0, 128), kvpicture::SyntheticClut(DEPTH_8, 0, 480),
                     kvpicture::SyntheticPage(DEPTH_8, 768, 0, 128), kvpicture::SyntheticClut(DEPTH_4, 256, 480),
                     kvpicture::SyntheticPage(DEPTH_4, 896, 0, 128)};
    const std::vector<uint16_t> got = kvpicture::DrawFrame(frame);
    ASSERT_EQ(got.size(), 64u * 32u);

    // The flat quad: red 0xF8 -> 31; its right and bottom edges are not drawn.
    EXPECT_EQ(At(got, 64, 2, 2), 0x001F);
    EXPECT_EQ(At(got, 64, 19, 11), 0x001F);
    EXPECT_EQ(At(got, 64, 20, 11), 0x0000);
    EXPECT_EQ(At(got, 64, 0, 0), 0x0000);
    // 15-bit texel (37, 70): 0x8000 | 5 | 6 << 5 | (1 | 2 << 3) << 10.
    EXPECT_EQ(At(got, 64, 29, 8), 0xC4C5);
    EXPECT_EQ(kvpicture::SyntheticTexel(DEPTH_15, 37, 70), 0xC4C5);
    // 8-bit texel (10, 9): index 10 | 9 << 4 = 154 -> 0x8000 | 10 << 1 | 9 << 6 | 0x7C00.
    EXPECT_EQ(At(got, 64, 4, 19), 0xFE54);
    // 4-bit texel (5, 7): index 1 | 3 << 2 = 13 -> 0x8000 | 13 << 1 | 0x3C00.
    EXPECT_EQ(At(got, 64, 48, 7), 0xBC1A);
    // Every textured pixel shows the texel of its own (u, v).
    for (int d = 0; d < 16; d++) {
        EXPECT_EQ(At(got, 64, 24 + d, 2 + d), kvpicture::SyntheticTexel(DEPTH_15, 32 + d, 64 + d)) << d;
        EXPECT_EQ(At(got, 64, 2 + d, 14 + d), kvpicture::SyntheticTexel(DEPTH_8, 8 + d, 4 + d)) << d;
        EXPECT_EQ(At(got, 64, 44 + d, 2 + d), kvpicture::SyntheticTexel(DEPTH_4, 1 + d, 2 + d)) << d;
    }
    EXPECT_TRUE(kvpicture::MatchesReference(got, 64, 32, "frame_picture_pages"));
}

} // namespace
