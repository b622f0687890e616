// The settings panel as a GPU overlay over the presented game picture: the
// textured-quad pipeline, its sampler and vertex buffer, the panel texture and
// its upload, and the hooks that follow the GPU device and draw the overlay
// inside the present pass. Two quads: a backdrop that darkens the picture and
// the panel at its layout rectangle, both with premultiplied alpha.
#include <string.h>

#include "frontend/settings_loop.h"
#include "frontend/settings_overlay.h"
#include "nubo/nubo_log.h"

#include "settings_overlay_frag.h"
#include "settings_overlay_vert.h"

namespace {

// The overlay's vertex: position in normalised device coordinates (y up),
// colour, texture coordinate.
struct OverlayVertex {
    float x, y;
    float r, g, b, a;
    float u, v;
};
// The attribute offsets 0, 8 and 24 in MakePipeline and the buffer pitch rely on eight floats
// without padding.
static_assert(sizeof(OverlayVertex) == 32);

constexpr int kVertexCount = 12; // two triangles for each of two quads
constexpr uint32_t kVertexBytes = kVertexCount * sizeof(OverlayVertex);
static_assert(kVertexBytes == 384);
constexpr float kBackdropAlpha = 0.62f; // darkens the picture to 38 %

// Owns the pipeline, sampler, texture and vertex buffer, which settings_release_gpu_objects
// releases. The device and window belong to the video code and are only borrowed through
// settings_device_hook.
struct SettingsOverlayGpu {
    SDL_GPUDevice *device;
    SDL_Window *window;
    SDL_GPUGraphicsPipeline *pipeline;
    SDL_GPUSampler *sampler;
    SDL_GPUTexture *texture;
    // Both are zero while there is no texture.
    int32_t texture_width, texture_height;
    SDL_GPUBuffer *vertex_buffer;
    // Zero after a release, which stops settings_overlay_hook from drawing and makes the next turn
    // see a changed size.
    int32_t window_width, window_height; // the window's pixel size of the last turn
    SettingsLayout layout;               // the last layout
    // Counts successful submits only.
    uint32_t uploads;
    // Goes up when a pipeline is made; the sampler, vertex buffer and texture are not counted.
    uint32_t objects_made;
};

SettingsOverlayGpu g_gpu_overlay;
// The panel as drawn by the CPU. It outlives the GPU objects when the device changes and is freed
// only by settings_release_hook.
SettingsPixels g_pixels;

// The hooks installed before these, null when there was none. Each hook below calls its
// predecessor first.
VideoDeviceHook g_previous_device;
VideoOverlayHook g_previous_overlay;
VideoReleaseHook g_previous_release;

// The sampler and uniform counts must match what the shader declares. Each stage has one uniform
// buffer, filled by settings_overlay_hook just before the draw. Returns null when creation fails.
SDL_GPUShader *MakeShader(const uint32_t *code, size_t size, SDL_GPUShaderStage stage, Uint32 samplers) {
    SDL_GPUShaderCreateInfo info = {};
    info.code_size = size;
    info.code = (const Uint8 *)code;
    info.entrypoint = "main";
    info.format = SDL_GPU_SHADERFORMAT_SPIRV;
    info.stage = stage;
    info.num_samplers = samplers;
    info.num_uniform_buffers = 1;
    return SDL_CreateGPUShader(g_gpu_overlay.device, &info);
}

SDL_GPUGraphicsPipeline *MakePipeline(SDL_GPUTextureFormat format) {
    SDL_GPUShader *vs = MakeShader(settings_overlay_vert, sizeof settings_overlay_vert, SDL_GPU_SHADERSTAGE_VERTEX, 0);
    SDL_GPUShader *fs = MakeShader(settings_overlay_frag, sizeof settings_overlay_frag, SDL_GPU_SHADERSTAGE_FRAGMENT, 1);
    SDL_GPUGraphicsPipeline *pipeline = nullptr;
    if (vs && fs) {
        // Each entry is location, buffer slot, format and byte offset. The colour starts after two
        // floats, at 8, and the texture coordinate after six, at 24.
        static const SDL_GPUVertexAttribute attributes[3] = {
            {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 0},
            {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4, 8},
            {2, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 24},
        };
        SDL_GPUVertexBufferDescription buffer = {};
        buffer.slot = 0;
        buffer.pitch = sizeof(OverlayVertex);
        buffer.input_rate = SDL_GPU_VERTEXINPUTRATE_VERTEX;
        SDL_GPUColorTargetDescription target = {};
        target.format = format;
        target.blend_state.enable_blend = true;
        // The source colour is added unscaled because it is already multiplied by its alpha;
        // scaling it again would darken soft edges. Black at alpha 0.62 adds nothing and leaves
        // 0.38 of the picture.
        target.blend_state.src_color_blendfactor = SDL_GPU_BLENDFACTOR_ONE;
        target.blend_state.dst_color_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
        target.blend_state.color_blend_op = SDL_GPU_BLENDOP_ADD;
        target.blend_state.src_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE;
        target.blend_state.dst_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
        target.blend_state.alpha_blend_op = SDL_GPU_BLENDOP_ADD;
        SDL_GPUGraphicsPipelineCreateInfo info = {};
        info.vertex_shader = vs;
        info.fragment_shader = fs;
        info.vertex_input_state.vertex_buffer_descriptions = &buffer;
        info.vertex_input_state.num_vertex_buffers = 1;
        info.vertex_input_state.vertex_attributes = attributes;
        info.vertex_input_state.num_vertex_attributes = 3;
        info.primitive_type = SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;
        info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
        info.rasterizer_state.cull_mode = SDL_GPU_CULLMODE_NONE;
        info.multisample_state.sample_count = SDL_GPU_SAMPLECOUNT_1;
        info.target_info.color_target_descriptions = &target;
        info.target_info.num_color_targets = 1;
        pipeline = SDL_CreateGPUGraphicsPipeline(g_gpu_overlay.device, &info);
        if (!pipeline) NUBO_LOGW("settings overlay pipeline: %s", SDL_GetError());
    }
    // A finished pipeline no longer needs its shader objects. These two lines also release the one
    // shader that was made when the other failed.
    if (vs) SDL_ReleaseGPUShader(g_gpu_overlay.device, vs);
    if (fs) SDL_ReleaseGPUShader(g_gpu_overlay.device, fs);
    return pipeline;
}

// The pipeline, sampler and vertex buffer; true when all three exist.
bool MakeObjects(void) {
    SettingsOverlayGpu &o = g_gpu_overlay;
    if (!o.device || !o.window) return false;
    if (o.pipeline && o.sampler && o.vertex_buffer) return true;
    // Only the SPIR-V form of the shaders is built.
    if (!(SDL_GetGPUShaderFormats(o.device) & SDL_GPU_SHADERFORMAT_SPIRV)) return false;
    if (!o.pipeline) {
        // The pipeline's colour format must equal that of the target it draws into, so it is asked
        // of the window's swapchain and not assumed.
        const SDL_GPUTextureFormat format = SDL_GetGPUSwapchainTextureFormat(o.device, o.window);
        if (format == SDL_GPU_TEXTUREFORMAT_INVALID) return false;
        o.pipeline = MakePipeline(format);
        if (o.pipeline) ++o.objects_made;
    }
    if (!o.sampler) {
        SDL_GPUSamplerCreateInfo info = {};
        // Nearest filtering does not mix neighbouring texels, so the backdrop's row cannot bleed
        // into the panel's bottom edge.
        info.min_filter = SDL_GPU_FILTER_NEAREST;
        info.mag_filter = SDL_GPU_FILTER_NEAREST;
        info.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
        info.address_mode_u = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
        info.address_mode_v = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
        info.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
        o.sampler = SDL_CreateGPUSampler(o.device, &info);
    }
    if (!o.vertex_buffer) {
        SDL_GPUBufferCreateInfo info = {};
        info.usage = SDL_GPU_BUFFERUSAGE_VERTEX;
        info.size = kVertexBytes;
        o.vertex_buffer = SDL_CreateGPUBuffer(o.device, &info);
    }
    if (o.pipeline && o.sampler && o.vertex_buffer) return true;
    // All or nothing: whatever was made is released, along with the panel texture. This also
    // zeroes the stored window size, so the caller must not go on to Upload, which divides by it.
    settings_release_gpu_objects();
    return false;
}

// The panel texture of the buffer's size; a texture of another size is replaced.
bool MakeTexture(int32_t width, int32_t rows) {
    SettingsOverlayGpu &o = g_gpu_overlay;
    // The texture is kept across redraws and made anew only when the panel's size changes.
    if (o.texture && o.texture_width == width && o.texture_height == rows) return true;
    if (o.texture) SDL_ReleaseGPUTexture(o.device, o.texture);
    // Forgotten before the new one is made, so that a failure leaves null and
    // settings_overlay_hook does not bind a released texture.
    o.texture = nullptr;
    o.texture_width = o.texture_height = 0;
    SDL_GPUTextureCreateInfo info = {};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
    info.width = (Uint32)width;
    info.height = (Uint32)rows;
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    o.texture = SDL_CreateGPUTexture(o.device, &info);
    if (!o.texture) return false;
    o.texture_width = width;
    o.texture_height = rows;
    return true;
}

// Writes six vertices, two triangles that share a diagonal. The corner (x0, y0) gets (u0, v0) and
// (x1, y1) gets (u1, v1); the colour stays white and only alpha varies.
void Quad(OverlayVertex *v, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
          float alpha) {
    const OverlayVertex corners[6] = {
        {x0, y0, 1, 1, 1, alpha, u0, v0}, {x1, y0, 1, 1, 1, alpha, u1, v0}, {x0, y1, 1, 1, 1, alpha, u0, v1},
        {x0, y1, 1, 1, 1, alpha, u0, v1}, {x1, y0, 1, 1, 1, alpha, u1, v0}, {x1, y1, 1, 1, 1, alpha, u1, v1},
    };
    memcpy(v, corners, sizeof corners);
}

// The backdrop samples the buffer's extra row, whose first pixel is opaque
// black; the panel spans the layout rectangle.
void Vertices(OverlayVertex *v, const SettingsPixels &px, SettingsLayout l, int32_t window_w, int32_t window_h) {
    // Half a texel in, to hit the middle of the last row's first texel. With 101 rows, bv is 100.5
    // / 101.
    const float bu = 0.5f / (float)px.width, bv = ((float)px.rows - 0.5f) / (float)px.rows;
    // All corners get the same texture coordinate, so the whole window takes its colour from that
    // one texel.
    Quad(v, -1.0f, 1.0f, 1.0f, -1.0f, bu, bv, bu, bv, kBackdropAlpha);
    const float W = (float)window_w, H = (float)window_h;
    // Window pixels become the range -1 to 1. In a window 800 wide, a panel at x 200 with width
    // 400 runs from -0.5 to 0.5.
    const float xl = 2.0f * (float)l.x / W - 1.0f, xr = 2.0f * (float)(l.x + l.width) / W - 1.0f;
    // The layout counts y downwards and the device coordinates upwards, so y 0 becomes 1 and y H
    // becomes -1.
    const float yt = 1.0f - 2.0f * (float)l.y / H, yb = 1.0f - 2.0f * (float)(l.y + l.height) / H;
    // Stops short of the backdrop's row: with 101 rows the panel ends at 100 / 101.
    const float vb = ((float)px.rows - 1.0f) / (float)px.rows;
    // Second in the buffer, so that it is drawn after the backdrop and lies on top of it.
    Quad(v + 6, xl, yt, xr, yb, 0.0f, 0.0f, 1.0f, vb, 1.0f);
}

// Uploads the pixels and the vertices; true when the submit succeeded.
bool Upload(const SettingsPixels &px) {
    SettingsOverlayGpu &o = g_gpu_overlay;
    if (!MakeTexture(px.width, px.rows)) return false;
    const uint32_t pixel_bytes = (uint32_t)px.width * (uint32_t)px.rows * 4u;
    SDL_GPUTransferBufferCreateInfo tinfo = {};
    tinfo.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
    // One transfer buffer carries both: the pixels from byte 0 and the vertices from byte
    // pixel_bytes.
    tinfo.size = pixel_bytes + kVertexBytes;
    SDL_GPUTransferBuffer *transfer = SDL_CreateGPUTransferBuffer(o.device, &tinfo);
    if (!transfer) return false;
    uint8_t *mapped = (uint8_t *)SDL_MapGPUTransferBuffer(o.device, transfer, false);
    if (!mapped) {
        SDL_ReleaseGPUTransferBuffer(o.device, transfer);
        return false;
    }
    memcpy(mapped, px.pixels, pixel_bytes);
    OverlayVertex vertices[kVertexCount];
    // Reads the layout and window size that settings_overlay_turn stored, so they must be current
    // before Upload is called.
    Vertices(vertices, px, o.layout, o.window_width, o.window_height);
    memcpy(mapped + pixel_bytes, vertices, kVertexBytes);
    // The mapping has to end before the copy commands use the buffer.
    SDL_UnmapGPUTransferBuffer(o.device, transfer);

    bool ok = false;
    if (SDL_GPUCommandBuffer *cb = SDL_AcquireGPUCommandBuffer(o.device)) {
        if (SDL_GPUCopyPass *copy = SDL_BeginGPUCopyPass(cb)) {
            SDL_GPUTextureTransferInfo source = {};
            source.transfer_buffer = transfer;
            source.pixels_per_row = (Uint32)px.width;
            source.rows_per_layer = (Uint32)px.rows;
            SDL_GPUTextureRegion region = {};
            region.texture = o.texture;
            region.w = (Uint32)px.width;
            region.h = (Uint32)px.rows;
            region.d = 1;
            SDL_UploadToGPUTexture(copy, &source, &region, false);
            SDL_GPUTransferBufferLocation from = {transfer, pixel_bytes};
            SDL_GPUBufferRegion to = {o.vertex_buffer, 0, kVertexBytes};
            SDL_UploadToGPUBuffer(copy, &from, &to, false);
            SDL_EndGPUCopyPass(copy);
            // Submitting hands over the command buffer even when it fails, so it is not cancelled
            // afterwards.
            ok = SDL_SubmitGPUCommandBuffer(cb);
        } else {
            // An acquired command buffer has to be submitted or cancelled; without a copy pass
            // there is nothing to submit.
            SDL_CancelGPUCommandBuffer(cb);
        }
    }
    // SDL puts off the actual freeing until the GPU has finished with the buffer, so there is no
    // need to wait for the copy.
    SDL_ReleaseGPUTransferBuffer(o.device, transfer);
    if (ok) ++o.uploads;
    return ok;
}

} // namespace

