// The CPU rasterizer's drawing rules, checked pixel by pixel.
#include <gtest/gtest.h>

#include <string.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <SDL3/SDL_log.h>

#include "platform/sdl3_software.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"

namespace {

uint32_t Pos(int x, int y) {
    return (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16;
}
uint32_t Rgb(int r, int g, int b) {
    return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16;
}
uint32_t Cmd(uint32_t cmd, uint32_t rgb) {
    return cmd << 24 | (rgb & 0xFFFFFF);
}
uint32_t Tex(int u, int v, uint32_t high = 0) {
    return (uint32_t)(u & 0xFF) | (uint32_t)(v & 0xFF) << 8 | high << 16;
}
uint32_t Clut(int x, int y) {
    return (uint32_t)(x / 16) | (uint32_t)y << 6;
}
// Page word: x in 64-pixel units, y 0/1, semi mode, depth (0 4-bit, 1 8-bit, 2 15-bit).
uint32_t Page(int px, int py, int semi, int depth) {
    return (uint32_t)px | (uint32_t)py << 4 | (uint32_t)semi << 5 | (uint32_t)depth << 7;
}
uint16_t P15(int r, int g, int b, bool mask = false) {
    return (uint16_t)(r | g << 5 | b << 10 | (mask ? 0x8000 : 0));
}

int32_t Push(std::initializer_list<uint32_t> words) {
    std::vector<uint64_t> items(words.begin(), words.end());
    return Software_PushPrim(items.data(), (int32_t)items.size());
}
int32_t PushV(const std::vector<uint32_t> &words) {
    std::vector<uint64_t> items(words.begin(), words.end());
    return Software_PushPrim(items.data(), (int32_t)items.size());
}

uint16_t &Px(int x, int y) {
    return Software_GetVram()[y * 1024 + x];
}

void Fill(uint16_t value) {
    uint16_t *v = Software_GetVram();
    for (int i = 0; i < 1024 * 512; i++)
        v[i] = value;
}

// Loads w x h pixels; a shorter list is padded with zeros.
void Load(int x, int y, int w, int h, std::vector<uint16_t> pixels) {
    pixels.resize((size_t)w * h);
    RECT r = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    Software_LoadImage(&r, pixels.data());
}

// The set of written pixels (value differs from `background`) as (x, y).
std::set<std::pair<int, int>> Drawn(uint16_t background = 0) {
    std::set<std::pair<int, int>> s;
    uint16_t *v = Software_GetVram();
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 1024; x++)
            if (v[y * 1024 + x] != background)
                s.insert({x, y});
    return s;
}

class SoftwareRaster : public ::testing::Test {
protected:
    void SetUp() override {
        Software_Init();
        Nubo_VideoSetDisableDithering(0);
    }
};

TEST_F(SoftwareRaster, FlatTriangleCoversTopLeftRows) {
    EXPECT_EQ(Push({Cmd(0x20, Rgb(255, 255, 255)), Pos(0, 0), Pos(10, 0), Pos(0, 10)}), 4);
    auto drawn = Drawn();
    // Row y covers x 0 .. 9 - y: 55 pixels; (10, 0) and row 10 stay clear.
    EXPECT_EQ(drawn.size(), 55u);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10 - y; x++)
            EXPECT_TRUE(drawn.count({x, y})) << x << "," << y;
    EXPECT_FALSE(drawn.count({10, 0}));
    EXPECT_EQ(Px(0, 0), P15(31, 31, 31));
}

TEST_F(SoftwareRaster, SharedEdgesAreDrawnOnce) {
    // Fans of triangles around a centre, drawn additively with red 1:
    // a pixel drawn twice would read 2.
    std::mt19937 rng(7);
    Software_SetTexPage(Page(0, 0, 1, 0));
    for (int trial = 0; trial < 40; trial++) {
        Fill(0);
        int cx = 200 + (int)(rng() % 600), cy = 100 + (int)(rng() % 300);
        int n = 3 + (int)(rng() % 9);
        std::vector<std::pair<int, int>> ring;
        for (int i = 0; i < n; i++) {
            double a = 6.283185307 * (i + (rng() % 100) / 200.0) / n;
            int r = 20 + (int)(rng() % 80);
            ring.push_back({cx + (int)(r * cos(a)), cy + (int)(r * sin(a))});
        }
        for (int i = 0; i < n; i++) {
            auto a = ring[i], b = ring[(i + 1) % n];
            Push({Cmd(0x22, Rgb(8, 0, 0)), Pos(cx, cy), Pos(a.first, a.second), Pos(b.first, b.second)});
        }
        uint16_t *v = Software_GetVram();
        for (int i = 0; i < 1024 * 512; i++)
            ASSERT_LE(v[i] & 31, 1) << "trial " << trial << " pixel " << i % 1024 << "," << i / 1024;
    }
}

