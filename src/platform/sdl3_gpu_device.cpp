// The video layer's life: the lazy start (GPU renderer, CPU fallback or a
// headless mode), the long-lived GPU objects, the failure model and the
// shutdown that leaves the device alone when the GPU may still use it.
#include "platform/sdl3_gpu.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "nubo/host_pacing.h"
#include "nubo/nubo_log.h"
#include "nubo/pgxp.h"
#include "platform/frame_interp.h"
#include "platform/presentation.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_common.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_software.h"
#include "platform/sdl3_widescreen.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"

#include "shaders/clear_frag.h"
#include "shaders/clear_vert.h"
#include "shaders/primitive_frag.h"
#include "shaders/primitive_vert.h"

// InitPlatform is the centre of the start: it ends with the headless CPU rasterizer, with the SDL
// GPU renderer, or in InitFallbackPresenter, which draws on the CPU and shows the picture through
// an SDL renderer. g_video records the outcome, and its start_attempted flag keeps the lazy entry
// points from starting twice. g_gpu_failure holds the first error and whether submitted GPU work
// is known to have finished. Teardown depends on that second fact: the open command buffer is
// submitted and the device waited on before anything is released, and if either step fails the
// objects are left alone.
VideoState g_video = {.renderer_name = "none"};
GpuFailureState g_gpu_failure;
GpuObjects g_gpu = {.batch_upload_cycle = true, .vram_upload_cycle = true};
// Zero is a valid shader and pipeline index, so "none" has to be -1.
GpuFaultInjection g_gpu_faults = {.fail_shader = -1, .fail_pipeline = -1};
RenderConfig g_render_config = {.requested_scale = 1, .applied_scale = 1};

// Blend state rows of the six drawing pipelines, in pipeline order.
static const SDL_GPUColorTargetBlendState psx_blend_states[DRAW_PIPELINE_COUNT] = {
    {SDL_GPU_BLENDFACTOR_ONE, SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_GPU_BLENDOP_ADD, SDL_GPU_BLENDFACTOR_ONE,
     SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_GPU_BLENDOP_ADD, 0, true, false, {}},
    {SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_GPU_BLENDFACTOR_ONE, SDL_GPU_BLENDOP_REVERSE_SUBTRACT,
     SDL_GPU_BLENDFACTOR_ZERO, SDL_GPU_BLENDFACTOR_ONE, SDL_GPU_BLENDOP_ADD, 0, true, false, {}},
    {SDL_GPU_BLENDFACTOR_SRC_ALPHA, SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_GPU_BLENDOP_ADD,
     SDL_GPU_BLENDFACTOR_SRC_ALPHA, SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_GPU_BLENDOP_ADD, 0, true, false, {}},
    {}, // blending off; made to write alpha only
    {}, // blending off, all channels
    {SDL_GPU_BLENDFACTOR_ONE_MINUS_DST_ALPHA, SDL_GPU_BLENDFACTOR_DST_ALPHA, SDL_GPU_BLENDOP_ADD,
     SDL_GPU_BLENDFACTOR_ONE_MINUS_DST_ALPHA, SDL_GPU_BLENDFACTOR_DST_ALPHA, SDL_GPU_BLENDOP_ADD, 0, true, false, {}},
};

// The vertex attributes of the drawing pipelines (PsxVertex).
static const SDL_GPUVertexAttribute kPsxAttributes[14] = {
    {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_SHORT2, 0},   {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_USHORT4, 4},
    {2, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, 12}, {3, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4, 16},
    {4, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 20},  {5, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3, 28},
    {6, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3, 40},  {7, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4, 52},
    {8, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3, 68},  {9, 0, SDL_GPU_VERTEXELEMENTFORMAT_UINT4, 80},
    {10, 0, SDL_GPU_VERTEXELEMENTFORMAT_UINT4, 96},  {11, 0, SDL_GPU_VERTEXELEMENTFORMAT_UINT4, 112},
    {12, 0, SDL_GPU_VERTEXELEMENTFORMAT_UINT4, 128}, {13, 0, SDL_GPU_VERTEXELEMENTFORMAT_UINT4, 144},
};

// --- failure model ----------------------------------------------------------

void ReportVideoFailure(const char *format, ...) {
    char message[640];
    va_list ap;
    va_start(ap, format);
    vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    // Every failure reaches the log, but the hook below hears only of the first.
    NUBO_LOGE("%s", message);
    if (g_gpu_failure.reported)
        return;
    // Set before the hook runs, so a failure reported from inside the hook cannot call it again.
    g_gpu_failure.reported = true;
    VideoFailureHook hook = VideoHooksGetFailure();
    if (hook)
        hook(message);
}

void GpuFail(const char *what) {
    // The first error wins; later failures are usually consequences of it and would hide the
    // cause.
    if (g_gpu_failure.failed)
        return;
    // The SDL error is copied right away, because later SDL calls may replace it.
    snprintf(g_gpu_failure.first_error, sizeof g_gpu_failure.first_error, "%s: %s", what, SDL_GetError());
    // Set before the report, so code reached through the failure hook already sees the GPU as
    // failed.
    g_gpu_failure.failed = true;
    // Callers that lose track of the GPU set retirement_uncertain before calling here, so this
    // line logs the right value.
    NUBO_LOGE("GPU stopped; first error=%s; retirement_uncertain=%d", g_gpu_failure.first_error,
              g_gpu_failure.retirement_uncertain ? 1 : 0);
    // Suppressed while the CPU fallback can still take over, since the message says that the game
    // can no longer draw.
    if (!g_gpu_failure.report_suppressed)
        ReportVideoFailure("The graphics device stopped working (%s). The game cannot draw any more.",
                           g_gpu_failure.first_error);
}

