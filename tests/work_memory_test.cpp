// Work memory and the screen pools: the pools' fixed places and clearing,
// the element routines of each pool with their edge cases, the standard
// screen layouts, and carves that do not fit, which end the program with a
// message naming what was carved and the sizes.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/pack_file.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/render3d/car_parts.h"
#include "game_harness.h"

namespace {

// Checks where the pools lie in work memory and what the routines that fill them store. SetUp
// gives each test the same start: release 0, the cursor and screen_mark at work_base, then the
// pools placed and cleared, which moves the cursor behind them. The tests change these globals
// freely and rely on SetUp to put them back. They call a routine and read the record back, compare
// bytes with a fill pattern or a snapshot, or let a carve end a child process.
struct WorkMemoryTest : ::testing::Test {
    void SetUp() override {
        kvgame::SetRelease(0, 0);
        cd_read_ptr = screen_mark = work_base;
        init_memory_pools();
    }
};

size_t Offset(const void *p) { return (size_t)((const uint8_t *)p - work_base); }

// ---- the pools ---------------------------------------------------------------------------------

TEST_F(WorkMemoryTest, PoolsLieAtFixedOffsetsAndASecondCallClearsThemAgain) {
    // 184,320 + 280 + 64 + 128 + 28 + 1,440 + 102,400.
    EXPECT_EQ(Offset(cd_read_ptr), 288660u);
    EXPECT_EQ(work_marks[1], cd_read_ptr);
    // Each offset is the one before plus count times record size: 184,320 + 10 x 28 = 184,600, + 4
    // x 16 = 184,664, + 4 x 32 = 184,792, + 28 = 184,820, + 40 x 36 = 186,260. A record that
    // changes size moves the pools behind it.
    struct Pool {
        const void *first;
        size_t offset;
        int32_t count, want_count;
    } pools[] = {
        {area_window_pool, 184320, area_window_count, 10}, {stripe_box_pool, 184600, stripe_box_count, 4},
        {icon_sprite_pool, 184664, icon_sprite_count, 4},  {intro_item_pool, 184792, intro_item_count, 1},
        {widget_pool, 184820, widget_count, 40},           {pool_spare_block, 186260, 0, 0},
    };
    for (const Pool &p : pools) {
        EXPECT_EQ(Offset(p.first), p.offset);
        EXPECT_EQ(p.count, p.want_count) << p.offset;
    }
    EXPECT_EQ(message_line_count, 55);
    // 184,664 is a multiple of 8, so the sprites are aligned for 8-byte pointers only while the
    // base itself is.
    EXPECT_EQ((uintptr_t)work_base % 8, 0u);
    EXPECT_EQ((uintptr_t)icon_sprite_pool % 8, 0u) << "the sprites hold pointers";

    memset(work_base + 184320, 0x5A, 186260 - 184320);
    // The second call has to work from work_base and not from the cursor, so moving the cursor
    // must not change the offsets.
    cd_read_ptr = work_base + 1000;
    init_memory_pools();
    EXPECT_EQ(Offset(area_window_pool), 184320u);
    EXPECT_EQ(Offset(widget_pool), 184820u);
    EXPECT_EQ(Offset(cd_read_ptr), 288660u);
    for (size_t i = 184320; i < 186260; ++i) ASSERT_EQ(work_base[i], 0) << "pool byte " << i;
}

// The binders clear records at an address the caller gives and return the bytes taken: 55 x 60 =
// 3,300 and 3 x 56 = 168. The 4,096-byte fill reaches past both, so the byte after the pool shows
// whether clearing stopped in time.
TEST_F(WorkMemoryTest, BindersClearTheirRecordsAndReturnTheirSize) {
    uint8_t *at = work_base + 400000;
    memset(at, 0x5A, 4096);
    EXPECT_EQ(init_msg_lines(at), 55 * 60);
    EXPECT_EQ((uint8_t *)message_line_pool, at);
    EXPECT_EQ(at[55 * 60 - 1], 0);
    EXPECT_EQ(at[55 * 60], 0x5A) << "nothing past the pool";
    memset(at, 0x5A, 4096);
    EXPECT_EQ(alloc_motion_items(at, 3), 3 * 56);
    EXPECT_EQ(motion_item_count, 3);
    EXPECT_EQ(at[3 * 56 - 1], 0);
    EXPECT_EQ(at[3 * 56], 0x5A);
    EXPECT_EQ(alloc_motion_items(at, 0), 0);
}

// ---- element routines -------------------------------------------------------------------------------

TEST_F(WorkMemoryTest, AreaWindowsByKindAndRelease) {
    // Every case passes y 200 and height 60. Where the tab of 22 is added, y becomes 200 - 22 =
    // 178 and the height 60 + 22 = 82, so the bottom edge stays at 260.
    struct Case {
        int32_t region, kind;
        int16_t y, height; // stored
    } cases[] = {
        {0, -1, 200, 60},      // a free slot keeps y and height
        {1, -1, 200, 60},
        {0, 0, 178, 150},      // kind 0, European layout: 150 whatever was given
        {1, 0, 178, 82},       // kind 0, Japanese layout: height + 22
        {0, 0x103, 178, 82},   // other kinds: the tab is added
        {1, 0x103, 178, 82},
    };
    for (const Case &c : cases) {
        kvgame::SetRelease(c.region, 0);
        area_window &w = area_window_pool[3];
        memset(&w, 0x5A, sizeof w);
        init_area_window(3, 16, 200, 288, 60, 7, c.kind);
        const std::string what = "region " + std::to_string(c.region) + " kind " + std::to_string(c.kind);
        EXPECT_EQ(w.kind, (int16_t)c.kind) << what;
        EXPECT_EQ(w.start, 0) << what;
        EXPECT_EQ(w.x, 16) << what;
        EXPECT_EQ(w.x0, 16) << what;
        EXPECT_EQ(w.y, c.y) << what;
        EXPECT_EQ(w.y0, c.y) << what;
        EXPECT_EQ(w.width, 288) << what;
        EXPECT_EQ(w.height, c.height) << what;
        EXPECT_EQ(w.state, 7) << what;
    }
}

// The length argument is stored as choice_count and is also the number of choice bytes to clear.
// With length 4, bytes 0 to 3 become 0 and 4 to 7 keep the 0xEE fill; with length 0 all eight keep
// it.
TEST_F(WorkMemoryTest, WidgetsSetTheirFieldsAndClearOnlyTheirPayload) {
    for (int32_t length : {0, 4}) {
        widget &w = widget_pool[5];
        memset(&w, 0xEE, sizeof w);
        init_widget(5, 40, 72, 192, 32, 2, 1, length, 3, 9);
        EXPECT_EQ(w.close_target, 1);
        EXPECT_EQ(w.choice_count, length);
        EXPECT_EQ(w.x, 40);
        EXPECT_EQ(w.y, 72);
        EXPECT_EQ(w.width, 192);
        EXPECT_EQ(w.height, 32);
        EXPECT_EQ(w.state, 2);
        EXPECT_EQ(w.kind, 3);
        EXPECT_EQ(w.label, 9);
        EXPECT_EQ(w.phase, 0);
        EXPECT_EQ(w.counter, 0);
        EXPECT_EQ(w.disabled, 0);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(w.choices[i], i < length ? 0 : 0xEE) << "length " << length << " byte " << i;
    }
}

// Stripe boxes take their values from the arguments. Icon sprites and intro items take slot, state
// and stripe from them, and their place and texture from a template row.
TEST_F(WorkMemoryTest, StripeBoxesIconSpritesAndIntroItemsFromTheirRows) {
    init_stripe_box(2, 16, 72, 288, 288, 3, 5);
    const stripe_box &b = stripe_box_pool[2];
    EXPECT_EQ(b.kind, 5);
    EXPECT_EQ(b.state, 0);
    EXPECT_EQ(b.x, 16);
    EXPECT_EQ(b.y, 72);
    EXPECT_EQ(b.width, 288);
    EXPECT_EQ(b.height, 288);
    EXPECT_EQ(b.step, 3);

    for (int32_t row : {0, 1}) {
        init_icon_sprite(1, 254, 2, row);
        const icon_sprite &s = icon_sprite_pool[1];
        EXPECT_EQ(s.state, 254);
        EXPECT_EQ(s.stripe, 2);
        EXPECT_EQ(s.x, 120);
        EXPECT_EQ(s.y, 124);
        EXPECT_EQ(s.width, 80);
        EXPECT_EQ(s.height, 160);
        EXPECT_EQ(s.tpage, 189);
        EXPECT_EQ(s.clut, 16360);
        EXPECT_EQ(s.u, 48);
        EXPECT_EQ(s.v, 0);
        EXPECT_EQ(s.picture_count, row == 0 ? 3 : 1);
        EXPECT_EQ(s.hold, 60);
        EXPECT_EQ(s.sectors, 8);
    }

    struct IntroCase {
        int32_t row;
        int16_t texture_y, clut_row;
    } intros[] = {{0, 0, 234}, {1, 256, 244}};
    for (const IntroCase &c : intros) {
        init_intro_item(0, 255, 3, c.row);
        const intro_item &i = intro_item_pool[0];
        // The 255 passed in is narrowed to a signed byte and reads back as -1, while an icon
        // sprite's 254 stays 254.
        EXPECT_EQ(i.state, -1);
        EXPECT_EQ(i.stripe, 3);
        EXPECT_EQ(i.x, 16);
        EXPECT_EQ(i.y, 72);
        EXPECT_EQ(i.texture_x, 640);
        EXPECT_EQ(i.texture_y, c.texture_y);
        EXPECT_EQ(i.clut_x, 640);
        EXPECT_EQ(i.clut_row, c.clut_row);
        EXPECT_EQ(i.template_bytes[0], 0);
        EXPECT_EQ(i.template_bytes[1], 0);
    }
}

// Integer division sets the columns per tile, and the spacing and texel step follow from them. For
// 4 tiles: 6 / 4 = 1, x 3 = 3 columns; 240 / (4 x 3) = 20; 76 / 3 = 25. The other counts here make
// 18 columns in all, hence their common spacing of 240 / 18 = 13.
TEST_F(WorkMemoryTest, MotionItemsByTileCount) {
    alloc_motion_items(work_base + 400000, 2);
    struct Case {
        int32_t tiles;
        uint8_t d;               // cells per tile: (6 / tiles) x 3
        int16_t column_spacing;  // 240 / (tiles x d)
        uint8_t du;              // 76 / d
    } cases[] = {
        {1, 18, 13, 4}, {2, 9, 13, 8}, {3, 6, 13, 12}, {4, 3, 20, 25}, {6, 3, 13, 25},
    };
    for (const Case &c : cases) {
        init_motion_item(1, 0, c.tiles, 240, 160);
        const motion_item &m = motion_item_pool[1];
        EXPECT_EQ(m.flags, 0x80040u) << c.tiles;
        EXPECT_EQ(m.tiles, c.tiles);
        EXPECT_EQ(m.columns, c.d) << c.tiles;
        EXPECT_EQ(m.rows, 6);
        EXPECT_EQ(m.column_spacing, c.column_spacing) << c.tiles;
        EXPECT_EQ(m.row_spacing, 26) << "160 / 6";
        EXPECT_EQ(m.u0, 180);
        EXPECT_EQ(m.v0, 0);
        EXPECT_EQ(m.du, c.du) << c.tiles;
        EXPECT_EQ(m.dv, 21) << "128 / 6";
        EXPECT_EQ(m.tpage, 10);
        EXPECT_EQ(m.clut, 0x2E2A) << "bytes 42, 46";
    }
    init_motion_item(0, 1, 3, 240, 160);
    EXPECT_EQ(motion_item_pool[0].tpage, 41);
    EXPECT_EQ(motion_item_pool[0].clut, 0x1B24) << "bytes 36, 27";
    EXPECT_EQ(motion_item_pool[0].du, 76 / 6);
}

// Any flag but 0 selects the semi-transparent code, 0x65 with bit 1 set. The flag 0x80000000 would
// fail a test of bit 0 alone or a signed test for above 0.
TEST_F(WorkMemoryTest, IconTemplatesBuildOpaqueOrSemiTransparentSprites) {
    struct Case {
        uint32_t flag;
        uint32_t code;
    } cases[] = {{0, 0x65}, {1, 0x67}, {0x80000000u, 0x67}};
    for (const Case &c : cases) {
        IconTemplateRow row = {24, 40, 64, 16, 128, 0, 96, 0, 0x7FC0, 0, c.flag};
        SPRT packet;
        memset(&packet, 0, sizeof packet);
        init_icon_template(&packet, &row);
        EXPECT_EQ(packet.tag.count, 4u);
        // Steps over the tag to the four packet words: the code in the top byte, then y with x,
        // colour table with v and u, height with width. Here y 40 and x 24 pack to 0x00280018.
        const uint32_t *words = (const uint32_t *)(&packet.tag + 1);
        EXPECT_EQ(words[0] >> 24, c.code) << c.flag;
        EXPECT_EQ(words[1], (40u << 16) | 24u);
        EXPECT_EQ(words[2], (0x7FC0u << 16) | (96u << 8) | 128u);
        EXPECT_EQ(words[3], (16u << 16) | 64u);
    }
}

// The snapshot covers the pools and what surrounds them, so a stray write shows: area window 10
// would start at 184,600, on stripe box 0, and index 1000 at 212,320.
TEST_F(WorkMemoryTest, AnIndexOutsideThePoolIsIgnored) {
    const std::vector<uint8_t> before(work_base, work_base + 288660);
    for (int32_t n : {-1, 10, 1000}) init_area_window(n, 1, 2, 3, 4, 5, 6);
    for (int32_t n : {-1, 4}) init_stripe_box(n, 1, 2, 3, 4, 5, 6);
    for (int32_t n : {-1, 40}) init_widget(n, 1, 2, 3, 4, 5, 6, 8, 7, 8);
    for (int32_t n : {-1, 4}) init_icon_sprite(n, 1, 2, 0);
    init_icon_sprite(0, 1, 2, 2); // no template row 2
    for (int32_t n : {-1, 1}) init_intro_item(n, 1, 2, 0);
    init_intro_item(0, 1, 2, -1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), work_base));

    alloc_motion_items(work_base + 400000, 1);
    const std::vector<uint8_t> items(work_base + 400000, work_base + 400056);
    init_motion_item(1, 0, 3, 240, 160);  // past the count
    init_motion_item(0, 2, 3, 240, 160);  // no wave row 2
    // These counts have to be refused before the divisions: 0 would divide by zero in 6 / tiles, 7
    // gives 0 columns and a zero divisor next, and -3 gives a negative column count.
    for (int32_t tiles : {0, -3, 7}) init_motion_item(0, 0, tiles, 240, 160); // no cells to draw
    EXPECT_TRUE(std::equal(items.begin(), items.end(), work_base + 400000));
}

