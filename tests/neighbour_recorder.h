// Recorders of the calls the game's drawing makes into its neighbours: the
// frame interpolation's tags (interp_tag_prim, interp_tag_changed) and the
// sound layer's effects and loops (play_se, play_se_offset, play_se_pan,
// set_loop_level, sound_scene_loop). Each call is noted as one line,
// "name(arguments)" (the tag calls also note the object tag in force), and
// then goes on to the real routine. Include this header in one file of a
// game test declared with
//   WRAP interp_tag_prim interp_tag_changed play_se play_se_offset play_se_pan set_loop_level sound_scene_loop
// (all of them: each recorder reaches its routine through the wrap).
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "game/interp/interp_tags.h"

namespace kvneighbours {

struct TagCall {
    const void *prim;
    uint64_t identity;
    uint32_t part;
    int32_t flags;
    uint32_t object_tag;       // object_tag while the call was made
};

struct Log {
    bool on = true;
    std::vector<std::string> calls;   // every call, in order
    std::vector<TagCall> tags;        // the interp_tag_prim calls
};
inline Log g_log;

inline void Clear() {
    g_log.calls.clear();
    g_log.tags.clear();
}

inline void Note(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline void Note(const char *format, ...) {
    if (!g_log.on) return;
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_log.calls.push_back(line);
}

} // namespace kvneighbours

extern "C" {
int32_t __real_interp_tag_prim(const void *prim, uint64_t identity, uint32_t part, int32_t flags);
int32_t __wrap_interp_tag_prim(const void *prim, uint64_t identity, uint32_t part, int32_t flags) {
    if (kvneighbours::g_log.on) kvneighbours::g_log.tags.push_back({prim, identity, part, flags, object_tag});
    kvneighbours::Note("interp_tag_prim(part %u, flags %d, tag 0x%X)", part, flags, object_tag);
    return __real_interp_tag_prim(prim, identity, part, flags);
}
int32_t __real_interp_tag_changed(uint64_t identity, uint32_t a, uint32_t b, uint32_t *out_a, uint32_t *out_b);
int32_t __wrap_interp_tag_changed(uint64_t identity, uint32_t a, uint32_t b, uint32_t *out_a, uint32_t *out_b) {
    kvneighbours::Note("interp_tag_changed(0x%llX, %u, %u)", (unsigned long long)identity, a, b);
    return __real_interp_tag_changed(identity, a, b, out_a, out_b);
}
void __real_play_se(int32_t n);
void __wrap_play_se(int32_t n) {
    kvneighbours::Note("play_se(%d)", n);
    __real_play_se(n);
}
void __real_play_se_offset(int32_t n);
void __wrap_play_se_offset(int32_t n) {
    kvneighbours::Note("play_se_offset(%d)", n);
    __real_play_se_offset(n);
}
void __real_play_se_pan(int32_t n, int32_t level, int32_t pan, int32_t pair);
void __wrap_play_se_pan(int32_t n, int32_t level, int32_t pan, int32_t pair) {
    kvneighbours::Note("play_se_pan(%d, %d, %d, %d)", n, level, pan, pair);
    __real_play_se_pan(n, level, pan, pair);
}
void __real_set_loop_level(int32_t n, int32_t left, int32_t right);
void __wrap_set_loop_level(int32_t n, int32_t left, int32_t right) {
    kvneighbours::Note("set_loop_level(%d, %d, %d)", n, left, right);
    __real_set_loop_level(n, left, right);
}
void __real_sound_scene_loop(int32_t program, int32_t pitch, int32_t level, int32_t pan);
void __wrap_sound_scene_loop(int32_t program, int32_t pitch, int32_t level, int32_t pan) {
    kvneighbours::Note("sound_scene_loop(%d, %d, %d, %d)", program, pitch, level, pan);
    __real_sound_scene_loop(program, pitch, level, pan);
}
}