void VideoStartIfNeeded(void) {
    // The failure test keeps a stopped GPU from being started again by the next entry point.
    if (!g_video.start_attempted && !g_gpu_failure.failed)
        InitPlatform();
}

bool VideoCpuMode(void) {
    return g_video.cpu_rasterizer_active || g_video.cpu_switch;
}

extern "C" int32_t Nubo_VideoGpuFailed(void) {
    return g_gpu_failure.failed ? 1 : 0;
}

extern "C" const char *Nubo_VideoGetFirstError(void) {
    return g_gpu_failure.first_error;
}

extern "C" int32_t Nubo_VideoRetirementUncertain(void) {
    return g_gpu_failure.retirement_uncertain ? 1 : 0;
}

extern "C" const char *Nubo_VideoGetRendererName(void) {
    // The layer is started first, because the name stays "none" until a start has chosen a
    // renderer.
    VideoStartIfNeeded();
    return g_video.renderer_name;
}

extern "C" int32_t Nubo_VideoAllowCpuRasterizer(int32_t on) {
    g_render_config.cpu_rasterizer_allowed = on != 0;
    return 0;
}

// Puts every enhancement back to plain drawing, requested and applied.
static void RenderConfigPlain(void) {
    RenderConfig &c = g_render_config;
    // Requested and applied change together, so a later ApplyPendingInternalRes sees no difference
    // between them.
    c.requested_scale = c.applied_scale = 1;
    c.supersampling = c.supersampling_applied = 0;
    c.texture_filtering = c.texture_filtering_applied = 0;
    c.geometry_correction = c.geometry_correction_applied = 0;
    c.precision_effect = c.precision_effect_applied = 0;
    c.extra_switch = c.extra_switch_applied = 0;
}

// --- object creation ----------------------------------------------------------

static SDL_GPUTexture *MakeTexture(int32_t w, int32_t h, SDL_GPUTextureUsageFlags usage) {
    if (g_gpu_faults.fail_texture) {
        // Sets an SDL error as a real refusal would, so the callers' logging and fallback text
        // work unchanged.
        SDL_SetError("injected texture failure");
        return nullptr;
    }
    SDL_GPUTextureCreateInfo info = {};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    // Must stay equal to the colour target format in CreatePipeline, or the drawing pipelines
    // could not render into these textures.
    info.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    info.usage = usage;
    info.width = (Uint32)w;
    info.height = (Uint32)h;
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    info.sample_count = SDL_GPU_SAMPLECOUNT_1;
    return SDL_CreateGPUTexture(g_video.device, &info);
}

SDL_GPUTexture *VideoMakeTexture(int32_t w, int32_t h, SDL_GPUTextureUsageFlags usage) {
    return MakeTexture(w, h, usage);
}

static SDL_GPUBuffer *MakeBuffer(SDL_GPUBufferUsageFlags usage, Uint32 size) {
    SDL_GPUBufferCreateInfo info = {};
    info.usage = usage;
    info.size = size;
    return SDL_CreateGPUBuffer(g_video.device, &info);
}

static SDL_GPUTransferBuffer *MakeTransferBuffer(SDL_GPUTransferBufferUsage usage, Uint32 size) {
    SDL_GPUTransferBufferCreateInfo info = {};
    info.usage = usage;
    info.size = size;
    return SDL_CreateGPUTransferBuffer(g_video.device, &info);
}

