// The screens' larger 2D drawers on the real runtime, read back from the
// ordering table: the transcribed tables, the bar's width, the sparkle
// frames, the split logo, the strip's pieces and bands, the tick marks, the
// now-playing panel's texts (through a wrap of the text drawer), the
// off-screen model's packets, numbers outside their tables, and a picture
// of the lit sphere drawn through the off-screen area.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "frame_picture.h"
#include "game/core/frame_loop.h"
#include "game/core/implementer_data.h"
#include "game/game_globals.h"
#include "game/render3d/lit_model.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/screen_sprites.h"
#include "game_harness.h"
#include "lit_model_bytes.h"
#include "nubo/libgte.h"
#include "ot_reader.h"

namespace {
std::vector<std::string> g_texts;
} // namespace

extern "C" {
int32_t __real_draw_text12(int32_t x, int32_t y, const char *text, int32_t brightness, int32_t slot);
int32_t __wrap_draw_text12(int32_t x, int32_t y, const char *text, int32_t brightness, int32_t slot) {
    g_texts.push_back(std::to_string(x) + "," + std::to_string(y) + " " + text);
    return __real_draw_text12(x, y, text, brightness, slot);
}
}

namespace {

class ScreenSprites : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }
    void SetUp() override {
        kvot::NewFrame();
        region_id = 0;
        g_texts.clear();
    }
    static kvot::Walk Walk() { return kvot::ReadTable(*cur_frame, 0); }
    static std::vector<kvot::Packet> At(int entry) { return kvot::AtEntry(Walk(), 0, entry); }
    static int16_t X(uint32_t w) { return (int16_t)(w & 0xFFFF); }
    static int16_t Y(uint32_t w) { return (int16_t)(w >> 16); }
};

TEST_F(ScreenSprites, TranscribedTables) {
    EXPECT_EQ(race_icon_cluts[0], 32634);
    EXPECT_EQ(race_icon_cluts[4], 32699);
    EXPECT_EQ(race_icon_cluts[5], 32698);
    EXPECT_EQ(music_track_order[0], 23);
    EXPECT_EQ(music_track_order[13], 24);
    EXPECT_EQ(music_track_order[15], 0);
    EXPECT_EQ(tick_mark_x[0], 46);
    EXPECT_EQ(tick_mark_x[7], 180);
    EXPECT_EQ(tick_mark_x[10], 270);
    EXPECT_EQ(music_panel_pieces[2][0], 64);
    EXPECT_EQ(music_panel_pieces[3][2], 6);
    // Every track names a title row.
    for (int32_t t : music_track_order) EXPECT_LT(t, TRACK_TITLES);
}

TEST_F(ScreenSprites, BarWidthByFraction) {
    struct Case {
        int32_t a, w, f;
        int count;
        int32_t width, grey;
    } cases[] = {{100, 216, 4096, 1, 216, 100}, {100, 216, 0, 1, 0, 100}, {300, 216, 2048, 1, 108, 255},
                 {0, 216, 4096, 0, 0, 0},       {100, 0, 4096, 0, 0, 0}};
    for (const Case &c : cases) {
        SetUp();
        draw_bar_tile(c.a, c.w, 32 | 264u << 16, c.f);
        const auto p = At(1);
        ASSERT_EQ((int)p.size(), c.count) << c.f;
        if (!c.count) continue;
        EXPECT_EQ(p[0].words[0], 0x62000000u | (uint32_t)c.grey * 0x010101u);
        EXPECT_EQ(p[0].words[1], 32u | 264u << 16);
        EXPECT_EQ(p[0].words[2], (uint32_t)c.width | 2u << 16) << c.f;
    }
}

