// The SDL GPU video layer: device life cycle and failure, command buffers with
// the fenced frame ring and the descriptor budget, the VRAM textures and the
// transfers between them and the CPU.
//
// Everything here runs on the game thread. The state records are shared by
// the renderer's source files (device, command buffers, VRAM, and the drawing
// and presentation code that builds on them).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <SDL3/SDL.h>

#include "nubo/vram_shadow.h" // VRAM_WIDTH, VRAM_HEIGHT
#include "platform/video_config.h"
#include "sdk/libgpu.h"

enum {
    PSX_VERTEX_SIZE = 160,
    BATCH_MAX_VERTICES = 0x20000,
    BATCH_MAX_INDICES = 0x30000,
    CLUT_RING_ROWS = 2048,
    DRAW_PIPELINE_COUNT = 6,
    FRAME_RING_SLOTS = 3,
    RETIRED_FENCE_MAX = 16,
    DRAW_GROUPS_PER_PASS = 32,
    VRAM_TRANSFER_BYTES = 0x200000,
    GPU_VERTEX_BUFFER_BYTES = 0x1400000,
    GPU_INDEX_BUFFER_BYTES = 0xC0000,
    GPU_BATCH_UPLOAD_BYTES = 0x14C0000,
};

// The renderer's vertex: 160 bytes, the vertex buffer layout of the drawing
// pipelines (locations 0 to 13).
struct PsxVertex {
    int16_t x, y;                   // 0: position in draw-offset space
    uint16_t u, v, clut, page_attr; // 4: texture coordinates, CLUT word, page attributes
    uint8_t r, g, b, a;             // 12: colour; a = 128 semi-transparent, 255 opaque
    uint8_t window[4];              // 16: u and-mask, v and-mask, u or, v or
    float affine_u, affine_v;       // 20
    float affine_r, affine_g, affine_b; // 28
    float precise_x, precise_y, precise_depth; // 40: depth -1 = none
    float clamp[4];                 // 52: u_min, v_min, u_max, v_max
    float atlas_u, atlas_v, atlas_mode; // 68
    uint32_t exact[4];              // 80: exact-triangle vertices and flags
    uint32_t plane_base[4];         // 96: U, V, R, G at VRAM (0, 0), 20.12
    uint32_t plane_dx[4];           // 112
    uint32_t plane_dy[4];           // 128
    uint32_t plane_b[4];            // 144: B, dB/dx, dB/dy, CLUT row
};
static_assert(sizeof(PsxVertex) == PSX_VERTEX_SIZE, "PsxVertex is 160 bytes");

// Page attribute bits of a vertex.
enum {
    PAGE_ATTR_PRECISE = 1u << 12,
    PAGE_ATTR_AFFINE = 1u << 13,
    PAGE_ATTR_DITHER = 1u << 14,
    PAGE_ATTR_UNTEXTURED = 1u << 15,
};

// --- video layer state ------------------------------------------------------

struct VideoState {
    bool start_attempted;      // cleared only by QuitPlatform
    bool started;              // a renderer is up (GPU, fallback or headless)
    bool cpu_rasterizer_active;
    bool cpu_switch;           // drawing switched to the CPU at run time by presentation
    bool headless_gpu;         // NUBO_HEADLESS is "gpu"
    bool cpu_presentation;     // the SDL 2D renderer shows the CPU rasterizer's picture
    SDL_GPUDevice *device;
    SDL_Window *window;
    bool swapchain_claimed;
    SDL_GPUPresentMode present_mode;
    SDL_Renderer *renderer2d;
    char renderer_name[160];
    char fallback_reason[256];
    int32_t window_pixel_w, window_pixel_h;
    bool window_fullscreen;
    uint32_t current_texture_page;
    bool pixel_watch_added;
};

struct GpuFailureState {
    bool failed;
    bool retirement_uncertain;
    bool report_suppressed;
    char first_error[512];
    bool reported;
};

