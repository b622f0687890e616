// The dot logo and the waving cloth flag: the dot and mode packets, the
// dots' own depth entries, the flag's frame counter, shades and grid limits,
// and a picture of each drawn by the CPU rasterizer.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "frame_picture.h"
#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/work_memory.h"
#include "game/render3d/dot_logo.h"
#include "game/render3d/view_record.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "ot_reader.h"

namespace {

motion_item g_flags[2];

class DotLogo : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }

    void SetUp() override {
        kvot::NewFrame();
        memset(&view_record.camera_matrix, 0, sizeof(MATRIX));
        for (int i = 0; i < 3; i++) view_record.camera_matrix.m[i][i] = 4096;
        view_record.position = ViewPosition{};
        SetGeomScreen(256);
        SetGeomOffset(160, 128);
        common_record.dot_logo = DotLogoObject{0, 0, 0, 0, 4096};
        memset(g_flags, 0, sizeof g_flags);
        motion_item_pool = g_flags;
        motion_item_count = 2;
    }

    static kvot::Walk Walk() { return kvot::ReadTable(*cur_frame, 0); }

    // A flag of `tiles` x `columns` quads across and `rows` down, 1000 in
    // front of a camera at the flag's height.
    static motion_item &Flag(int tiles, int columns, int rows) {
        motion_item &f = g_flags[0];
        f.tiles = (int16_t)tiles;
        f.columns = (uint8_t)columns;
        f.rows = (uint8_t)rows;
        f.z = 1000;
        view_record.position.y = 512;
        return f;
    }
};

TEST_F(DotLogo, DotAndModePackets) {
    draw_logo_dot(100, 50, 12);
    draw_back_mode();
    const kvot::Walk w = Walk();
    const std::vector<kvot::Packet> dot = kvot::AtEntry(w, 0, 12);
    ASSERT_EQ(dot.size(), 1u);
    EXPECT_EQ(dot[0].words, (std::vector<uint32_t>{0x65000000, 42u << 16 | 96, 60 | 72 << 8 | 0x1B96u << 16,
                                                   8 | 16u << 16}));
    const std::vector<kvot::Packet> mode = kvot::AtEntry(w, 0, 703);
    ASSERT_EQ(mode.size(), 1u);
    EXPECT_EQ(mode[0].words, std::vector<uint32_t>{0xE1000205});
}

// The logo's plane 3200 in front of the camera: every dot at entry 100.
TEST_F(DotLogo, DotsCountTheirBitsAtTheirOwnDepth) {
    view_record.position.z = -3200;
    struct Case {
        uint16_t fill;       // every row word but row 5
        uint16_t row5;
        size_t dots;
    } cases[] = {{0xFFFF, 0xFFFF, 256}, {0xFFFF, 0, 240}, {0, 0x8001, 2}, {0, 0, 0}};
    for (const Case &c : cases) {
        SetUp();
        view_record.position.z = -3200;
        uint16_t rows[16];
        for (uint16_t &r : rows) r = c.fill;
        rows[5] = c.row5;
        draw_dot_grid(rows);
        const kvot::Walk w = Walk();
        EXPECT_EQ(kvot::AtEntry(w, 0, 100).size(), c.dots) << c.fill << " " << c.row5;
        EXPECT_EQ(w.packets.size(), c.dots + 1);   // and the mode packet
    }
    // Row 5's two dots: columns 0 and 15 at x -1080 and 1080, y -360, so
    // 160 -+ 86.4 and 128 - 28.8, floored to 246, 73 and 99 (less 4 and 8).
    SetUp();
    view_record.position.z = -3200;
    const uint16_t row5[16] = {0, 0, 0, 0, 0, 0x8001};
    draw_dot_grid(row5);
    const std::vector<kvot::Packet> two = kvot::AtEntry(Walk(), 0, 100);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].words[1] & 0xFFFF, 242u);
    EXPECT_EQ(two[1].words[1] & 0xFFFF, 69u);
    EXPECT_EQ(two[0].words[1] >> 16, 91u);
}

TEST_F(DotLogo, FlagFrameWrapsAndAdvancesPerDraw) {
    motion_item &f = Flag(1, 2, 2);
    f.frame = 254;
    draw_wave_flag(0, &cur_ot[1], 1);
    EXPECT_EQ(f.frame, 255);
    draw_wave_flag(0, &cur_ot[1], 1);
    EXPECT_EQ(f.frame, 0);
    draw_wave_flag(0, &cur_ot[1], 0);
    EXPECT_EQ(f.frame, 0);
    draw_wave_flag(0, &cur_ot[1], 1);
    draw_wave_flag(0, &cur_ot[1], 1);
    EXPECT_EQ(f.frame, 2);
    f.frame = 0x1234;   // kept to 8 bits even without advancing
    draw_wave_flag(0, &cur_ot[1], 0);
    EXPECT_EQ(f.frame, 0x34);
}

