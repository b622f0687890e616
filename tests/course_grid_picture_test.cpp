// Pictures of a textured road quad seen at a grazing angle, drawn whole and
// as (2, 2) and (4, 4) grids through the CPU rasterizer: the grid keeps the
// texture's perspective, the whole quad does not. The texels encode their
// own (u, v), so a key pixel tells which texture row it shows.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "frame_picture.h"
#include "game/core/frame_loop.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/course_grid.h"
#include "game/render3d/course_item_draw.h"
#include "game/render3d/course_items.h"
#include "game/render3d/view_record.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "ot_reader.h"

namespace {

uint32_t Xy(int32_t x, int32_t y) { return (uint16_t)x | (uint32_t)(uint16_t)y << 16; }

// v of a 15-bit synthetic texel.
int TexelV(uint16_t p) { return ((p >> 5) & 31) | ((p >> 13) & 3) << 5; }

class GridPictures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }

    // The road: x -150..150 at y 40, from depth 1500 (corners 0, 1; v 0)
    // to 150 (corners 2, 3; v 127); level (a, b), or whole when a < 0.
    std::vector<uint16_t> Road(int32_t a, int32_t b) {
        kvot::NewFrame();
        MATRIX m = {};
        m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
        SetRotMatrix(&m);
        SetTransMatrix(&m);
        SetGeomOffset(80, 60);
        SetGeomScreen(100);
        Nubo_GteWriteControl(30, 1024);
        view_record.viewport = ViewRect{0, 0, 160, 120};
        view_record.detail_level = 6;
        view_record.depth_limit = 32767;
        view_record.depth_word = 0;
        view_record.mirror_flag = 0;
        widescreen_frame_state.side_margin = 0;
        object_tag = 0;
        CourseDrawState &s = course_draw_state;
        s.view = &view_record;
        s.cursor = cur_frame->prim_area;
        s.tag_flags = 0;
        EXPECT_EQ(project_quad_words(Xy(-150, 40), 1500 | 1500u << 16, Xy(150, 40), Xy(-150, 40), 150 | 150u << 16,
                                     Xy(150, 40), 0, 0x80000000),   // no crack lines
                  1);
        QuadClass out = {};
        EXPECT_EQ(classify_projected_quad(0, 0, &out), 1);
        const uint16_t page = kvpicture::PageWord(kvpicture::DEPTH_15, 512, 0);
        const CourseTexRecord tex = {0, (uint32_t)page << 16 | 127, 127 << 8, 127 << 8 | 127};
        s.clut = 0;
        s.tpage = page;
        s.corners[0].colour = 0x2C808080;
        if (a < 0) emit_tex_quad(&tex, 0x2C808080);
        else subdivide_flat_quad(a, b, &tex);
        kvpicture::Frame frame;
        frame.first = &cur_ot[703];
        frame.area = {0, 0, 160, 120};
        frame.uploads = {kvpicture::SyntheticPage(kvpicture::DEPTH_15, 512, 0, 128)};
        return kvpicture::DrawFrame(frame);
    }
};

TEST_F(GridPictures, ARoadQuadWholeAndAsGrids) {
    const std::vector<uint16_t> whole = Road(-1, 0), grid2 = Road(2, 2), grid4 = Road(4, 4);
    EXPECT_TRUE(kvpicture::MatchesReference(whole, 160, 120, "course_grid_road_whole"));
    EXPECT_TRUE(kvpicture::MatchesReference(grid2, 160, 120, "course_grid_road_2x2"));
    EXPECT_TRUE(kvpicture::MatchesReference(grid4, 160, 120, "course_grid_road_4x4"));
    // Row 73 of the screen is the road at depth 300, 8/9 of the way from
    // v 0 to v 127: about 113 with perspective. The whole quad's one affine
    // pair of triangles shows a row near half way instead.
    EXPECT_EQ(kvpicture::At(whole, 160, 80, 40), 0);   // above the road: nothing
    EXPECT_LE(abs(TexelV(kvpicture::At(grid4, 160, 80, 73)) - 113), 8);
    EXPECT_LE(abs(TexelV(kvpicture::At(grid2, 160, 80, 73)) - 113), 16);
    EXPECT_LT(TexelV(kvpicture::At(whole, 160, 80, 73)), 90);
}

} // namespace