// Every long-lived object on the device.
struct GpuObjects {
    SDL_GPUTexture *native_vram;
    SDL_GPUTexture *sampling_vram;
    SDL_GPUTexture *native_target_copy;
    SDL_GPUTexture *clut_ring;
    SDL_GPUSampler *sampler;
    SDL_GPUBuffer *vertex_buffer;
    SDL_GPUBuffer *index_buffer;
    SDL_GPUBuffer *clear_quad_buffer;
    SDL_GPUTransferBuffer *batch_upload;
    SDL_GPUTransferBuffer *vram_upload;
    SDL_GPUTransferBuffer *vram_download;
    bool batch_upload_cycle;   // cycle on the next map
    bool vram_upload_cycle;
    uint32_t vram_upload_cursor;
    uint32_t batch_vertex_cursor; // vertices used in the batch upload buffer this ring slot
    uint32_t batch_index_cursor;
    bool batch_cycle_next_upload;
    SDL_GPUGraphicsPipeline *draw_pipelines[DRAW_PIPELINE_COUNT];
    SDL_GPUGraphicsPipeline *alternative_pipeline; // always empty
    SDL_GPUGraphicsPipeline *clear_pipeline;
    // Scaled target and its copy (CreateScaledVramTarget).
    SDL_GPUTexture *scaled_target;
    SDL_GPUTexture *scaled_target_copy;
    int32_t scaled_target_scale;
    // Scale-dependent textures of presentation and captures.
    SDL_GPUTexture *display_copy;
    int32_t display_copy_w, display_copy_h;
    SDL_GPUTexture *display_downsample;
    int32_t display_downsample_w, display_downsample_h;
    SDL_GPUTexture *widescreen_texture;  // presentation's widened picture
    int32_t widescreen_texture_w, widescreen_texture_h;
    SDL_GPUTexture *widescreen_capture;  // captures of the widened picture
    int32_t widescreen_capture_w, widescreen_capture_h;
    // Sprite atlas (loaded by the atlas code; released with the device).
    SDL_GPUTexture *atlas_texture;
    SDL_GPUSampler *atlas_sampler;
};

struct CommandState {
    SDL_GPUCommandBuffer *open;
    uint32_t descriptors_used;
    uint32_t descriptor_limit;
    bool rollover_logged;
    bool present_carried;
};

struct FrameRing {
    SDL_GPUFence *slots[FRAME_RING_SLOTS];
    int32_t slot;
    SDL_GPUFence *retired[RETIRED_FENCE_MAX];
    int32_t retired_count;
};

// Native-texture tiles (16 x 16) written since the sampling texture was refreshed.
struct VramDirtyTiles {
    uint64_t mask[32];
    int32_t x, y, w, h;
};

// The enhancement settings (requested and applied) that the video layer reads.
struct RenderConfig {
    uint32_t requested_scale, applied_scale;
    uint8_t supersampling, supersampling_applied;
    uint8_t texture_filtering, texture_filtering_applied;
    uint8_t geometry_correction, geometry_correction_applied;
    uint8_t precision_effect, precision_effect_applied;
    uint8_t extra_switch, extra_switch_applied;
    bool enhancements_unavailable;
    uint8_t cpu_rasterizer_allowed;
};

extern VideoState g_video;
extern GpuFailureState g_gpu_failure;
extern GpuObjects g_gpu;
extern CommandState g_cmd;
extern FrameRing g_ring;
extern VramDirtyTiles g_vram_dirty;
extern RenderConfig g_render_config;

// Test support: makes chosen steps of the layer fail as if SDL had refused
// them. All off in a normal run.
struct GpuFaultInjection {
    int32_t fail_shader;       // index 0..3 of the shader to fail, -1 none
    int32_t fail_pipeline;     // drawing pipeline row to fail, -1 none
    bool fail_window;
    bool fail_texture;
    bool fail_submit;          // SDL_SubmitGPUCommandBuffer and the fenced submits
    bool fail_fence_wait;      // SDL_WaitForGPUFences
    bool fail_idle_wait;       // SDL_WaitForGPUIdle
    bool fail_acquire;         // SDL_AcquireGPUCommandBuffer
    bool fail_claim;           // SDL_ClaimWindowForGPUDevice at a present
    bool fail_interp_map;      // the transfer-buffer map of the midpoint upload
};
extern GpuFaultInjection g_gpu_faults;
// Test support: forgets the whole layer (device and window are abandoned,
// not released) and clears the failure state, so that a test can start again.
void VideoResetForTest(void);

