// The synthetic-frame runner (see the header).
#include "interp_runner.h"

#include <stdlib.h>
#include <string.h>

#include <sstream>

#include "game/interp/interp_tags.h"
#include "nubo/host_interp.h"
#include "nubo/kernel.h"
#include "nubo/pgxp.h"
#include "platform/frame_interp.h"
#include "platform/interp_batch.h"
#include "sdk/libgpu.h"
#include "test_util.h"

// The recording, reached through the link's wrap of its (C++) symbol.
extern "C" void __real__Z14InterpPushPrimjj(uint32_t vertices, uint32_t indices);

namespace kvinterp {

namespace {

// Ten 64-bit items are two for the tag and eight for sixteen 32-bit words. The table has one entry
// more than there can be packets: BuildPacket fills entries 1024 down to 1, and entry 0 stays
// empty as the end of the list.
enum {
    kPacketItems = 10, // the tag (two 64-bit words) and up to 16 GP0 words
    kMaxWords = 16,
    kOtEntries = RUNNER_MAX_PRIMS + 1,
};

// The game's double-buffered primitive area and ordering tables.
struct Buffers {
    uint64_t area[2][RUNNER_MAX_PRIMS][kPacketItems];
    P_TAG ot[2][kOtEntries];
    DRAWENV draw[2];
    DISPENV disp[2];
};
Buffers g_buffers;

// Set only while RunFrames is in its frame loop; the wrapped recording stores nothing when it is
// null.
std::vector<RunnerResult> *g_results;
int32_t g_frame = -1; // the frame whose table was drawn last

// The class the probe printed for the call: the sixth word of its line.
std::string ProbeClass(size_t first_line) {
    const std::vector<std::string> &lines = kvtest::LogCapture::Lines();
    std::string label;
    for (size_t i = first_line; i < lines.size(); ++i) {
        // A position of 0 makes this a prefix test. Later matching lines overwrite the label, so
        // the last one wins, and with none it stays empty.
        if (lines[i].rfind("[probe]", 0) != 0) continue;
        std::istringstream words(lines[i]);
        for (int k = 0; k < 6 && words >> label; ++k) {
        }
    }
    return label;
}

// The casts through uint16_t keep a negative x from spreading its sign into the y half: Pack(-1,
// 2) gives 0x0002FFFF.
uint32_t Pack(int16_t x, int16_t y) { return (uint32_t)(uint16_t)x | (uint32_t)(uint16_t)y << 16; }

// Builds, tags and links one packet of frame half.
void BuildPacket(int32_t half, size_t index, const RunnerPrim &prim) {
    uint64_t *packet = g_buffers.area[half][index];
    // The slot still holds the packet built here two frames ago, so a shorter packet would
    // otherwise keep its old words.
    memset(packet, 0, sizeof g_buffers.area[half][index]);
    P_TAG *tag = (P_TAG *)packet;
    uint32_t *words = (uint32_t *)(packet + 2);
    const size_t n = prim.words.size() < kMaxWords ? prim.words.size() : (size_t)kMaxWords;
    memcpy(words, prim.words.data(), n * sizeof(uint32_t));
    tag->count = n;
    // The store takes both the word's address and its value, so it has to follow the memcpy.
    // Indices outside the copied words are skipped.
    for (const RunnerPrecise &p : prim.precise)
        if (p.word >= 0 && (size_t)p.word < n) Nubo_PgxpStoreValue(&words[p.word], words[p.word], p.x, p.y, p.depth);
    // A game tag wins over a plain one when both are given. object_tag is a global, non-zero only
    // around the call.
    if (prim.game_identity || prim.game_tag) {
        object_tag = 0x5000001;
        interp_tag_prim(words, prim.game_identity, prim.part, prim.flags);
        object_tag = 0;
    } else if (prim.tag) {
        Nubo_GpuTagPrimitive(words, prim.tag, prim.flags);
    }
    // The table is walked from its last entry down, so packet 0 goes into entry 1024, packet 1
    // into 1023, and drawing follows the order of the list.
    AddPrim(&g_buffers.ot[half][RUNNER_MAX_PRIMS - index], packet);
}

} // namespace

std::vector<RunnerResult> RunFrames(const std::vector<RunnerFrame> &frames) {
    std::vector<RunnerResult> results(frames.size());
    // Every recorded primitive is probed, so that the call's class is known.
    const char *probe = getenv("NUBO_INTERP_PROBE");
    // Copied because setenv may invalidate the string getenv returned; afterwards the pointer is
    // only tested for null.
    const std::string saved_probe = probe ? probe : "";
    setenv("NUBO_INTERP_PROBE", "-1,0,0,2147483647", 1);
    InterpRereadProbeForTest();
    // The game resets the graphics library once, at its start.
    static bool reset = false;
    if (!reset) ResetGraph(0);
    reset = true;
    Nubo_PgxpSetEnabled(1);
    for (int32_t half = 0; half < 2; ++half) {
        const int32_t row = half * RUNNER_ROWS;
        SetDefDrawEnv(&g_buffers.draw[half], 0, row, RUNNER_WIDTH, RUNNER_HEIGHT);
        // Each half shows the rows the other draws: half 0 draws at row 0 and displays row 256,
        // half 1 the reverse.
        SetDefDispEnv(&g_buffers.disp[half], 0, RUNNER_ROWS - row, RUNNER_WIDTH, RUNNER_HEIGHT);
    }
    {
        // Must outlive every draw of the loop, since ProbeClass reads the captured lines.
        kvtest::LogCapture log;
        g_results = &results;
        g_frame = -1;
        // One pass more than there are frames: the last pass builds nothing, but draws and ends
        // the final frame before it breaks out.
        for (size_t f = 0; f <= frames.size(); ++f) {
            const int32_t half = (int32_t)(f & 1), other = half ^ 1;
            Nubo_PgxpBeginFrame();
            // This half's table was drawn during the previous pass. The previous frame's table, in
            // the other half, is still waiting for DrawSync.
            ClearOTagR(g_buffers.ot[half], kOtEntries);
            // The job: packets built and tagged while the previous frame is current.
            if (f < frames.size()) {
                if (frames[f].bump_epoch) interp_bump_epoch();
                for (size_t p = 0; p < frames[f].prims.size() && p < RUNNER_MAX_PRIMS; ++p)
                    BuildPacket(half, p, frames[f].prims[p]);
            }
            DrawSync(0);
            // The statistics belong to the frame DrawSync has just finished, hence f - 1, and are
            // taken before that frame is ended.
            if (f > 0) results[f - 1].stats = g_interp.stats;
            Nubo_GpuEndInterpolationFrame(g_buffers.draw[other].clip.y);
            if (f == frames.size()) break;
            VSync(0);
            PutDispEnv(&g_buffers.disp[half]);
            PutDrawEnv(&g_buffers.draw[half]);
            Nubo_GpuBeginInterpolationFrame();
            const RECT &clip = g_buffers.draw[half].clip;
            Nubo_GpuSetInterpolationRegion(clip.x, g_buffers.draw[other].clip.y, clip.y, clip.w, clip.h);
            // Changed only after DrawSync, so that primitives recorded there still count for the
            // previous frame.
            g_frame = (int32_t)f;
            DrawOTag(&g_buffers.ot[half][RUNNER_MAX_PRIMS]);
        }
        // The results are local to this function, so the pointer must not outlast the loop.
        g_results = nullptr;
        g_frame = -1;
    }
    if (probe)
        setenv("NUBO_INTERP_PROBE", saved_probe.c_str(), 1);
    else
        unsetenv("NUBO_INTERP_PROBE");
    InterpRereadProbeForTest();
    return results;
}

bool SceneFrames(const kvrender::Scene &scene, std::vector<RunnerFrame> *out, std::string *error) {
    out->clear();
    bool seen = false;
    for (const kvrender::SceneStep &s : scene.steps) {
        if (s.kind == kvrender::SceneStep::FRAME) {
            // The first frame line adds nothing, as the first gp0 block opens its own frame:
            // frame, gp0, frame, gp0 gives two frames.
            if (seen) out->emplace_back();
            seen = true;
            continue;
        }
        if (s.kind != kvrender::SceneStep::GP0) {
            if (error) *error = "frame scenes hold gp0 blocks only";
            return false;
        }
        // Refused here because BuildPacket would silently cut the packet to 16 words.
        if (s.words.size() > kMaxWords) {
            if (error) *error = "a gp0 block of more than 16 words";
            return false;
        }
        if (out->empty()) out->emplace_back();
        seen = true;
        RunnerPrim p;
        p.words = s.words;
        p.flags = s.flags;
        if (s.tag_kind == kvrender::SceneStep::TAG) p.tag = s.tag;
        if (s.tag_kind == kvrender::SceneStep::GAME_TAG) {
            // Lets an identity of 0 still go through interp_tag_prim.
            p.game_tag = true;
            p.game_identity = s.tag;
            p.part = s.part;
        }
        out->back().prims.push_back(p);
    }
    return true;
}

RunnerPrim FlatTriangle(const int16_t x[3], const int16_t y[3], uint32_t colour) {
    RunnerPrim p;
    // The mask keeps stray high bits of the colour out of the command byte.
    p.words = {0x20000000u | (colour & 0xFFFFFF), Pack(x[0], y[0]), Pack(x[1], y[1]), Pack(x[2], y[2])};
    return p;
}

RunnerPrim FlatQuad(int16_t x, int16_t y, int16_t side, uint32_t colour) {
    RunnerPrim p;
    const int16_t r = (int16_t)(x + side), b = (int16_t)(y + side);
    // Corners run top left, top right, bottom left, bottom right, the order in which the hardware
    // splits a quad into two triangles sharing the middle pair.
    p.words = {0x28000000u | (colour & 0xFFFFFF), Pack(x, y), Pack(r, y), Pack(x, b), Pack(r, b)};
    return p;
}

} // namespace kvinterp

