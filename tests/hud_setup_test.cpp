// The race HUD's set-up: view positions and slots by game kind and layout,
// the fixed sprite block of both frame halves as one chain in row order
// that stays inside the block, and the start object's ordering tables.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/hud_setup.h"
#include "game/game_globals.h"
#include "game/race/link_battle.h"
#include "game/ui/race_hud.h"

namespace {

// Checks three set-up calls by running each on marked memory and reading back the globals it
// fills. The fixture resets the two inputs, region_id and LinkPlayerCount, before and after each
// test, so a case sets them and then calls the set-up with a game kind. The view tests read
// hud_view, the sprite tests read the block in both draw_buffer halves along with hud_sprite_x,
// and the last test reads the table pointers in common_record. Marker bytes show which entries a
// call left alone.
struct HudSetupTest : ::testing::Test {
    void SetUp() override {
        region_id = 0;
        LinkPlayerCount = 0;
        memset(hud_view, 0x44, sizeof hud_view);
    }
    void TearDown() override {
        region_id = 0;
        LinkPlayerCount = 0;
    }
};

std::string Positions(const HudView &v) {
    return std::to_string(v.speed_x) + "," + std::to_string(v.speed_y) + " " + std::to_string(v.gear_x) + "," +
           std::to_string(v.gear_y) + " " + std::to_string(v.needle_x) + "," + std::to_string(v.needle_y);
}

// Region 1 raises the whole view: the single view's y values drop by 16 (230 to 214), the split's
// upper view by 8 (88 to 80) and its lower view by 16 (216 to 200). Kind 4 depends on the link
// count as well: two players get the single view, three the split.
TEST_F(HudSetupTest, ViewPositionsAndSlots) {
    struct Case {
        int32_t kind, region, link_players;
        int32_t table;                  // the ordering table of the slots
        const char *view0, *view1;      // view 1 null: not touched
    } cases[] = {
        {0, 0, 0, 0, "262,230 290,220 274,206", nullptr},
        {0, 1, 0, 0, "262,214 290,204 274,190", nullptr},
        {1, 0, 0, 0, "262,230 290,220 274,206", nullptr},
        {5, 0, 0, 0, "262,230 290,220 274,206", nullptr},
        {6, 1, 0, 0, "262,214 290,204 274,190", nullptr},
        {4, 0, 2, 0, "262,230 290,220 274,206", nullptr},  // a link battle of two: single view
        {2, 0, 0, 1, "252,88 296,74 252,104", "252,216 290,202 252,232"},
        {3, 1, 0, 1, "252,80 296,66 252,96", "252,200 290,186 252,216"},
        {4, 0, 3, 1, "252,88 296,74 252,104", "252,216 290,202 252,232"},
        {-1, 0, 0, 0, "262,230 290,220 274,206", nullptr},  // kinds outside 0..6 get the single view
        {9, 0, 0, 0, "262,230 290,220 274,206", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " region " + std::to_string(c.region));
        // Marked again for each case, since an earlier split case has written view 1 and its
        // values would hide the mark checked below.
        memset(hud_view, 0x44, sizeof hud_view);
        region_id = c.region;
        LinkPlayerCount = (int16_t)c.link_players;
        init_hud_view(c.kind);
        EXPECT_EQ(Positions(hud_view[0]), c.view0);
        // The slot index is the frame half, so slot 0 must point into draw_buffer[0] and slot 1
        // into draw_buffer[1], both at entry 0 of the same table.
        EXPECT_EQ(hud_view[0].slot[0], &draw_buffer[0].ot[c.table][0]);
        EXPECT_EQ(hud_view[0].slot[1], &draw_buffer[1].ot[c.table][0]);
        if (c.view1) {
            EXPECT_EQ(Positions(hud_view[1]), c.view1);
            // Both views of a split share table 1; only their positions differ.
            EXPECT_EQ(hud_view[1].slot[0], &draw_buffer[0].ot[1][0]);
            EXPECT_EQ(hud_view[1].slot[1], &draw_buffer[1].ot[1][0]);
        } else {
            // Two bytes of the 0x44 fill read as one 16-bit value.
            EXPECT_EQ(hud_view[1].speed_x, 0x4444) << "view 1 is not touched";
        }
    }
}

struct Sprite {
    int16_t x, y, w, h;
    uint8_t u, v;
};

TEST_F(HudSetupTest, SpriteBlockIsOneChainInRowOrder) {
    struct Case {
        int32_t kind, region, link_players, count;
        Sprite first, last;
    } cases[] = {
        {0, 0, 0, 4, {6, 14, 100, 12, 0, 192}, {10, 28, 12, 12, 144, 168}},   // other single views
        {5, 1, 0, 4, {6, 14, 100, 12, 0, 192}, {10, 28, 12, 12, 144, 168}},
        {1, 0, 0, 8, {12, 14, 56, 12, 0, 204}, {64, 14, 20, 12, 0, 180}},     // the grand prix
        {2, 0, 0, 12, {12, 14, 56, 12, 0, 204}, {232, 152, 44, 8, 64, 180}},  // split, European
        {3, 1, 0, 12, {12, 14, 56, 12, 0, 204}, {232, 144, 44, 8, 64, 180}},  // split, Japanese
        {4, 0, 2, 6, {12, 14, 56, 12, 0, 204}, {232, 24, 44, 8, 64, 180}},    // link battle of two
        {4, 1, 4, 12, {12, 14, 56, 12, 0, 204}, {232, 144, 44, 8, 64, 180}},
        {6, 0, 0, 6, {12, 14, 56, 12, 0, 204}, {232, 24, 44, 8, 64, 180}},    // extra trial
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " region " + std::to_string(c.region));
        region_id = c.region;
        LinkPlayerCount = (int16_t)c.link_players;
        // The area below the block and the block itself start marked; packet
        // 0's link is whatever the frame left there.
        for (uint32_t half = 0; half < 2; ++half) {
            // Must run before the call and before the link is planted, because the fill also
            // covers packet 0's tag.
            memset(draw_buffer[half].prim_area + HUD_BLOCK_OFFSET - 64, 0xCD, 64 + HUD_BLOCK_BYTES);
            // The value differs per half, so a chain that picked up the other half's link would
            // fail.
            hud_sprite_block(half)[0].tag.next = 0x123456 + half;
        }
        memset(hud_sprite_x, 0x11, sizeof hud_sprite_x);
        init_hud_sprites(c.kind);

        for (uint32_t half = 0; half < 2; ++half) {
            SCOPED_TRACE("half " + std::to_string(half));
            const uint8_t *area = draw_buffer[half].prim_area;
            for (int i = HUD_BLOCK_OFFSET - 64; i < HUD_BLOCK_OFFSET; ++i) ASSERT_EQ(area[i], 0xCD) << "byte " << i;
            const SPRT *block = hud_sprite_block(half);
            // Pins the block's byte offset as a plain number, so a changed constant is noticed
            // here.
            EXPECT_EQ((const uint8_t *)block, area + 393216);
            for (int r = 0; r < c.count; ++r) {
                const SPRT &p = block[r];
                EXPECT_EQ(p.tag.count, 4u);
                EXPECT_EQ(p.code, 0x65) << "row " << r;
                EXPECT_EQ(p.clut, 0x7EF8);
                EXPECT_EQ(p.r0, 0xCD) << "colour bytes are not set";
                // The old link of packet 0 must move to the last row. With four rows, rows 0 to 2
                // point at their successors and row 3 holds 0x123456 plus the half, which keeps
                // whatever was linked before reachable.
                const uint64_t next = r + 1 < c.count ? (uint64_t)(uintptr_t)&block[r + 1] : 0x123456 + half;
                EXPECT_EQ(p.tag.next, next) << "row " << r;
            }
            // Rows past the count must still hold the fill, so a shorter layout leaves the rest of
            // the block alone.
            for (int r = c.count; r < HUD_SPRITES; ++r)
                EXPECT_EQ(block[r].code, 0xCD) << "row " << r << " is not written";
            const SPRT &first = block[0], &last = block[c.count - 1];
            EXPECT_EQ(first.x0, c.first.x);
            EXPECT_EQ(first.y0, c.first.y);
            EXPECT_EQ(first.w, c.first.w);
            EXPECT_EQ(first.h, c.first.h);
            EXPECT_EQ(first.u0, c.first.u);
            EXPECT_EQ(first.v0, c.first.v);
            EXPECT_EQ(last.x0, c.last.x);
            EXPECT_EQ(last.y0, c.last.y);
            EXPECT_EQ(last.w, c.last.w);
            EXPECT_EQ(last.h, c.last.h);
            EXPECT_EQ(last.u0, c.last.u);
            EXPECT_EQ(last.v0, c.last.v);
        }
        // One x per row serves both halves, hence the check outside the half loop.
        EXPECT_EQ(hud_sprite_x[0], c.first.x);
        EXPECT_EQ(hud_sprite_x[c.count - 1], c.last.x);
        // A case that uses all the rows has no entry after its last one, so the guard keeps the
        // index below HUD_SPRITES.
        if (c.count < HUD_SPRITES) {
            EXPECT_EQ(hud_sprite_x[c.count], 0x1111);
        }
    }
}