// Textures, sampler, buffers and transfer buffers; false (with the error
// logged) at the first group that is incomplete.
static bool CreateGpuResources(void) {
    const SDL_GPUTextureUsageFlags sampled = SDL_GPU_TEXTUREUSAGE_SAMPLER;
    // The only one of the four that is drawn into, hence the colour target usage; the others are
    // sampled and filled by copies.
    g_gpu.native_vram = MakeTexture(VRAM_WIDTH, VRAM_HEIGHT, sampled | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET);
    g_gpu.sampling_vram = MakeTexture(VRAM_WIDTH, VRAM_HEIGHT, sampled);
    g_gpu.native_target_copy = MakeTexture(VRAM_WIDTH, VRAM_HEIGHT, sampled);
    g_gpu.clut_ring = MakeTexture(256, CLUT_RING_ROWS, sampled);
    // Whatever was created stays in g_gpu when this returns false. ReleaseGpuResources skips null
    // members, so it can clean up a partial set.
    if (!g_gpu.native_vram || !g_gpu.sampling_vram || !g_gpu.native_target_copy || !g_gpu.clut_ring) {
        NUBO_LOGE("SDL_CreateGPUTexture: %s", SDL_GetError());
        return false;
    }
    // Nearest filtering with clamped edges makes a lookup return one stored texel, not a blend of
    // neighbours or a wrapped one.
    SDL_GPUSamplerCreateInfo si = {};
    si.min_filter = SDL_GPU_FILTER_NEAREST;
    si.mag_filter = SDL_GPU_FILTER_NEAREST;
    si.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
    si.address_mode_u = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    si.address_mode_v = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    si.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    si.max_anisotropy = 1.0f;
    g_gpu.sampler = SDL_CreateGPUSampler(g_video.device, &si);
    if (!g_gpu.sampler) {
        NUBO_LOGE("SDL_CreateGPUSampler: %s", SDL_GetError());
        return false;
    }
    // Sized for one full batch: 0x20000 vertices of 160 bytes are 0x1400000 bytes, and 0x30000
    // indices of 4 bytes are 0xC0000. The batch upload buffer holds the sum, 0x14C0000. Change
    // these constants together.
    g_gpu.vertex_buffer = MakeBuffer(SDL_GPU_BUFFERUSAGE_VERTEX, GPU_VERTEX_BUFFER_BYTES);
    g_gpu.index_buffer = MakeBuffer(SDL_GPU_BUFFERUSAGE_INDEX, GPU_INDEX_BUFFER_BYTES);
    // Four vertices of 160 bytes, one quad for the triangle strip of the clear pipeline.
    g_gpu.clear_quad_buffer = MakeBuffer(SDL_GPU_BUFFERUSAGE_VERTEX, 4 * PSX_VERTEX_SIZE);
    if (!g_gpu.vertex_buffer || !g_gpu.index_buffer || !g_gpu.clear_quad_buffer) {
        NUBO_LOGE("SDL_CreateGPUBuffer: %s", SDL_GetError());
        return false;
    }
    g_gpu.batch_upload = MakeTransferBuffer(SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, GPU_BATCH_UPLOAD_BYTES);
    // Room for the whole VRAM at 4 bytes a pixel: 1024 * 512 * 4 = 0x200000. The download buffer
    // has the same size.
    g_gpu.vram_upload = MakeTransferBuffer(SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, VRAM_TRANSFER_BYTES);
    g_gpu.vram_download = MakeTransferBuffer(SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD, VRAM_TRANSFER_BYTES);
    // Cycling lets SDL substitute fresh memory when the GPU still reads the old contents, instead
    // of overwriting them.
    g_gpu.batch_upload_cycle = true;
    g_gpu.vram_upload_cycle = true;
    g_gpu.vram_upload_cursor = 0;
    if (!g_gpu.batch_upload || !g_gpu.vram_upload || !g_gpu.vram_download) {
        NUBO_LOGE("SDL_CreateGPUTransferBuffer: %s", SDL_GetError());
        return false;
    }
    return true;
}

static SDL_GPUShader *CreateShader(int32_t index, const uint32_t *code, size_t size, SDL_GPUShaderStage stage,
                                   Uint32 samplers, Uint32 uniforms) {
    SDL_GPUShader *shader = nullptr;
    if (g_gpu_faults.fail_shader == index) {
        SDL_SetError("injected shader failure");
    } else {
        SDL_GPUShaderCreateInfo info = {};
        info.code_size = size;
        info.code = (const Uint8 *)code;
        info.entrypoint = "main";
        // Has to be a format that SDL_CreateGPUDevice was asked for in InitPlatform.
        info.format = SDL_GPU_SHADERFORMAT_SPIRV;
        info.stage = stage;
        // The sampler and uniform buffer counts must agree with what the shader declares, so a
        // shader change may need new arguments in CreateShadersAndPipelines.
        info.num_samplers = samplers;
        info.num_uniform_buffers = uniforms;
        shader = SDL_CreateGPUShader(g_video.device, &info);
    }
    if (!shader) {
        // The SDL error text is what GpuFail keeps; log it before it is overwritten.
        char error[256];
        snprintf(error, sizeof error, "%s", SDL_GetError());
        // Marks the GPU as failed, which makes InitPlatform quote first_error as the fallback
        // reason. InitFallbackPresenter clears the mark again.
        GpuFail("resource initialization");
        NUBO_LOGE("SDL_CreateGPUShader: %s", error);
    }
    return shader;
}

static SDL_GPUGraphicsPipeline *CreatePipeline(SDL_GPUShader *vs, SDL_GPUShader *fs,
                                               const SDL_GPUVertexAttribute *attrs, Uint32 attr_count,
                                               SDL_GPUPrimitiveType primitive,
                                               const SDL_GPUColorTargetBlendState &blend) {
    SDL_GPUVertexBufferDescription vb = {};
    vb.slot = 0;
    // The clear pipeline shares this stride although it reads two attributes, so its quad is
    // stored as full PsxVertex records.
    vb.pitch = PSX_VERTEX_SIZE;
    vb.input_rate = SDL_GPU_VERTEXINPUTRATE_VERTEX;
    SDL_GPUColorTargetDescription target = {};
    target.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    target.blend_state = blend;
    SDL_GPUGraphicsPipelineCreateInfo info = {};
    info.vertex_shader = vs;
    info.fragment_shader = fs;
    info.vertex_input_state.vertex_buffer_descriptions = &vb;
    info.vertex_input_state.num_vertex_buffers = 1;
    info.vertex_input_state.vertex_attributes = attrs;
    info.vertex_input_state.num_vertex_attributes = attr_count;
    info.primitive_type = primitive;
    info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
    // Triangles may arrive in either winding; culling would drop half of them.
    info.rasterizer_state.cull_mode = SDL_GPU_CULLMODE_NONE;
    info.rasterizer_state.enable_depth_clip = false;
    info.multisample_state.sample_count = SDL_GPU_SAMPLECOUNT_1;
    info.target_info.color_target_descriptions = &target;
    info.target_info.num_color_targets = 1;
    return SDL_CreateGPUGraphicsPipeline(g_video.device, &info);
}

