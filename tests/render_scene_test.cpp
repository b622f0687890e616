// Scenes through the GPU command stream into the CPU rasterizer, compared
// with their reference pictures, and the render harness's own pieces.
//
// Scene files live in tests/scenes as NAME.scene with the reference picture
// NAME.png beside them. On a mismatch the test writes NAME.got.png,
// NAME.got.raw and NAME.diff.png into render_out/ under the working folder
// and names the first differing pixels. KV_UPDATE_REFERENCES=1 writes the
// references instead.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cpu_renderer.h"
#include "nubo/libgpu_backend.h"
#include "platform/sdl3_software.h"
#include "render_harness.h"
#include "test_util.h"

using namespace kvrender;

namespace {

std::string SceneDir() {
    return std::string(KV_SOURCE_DIR) + "/tests/scenes";
}

// Returns the names without ".scene", sorted because readdir promises no order. A file called just
// ".scene" is left out by the length check. A missing folder gives an empty list, which the
// reference test reports through its minimum count.
std::vector<std::string> SceneFiles() {
    std::vector<std::string> names;
    DIR *d = opendir(SceneDir().c_str());
    if (!d)
        return names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 6 && n.compare(n.size() - 6, 6, ".scene") == 0)
            names.push_back(n.substr(0, n.size() - 6));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Packs x into the low and y into the high half of a word, 11 bits each, so Pos(5, 3) is
// 00030005h. Negative values keep their low 11 bits in two's complement. Fill and copy corners use
// the same layout and are built with it too.
uint32_t Pos(int x, int y) {
    return (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16;
}

TEST(RenderHarness, ParsesScenesAndReportsErrors) {
    Scene s;
    std::string err;
    // Covers a continued block with a comment after its second half, and a blank line between
    // steps. The two gp0 lines must join into a single step, so three steps are expected.
    ASSERT_TRUE(ParseScene("# a comment\n"
                           "gp0 E1000200 \\\n   E5000000  # continued\n"
                           "\n"
                           "gp1 03000000\n"
                           "load 4 5 3 2 1 7FFF\n",
                           &s, &err))
        << err;
    ASSERT_EQ(s.steps.size(), 3u);
    EXPECT_EQ(s.steps[0].words, (std::vector<uint32_t>{0xE1000200, 0xE5000000}));
    EXPECT_EQ(s.steps[1].kind, SceneStep::GP1);
    // Six pixels from a pattern of two values: the repetition runs on across the row end, so the
    // second row of three starts with 7FFF.
    EXPECT_EQ(s.steps[2].pixels, (std::vector<uint16_t>{1, 0x7FFF, 1, 0x7FFF, 1, 0x7FFF}));
    EXPECT_EQ(s.steps[2].rect.x, 4);
    EXPECT_EQ(s.steps[0].tag_kind, SceneStep::NO_TAG);

    // Frames, tags (as given, or the game's from identity and part) and flags.
    Scene f;
    // Gives tag and flags in both orders, since either may come first. The final gp0 has neither
    // and shows that nothing carries over from the block before it.
    ASSERT_TRUE(ParseScene("gp0 1\nframe\ntag FEDCBA9876543210\nflags 6\ngp0 2\nflags 1\ntag 0 12\ngp0 3\ngp0 4\n",
                           &f, &err))
        << err;
    ASSERT_EQ(f.steps.size(), 5u);
    EXPECT_EQ(f.steps[1].kind, SceneStep::FRAME);
    EXPECT_EQ(f.steps[2].tag_kind, SceneStep::TAG);
    EXPECT_EQ(f.steps[2].tag, 0xFEDCBA9876543210ull);
    EXPECT_EQ(f.steps[2].flags, 6);
    EXPECT_EQ(f.steps[3].tag_kind, SceneStep::GAME_TAG);
    // Identity 0 is allowed because a part follows it; the same 0 alone is an error in the table
    // below.
    EXPECT_EQ(f.steps[3].tag, 0u);
    EXPECT_EQ(f.steps[3].part, 0x12u);
    EXPECT_EQ(f.steps[3].flags, 1);
    EXPECT_EQ(f.steps[4].tag_kind, SceneStep::NO_TAG) << "a tag is for one block";
    EXPECT_EQ(f.steps[4].flags, 0);

    // Each text breaks one rule, and the full message is compared, line number included. Changing
    // the wording in ParseScene means changing it here as well.
    struct Bad {
        const char *text;
        const char *error;
    } bad[] = {
        {"gp0\n", "line 1: gp0 without words"},
        {"\ngp0 12345678 XYZ\n", "line 2: bad word 'XYZ'"},
        {"gp1 1 2\n", "line 1: gp1 takes one word"},
        {"load 0 0 0 4 1\n", "line 1: load size out of range"},
        {"load 0 0 2 2 10000\n", "line 1: bad pixel '10000'"},
        {"load 0 0 2\n", "line 1: load takes x y w h and pixel values"},
        {"draw 1\n", "line 1: unknown step 'draw'"},
        {"gp0 1 \\\n", "line 1: continued line at the end"},
        {"frame 2\n", "line 1: frame takes nothing"},
        {"tag\n", "line 1: tag takes a tag, or an identity and a part, once per block"},
        {"tag 1 2 3\n", "line 1: tag takes a tag, or an identity and a part, once per block"},
        {"tag 1\ntag 2\ngp0 0\n", "line 2: tag takes a tag, or an identity and a part, once per block"},
        {"tag 0\n", "line 1: tag 0 names no primitive"},
        {"tag 1FFFFFFFFFFFFFFFF\n", "line 1: bad tag number '1FFFFFFFFFFFFFFFF'"},
        {"tag 1 100000000\n", "line 1: bad tag number '100000000'"},
        {"tag -1\n", "line 1: bad tag number '-1'"},
        {"flags 2\ngp0 0\n", "line 2: flags without a tag"},
        {"flags\n", "line 1: flags takes one hex word, once per block"},
        {"tag 5\nframe\ngp0 0\n", "line 2: a tag or flags line must precede a gp0 block"},
        {"gp0 0\ntag 5\n", "line 2: a tag or flags line without its gp0 block"},
    };
    for (const Bad &b : bad) {
        // A fresh scene for each text, because ParseScene appends to the one it gets and keeps the
        // steps read before the error.
        Scene t;
        EXPECT_FALSE(ParseScene(b.text, &t, &err)) << b.text;
        EXPECT_EQ(err, b.error);
    }
}

TEST(RenderHarness, PicturesKeepEveryPixelValue) {
    std::vector<uint16_t> vram(VRAM_PIXELS);
    // 7919 is odd, so multiplying by it modulo 65536 reaches each 16-bit value once per 65536
    // pixels. VRAM has 524288 pixels, so every colour with either mask bit occurs eight times and
    // the round trip covers them all.
    for (int i = 0; i < VRAM_PIXELS; i++)
        vram[i] = (uint16_t)((uint32_t)i * 7919u);
    kvtest::TempDir dir("kvrender");
    std::vector<uint16_t> back;
    ASSERT_TRUE(WriteVramPng(dir.file("v.png"), vram.data()));
    int w = 0, h = 0;
    ASSERT_TRUE(ReadVramPng(dir.file("v.png"), &back, &w, &h));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 512);
    EXPECT_EQ(back, vram);
    // Emptied so that the comparison below cannot pass on pixels left from the PNG.
    back.clear();
    ASSERT_TRUE(WriteVramRaw(dir.file("v.raw"), vram.data()));
    ASSERT_TRUE(ReadVramRaw(dir.file("v.raw"), &back));
    EXPECT_EQ(back, vram);
    EXPECT_FALSE(ReadVramRaw(dir.file("missing.raw"), &back));
    // Three bytes are far from a whole VRAM, and the reader accepts nothing but the exact size.
    ASSERT_TRUE(kvtest::WriteFile(dir.file("short.raw"), "abc"));
    EXPECT_FALSE(ReadVramRaw(dir.file("short.raw"), &back));
}

TEST(RenderHarness, DiffNamesTheDifferingPixels) {
    std::vector<uint16_t> a(VRAM_PIXELS, 0x1234), b = a;
    // One pixel differs in colour and one in the mask bit alone, to reach both marking colours of
    // the diff image. They lie in different rows, so the expected text also fixes the row order of
    // the list.
    b[5 * 1024 + 7] = 0x1235;
    b[300 * 1024 + 1000] = 0x9234;  // mask bit only
    kvtest::TempDir dir("kvrender");
    // Equal pictures must not leave a diff image behind, even when a path is given.
    DiffReport same = CompareVram(a.data(), a.data(), dir.file("none.png"));
    EXPECT_EQ(same.count, 0);
    EXPECT_FALSE(kvtest::FileExists(dir.file("none.png")));
    DiffReport r = CompareVram(a.data(), b.data(), dir.file("diff.png"));
    EXPECT_EQ(r.count, 2);
    ASSERT_EQ(r.first.size(), 2u);
    EXPECT_EQ(r.first[0].x, 7);
    EXPECT_EQ(r.first[0].y, 5);
    EXPECT_EQ(r.Describe(), "2 pixel(s) differ: (7,5) got 1234 want 1235; (1000,300) got 1234 want 9234");
    std::vector<uint16_t> diff;
    ASSERT_TRUE(ReadVramPng(dir.file("diff.png"), &diff));
    // The diff image has no alpha channel, so ReadVramPng sets bit 15 everywhere; the mask removes
    // it before the colour is compared. Red 255 reduces to 31 in the low five bits.
    EXPECT_EQ(diff[5 * 1024 + 7] & 0x7FFF, 31);                 // red
    EXPECT_EQ(diff[300 * 1024 + 1000] & 0x7FFF, 31 | 31 << 5);  // yellow
}

// A scene as a C++ table: the same VRAM through the command stream and
// straight into the rasterizer.
TEST(RenderScene, TableSceneThroughTheCommandStream) {
    Scene s;
    // The steps build on each other. The uploads come before the sprite that reads them, and the
    // copy comes after the drawing it duplicates. The GP1 reset drops the drawing area, which ends
    // at (90, 90), and the offset (4, 4); without it the last dot at (300, 300) would be clipped.
    s.Load(0, 256, 16, 1, {0, 0x001F, 0x03E0, 0x7C00})  // CLUT
        .Load(64, 256, 4, 16, {0x3210, 0x0123})          // 4-bit texels 0..3
        .Gp0({0x02204060, Pos(5, 3), 100 << 16 | 40})     // fill 48 x 100 at x 0
        .Gp0({0xE1000000 | 0x11, 0xE3000000 | 2 | 2 << 10, 0xE4000000 | 90 | 90 << 10, 0xE5000000 | 4 | 4 << 11})
        .Gp0({0x30FF0000, Pos(0, 0), 0x0000FF00, Pos(60, 10), 0x000000FF, Pos(10, 70)})
        .Gp0({0x7D000000, Pos(50, 50), 0x40000000u | 0 << 8 | 0})  // 16x16 sprite, CLUT (0, 256)
        .Gp0({0x50FFFFFF, Pos(0, 80), 0x00000000, Pos(80, 82)})
        .Gp0({0x80000000, Pos(0, 0), Pos(200, 0), 40 << 16 | 40})
        .Gp1(0x00000000)
        .Gp0({0x68FFFFFF, Pos(300, 300)});
    // Each run starts by resetting the rasterizer, so the two pictures depend on the scene and the
    // sink alone.
    std::vector<uint16_t> direct = RunScene(s, kDirectSink);
    std::vector<uint16_t> stream = RunScene(s, kStreamSink);
    DiffReport r = CompareVram(stream.data(), direct.data());
    EXPECT_EQ(r.count, 0) << r.Describe();
    // Spot checks: the fill rounded x down to 0 and its width up to 48,
    // the sprite's texels, the copy and the draw after the reset.
    EXPECT_EQ(stream[3 * 1024 + 0], (0x60 >> 3) | (0x40 >> 3) << 5 | (0x20 >> 3) << 10);
    // The width 40 becomes (40 + 15) & ~15 = 48, so column 47 is the last one filled and 48 is
    // untouched. Row 3 is the fill's first row and lies above the triangle, whose top is at y 4
    // with the offset.
    EXPECT_EQ(stream[3 * 1024 + 47], stream[3 * 1024 + 0]);
    EXPECT_NE(stream[3 * 1024 + 48], stream[3 * 1024 + 0]);
    // The sprite at (50, 50) lands at (54, 54) through the offset. The texel word 3210 is read
    // from its low digit up, so columns 0, 1, 2 hold indexes 0, 1, 2: column 1 shows CLUT entry 1,
    // red, and column 2 entry 2, green.
    EXPECT_EQ(stream[(50 + 4) * 1024 + 54 + 1], 0x001F);
    EXPECT_EQ(stream[(50 + 4) * 1024 + 54 + 2], 0x03E0);
    // The copy moves 40 x 40 pixels from (0, 0) to (200, 0), so (10, 10) must reappear at (210,
    // 10).
    EXPECT_EQ(stream[10 * 1024 + 210], stream[10 * 1024 + 10]);
    EXPECT_EQ(stream[300 * 1024 + 300], 0x7FFF);
}

// Single GP0 words queued one by one draw when the queue is flushed.
TEST(RenderScene, WordsWrittenOneByOneDrawAtTheFlush) {
    // Only the rasterizer is set up here, not the command queue, so the test relies on the queue
    // being empty when it starts.
    Software_Init();
    // A draw mode word, the offset (10, 20), a shaded triangle of six words and a semi-transparent
    // dot of two. With the offset the triangle's green corner falls on (10, 20) and the dot on
    // (110, 120), the two pixels checked below.
    const uint32_t words[] = {0xE1000200, 0xE5000000 | 10 | 20 << 11, 0x3000FF00, Pos(0, 0), 0x00FF0000,
                              Pos(30, 0),  0x000000FF, Pos(0, 30), 0x6A0000F8, Pos(100, 100)};
    for (uint32_t w : words)
        Nubo_GpuWriteGP0(w);
    // Points at the rasterizer's live VRAM, not at a copy, so the same pointer shows the pixels
    // before and after the flush.
    uint16_t *vram = Software_GetVram();
    EXPECT_EQ(vram[20 * 1024 + 10], 0);  // nothing before the flush
    GPU_ExeQue();
    EXPECT_EQ(vram[20 * 1024 + 10] & 0x7FFF, 31 << 5 | 0);  // shaded triangle at the offset
    EXPECT_EQ(vram[120 * 1024 + 110], 31 >> 1);              // 1x1 semi rectangle over black: (0 + 31) / 2
    // The flush must also empty the queue, or these words would still be waiting when something
    // else is queued.
    EXPECT_EQ(GetGpuQueue()->count, 0);
}

// Pixels of the scene files worked out by hand from the drawing rules, so
// that a reference rewritten by a faulty change cannot pass.
struct KeyPixel {
    // The scene file's name without ".scene"; rows are matched to the files by this text.
    const char *scene;
    int x, y;
    // All 16 bits are compared, so the mask bit counts: FC00 is full blue with bit 15 set, while
    // 7C00 would fail.
    uint16_t value;
    const char *why;
};
// Values are red | green << 5 | blue << 10, with red in the low byte of a command's colour. For
// 64C8FF the bytes shifted right by 3 give red 31, green 25, blue 12, and 1F + 320 + 3000 = 333F.
// Many rows come in pairs, one pixel just inside a shape and one just outside, which pins its edge
// to the exact column. A new scene file needs at least five rows here, or the reference test
// fails.
const KeyPixel kKeyPixels[] = {
    // lines: colour 64C8FF = (31, 25, 12) -> 333F; the star's horizontal lines include both ends.
    {"lines", 10, 80, 0x333F, "left end of the line from (80, 80) to (10, 80)"},
    {"lines", 9, 80, 0x0000, "left of it: the black fill"},
    {"lines", 150, 80, 0x333F, "right end of the line to (150, 80)"},
    {"lines", 151, 80, 0x0000, "right of it"},
    // Semi-transparent red (5, 150)-(155, 210), mode 0: y = 150.5 + 0.4 k at x = 5 + k.
    {"lines", 28, 159, 0x000F, "k = 23 over black: (0 + 31) / 2 = 15"},
    {"lines", 29, 160, 0x2117, "k = 24 over the grey bar (16, 16, 16): (23, 8, 8)"},
    {"lines", 155, 210, 0x000F, "the last point over black"},
    // state: green fill 004000 -> 0100.
    {"state", 0, 0, 0x7FFF, "the dot after the GP1 reset: offset 0, whole area"},
    {"state", 100, 0, 0x0100, "not at the offset set before the reset"},
    {"state", 130, 10, 0x03FF, "yellow sprite at the drawing area's top left (offset -20, -5)"},
    {"state", 129, 10, 0x0100, "left of the drawing area"},
    {"state", 179, 39, 0x03FF, "the sprite's last column and row"},
    {"state", 180, 39, 0x0100, "right of the sprite"},
    {"state", 20, 125, 0xFC00, "blue bar with the set mask bit, kept under the check-mask rectangle"},
    {"state", 15, 125, 0x021F, "the check-mask rectangle beside it"},
    {"state", 130, 125, 0xFC00, "the bar right of the rectangle"},
    {"state", 128, 170, 0x7C1F, "fill at x 133 starts at 128"},
    {"state", 127, 170, 0x0100, "left of the fill"},
    {"state", 159, 189, 0x7C1F, "width 20 rounded up to 32"},
    {"state", 160, 189, 0x0100, "right of the fill"},
    {"state", 15, 7, 0x7FE0, "fill from (1008, 500) wrapped to the top left corner"},
    {"state", 16, 7, 0x0100, "right of the wrapped part"},
    {"state", 1023, 511, 0x7FE0, "the fill's part at the bottom right corner"},
    {"state", 1007, 511, 0x0000, "left of the fill, outside the green background"},
    // textures: background 282828 -> 14A5; the 4-bit page's texel at (u, v) is (u + v) & 15.
    {"textures", 11, 10, 0x17A2, "raw 8 x 8 sprite: texel 1"},
    {"textures", 17, 17, 0x187C, "its last pixel: texel 14"},
    {"textures", 10, 10, 0x14A5, "texel 0 is transparent"},
    {"textures", 18, 10, 0x14A5, "right of the sprite"},
    {"textures", 111, 10, 0x09C1, "17A2 = (2, 29, 5) modulated by 64: (1, 14, 2)"},
    {"textures", 131, 10, 0x27E3, "17A2 modulated by 255: (3, 31 since 29 x 255 > 4095, 9)"},
    {"textures", 151, 10, 0x17A2, "semi-transparent sprite: a texel without bit 15 is drawn as it is"},
    {"textures", 165, 10, 0xFFFF, "texel FFFF adds to the background (mode 1), keeping bit 15"},
    {"textures", 11, 130, 0x7801, "texture window: texel (449, 0)"},
    {"textures", 27, 130, 0x7801, "u 17 & ~16 = 1: the window repeats"},
    {"textures", 26, 130, 0x14A5, "u 16 & ~16 = 0: texel 0000, transparent"},
    {"textures", 11, 146, 0x7801, "v 16 & ~16 = 0"},
    {"textures", 1023, 130, 0x480D, "rectangle at x 1010: its column 13 is the last"},
    {"textures", 5, 130, 0x14A5, "the columns past 1023 do not wrap"},
    // triangles: stripes of grey 0x20 steps -> (4, 4, 4), (8, 8, 8), (16, 16, 16), (24, 24, 24) under the
    // four quads of colour 2864C8 = (25, 12, 5).
    {"triangles", 50, 200, 0x110E, "mode 0 over (4, 4, 4): (14, 8, 4)"},
    {"triangles", 79, 200, 0x110E, "the quad's last column (its right edge is x 80)"},
    {"triangles", 80, 200, 0x2108, "right of it: the stripe (8, 8, 8)"},
    {"triangles", 100, 200, 0x369F, "mode 1 over (8, 8, 8): (31, 20, 13)"},
    {"triangles", 170, 200, 0x2C80, "mode 2 over (16, 16, 16): (0, 4, 11)"},
    {"triangles", 250, 200, 0x677E, "mode 3 over (24, 24, 24): (30, 27, 25)"},
    {"triangles", 25, 20, 0x001F, "inside the red flat triangle (10, 10) (60, 12) (20, 50)"},
    {"triangles", 319, 239, 0x739C, "the last stripe's corner"},
    {"triangles", 320, 239, 0x0000, "right of the fills"},
};

TEST(RenderScene, SceneFilesMatchTheirReferences) {
    std::vector<std::string> names = SceneFiles();
    // An empty or wrong folder would otherwise let the test pass without checking a single scene.
    ASSERT_GE(names.size(), 4u) << "no scenes in " << SceneDir();
    const char *update = getenv("KV_UPDATE_REFERENCES");
    // Only the exact value 1 switches to writing; any other setting compares as usual.
    bool updating = update && strcmp(update, "1") == 0;
    // The result is not looked at because the folder may be left from an earlier run.
    mkdir("render_out", 0755);
    for (const std::string &name : names) {
        // Adds the scene's name to failure messages from inside the loop, since many checks do not
        // mention it.
        SCOPED_TRACE(name);
        Scene scene;
        std::string err;
        ASSERT_TRUE(LoadSceneFile(SceneDir() + "/" + name + ".scene", &scene, &err)) << err;
        // The picture from the command stream is the one checked and stored. The direct run gives
        // a second decoding of the same words, so a difference between the two points at the
        // decoding and not at the drawing rules.
        std::vector<uint16_t> got = RunScene(scene, kStreamSink);
        std::vector<uint16_t> direct = RunScene(scene, kDirectSink);
        DiffReport paths = CompareVram(got.data(), direct.data());
        EXPECT_EQ(paths.count, 0) << "command stream and direct decoding differ: " << paths.Describe();
        int keys = 0;
        // Runs in update mode too and before the reference is written. EXPECT does not stop the
        // loop, so the new picture is still stored, but the run is reported as failed if a
        // hand-computed pixel is wrong.
        for (const KeyPixel &k : kKeyPixels) {
            if (name != k.scene)
                continue;
            ++keys;
            EXPECT_EQ(got[(size_t)k.y * 1024 + k.x], k.value) << "(" << k.x << ", " << k.y << "): " << k.why;
        }
        EXPECT_GE(keys, 5) << "every scene has pixels worked out by hand";

        std::string ref = SceneDir() + "/" + name + ".png";
        if (updating) {
            ASSERT_TRUE(WriteVramPng(ref, got.data()));
            // The reference was just made from this picture, so comparing them would prove
            // nothing.
            continue;
        }
        std::vector<uint16_t> want;
        ASSERT_TRUE(ReadVramPng(ref, &want)) << "missing reference " << ref;
        // CompareVram reads a whole VRAM from both pointers, so a reference of another size has to
        // stop the test before that call.
        ASSERT_EQ(want.size(), got.size());
        std::string out = "render_out/" + name;
        // The diff image is written by this call, and only if some pixel differs; the two pictures
        // below follow the same condition. Matching scenes write no files, but those from an
        // earlier failure are not removed.
        DiffReport r = CompareVram(got.data(), want.data(), out + ".diff.png");
        if (r.count) {
            WriteVramPng(out + ".got.png", got.data());
            WriteVramRaw(out + ".got.raw", got.data());
        }
        EXPECT_EQ(r.count, 0) << r.Describe() << " (pictures in render_out/)";
    }
}

} // namespace