TEST_F(SoftwareRaster, MeshCoversEveryPixelExactlyOnce) {
    // A jittered grid of quads, each split along a random diagonal and given
    // in a random vertex order: inside the mesh every pixel is drawn once.
    std::mt19937 rng(3);
    Software_SetTexPage(Page(0, 0, 1, 0));
    const int N = 10, M = 8, S = 30;
    for (int trial = 0; trial < 20; trial++) {
        Fill(0);
        int gx[N + 1][M + 1], gy[N + 1][M + 1];
        for (int i = 0; i <= N; i++)
            for (int j = 0; j <= M; j++) {
                gx[i][j] = 20 + i * S + (i && i < N ? (int)(rng() % 11) - 5 : 0);
                gy[i][j] = 20 + j * S + (j && j < M ? (int)(rng() % 11) - 5 : 0);
            }
        for (int i = 0; i < N; i++)
            for (int j = 0; j < M; j++) {
                uint32_t a = Pos(gx[i][j], gy[i][j]), b = Pos(gx[i + 1][j], gy[i + 1][j]);
                uint32_t c = Pos(gx[i][j + 1], gy[i][j + 1]), d = Pos(gx[i + 1][j + 1], gy[i + 1][j + 1]);
                uint32_t cmd = Cmd(0x22, Rgb(8, 0, 0));
                if (rng() & 1) {
                    Push({cmd, a, b, c});
                    Push({cmd, d, c, b});
                } else {
                    Push({cmd, b, d, a});
                    Push({cmd, c, a, d});
                }
            }
        for (int y = 20; y < 20 + M * S; y++)
            for (int x = 20; x < 20 + N * S; x++)
                ASSERT_EQ(Px(x, y) & 31, 1) << "trial " << trial << " pixel " << x << "," << y;
        EXPECT_EQ(Px(20 + N * S, 30) & 31, 0);  // right and bottom borders stay clear
        EXPECT_EQ(Px(30, 20 + M * S) & 31, 0);
    }
}

TEST_F(SoftwareRaster, QuadIsTwoTrianglesFirstSecondThirdAndThirdSecondFourth) {
    const int xs[4] = {3, 60, 10, 55}, ys[4] = {5, 8, 70, 66};
    Push({Cmd(0x38, Rgb(255, 0, 0)), Pos(xs[0], ys[0]), Rgb(0, 255, 0), Pos(xs[1], ys[1]), Rgb(0, 0, 255),
          Pos(xs[2], ys[2]), Rgb(255, 255, 0), Pos(xs[3], ys[3])});
    std::vector<uint16_t> quad(Software_GetVram(), Software_GetVram() + 1024 * 512);
    Fill(0);
    Push({Cmd(0x30, Rgb(255, 0, 0)), Pos(xs[0], ys[0]), Rgb(0, 255, 0), Pos(xs[1], ys[1]), Rgb(0, 0, 255),
          Pos(xs[2], ys[2])});
    Push({Cmd(0x30, Rgb(0, 0, 255)), Pos(xs[2], ys[2]), Rgb(0, 255, 0), Pos(xs[1], ys[1]), Rgb(255, 255, 0),
          Pos(xs[3], ys[3])});
    EXPECT_EQ(memcmp(quad.data(), Software_GetVram(), quad.size() * 2), 0);
    EXPECT_GT(Drawn().size(), 2500u);
}

TEST_F(SoftwareRaster, SizeLimitsAndDegenerateTriangles) {
    struct Case {
        int x0, y0, x1, y1, x2, y2;
        bool drawn;
    } cases[] = {
        {0, 0, 1023, 0, 0, 4, true},      // 1023 wide
        {0, 0, 1024, 0, 0, 4, false},     // 1024 wide
        {-512, 0, 511, 2, -512, 4, true}, // 1023 wide across 0
        {0, 0, 4, 0, 0, 511, true},       // 511 tall
        {0, 0, 4, 0, 0, 512, false},      // 512 tall
        {0, 0, 5, 5, 10, 10, false},      // collinear
        {3, 3, 3, 3, 3, 3, false},        // a point
        {0, 0, 0, 0, 8, 8, false},        // two equal vertices
        {-1024, -1024, 1023, 1023, -1024, 1023, false}, // huge
    };
    for (const Case &c : cases) {
        Fill(0);
        Push({Cmd(0x20, Rgb(255, 255, 255)), Pos(c.x0, c.y0), Pos(c.x1, c.y1), Pos(c.x2, c.y2)});
        EXPECT_EQ(!Drawn().empty(), c.drawn) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1 << " " << c.x2 << ","
                                             << c.y2;
    }
}

// Every edge shape a triangle can have: the step per row is the rounded
// quotient of the fixed-point width by the height.
TEST(SoftwareEdges, StepIsTheQuotientForEveryEdgeShape) {
    int bad = 0;
    for (int32_t dy = 0; dy <= 511; dy++)
        for (int32_t dx = -1023; dx <= 1023; dx++) {
            int64_t want = 0;
            if (dy > 0 && dx != 0)
                want = ((int64_t)dx * ((int64_t)1 << 32) + (dx > 0 ? dy - 1 : 1 - dy)) / dy;
            int64_t got = Software_EdgeStep(dx, dy);
            if (got != want && bad++ < 5)
                ADD_FAILURE() << "dx " << dx << " dy " << dy << ": " << got << ", want " << want;
        }
    EXPECT_EQ(bad, 0);
}

// A triangle whose columns end at the drawing area's first column or start
// past its last draws nothing; one column further in, it draws in that
// column.
TEST_F(SoftwareRaster, TrianglesAtTheDrawingAreaSides) {
    struct Case {
        int x0, x1;  // the triangle's columns
        bool drawn;  // inside the area 10..19 x 10..19
    } cases[] = {
        {0, 10, false}, {0, 11, true}, {20, 30, false}, {19, 30, true},
    };
    for (const Case &c : cases) {
        Fill(0);
        Software_SetDrawAreaTopLeft(10, 10);
        Software_SetDrawAreaBottomRight(19, 19);
        // Row 10 spans the whole width; the rows below it are narrower.
        if (c.x0 == 0)
            Push({Cmd(0x20, Rgb(255, 255, 255)), Pos(c.x0, 10), Pos(c.x1, 10), Pos(c.x0, 40)});
        else
            Push({Cmd(0x20, Rgb(255, 255, 255)), Pos(c.x0, 10), Pos(c.x1, 10), Pos(c.x1, 11)});
        EXPECT_EQ(!Drawn().empty(), c.drawn) << c.x0 << ".." << c.x1;
    }
    Software_SetDrawAreaTopLeft(0, 0);
    Software_SetDrawAreaBottomRight(1023, 511);
}

