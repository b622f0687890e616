// Records what the renderer receives while a frame's ordering tables are
// drawn: the GP0 words of every primitive handed to Draw_PushPrim (the low
// halves of its items), in drawing order, and the precise-vertex copies the
// game makes (Nubo_PgxpCopy). The game links the runtime's own renderer, so
// the recording is made through wraps: declare the test with
// WRAP _Z13Draw_PushPrimPmi Nubo_PgxpCopy (the renderer's entry has C++
// linkage, so it is wrapped under its mangled name) and include this header
// in one file.
#pragma once

#include <stdint.h>

#include <vector>

namespace kvdraw {

struct Copy {
    const uint32_t *source, *destination;
    uint32_t value;
};

struct Recording {
    bool on = false;
    std::vector<std::vector<uint32_t>> prims;   // words of each primitive, drawing order
    std::vector<Copy> copies;
};
inline Recording g_recording;

inline void Start() {
    g_recording.prims.clear();
    g_recording.copies.clear();
    g_recording.on = true;
}
inline void Stop() { g_recording.on = false; }

} // namespace kvdraw

extern "C" {
int32_t __real__Z13Draw_PushPrimPmi(uint64_t *items, int32_t left);
int32_t __wrap__Z13Draw_PushPrimPmi(uint64_t *items, int32_t left) {
    const int32_t used = __real__Z13Draw_PushPrimPmi(items, left);
    if (kvdraw::g_recording.on && left > 0) {
        std::vector<uint32_t> words;
        for (int32_t i = 0; i < used && i < left; i++) words.push_back((uint32_t)items[i]);
        kvdraw::g_recording.prims.push_back(words);
    }
    return used;
}
void __real_Nubo_PgxpCopy(uint32_t *src, uint32_t *dst, uint32_t value);
void __wrap_Nubo_PgxpCopy(uint32_t *src, uint32_t *dst, uint32_t value) {
    if (kvdraw::g_recording.on) kvdraw::g_recording.copies.push_back({src, dst, value});
    __real_Nubo_PgxpCopy(src, dst, value);
}
}