static void CreatePsxPipeline(SDL_GPUShader *vs, SDL_GPUShader *fs) {
    for (int32_t i = 0; i < DRAW_PIPELINE_COUNT; i++) {
        SDL_GPUColorTargetBlendState blend = psx_blend_states[i];
        if (i == 3) {
            // Row 3 writes only alpha, where the mask bit lives, and leaves the colours as they
            // are. SDL ignores the mask unless enable_color_write_mask is set as well.
            blend.color_write_mask = SDL_GPU_COLORCOMPONENT_A;
            blend.enable_color_write_mask = true;
        }
        if (g_gpu_faults.fail_pipeline == i) {
            SDL_SetError("injected pipeline failure");
            g_gpu.draw_pipelines[i] = nullptr;
        } else {
            g_gpu.draw_pipelines[i] =
                CreatePipeline(vs, fs, kPsxAttributes, 14, SDL_GPU_PRIMITIVETYPE_TRIANGLELIST, blend);
        }
        // The loop goes on after a failure, so every broken pipeline is logged;
        // CreateShadersAndPipelines then checks all the slots.
        if (!g_gpu.draw_pipelines[i])
            NUBO_LOGE("SDL_CreateGPUGraphicsPipeline: %s", SDL_GetError());
    }
}

static void CreateClearPipeline(SDL_GPUShader *vs, SDL_GPUShader *fs) {
    // The offsets are those of position (0) and colour (12) in PsxVertex, so moving either field
    // means changing this table too.
    static const SDL_GPUVertexAttribute attrs[2] = {
        {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_SHORT2, 0},
        {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, 12},
    };
    SDL_GPUColorTargetBlendState blend = {};
    g_gpu.clear_pipeline = CreatePipeline(vs, fs, attrs, 2, SDL_GPU_PRIMITIVETYPE_TRIANGLESTRIP, blend);
    if (!g_gpu.clear_pipeline)
        NUBO_LOGE("SDL_CreateGPUGraphicsPipeline: %s", SDL_GetError());
}

// Shaders and pipelines; true when every pipeline exists.
static bool CreateShadersAndPipelines(void) {
    SDL_GPUShader *pv = CreateShader(0, primitive_vert, sizeof primitive_vert, SDL_GPU_SHADERSTAGE_VERTEX, 0, 1);
    SDL_GPUShader *pf = CreateShader(1, primitive_frag, sizeof primitive_frag, SDL_GPU_SHADERSTAGE_FRAGMENT, 4, 1);
    SDL_GPUShader *cv = CreateShader(2, clear_vert, sizeof clear_vert, SDL_GPU_SHADERSTAGE_VERTEX, 0, 0);
    NUBO_LOGI("SDL_GPU semi-transparency: %s", "target copies");
    SDL_GPUShader *cf = CreateShader(3, clear_frag, sizeof clear_frag, SDL_GPU_SHADERSTAGE_FRAGMENT, 0, 0);
    bool ok = false;
    // All four shaders are requested before this test, so one failure does not leave the others
    // unreleased: the loop below frees those that exist.
    if (pv && pf && cv && cf) {
        CreatePsxPipeline(pv, pf);
        CreateClearPipeline(cv, cf);
        ok = g_gpu.clear_pipeline != nullptr;
        for (int32_t i = 0; i < DRAW_PIPELINE_COUNT; i++)
            ok = ok && g_gpu.draw_pipelines[i] != nullptr;
    }
    // The pipelines keep what they need, so the shaders can go as soon as creation is over,
    // whether it worked or not.
    SDL_GPUShader *shaders[4] = {pv, pf, cv, cf};
    for (SDL_GPUShader *s : shaders)
        if (s)
            SDL_ReleaseGPUShader(g_video.device, s);
    return ok;
}