// Every call of the recording is reported to the frame whose table was drawn
// last (a flush before the next frame's DrawOTag still draws that frame).
extern "C" void __wrap__Z14InterpPushPrimjj(uint32_t vertices, uint32_t indices) {
    using namespace kvinterp;
    // Both positions are taken before the recording runs, because it may move the cursor.
    const uint32_t first = g_batch.vertex_cursor, archive = g_interp.committed + first;
    const size_t lines = kvtest::LogCapture::Lines().size();
    __real__Z14InterpPushPrimjj(vertices, indices);
    // Checked after the real call, so the recording itself happens whether or not a run is
    // collecting.
    if (!g_results || g_frame < 0 || (size_t)g_frame >= g_results->size()) return;
    RunnerCall c;
    c.vertex_count = vertices;
    // Only the copies are limited to the arrays' size; vertex_count keeps the number as passed.
    const uint32_t n = vertices < INTERP_MAX_VERTICES ? vertices : (uint32_t)INTERP_MAX_VERTICES;
    // The sum is made in 64 bits so it cannot wrap past the check. A range that does not fit
    // leaves the zeroes in place.
    if ((uint64_t)first + n <= BATCH_MAX_VERTICES) {
        memcpy(c.real, &g_batch.vertices[first], n * sizeof(PsxVertex));
        memcpy(c.depth, &g_batch.depth_mirror[first], n * sizeof(float));
    }
    if ((uint64_t)archive + n <= INTERP_ARCHIVE_VERTICES) memcpy(c.mid, &g_interp_batch.archive[archive], n * sizeof(PsxVertex));
    c.label = ProbeClass(lines);
    (*g_results)[(size_t)g_frame].calls.push_back(c);
}