// ---- What the modal loop calls ----

SDL_Window *settings_overlay_window(void) { return g_gpu_overlay.window; }
bool settings_overlay_available(void) { return g_gpu_overlay.window && g_gpu_overlay.device; }

void settings_overlay_turn(SettingsMenuState *state) {
    SettingsOverlayGpu &o = g_gpu_overlay;
    if (!o.window || !o.device) return;
    int w = 0, h = 0;
    // Leaves redraw set, so that a minimised window or a font that is not ready only delays the
    // drawing to a later turn.
    if (!SDL_GetWindowSizeInPixels(o.window, &w, &h) || w <= 0 || h <= 0 || !settings_font_ready()) return;
    const SettingsLayout layout = settings_layout(state, w, h);
    // The vertices are computed relative to the window's size, so a new window size needs an
    // upload even when the panel keeps its own.
    if (w != o.window_width || h != o.window_height || layout.width != o.layout.width ||
        layout.height != o.layout.height) {
        o.window_width = w;
        o.window_height = h;
        state->redraw = 1;
    }
    // Stored on turns without a redraw too, so the layout others read follows the window.
    o.layout = layout;
    settings_set_last_layout(&layout);
    if (!state->redraw) return;
    if (!settings_pixels_resize(&g_pixels, layout.width, layout.height)) return;
    settings_menu_draw_page(&g_pixels, state, layout);
    // A failure here or in Upload leaves redraw set, and the next turn tries again.
    if (!MakeObjects()) return;
    if (Upload(g_pixels)) state->redraw = 0;
}

