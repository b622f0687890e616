// Command buffers: one open at a time, ended early by the descriptor budget;
// the three-slot ring of fenced submissions; and the render passes of one
// pass of a flushed batch, grouped by opacity.
#include <math.h>

#include "nubo/nubo_log.h"
#include "platform/sdl3_gpu.h"
#include "platform/presentation.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_widescreen.h"

// Collects GPU work in one open command buffer that uploads, copies and draws append to until a
// submission ends it. A fence enters a ring slot when WaitRingSlot submits, moves to the retired
// list once its wait has completed, and is released after the next successful submission. Failures
// go through GpuFail, and the acquiring and submitting functions do nothing while
// g_gpu_failure.failed is set. DrawBatchRuns calls CollectDrawGroups repeatedly, each time from
// the index where the last call stopped, and turns each non-empty list of groups into one budget
// check, one optional copy pass and one render pass.
CommandState g_cmd = {.descriptor_limit = 256};
FrameRing g_ring;

// --- fences ------------------------------------------------------------------

void ReleaseRetiredFences(void) {
    for (int32_t i = 0; i < g_ring.retired_count; i++)
        SDL_ReleaseGPUFence(g_video.device, g_ring.retired[i]);
    g_ring.retired_count = 0;
}

// A fence whose wait completed joins the list (released at once when full).
static void RetireFence(SDL_GPUFence *fence) {
    if (g_ring.retired_count == RETIRED_FENCE_MAX)
        SDL_ReleaseGPUFence(g_video.device, fence);
    else
        g_ring.retired[g_ring.retired_count++] = fence;
}

static bool WaitFence(SDL_GPUFence *fence) {
    if (g_gpu_faults.fail_fence_wait) {
        SDL_SetError("injected fence wait failure");
        return false;
    }
    return SDL_WaitForGPUFences(g_video.device, true, &fence, 1);
}

// Submits the open command buffer with a fence; none on failure.
static SDL_GPUFence *SubmitOpenWithFence(void) {
    // The caller has checked that a buffer is open. The pointer is cleared before the submission
    // because a command buffer must not be used again once it was submitted or cancelled.
    SDL_GPUCommandBuffer *cb = g_cmd.open;
    g_cmd.open = nullptr;
    if (g_gpu_faults.fail_submit) {
        SDL_CancelGPUCommandBuffer(cb);
        SDL_SetError("injected submission failure");
        return nullptr;
    }
    return SDL_SubmitGPUCommandBufferAndAcquireFence(cb);
}

// --- command buffers -----------------------------------------------------------

SDL_GPUCommandBuffer *AcquireFrameCommandBuffer(void) {
    if (g_gpu_failure.failed || !g_video.device)
        return nullptr;
    if (g_cmd.open)
        return g_cmd.open;
    SDL_GPUCommandBuffer *cb = nullptr;
    if (g_gpu_faults.fail_acquire)
        SDL_SetError("injected acquisition failure");
    else
        cb = SDL_AcquireGPUCommandBuffer(g_video.device);
    if (!cb) {
        GpuFail("SDL_AcquireGPUCommandBuffer");
        return nullptr;
    }
    g_cmd.open = cb;
    // The count belongs to one command buffer and restarts here; a submission leaves the old
    // number standing until then.
    g_cmd.descriptors_used = 0;
    return cb;
}

// Submits without a fence, so true says nothing about the GPU having finished. Having nothing open
// also counts as success.
bool SubmitCommandBuffer(void) {
    if (g_gpu_failure.failed)
        return false;
    if (!g_cmd.open)
        return true;
    SDL_GPUCommandBuffer *cb = g_cmd.open;
    g_cmd.open = nullptr;
    bool ok;
    if (g_gpu_faults.fail_submit) {
        SDL_CancelGPUCommandBuffer(cb);
        SDL_SetError("injected submission failure");
        ok = false;
    } else {
        ok = SDL_SubmitGPUCommandBuffer(cb);
    }
    if (!ok) {
        g_cmd.present_carried = false;
        // From here on it is unknown what the device still uses. ReadTextureArea and
        // ReleaseSupersamplingResolve test this flag and then keep their resources.
        g_gpu_failure.retirement_uncertain = true;
        GpuFail("SDL_SubmitGPUCommandBuffer");
        return false;
    }
    ReleaseRetiredFences();
    if (g_cmd.present_carried)
        RecordPresentedCommit();
    return true;
}

