// The afterimage on the real runtime, read back through the ordering-table
// reader: its parameters' defaults and setters; the four pieces per layout
// and frame half with their sources, page words, codes and tint, each after
// its mask and draw-mode packets; on a widened frame the stretched quads
// (squeeze 0.75 and 0.7, rounded half away from zero) while the pieces of
// size 0 stay sprites; the shown flag; and the replay's Triangle toggle,
// which takes effect on the frame of the press.
//
// Whether the frame is widened comes through a wrap of
// widescreen_frame_active; the squeeze is the runtime's own setting.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "game/race/controls.h"
#include "game/ui/afterimage.h"
#include "platform/sdl3_widescreen.h"
#include "ui2d_fixture.h"

using kvui2d::FreshFrame;
using kvui2d::Uv;
using kvui2d::XY;

namespace {
int32_t g_widened = 0;
}

extern "C" int32_t __wrap_widescreen_frame_active(void) { return g_widened; }

namespace {

std::vector<kvot::Packet> Slot0() { return kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, 0); }

class Afterimage : public testing::Test {
protected:
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        g_widened = 0;
        saved_pad_ = pad_records[0];
        pad_records[0].pressed = 0;
        init_sync_state();
        afterimage_toggle = 0;
    }
    void TearDown() override {
        pad_records[0] = saved_pad_;
        g_widened = 0;
        init_sync_state();
        afterimage_toggle = 0;
        FreshFrame();
    }
    pad_record saved_pad_ = {};
};

const uint8_t kGrey[3] = {128, 128, 128};

TEST_F(Afterimage, ParametersDefaultsAndSetters) {
    afterimage_params.shown = 1;
    afterimage_params.unshaded = 1;
    afterimage_params.blend_mode = 3;
    afterimage_params.semi_transparent = 0;
    init_sync_state();
    EXPECT_EQ(afterimage_params.shown, 0);
    EXPECT_EQ(afterimage_params.unshaded, 0);
    EXPECT_EQ(afterimage_params.blend_mode, 0);
    EXPECT_EQ(afterimage_params.semi_transparent, 1);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(afterimage_params.tint[c], 144);

    set_movie_params(2, 10, 20, 300);
    EXPECT_EQ(afterimage_params.blend_mode, 2);
    EXPECT_EQ(afterimage_params.tint[0], 10);
    EXPECT_EQ(afterimage_params.tint[1], 20);
    EXPECT_EQ(afterimage_params.tint[2], 300 & 255);
    EXPECT_EQ(afterimage_params.shown, 0);
    set_movie_flag(1);
    EXPECT_EQ(afterimage_params.shown, 1);
    EXPECT_EQ(afterimage_params.blend_mode, 2);
}

// The packets of the four pieces in linking order: {piece, draw mode, mask}
// each (drawn mask first).
struct Built {
    std::vector<uint32_t> piece, mode, mask;
};
std::vector<Built> Pieces() {
    const std::vector<kvot::Packet> p = Slot0();
    EXPECT_EQ(p.size(), 12u);
    std::vector<Built> out;
    if (p.size() != 12) return out;
    for (int i = 3; i >= 0; --i) {
        const size_t at = (size_t)(3 - i) * 3;
        out.insert(out.begin(), Built{p[at + 2].words, p[at + 1].words, p[at].words});
    }
    return out;
}

TEST_F(Afterimage, PiecesShowTheOtherHalfInEachLayout) {
    struct Piece {
        int x, y, w, h, u, v, page;
    };
    struct Case {
        int region, half;
        Piece pieces[4];
    };
    // Page words: (page x >> 6) & 15 | (page y >> 4) & 0x10.
    const Case cases[] = {
        {0, 0, {{0, 0, 256, 0, 0, 0, 0}, {0, 0, 256, 256, 0, 0, 0x10}, {256, 0, 64, 0, 0, 0, 4},
                {256, 0, 64, 256, 0, 0, 0x14}}},
        {0, 1, {{0, 0, 256, 0, 0, 0, 0}, {0, 0, 256, 256, 0, 0, 0}, {256, 0, 64, 0, 0, 0, 4},
                {256, 0, 64, 256, 0, 0, 4}}},
        {1, 0, {{0, 0, 256, 16, 0, 240, 0}, {0, 16, 256, 224, 0, 0, 0x10}, {256, 0, 64, 16, 0, 240, 4},
                {256, 16, 64, 224, 0, 0, 0x14}}},
        {1, 1, {{0, 0, 256, 16, 0, 0, 0}, {0, 16, 256, 224, 0, 16, 0}, {256, 0, 64, 16, 0, 0, 4},
                {256, 16, 64, 224, 0, 16, 4}}},
    };
    for (const Case &c : cases) {
        FreshFrame(c.region, (uint32_t)c.half, c.region ? 240 : 256);
        draw_afterimage(c.half, 0, kGrey, 0, 1);
        const std::vector<Built> built = Pieces();
        ASSERT_EQ(built.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const Piece &e = c.pieces[i];
            const Built &b = built[i];
            SCOPED_TRACE(testing::Message() << "region " << c.region << " half " << c.half << " piece " << i);
            EXPECT_EQ(b.piece, (std::vector<uint32_t>{0x66808080, XY(e.x, e.y), Uv(e.u, e.v, 0), XY(e.w, e.h)}));
            EXPECT_EQ(b.mode, (std::vector<uint32_t>{0xE1000300u | (uint32_t)e.page}));
            EXPECT_EQ(b.mask, (std::vector<uint32_t>{0xE6000000u, 0}));
        }
    }
}

