// The image loader (WebP, PNG, BMP) and its refusals, the HD picture's
// refusals, and the HD sprite atlas: cell layout with colour bleeding,
// loads, budgets, lookups and the texels that reach the atlas texture.
// Small generated images only; offscreen video driver on software Vulkan.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <webp/encode.h>

#include "platform/sdl3_atlas.h"
#include "platform/sdl3_gpu.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// SDL log messages gathered since the last clear. Tests empty it just before a call whose messages
// they count, so older lines can't add to the result.
std::vector<std::string> g_log;

// Keeps the text as a std::string, so an entry outlives the callback's message pointer. Category
// and priority are dropped, and tests match on text alone.
void SDLCALL CaptureLog(void *, int, SDL_LogPriority, const char *message) {
    g_log.push_back(message);
}

// Counts log lines that contain the text, not occurrences: the comparison with npos adds 0 or 1
// for a line, even if the text stands in it twice.
int CountLog(const std::string &text) {
    int n = 0;
    for (const std::string &line : g_log)
        n += line.find(text) != std::string::npos;
    return n;
}

// A folder for the generated files, removed when the tests end.
struct TempFolder {
    std::string path;
    ~TempFolder() {
        // An empty path means TempDir never made a folder, so there is nothing to remove.
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
};

// The first call makes the folder and later calls return the same one; the static's destructor
// removes it at normal exit. Because the tests of one run share it, a reused name such as
// "wide.png" replaces the earlier file.
std::string TempDir() {
    static TempFolder dir;
    if (dir.path.empty()) {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/kv_atlas_XXXXXX";
        dir.path = mkdtemp(tmpl);
    }
    return dir.path;
}

// Only joins the names and creates no file, so tests also use it for paths that must not exist,
// such as "missing.png".
std::string PathFor(const std::string &name) {
    return TempDir() + "/" + name;
}

// A w x h RGBA picture: colour from the position, alpha from `alpha`.
std::vector<uint8_t> Pattern(int w, int h, uint8_t alpha = 255) {
    // Widened to size_t before multiplying, so the byte count is not computed in int.
    std::vector<uint8_t> px((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t *p = &px[((size_t)y * w + x) * 4];
            // The colours wrap at 256. Texel (4, 2) becomes 12, 10, 6, and red at x 86 is 258,
            // stored as 2.
            p[0] = (uint8_t)(x * 3);
            p[1] = (uint8_t)(y * 5);
            p[2] = (uint8_t)(x ^ y);
            p[3] = alpha;
        }
    return px;
}

// Expects tightly packed RGBA rows of w * 4 bytes. A failed write marks the test as failed but
// still returns the path, so the caller goes on.
std::string WritePng(const std::string &name, int w, int h, const std::vector<uint8_t> &px) {
    const std::string path = PathFor(name);
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4), 0);
    return path;
}

// Replaces a file of the same name, which lets the damage test reuse one name per format. Empty
// input still leaves a file of zero length.
std::string WriteBytes(const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string path = PathFor(name);
    FILE *f = fopen(path.c_str(), "wb");
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::vector<uint8_t> out;
    FILE *f = fopen(path.c_str(), "rb");
    // An int, because a uint8_t could not tell a 0xFF byte from EOF.
    int c;
    while ((c = fgetc(f)) != EOF)
        out.push_back((uint8_t)c);
    fclose(f);
    return out;
}

// The bitwise CRC-32 that PNG chunks use. It inverts the value on entry and exit, so passing an
// earlier result as `crc` continues that checksum over more bytes.
uint32_t Crc32(const uint8_t *p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        // One bit per step, lowest first. The mask 0 - (crc & 1) is all ones when the outgoing bit
        // is 1 and zero otherwise, so the polynomial is applied only for a 1 without a branch.
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Appends the highest byte first, the order PNG uses for its numbers: 5000 gives 00 00 13 88.
void PutBe32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 3; i >= 0; i--)
        out.push_back((uint8_t)(v >> (i * 8)));
}

