// The synthetic-frame runner: frame interpolation tests on the SDL GPU
// renderer (Mesa's software Vulkan), headless.
//
// A scene is a list of game frames, each a list of GP0 packets with an
// optional tag (64-bit as given, or made by the game's interp_tag_prim from
// an identity and a part) and flags, and optionally precise positions and
// depths for its vertex words, entered through the precise-vertex cache as
// the geometry engine does. The runner builds each frame's packets into a
// double-buffered primitive area as the game does (a packet sits at another
// address every frame), tags them and links them into an ordering table,
// then runs the frame loop's order of calls: precise-vertex frame start,
// ClearOTagR, the packets linked, DrawSync (which draws the previous
// frame's table), Nubo_GpuEndInterpolationFrame with that frame's row,
// VSync, PutDispEnv/PutDrawEnv, Nubo_GpuBeginInterpolationFrame,
// Nubo_GpuSetInterpolationRegion and DrawOTag. Frame f draws into rows 0 or
// 256 by its parity.
//
// It reports every primitive the renderer recorded (one call of the
// recording per polygon; packets the renderer draws nothing for make none),
// in drawing order: its class as the probe names it, its archive (midpoint)
// and batch (real frame) vertices and depths; and each frame's statistics.
// The program links the recording wrapped (kv_wrap of its symbol) and must
// have the renderer started (InitPlatform) with interpolation admitted.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/frame_interp_impl.h"
#include "platform/sdl3_gpu_draw.h"
#include "render_harness.h"

namespace kvinterp {

// A precise position for the vertex word at index word of a packet.
struct RunnerPrecise {
    int32_t word;
    float x, y, depth;
};

struct RunnerPrim {
    std::vector<uint32_t> words;  // the GP0 words (command first)
    uint64_t tag = 0;             // 0: untagged (unless game_identity is set)
    uint64_t game_identity = 0;   // tagged by interp_tag_prim(identity, part) when non-zero
    bool game_tag = false;        // ... also for an identity of 0
    uint32_t part = 0;
    int32_t flags = 0;
    std::vector<RunnerPrecise> precise;
};

struct RunnerFrame {
    std::vector<RunnerPrim> prims;
    bool bump_epoch = false; // interp_bump_epoch before the frame's tags
};

// One call of the recording.
struct RunnerCall {
    std::string label;                 // the probe's class ("" when the pairing did not run)
    uint32_t vertex_count = 0;
    PsxVertex mid[INTERP_MAX_VERTICES] = {};  // archive copies after the call
    PsxVertex real[INTERP_MAX_VERTICES] = {}; // batch copies after the call
    float depth[INTERP_MAX_VERTICES] = {};    // the batch's depths
};

struct RunnerResult {
    std::vector<RunnerCall> calls;
    InterpFrameStats stats = {};
};

enum { RUNNER_WIDTH = 320, RUNNER_HEIGHT = 240, RUNNER_ROWS = 256, RUNNER_MAX_PRIMS = 1024 };

// Runs the frames (at most RUNNER_MAX_PRIMS packets a frame, each at most
// 16 words).
std::vector<RunnerResult> RunFrames(const std::vector<RunnerFrame> &frames);

// The frames of a scene text (render_harness.h): "frame" lines divide it,
// each gp0 block is one packet with its tag and flags. Loads and GP1 words
// are refused (false with the reason).
bool SceneFrames(const kvrender::Scene &scene, std::vector<RunnerFrame> *out, std::string *error);

// Packets for C++ tables.
RunnerPrim FlatTriangle(const int16_t x[3], const int16_t y[3], uint32_t colour);
RunnerPrim FlatQuad(int16_t x, int16_t y, int16_t side, uint32_t colour);

} // namespace kvinterp