TEST_F(Afterimage, CodeTintAndBlendMode) {
    struct Case {
        int unshaded, semi, blend, code, page_bits;
    };
    const uint8_t tint[3] = {10, 200, 90};
    for (const Case c : {Case{0, 0, 0, 0x64, 0x00}, Case{1, 0, 1, 0x65, 0x20}, Case{0, 1, 2, 0x66, 0x40},
                         Case{1, 1, 3, 0x67, 0x60}, Case{0, 1, 5, 0x66, 0x20}}) {
        FreshFrame();
        draw_afterimage(0, c.unshaded, tint, c.blend, c.semi);
        const std::vector<Built> built = Pieces();
        ASSERT_EQ(built.size(), 4u);
        EXPECT_EQ(built[1].piece[0], (uint32_t)c.code << 24 | 90u << 16 | 200u << 8 | 10u) << c.blend;
        EXPECT_EQ(built[1].mode[0], 0xE1000310u | (uint32_t)c.page_bits) << c.blend;
    }
}

TEST_F(Afterimage, WidenedFramesStretchTheWholePiecesIntoQuads) {
    struct Case {
        float squeeze;
        int left0, right0, left1, right1;
    };
    // x 0 and 256: round((x - 160) / s) + 160; x 256 and 320 likewise.
    // 0.75: -213.3 -> -213, 128, 213.3 -> 213. 0.7: -228.6 -> -229 (half
    // away from zero, where truncation would give -228), 137.1, 228.6 -> 229.
    const Case cases[] = {{0.75f, -53, 288, 288, 373}, {0.7f, -69, 297, 297, 389}};
    const float saved = Nubo_VideoGetWidescreenSqueeze();
    for (const Case &c : cases) {
        ASSERT_EQ(Nubo_VideoSetWidescreenSqueeze(c.squeeze), 0);
        FreshFrame();
        g_widened = 1;
        draw_afterimage(0, 1, kGrey, 1, 1);
        const std::vector<Built> built = Pieces();
        ASSERT_EQ(built.size(), 4u);
        // The pieces of height 0 stay sprites.
        EXPECT_EQ(built[0].piece[0] >> 24, 0x67u);
        EXPECT_EQ(built[2].piece[0] >> 24, 0x67u);
        // The whole pieces: textured quads with the page word and 15 bits.
        EXPECT_EQ(built[1].piece, (std::vector<uint32_t>{0x2F808080, XY(c.left0, 0), Uv(0, 0, 0),
                                                         XY(c.right0, 0), Uv(255, 0, 0x130), XY(c.left0, 256),
                                                         Uv(0, 255, 0), XY(c.right0, 256), Uv(255, 255, 0)}))
            << c.squeeze;
        EXPECT_EQ(built[3].piece, (std::vector<uint32_t>{0x2F808080, XY(c.left1, 0), Uv(0, 0, 0),
                                                         XY(c.right1, 0), Uv(63, 0, 0x134), XY(c.left1, 256),
                                                         Uv(0, 255, 0), XY(c.right1, 256), Uv(63, 255, 0)}))
            << c.squeeze;
        EXPECT_EQ(built[1].mode, (std::vector<uint32_t>{0xE1000330u}));
        EXPECT_EQ(built[3].mask, (std::vector<uint32_t>{0xE6000000u, 0}));
    }
    // The 480-line layout has no empty pieces: all four become quads.
    FreshFrame(1, 0, 240);
    draw_afterimage(0, 0, kGrey, 0, 0);
    for (const Built &b : Pieces()) EXPECT_EQ(b.piece[0] >> 24, 0x2Cu);
    Nubo_VideoSetWidescreenSqueeze(saved);
}

TEST_F(Afterimage, DrawnOnlyWhileShownWithItsParametersAndTheFrameHalf) {
    draw_afterimage_if_shown();
    EXPECT_TRUE(Slot0().empty());
    set_movie_params(2, 50, 60, 70);
    set_movie_flag(1);
    FreshFrame(0, 1);
    draw_afterimage_if_shown();
    const std::vector<Built> built = Pieces();
    ASSERT_EQ(built.size(), 4u);
    EXPECT_EQ(built[1].piece[0], 0x66463C32u);
    // Half 1 takes its picture from half 0: page 0.
    EXPECT_EQ(built[1].mode[0], 0xE1000340u);
}

TEST_F(Afterimage, TriangleTogglesOnTheFrameOfThePress) {
    // No press: the toggle stays off and nothing is drawn.
    replay_afterimage_toggle();
    EXPECT_EQ(afterimage_toggle, 0);
    EXPECT_TRUE(Slot0().empty());
    // The press switches it on and the same call draws it.
    pad_records[0].pressed = PAD_TRIANGLE;
    replay_afterimage_toggle();
    EXPECT_EQ(afterimage_toggle, 1);
    EXPECT_EQ(afterimage_params.shown, 1);
    EXPECT_EQ(Slot0().size(), 12u);
    // Held on later frames (not newly pressed): it stays on.
    FreshFrame();
    pad_records[0].pressed = PAD_CROSS;
    replay_afterimage_toggle();
    EXPECT_EQ(afterimage_toggle, 1);
    EXPECT_EQ(Slot0().size(), 12u);
    // The next press switches it off at once.
    FreshFrame();
    pad_records[0].pressed = PAD_TRIANGLE | PAD_CROSS;
    replay_afterimage_toggle();
    EXPECT_EQ(afterimage_toggle, 0);
    EXPECT_EQ(afterimage_params.shown, 0);
    EXPECT_TRUE(Slot0().empty());
}

} // namespace