// Submits and blocks until the GPU is done, which readbacks need before they map a download
// buffer. Older retired fences are released first and the new one joins the list afterwards, so it
// lives until the next successful submission.
bool SubmitAndWaitCommandBuffer(void) {
    if (g_gpu_failure.failed)
        return false;
    if (!g_cmd.open)
        return true;
    SDL_GPUFence *fence = SubmitOpenWithFence();
    if (!fence) {
        g_gpu_failure.retirement_uncertain = true;
        GpuFail("submit/fence");
        return false;
    }
    ReleaseRetiredFences();
    if (!WaitFence(fence)) {
        g_gpu_failure.retirement_uncertain = true;
        GpuFail("SDL_WaitForGPUFences");
        return false;
    }
    RetireFence(fence);
    if (g_cmd.present_carried)
        RecordPresentedCommit();
    return true;
}

// Waits for the submission made one full turn ago, puts the open buffer's fence in its slot and
// moves on. With three slots the calls use 0, 1, 2, 0, so the fourth waits for the first.
// UploadVram and Draw_ClearImage call it before they fill their transfer buffers from the start
// again. A failure returns without moving the slot.
void WaitRingSlot(void) {
    if (g_gpu_failure.failed || !g_video.device)
        return;
    int32_t s = g_ring.slot;
    if (g_ring.slots[s]) {
        if (!WaitFence(g_ring.slots[s])) {
            g_gpu_failure.retirement_uncertain = true;
            GpuFail("ring SDL_WaitForGPUFences");
            return;
        }
        RetireFence(g_ring.slots[s]);
        // Cleared at once because the slot stays empty when no command buffer is open; the old
        // fence must not be waited for or retired twice.
        g_ring.slots[s] = nullptr;
    }
    if (g_cmd.open) {
        SDL_GPUFence *fence = SubmitOpenWithFence();
        if (!fence) {
            g_cmd.present_carried = false;
            g_gpu_failure.retirement_uncertain = true;
            GpuFail("ring submit/fence");
            return;
        }
        g_ring.slots[s] = fence;
        ReleaseRetiredFences();
        if (g_cmd.present_carried)
            RecordPresentedCommit();
    }
    g_ring.slot = (s + 1) % FRAME_RING_SLOTS;
}

// Ends the open command buffer when n more descriptors would pass the limit.
static void ApplyDescriptorBudget(uint32_t n) {
    // A limit of 0 turns the budget off. Testing limit < n first keeps the unsigned limit - n from
    // wrapping. With limit 256 and n = 8, 248 used descriptors still fit exactly, while 250 make
    // 248 < 250 true and submit. A request above the limit is not split; it goes whole into a
    // fresh buffer.
    uint32_t limit = g_cmd.descriptor_limit;
    if (limit != 0 && (limit < n || limit - n < g_cmd.descriptors_used)) {
        SubmitCommandBuffer();
        if (!g_cmd.rollover_logged) {
            g_cmd.rollover_logged = true;
            NUBO_LOGI("GPU descriptor batch rollover (budget %u)", limit);
        }
    }
}

// The budget is applied before the buffer is fetched, since it may submit the open one. Callers
// must therefore have ended their passes and must use the returned pointer, not one obtained
// earlier.
SDL_GPUCommandBuffer *ReserveDrawDescriptors(uint32_t n) {
    ApplyDescriptorBudget(n);
    if (g_gpu_failure.failed || !g_video.device)
        return nullptr;
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb)
        return nullptr;
    g_cmd.descriptors_used += n;
    return cb;
}

// --- render passes of a batch ----------------------------------------------------

static bool SharesTwoIndices(const uint32_t *a, const uint32_t *b) {
    // Counts the corners of a that also occur in b; the break counts each corner once. Triangles
    // 0,1,2 and 2,1,3 share two and pass. Indices are compared, not positions, so separate
    // vertices at the same spot do not count.
    int32_t shared = 0;
    for (int32_t i = 0; i < 3; i++)
        for (int32_t j = 0; j < 3; j++)
            if (a[i] == b[j]) {
                shared++;
                break;
            }
    return shared >= 2;
}