TEST_F(SoftwareRaster, GouraudPlanesMatchVertexColours) {
    // Pure gradient along x: red = 255 * x / 100 (reference vertex at x 0).
    Push({Cmd(0x38, Rgb(0, 0, 0)), Pos(0, 0), Rgb(255, 0, 0), Pos(100, 0), Rgb(0, 0, 0), Pos(0, 20), Rgb(255, 0, 0),
          Pos(100, 20)});
    EXPECT_EQ(Px(0, 5) & 31, 0);
    for (int x = 0; x < 100; x += 7) {
        int expect = (int)(((int64_t)x * ((255 * 4096) / 100) + 2048) >> 12) >> 3;
        EXPECT_EQ(Px(x, 10) & 31, expect) << x;
        EXPECT_EQ((Px(x, 10) >> 5) & 1023, 0);
    }
}

// The attribute planes start from the triangle's leftmost vertex in its
// given order: the second when it is at or left of the first and strictly
// left of the third, else the third when the second is at or left of the
// first or the third is left of the first, else the first. Vertices that
// share the smallest x pick a different reference in each order, and the
// truncated gradients make the choice visible in the pixels.
TEST_F(SoftwareRaster, ReferenceVertexOfTheAttributePlanes) {
    struct V {
        int x, y, r;
    };
    auto reference = [](const V v[3]) {
        if (v[1].x <= v[0].x && v[1].x < v[2].x)
            return 1;
        if (v[1].x <= v[0].x || v[2].x < v[0].x)
            return 2;
        return 0;
    };
    // Red channel of every pixel, from the planes with the given reference.
    auto expected = [](const V v[3], int ref, int x, int y) {
        int64_t area = (int64_t)(v[1].x - v[0].x) * (v[2].y - v[0].y) - (int64_t)(v[1].y - v[0].y) * (v[2].x - v[0].x);
        int64_t gx = (((int64_t)(v[2].y - v[0].y) * (v[1].r - v[0].r) - (int64_t)(v[1].y - v[0].y) * (v[2].r - v[0].r)) *
                      4096) / area;
        int64_t gy = (((int64_t)(v[1].x - v[0].x) * (v[2].r - v[0].r) - (int64_t)(v[2].x - v[0].x) * (v[1].r - v[0].r)) *
                      4096) / area;
        int64_t c = ((int64_t)v[ref].r * 4096 + 2048 + gx * (x - v[ref].x) + gy * (y - v[ref].y)) >> 12;
        return (int)(c < 0 ? 0 : c > 255 ? 255 : c) >> 3;
    };
    const V orders[][3] = {
        {{0, 0, 0}, {0, 97, 251}, {89, 31, 17}},   // first and second share x: the second
        {{0, 97, 251}, {0, 0, 0}, {89, 31, 17}},   // the same two swapped
        {{0, 0, 0}, {89, 31, 17}, {0, 97, 251}},   // first and third share x: the first
        {{89, 31, 17}, {0, 0, 0}, {0, 97, 251}},   // second and third share x: the second
        {{89, 31, 17}, {7, 3, 199}, {0, 97, 251}}, // the third alone
    };
    bool choice_matters = false;
    for (const auto &v : orders) {
        Fill(0);
        Push({Cmd(0x30, Rgb(v[0].r, 0, 0)), Pos(v[0].x, v[0].y), Rgb(v[1].r, 0, 0), Pos(v[1].x, v[1].y),
              Rgb(v[2].r, 0, 0), Pos(v[2].x, v[2].y)});
        int ref = reference(v);
        int other = ref == 0 ? (v[1].x == v[0].x ? 1 : 2) : (v[ref].x == v[0].x ? 0 : (ref == 1 ? 2 : 1));
        int checked = 0;
        for (auto p : Drawn()) {
            ASSERT_EQ(Px(p.first, p.second) & 31, expected(v, ref, p.first, p.second)) << p.first << "," << p.second;
            if (v[other].x == v[ref].x && expected(v, other, p.first, p.second) != expected(v, ref, p.first, p.second))
                choice_matters = true;
            checked++;
        }
        EXPECT_GT(checked, 2000);
    }
    EXPECT_TRUE(choice_matters);
}