static SDL_Window *CreateGameWindow(void) {
    if (g_gpu_faults.fail_window) {
        SDL_SetError("injected window failure");
        return nullptr;
    }
    // Created hidden, so nothing appears before the first picture. With high pixel density the
    // drawable may have more pixels than 1280 x 960, which is why ReadWindowState asks for pixels.
    return SDL_CreateWindow(VideoWindowTitle(), 1280, 960,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
}

static void ReadWindowState(void) {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(g_video.window, &w, &h);
    g_video.window_pixel_w = w;
    g_video.window_pixel_h = h;
    g_video.window_fullscreen = (SDL_GetWindowFlags(g_video.window) & SDL_WINDOW_FULLSCREEN) != 0;
}

uint32_t ReadDescriptorLimit(void) {
    const char *text = getenv("NUBO_GPU_COMMAND_DESCRIPTOR_LIMIT");
    if (!text)
        return 256;
    long value = strtol(text, nullptr, 10);
    // Text that is no number parses as 0 and falls outside the range: "512" gives 512, while "2",
    // "5000" and "abc" all give 256.
    return value >= 4 && value <= 1024 ? (uint32_t)value : 256;
}

// The program's start-up asks for it in a headless run whose emulated time
// follows the wall clock (paced, or NUBO_AUDIO_CLOCK other than "video").
static bool g_headless_wall_pacing;

extern "C" int32_t Nubo_VideoSetHeadlessWallPacing(int32_t on) {
    g_headless_wall_pacing = on != 0;
    return 0;
}

// A headless run counts its fields on the wall clock (mode 2) when it is
// paced or start-up asked for it: the clock that the drive's and the cards'
// timing follow then. Counted on the audio samples (mode 3) instead, they
// would run ahead of the drive, whose reads would then seem to stall and fail.
static void SetHeadlessPacing(void) {
    // The condition is the whole "or" expression. Only the presence of NUBO_HEADLESS_PACED counts,
    // so even a value of 0 selects mode 2.
    Nubo_VideoSetPacingMode(getenv("NUBO_HEADLESS_PACED") || g_headless_wall_pacing ? 2 : 3);
}

// A new texture's contents are undefined; VRAM starts out black with the
// mask bit clear, as the CPU rasterizer's does.
static void ClearNewVram(void) {
    // The clear is recorded into the frame's command buffer and goes out with its next submission.
    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb)
        return;
    SDL_GPUColorTargetInfo target = {};
    target.texture = g_gpu.native_vram;
    // The clear colour is left at its zero default: black with alpha 0.
    target.load_op = SDL_GPU_LOADOP_CLEAR;
    target.store_op = SDL_GPU_STOREOP_STORE;
    // A pass without draws is enough, because the load operation does the clearing.
    SDL_EndGPURenderPass(SDL_BeginGPURenderPass(cb, &target, 1, nullptr));
    // The sampling texture has no colour target usage and cannot be cleared by a pass, so it takes
    // its black from a copy. The render pass must have ended first, since passes on a command
    // buffer may not overlap.
    SDL_GPUCopyPass *cp = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureLocation from = {}, to = {};
    from.texture = g_gpu.native_vram;
    to.texture = g_gpu.sampling_vram;
    SDL_CopyGPUTextureToTexture(cp, &from, &to, VRAM_WIDTH, VRAM_HEIGHT, 1, false);
    SDL_EndGPUCopyPass(cp);
}

static bool DeviceWaitIdle(void) {
    if (g_gpu_faults.fail_idle_wait) {
        SDL_SetError("injected idle wait failure");
        return false;
    }
    return SDL_WaitForGPUIdle(g_video.device);
}

// --- start ------------------------------------------------------------------

