// Render harness: scenes of GP0/GP1 words and VRAM loads run headless into
// the CPU rasterizer, VRAM written out as PNG and raw 16-bit pixels, and
// comparisons with a reference that report the differing pixels and write a
// diff image.
//
// Scene text format, one step a line ('#' starts a comment):
//   gp0 W W W ...          one block of GP0 words (hex), decoded at once
//   gp1 W                  one GP1 word (hex)
//   load X Y W H V V ...   upload of W x H pixels (decimal rectangle, hex
//                          pixel values repeated in order to fill it)
// Scenes of several game frames (the interpolation runner, interp_runner.h)
// also use:
//   frame                  starts the next game frame (lines before the
//                          first frame line form a frame of their own)
//   tag T                  the next gp0 block carries the 64-bit tag T (hex)
//   tag I P                ... the tag the game makes from identity I and
//                          part P (hex)
//   flags F                the next gp0 block's tag flags (hex; needs a tag)
// Running a scene straight into the rasterizer draws every frame in order
// and ignores tags.
// A line ending in '\' continues on the next line.
//
// PNG pictures of VRAM hold each pixel's colour expanded to 8 bits a channel
// ((c x 255 + 15) / 31) and the mask bit in the alpha channel (255 set,
// 254 clear), so reading one back gives the exact 16-bit pixels.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sdk/libgpu.h"

namespace kvrender {

enum { VRAM_W = 1024, VRAM_H = 512, VRAM_PIXELS = VRAM_W * VRAM_H };

struct SceneStep {
    enum Kind { GP0, GP1, LOAD, FRAME } kind = GP0;
    std::vector<uint32_t> words;   // GP0 block, or the one GP1 word
    RECT rect = {0, 0, 0, 0};      // LOAD
    std::vector<uint16_t> pixels;  // LOAD: w x h pixels
    // GP0 blocks of frame scenes: the tag, as given or made by the game from
    // identity and part, and its flags.
    enum TagKind { NO_TAG, TAG, GAME_TAG } tag_kind = NO_TAG;
    uint64_t tag = 0;              // TAG: the tag; GAME_TAG: the identity
    uint32_t part = 0;             // GAME_TAG
    int32_t flags = 0;
};

struct Scene {
    std::string name;
    std::vector<SceneStep> steps;

    // Builders for scenes written as C++ tables.
    Scene &Gp0(std::vector<uint32_t> words);
    Scene &Gp1(uint32_t word);
    Scene &Load(int x, int y, int w, int h, const std::vector<uint16_t> &pattern);
    Scene &Frame();
};

// Parses the text format; on failure returns false with "line N: reason".
bool ParseScene(const std::string &text, Scene *out, std::string *error);
bool LoadSceneFile(const std::string &path, Scene *out, std::string *error);

// Where the steps of a scene go.
struct SceneSink {
    void (*gp0)(const uint32_t *words, int32_t count);
    void (*gp1)(uint32_t word);
    void (*load)(const RECT *rect, const uint16_t *pixels);
    void (*begin)();  // optional: called once the rasterizer is reset
};
// Decodes GP0 and GP1 words straight into the CPU rasterizer's entries, as
// the command stream does (fills rounded to 16 columns and cut at the VRAM
// edges, copies cut into pieces, E1h-E6h split into fields).
extern const SceneSink kDirectSink;

// Puts the CPU rasterizer into its initial state and runs the scene into it;
// returns a copy of the VRAM.
std::vector<uint16_t> RunScene(const Scene &scene, const SceneSink &sink = kDirectSink);

bool WriteVramPng(const std::string &path, const uint16_t *vram, int w = VRAM_W, int h = VRAM_H);
bool ReadVramPng(const std::string &path, std::vector<uint16_t> *vram, int *w = nullptr, int *h = nullptr);
bool WriteVramRaw(const std::string &path, const uint16_t *vram);
bool ReadVramRaw(const std::string &path, std::vector<uint16_t> *vram);

struct PixelDiff {
    int x, y;
    uint16_t got, want;
};
struct DiffReport {
    int64_t count = 0;                 // differing pixels
    std::vector<PixelDiff> first;      // the first few, in row order
    std::string Describe(size_t max = 8) const;
};
// Compares two whole VRAM pictures. When diff_png is given and some pixel
// differs, writes a diff image there: equal pixels as a dimmed grey of the
// reference, differing ones bright red (mask bit difference only: yellow).
DiffReport CompareVram(const uint16_t *got, const uint16_t *want, const std::string &diff_png = "");
// The same for two pictures of w x h pixels (crops of the VRAM).
DiffReport ComparePictures(const uint16_t *got, const uint16_t *want, int w, int h,
                           const std::string &diff_png = "");

} // namespace kvrender