TEST_F(ScreenSprites, SparkleFramesWrapAtFifteen) {
    draw_sparkle_cells(80, 59);
    const auto p = At(0);
    ASSERT_EQ(p.size(), 16u);
    EXPECT_EQ(p[0].words[0], 0xE100022Au);   // the page, drawn first
    // Sprite i is drawn from the last linked: sprite 0 is drawn last.
    const kvot::Packet &s0 = p[15], &s1 = p[14], &s14 = p[1];
    EXPECT_EQ(s0.words[0], 0x66505050u);
    EXPECT_EQ(s0.words[1], 172u | 176u << 16);
    EXPECT_EQ(s0.words[2], 0x2F2Au << 16);      // frame 15 shows u 0
    EXPECT_EQ(s1.words[2], 0x2F2Au << 16);      // (59 + 6) >> 2 = 16: frame 0
    EXPECT_EQ(s1.words[1], 198u | 176u << 16);
    // Sprite 14: (59 + 71) >> 2 = 32 -> frame 0; row 2, column 4.
    EXPECT_EQ(s14.words[1], (172u + 104u) | (176u + 96u) << 16);
    EXPECT_EQ(s14.words[3], 16u | 24u << 16);
    // Sprite 2 at counter 0: (0 + 11) >> 2 = 2 -> u 32; the Japanese grid starts at 168.
    SetUp();
    region_id = 1;
    draw_sparkle_cells(80, 0);
    const auto q = At(0);
    EXPECT_EQ(q[13].words[2] & 0xFF, 32u);
    EXPECT_EQ(q[15].words[1] & 0xFFFF, 168u);
}

TEST_F(ScreenSprites, SplitLogoSpreadsBySixteenLines) {
    draw_split_logo(400, 4096);
    const auto p = At(1);
    ASSERT_EQ(p.size(), 6u);
    // Linked in order: the lower left first, so drawn last.
    const int32_t want[6][3] = {{0, 112 - 48, 152}, {0, 144 - 16, 152}, {0, 176 + 16, 152},
                                {32, 112 - 16, 120}, {32, 144 + 16, 120}, {32, 176 + 48, 120}};
    for (int i = 0; i < 6; i++) {
        const kvot::Packet &s = p[5 - i];
        EXPECT_EQ(s.words[0], 0x66FFFFFFu) << i;
        EXPECT_EQ(X(s.words[1]), want[i][1]) << i;
        EXPECT_EQ(Y(s.words[1]), want[i][2]) << i;
        EXPECT_EQ(s.words[2], (uint32_t)want[i][0] | 0x1BA4u << 16) << i;
        EXPECT_EQ(s.words[3], 32u | 108u << 16);
    }
    SetUp();
    draw_split_logo(100, 0);   // d = 0: the halves lie on each other
    const auto q = At(1);
    EXPECT_EQ(q[5].words[1], 112u | 136u << 16);
    EXPECT_EQ(q[2].words[1], 112u | 136u << 16);
    SetUp();
    draw_split_logo(0, 4096);
    EXPECT_TRUE(Walk().packets.empty());
}

TEST_F(ScreenSprites, WrapStripPiecesStayInsideAPage) {
    // x 400 (page column 16): pieces 240 and 60 wide; y 200..300: bands 56 and 44.
    const int16_t rect[4] = {400, 200, 300, 100};
    draw_wrap_strip(rect, 90, 10);
    const auto p = At(10);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[4].words, std::vector<uint32_t>{0xE6000000u});   // linked first, drawn last
    struct Want {
        int x, y, w, h;
    } want[4] = {{400, 200, 240, 56}, {640, 200, 60, 56}, {400, 256, 240, 44}, {640, 256, 60, 44}};
    for (int i = 0; i < 4; i++) {
        const kvot::Packet &s = p[3 - i];
        ASSERT_EQ(s.words.size(), 6u);
        const uint32_t page = 0xE1000300u | (uint32_t)(want[i].x >> 6 & 15) | (uint32_t)(want[i].y >> 4 & 0x10);
        EXPECT_EQ(s.words[0], page) << i;
        EXPECT_EQ(s.words[1], 0x005A4D50u);
        EXPECT_EQ(s.words[2], 0x665A5A5Au);
        EXPECT_EQ(X(s.words[3]), want[i].x) << i;
        EXPECT_EQ(Y(s.words[3]), want[i].y - 1) << i;
        EXPECT_EQ(s.words[4], (uint32_t)(want[i].x & 63) | (uint32_t)(want[i].y & 255) << 8) << i;
        EXPECT_EQ(s.words[5], (uint32_t)want[i].w | (uint32_t)want[i].h << 16) << i;
    }
    const auto first = At(OT_FIRST);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].words[0], 0xE6000001u);
    // Nothing wide or high: only the two mask packets.
    SetUp();
    const int16_t empty[4] = {0, 0, 0, 16};
    draw_wrap_strip(empty, 90, 10);
    EXPECT_EQ(At(10).size(), 1u);
}

