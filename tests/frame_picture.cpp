// The frame-to-picture check and the synthetic texture pages (see the header).
#include "frame_picture.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/sdl3_software.h"
#include "render_harness.h"

namespace kvpicture {

namespace {

// Both the width and the height of a page in texels; its width in VRAM pixels is this divided by
// TexelsPerPixel.
enum {
    PAGE_TEXELS = 256,
};

std::string ReferenceDir() {
    return std::string(KV_SOURCE_DIR) + "/tests/scenes/game";
}

// Texels per VRAM pixel of a depth.
int TexelsPerPixel(Depth depth) {
    return depth == DEPTH_4 ? 4 : depth == DEPTH_8 ? 2 : 1;
}

// Only the low bits count, so the pattern repeats every 4 texels at 4 bits and every 16 at 8 bits;
// a coordinate wrong by a whole period doesn't show.
uint16_t Index(Depth depth, int u, int v) {
    if (depth == DEPTH_4) return (uint16_t)((u & 3) | (v & 3) << 2);
    return (uint16_t)((u & 15) | (v & 15) << 4);
}

// Blue is 15 at 4 bits and 31 at 8 bits, so a texel read at the wrong one of these depths shows
// too.
uint16_t ClutColour(Depth depth, int i) {
    if (depth == DEPTH_4) return (uint16_t)(0x8000 | i << 1 | 0x3C00);
    return (uint16_t)(0x8000 | (i & 15) << 1 | (i >> 4) << 6 | 0x7C00);
}

} // namespace

uint16_t SyntheticTexel(Depth depth, int u, int v) {
    u &= 255;
    v &= 255;
    // Blue takes the top three bits of u and bits 5 and 6 of v. Bit 7 of v has no room, so rows 72
    // and 200 look the same.
    if (depth == DEPTH_15)
        return (uint16_t)(0x8000 | (u & 31) | (v & 31) << 5 | ((u >> 5) | ((v >> 5) & 3) << 3) << 10);
    return ClutColour(depth, Index(depth, u, v));
}

Upload SyntheticPage(Depth depth, int x, int y, int rows) {
    const int per = TexelsPerPixel(depth);
    const int w = PAGE_TEXELS / per;
    Upload up;
    up.rect = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)rows};
    up.pixels.resize((size_t)w * (size_t)rows);
    for (int v = 0; v < rows; v++) {
        for (int px = 0; px < w; px++) {
            uint16_t word = 0;
            // The leftmost texel goes into the lowest bits: the first word of row 0 is 0x3210 at 4
            // bits and 0x0100 at 8 bits. At 15 bits the loop runs once and stores the colour
            // itself.
            for (int k = 0; k < per; k++) {
                const int u = px * per + k;
                if (depth == DEPTH_15)
                    word = SyntheticTexel(depth, u, v);
                else
                    word |= (uint16_t)(Index(depth, u, v) << (k * (16 / per)));
            }
            up.pixels[(size_t)v * (size_t)w + (size_t)px] = word;
        }
    }
    return up;
}

Upload SyntheticClut(Depth depth, int x, int y) {
    const int n = depth == DEPTH_4 ? 16 : 256;
    Upload up;
    up.rect = {(int16_t)x, (int16_t)y, (int16_t)n, 1};
    for (int i = 0; i < n; i++) up.pixels.push_back(ClutColour(depth, i));
    return up;
}

// x counts in steps of 64 and y in steps of 256; lower bits are dropped. An 8-bit page at (768, 0)
// gives 1 << 7 | 12 = 0x8C.
uint16_t PageWord(Depth depth, int x, int y) {
    return (uint16_t)(((int)depth & 3) << 7 | ((y >> 8) & 1) << 4 | ((x >> 6) & 15));
}

// x counts in steps of 16: (256, 480) gives 480 << 6 | 16 = 0x7810, which CellClut turns back into
// the same place.
uint16_t ClutWord(int x, int y) {
    return (uint16_t)((y & 511) << 6 | ((x >> 4) & 63));
}

namespace {
// Components must be 0 to 31; nothing masks them, so a larger one would spill into its neighbour.
constexpr uint16_t Bgr(int r, int g, int b) { return (uint16_t)(0x8000 | b << 10 | g << 5 | r); }
} // namespace

const uint16_t kCellPalette[16] = {
    0x0000,         Bgr(31, 4, 4),   Bgr(4, 31, 4),   Bgr(4, 4, 31),   Bgr(31, 31, 4),  Bgr(31, 4, 31),
    Bgr(4, 31, 31), Bgr(31, 16, 4),  Bgr(16, 31, 4),  Bgr(4, 16, 31),  Bgr(31, 16, 16), Bgr(16, 4, 31),
    Bgr(4, 31, 16), Bgr(16, 16, 16), Bgr(20, 12, 4),  Bgr(31, 31, 31),
};

int CellTexel(int code, int lx, int ly, int h) {
    if (lx == 0 || ly == 0) return 15;
    // Seven bands share the rows below the edge, each at least one row high, which also keeps the
    // division below from being by zero. With h = 16 a band is 2 rows, so code 5 fills rows 1, 2,
    // 5 and 6 in colour 6.
    const int band = (h - 1) / 7 > 1 ? (h - 1) / 7 : 1;
    const int k = (ly - 1) / band;
    // Bits above the seventh get no band and affect only the colour; rows left over below the last
    // band stay transparent.
    return k < 7 && (code >> k & 1) ? 1 + code % 14 : 0;
}

