// The renderer's entry points for tests that run the real GPU command stream
// into the CPU rasterizer without the SDL GPU renderer: every drawing entry
// hands its arguments to the rasterizer's entry of the same role, as the
// renderer does while the CPU rasterizer draws. Display entries do nothing.
// Also the least of the kernel clock and audio field timing that the command
// stream reads.
#include "cpu_renderer.h"

#include <vector>

#include "nubo/gpu_backend.h"
#include "nubo/libgpu_backend.h"
#include "platform/sdl3_software.h"

void Draw_TrimPendingLists(void) {}
void Draw_FlushBuffer(void) {}
int32_t Draw_PushPrim(uint64_t *items, int32_t left) { return Software_PushPrim(items, left); }
void Draw_ClearTextureCache(void) { Software_ClearTextureCache(); }
void Draw_SetTexPage(const uint16_t *word) { Software_SetTexPage(*word); }
uint32_t Draw_SetTextureWindow(uint32_t mask_x, uint32_t mask_y, uint32_t offset_x, uint32_t offset_y)
{
    Software_SetTextureWindow(mask_x, mask_y, offset_x, offset_y);
    return (~(mask_x * 8) & 0xFF) | (~(mask_y * 8) & 0xFF) << 8 | ((offset_x & mask_x) * 8) << 16 |
           ((offset_y & mask_y) * 8) << 24;
}
void Draw_SetDrawAreaTopLeft(int32_t x, int32_t y) { Software_SetDrawAreaTopLeft(x, y); }
void Draw_SetDrawAreaBottomRight(int32_t x, int32_t y) { Software_SetDrawAreaBottomRight(x, y); }
void Draw_SetDrawOffset(int32_t x, int32_t y) { Software_SetDrawOffset(x, y); }
void Draw_SetMaskBits(int32_t set, int32_t check) { Software_SetMaskBits(set, check); }
void Draw_ClearImage(const RECT *rect, uint8_t red, uint8_t green, uint8_t blue)
{
    Software_ClearImage(rect, red, green, blue);
}
void Draw_MoveImage(const RECT *source, int32_t dx, int32_t dy) { Software_MoveImage(source, dx, dy); }
void Draw_LoadImage(const RECT *rect, const uint16_t *pixels) { Software_LoadImage(rect, pixels); }
void Draw_StoreImage(const RECT *rect, uint16_t *out) { Software_StoreImage(rect, out); }
void Draw_ResetGpu(void) { Software_Reset(); }
void Draw_SetDisplayEnable(int32_t) {}
void Draw_SetDisplayStart(int32_t, int32_t) {}
void Draw_SetHorizontalRange(int32_t, int32_t) {}
void Draw_SetVerticalRange(int32_t, int32_t) {}
void Draw_SetDisplayMode(uint32_t) {}
int32_t Draw_SetDisplaySize(int32_t numerator, int32_t denominator)
{
    return Software_SetDisplaySize(numerator, denominator);
}

// Weak, so that a test which links the real kernel or audio output gets theirs.
extern "C" __attribute__((weak)) uint64_t Nubo_KernelNowUs(void) { return 0; }
extern "C" __attribute__((weak)) void Nubo_AudioRetimeField(int32_t, int32_t, int32_t, int32_t) {}
extern "C" __attribute__((weak)) void Nubo_AudioSetPal(int32_t) {}

namespace {

// A GP0 block goes through GPU_WriteBlock in the packet form that the
// command stream expects of its first word: 32-bit words for primitives,
// 64-bit items (one word in each low half) for everything else.
void StreamGp0(const uint32_t *words, int32_t count)
{
    uint32_t code = words[0] >> 24;
    if (code >= 0x20 && code <= 0x7F) {
        std::vector<uint32_t> body(words, words + count);
        GPU_WriteBlock(body.data(), count);
    } else {
        std::vector<uint64_t> body(words, words + count);
        GPU_WriteBlock(body.data(), count);
    }
}

void StreamGp1(uint32_t word) { Nubo_GpuDisplayCommand(word); }

void StreamLoad(const RECT *rect, const uint16_t *pixels) { GPU_LoadImage(rect, pixels); }

void StreamBegin()
{
    uint64_t mask_off = 0xE6000000u;
    GPU_WriteBlock(&mask_off, 1);
}

} // namespace

const kvrender::SceneSink kStreamSink = {StreamGp0, StreamGp1, StreamLoad, StreamBegin};