TEST_F(ScreenSprites, TickMarksByFlags) {
    draw_tick_marks(0, 5);
    EXPECT_TRUE(Walk().packets.empty());
    draw_tick_marks(0x405, 9);   // ticks 0, 2 and 10; u = 208 + ((-9 >> 3) & 3) = 210
    const auto p = At(1);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(X(p[2].words[1]), 46);
    EXPECT_EQ(X(p[1].words[1]), 88);
    EXPECT_EQ(X(p[0].words[1]), 270);
    EXPECT_EQ(p[0].words[0] >> 24, 0x65u);
    EXPECT_EQ(p[0].words[2], 210u | 240u << 8 | 0x1BA4u << 16);
    EXPECT_EQ(p[0].words[3], 4u | 16u << 16);
}

TEST_F(ScreenSprites, MusicPanelTexts) {
    char buffer[16];
    SoundRecord.track_number = 0;
    draw_music_panel(200, buffer);
    EXPECT_EQ(g_texts, (std::vector<std::string>{"90,200 00", "120,200 RANDOM PLAY"}));
    g_texts.clear();
    SoundRecord.track_number = 16;
    draw_music_panel(200, buffer);
    EXPECT_EQ(g_texts, (std::vector<std::string>{"90,200 16", std::string("120,200 ") + track_title_rows[0]}));
    g_texts.clear();
    SoundRecord.track_number = 1;
    draw_music_panel(200, buffer);
    EXPECT_EQ(g_texts[1], std::string("120,200 ") + track_title_rows[23]);
    // The four pieces on the label page.
    int pieces = 0;
    for (const kvot::Packet &p : Walk().packets)
        if (p.words.size() == 4 && Y(p.words[1]) == 200 && (p.words[2] >> 8 & 0xFF) == 212) pieces++;
    EXPECT_EQ(pieces, 3 * 4);
    SoundRecord.track_number = 0;
}

TEST_F(ScreenSprites, NumbersOutsideTheirTablesDrawNothing) {
    char buffer[16];
    draw_opening_sprite(100, OPENING_ROWS);
    draw_opening_sprite(100, -1);
    draw_race_icon(RACE_ICONS, 100);
    draw_race_icon_low(-1, 100);
    draw_backdrop_image(BACKDROP_IMAGES);
    EXPECT_EQ(draw_maker_emblem(&cur_ot[0], prim_cursor, 0, 0, MAKER_EMBLEMS), (void *)prim_cursor);
    SoundRecord.track_number = MUSIC_TRACKS + 1;
    draw_music_panel(100, buffer);
    SoundRecord.track_number = 0;
    EXPECT_TRUE(Walk().packets.empty());
    EXPECT_TRUE(g_texts.empty());
    // Inside: an icon and its page at entry 0 of table 0, the page drawn first.
    draw_race_icon_low(5, 90);
    const auto p = At(0);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].words[0], 0xE100023Eu);
    EXPECT_EQ(p[1].words[1], 148u | 128u << 16);
    EXPECT_EQ(p[1].words[2], (112u + 120u) | 172u << 8 | 32698u << 16);
    // The Japanese opening rows 37 and 47 sit at y 96.
    SetUp();
    region_id = 1;
    draw_opening_sprite(300, 37);
    draw_opening_sprite(300, 47);
    const auto rows = At(1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Y(rows[0].words[1]), 96);
    EXPECT_EQ(Y(rows[1].words[1]), 96);
    EXPECT_EQ(rows[0].words[0], 0x66FFFFFFu);
}

// The picture show's sprites (opening rows 37 to 46) take their colours from
// tables beside the picture the screen draws: inside it (the European
// layout's 512 lines at x 0 to 319) the frame's own drawing would overwrite
// them.
TEST_F(ScreenSprites, PictureShowColourTablesLieOutsideThePicture) {
    struct Layout {
        int32_t region, lines;
    } layouts[] = {{0, 512}, {1, 480}};
    for (const Layout &l : layouts)
        for (int32_t n = 37; n <= 46; ++n) {
            SCOPED_TRACE(l.region * 100 + n);
            SetUp();
            region_id = l.region;
            draw_opening_sprite(128, n);
            const auto p = At(1);
            ASSERT_EQ(p.size(), 1u);
            const uint32_t clut = p[0].words[2] >> 16;
            const int32_t x = (int32_t)(clut & 63) * 16, y = (int32_t)(clut >> 6);
            EXPECT_TRUE(x >= 320 || y >= l.lines) << x << ", " << y;
        }
    region_id = 0;
}

