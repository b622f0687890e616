// Small pieces shared by the 3D drawers: the little-endian fields of the
// model, lamp and backdrop data, vertex loads into the GTE's vector
// registers, and a packet linked at the head of an ordering-table entry.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "game/core/frame_loop.h"
#include "nubo/libgte.h"

namespace render3d {

enum : uint32_t { kGteVxy0 = 0, kGteVz0 = 1 };   // vector register 0; 1 and 2 follow two registers on
constexpr size_t kVectorRowBytes = 8;              // a vertex or normal row: i16 x, y, z and one unused i16

inline uint32_t U32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline uint16_t U16(const uint8_t *p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline int16_t I16(const uint8_t *p) {
    int16_t v;
    memcpy(&v, p, 2);
    return v;
}

// Vector register `slot` (0..2) set to (x, y, z), each cut to 16 bits.
inline void LoadVertex(uint32_t slot, int32_t x, int32_t y, int32_t z) {
    Nubo_GteWriteData(kGteVxy0 + 2 * slot, (uint32_t)(uint16_t)x | (uint32_t)(uint16_t)y << 16);
    Nubo_GteWriteData(kGteVz0 + 2 * slot, (uint32_t)(int32_t)(int16_t)z);
}
// Vector register `slot` from the i16 x, y, z at `v`.
inline void LoadVertexAt(uint32_t slot, const uint8_t *v) {
    Nubo_GteWriteData(kGteVxy0 + 2 * slot, U32(v));
    Nubo_GteWriteData(kGteVz0 + 2 * slot, (uint32_t)(int32_t)I16(v + 4));
}
// Vector register `slot` from row `index` of a table of 8-byte rows.
inline void LoadVector(uint32_t slot, const uint8_t *table, uint32_t index) {
    LoadVertexAt(slot, table + (size_t)index * kVectorRowBytes);
}

// The packet at `at` given `words` GP0 words and linked at the head of the
// ordering-table entry `e` (drawn before what the entry held); its first GP0
// word returned.
inline uint32_t *LinkAt(void *at, P_TAG *e, uint32_t words) {
    P_TAG *tag = (P_TAG *)at;
    tag->count = words;
    tag->next = e->next;
    e->next = (uint64_t)(uintptr_t)tag;
    return (uint32_t *)(tag + 1);
}
// The same at entry `entry` of the current ordering table.
inline uint32_t *Link(void *at, int32_t entry, uint32_t words) {
    return LinkAt(at, ot_entry(cur_ot, cur_ot_entries, entry), words);
}
// A packet of `words` GP0 words from the primitive area linked at `entry`;
// null when the area is full (the caller drops the packet).
inline uint32_t *Alloc(int32_t entry, uint32_t words) {
    void *at = prim_alloc(sizeof(P_TAG) + 4u * words);
    return at ? Link(at, entry, words) : nullptr;
}

} // namespace render3d
