// The texture slot of a car package (see the header). A packet list is a
// run of packets {32-bit header: kind in the low half, item count in the
// high half; the items}, ended by a header of 0. Each kind has its item size;
// the kinds that carry a palette (CLUT) or texture-page halfword get the
// slot's: K sets a palette halfword's low five bits to (slot + 6) & 15, T
// sets a page halfword's bits 2..5 to the same and clears its bit 14. A kind
// the walker does not know is passed by its header alone.
#include "game/race/car_textures.h"

#include <stdio.h>

#include <initializer_list>

#include "frontend/startup.h"
#include "game/core/file_checks.h"

namespace {

struct KindRule {
    uint16_t halfwords;   // item size; 0: a kind passed by its header alone
    int8_t clut;          // halfword that gets K, -1 none
    int8_t page;          // halfword that gets T, -1 none
};

// Kinds of the model blocks' lists; kind 3 has its own rule (ModelKind3).
constexpr KindRule kModelKinds[] = {
    {8, -1, -1},   // 0
    {12, 7, 5},    // 1
    {12, -1, -1},  // 2
    {16, 11, 9},   // 3
};
constexpr uint16_t kModelKind3 = 3;

// Kinds of the lamp set's lists.
constexpr KindRule kTripleKinds[] = {
    {0, -1, -1},   // 0
    {14, 9, 7},    // 1
    {0, -1, -1},   // 2
    {10, -1, -1},  // 3
    {6, -1, -1},   // 4
    {12, -1, -1},  // 5
    {4, -1, -1},   // 6
    {10, -1, -1},  // 7
    {14, -1, -1},  // 8
    {10, -1, -1},  // 9
    {12, -1, -1},  // 10
    {16, 13, 11},  // 11
    {0, -1, -1},   // 12
    {0, -1, -1},   // 13
    {14, 11, 9},   // 14
    {18, 13, 11},  // 15
};

struct Kinds {
    const KindRule *rules;
    uint16_t count;
    bool model;            // the model block's lists (kind 3's own rule)
};
constexpr Kinds kModel = {kModelKinds, sizeof kModelKinds / sizeof kModelKinds[0], true};
constexpr Kinds kTriple = {kTripleKinds, sizeof kTripleKinds / sizeof kTripleKinds[0], false};

uint16_t Half(const uint8_t *item, int k) { return file_u16(item + 2 * k); }
void SetHalf(uint8_t *item, int k, uint16_t v) { file_put_u16(item + 2 * k, v); }

uint16_t SlotBits(int32_t slot) { return (uint16_t)((slot + 6) & 15); }
void PatchClut(uint8_t *item, int k, int32_t slot) {
    SetHalf(item, k, (uint16_t)((Half(item, k) & ~0x1F) | SlotBits(slot)));
}
void PatchPage(uint8_t *item, int k, int32_t slot) {
    SetHalf(item, k, (uint16_t)((Half(item, k) & 0xBFC3) | (SlotBits(slot) << 2)));
}

// Kind 3 of the model lists: an item whose palette halfword has bit 15 set
// takes the slot in the top bits of its u bytes, palette 10 and a fixed page;
// every item's halfword 15 gets 0x78.
void ModelKind3(uint8_t *item, int32_t slot) {
    if (Half(item, 11) & 0x8000) {
        for (int k : {8, 10, 12, 13}) SetHalf(item, k, (uint16_t)((Half(item, k) & ~0xC0) | ((slot & 3) << 6)));
        SetHalf(item, 11, 10);
        SetHalf(item, 9, (uint16_t)((Half(item, 9) & 0xBFC3) | (slot + 0x1028)));
    } else {
        PatchClut(item, 11, slot);
        PatchPage(item, 9, slot);
    }
    SetHalf(item, 15, (uint16_t)(Half(item, 15) | 0x78));
}

// Walks the list at byte `at` of the file; patches its items when `slot` is
// 0 or more, else only checks that every header and item lies in the file.
void WalkList(LoadedFile file, uint64_t at, const Kinds &kinds, int32_t slot, const char *what) {
    for (;;) {
        const uint32_t header = file_u32(file_part(file, at, 4, what));
        if (header == 0) return;
        at += 4;
        const uint16_t kind = (uint16_t)(header & 0xFFFF), n = (uint16_t)(header >> 16);
        if (kind >= kinds.count || kinds.rules[kind].halfwords == 0) continue;
        const KindRule &rule = kinds.rules[kind];
        const uint64_t item_bytes = 2u * rule.halfwords, bytes = item_bytes * n;
        if (bytes == 0) continue;
        uint8_t *items = file_part(file, at, bytes, what);
        at += bytes;
        if (slot < 0) continue;
        for (uint16_t i = 0; i < n; i++) {
            uint8_t *item = items + item_bytes * i;
            if (kinds.model && kind == kModelKind3) {
                ModelKind3(item, slot);
                continue;
            }
            if (rule.clut >= 0) PatchClut(item, rule.clut, slot);
            if (rule.page >= 0) PatchPage(item, rule.page, slot);
        }
    }
}

void CheckSlot(int32_t slot) {
    if (slot < 0 || slot > 3)
        fatal_errorf("The game asked to load a car into car slot %d; the slots run from 0 to 3.", (int)slot);
}

// The offset of a pointer into the file, or the end of the program.
uint64_t InFile(LoadedFile file, const void *at, const char *what) {
    const uint8_t *p = (const uint8_t *)at, *start = (const uint8_t *)file.data;
    if (p < start || p >= start + file.length) file_damaged(file, "%s lies outside its %zu bytes", what, file.length);
    return file_offset(file, at);
}

} // namespace

extern "C" int32_t car_file_number(int32_t maker, int32_t series, int32_t car, int32_t full_set) {
    return car + 20 * maker + 80 * series + 338 - (full_set ? 0 : 320);
}

extern "C" void patch_car_model_textures(void *block, int32_t slot, LoadedFile file) {
    CheckSlot(slot);
    const uint64_t at = InFile(file, block, "the car's model block");
    const uint32_t n = file_u32(file_part(file, at, 12, "the car's model block header"));
    const uint8_t *offsets = n ? file_part(file, at + 12, 4 * (uint64_t)n, "the car's model offsets") : nullptr;
    char what[64];
    for (int32_t pass : {-1, slot})
        for (uint32_t i = 0; i < n; i++) {
            snprintf(what, sizeof what, "the packet list of the car's model %u", (unsigned)i);
            WalkList(file, at + file_u32(offsets + 4 * (uint64_t)i), kModel, pass, what);
        }
}

extern "C" void patch_car_triple_textures(const RelocTripleTable *table, int32_t slot, LoadedFile file) {
    CheckSlot(slot);
    if (!table || table->count < 1) return;
    char what[64];
    for (int32_t pass : {-1, slot})
        for (int64_t i = 0; i < table->count; i++) {
            snprintf(what, sizeof what, "the packet list of the car's lamp set entry %lld", (long long)i);
            WalkList(file, InFile(file, table->entries[i].b, what), kTriple, pass, what);
        }
}