bool InitPlatform(void) {
    // Set before anything else, so calls made during the start that reach VideoStartIfNeeded do
    // not enter here again.
    g_video.start_attempted = true;
    const char *headless = getenv("NUBO_HEADLESS");
    // Exact matches: "1" means no GPU and no window, "gpu" means a real device with a window that
    // is not presented to. Any other value gives a normal run.
    g_video.cpu_rasterizer_active = headless && strcmp(headless, "1") == 0;
    g_video.headless_gpu = headless && strcmp(headless, "gpu") == 0;

    if (g_video.cpu_rasterizer_active) {
        // Events alone suffice here, as this mode opens no window.
        if (!SDL_InitSubSystem(SDL_INIT_EVENTS))
            return false;
        Software_Init();
        // Fields on the samples unless start-up asked for the wall clock.
        Nubo_VideoSetPacingMode(g_headless_wall_pacing ? 2 : 3);
        Sdl3Common_InstallAppEventWatch();
        snprintf(g_video.renderer_name, sizeof g_video.renderer_name, "CPU rasterizer (headless)");
        g_video.started = true;
        return true;
    }

    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
        ReportVideoFailure("The video subsystem could not be started: %s", SDL_GetError());
        return false;
    }

    const char *gpu = getenv("NUBO_GPU");
    if (gpu && strcmp(gpu, "off") == 0) {
        snprintf(g_video.fallback_reason, sizeof g_video.fallback_reason, "turned off by NUBO_GPU=off");
        return InitFallbackPresenter();
    }

    // SPIR-V is the only format the embedded shaders come in. The null name lets SDL choose the
    // driver; when none accepts SPIR-V the start falls back to the CPU.
    g_video.device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
    if (!g_video.device) {
        snprintf(g_video.fallback_reason, sizeof g_video.fallback_reason, "SDL_CreateGPUDevice: %s", SDL_GetError());
        return InitFallbackPresenter();
    }
    const char *driver = SDL_GetGPUDeviceDriver(g_video.device);
    if (!driver)
        driver = "unknown";
    NUBO_LOGI("SDL_GPU with driver %s", driver);
    snprintf(g_video.renderer_name, sizeof g_video.renderer_name, "SDL GPU (%s)", driver);
    g_cmd.descriptor_limit = ReadDescriptorLimit();

    g_video.window = CreateGameWindow();
    if (!g_video.window) {
        char error[256];
        // Copied because the cleanup below makes further SDL calls that could replace the error
        // text.
        snprintf(error, sizeof error, "%s", SDL_GetError());
        NUBO_LOGE("SDL_CreateWindow: %s", error);
        // The CPU fallback presents through a window as well, so a missing window ends the start
        // instead of falling back.
        ReleaseGpuResources();
        ReportVideoFailure("The game window could not be created: %s", error);
        return false;
    }

    g_video.swapchain_claimed = false;
    if (!g_video.headless_gpu) {
        if (SDL_ClaimWindowForGPUDevice(g_video.device, g_video.window)) {
            g_video.swapchain_claimed = true;
            g_video.present_mode = SDL_GPU_PRESENTMODE_VSYNC;
        } else {
            // Not fatal: rendering and captures need no swapchain, so the start continues with
            // swapchain_claimed false.
            NUBO_LOGW("no swapchain, presentation disabled: %s", SDL_GetError());
        }
    }

    // Installed before the size is read, so a resize just after the reading is still noticed.
    Sdl3Common_AddPixelSizeWatch();
    ReadWindowState();

    // A failure from here to the end of resource creation still has the CPU fallback, so the
    // player must not be told yet that drawing has ended.
    g_gpu_failure.report_suppressed = true;
    bool ok = CreateGpuResources() && CreateShadersAndPipelines();
    if (ok) {
        // Lifted before VRAM is cleared, because from here on a GPU failure is a real one.
        g_gpu_failure.report_suppressed = false;
        ClearNewVram();
        g_video.current_texture_page = 0;
        if (g_video.headless_gpu)
            SetHeadlessPacing();
        Sdl3Common_InstallAppEventWatch();
        g_video.started = true;
        // Called last, when the device, its resources and the started flag are all in place for
        // the hook.
        VideoHooksCallDevice(g_video.window, g_video.device);
        return true;
    }

    g_gpu_failure.report_suppressed = false;
    // Shader errors set failed and are quoted from first_error; texture, buffer and pipeline
    // errors do not, so SDL's current text is used. The precision limits keep the line within the
    // buffer: 37 + 40 + 9 + 160 = 246 characters of 255.
    snprintf(g_video.fallback_reason, sizeof g_video.fallback_reason,
             "creating the renderer's resources on %.40s failed: %.160s", driver,
             g_gpu_failure.failed ? g_gpu_failure.first_error : SDL_GetError());
    Sdl3Common_RemovePixelSizeWatch();
    // The window stays open and is reused by the fallback, which first disposes of the device.
    return InitFallbackPresenter();
}

bool EnsurePlatform(void) {
    // Tested before the start flags, because started stays true when the GPU fails during the
    // game.
    if (g_gpu_failure.failed)
        return false;
    // A failed start is not tried again; the answer stays false until QuitPlatform clears
    // start_attempted.
    if (g_video.start_attempted)
        return g_video.started;
    return InitPlatform();
}

// Forgets the device without releasing anything on it.
static void AbandonDevice(void) {
    // With the device pointer gone, ReleaseGpuResources returns at once and cannot touch objects
    // the GPU may still be using. They are leaked on purpose.
    g_video.device = nullptr;
    memset(&g_gpu, 0, sizeof g_gpu);
    InterpAbandonTextures();
    // The memset also cleared these two flags, which must be true for the first map on a new
    // device.
    g_gpu.batch_upload_cycle = g_gpu.vram_upload_cycle = true;
    memset(&g_ring, 0, sizeof g_ring);
    g_cmd.open = nullptr;
}

bool InitFallbackPresenter(void) {
    if (g_video.device) {
        g_gpu_failure.report_suppressed = true;
        // Resources may be released only once the GPU is known to be done. An uncertain state
        // skips the submission altogether, and a failed submission or wait abandons the device
        // instead of releasing it.
        if (g_gpu_failure.retirement_uncertain || !SubmitCommandBuffer()) {
            AbandonDevice();
        } else if (DeviceWaitIdle()) {
            ReleaseGpuResources();
        } else {
            // Set before GpuFail so that the log line shows it.
            g_gpu_failure.retirement_uncertain = true;
            GpuFail("SDL_WaitForGPUIdle");
            AbandonDevice();
        }
        g_gpu_failure.report_suppressed = false;
        g_video.swapchain_claimed = false;
    }

    NUBO_LOGW("no SDL GPU device (%s); drawing with the CPU rasterizer", g_video.fallback_reason);
    // The CPU takes over from here, so the failure flags must go or EnsurePlatform would keep
    // refusing. The text in first_error is kept.
    g_gpu_failure.failed = false;
    g_gpu_failure.retirement_uncertain = false;

    if (!g_video.window) {
        g_video.window = CreateGameWindow();
        if (!g_video.window)
            NUBO_LOGE("SDL_CreateWindow: %s", SDL_GetError());
    }
    if (g_video.window) {
        g_video.renderer2d = SDL_CreateRenderer(g_video.window, nullptr);
        // Second attempt with SDL's software renderer by name, for systems where the default
        // choice cannot be created.
        if (!g_video.renderer2d)
            g_video.renderer2d = SDL_CreateRenderer(g_video.window, "software");
    }
    // Also reached when no window could be made, since renderer2d is still null then.
    if (!g_video.renderer2d) {
        ReportVideoFailure("No graphics renderer could be started. SDL GPU: %s. SDL renderer: %s.",
                           g_video.fallback_reason, SDL_GetError());
        return false;
    }
    ReadWindowState();
    snprintf(g_video.renderer_name, sizeof g_video.renderer_name, "CPU rasterizer, presented by SDL renderer %s",
             SDL_GetRendererName(g_video.renderer2d));
    NUBO_LOGI("%s", g_video.renderer_name);

    g_video.cpu_rasterizer_active = true;
    g_video.cpu_presentation = true;
    Software_Init();
    // The enhancements live in the GPU pipelines. Together with the flag below, this turns them
    // off and makes the setters refuse to turn them on again.
    RenderConfigPlain();
    g_render_config.enhancements_unavailable = true;
    Nubo_PgxpSetAcceptMarked(0);
    Nubo_PgxpSetPreciseCulling(0);
    Nubo_PgxpSetEnabled(0);
    Nubo_VideoSetWidescreen(0);
    Nubo_GpuSetFrameInterpolation(InterpRequested());

    if (g_video.headless_gpu)
        SetHeadlessPacing();
    Sdl3Common_InstallAppEventWatch();
    g_video.started = true;
    // The null device tells the hook that there is a window but no GPU renderer.
    VideoHooksCallDevice(g_video.window, nullptr);
    return true;
}

