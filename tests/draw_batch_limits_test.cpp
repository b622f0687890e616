// The batch's room check before a primitive: the vertex, index and primitive
// limits (the environment's, read again after a reset) and, while the
// interpolation is active, the archive's committed part, which is flushed
// and synced instead of answering "full". No device: drawing is switched to
// the CPU so a flush does nothing, and the sync shows in the committed count
// and the sync statistics.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "nubo/host_interp.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"

namespace {

struct Case {
    const char *name;
    const char *vertex_limit, *primitive_limit; // environment, nullptr unset
    uint32_t vertices, indices, primitives;     // in the batch
    bool active;                                // interpolation active
    uint32_t committed, committed_indices;
    uint32_t ask_vertices, ask_indices;
    bool full;   // the answer
    bool synced; // the committed part was flushed and synced
};

const Case kCases[] = {
    {"empty batch", nullptr, nullptr, 0, 0, 0, false, 0, 0, 4, 6, false, false},
    {"vertex limit reached", "100", nullptr, 96, 144, 24, false, 0, 0, 4, 6, false, false},
    {"vertex limit passed", "100", nullptr, 96, 144, 24, false, 0, 0, 5, 6, true, false},
    {"default vertex limit again", nullptr, nullptr, 96, 144, 24, false, 0, 0, 5, 6, false, false},
    {"vertex limit of 1", "1", nullptr, 0, 0, 0, false, 0, 0, 2, 3, true, false},
    {"index limit reached", nullptr, nullptr, 8, BATCH_MAX_INDICES - 6, 2, false, 0, 0, 4, 6, false, false},
    {"index limit passed", nullptr, nullptr, 8, BATCH_MAX_INDICES - 6, 2, false, 0, 0, 4, 7, true, false},
    {"below the primitive limit", nullptr, "3", 8, 12, 2, false, 0, 0, 4, 6, false, false},
    {"at the primitive limit", nullptr, "3", 12, 18, 3, false, 0, 0, 4, 6, true, false},
    {"archive vertices reached", nullptr, nullptr, 100, 150, 25, true, 0x40000 - 104, 1000, 4, 6, false, false},
    {"archive vertices passed", nullptr, nullptr, 100, 150, 25, true, 0x40000 - 104, 1000, 5, 6, false, true},
    {"archive indices reached", nullptr, nullptr, 100, 150, 25, true, 1000, 0x60000 - 156, 4, 6, false, false},
    {"archive indices passed", nullptr, nullptr, 100, 150, 25, true, 1000, 0x60000 - 156, 4, 7, false, true},
    {"archive passed while inactive", nullptr, nullptr, 100, 150, 25, false, 0x40000 - 4, 0x60000 - 6, 4, 6, false,
     false},
    {"batch limit before the archive", "100", nullptr, 96, 144, 24, true, 0x40000 - 4, 1000, 8, 12, true, false},
};

SDL_GPUTexture *const kFakeTarget = reinterpret_cast<SDL_GPUTexture *>(&g_interp_batch);

class DrawBatchLimits : public ::testing::Test {
protected:
    void SetUp() override {
        saved_video_ = g_video;
        Nubo_GpuSetFrameInterpolation(1);
        InterpResetAll();
        g_video.start_attempted = true;
        g_video.cpu_switch = true;
        g_interp_batch.pending_count = g_interp_batch.junction_count = 0;
    }
    void TearDown() override {
        g_interp.target = nullptr;
        g_interp.target_scale = 0;
        g_interp.committed = g_interp.committed_indices = 0;
        g_video = saved_video_;
        Nubo_GpuSetFrameInterpolation(0);
        g_batch.vertex_count = g_batch.index_count = g_batch.primitive_count = 0;
        unsetenv("NUBO_BATCH_VERTICES");
        unsetenv("NUBO_BATCH_PRIMITIVES");
        DrawBatchResetLimits();
    }
    VideoState saved_video_;
};

void SetOrUnset(const char *name, const char *value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

TEST_F(DrawBatchLimits, FullOrSyncedAtEachLimit) {
    // The rows run in order on one set of limits: each row's limits apply
    // only after the reset, whatever the row before it read.
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        SetOrUnset("NUBO_BATCH_VERTICES", c.vertex_limit);
        SetOrUnset("NUBO_BATCH_PRIMITIVES", c.primitive_limit);
        DrawBatchResetLimits();
        // Twice: the first answer reads the limits, the second uses them.
        for (int pass = 0; pass < 2; ++pass) {
            g_batch.vertex_count = c.vertices;
            g_batch.index_count = c.indices;
            g_batch.primitive_count = c.primitives;
            g_interp.target = c.active ? kFakeTarget : nullptr;
            g_interp.target_scale = c.active ? 1 : 0;
            g_interp.committed = c.committed;
            g_interp.committed_indices = c.committed_indices;
            ASSERT_EQ(InterpIsActive() != 0, c.active);
            const uint32_t syncs = g_interp.stats.syncs[INTERP_SYNC_FULL];
            EXPECT_EQ(BatchNeedsFlush(c.ask_vertices, c.ask_indices), c.full) << "pass " << pass;
            EXPECT_EQ(g_interp.stats.syncs[INTERP_SYNC_FULL] - syncs, c.synced ? 1u : 0u) << "pass " << pass;
            EXPECT_EQ(g_interp.committed, c.synced ? 0u : c.committed) << "pass " << pass;
        }
    }
}

} // namespace