TEST_F(SoftwareRaster, TexturedFourBitSpriteWithClutAndTransparency) {
    // CLUT at (0, 480): entry 0 transparent, 1 red, 2 semi-transparent green.
    Load(0, 480, 16, 1, {0, P15(31, 0, 0), P15(0, 31, 0, true), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Texture page at (64, 0): one row of nibbles 1,0,2,1 repeated.
    std::vector<uint16_t> row(4, 0x1201);
    Load(64, 0, 4, 1, row);
    Fill(0);
    Load(0, 480, 16, 1, {0, P15(31, 0, 0), P15(0, 31, 0, true), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Load(64, 0, 4, 1, row);
    // Background in the target rows.
    for (int x = 100; x < 120; x++)
        Px(x, 300) = P15(10, 10, 10);
    Software_SetTexPage(Page(1, 0, 1, 0));  // semi mode 1 (add)
    // Raw textured semi-transparent 16x1 variable rectangle.
    EXPECT_EQ(Push({Cmd(0x67, 0), Pos(100, 300), Tex(0, 0, Clut(0, 480)), 1u << 16 | 16}), 4);
    for (int i = 0; i < 16; i++) {
        int nib = (0x1201 >> ((i & 3) * 4)) & 15;
        uint16_t expect = nib == 0 ? P15(10, 10, 10) : nib == 1 ? P15(31, 0, 0) : P15(10, 31, 10, true);
        EXPECT_EQ(Px(100 + i, 300), expect) << i;
    }
}

TEST_F(SoftwareRaster, EightAndFifteenBitPagesAndTextureWindow) {
    // 8-bit CLUT at (32, 500) with 256 entries: entry i = red i & 31.
    std::vector<uint16_t> clut(256);
    for (int i = 0; i < 256; i++)
        clut[i] = (uint16_t)(i == 0 ? 0 : P15(i & 31, 1, 0));
    Load(32, 500, 256, 1, clut);
    // 8-bit page at x 128: texel bytes u = 0..15 -> byte value u + 1.
    std::vector<uint16_t> bytes(8);
    for (int i = 0; i < 8; i++)
        bytes[i] = (uint16_t)((2 * i + 1) | (2 * i + 2) << 8);
    Load(128, 0, 8, 1, bytes);
    Software_SetTexPage(Page(2, 0, 0, 1));
    Push({Cmd(0x65, 0), Pos(0, 100), Tex(0, 0, Clut(32, 500)), 1u << 16 | 16});
    for (int u = 0; u < 16; u++)
        EXPECT_EQ(Px(u, 100), P15((u + 1) & 31, 1, 0)) << u;

    // 15-bit page at x 192 (page 3), u 0..31 -> distinct colours.
    std::vector<uint16_t> direct(32);
    for (int i = 0; i < 32; i++)
        direct[i] = P15(i, 2, 3);
    Load(192, 0, 32, 1, direct);
    Software_SetTexPage(Page(3, 0, 0, 2));
    // Texture window: mask 1, offset 1 (8-pixel units) maps u to (u & ~8) | 8.
    Software_SetTextureWindow(1, 0, 1, 0);
    Push({Cmd(0x65, 0), Pos(0, 110), Tex(0, 0), 1u << 16 | 32});
    for (int u = 0; u < 32; u++)
        EXPECT_EQ(Px(u, 110), P15((u & ~8) | 8, 2, 3)) << u;
    // E2 mask 0x1F offset 0x1F: and-mask 0x07, or-value 0xF8 -> u = (u & 7) | 0xF8.
    Software_SetTextureWindow(0, 0, 0, 0);
    std::vector<uint16_t> wrap(8);
    for (int i = 0; i < 8; i++)
        wrap[i] = P15(i + 1, 4, 4);
    Load((192 + 0xF8) & 1023, 0, 8, 1, wrap);
    Software_SetTextureWindow(0x1F, 0, 0x1F, 0);
    Push({Cmd(0x65, 0), Pos(0, 120), Tex(0, 0), 1u << 16 | 20});
    for (int u = 0; u < 20; u++)
        EXPECT_EQ(Px(u, 120), P15((u & 7) + 1, 4, 4)) << u;
}

TEST_F(SoftwareRaster, ClutCacheFollowsTheClutWordNotVramWrites) {
    Load(0, 400, 16, 1, {0, P15(1, 0, 0)});
    std::vector<uint16_t> tex(1, 0x1111);
    Load(0, 0, 1, 1, tex);
    Software_SetTexPage(Page(0, 0, 0, 0));
    Push({Cmd(0x7D, 0), Pos(10, 10), Tex(0, 0, Clut(0, 400))});
    EXPECT_EQ(Px(10, 10), P15(1, 0, 0));
    // A VRAM write into the CLUT is not seen until the cache is cleared.
    Load(0, 400, 16, 1, {0, P15(2, 0, 0)});
    Push({Cmd(0x7D, 0), Pos(11, 10), Tex(0, 0, Clut(0, 400))});
    EXPECT_EQ(Px(11, 10), P15(1, 0, 0));
    Software_ClearTextureCache();
    Push({Cmd(0x7D, 0), Pos(12, 10), Tex(0, 0, Clut(0, 400))});
    EXPECT_EQ(Px(12, 10), P15(2, 0, 0));
    // A 4-bit load of 16 entries is not enough for an 8-bit page with the same CLUT.
    std::vector<uint16_t> c256(256, P15(0, 0, 9));
    c256[0] = 0;
    c256[1] = P15(2, 0, 0);
    c256[0x11] = P15(3, 3, 3);
    Load(0, 400, 256, 1, c256);
    Software_ClearTextureCache();
    Push({Cmd(0x7D, 0), Pos(13, 10), Tex(0, 0, Clut(0, 400))});  // 4-bit: 16 entries
    Software_SetTexPage(Page(0, 0, 0, 1));
    Push({Cmd(0x7D, 0), Pos(14, 10), Tex(0, 0, Clut(0, 400))});  // 8-bit: byte 0x11
    EXPECT_EQ(Px(13, 10), P15(2, 0, 0));
    EXPECT_EQ(Px(14, 10), P15(3, 3, 3));
}

TEST_F(SoftwareRaster, PolygonPageReplacesDrawModeAndSelectsBlending) {
    Load(320, 0, 4, 4, std::vector<uint16_t>(16, P15(20, 20, 20, true)));
    Software_SetTexPage(0x200 | Page(0, 0, 0, 0));  // dither on, mode 0, 4-bit
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 8; y++)
            Px(100 + x, 100 + y) = P15(4, 4, 4);
    // Raw textured semi triangle on a 15-bit page at x 320, semi mode 2 (subtract).
    Push({Cmd(0x27, 0), Pos(100, 100), Tex(0, 0), Pos(108, 100), Tex(3, 0, Page(5, 0, 2, 2)), Pos(100, 108),
          Tex(0, 3)});
    EXPECT_EQ(Px(100, 100), P15(0, 0, 0, true));  // 4 - 20 clamped to 0, bit 15 from the texel
    // Bits 0-8 of the draw mode now hold the polygon's page; a rectangle uses it.
    Px(200, 200) = P15(4, 4, 4);
    Push({Cmd(0x7F, 0), Pos(200, 200), Tex(0, 0)});
    EXPECT_EQ(Px(200, 200), P15(0, 0, 0, true));
}

TEST_F(SoftwareRaster, SemiTransparencyModes) {
    struct Case {
        int mode;
        uint16_t back, front, expect;
    } cases[] = {
        {0, P15(10, 20, 31), P15(20, 1, 31), P15(15, 10, 31)},
        {1, P15(10, 20, 31), P15(20, 1, 31), P15(30, 21, 31)},
        {2, P15(10, 20, 31), P15(20, 1, 31), P15(0, 19, 0)},
        {3, P15(10, 20, 31), P15(20, 1, 31), P15(15, 20, 31)},
        {3, P15(0, 0, 0), P15(3, 7, 31), P15(0, 1, 7)},
    };
    for (const Case &c : cases) {
        Software_SetTexPage((uint32_t)c.mode << 5);
        Px(5, 5) = c.back;
        int r = (c.front & 31) << 3, g = ((c.front >> 5) & 31) << 3, b = ((c.front >> 10) & 31) << 3;
        Push({Cmd(0x6A, Rgb(r, g, b)), Pos(5, 5)});  // 1x1 semi rectangle
        EXPECT_EQ(Px(5, 5), c.expect) << "mode " << c.mode;
        Software_PlotPixel(6, 5, c.front, 1, c.mode);
        Px(6, 5) = c.back;
        Software_PlotPixel(6, 5, c.front, 1, c.mode);
        EXPECT_EQ(Px(6, 5), c.expect);
    }
    // An opaque texel (bit 15 clear) on a semi command is not blended.
    Load(0, 0, 1, 1, {P15(9, 9, 9)});
    Software_SetTexPage(Page(0, 0, 1, 2));
    Px(50, 50) = P15(5, 5, 5);
    Push({Cmd(0x7F, 0), Pos(50, 50), Tex(0, 0)});
    EXPECT_EQ(Px(50, 50), P15(9, 9, 9));
}

TEST_F(SoftwareRaster, ModulationAndDithering) {
    Load(0, 0, 1, 1, {P15(16, 31, 1)});
    Software_SetTexPage(Page(0, 0, 0, 2));
    // Rectangles: (texel x colour) >> 7, 31 above 4095, never dithered.
    Software_SetTexPage(0x200 | Page(0, 0, 0, 2));
    Push({Cmd(0x7C, Rgb(128, 255, 255)), Pos(20, 20), Tex(0, 0)});
    EXPECT_EQ(Px(20, 20), P15(16, 31, 1));
    Push({Cmd(0x7C, Rgb(64, 64, 64)), Pos(40, 20), Tex(0, 0)});
    EXPECT_EQ(Px(40, 20), P15(8, 15, 0));

    // A flat untextured polygon is never dithered; a gouraud one is.
    Push({Cmd(0x28, Rgb(100, 100, 100)), Pos(100, 100), Pos(104, 100), Pos(100, 104), Pos(104, 104)});
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(Px(100 + x, 100 + y), P15(12, 12, 12));
    const int8_t dither[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};
    auto gouraud = [] {
        Push({Cmd(0x38, Rgb(100, 100, 100)), Pos(200, 200), Rgb(100, 100, 100), Pos(204, 200), Rgb(100, 100, 100),
              Pos(200, 204), Rgb(100, 100, 100), Pos(204, 204)});
    };
    gouraud();
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            int c = (100 + dither[(200 + y) & 3][(200 + x) & 3]) >> 3;
            EXPECT_EQ(Px(200 + x, 200 + y), P15(c, c, c)) << x << "," << y;
        }
    // Switched off by the renderer's setting, or by E1 bit 9 clear.
    Nubo_VideoSetDisableDithering(1);
    gouraud();
    EXPECT_EQ(Px(201, 200), P15(12, 12, 12));
    EXPECT_EQ(Px(200, 201), P15(12, 12, 12));
    Nubo_VideoSetDisableDithering(0);
    Software_SetTexPage(Page(0, 0, 0, 2));
    gouraud();
    EXPECT_EQ(Px(201, 200), P15(12, 12, 12));

    // Modulated textured polygon with dithering: d + min(p >> 4, 255), >> 3.
    Software_SetTexPage(0x200 | Page(0, 0, 0, 2));
    Push({Cmd(0x2C, Rgb(128, 255, 255)), Pos(300, 300), Tex(0, 0), Pos(304, 300), Tex(0, 0, Page(0, 0, 0, 2)),
          Pos(300, 304), Tex(0, 0), Pos(304, 304), Tex(0, 0)});
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            int d = dither[(300 + y) & 3][(300 + x) & 3];
            auto ch = [d](int t, int c) {
                int q = (t * c) >> 4;
                q = q > 255 ? 255 : q;
                int v = d + q;
                return (v < 0 ? 0 : v > 255 ? 255 : v) >> 3;
            };
            EXPECT_EQ(Px(300 + x, 300 + y), P15(ch(16, 128), ch(31, 255), ch(1, 255))) << x << "," << y;
        }
}

TEST_F(SoftwareRaster, MaskBitsProtectAndMark) {
    Fill(0);
    for (int x = 0; x < 64; x += 2)
        for (int y = 0; y < 64; y++)
            Px(x, y) = P15(1, 1, 1, true);
    std::vector<uint16_t> before(Software_GetVram(), Software_GetVram() + 1024 * 512);
    Software_SetMaskBits(1, 1);
    Push({Cmd(0x20, Rgb(255, 0, 0)), Pos(0, 0), Pos(63, 0), Pos(0, 63)});
    Push({Cmd(0x60, Rgb(0, 255, 0)), Pos(0, 0), 64u << 16 | 64});
    Push({Cmd(0x40, Rgb(0, 0, 255)), Pos(0, 5), Pos(63, 5)});
    Load(0, 10, 64, 1, std::vector<uint16_t>(64, P15(7, 7, 7)));
    RECT src = {200, 200, 64, 64};
    Software_MoveImage(&src, 0, 0);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x += 2)
            ASSERT_EQ(Px(x, y), before[y * 1024 + x]) << x << "," << y;
    // Every unprotected pixel was written with bit 15 set.
    for (int y = 0; y < 64; y++)
        for (int x = 1; x < 64; x += 2)
            ASSERT_TRUE(Px(x, y) & 0x8000) << x << "," << y;
    // A fill ignores the mask bits and clears bit 15.
    RECT all = {0, 0, 64, 64};
    Software_ClearImage(&all, 0xFF, 0, 0);
    EXPECT_EQ(Px(0, 0), P15(31, 0, 0));
}