// Bounding box of a group's vertices in target pixels; false when empty.
static bool GroupBox(const BatchPass *pass, const PassRunParams &run, uint32_t first, uint32_t end, DrawGroup *g) {
    // The box has to cover what the group can touch: CollectDrawGroups tests overlap with it, and
    // DrawBatchRuns copies just this area for semi groups.
    const float s = (float)pass->scale;
    const RenderConfig &rc = g_render_config;
    const bool correction = rc.geometry_correction_applied || rc.precision_effect_applied;
    float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    bool any_affine = false, whole = true;
    for (uint32_t k = first; k < end; k++) {
        const PsxVertex &v = pass->vertices[pass->indices[k]];
        const bool affine = (v.page_attr & PAGE_ATTR_AFFINE) != 0;
        const bool precise = v.precise_depth > 0.0f &&
                             (pass->precise_bounds || (affine && pass->pass_flag == 1 && correction));
        float x = precise ? v.precise_x : (float)v.x;
        float y = precise ? v.precise_y : (float)v.y;
        float h = affine ? 0.5f / s : 0.0f;
        const float ratio = 1.0f;
        // The horizontal squeeze works around squeeze_centre after the offsets are added. With
        // centre 160 and squeeze 0.75, position 0 becomes (0 - 160) * 0.75 + 160 = 40. Y is not
        // squeezed.
        float X = (((x + run.extra_x + h) * ratio + (float)run.offset_x - run.squeeze_centre) * run.squeeze +
                   run.squeeze_centre) * s;
        float Y = (y + run.extra_y + (float)run.offset_y + h) * s;
        any_affine = any_affine || affine;
        whole = whole && X == floorf(X) && Y == floorf(Y);
        min_x = fminf(min_x, X);
        max_x = fmaxf(max_x, X);
        min_y = fminf(min_y, Y);
        max_y = fmaxf(max_y, Y);
    }
    // Affine or fractional positions widen the box by one pixel on each side. An X range of 100.5
    // to 110.5 becomes 99 to 112, whereas whole positions keep their exact box.
    const int32_t e = (!any_affine && whole) ? 0 : 1;
    const int32_t si = (int32_t)pass->scale;
    // Far-off vertices are clamped to the target's range before the integer box.
    const float lim = 1.0e8f;
    int32_t x0 = (int32_t)floorf(fmaxf(min_x, -lim)) - e, x1 = (int32_t)ceilf(fminf(max_x, lim)) + e;
    int32_t y0 = (int32_t)floorf(fmaxf(min_y, -lim)) - e, y1 = (int32_t)ceilf(fminf(max_y, lim)) + e;
    int32_t ax0 = run.area_x < 0 ? 0 : run.area_x * si;
    int32_t ay0 = run.area_y < 0 ? 0 : run.area_y * si;
    int32_t ax1 = si * SDL_min(run.area_x + run.area_w, VRAM_WIDTH);
    int32_t ay1 = si * SDL_min(run.area_y + run.area_h, VRAM_HEIGHT);
    g->x0 = SDL_max(x0, ax0);
    g->x1 = SDL_min(x1, ax1);
    g->y0 = SDL_max(y0, ay0);
    g->y1 = SDL_min(y1, ay1);
    return g->x0 < g->x1 && g->y0 < g->y1;
}

