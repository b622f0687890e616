// A race-like frame for the CPU rasterizer, generated from a seed: 4,000
// primitives in a racing scene's mix (textured gouraud quads on 4- and 8-bit
// pages, flat textured and gouraud triangles, flat quads, sprites, semi-
// transparent polygons, lines) over a background fill, dithering on, drawing
// area 320 x 240. Shared by the rasterizer's benchmark and its output test.
#pragma once

#include <stdint.h>

#include <vector>

namespace kvtest {

struct Packets {
    std::vector<uint64_t> items;   // every primitive's queue items, back to back
    // First item of each packet, then one past the last item. A packet is a
    // primitive or an E1 draw-mode word (the page of the sprite after it).
    std::vector<uint32_t> starts;
};

// The primitives of one frame in drawing order.
Packets RaceFrameBuild(uint64_t seed);
// Resets the rasterizer and fills VRAM with the frame's texture pages and
// CLUTs (outside the drawing area), then sets the frame's draw state.
void RaceFrameSetUp(uint64_t seed);
// The draw mode, the background fill and every packet, in order.
void RaceFrameDraw(const Packets &frame);
// The pixels the packets write inside the VRAM area (0, 0)-(w - 1, h - 1),
// summed over the packets: each is drawn alone into a cleared area with the
// set-mask flag on and its marked pixels counted, in the draw state the
// caller set. The VRAM is put back afterwards (the mask flags are left off).
int64_t PixelsWritten(const Packets &packets, int32_t w, int32_t h);
// The frame's pixels: the background fill and every packet.
int64_t RaceFramePixels(const Packets &frame);

} // namespace kvtest