TEST_F(ScreenSprites, BackdropImagePageAndRows) {
    draw_backdrop_image(3);   // page (3 / 2 + 5) | 0x10, rows 128..255
    const auto p = At(1);
    ASSERT_EQ(p.size(), 1u);
    const std::vector<uint32_t> want = {0x2D808080u, 32u | 112u << 16, 128u << 8 | 0x1BD6u << 16,
                                        288u | 112u << 16, 255u | 128u << 8 | 0x16u << 16, 32u | 368u << 16,
                                        255u << 8, 288u | 368u << 16, 255u | 255u << 8};
    EXPECT_EQ(p[0].words, want);
}

class TallImage : public ScreenSprites {
  protected:
    void SetUp() override {
        ScreenSprites::SetUp();
        view_record.detail_level = 4;
        SetGeomScreen(300);
        MATRIX colours = {{{4096, 0, 0}, {4096, 0, 0}, {4096, 0, 0}}, {0, 0, 0}};
        SetColorMatrix(&colours);
        SetBackColor(16, 16, 16);
        sphere_ = kvlit::Sphere(600).Bytes();
        extra_model = sphere_.data();
        extra_model_bytes = sphere_.size();
    }
    void TearDown() override { extra_model = nullptr; }
    std::vector<uint8_t> sphere_;
};

TEST_F(TallImage, PacketsAtEntriesFourAndSevenHundred) {
    const int32_t position[3] = {0, 0, 2800};
    const MATRIX unit = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
    const int16_t rect[4] = {96, 88, 128, 256};
    draw_tall_image(position, &unit, rect, 200);
    const auto four = At(4);
    // Drawn: the two blends, offset and area back to the screen, the copy.
    ASSERT_EQ(four.size(), 5u);
    EXPECT_EQ(four[0].words[0], 0xE1000317u);
    EXPECT_EQ(four[0].words[2], 0x66C8C8C8u);
    EXPECT_EQ(four[0].words[5], 128u);          // h = 256: the second blend is 0 lines high
    EXPECT_EQ(four[1].words[0], 0xE1000307u);
    EXPECT_EQ(four[1].words[3], 0xFFFF0000u);   // (0, -1)
    EXPECT_EQ(four[4].words[0], 0xE1000307u);
    EXPECT_EQ(four[4].words[2], 0x65000000u);
    EXPECT_EQ(four[4].words[3], 96u | 88u << 16);
    EXPECT_EQ(four[4].words[5], 128u | 256u << 16);
    const auto seven = At(700);
    ASSERT_EQ(seven.size(), 3u);
    EXPECT_EQ(seven[2].words, (std::vector<uint32_t>{0x60000000u, 0, 128u | 256u << 16}));
    // The model itself lies between them.
    int model = 0;
    for (const kvot::Packet &p : Walk().packets) model += p.entry > 4 && p.entry < 700;
    EXPECT_GT(model, 30);
}

TEST_F(TallImage, SpherePicture) {
    const int32_t position[3] = {0, 0, 3600};
    const MATRIX turn = {{{4096, 0, 0}, {0, 3547, -2048}, {0, 2048, 3547}}, {0, 0, 0}};
    const int16_t rect[4] = {96, 88, 128, 256};
    draw_tall_image(position, &turn, rect, 128);
    kvpicture::Frame frame;
    frame.first = &cur_ot[OT_FIRST];
    frame.area = {0, 0, 320, 480};
    frame.uploads = kvlit::ReflectionPage();
    frame.uploads.push_back(kvpicture::SyntheticPage(kvpicture::DEPTH_15, kvlit::TEXTURE_PAGE_X, 0, 64));
    const std::vector<uint16_t> all = kvpicture::DrawFrame(frame);
    const std::vector<uint16_t> got = kvpicture::Crop(all, 320, 96, 88, 128, 256);
    EXPECT_TRUE(kvpicture::MatchesReference(got, 128, 256, "tall_image_sphere"));
    EXPECT_NE(kvpicture::At(got, 128, 64, 128), 0);   // the sphere in the window's middle
    EXPECT_EQ(kvpicture::At(all, 320, 95, 200), 0);    // nothing left of the window
}

} // namespace