// Gathers groups that can share one render pass. The target is copied before the pass for semi
// groups, so one that overlaps a group already in the list would miss that group's pixels; the
// list ends before it, and the next call begins there. The first group is never refused for
// overlap, which keeps the caller moving forward.
uint32_t CollectDrawGroups(const BatchPass *pass, uint32_t start, DrawGroup *groups, uint32_t *next) {
    const uint32_t count_v = pass->index_count;
    uint32_t a = start, count = 0;
    while (a < count_v && count < DRAW_GROUPS_PER_PASS) {
        uint32_t r = 0;
        while (r < pass->run_count && pass->run_ends[r] <= a)
            r++;
        if (r == pass->run_count) { // indices beyond the last run draw nothing
            a = count_v;
            break;
        }
        const uint32_t o = SDL_min(pass->run_ends[r], count_v);
        const PassRunParams &run = pass->runs[r];
        if (!run.area_present) {
            a = o;
            continue;
        }
        const PsxVertex &first = pass->vertices[pass->indices[a]];
        const bool semi = first.a != 255;
        uint32_t extent = first.exact[3] != 0 ? 6 : 3;
        // Two semi triangles with a common edge form one group. Taken apart, their boxes would
        // normally overlap and the second would be pushed into another render pass.
        if (semi && extent == 3 && a + 6 <= o && pass->vertices[pass->indices[a + 3]].a != 255 &&
            SharesTwoIndices(&pass->indices[a], &pass->indices[a + 3]))
            extent = 6;
        uint32_t end = a + extent;
        if (!semi)
            while (end + 3 <= o && pass->vertices[pass->indices[end]].a == 255)
                end += 3;
        end = SDL_min(end, o);
        DrawGroup g = {a, end, semi, r, 0, 0, 0, 0};
        // An empty box drops a semi group altogether. An opaque one keeps its draw, and with x
        // from 0 to 0 it cannot overlap a later box, whose x0 is never negative.
        if (!GroupBox(pass, run, a, end, &g)) {
            if (semi) {
                a = end;
                continue;
            }
            g.x0 = g.x1 = 0;
        }
        if (semi && count > 0) {
            bool overlap = false;
            // Boxes that merely touch do not overlap: 0 to 16 and 16 to 32 fail at 16 < 16.
            for (uint32_t i = 0; i < count && !overlap; i++)
                overlap = g.x0 < groups[i].x1 && groups[i].x0 < g.x1 && g.y0 < groups[i].y1 && groups[i].y0 < g.y1;
            if (overlap)
                break;
        }
        groups[count++] = g;
        a = end;
    }
    *next = a;
    return count;
}

static void SetRunState(SDL_GPUCommandBuffer *cb, SDL_GPURenderPass *rp, const BatchPass *pass,
                        const PassRunParams &run) {
    SDL_GPUViewport vp = {run.viewport[0], run.viewport[1], run.viewport[2],
                          run.viewport[3], run.viewport[4], run.viewport[5]};
    SDL_SetGPUViewport(rp, &vp);
    // The scissor stays inside the target.
    const int32_t tw = VRAM_WIDTH * (int32_t)pass->scale, th = VRAM_HEIGHT * (int32_t)pass->scale;
    // The right edge is clamped to at least x0, so the width never turns negative. At scale 1 a
    // scissor at 1000 with width 100 ends at 1024 and keeps 24 pixels.
    int32_t x0 = SDL_clamp(run.scissor[0], 0, tw), y0 = SDL_clamp(run.scissor[1], 0, th);
    int32_t x1 = SDL_clamp(run.scissor[0] + run.scissor[2], x0, tw);
    int32_t y1 = SDL_clamp(run.scissor[1] + run.scissor[3], y0, th);
    SDL_Rect sc = {x0, y0, x1 - x0, y1 - y0};
    SDL_SetGPUScissor(rp, &sc);
    SDL_PushGPUVertexUniformData(cb, 0, run.vertex_uniforms, sizeof run.vertex_uniforms);
}

static void DrawGroupOnce(SDL_GPUCommandBuffer *cb, SDL_GPURenderPass *rp, const BatchPass *pass,
                          const DrawGroup &g, uint32_t pass_word, int32_t pipeline) {
    const uint32_t block[4] = {pass_word, pass->scale, pass->ratio_flag, pass->runs[g.run].run_word};
    SDL_BindGPUGraphicsPipeline(rp, g_gpu.draw_pipelines[pipeline]);
    SDL_PushGPUFragmentUniformData(cb, 0, block, sizeof block);
    SDL_DrawGPUIndexedPrimitives(rp, g.end - g.first, 1, g.first, 0, 0);
}

