// Test-side recording stand-in of the renderer and of the command stream's
// neighbours (kernel clock, audio field timing, precise-vertex copies). Every
// call is appended to a list as one text line so that tests compare whole
// call sequences.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct GpuRecorder {
    std::vector<std::string> calls;
    // Items handed to Draw_PushPrim, in call order.
    std::vector<const uint64_t *> prim_items;
    // Precise-vertex copies: (source, destination, value).
    struct Copy {
        const void *source;
        const void *destination;
        uint32_t value;
    };
    std::vector<Copy> pgxp_copies;
    // What Draw_StoreImage writes: a 1024 x 512 VRAM model that the transfer
    // entries keep (loads, fills and moves), so stores read real pixels.
    std::vector<uint16_t> vram;
    uint64_t now_us = 0;
    // Kernel stand-in of the graphics library's tests: cycle charges and video mode.
    std::vector<uint32_t> charges;
    int32_t video_mode = 0;
    bool record_flushes = false; // Draw_TrimPendingLists / Draw_FlushBuffer lines
    // When >= 0, Draw_PushPrim returns this instead of the primitive's length.
    int32_t prim_result_override = -1;
};

GpuRecorder &Rec();
// Clears the recording (keeps the VRAM model unless asked).
void RecReset(bool clear_vram = false);
// The calls as one string, lines joined by "\n".
std::string RecText();

// Appends one line to the recording.
void RecAdd(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Number of items a GP0 primitive (codes 0x20..0x7F) occupies, with a
// polyline's terminator; at most `left`.
int32_t PrimLength(const uint64_t *items, int32_t left);
