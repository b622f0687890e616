// A fresh frame for the 2D builder and text tests: the game started once
// headless, then for each case the current half's ordering tables cleared,
// its primitive cursor at the start of the area and the layout chosen; the
// packets are read back through the ordering-table reader in drawing order.
// The cycle charges are recorded through a wrap of Nubo_ChargeCycles (WRAP
// Nubo_ChargeCycles in the test's declaration; include this header in one
// file of the test).
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/game_globals.h"
#include "game_harness.h"
#include "ot_reader.h"

namespace kvui2d {

struct ChargeLog {
    bool on = false;
    std::vector<uint32_t> own;  // charges of 100 cycles and more: the drawers' own
};
inline ChargeLog g_charges;

} // namespace kvui2d

extern "C" {
void __real_Nubo_ChargeCycles(uint32_t cycles);
void __wrap_Nubo_ChargeCycles(uint32_t cycles) {
    // The library setters charge less than 100 cycles each; the builders and
    // drawers 116 and more.
    if (kvui2d::g_charges.on && cycles >= 100) kvui2d::g_charges.own.push_back(cycles);
    __real_Nubo_ChargeCycles(cycles);
}
}

namespace kvui2d {

// The charges a build makes itself.
inline std::vector<uint32_t> Charged(const std::function<void()> &build) {
    g_charges.own.clear();
    g_charges.on = true;
    build();
    g_charges.on = false;
    return g_charges.own;
}

// Starts the game once per process (the European 50 Hz release).
inline void StartOnce() {
    static bool started = false;
    if (started) return;
    kvgame::Start();
    started = true;
}

// The current half `half` made empty, on the layout `region`, with a
// drawing area `height` lines high.
inline void FreshFrame(int32_t region = 0, uint32_t half = 0, int16_t height = 256) {
    region_id = region;
    frame_half = half;
    cur_frame = &draw_buffer[half];
    cur_ot = cur_frame->ot[0];
    prim_hud_reserved = 0;
    kvgame::FreshTables();
    cur_frame->draw_env.clip = {0, (int16_t)(half * height), 320, height};
}

// The packets hanging off entry `entry` of ordering table 0, in drawing order.
inline std::vector<kvot::Packet> At(int entry) {
    return kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, entry);
}

// Their words only.
inline std::vector<std::vector<uint32_t>> WordsAt(int entry) {
    std::vector<std::vector<uint32_t>> out;
    for (const kvot::Packet &p : At(entry)) out.push_back(p.words);
    return out;
}

// Bytes used of the current half's primitive area.
inline long Used() { return (long)(prim_cursor - cur_frame->prim_area); }

// A packed {x, y} word.
constexpr uint32_t XY(int32_t x, int32_t y) { return ((uint32_t)(uint16_t)y << 16) | (uint16_t)x; }
// A colour and code word.
constexpr uint32_t Rgb(uint32_t code, uint32_t r, uint32_t g, uint32_t b) {
    return code << 24 | b << 16 | g << 8 | r;
}
// A texture word {u, v, CLUT or page}.
constexpr uint32_t Uv(uint32_t u, uint32_t v, uint32_t high) { return high << 16 | v << 8 | u; }

} // namespace kvui2d