// Rows 0 to 5 belong to view 0 and rows 6 to 11 to view 1, so row 6 + r is compared with row r for
// the same x.
TEST_F(HudSetupTest, SplitRowsOfBothLayouts) {
    // View 1's rows of the split table: the y values of each layout.
    const int16_t european[6] = {142, 142, 154, 154, 160, 152};
    // Each value is 8 less than the European one, as in 142 to 134.
    const int16_t japanese[6] = {134, 134, 146, 146, 152, 144};
    for (int32_t region : {0, 1}) {
        region_id = region;
        init_hud_sprites(2);
        const SPRT *block = hud_sprite_block(0);
        for (int r = 0; r < 6; ++r) {
            EXPECT_EQ(block[6 + r].y0, (region ? japanese : european)[r]) << "row " << 6 + r;
            EXPECT_EQ(block[6 + r].x0, block[r].x0);
        }
    }
    // The grand prix's rows in full.
    const Sprite gp[8] = {{12, 14, 56, 12, 0, 204},  {230, 14, 84, 12, 56, 204}, {12, 26, 24, 24, 0, 216},
                          {32, 26, 8, 24, 184, 192}, {44, 32, 16, 16, 192, 200}, {232, 80, 44, 8, 64, 180},
                          {231, 28, 12, 12, 144, 168}, {64, 14, 20, 12, 0, 180}};
    // region_id is still 1 from the loop above, so these rows are checked under the Japanese
    // layout; the chain test runs kind 1 under region 0.
    init_hud_sprites(1);
    // Reads the second half, where the loop above read the first.
    const SPRT *block = hud_sprite_block(1);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(block[r].x0, gp[r].x) << "row " << r;
        EXPECT_EQ(block[r].y0, gp[r].y) << "row " << r;
        EXPECT_EQ(block[r].w, gp[r].w) << "row " << r;
        EXPECT_EQ(block[r].h, gp[r].h) << "row " << r;
        EXPECT_EQ(block[r].u0, gp[r].u) << "row " << r;
        EXPECT_EQ(block[r].v0, gp[r].v) << "row " << r;
    }
}

// The four pointers alternate by half: elements 0 and 1 are entry 0 of table 1 in each half,
// elements 2 and 3 are entry 351 of that table.
TEST_F(HudSetupTest, DepthObjectTables) {
    set_depth_object_ots();
    EXPECT_EQ(common_record.depth_object_ots[0], &draw_buffer[0].ot[1][0]);
    EXPECT_EQ(common_record.depth_object_ots[1], &draw_buffer[1].ot[1][0]);
    EXPECT_EQ(common_record.depth_object_ots[2], &draw_buffer[0].ot[1][351]);
    EXPECT_EQ(common_record.depth_object_ots[3], &draw_buffer[1].ot[1][351]);
}

} // namespace