SettingsPixels *settings_panel_pixels(void) { return &g_pixels; }

// To be called once. A second call would receive these same hooks as the previous ones, and each
// would then call itself without end.
void settings_overlay_chain(void) {
    g_previous_device = Nubo_VideoSetDeviceHook(settings_device_hook);
    g_previous_overlay = Nubo_VideoSetOverlayHook(settings_overlay_hook);
    g_previous_release = Nubo_VideoSetReleaseHook(settings_release_hook);
}

// ---- Hooks ----

extern "C" void settings_release_gpu_objects(void) {
    SettingsOverlayGpu &o = g_gpu_overlay;
    if (o.device) {
        if (o.texture) SDL_ReleaseGPUTexture(o.device, o.texture);
        if (o.vertex_buffer) SDL_ReleaseGPUBuffer(o.device, o.vertex_buffer);
        if (o.sampler) SDL_ReleaseGPUSampler(o.device, o.sampler);
        if (o.pipeline) SDL_ReleaseGPUGraphicsPipeline(o.device, o.pipeline);
    }
    // Without a device the handles are only forgotten. Clearing them makes a second call harmless
    // and lets MakeObjects build new ones.
    o.texture = nullptr;
    o.vertex_buffer = nullptr;
    o.sampler = nullptr;
    o.pipeline = nullptr;
    o.texture_width = o.texture_height = 0;
    // The next turn sees a changed size and sets redraw, so the new texture and vertex buffer are
    // filled again.
    o.window_width = o.window_height = 0;
}