// --- device life cycle (failure model, start and shutdown) ------------------

bool InitPlatform(void);
bool EnsurePlatform(void);
bool InitFallbackPresenter(void);
void ReleaseGpuResources(void);
void QuitPlatform(void);
void ResetVideoSettingsAndQuit(void);
void WaitGpuIdle(void);
void GpuFail(const char *what);
void ReportVideoFailure(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The lazy start at the top of every entry point: starts the layer when the
// start was never attempted and the GPU has not failed.
void VideoStartIfNeeded(void);
// Drawing goes to the CPU rasterizer (chosen at start, or switched in at run time).
bool VideoCpuMode(void);

// --- command buffers, frame ring and descriptor budget ----------------------

// One run's parameters for a pass (filled by the display state code).
struct PassRunParams {
    uint8_t area_present;
    int32_t area_x, area_y, area_w, area_h;
    int32_t offset_x, offset_y;
    float squeeze, squeeze_centre;
    float extra_x, extra_y;
    float viewport[6]; // x, y, w, h, min depth, max depth
    int32_t scissor[4];
    uint8_t vertex_uniforms[32];
    uint32_t run_word;
    uint8_t check_mask;
};

struct BatchPass {
    SDL_GPUTexture *target;
    int32_t pass_flag;   // 0 native pass, 1 scaled pass
    uint32_t scale;
    uint8_t precise_bounds;
    const PsxVertex *vertices;
    const uint32_t *indices;
    uint32_t index_count;
    uint32_t vertex_offset; // bytes into the GPU vertex buffer
    uint32_t index_offset;  // bytes into the GPU index buffer
    uint32_t run_count;
    const uint32_t *run_ends;
    const PassRunParams *runs;
    SDL_GPUTexture *slot2_texture;
    SDL_GPUSampler *slot2_sampler;
    uint8_t ratio_flag;
};

struct DrawGroup {
    uint32_t first, end;
    bool semi;
    uint32_t run;
    int32_t x0, y0, x1, y1;
};

SDL_GPUCommandBuffer *AcquireFrameCommandBuffer(void);
bool SubmitCommandBuffer(void);
bool SubmitAndWaitCommandBuffer(void);
/* Waits until the device is idle; on failure (or the injected one) the GPU
   is marked failed with its retirement uncertain and false is returned. */
bool GpuWaitIdleOrFail(void);
void WaitRingSlot(void);
SDL_GPUCommandBuffer *ReserveDrawDescriptors(uint32_t n);
bool DrawBatchRuns(const BatchPass *pass);
// Reads NUBO_GPU_COMMAND_DESCRIPTOR_LIMIT: 4..1024, else 256.
uint32_t ReadDescriptorLimit(void);
// Collects the next render pass's groups from index `start`; returns the
// count (at most 32) and the index where collection stopped. Exposed for tests.
uint32_t CollectDrawGroups(const BatchPass *pass, uint32_t start, DrawGroup *groups, uint32_t *next);
// The fence list: waited fences kept until the next successful submission.
void ReleaseRetiredFences(void);

// --- VRAM -------------------------------------------------------------------

struct VramRegion {
    SDL_GPUTexture *texture;
    int32_t x, y, w, h;
};

// Console pixel <-> RGBA8.
void Psx16ToRgba8(uint16_t pixel, uint8_t out[4]);
uint16_t Rgba8ToPsx16(const uint8_t in[4]);

void MarkVramDirty(int32_t x, int32_t y, int32_t w, int32_t h);
void ClearVramDirty(void);
void UploadVram(const RECT *rect, const uint16_t *pixels);
bool DownloadVramRegionAsRGBA8888(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t *out);
void PropagateVramRect(int32_t x, int32_t y, int32_t w, int32_t h);
void SyncInterpTargetRegion(int32_t x, int32_t y, int32_t w, int32_t h);
bool CreateScaledVramTarget(int32_t scale);
void ReleaseScaleDependentTextures(void);
void ReleaseScaledTarget(void);
bool WriteVramMasked(const RECT *rect, const uint16_t *pixels, int32_t sx, int32_t sy);
uint8_t *ReadDisplay24Rgb(int32_t x, int32_t y, int32_t c, int32_t rows);
uint8_t *ReadDisplayedPictureRgb(int32_t *out_w, int32_t *out_h);
uint8_t *CaptureVramRgb888(int32_t *out_w, int32_t *out_h);
uint8_t *CaptureVram(int32_t *out_w, int32_t *out_h);
uint8_t *CaptureDisplayedPicture(int32_t *out_w, int32_t *out_h);
uint8_t *CaptureScreen(int32_t *out_w, int32_t *out_h);
VramRegion PrepareDisplaySource(VramRegion region);
// Releases the supersampling resolve texture (the display copy's half-size
// downsample that PrepareDisplaySource makes).
void ReleaseSupersamplingResolve(void);
int32_t SetHdPicture(const char *path, const uint8_t *reference, int32_t a, int32_t b, int32_t c, int32_t d);
SDL_Surface *ComposeHdPicture(const uint8_t *pixels);
bool HdPictureRegistered(void);
void ReleaseHdPicture(void);
int32_t TextureFootprint(uint32_t page, int32_t u_min, int32_t u_max, int32_t v_min, int32_t v_max, int32_t out[2][4]);
SDL_GPUTexture *VideoMakeTexture(int32_t w, int32_t h, SDL_GPUTextureUsageFlags usage);
void SetupTriangleAttributes(PsxVertex *v);
int32_t CompareFloats(const float *a, const float *b);
// The mask bits of GP0 E6h as the renderer's draw state holds them (kept
// by the draw-state code).
void DrawGetMaskBits(int32_t *set, int32_t *check);

// --- display state and render configuration ------------------------------------

struct DisplayState {
    int32_t width, height;       // console pixels and lines of the picture
    int32_t horizontal_range;    // (x2 - x1) / 10 of GP1 06h
    int32_t display_lines;       // y2 - y1 of GP1 07h
    uint8_t pal, rgb24, lines480;
    double field_rate, field_period;
    uint64_t rate_start_ns;
    int32_t basis_w, basis_h;
    bool window_shown;
    int32_t applied_range, applied_lines;
    int32_t ratio_num, ratio_den;
    int32_t runtime_aspect;
    int32_t aspect_mode;
    char aspect_phase[32];
};
extern DisplayState g_display;

void ApplyPendingInternalRes(void);
// The precision trace: presents left to log it (4 after each apply with
// geometry correction) and the primitive decoder's polygon counts, cleared by
// each logged sample.
enum PrecisionCounter {
    PRECISION_POLYGONS_PRECISE,  // drawn precise: every vertex a plain hit with a depth
    PRECISION_POLYGONS_FALLBACK, // every other polygon
    PRECISION_POLYGONS_NONFINITE, // a precise x, y or depth is an infinity or NaN
    PRECISION_POLYGON_MIXED,     // some vertices with a depth, some without
    PRECISION_POLYGON_NONE,      // no vertex with a depth
    PRECISION_COUNTERS,
};
extern int32_t g_precision_trace_count;
extern uint64_t g_precision_trace_counters[PRECISION_COUNTERS];
void UpdateDisplayGeometry(void);
uint32_t BuildPassWidescreenParams(PassRunParams *record, int32_t pass, int32_t interp_store, uint32_t scale);
// The aspect that a 4:3 television shows for the current ranges.
float DisplayRangeAspect(void);
// Fullscreen: the exclusive mode at the field rate (when the switch is on)
// or desktop fullscreen.
void ApplyFullscreenMode(void);
// The fullscreen mode of the display at the field rate: among `modes`, those
// of the desktop's size and density within 1 % of `rate`, the closest first.
// -1 when the desktop already lies within 1 % or no mode fits.
int32_t PickFieldRateMode(const SDL_DisplayMode *desktop, const SDL_DisplayMode *const *modes, int32_t count,
                          double rate);
