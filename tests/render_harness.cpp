/*
 * Builds scenes as lists of steps, from text or chained calls, and plays them into the CPU
 * rasterizer to get a picture of VRAM to store and compare. ParseScene adds its steps through the
 * same Scene builders that C++ tables use. RunScene resets the rasterizer, passes the steps in
 * order to a SceneSink and copies VRAM out. The direct sink decodes words here and keeps one piece
 * of state, g_direct_set_mask, which must be reset together with the rasterizer. The rasterizer is
 * global, so two runs must not overlap. The comparison works on the 16-bit pixels, mask bit
 * included.
 */
#include "render_harness.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <sstream>

#include <stb_image.h>
#include <stb_image_write.h>

#include "platform/sdl3_software.h"

namespace kvrender {

Scene &Scene::Gp0(std::vector<uint32_t> words) {
    SceneStep s;
    s.kind = SceneStep::GP0;
    s.words = std::move(words);
    steps.push_back(std::move(s));
    return *this;
}

Scene &Scene::Gp1(uint32_t word) {
    SceneStep s;
    s.kind = SceneStep::GP1;
    s.words = {word};
    steps.push_back(std::move(s));
    return *this;
}

// Repeats the pattern in row order until the rectangle is full; values beyond w x h are dropped.
// The coordinates are cut to 16 bits, so callers keep them within int16_t, as ParseInt does for
// scene text.
Scene &Scene::Load(int x, int y, int w, int h, const std::vector<uint16_t> &pattern) {
    SceneStep s;
    s.kind = SceneStep::LOAD;
    s.rect = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    // With an empty size or pattern the step is still added but has no pixels, and RunScene then
    // skips it. The check also keeps the modulo below from dividing by zero.
    if (w > 0 && h > 0 && !pattern.empty()) {
        s.pixels.resize((size_t)w * h);
        for (size_t i = 0; i < s.pixels.size(); i++)
            s.pixels[i] = pattern[i % pattern.size()];
    }
    steps.push_back(std::move(s));
    return *this;
}

Scene &Scene::Frame() {
    SceneStep s;
    s.kind = SceneStep::FRAME;
    steps.push_back(std::move(s));
    return *this;
}

namespace {

// Eighteen characters leave room for "0x" and 16 digits. Signs are refused because strtoull would
// accept "-1" and wrap it to a huge value.
bool ParseHex64(const std::string &token, uint64_t *out) {
    if (token.empty() || token.size() > 18 || token[0] == '-' || token[0] == '+')
        return false;
    char *end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an old ERANGE would otherwise refuse
    // a good number. 1FFFFFFFFFFFFFFFF has 17 digits, passes the length check and is caught by
    // ERANGE.
    errno = 0;
    unsigned long long v = strtoull(token.c_str(), &end, 16);
    if (*end != 0 || errno == ERANGE)
        return false;
    *out = (uint64_t)v;
    return true;
}

bool ParseHex(const std::string &token, uint32_t *out) {
    if (token.empty() || token.size() > 10)
        return false;
    char *end = nullptr;
    unsigned long v = strtoul(token.c_str(), &end, 16);
    if (*end != 0 || v > 0xFFFFFFFFul)
        return false;
    *out = (uint32_t)v;
    return true;
}

// The range is that of the int16_t fields of RECT, so Load's casts keep the value. The test for an
// empty token is needed because strtol would read it as 0 with nothing left over.
bool ParseInt(const std::string &token, int *out) {
    char *end = nullptr;
    long v = strtol(token.c_str(), &end, 10);
    if (token.empty() || *end != 0 || v < -32768 || v > 32767)
        return false;
    *out = (int)v;
    return true;
}

} // namespace

// Steps are appended to *out, which is not cleared first, and those parsed before an error stay in
// it. Callers therefore pass a fresh Scene.
bool ParseScene(const std::string &text, Scene *out, std::string *error) {
    std::istringstream in(text);
    std::string line, logical;
    int lineno = 0, start = 0;
    // A tag and flags wait for the next gp0 block.
    SceneStep tagged;
    bool tag_waiting = false, flags_waiting = false;
    // Reports the first physical line of a continued line, even when the bad word stands on a
    // later one.
    auto fail = [&](const std::string &why) {
        if (error)
            *error = "line " + std::to_string(start) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        lineno++;
        // The comment goes first, so a backslash inside a comment does not continue the line,
        // while one in front of the '#' does.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        if (logical.empty())
            start = lineno;
        bool cont = false;
        // Skipping '\r' as well lets a continuation work in files with CRLF line ends.
        size_t last = line.find_last_not_of(" \t\r");
        if (last != std::string::npos && line[last] == '\\') {
            cont = true;
            line.erase(last);
        }
        // The added space keeps words on both sides of a break apart: "12\" followed by "34" gives
        // two words. It also makes logical non-empty after a blank continued line, so start keeps
        // pointing at the first line.
        logical += " " + line;
        if (cont)
            continue;
        std::istringstream ls(logical);
        logical.clear();
        std::string op;
        if (!(ls >> op))
            continue;
        std::vector<std::string> args;
        for (std::string t; ls >> t;)
            args.push_back(t);
        // While a tag or flags wait, only gp0, tag and flags lines may follow; a frame or load in
        // between would leave it unclear which block they belong to.
        if (op != "gp0" && op != "tag" && op != "flags" && (tag_waiting || flags_waiting))
            return fail("a tag or flags line must precede a gp0 block");
        if (op == "gp0") {
            // Tag and flags may come in either order, so a missing tag can be noticed only when
            // the block arrives.
            if (flags_waiting && !tag_waiting)
                return fail("flags without a tag");
            std::vector<uint32_t> words;
            for (const std::string &a : args) {
                uint32_t w;
                if (!ParseHex(a, &w))
                    return fail("bad word '" + a + "'");
                words.push_back(w);
            }
            if (words.empty())
                return fail("gp0 without words");
            out->Gp0(std::move(words));
            // Gp0 has just pushed this block, so back() is the step to mark. Without a waiting
            // tag, tagged holds the defaults and the step stays NO_TAG; resetting it afterwards
            // limits a tag to one block.
            SceneStep &step = out->steps.back();
            step.tag_kind = tagged.tag_kind;
            step.tag = tagged.tag;
            step.part = tagged.part;
            step.flags = tagged.flags;
            tagged = SceneStep();
            tag_waiting = flags_waiting = false;
        } else if (op == "frame") {
            if (!args.empty())
                return fail("frame takes nothing");
            out->Frame();
        } else if (op == "tag") {
            uint64_t v[2] = {0, 0};
            if (args.empty() || args.size() > 2 || tag_waiting)
                return fail("tag takes a tag, or an identity and a part, once per block");
            // The second number goes into the 32-bit part, so 100000000 is refused there although
            // it would be fine as a tag.
            for (size_t i = 0; i < args.size(); i++)
                if (!ParseHex64(args[i], &v[i]) || (i == 1 && v[1] > 0xFFFFFFFFull))
                    return fail("bad tag number '" + args[i] + "'");
            // Zero is refused only when it stands alone; "tag 0 12" is valid and means identity 0
            // with part 12h.
            if (args.size() == 1 && v[0] == 0)
                return fail("tag 0 names no primitive");
            tagged.tag_kind = args.size() == 1 ? SceneStep::TAG : SceneStep::GAME_TAG;
            tagged.tag = v[0];
            tagged.part = (uint32_t)v[1];
            tag_waiting = true;
        } else if (op == "flags") {
            uint32_t f;
            if (args.size() != 1 || !ParseHex(args[0], &f) || flags_waiting)
                return fail("flags takes one hex word, once per block");
            tagged.flags = (int32_t)f;
            flags_waiting = true;
        } else if (op == "gp1") {
            uint32_t w;
            if (args.size() != 1 || !ParseHex(args[0], &w))
                return fail("gp1 takes one word");
            out->Gp1(w);
        } else if (op == "load") {
            int r[4];
            if (args.size() < 5)
                return fail("load takes x y w h and pixel values");
            for (int i = 0; i < 4; i++)
                if (!ParseInt(args[i], &r[i]))
                    return fail("bad number '" + args[i] + "'");
            // Only the size is limited, which bounds the pixel buffer to one whole VRAM. The
            // corner may be any int16_t value.
            if (r[2] < 1 || r[3] < 1 || r[2] > VRAM_W || r[3] > VRAM_H)
                return fail("load size out of range");
            std::vector<uint16_t> pattern;
            for (size_t i = 4; i < args.size(); i++) {
                uint32_t v;
                if (!ParseHex(args[i], &v) || v > 0xFFFF)
                    return fail("bad pixel '" + args[i] + "'");
                pattern.push_back((uint16_t)v);
            }
            out->Load(r[0], r[1], r[2], r[3], pattern);
        } else {
            return fail("unknown step '" + op + "'");
        }
    }
    // logical is still filled after the loop only if the last line ended in a backslash. If
    // nothing but spaces was gathered, no step is lost and the text is accepted.
    if (!logical.empty() && logical.find_first_not_of(' ') != std::string::npos)
        return fail("continued line at the end");
    // No later line exists to blame, so the error names the last line of the text.
    if (tag_waiting || flags_waiting) {
        start = lineno;
        return fail("a tag or flags line without its gp0 block");
    }
    return true;
}

// The scene's name is the last part of the path, extension included, and is set even if parsing
// then fails.
bool LoadSceneFile(const std::string &path, Scene *out, std::string *error) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
    size_t slash = path.find_last_of('/');
    out->name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return ParseScene(text, out, error);
}