TEST_F(SoftwareRaster, DrawAreaOffsetAndRectangleWrap) {
    Software_SetDrawAreaTopLeft(10, 20);
    Software_SetDrawAreaBottomRight(29, 39);
    Push({Cmd(0x60, Rgb(255, 255, 255)), Pos(0, 0), 100u << 16 | 100});
    auto drawn = Drawn();
    EXPECT_EQ(drawn.size(), 400u);
    EXPECT_EQ(*drawn.begin(), std::make_pair(10, 20));
    EXPECT_EQ(*drawn.rbegin(), std::make_pair(29, 39));

    Fill(0);
    Software_Reset();
    // A 16x16 sprite at x = -8 draws its right half.
    Push({Cmd(0x78, Rgb(255, 255, 255)), Pos(-8, 0)});
    EXPECT_EQ(Drawn().size(), 8u * 16u);
    EXPECT_TRUE(Drawn().count({7, 15}));

    // The offset is added to every vertex; E5 fields are sign-extended.
    Fill(0);
    Software_SetDrawOffset(0x7FF & -5, 100);
    Push({Cmd(0x68, Rgb(255, 255, 255)), Pos(10, 10)});
    EXPECT_NE(Px(5, 110), 0);
    // Rectangle position wraps to 11 bits after the offset: 1020 + 10 -> -1018.
    Fill(0);
    Software_SetDrawOffset(10, 0);
    Push({Cmd(0x60, Rgb(255, 255, 255)), Pos(1020, 0), 4u << 16 | 1023});
    EXPECT_EQ(Drawn().size(), 4u * 5u);  // columns 0..4 of the span from -1018
    // -1000 - 1000 wraps to 48 for a rectangle...
    Fill(0);
    Software_SetDrawOffset(-1000 & 0x7FF, 0);
    Push({Cmd(0x60, Rgb(255, 255, 255)), Pos(-1000, 0), 4u << 16 | 10});
    EXPECT_EQ(*Drawn().begin(), std::make_pair(48, 0));
    // ...but a polygon keeps its offset vertices unwrapped and is clipped away.
    Fill(0);
    Push({Cmd(0x28, Rgb(255, 255, 255)), Pos(-1000, 0), Pos(-990, 0), Pos(-1000, 8), Pos(-990, 8)});
    Push({Cmd(0x40, Rgb(255, 255, 255)), Pos(-1000, 0), Pos(-990, 0)});
    EXPECT_EQ(Drawn().size(), 0u);
    Software_SetDrawOffset(-10 & 0x7FF, 0);
    Fill(0);
    Push({Cmd(0x28, Rgb(255, 255, 255)), Pos(1015, 0), Pos(1023, 0), Pos(1015, 8), Pos(1023, 8)});
    EXPECT_EQ(Drawn().size(), 8u * 8u);  // columns 1005..1012
    // Rows of an area below 512 land on VRAM row y mod 512.
    Fill(0);
    Software_Reset();
    Software_SetDrawAreaBottomRight(1023, 1023);
    Push({Cmd(0x60, Rgb(255, 255, 255)), Pos(0, 600), 1u << 16 | 1});
    EXPECT_NE(Px(0, 88), 0);
}