bool DrawBatchRuns(const BatchPass *pass) {
    if (pass->index_count < 1)
        return true;
    DrawGroup groups[DRAW_GROUPS_PER_PASS];
    uint32_t a = 0;
    while (a < pass->index_count) {
        uint32_t next = a;
        uint32_t count = CollectDrawGroups(pass, a, groups, &next);
        if (count == 0) {
            if (next <= a)
                break;
            a = next;
            continue;
        }
        uint32_t draws = 0;
        bool any_semi = false;
        for (uint32_t i = 0; i < count; i++) {
            any_semi = any_semi || groups[i].semi;
            // Must agree with the draw calls at the end of the loop: one for a semi or check_mask
            // group, two for any other. One semi and two plain opaque groups make 5 draws and,
            // with four samplers for each, 20 descriptors.
            draws += (groups[i].semi || pass->runs[groups[i].run].check_mask) ? 1 : 2;
        }
        // Reserved for the whole pass beforehand, because the command buffer cannot be submitted
        // while a pass is open.
        ApplyDescriptorBudget(4 * draws);
        if (g_gpu_failure.failed || !g_video.device)
            return false;
        SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
        if (!cb)
            return false;
        g_cmd.descriptors_used += 4 * draws;

        SDL_GPUTexture *copy =
            pass->pass_flag == 1 && g_gpu.scaled_target_copy ? g_gpu.scaled_target_copy : g_gpu.native_target_copy;
        if (any_semi) {
            // SDL passes cannot be nested, and a texture cannot be sampled while it is being
            // rendered to, so the areas are copied first. Target and copy share coordinates;
            // outside the boxes the copy keeps older pixels.
            SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
            for (uint32_t i = 0; i < count; i++) {
                const DrawGroup &g = groups[i];
                if (!g.semi)
                    continue;
                SDL_GPUTextureLocation src = {}, dst = {};
                src.texture = pass->target;
                src.x = (Uint32)g.x0;
                src.y = (Uint32)g.y0;
                dst.texture = copy;
                dst.x = (Uint32)g.x0;
                dst.y = (Uint32)g.y0;
                SDL_CopyGPUTextureToTexture(cp, &src, &dst, (Uint32)(g.x1 - g.x0), (Uint32)(g.y1 - g.y0), 1, false);
            }
            SDL_EndGPUCopyPass(cp);
        }

        SDL_GPUColorTargetInfo target = {};
        target.texture = pass->target;
        target.load_op = SDL_GPU_LOADOP_LOAD;
        target.store_op = SDL_GPU_STOREOP_STORE;
        SDL_GPURenderPass *rp = SDL_BeginGPURenderPass(cb, &target, 1, nullptr);
        FrameStatsCountRenderPass();
        SDL_BindGPUGraphicsPipeline(rp, g_gpu.draw_pipelines[0]);
        SDL_GPUBufferBinding vb = {g_gpu.vertex_buffer, pass->vertex_offset};
        SDL_BindGPUVertexBuffers(rp, 0, &vb, 1);
        SDL_GPUBufferBinding ib = {g_gpu.index_buffer, pass->index_offset};
        SDL_BindGPUIndexBuffer(rp, &ib, SDL_GPU_INDEXELEMENTSIZE_32BIT);
        SDL_GPUTextureSamplerBinding samplers[4] = {
            {g_gpu.sampling_vram, g_gpu.sampler},
            {copy, g_gpu.sampler},
            {pass->slot2_texture ? pass->slot2_texture : g_gpu.sampling_vram,
             pass->slot2_sampler ? pass->slot2_sampler : g_gpu.sampler},
            {g_gpu.clut_ring, g_gpu.sampler},
        };
        SDL_BindGPUFragmentSamplers(rp, 0, samplers, 4);
        // No run has this number, so the first group sets viewport and scissor, which a new render
        // pass does not inherit.
        uint32_t previous_run = UINT32_MAX;
        for (uint32_t i = 0; i < count; i++) {
            const DrawGroup &g = groups[i];
            if (g.run != previous_run) {
                SetRunState(cb, rp, pass, pass->runs[g.run]);
                previous_run = g.run;
            }
            if (g.semi) {
                DrawGroupOnce(cb, rp, pass, g, 2, 4);
            } else if (pass->runs[g.run].check_mask) {
                DrawGroupOnce(cb, rp, pass, g, 3, 5);
            } else {
                DrawGroupOnce(cb, rp, pass, g, 0, 0);
                DrawGroupOnce(cb, rp, pass, g, 1, 3);
            }
        }
        SDL_EndGPURenderPass(rp);
        a = next;
    }
    return true;
}