// Appends a PNG chunk: length, type, body, checksum. The length counts the body alone, while the
// CRC covers type and body, which is why the two are joined in `typed` first. An empty body is
// valid and gives length 0, as for IEND. `type` must have at least four characters.
void Chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &body) {
    PutBe32(out, (uint32_t)body.size());
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBe32(out, Crc32(typed.data(), typed.size()));
}

// A PNG of an 8-bit RGBA w x h header whose image data is `raw` deflated,
// whatever its length.
std::vector<uint8_t> PngWithData(uint32_t w, uint32_t h, const std::vector<uint8_t> &raw) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, w);
    PutBe32(ihdr, h);
    // The rest of IHDR: 8 bits per channel, colour type 6 (RGBA), then the standard compression
    // and filter methods and no interlacing.
    for (uint8_t b : {8, 6, 0, 0, 0})
        ihdr.push_back(b);
    Chunk(out, "IHDR", ihdr);
    int n = 0;
    // Returns a buffer the caller owns and puts its length in `n`. The bytes are copied into the
    // IDAT body before STBIW_FREE releases it.
    unsigned char *z = stbi_zlib_compress((unsigned char *)raw.data(), (int)raw.size(), &n, 8);
    Chunk(out, "IDAT", std::vector<uint8_t>(z, z + n));
    STBIW_FREE(z);
    Chunk(out, "IEND", {});
    return out;
}

// Lossless, so an opaque picture comes back texel for texel and tests can compare exactly. The
// encoder returns 0 on failure and allocates `out` itself, which is why WebPFree releases it after
// the bytes are written.
std::string WriteWebp(const std::string &name, int w, int h, const std::vector<uint8_t> &px) {
    uint8_t *out = nullptr;
    const size_t n = WebPEncodeLosslessRGBA(px.data(), w, h, w * 4, &out);
    EXPECT_GT(n, 0u);
    const std::string path = WriteBytes(name, std::vector<uint8_t>(out, out + n));
    WebPFree(out);
    return path;
}

// Takes no texels but draws the same Pattern the other writers are given, so one expected array
// serves all three formats.
std::string WriteBmp(const std::string &name, int w, int h) {
    SDL_Surface *s = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_RGBA32);
    std::vector<uint8_t> px = Pattern(w, h);
    // Copied row by row because a surface's pitch may be larger than w * 4.
    for (int y = 0; y < h; y++)
        memcpy((uint8_t *)s->pixels + (size_t)y * s->pitch, &px[(size_t)y * w * 4], (size_t)w * 4);
    const std::string path = PathFor(name);
    EXPECT_TRUE(SDL_SaveBMP(s, path.c_str()));
    SDL_DestroySurface(s);
    return path;
}

// The texel at (x, y) of an RGBA32 surface.
const uint8_t *Texel(SDL_Surface *s, int x, int y) {
    return (const uint8_t *)s->pixels + (size_t)y * s->pitch + (size_t)x * 4;
}

class AtlasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Cleared before the video start, so that a value inherited from the environment plays no
        // part in it.
        unsetenv("NUBO_HEADLESS");
        VideoStartIfNeeded();
        // A failed ASSERT in SetUp keeps the test body from running, so tests can use
        // g_video.device without checking it.
        ASSERT_TRUE(g_video.started && g_video.device && !VideoCpuMode());
        // The atlas table outlives a single test. Emptying it here makes entry and cell numbers
        // start from 0 again.
        SpriteAtlasForget();
        g_log.clear();
        SDL_SetLogOutputFunction(CaptureLog, nullptr);
    }
};

// --- image loader --------------------------------------------------------------