// ---- standard layouts ---------------------------------------------------------------------------------

TEST_F(WorkMemoryTest, StandardLayouts) {
    init_report_window();
    EXPECT_EQ(part_list_page, 25);
    EXPECT_EQ(area_window_pool[0].kind, 0x103);
    EXPECT_EQ(area_window_pool[0].y0, 322);
    EXPECT_EQ(area_window_pool[0].height, 82);
    EXPECT_EQ(stripe_box_pool[0].x, 16);
    EXPECT_EQ(stripe_box_pool[0].height, 288);
    EXPECT_EQ(intro_item_pool[0].state, -1);
    EXPECT_EQ(intro_item_pool[0].clut_row, 244);

    // Sub-panels: sprites show sheets 4 to 7 of the icon sheets that sprites 0-3 point at.
    for (int k = 0; k < 4; ++k) icon_sprite_pool[k].pictures = work_base + 500000 + 49152 * k;
    // The mark, ModeFrame and loader_step get values unlike the expected results, so the checks
    // below prove that the call moves the cursor to the mark and zeroes the other two.
    screen_mark = work_base + 123456;
    ModeFrame = 9;
    loader_step = 3;
    init_sub_panels(0);
    for (int k = 0; k < 4; ++k) {
        const icon_sprite &s = icon_sprite_pool[k];
        EXPECT_EQ(s.pictures, work_base + 500000 + 49152 * (k + 4)) << k;
        EXPECT_EQ(s.state, 254) << k;
        EXPECT_EQ(s.stripe, k) << k;
        EXPECT_EQ(stripe_box_pool[k].x, 120) << k;
        EXPECT_EQ(stripe_box_pool[k].width, 80) << k;
        EXPECT_EQ(stripe_box_pool[k].height, 160) << k;
    }
    EXPECT_EQ(area_window_pool[0].kind, 0);
    EXPECT_EQ(area_window_pool[0].x, 12);
    EXPECT_EQ(area_window_pool[0].y, 282);
    EXPECT_EQ(area_window_pool[0].height, 150);
    EXPECT_EQ(area_window_pool[0].start, 1);
    EXPECT_EQ(widget_pool[0].x, 40);
    EXPECT_EQ(widget_pool[0].choice_count, 4);
    EXPECT_EQ(widget_pool[0].kind, 3);
    EXPECT_EQ(widget_pool[0].label, 4);
    EXPECT_EQ(front_text_mark[8], 1);
    EXPECT_EQ(front_text_mark[11], 0);
    EXPECT_EQ(ModeFrame, 0);
    EXPECT_EQ(loader_step, 0);
    EXPECT_EQ(cd_read_ptr, screen_mark);

    vsync_target = 384;
    logo_counter = 77;
    init_trans_screen();
    EXPECT_EQ(vsync_target, 128);
    EXPECT_EQ(logo_counter, 0);
}

