// Reads an ordering table of the game's frame record as DrawOTag walks it:
// from entry 703 down to entry 0, each entry's chain from the entry outwards
// (so of two packets linked into one entry the one linked last comes first),
// following the 64-bit next pointers until 0xFFFFFF. Every packet is given
// with the table and entry it hangs off, its address, its length and its GP0
// words (a drawing packet's 32-bit words, or the low halves of a drawing-state
// packet's 64-bit items). The library's end packet, where ClearOTagR leaves
// entry 0, ends the walk; tags with no words are passed over.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"

namespace kvot {

struct Packet {
    int table;                 // 0 or 1
    int entry;                 // the entry the packet hangs off
    const P_TAG *address;
    uint32_t length;           // the tag's count
    std::vector<uint32_t> words;
};

struct Walk {
    std::vector<Packet> packets;
    int entries = 0;           // entries passed, of either table
    bool ended = false;        // the chain reached 0xFFFFFF
    std::string error;         // a chain that loops or leaves memory it may read
};

// Walks ordering table `table` of the half `half` from its entry 703. A chain
// that runs on into the half's other table is followed there.
Walk ReadTable(const DrawBuffer &half, int table);

// The packets of one entry, in drawing order.
std::vector<Packet> AtEntry(const Walk &walk, int table, int entry);

// Where a packet (its tag's address) stands in the walk: its index in
// drawing order, or -1 when the walk does not reach it.
int IndexOf(const Walk &walk, const void *packet);
// True when the walk reaches the packet from entry `entry` of table `table`.
bool InEntry(const Walk &walk, const void *packet, int table, int entry);
// True when both packets are reached and `first` is drawn before `second`.
bool DrawnBefore(const Walk &walk, const void *first, const void *second);

// An empty frame to draw into: half 0 the current half, its ordering table 0
// cleared and current, the primitive area free from its start with no HUD
// block reserved.
void NewFrame();

} // namespace kvot