TEST_F(SoftwareRaster, DisplaySizeScalesX) {
    EXPECT_EQ(Software_SetDisplaySize(0, 2), -1);
    EXPECT_EQ(Software_SetDisplaySize(2, 0), -1);
    EXPECT_EQ(Software_SetDisplaySize(2, 1), 0);
    Push({Cmd(0x60, Rgb(255, 255, 255)), Pos(100, 0), 1u << 16 | 40});
    auto drawn = Drawn();
    EXPECT_EQ(drawn.size(), 20u);
    EXPECT_EQ(drawn.begin()->first, 50);
    EXPECT_EQ(Software_SetDisplaySize(1, 1), 0);
}

TEST_F(SoftwareRaster, Lines) {
    // A horizontal line of 10 pixels.
    EXPECT_EQ(Push({Cmd(0x40, Rgb(255, 255, 255)), Pos(0, 0), Pos(9, 0)}), 3);
    EXPECT_EQ(Drawn().size(), 10u);
    // Both directions of a diagonal give the same pixels; n + 1 of them.
    struct Seg {
        int x0, y0, x1, y1;
        size_t pixels;
    } segs[] = {
        {10, 10, 20, 15, 11}, {20, 15, 10, 10, 11}, {5, 40, 5, 30, 11}, {0, 100, 1023, 101, 1024},
        {0, 100, 1024, 101, 0}, {0, 0, 3, 511, 512}, {0, 0, 3, 512, 0}, {7, 7, 7, 7, 1},
    };
    for (const Seg &s : segs) {
        Fill(0);
        Push({Cmd(0x40, Rgb(255, 255, 255)), Pos(s.x0, s.y0), Pos(s.x1, s.y1)});
        EXPECT_EQ(Drawn().size(), s.pixels) << s.x0 << "," << s.y0 << "-" << s.x1 << "," << s.y1;
    }
    Fill(0);
    Push({Cmd(0x40, Rgb(255, 255, 255)), Pos(10, 10), Pos(20, 15)});
    auto a = Drawn();
    Fill(0);
    Push({Cmd(0x40, Rgb(255, 255, 255)), Pos(20, 15), Pos(10, 10)});
    EXPECT_EQ(a, Drawn());
    EXPECT_TRUE(a.count({10, 10}) && a.count({20, 15}));

    // A zero-length shaded segment is one pixel in the first vertex's colour.
    Fill(0);
    Push({Cmd(0x50, Rgb(255, 0, 0)), Pos(30, 30), Rgb(0, 0, 255), Pos(30, 30)});
    EXPECT_EQ(Px(30, 30), P15(31, 0, 0));
    // A shaded line steps its colour from end to end.
    Fill(0);
    Push({Cmd(0x50, Rgb(0, 0, 0)), Pos(0, 50), Rgb(248, 0, 0), Pos(31, 50)});
    EXPECT_EQ(Px(0, 50), P15(0, 0, 0));
    EXPECT_EQ(Px(31, 50), P15(31, 0, 0));
    // Lines clip to the draw area and dither with E1 bit 9.
    Fill(0);
    Software_SetDrawAreaTopLeft(5, 0);
    Software_SetDrawAreaBottomRight(8, 511);
    Push({Cmd(0x40, Rgb(255, 255, 255)), Pos(0, 0), Pos(20, 0)});
    EXPECT_EQ(Drawn().size(), 4u);
    Software_Reset();
    Software_SetTexPage(0x200);
    Fill(0);
    Push({Cmd(0x40, Rgb(100, 100, 100)), Pos(0, 0), Pos(3, 0)});
    EXPECT_EQ(Px(0, 0), P15(12, 12, 12));  // (100 - 4) >> 3
    EXPECT_EQ(Px(3, 0), P15(12, 12, 12));  // (100 + 1) >> 3
    EXPECT_EQ(Px(2, 0), P15(12, 12, 12));  // 97 >> 3
    Push({Cmd(0x40, Rgb(99, 99, 99)), Pos(0, 1), Pos(3, 1)});
    EXPECT_EQ(Px(0, 1), P15(12, 12, 12));  // (99 + 2) >> 3 at row 1, column 0
    EXPECT_EQ(Px(1, 1), P15(12, 12, 12));  // 97
    EXPECT_EQ(Px(3, 1), P15(12, 12, 12));  // 98
    Push({Cmd(0x40, Rgb(101, 101, 101)), Pos(0, 2), Pos(3, 2)});
    EXPECT_EQ(Px(2, 2), P15(12, 12, 12));  // 97
    EXPECT_EQ(Px(0, 3), 0);
    Push({Cmd(0x40, Rgb(102, 102, 102)), Pos(0, 3), Pos(3, 3)});
    EXPECT_EQ(Px(0, 3), P15(13, 13, 13));  // 105
}