Upload CellPage(int x, int y, std::initializer_list<CellGrid> grids) {
    std::vector<uint8_t> texels(PAGE_TEXELS * PAGE_TEXELS, 0);
    for (const CellGrid &g : grids)
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.columns; ++c)
                for (int ly = 0; ly < g.h; ++ly)
                    for (int lx = 0; lx < g.w; ++lx) {
                        const int u = g.u + c * g.w + lx, v = g.v + r * g.h + ly;
                        // Cells running over the right or bottom edge are cut; without the u test
                        // they would continue in the next row.
                        if (u < PAGE_TEXELS && v < PAGE_TEXELS)
                            texels[(size_t)v * PAGE_TEXELS + u] = (uint8_t)CellTexel(g.first + c + g.columns * r, lx, ly, g.h);
                    }
    const int w = PAGE_TEXELS / 4;
    Upload up;
    up.rect = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)PAGE_TEXELS};
    up.pixels.resize((size_t)w * PAGE_TEXELS);
    // Rows are 256 texels, exactly 64 words, so word i always packs texels 4 * i to 4 * i + 3, the
    // leftmost lowest.
    for (size_t i = 0; i < up.pixels.size(); ++i)
        up.pixels[i] = (uint16_t)(texels[4 * i] | texels[4 * i + 1] << 4 | texels[4 * i + 2] << 8 | texels[4 * i + 3] << 12);
    return up;
}

Upload CellClut(uint16_t clut_word) {
    Upload up;
    up.rect = {(int16_t)((clut_word & 63) * 16), (int16_t)(clut_word >> 6), 16, 1};
    up.pixels.assign(kCellPalette, kCellPalette + 16);
    return up;
}

std::vector<uint16_t> DrawFrame(const Frame &frame) {
    // Drawing still under way must end before the reset, or it could land in the fresh VRAM.
    DrawSync(0);
    Software_Init();
    for (const Upload &up : frame.uploads) {
        RECT r = up.rect;
        LoadImage(&r, up.pixels.data());
    }
    DRAWENV env;
    SetDefDrawEnv(&env, frame.area.x, frame.area.y, frame.area.w, frame.area.h);
    // The environment's offset is absolute in VRAM, so the area's origin is added: with a zero
    // offset, a vertex at (0, 0) falls on the area's top left corner. These fields are set after
    // SetDefDrawEnv, which fills in the whole environment.
    env.ofs[0] = (int16_t)(frame.area.x + frame.offset_x);
    env.ofs[1] = (int16_t)(frame.area.y + frame.offset_y);
    env.dtd = 0;
    env.isbg = 0;
    env.dfe = 1;
    PutDrawEnv(&env);
    if (frame.first) DrawOTag(frame.first);
    if (frame.second) DrawOTag(frame.second);
    // VRAM may be read only once the queued drawing has ended.
    DrawSync(0);
    const uint16_t *vram = Software_GetVram();
    std::vector<uint16_t> out((size_t)frame.area.w * (size_t)frame.area.h);
    for (int y = 0; y < frame.area.h; y++)
        memcpy(&out[(size_t)y * (size_t)frame.area.w], vram + (size_t)(frame.area.y + y) * kvrender::VRAM_W + frame.area.x,
               sizeof(uint16_t) * (size_t)frame.area.w);
    return out;
}

::testing::AssertionResult MatchesReference(const std::vector<uint16_t> &picture, int w, int h,
                                            const std::string &name) {
    // The comparison and the PNG writer get a bare pointer with w and h, so the size must hold
    // before either runs.
    if (picture.size() != (size_t)w * (size_t)h)
        return ::testing::AssertionFailure() << name << ": the picture is not " << w << " x " << h;
    const std::string ref = ReferenceDir() + "/" + name + ".png";
    const char *update = getenv("KV_UPDATE_REFERENCES");
    if (update && strcmp(update, "1") == 0) {
        // The result is ignored because the folder usually exists; a real failure shows when the
        // write fails.
        mkdir(ReferenceDir().c_str(), 0755);
        if (!kvrender::WriteVramPng(ref, picture.data(), w, h))
            return ::testing::AssertionFailure() << "cannot write " << ref;
        return ::testing::AssertionSuccess();
    }
    std::vector<uint16_t> want;
    int rw = 0, rh = 0;
    if (!kvrender::ReadVramPng(ref, &want, &rw, &rh))
        return ::testing::AssertionFailure() << "no reference picture " << ref
                                             << " (KV_UPDATE_REFERENCES=1 writes it)";
    // ComparePictures takes one size for both pictures, so they must agree first.
    if (rw != w || rh != h)
        return ::testing::AssertionFailure() << ref << " is " << rw << " x " << rh << ", the picture " << w << " x "
                                             << h;
    mkdir("render_out", 0755);
    const std::string out = "render_out/" + name;
    const kvrender::DiffReport diff = kvrender::ComparePictures(picture.data(), want.data(), w, h, out + ".diff.png");
    if (diff.count == 0) return ::testing::AssertionSuccess();
    kvrender::WriteVramPng(out + ".got.png", picture.data(), w, h);
    return ::testing::AssertionFailure() << name << ": " << diff.Describe() << " (see " << out << ".got.png and "
                                         << out << ".diff.png)";
}

} // namespace kvpicture