// Point shades are -h - SZ3 / 4 kept to 8 bits. Row 0: h = 0 at point 0 and
// (rsin(1536) + 0) x -2048 >> 12 = -1448 at point 1; SZ3 = 1000.
TEST_F(DotLogo, FlagShadesWrapAndQuadWords) {
    motion_item &f = Flag(1, 1, 1);
    f.amplitude = -2048;
    f.u0 = 10;
    f.v0 = 20;
    f.du = 30;
    f.dv = 40;
    f.tpage = 0x1234;
    f.clut = 0x5678;
    draw_wave_flag(0, &cur_ot[1], 0);
    const std::vector<kvot::Packet> q = kvot::AtEntry(Walk(), 0, 1);
    ASSERT_EQ(q.size(), 1u);
    ASSERT_EQ(q[0].words.size(), 12u);
    EXPECT_EQ(q[0].words[0], 0x3C060606u);   // (0 - 250) & 255 = 6
    EXPECT_EQ(q[0].words[3], 0xAEAEAEu);     // (1448 - 250) & 255 = 174
    EXPECT_EQ(q[0].words[2], 10u | 20u << 8 | 0x5678u << 16);
    EXPECT_EQ(q[0].words[5], 40u | 20u << 8 | 0x1234u << 16);
    EXPECT_EQ(q[0].words[8], 10u | 60u << 8);
    EXPECT_EQ(q[0].words[11], 40u | 60u << 8);
}

TEST_F(DotLogo, FlagsThatDoNotFitDrawNothing) {
    struct Case {
        int n, tiles, columns, rows;
        size_t quads;
    } cases[] = {
        {0, 2, 6, 6, 72},     // 13 x 7 = 91 points
        {0, 2, 6, 12, 144},   // 13 x 13 = 169 points
        {0, 4, 6, 6, 144},    // 25 x 7 = 175 points, the most that fit
        {0, 3, 6, 9, 0},      // 19 x 10 = 190 points
        {2, 1, 1, 1, 0},      // no bound item
        {-1, 1, 1, 1, 0},
        {0, 0, 6, 6, 0},      // no strip
    };
    for (const Case &c : cases) {
        SetUp();
        motion_item &f = Flag(c.tiles, c.columns, c.rows);
        f.frame = 7;
        draw_wave_flag(c.n, &cur_ot[1], 1);
        EXPECT_EQ(kvot::AtEntry(Walk(), 0, 1).size(), c.quads) << c.tiles << " " << c.columns << " " << c.rows;
        if (c.n != 0 || c.quads == 0) EXPECT_EQ(f.frame, 7);
    }
}

TEST_F(DotLogo, Pictures) {
    using namespace kvpicture;
    {
        view_record.position.z = -3200;
        common_record.dot_logo = DotLogoObject{200, 300, 0, 0, 4096};
        draw_dot_logo();
        Frame frame;
        frame.first = &cur_ot[OT_FIRST];
        frame.area = {48, 16, 224, 224};
        frame.offset_x = -48;
        frame.offset_y = -16;
        frame.uploads = {SyntheticPage(DEPTH_4, 320, 0), SyntheticClut(DEPTH_4, 352, 110)};
        const std::vector<uint16_t> got = DrawFrame(frame);
        EXPECT_TRUE(MatchesReference(got, 224, 224, "dot_logo"));
        EXPECT_EQ(At(got, 224, 0, 0), 0);
        EXPECT_EQ(At(got, 224, 112, 112), 0xBC18);   // a dot: CLUT entry 12 of the synthetic 4-bit page
    }
    {
        SetUp();
        // Looking straight down on the flag from 520 above it.
        motion_item &f = Flag(2, 4, 6);
        rot_matrix_x(&view_record.camera_matrix, 1024);
        view_record.position.y = 512 - 520;
        f.z = 0;
        f.frame = 40;
        f.wave_speed = 64;
        f.amplitude = 24;
        f.column_spacing = 40;
        f.row_spacing = 40;
        f.angle_x = 96;
        f.angle_y = -272;
        f.angle_z = -352;
        f.du = 16;
        f.dv = 16;
        f.tpage = PageWord(DEPTH_15, 640, 0);
        draw_wave_flag(0, &cur_ot[1], 0);
        Frame frame;
        frame.first = &cur_ot[OT_FIRST];
        frame.area = {64, 32, 192, 192};
        frame.offset_x = -64;
        frame.offset_y = -32;
        frame.uploads = {SyntheticPage(DEPTH_15, 640, 0)};
        const std::vector<uint16_t> got = DrawFrame(frame);
        EXPECT_TRUE(MatchesReference(got, 192, 192, "cloth_flag"));
        EXPECT_EQ(At(got, 192, 0, 0), 0);
        EXPECT_EQ(At(got, 192, 96, 96), 0xA223);     // the flag's middle, shaded
    }
}

} // namespace