TEST_F(SoftwareRaster, PolylineTerminatorsAndItemCounts) {
    const uint32_t T = 0x55555555;
    struct Case {
        std::vector<uint32_t> words;
        int32_t used;
        size_t pixels;
    } cases[] = {
        // Flat: a terminator at item 3 is not looked for yet: it is a third
        // vertex at (-683, -683), too far for either segment to it to draw,
        // and the packet's length ends the list.
        {{Cmd(0x48, 0xFFFFFF), Pos(0, 0), Pos(9, 0), T, Pos(9, 9)}, 5, 10},
        // Flat: A, B, C, terminator at item 4.
        {{Cmd(0x48, 0xFFFFFF), Pos(0, 0), Pos(9, 0), Pos(9, 9), T}, 5, 19},
        // Flat: a terminator-looking first or second vertex is a vertex.
        {{Cmd(0x48, 0xFFFFFF), Pos(0, 0), 0x50005000, Pos(9, 0), T}, 5, 0},
        // Shaded: A, B, terminator at item 4 (third colour position).
        {{Cmd(0x58, 0xFFFFFF), Pos(0, 0), 0xFFFFFF, Pos(9, 0), T}, 5, 10},
        // Shaded without a terminator: the packet's length ends it.
        {{Cmd(0x58, 0xFFFFFF), Pos(0, 0), 0xFFFFFF, Pos(9, 0), 0xFFFFFF, Pos(9, 9)}, 6, 19},
        // A half vertex at the end is not drawn.
        {{Cmd(0x58, 0xFFFFFF), Pos(0, 0), 0xFFFFFF, Pos(9, 0), 0xFFFFFF}, 5, 10},
        // Too short for any segment.
        {{Cmd(0x48, 0xFFFFFF), Pos(0, 0)}, 2, 0},
        {{Cmd(0x40, 0xFFFFFF), Pos(0, 0)}, 2, 0},
        {{Cmd(0x50, 0xFFFFFF), Pos(0, 0), 0xFFFFFF}, 3, 0},
        // A long segment inside a polyline is skipped, the others drawn.
        {{Cmd(0x48, 0xFFFFFF), Pos(-100, 5), Pos(1000, 5), Pos(1000, 14), T}, 5, 10},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        Fill(0);
        EXPECT_EQ(PushV(cases[i].words), cases[i].used) << "case " << i;
        if (i != 2) {
            EXPECT_EQ(Drawn().size(), cases[i].pixels) << "case " << i;
        }
    }
}

