// Ordering-table reader (see the header).
#include "ot_reader.h"

#include <set>

#include "nubo/libgpu_backend.h"

namespace kvot {

namespace {
// A chain that never repeats a tag still stops after 1,048,576 steps, and ReadTable then reports
// it as not ending.
constexpr int kMaxSteps = 1 << 20;

// The table and entry of a tag that is an entry of the half's tables.
bool EntryOf(const DrawBuffer &half, const P_TAG *p, int *table, int *entry) {
    // Both tables are tried whatever table the walk began in, so a chain that runs into the other
    // one gets its true table and entry.
    for (int t = 0; t < 2; ++t) {
        const P_TAG *base = half.ot[t];
        if (p >= base && p < base + OT_ENTRIES) {
            *table = t;
            *entry = (int)(p - base);
            return true;
        }
    }
    // The outputs stay untouched here. ReadTable relies on that: a packet's tag leaves the last
    // entry passed in place, and the packet is filed under it.
    return false;
}

// The packet lies in the half's primitive area, or anywhere the test put it;
// only pointers into the frame record's tables are taken as entries.
Packet Read(const P_TAG *p, int table, int entry) {
    Packet out{table, entry, p, (uint32_t)p->count, {}};
    // The body starts right behind the tag. The count is in 4-byte words for a drawing packet and
    // in 8-byte items otherwise, so the same count can span twice the memory.
    const void *body = p + 1;
    if (GpuPacketIs32Bit(body, p->count)) {
        const uint32_t *w = (const uint32_t *)body;
        out.words.assign(w, w + p->count);
    } else {
        const uint64_t *items = (const uint64_t *)body;
        for (uint64_t i = 0; i < p->count; ++i) out.words.push_back((uint32_t)items[i]);
    }
    return out;
}
} // namespace

Walk ReadTable(const DrawBuffer &half, int table) {
    Walk walk;
    const P_TAG *p = &half.ot[table][OT_FIRST];
    int cur_table = table, cur_entry = OT_FIRST;
    std::set<const P_TAG *> seen;
    for (int steps = 0; steps < kMaxSteps; ++steps) {
        // A second visit to a tag means a loop. What was read up to there stays in the walk beside
        // the error.
        if (!seen.insert(p).second) {
            walk.error = "the chain comes back to a packet it passed";
            return walk;
        }
        // Tested before the entry and count checks, so the end packet is never counted or stored
        // as a packet.
        if (p == &GpuStaticEndPacket.tag) { // the library's end of every cleared table
            walk.ended = true;
            return walk;
        }
        if (EntryOf(half, p, &cur_table, &cur_entry)) {
            ++walk.entries;
        } else if (p->count > 0) { // an empty tag carries nothing
            // Checked before Read copies the body, so a wild count cannot make it run far through
            // memory. A count of exactly 0x10000 still passes.
            if (p->count > 0x10000) {
                walk.error = "a packet longer than any the GPU takes";
                return walk;
            }
            walk.packets.push_back(Read(p, cur_table, cur_entry));
        }
        // The end mark and the null link are both ruled out before the value is used as a pointer.
        if (p->next == NUBO_PTAG_END) {
            walk.ended = true;
            return walk;
        }
        if (p->next == 0) {
            walk.error = "a null link";
            return walk;
        }
        p = (const P_TAG *)(uintptr_t)p->next;
    }
    walk.error = "the chain does not end";
    return walk;
}

std::vector<Packet> AtEntry(const Walk &walk, int table, int entry) {
    std::vector<Packet> out;
    for (const Packet &p : walk.packets)
        if (p.table == table && p.entry == entry) out.push_back(p);
    return out;
}

// A packet not reached gives -1, so InEntry and DrawnBefore must test the sign before they index
// or compare.
int IndexOf(const Walk &walk, const void *packet) {
    for (size_t i = 0; i < walk.packets.size(); ++i)
        if ((const void *)walk.packets[i].address == packet) return (int)i;
    return -1;
}

bool InEntry(const Walk &walk, const void *packet, int table, int entry) {
    const int i = IndexOf(walk, packet);
    return i >= 0 && walk.packets[(size_t)i].table == table && walk.packets[(size_t)i].entry == entry;
}

bool DrawnBefore(const Walk &walk, const void *first, const void *second) {
    const int a = IndexOf(walk, first), b = IndexOf(walk, second);
    return a >= 0 && b >= 0 && a < b;
}

void NewFrame() {
    cur_frame = &draw_buffer[0];
    cur_ot = cur_frame->ot[0];
    prim_hud_reserved = 0;
    prim_cursor = cur_frame->prim_area;
    ClearOTagR(cur_ot, OT_ENTRIES);
}

} // namespace kvot