TEST_F(AtlasTest, LoadsWebpPngAndBmp) {
    const std::vector<uint8_t> px = Pattern(5, 3);
    const std::string paths[] = {WriteWebp("a.webp", 5, 3, px), WritePng("a.png", 5, 3, px), WriteBmp("a.bmp", 5, 3),
                                 WritePng("upper.PNG", 5, 3, px)};
    for (const std::string &path : paths) {
        SDL_Surface *s = LoadImageFile(path.c_str());
        ASSERT_NE(s, nullptr) << path;
        // Converted so that the bytes lie in R, G, B, A order whatever format the loader returned.
        // The comparison below covers the three colour bytes and leaves alpha out.
        SDL_Surface *rgba = SDL_ConvertSurface(s, SDL_PIXELFORMAT_RGBA32);
        EXPECT_EQ(rgba->w, 5);
        EXPECT_EQ(rgba->h, 3);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                EXPECT_EQ(memcmp(Texel(rgba, x, y), &px[((size_t)y * 5 + x) * 4], 3), 0) << path << " " << x << "," << y;
        SDL_DestroySurface(rgba);
        SDL_DestroySurface(s);
    }
}

TEST_F(AtlasTest, RefusesMalformedAndOversizedFiles) {
    std::vector<uint8_t> png = ReadBytes(WritePng("ok.png", 8, 8, Pattern(8, 8)));
    std::vector<uint8_t> webp = ReadBytes(WriteWebp("ok.webp", 8, 8, Pattern(8, 8)));
    std::vector<uint8_t> bmp = ReadBytes(WriteBmp("ok.bmp", 8, 8));
    // A BMP whose header claims 100,000 x 100,000 texels (nothing else changed).
    std::vector<uint8_t> huge_bmp = bmp;
    // In a BMP the width is at byte 18 and the height at byte 22, both little-endian. Copying the
    // integer directly relies on a little-endian host.
    const uint32_t big = 100000;
    memcpy(&huge_bmp[18], &big, 4);
    memcpy(&huge_bmp[22], &big, 4);
    // A PNG whose header claims 5000 x 5000 texels.
    std::vector<uint8_t> huge_png = png;
    // 5000 is 0x1388, big-endian here. The 8-byte signature, chunk length and chunk type put the
    // width at byte 16 and the height at byte 20.
    const uint8_t be5000[4] = {0, 0, 0x13, 0x88};
    memcpy(&huge_png[16], be5000, 4);
    memcpy(&huge_png[20], be5000, 4);
    // The files are written while the array is being built, so they exist before the loop runs.
    // `why` only labels a failure.
    struct Case {
        std::string path;
        const char *why;
    } cases[] = {
        {PathFor("missing.png"), "missing"},
        {WriteBytes("empty.png", {}), "empty"},
        {WriteBytes("text.png", {'h', 'e', 'l', 'l', 'o'}), "not a PNG"},
        {WriteBytes("text.webp", {'R', 'I', 'F', 'F', 1, 0, 0, 0, 'W', 'E', 'B', 'P'}), "not a WebP"},
        {WriteBytes("text.bmp", {'B', 'M', 0}), "short BMP"},
        {WriteBytes("cut.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)), "truncated PNG"},
        {WriteBytes("cut.webp", std::vector<uint8_t>(webp.begin(), webp.begin() + webp.size() / 2)), "truncated WebP"},
        {WriteBytes("cut.bmp", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 40)), "truncated BMP"},
        {WriteBytes("huge.bmp", huge_bmp), "BMP too large"},
        {WriteBytes("huge.png", huge_png), "PNG header too large"},
        {WritePng("wide.png", 4097, 1, Pattern(4097, 1)), "PNG wider than 4096"},
        // 64 x 64 texels whose data inflates to 16 MiB.
        {WriteBytes("bomb.png", PngWithData(64, 64, std::vector<uint8_t>(16u << 20, 0))), "PNG data past its size"},
        {WriteWebp("wide.webp", 4097, 1, Pattern(4097, 1)), "WebP wider than 4096"},
    };
    for (const Case &c : cases) {
        g_log.clear();
        EXPECT_EQ(LoadImageFile(c.path.c_str()), nullptr) << c.why;
        EXPECT_GE(g_log.size(), 1u) << c.why << ": refused with a message";
    }
    // Kept out of the table because its std::string paths cannot hold null. Only the result is
    // checked here, not a message.
    EXPECT_EQ(LoadImageFile(nullptr), nullptr);
    // The same writer with data of the right size gives a loadable image.
    std::vector<uint8_t> rows(64 * (64 * 4 + 1), 0);
    // A row is one filter byte, here 0 for none, plus 64 * 4 texel bytes, so `rows` holds 64 * 257
    // = 16,448 bytes. The refused file above used the same header with 16,777,216.
    SDL_Surface *fine = LoadImageFile(WriteBytes("fine.png", PngWithData(64, 64, rows)).c_str());
    ASSERT_NE(fine, nullptr);
    SDL_DestroySurface(fine);
    // The tallest image allowed loads.
    SDL_Surface *tall = LoadImageFile(WritePng("tall.png", 1, 16384, Pattern(1, 16384)).c_str());
    ASSERT_NE(tall, nullptr);
    SDL_DestroySurface(tall);
}

TEST_F(AtlasTest, DamagedFilesAreRefusedOrLoadWithinLimits) {
    // Seeded byte damage of small valid files: every result is either none
    // or a surface of allowed size; nothing reads or writes out of bounds
    // (the sanitizer build checks that).
    const std::vector<uint8_t> originals[3] = {ReadBytes(WritePng("d.png", 12, 9, Pattern(12, 9))),
                                               ReadBytes(WriteWebp("d.webp", 12, 9, Pattern(12, 9))),
                                               ReadBytes(WriteBmp("d.bmp", 12, 9))};
    const char *names[3] = {"damaged.png", "damaged.webp", "damaged.bmp"};
    uint32_t seed = 12345;
    // A linear congruential generator modulo 2^32. With the fixed seed, each run damages the files
    // in the same way, so a failure can be repeated.
    auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
    int loaded = 0;
    for (int kind = 0; kind < 3; kind++)
        for (int round = 0; round < 150; round++) {
            // A fresh copy each round, so damage does not build up from one round to the next.
            std::vector<uint8_t> bytes = originals[kind];
            // The top three bits give 0 to 7, so a round changes 1 to 8 bytes. Two changes may hit
            // the same position.
            const int changes = 1 + (int)(next() >> 29);
            for (int i = 0; i < changes; i++)
                bytes[(next() >> 8) % bytes.size()] = (uint8_t)(next() >> 24);
            // When the draw is a multiple of 4 the file is also cut short. The remainder is below
            // the current size, so the new length is always shorter and may be 0.
            if (next() % 4 == 0)
                bytes.resize((next() >> 8) % bytes.size());
            SDL_Surface *s = LoadImageFile(WriteBytes(names[kind], bytes).c_str());
            if (s) {
                EXPECT_TRUE(s->w >= 1 && s->w <= IMAGE_WIDTH_MAX && s->h >= 1 && s->h <= IMAGE_HEIGHT_MAX);
                loaded++;
                SDL_DestroySurface(s);
            }
        }
    // 3 formats times 150 rounds make 450 files, so this asks that at least one was refused.
    EXPECT_LT(loaded, 450);
}

TEST_F(AtlasTest, HdPictureRefusals) {
    const std::string image = WritePng("hd.png", 64, 48, Pattern(64, 48));
    const std::string tall = WritePng("hd_tall.png", 2, 4097, Pattern(2, 4097));
    std::vector<uint8_t> reference(320 * 240 * 3, 7);
    const std::string none = PathFor("none.png");
    // `a` to `d` are passed on in order: width, rows and the two offsets. Expected results are -1
    // for values or images outside the limits, 0 for a missing path, image or reference, and 1 for
    // a registration. In the 513-row case, 240 + 200 + 73 is one above 512.
    struct Case {
        const char *path;
        const uint8_t *ref;
        int32_t a, b, c, d, result;
    } cases[] = {
        {image.c_str(), reference.data(), 0, 240, 0, 0, -1},    // width 0
        {image.c_str(), reference.data(), 1025, 240, 0, 0, -1}, // width above 1024
        {image.c_str(), reference.data(), 320, 0, 0, 0, -1},    // no rows
        {image.c_str(), reference.data(), 320, 240, -1, 0, -1}, // negative offset
        {image.c_str(), reference.data(), 320, 240, 200, 73, -1}, // 513 rows in all
        {tall.c_str(), reference.data(), 320, 240, 0, 0, -1},   // image taller than 4096
        {none.c_str(), reference.data(), 320, 240, 0, 0, 0}, // not loadable
        {nullptr, reference.data(), 320, 240, 0, 0, 0},
        {image.c_str(), nullptr, 320, 240, 0, 0, 0},
        {image.c_str(), reference.data(), 320, 240, 8, 8, 1},
    };
    // The order of the cases matters: the last one succeeds, and the checks after the loop rely on
    // its registration being in place.
    for (const Case &c : cases)
        EXPECT_EQ(SetHdPicture(c.path, c.ref, c.a, c.b, c.c, c.d), c.result)
            << c.a << " " << c.b << " " << c.c << " " << c.d;
    EXPECT_TRUE(HdPictureRegistered());
    EXPECT_EQ(SetHdPicture(image.c_str(), reference.data(), 320, 240, 8, 8), 1); // the same registration
    // Passing no picture also drops the current registration, as the next check shows.
    EXPECT_EQ(SetHdPicture(nullptr, nullptr, 0, 0, 0, 0), 0);
    EXPECT_FALSE(HdPictureRegistered());
}

// --- cell layout -------------------------------------------------------------------

TEST_F(AtlasTest, CellLayoutBleedsColourIntoTransparentTexels) {
    // One cell: transparent colour texels (distinct colours) with two opaque
    // texels in row 10 at x 5 (blue) and x 60 (red); reference texels a pattern.
    const int W = 68, H = 136;
    std::vector<uint8_t> px = Pattern(W, H, 255);
    for (int y = 0; y < 68; y++)
        for (int x = 0; x < 68; x++) {
            uint8_t *p = &px[((size_t)y * W + x) * 4];
            p[0] = 9, p[1] = 9, p[2] = 9, p[3] = (uint8_t)(x % 128); // alpha below 128
        }
    // Red's alpha of 128 is the lowest that counts as opaque, so this also tests the edge of the
    // threshold. The fill above stays at 67 or less.
    const uint8_t blue[4] = {0, 0, 255, 200}, red[4] = {255, 0, 0, 128};
    memcpy(&px[((size_t)10 * W + 5) * 4], blue, 4);
    memcpy(&px[((size_t)10 * W + 60) * 4], red, 4);
    std::vector<uint8_t> out((size_t)W * H * 4);
    // The input has 68 colour rows above 68 reference rows. The output holds the cell's colour
    // part first and its reference part from ATLAS_CELL_BYTES on.
    SpriteAtlasLayoutCells(px.data(), W * 4, W, H, out.data());
    auto colour = [&](int x, int y) { return &out[((size_t)y * 68 + x) * 4]; };
    // Row 10: left of blue and up to red from the left scan; right of red from it.
    EXPECT_EQ(memcmp(colour(0, 10), blue, 3), 0);
    EXPECT_EQ(memcmp(colour(30, 10), blue, 3), 0);
    // x 59 is next to red and 54 texels from blue, yet it takes blue: the scan direction decides,
    // not the distance.
    EXPECT_EQ(memcmp(colour(59, 10), blue, 3), 0);
    EXPECT_EQ(memcmp(colour(67, 10), red, 3), 0);
    // Other rows take row 10's colours through the column scans; alpha stays.
    EXPECT_EQ(memcmp(colour(30, 0), blue, 3), 0);
    EXPECT_EQ(memcmp(colour(61, 67), red, 3), 0);
    // The fill set alpha to x % 128, so column 30 must still have 30 although its colour is now
    // blue.
    EXPECT_EQ(colour(30, 0)[3], 30);
    EXPECT_EQ(colour(5, 10)[3], 200);
    // The reference part is copied unchanged.
    for (int y = 0; y < 68; y++)
        EXPECT_EQ(memcmp(&out[ATLAS_CELL_BYTES + (size_t)y * 68 * 4], &px[((size_t)(68 + y) * W) * 4], 68 * 4), 0);
    // A fully transparent cell keeps its colours.
    std::vector<uint8_t> clear = Pattern(W, H, 0);
    SpriteAtlasLayoutCells(clear.data(), W * 4, W, H, out.data());
    EXPECT_EQ(memcmp(out.data(), clear.data(), 68 * 4), 0);
}

// --- atlas loads -------------------------------------------------------------------

// Reads a w x h area of the atlas texture back.
std::vector<uint8_t> ReadAtlas(int x, int y, int w, int h) {
    std::vector<uint8_t> out((size_t)w * h * 4);
    SDL_GPUTransferBufferCreateInfo info = {};
    info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    // Four bytes per texel with no row padding, matching the row length given in `to` below.
    info.size = (Uint32)out.size();
    SDL_GPUTransferBuffer *tb = SDL_CreateGPUTransferBuffer(g_video.device, &info);
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    SDL_GPUCopyPass *pass = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureRegion from = {};
    from.texture = g_gpu.atlas_texture;
    from.x = (Uint32)x;
    from.y = (Uint32)y;
    from.w = (Uint32)w;
    from.h = (Uint32)h;
    from.d = 1;
    SDL_GPUTextureTransferInfo to = {tb, 0, (Uint32)w, (Uint32)h};
    SDL_DownloadFromGPUTexture(pass, &from, &to);
    SDL_EndGPUCopyPass(pass);
    // The download has only been recorded so far. Mapping the buffer before the GPU has finished
    // could read bytes that were not yet written.
    EXPECT_TRUE(SubmitAndWaitCommandBuffer());
    // No cycling: the mapping must show the buffer the download wrote to, not a fresh one.
    const uint8_t *map = (const uint8_t *)SDL_MapGPUTransferBuffer(g_video.device, tb, false);
    memcpy(out.data(), map, out.size());
    SDL_UnmapGPUTransferBuffer(g_video.device, tb);
    SDL_ReleaseGPUTransferBuffer(g_video.device, tb);
    return out;
}

TEST_F(AtlasTest, PngAndWebpAtlasesLoadAndLookUp) {
    // Only the addresses serve as source keys. Static objects keep them distinct and valid for as
    // long as the atlas table may hold them.
    static const int png_source = 0, webp_source = 0;
    // A stacked PNG of 2 x 1 cells: colour rows above, reference rows below.
    std::vector<uint8_t> stacked = Pattern(136, 136, 255);
    const std::string png = WritePng("two.png", 136, 136, stacked);
    ASSERT_EQ(Nubo_GpuLoadSpriteAtlas(&png_source, png.c_str()), 1);
    EXPECT_EQ(CountLog("HD sprite atlas"), 1);
    // A WebP cell with its companion reference image.
    std::vector<uint8_t> cell = Pattern(68, 68, 255), ref(68 * 68 * 4, 0x44);
    const std::string webp = WriteWebp("one.webp", 68, 68, cell);
    // Must exist before the load below, which pairs one.webp with one.ref.png by name.
    WritePng("one.ref.png", 68, 68, ref);
    ASSERT_EQ(Nubo_GpuLoadSpriteAtlas(&webp_source, webp.c_str()), 1);

    uint32_t count = 0;
    const SpriteAtlasEntry *e = SpriteAtlasEntries(&count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(e[0].source, &png_source);
    EXPECT_EQ(e[0].across, 2);
    EXPECT_EQ(e[0].down, 1);
    EXPECT_EQ(e[0].first_cell, 0);
    // Cells are handed out in load order: the PNG took cells 0 and 1, so the WebP starts at 2.
    EXPECT_EQ(e[1].first_cell, 2);
    EXPECT_EQ(SpriteAtlasCellsUsed(), 3u);
    EXPECT_EQ(SpriteAtlasBytesCached(), (size_t)136 * 136 * 4 + 68 * 136 * 4);
    EXPECT_TRUE(SpriteAtlasRegistered());

    // The same source again: 1, nothing added.
    ASSERT_EQ(Nubo_GpuLoadSpriteAtlas(&png_source, PathFor("missing.png").c_str()), 1);
    EXPECT_EQ(SpriteAtlasCellsUsed(), 3u);

    // Texels: the second PNG cell at cell 1, its reference 4080 rows lower;
    // the WebP cell at cell 2 with the companion below.
    std::vector<uint8_t> got = ReadAtlas(68, 0, 68, 68);
    for (int y = 0; y < 68; y += 17)
        EXPECT_EQ(memcmp(&got[(size_t)y * 68 * 4], &stacked[((size_t)y * 136 + 68) * 4], 68 * 4), 0) << y;
    got = ReadAtlas(68, 4080, 68, 68);
    // Row 5 of the reference part is row 68 + 5 = 73 of the stacked image, and x 68 is where the
    // second cell begins.
    EXPECT_EQ(memcmp(&got[(size_t)5 * 68 * 4], &stacked[((size_t)(68 + 5) * 136 + 68) * 4], 68 * 4), 0);
    got = ReadAtlas(136, 0, 68, 68);
    EXPECT_EQ(memcmp(got.data(), cell.data(), got.size()), 0);
    got = ReadAtlas(136, 4080, 68, 68);
    EXPECT_EQ(memcmp(got.data(), ref.data(), got.size()), 0);

    // Lookups: the first entry of the source with more cells than the offset.
    struct Look {
        const void *source;
        uint32_t word;
        int32_t entry, first_cell;
        uint32_t offset;
        bool mode;
    } looks[] = {
        {&png_source, 0, 0, 0, 0, false},
        {&png_source, 1 | (1u << 23), 0, 0, 1, true},
        {&png_source, 2, -1, 0, 0, false},
        {&webp_source, 0, 1, 2, 0, false},
        {&webp_source, 0xFF800000u, 1, 2, 0, true}, // bits above 23 are no part of the offset
        {nullptr, 0, -1, 0, 0, false},
    };
    for (const Look &l : looks) {
        // The result is read from the current mark, not from a return value. The mode bit is
        // checked for failed lookups too, but cell and offset only when an entry was found.
        LookupSpriteAtlas(l.source, l.word);
        const SpriteAtlasMark *m = SpriteAtlasCurrentMark();
        EXPECT_EQ(m->entry, l.entry) << std::hex << l.word;
        EXPECT_EQ(m->mode_bit, l.mode);
        if (l.entry >= 0) {
            EXPECT_EQ(m->first_cell, l.first_cell);
            EXPECT_EQ(m->cell_offset, l.offset);
        }
    }
    // Forgetting empties the table and the mark; the texture stays.
    SpriteAtlasForget();
    EXPECT_FALSE(SpriteAtlasRegistered());
    EXPECT_EQ(SpriteAtlasCurrentMark()->entry, -1);
    EXPECT_NE(g_gpu.atlas_texture, nullptr);
}

TEST_F(AtlasTest, RefusalsAndBudgets) {
    // Separate addresses again. The cases expecting -1 each have their own source, so one result
    // cannot answer for another.
    static const int src[8] = {};
    const std::string one = WritePng("cell.png", 68, 136, Pattern(68, 136));
    // Result 0 means there was nothing to load and -1 that the image was refused. `warning` tells
    // whether the one message counted below is expected; the WebP refusals here do not log it.
    struct Case {
        const void *source;
        std::string path;
        int32_t result;
        bool warning;
        const char *why;
    } cases[] = {
        {nullptr, one, 0, false, "no source"},
        {&src[0], "", 0, false, "empty path"},
        {&src[0], PathFor("none.png"), 0, false, "not loadable"},
        {&src[1], WritePng("wide.png", 1156, 136, Pattern(1156, 136)), -1, true, "17 cells across"},
        {&src[2], WritePng("odd.png", 68, 68, Pattern(68, 68)), -1, true, "not stacked"},
        {&src[3], WritePng("odd2.png", 70, 136, Pattern(70, 136)), -1, true, "width not a multiple of 68"},
        {&src[4], WriteWebp("alone.webp", 68, 68, Pattern(68, 68)), -1, false, "WebP without companion"},
        {&src[5], WriteWebp("other.webp", 68, 68, Pattern(68, 68)), -1, false, "companion of another size"},
        {&src[6], WriteWebp("seventy.webp", 70, 70, Pattern(70, 70)), -1, false, "WebP not a multiple of 68"},
    };
    // Written after the table but before the loop that loads. This companion is 68 x 136 for a 68
    // x 68 image, while "alone" gets none.
    WritePng("other.ref.png", 68, 136, Pattern(68, 136));
    WritePng("seventy.ref.png", 70, 70, Pattern(70, 70));
    for (const Case &c : cases) {
        g_log.clear();
        EXPECT_EQ(Nubo_GpuLoadSpriteAtlas(c.source, c.path.c_str()), c.result) << c.why;
        EXPECT_EQ(CountLog("Invalid or over-budget HD sprite atlas"), c.warning ? 1 : 0) << c.why;
    }
    EXPECT_EQ(Nubo_GpuLoadSpriteAtlas(&src[0], nullptr), 0);
    // None of the refused loads may have used up a cell.
    EXPECT_EQ(SpriteAtlasCellsUsed(), 0u);

    // The widest stacked PNG: 16 cells.
    EXPECT_EQ(Nubo_GpuLoadSpriteAtlas(&src[7], WritePng("wide16.png", 1088, 136, Pattern(1088, 136)).c_str()), 1);
    EXPECT_EQ(SpriteAtlasCellsUsed(), 16u);

    // The 14,400th cell fits, the 14,401st does not.
    SpriteAtlasForget();
    // Sets the counters directly instead of loading 14,399 cells. `one` is a single cell, so the
    // next load takes the last place.
    SpriteAtlasSetCountsForTest(1, ATLAS_CELLS - 1);
    EXPECT_EQ(Nubo_GpuLoadSpriteAtlas(&src[0], one.c_str()), 1);
    EXPECT_EQ(SpriteAtlasCellsUsed(), (uint32_t)ATLAS_CELLS);
    g_log.clear();
    EXPECT_EQ(Nubo_GpuLoadSpriteAtlas(&src[1], one.c_str()), -1);
    EXPECT_EQ(CountLog("Invalid or over-budget HD sprite atlas"), 1);
    // The 512th atlas fits, the 513th does not.
    SpriteAtlasForget();
    // With 511 entries and no cells counted, only the entry limit can stop the second load.
    SpriteAtlasSetCountsForTest(ATLAS_ENTRIES_MAX - 1, 0);
    EXPECT_EQ(Nubo_GpuLoadSpriteAtlas(&src[2], one.c_str()), 1);
    EXPECT_EQ(Nubo_GpuLoadSpriteAtlas(&src[3], one.c_str()), -1);
    // Clears the invented counts, so they do not outlast this test.
    SpriteAtlasForget();
}

} // namespace