namespace {

// Bit 0 of the last E6h word. It is kept here because DirectCopy needs it to decide whether a copy
// onto itself can be skipped.
int32_t g_direct_set_mask;

// The start column is rounded down to a multiple of 16 and the width up: 20 gives 35 & ~15 = 32. A
// size of 0 draws nothing. Parts past an edge continue on the opposite side, so x 1008 with width
// 32 becomes 16 columns at 1008 and 16 at 0.
void DirectFill(uint32_t colour, uint32_t pos, uint32_t size) {
    int32_t x = pos & 0x3F0, y = (pos >> 16) & 0x1FF;
    int32_t w = (int32_t)(((size & 0x3FF) + 15) & ~15u), h = (size >> 16) & 0x1FF;
    if (w == 0 || h == 0)
        return;
    for (int32_t row = 0; row < h;) {
        int32_t py = (y + row) % VRAM_H, ph = std::min(h - row, VRAM_H - py);
        for (int32_t col = 0; col < w;) {
            int32_t px = (x + col) % VRAM_W, pw = std::min(w - col, VRAM_W - px);
            RECT r = {(int16_t)px, (int16_t)py, (int16_t)pw, (int16_t)ph};
            Software_ClearImage(&r, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
            col += pw;
        }
        row += ph;
    }
}

// Unlike in a fill, a size of 0 means the full 1024 columns or 512 rows.
void DirectCopy(uint32_t src, uint32_t dst, uint32_t size) {
    int32_t sx = src & 0x3FF, sy = (src >> 16) & 0x1FF, dx = dst & 0x3FF, dy = (dst >> 16) & 0x1FF;
    int32_t w = size & 0x3FF, h = (size >> 16) & 0x1FF;
    if (w == 0)
        w = 1024;
    if (h == 0)
        h = 512;
    // Copying an area onto itself can change pixels only through the set-mask bit.
    if (sx == dx && sy == dy && !g_direct_set_mask)
        return;
    for (int32_t row = 0; row < h;) {
        int32_t ry = (sy + row) % VRAM_H, ty = (dy + row) % VRAM_H;
        // A piece ends where source or destination first meets an edge, so neither crosses it.
        // Copying 40 columns from x 1000 to x 1010 gives pieces of 14 (destination edge), 10
        // (source edge) and 16. Rows are cut in the same way.
        int32_t ph = std::min(h - row, VRAM_H - std::max(ry, ty));
        for (int32_t col = 0; col < w;) {
            int32_t rx = (sx + col) % VRAM_W, tx = (dx + col) % VRAM_W;
            int32_t pw = std::min(w - col, VRAM_W - std::max(rx, tx));
            RECT r = {(int16_t)rx, (int16_t)ry, (int16_t)pw, (int16_t)ph};
            Software_MoveImage(&r, tx, ty);
            col += pw;
        }
        row += ph;
    }
}

void DirectGp0(const uint32_t *words, int32_t count) {
    // Software_PushPrim takes 64-bit items, so the words are widened once for the whole block.
    std::vector<uint64_t> items(words, words + count);
    int32_t i = 0;
    while (i < count) {
        uint32_t w = words[i];
        uint32_t code = w >> 24;
        int32_t left = count - i;
        int32_t used = 1;
        if (code >= 0x20 && code <= 0x7F) {
            // Gets all remaining words and returns how many it used, which sets where the next
            // command starts.
            used = Software_PushPrim(items.data() + i, left);
        } else if (code == 0x01) {
            Software_ClearTextureCache();
        } else if (code == 0x02) {
            // A fill or copy cut short by the end of the block uses up the remaining words without
            // drawing, so its parameters are not decoded as commands.
            used = std::min(3, left);
            if (left >= 3)
                DirectFill(w, words[i + 1], words[i + 2]);
        } else if (code == 0x80) {
            used = std::min(4, left);
            if (left >= 4)
                DirectCopy(words[i + 1], words[i + 2], words[i + 3]);
        } else if (code == 0xE1) {
            Software_SetTexPage(w & 0xFFFF);
        } else if (code == 0xE2) {
            Software_SetTextureWindow(w & 31, (w >> 5) & 31, (w >> 10) & 31, (w >> 15) & 31);
        } else if (code == 0xE3) {
            Software_SetDrawAreaTopLeft(w & 0x3FF, (w >> 10) & 0x3FF);
        } else if (code == 0xE4) {
            Software_SetDrawAreaBottomRight(w & 0x3FF, (w >> 10) & 0x3FF);
        } else if (code == 0xE5) {
            // Both 11-bit fields are passed on without sign extension: an offset of -20 arrives as
            // 7ECh.
            Software_SetDrawOffset(w & 0x7FF, (w >> 11) & 0x7FF);
        } else if (code == 0xE6) {
            g_direct_set_mask = w & 1;
            Software_SetMaskBits(w & 1, (w >> 1) & 1);
        }
        // Advances by at least one word, so the loop ends even if the rasterizer reports nothing
        // used. Codes not listed above count as one word.
        i += used < 1 ? 1 : used;
    }
}

// Only the reset acts; other GP1 commands are ignored. The top two bits of the command byte are
// masked off, so 40h resets as well.
void DirectGp1(uint32_t word) {
    if (((word >> 24) & 0x3F) == 0) {
        g_direct_set_mask = 0;
        Software_Reset();
    }
}

// The upload may overwrite texels or a CLUT already cached, so the cache is emptied or later
// textured draws could use old values.
void DirectLoad(const RECT *rect, const uint16_t *pixels) {
    Software_ClearTextureCache();
    Software_LoadImage(rect, pixels);
}

} // namespace

const SceneSink kDirectSink = {DirectGp0, DirectGp1, DirectLoad, nullptr};

// Clearing the mask copy belongs with Software_Init, since a bit left from an earlier scene would
// change how DirectCopy treats a copy onto itself. The result is a copy, so a second run leaves it
// intact.
std::vector<uint16_t> RunScene(const Scene &scene, const SceneSink &sink) {
    Software_Init();
    g_direct_set_mask = 0;
    if (sink.begin)
        sink.begin();
    for (const SceneStep &s : scene.steps) {
        switch (s.kind) {
        case SceneStep::GP0:
            sink.gp0(s.words.data(), (int32_t)s.words.size());
            break;
        case SceneStep::GP1:
            sink.gp1(s.words[0]);
            break;
        case SceneStep::LOAD:
            if (!s.pixels.empty())
                sink.load(&s.rect, s.pixels.data());
            break;
        case SceneStep::FRAME:
            break;
        }
    }
    const uint16_t *v = Software_GetVram();
    return std::vector<uint16_t>(v, v + VRAM_PIXELS);
}

namespace {
// Expand and Reduce both round to nearest, which makes Reduce undo Expand for all 32 levels: 1
// becomes 270 / 31 = 8, and 8 becomes 375 / 255 = 1.
uint8_t Expand(uint32_t c) {
    return (uint8_t)((c * 255 + 15) / 31);
}
uint32_t Reduce(uint32_t v) {
    return (v * 31 + 127) / 255;
}
} // namespace

bool WriteVramPng(const std::string &path, const uint16_t *vram, int w, int h) {
    std::vector<uint8_t> rgba((size_t)w * h * 4);
    for (int i = 0; i < w * h; i++) {
        uint16_t p = vram[i];
        rgba[i * 4 + 0] = Expand(p & 31);
        rgba[i * 4 + 1] = Expand((p >> 5) & 31);
        rgba[i * 4 + 2] = Expand((p >> 10) & 31);
        rgba[i * 4 + 3] = (p & 0x8000) ? 255 : 254;
    }
    return stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}

// Asks for four channels whatever the file holds. stb_image fills a missing alpha with 255, so a
// picture without alpha, such as a diff image, comes back with bit 15 set in each pixel. On
// failure *vram is left alone.
bool ReadVramPng(const std::string &path, std::vector<uint16_t> *vram, int *w, int *h) {
    int iw = 0, ih = 0, n = 0;
    uint8_t *data = stbi_load(path.c_str(), &iw, &ih, &n, 4);
    if (!data)
        return false;
    vram->assign((size_t)iw * ih, 0);
    for (int i = 0; i < iw * ih; i++) {
        const uint8_t *p = data + i * 4;
        (*vram)[i] = (uint16_t)(Reduce(p[0]) | Reduce(p[1]) << 5 | Reduce(p[2]) << 10 | (p[3] == 255 ? 0x8000 : 0));
    }
    stbi_image_free(data);
    if (w)
        *w = iw;
    if (h)
        *h = ih;
    return true;
}

// Writes the low byte first on any host, row by row without a header.
bool WriteVramRaw(const std::string &path, const uint16_t *vram) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    uint8_t bytes[2 * VRAM_W];
    bool ok = true;
    for (int y = 0; y < VRAM_H && ok; y++) {
        for (int x = 0; x < VRAM_W; x++) {
            bytes[2 * x] = (uint8_t)vram[y * VRAM_W + x];
            bytes[2 * x + 1] = (uint8_t)(vram[y * VRAM_W + x] >> 8);
        }
        ok = fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    }
    // fclose comes first so that the file is closed even after a failed write, and its result
    // counts because buffered bytes may be written only then.
    return fclose(f) == 0 && ok;
}