// ---- carves that do not fit ------------------------------------------------------------------------------

TEST_F(WorkMemoryTest, CarvesThatFitMoveTheCursor) {
    // Exactly 64 bytes remain and a carve of 64 still fits. The cursor then stands at the end,
    // where a carve of 0 succeeds and returns an address that holds no byte.
    cd_read_ptr = work_base + 2097152 - 64;
    uint8_t *room = work_carve(64, "the last bytes");
    EXPECT_EQ(room, work_base + 2097152 - 64);
    EXPECT_EQ(cd_read_ptr, work_base + 2097152);
    EXPECT_EQ(work_carve(0, "nothing"), work_base + 2097152);
}

TEST_F(WorkMemoryTest, ACarveThatDoesNotFitEndsTheProgramNamingItAndTheSizes) {
    // This style starts the test program again for each death test, so a carve runs in a child
    // after its own SetUp and leaves the parent's cursor alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The sizes need 64 bits: 0x7FFFFFFF x 56 = 120,259,084,232. A count of -1 is reported as
    // 2,097,152 x 56 = 117,440,512 bytes, more than work memory holds at any offset. The message
    // lines miss by one byte, 3,300 against 3,299.
    struct Case {
        const char *what;
        void (*carve)();
        const char *message;
    } cases[] = {
        {"one byte past the end",
         [] {
             cd_read_ptr = work_base + 2097152 - 64;
             work_carve(65, "a course file");
         },
         "Work memory is full: 65 bytes of a course file do not fit in the 64 bytes left at offset 2097088."},
        {"motion items past the end",
         [] { alloc_motion_items(work_base + 2097152 - 100, 2); },
         "Work memory is full: 112 bytes of motion items do not fit in the 100 bytes left at offset 2097052."},
        {"a negative count of motion items",
         [] { alloc_motion_items(work_base + 1000, -1); },
         "Work memory is full: 117440512 bytes of motion items do not fit in the 2096152 bytes left at offset "
         "1000."},
        {"a huge count of motion items",
         [] { alloc_motion_items(work_base, 0x7FFFFFFF); },
         "Work memory is full: 120259084232 bytes of motion items do not fit in the 2097152 bytes left at offset 0."},
        {"message lines near the end",
         [] { init_msg_lines(work_base + 2097152 - 3299); },
         "Work memory is full: 3300 bytes of message lines do not fit in the 3299 bytes left at offset 2093853."},
        {"an address outside work memory",
         [] {
             // Static storage lies apart from work memory, so the address check answers here, with
             // a message that gives no offset.
             static uint8_t elsewhere[64];
             init_msg_lines(elsewhere);
         },
         "Work memory: 3300 bytes of message lines were to go at an address outside the 2097152 bytes of work "
         "memory."},
    };
    // The child must exit with status 1, not by a signal, and its stderr must match the message,
    // which is read as a regular expression.
    for (const Case &c : cases)
        EXPECT_EXIT(c.carve(), ::testing::ExitedWithCode(1), std::string("korvane-pc: ") + c.message) << c.what;
}

} // namespace