TEST_F(SoftwareRaster, PacketLengthsAndShortPackets) {
    struct Case {
        uint32_t cmd;
        int32_t need;
    } cases[] = {
        {0x20, 4}, {0x22, 4}, {0x24, 7}, {0x28, 5}, {0x2C, 9}, {0x30, 6},  {0x34, 9},
        {0x38, 8}, {0x3C, 12}, {0x3E, 12}, {0x40, 3}, {0x50, 4}, {0x60, 3}, {0x64, 4},
        {0x68, 2}, {0x6C, 3}, {0x70, 2}, {0x74, 3}, {0x78, 2}, {0x7C, 3}, {0x7F, 3},
    };
    for (const Case &c : cases) {
        std::vector<uint64_t> items(20, Pos(0, 0));
        items[0] = Cmd(c.cmd, 0);
        EXPECT_EQ(Software_PushPrim(items.data(), 20), c.need) << std::hex << c.cmd;
        for (int32_t n = 1; n < c.need; n++)
            EXPECT_EQ(Software_PushPrim(items.data(), n), n) << std::hex << c.cmd << " short " << n;
    }
    Fill(0);
    std::vector<uint64_t> tri = {Cmd(0x20, 0xFFFFFF), Pos(0, 0), Pos(10, 0)};
    EXPECT_EQ(Software_PushPrim(tri.data(), 3), 3);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(Software_PushPrim(tri.data(), 0), 0);
    EXPECT_EQ(Software_PushPrim(nullptr, 5), 0);
    // Not a primitive: one item, with the warning.
    static std::vector<std::string> lines;
    lines.clear();
    SDL_SetLogOutputFunction([](void *, int, SDL_LogPriority, const char *m) { lines.push_back(m); }, nullptr);
    std::vector<uint64_t> bad = {0x10000000, 0, 0};
    EXPECT_EQ(Software_PushPrim(bad.data(), 3), 1);
    SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[W]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("[Software_PushPrim] unsupported GP0 primitive 10"), std::string::npos) << lines[0];
    // A rectangle of height 0 draws nothing.
    EXPECT_EQ(Push({Cmd(0x60, 0xFFFFFF), Pos(0, 0), 0 << 16 | 10}), 3);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(Software_Query(), 0);
}

TEST_F(SoftwareRaster, Transfers) {
    // Every 16-bit value survives a load and a store.
    std::vector<uint16_t> all(65536), back(65536);
    for (int i = 0; i < 65536; i++)
        all[i] = (uint16_t)i;
    RECT r = {0, 0, 256, 256};
    Software_LoadImage(&r, all.data());
    Software_StoreImage(&r, back.data());
    EXPECT_EQ(all, back);

    // Loads wrap at column 1024 and row 512.
    Fill(0);
    Load(1020, 510, 8, 4, std::vector<uint16_t>(32, 0x1234));
    EXPECT_EQ(Px(1023, 511), 0x1234);
    EXPECT_EQ(Px(0, 0), 0x1234);
    EXPECT_EQ(Px(3, 1), 0x1234);
    EXPECT_EQ(Px(4, 1), 0);
    EXPECT_EQ(Drawn().size(), 32u);

    // Stores outside the VRAM read 0.
    std::vector<uint16_t> out(4, 0xFFFF);
    RECT edge = {1022, 0, 4, 1};
    Software_StoreImage(&edge, out.data());
    EXPECT_EQ(out, (std::vector<uint16_t>{0x1234, 0x1234, 0, 0}));

    // A move one row down over itself repeats the top source row.
    Fill(0);
    for (int y = 0; y < 4; y++)
        Px(0, 100 + y) = (uint16_t)(y + 1);
    RECT src = {0, 100, 1, 4};
    Software_MoveImage(&src, 0, 101);
    for (int y = 0; y < 5; y++)
        EXPECT_EQ(Px(0, 100 + y), 1) << y;
    // Moves wrap at the VRAM edges.
    Px(1023, 511) = 77;
    Px(0, 0) = 55;
    RECT corner = {1023, 511, 2, 2};
    Software_MoveImage(&corner, 500, 200);
    EXPECT_EQ(Px(500, 200), 77);
    EXPECT_EQ(Px(501, 201), 55);
    // A move to its own place with set-mask sets bit 15.
    Software_SetMaskBits(1, 0);
    RECT same = {0, 100, 1, 1};
    Software_MoveImage(&same, 0, 100);
    EXPECT_EQ(Px(0, 100), 0x8001);
    Software_SetMaskBits(0, 0);

    // Fills take the top five bits and are cut at the edges.
    Fill(0x7FFF);
    RECT f = {1016, 508, 100, 100};
    Software_ClearImage(&f, 0x07, 0xFF, 0x08);
    EXPECT_EQ(Px(1023, 511), P15(0, 31, 1));
    EXPECT_EQ(Px(0, 0), 0x7FFF);
    EXPECT_EQ(Drawn(0x7FFF).size(), 8u * 4u);
    RECT neg = {-10, -10, 20, 20};
    Software_ClearImage(&neg, 0, 0, 0);
    EXPECT_EQ(Drawn(0x7FFF).size(), 32u + 100u);
}

TEST_F(SoftwareRaster, VramReplaceAndReset) {
    std::vector<uint16_t> picture(1024 * 512);
    for (size_t i = 0; i < picture.size(); i++)
        picture[i] = (uint16_t)(i * 2654435761u >> 7);
    Software_SetVram(picture.data());
    EXPECT_EQ(memcmp(Software_GetVram(), picture.data(), picture.size() * 2), 0);
    Software_SetDrawAreaTopLeft(100, 100);
    Software_SetDrawOffset(50, 50);
    Software_SetMaskBits(1, 1);
    Software_SetTextureWindow(3, 3, 1, 1);
    Software_SetTexPage(0x3FF);
    Software_Reset();
    Fill(0);
    Push({Cmd(0x60, Rgb(255, 255, 255)), Pos(0, 0), 2u << 16 | 2});
    EXPECT_EQ(Px(0, 0), P15(31, 31, 31));  // area, offset and mask bits back
    EXPECT_EQ(SoftwareBackendTable.push_prim, &Software_PushPrim);
    EXPECT_EQ(SoftwareBackendTable.query(), 0);
}

} // namespace