extern "C" void settings_device_hook(SDL_Window *window, SDL_GPUDevice *device) {
    if (g_previous_device) g_previous_device(window, device);
    SettingsOverlayGpu &o = g_gpu_overlay;
    // GPU objects belong to the device that made them, so they are released while o.device still
    // names the old one.
    if (o.device && o.device != device) settings_release_gpu_objects();
    o.window = window;
    o.device = device;
    // Comes after the window is stored, so that settings_overlay_window already returns the new
    // one.
    settings_apply_saved_display_mode();
}

extern "C" void settings_release_hook(void) {
    if (g_previous_release) g_previous_release();
    // Must run before the device is cleared below, since releasing needs it.
    settings_release_gpu_objects();
    settings_pixels_free(&g_pixels);
    g_gpu_overlay.device = nullptr;
    g_gpu_overlay.window = nullptr;
}

extern "C" void settings_overlay_hook(SDL_GPUCommandBuffer *command_buffer, SDL_GPURenderPass *pass) {
    // Earlier overlays draw first, so the menu covers them.
    if (g_previous_overlay) g_previous_overlay(command_buffer, pass);
    const SettingsOverlayGpu &o = g_gpu_overlay;
    // The sampler needs no test: MakeObjects leaves it, the pipeline and the vertex buffer either
    // all present or all null.
    if (!settings_menu_running() || !o.pipeline || !o.texture || !o.vertex_buffer || o.window_width <= 0 ||
        o.window_height <= 0 || !command_buffer || !pass)
        return;
    // Covers the whole window in pixels, because earlier drawing in the pass may have left a
    // smaller viewport or scissor.
    const SDL_GPUViewport viewport = {0.0f, 0.0f, (float)o.window_width, (float)o.window_height, 0.0f, 1.0f};
    SDL_SetGPUViewport(pass, &viewport);
    const SDL_Rect scissor = {0, 0, o.window_width, o.window_height};
    SDL_SetGPUScissor(pass, &scissor);
    SDL_BindGPUGraphicsPipeline(pass, o.pipeline);
    const SDL_GPUTextureSamplerBinding sampler = {o.texture, o.sampler};
    SDL_BindGPUFragmentSamplers(pass, 0, &sampler, 1);
    const SDL_GPUBufferBinding vertices = {o.vertex_buffer, 0};
    SDL_BindGPUVertexBuffers(pass, 0, &vertices, 1);
    // The vertices are already in device coordinates, so the vertex shader's matrix must change
    // nothing.
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SDL_PushGPUVertexUniformData(command_buffer, 0, kIdentity, sizeof kIdentity);
    static const float kColourScale[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    SDL_PushGPUFragmentUniformData(command_buffer, 0, kColourScale, sizeof kColourScale);
    SDL_DrawGPUPrimitives(pass, kVertexCount, 1, 0, 0);
}

extern "C" SettingsOverlayStats settings_overlay_stats(void) {
    const SettingsOverlayGpu &o = g_gpu_overlay;
    SettingsOverlayStats s = {};
    s.uploads = o.uploads;
    s.objects_made = o.objects_made;
    s.has_pipeline = o.pipeline != nullptr;
    s.has_texture = o.texture != nullptr;
    s.layout = o.layout;
    return s;
}