// --- release and shutdown ----------------------------------------------------

static void ReleaseTexture(SDL_GPUTexture **texture) {
    if (*texture)
        SDL_ReleaseGPUTexture(g_video.device, *texture);
    *texture = nullptr;
}

static void ReleaseFence(SDL_GPUFence **fence) {
    if (*fence)
        SDL_ReleaseGPUFence(g_video.device, *fence);
    *fence = nullptr;
}

void ReleaseGpuResources(void) {
    SDL_GPUDevice *dev = g_video.device;
    // Precondition for the rest: the GPU has finished all submitted work. The callers either
    // waited for idle or have submitted nothing yet.
    if (!dev)
        return;
    ReleasePresentationFences();
    for (SDL_GPUFence *&f : g_ring.slots)
        ReleaseFence(&f);
    // Only the first retired_count entries are in use.
    for (int32_t i = 0; i < g_ring.retired_count; i++)
        ReleaseFence(&g_ring.retired[i]);
    g_ring.retired_count = 0;
    g_ring.slot = 0;
    SpriteAtlasForget();
    ReleaseTexture(&g_gpu.atlas_texture);
    if (g_gpu.atlas_sampler)
        SDL_ReleaseGPUSampler(dev, g_gpu.atlas_sampler);
    g_gpu.atlas_sampler = nullptr;
    ReleaseTexture(&g_gpu.widescreen_capture);
    // The size is zeroed with the texture, so it cannot describe a texture that no longer exists.
    g_gpu.widescreen_capture_w = g_gpu.widescreen_capture_h = 0;
    for (SDL_GPUGraphicsPipeline *&p : g_gpu.draw_pipelines) {
        if (p)
            SDL_ReleaseGPUGraphicsPipeline(dev, p);
        p = nullptr;
    }
    if (g_gpu.alternative_pipeline)
        SDL_ReleaseGPUGraphicsPipeline(dev, g_gpu.alternative_pipeline);
    g_gpu.alternative_pipeline = nullptr;
    if (g_gpu.clear_pipeline)
        SDL_ReleaseGPUGraphicsPipeline(dev, g_gpu.clear_pipeline);
    g_gpu.clear_pipeline = nullptr;
    ReleaseHdPicture();
    ReleasePresentationResources();
    ReleaseScaleDependentTextures();
    InterpResetFrameState();
    InterpReleasePresentationTexture();
    ReleaseTexture(&g_gpu.native_vram);
    ReleaseTexture(&g_gpu.sampling_vram);
    ReleaseTexture(&g_gpu.native_target_copy);
    ReleaseTexture(&g_gpu.clut_ring);
    ReleaseTexture(&g_gpu.scaled_target_copy);
    ReleaseTexture(&g_gpu.scaled_target);
    g_gpu.scaled_target_scale = 0;
    if (g_gpu.sampler)
        SDL_ReleaseGPUSampler(dev, g_gpu.sampler);
    g_gpu.sampler = nullptr;
    SDL_GPUBuffer **buffers[3] = {&g_gpu.vertex_buffer, &g_gpu.index_buffer, &g_gpu.clear_quad_buffer};
    for (SDL_GPUBuffer **b : buffers) {
        if (*b)
            SDL_ReleaseGPUBuffer(dev, *b);
        *b = nullptr;
    }
    SDL_GPUTransferBuffer **transfers[3] = {&g_gpu.batch_upload, &g_gpu.vram_upload, &g_gpu.vram_download};
    for (SDL_GPUTransferBuffer **t : transfers) {
        if (*t)
            SDL_ReleaseGPUTransferBuffer(dev, *t);
        *t = nullptr;
    }
    // Back to the start values, so a later device begins with empty upload buffers.
    g_gpu.batch_upload_cycle = true;
    g_gpu.vram_upload_cycle = true;
    g_gpu.vram_upload_cursor = 0;
    g_gpu.batch_vertex_cursor = g_gpu.batch_index_cursor = 0;
    // The window must be given back while the device still exists; destroying the window is left
    // to the caller.
    if (g_video.swapchain_claimed && g_video.window)
        SDL_ReleaseWindowFromGPUDevice(dev, g_video.window);
    g_video.swapchain_claimed = false;
    SDL_DestroyGPUDevice(dev);
    // The command buffer belonged to the destroyed device, so the pointer is only forgotten here.
    g_cmd.open = nullptr;
    g_cmd.rollover_logged = false;
    g_cmd.descriptors_used = 0;
    // Cleared last, because ReleaseTexture and ReleaseFence read the device from g_video.
    g_video.device = nullptr;
}