bool ReadVramRaw(const std::string &path, std::vector<uint16_t> *vram) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // The extra byte exposes files that are too long: they read as 1048577 bytes instead of
    // 1048576 and are refused like short ones.
    std::vector<uint8_t> bytes(2 * VRAM_PIXELS + 1);
    size_t n = fread(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    if (n != 2 * (size_t)VRAM_PIXELS)
        return false;
    vram->resize(VRAM_PIXELS);
    for (int i = 0; i < VRAM_PIXELS; i++)
        (*vram)[i] = (uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return true;
}

// The count covers all differing pixels, while the list is limited by max and by the 32 entries
// that ComparePictures keeps.
std::string DiffReport::Describe(size_t max) const {
    std::string s = std::to_string(count) + " pixel(s) differ";
    for (size_t i = 0; i < first.size() && i < max; i++) {
        char buf[96];
        snprintf(buf, sizeof buf, "%s(%d,%d) got %04X want %04X", i ? "; " : ": ", first[i].x, first[i].y,
                 first[i].got, first[i].want);
        s += buf;
    }
    return s;
}

DiffReport CompareVram(const uint16_t *got, const uint16_t *want, const std::string &diff_png) {
    return ComparePictures(got, want, VRAM_W, VRAM_H, diff_png);
}

DiffReport ComparePictures(const uint16_t *got, const uint16_t *want, int w, int h, const std::string &diff_png) {
    DiffReport report;
    const int pixels = w * h;
    for (int i = 0; i < pixels; i++) {
        if (got[i] == want[i])
            continue;
        report.count++;
        if (report.first.size() < 32)
            report.first.push_back({i % w, i / w, got[i], want[i]});
    }
    if (report.count && !diff_png.empty()) {
        std::vector<uint8_t> rgb((size_t)pixels * 3);
        for (int i = 0; i < pixels; i++) {
            uint8_t *p = &rgb[i * 3];
            if (got[i] == want[i]) {
                uint16_t q = want[i];
                // Each channel is at most 255, so dividing the sum by 12 gives a quarter of the
                // mean, 63 at most, and the marked pixels stand out.
                uint8_t grey = (uint8_t)((Expand(q & 31) + Expand((q >> 5) & 31) + Expand((q >> 10) & 31)) / 12);
                p[0] = p[1] = p[2] = grey;
            } else if ((got[i] ^ want[i]) == 0x8000) {
                // The XOR is exactly 8000h when the colours agree and only the mask bit differs,
                // as with 1234 and 9234.
                p[0] = 255, p[1] = 255, p[2] = 0;
            } else {
                p[0] = 255, p[1] = 0, p[2] = 0;
            }
        }
        stbi_write_png(diff_png.c_str(), w, h, 3, rgb.data(), w * 3);
    }
    return report;
}

} // namespace kvrender