void QuitPlatform(void) {
    Sdl3Common_RemovePixelSizeWatch();
    if (g_video.device) {
        if (!g_gpu_failure.retirement_uncertain) {
            // The open command buffer has to go out first, or the idle wait would not cover the
            // work recorded in it.
            if (!SubmitCommandBuffer()) {
                g_gpu_failure.retirement_uncertain = true;
            } else if (DeviceWaitIdle()) {
                Draw_TrimPendingLists();
            } else {
                g_gpu_failure.retirement_uncertain = true;
                GpuFail("SDL_WaitForGPUIdle");
            }
        }
        if (g_gpu_failure.retirement_uncertain) {
            // Device, window and hooks all stay as they are, because destroying them under a
            // working GPU could crash. start_attempted also stays set, so no second start is made
            // on top of the old device.
            g_video.started = false;
            NUBO_LOGE("GPU cleanup quarantined; first=%s; no device/window/overlay destruction",
                      g_gpu_failure.first_error);
            return;
        }
    }
    Sdl3Common_RemoveAppEventWatch();
    // Runs while device and window still exist, so the hook can let go of anything built on them.
    VideoHooksCallRelease();
    if (g_video.device)
        ReleaseGpuResources();
    SoftwareReleasePresenter();
    // The renderer draws into the window, so it is destroyed first, and SDL_Quit follows both.
    if (g_video.renderer2d)
        SDL_DestroyRenderer(g_video.renderer2d);
    g_video.renderer2d = nullptr;
    g_video.cpu_presentation = false;
    if (g_video.window)
        SDL_DestroyWindow(g_video.window);
    g_video.window = nullptr;
    g_video.window_fullscreen = false;
    SDL_Quit();
    // Allows the next entry point to start the layer afresh.
    g_video.start_attempted = false;
    g_video.started = false;
}

void ResetVideoSettingsAndQuit(void) {
    // Done before the shutdown, so the settings are plain even when QuitPlatform returns early
    // with the device left in place.
    RenderConfigPlain();
    g_video.current_texture_page = 0;
    Nubo_PgxpSetEnabled(0);
    QuitPlatform();
}

void WaitGpuIdle(void) {
    if (!g_video.device)
        return;
    VideoStartIfNeeded();
    if (g_video.cpu_rasterizer_active)
        return;
    // Primitives still held on the CPU side are flushed first, so the wait below includes them.
    Draw_FlushBuffer();
    if (InterpHoldsBatches())
        InterpMidpointSync(INTERP_SYNC_SETTINGS);
    // Once the GPU's progress is unknown, a further submission or wait could not restore
    // certainty.
    if (g_gpu_failure.retirement_uncertain)
        return;
    if (!SubmitCommandBuffer()) {
        // Without a successful submission there is nothing to wait on that would prove the
        // recorded work finished.
        g_gpu_failure.retirement_uncertain = true;
        return;
    }
    if (DeviceWaitIdle()) {
        SpriteAtlasForget();
    } else {
        g_gpu_failure.retirement_uncertain = true;
        GpuFail("SDL_WaitForGPUIdle");
    }
}

void VideoResetForTest(void) {
    Sdl3Common_RemovePixelSizeWatch();
    // The 2D renderer is the one object destroyed here; with uncertain retirement even that is
    // left alone.
    if (g_video.renderer2d && !g_gpu_failure.retirement_uncertain)
        SDL_DestroyRenderer(g_video.renderer2d);
    memset(&g_video, 0, sizeof g_video);
    // The memset wiped the initial name, so "none" is written again as in the definition of
    // g_video.
    snprintf(g_video.renderer_name, sizeof g_video.renderer_name, "none");
    memset(&g_gpu_failure, 0, sizeof g_gpu_failure);
    AbandonDevice();
    memset(&g_cmd, 0, sizeof g_cmd);
    // The zeroed state would leave a budget of no descriptors, and only a GPU start reads the
    // environment again; 256 is the same default as in ReadDescriptorLimit.
    g_cmd.descriptor_limit = 256;
    g_gpu_faults = GpuFaultInjection{-1, -1, false, false, false, false, false, false, false};
    // Leaves cpu_rasterizer_allowed as it was; a test that changed it has to put it back itself.
    RenderConfigPlain();
    g_render_config.enhancements_unavailable = false;
    ClearVramDirty();
}
