// Reading the menu toolkit's packets back for its tests: each packet of an
// ordering-table entry, in drawing order, as a short line of words that a
// test compares ("area x,y wxh", "mode page", "tile x,y wxh grey", "semi
// tile ...", "line x0,y0-x1,y1", "sprite x,y u,v wxh clut colour-word").
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "ui2d_fixture.h"

namespace kvmenu {

inline std::string Hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%x", v);
    return b;
}
inline std::string Num(int v) { return std::to_string(v); }

// One packet in words a reader can compare: "area x,y wxh", "mode page",
// "tile x,y wxh grey" (or "semi tile"), "line x0,y0-x1,y1", "sprite x,y u,v
// wxh clut colour-word", "page word".
inline std::string Describe(const kvot::Packet &p) {
    const std::vector<uint32_t> &w = p.words;
    const uint32_t code = w[0] >> 24;
    if (code == 0xE3 && w.size() >= 2) {
        const int x = w[0] & 0x3FF, y = w[0] >> 10 & 0x3FF;
        const int x1 = w[1] & 0x3FF, y1 = w[1] >> 10 & 0x3FF;
        return "area " + Num(x) + "," + Num(y) + " " + Num(x1 - x + 1) + "x" + Num(y1 - y + 1);
    }
    if (code == 0xE1 && w.size() == 2) return "mode " + Num(w[0] & 0x1FF);
    if (code == 0xE1) return "page " + Hex(w[0]);
    const int x = (int16_t)(w[1] & 0xFFFF), y = (int16_t)(w[1] >> 16);
    if ((code & 0xFC) == 0x60)
        return std::string(code & 2 ? "semi tile " : "tile ") + Num(x) + "," + Num(y) + " " + Num(w[2] & 0xFFFF) +
               "x" + Num(w[2] >> 16) + " " + Num(w[0] & 0xFF);
    if ((code & 0xFC) == 0x40)
        return "line " + Num(x) + "," + Num(y) + "-" + Num((int16_t)(w[2] & 0xFFFF)) + "," + Num((int16_t)(w[2] >> 16));
    if ((code & 0xFC) == 0x64)
        return "sprite " + Num(x) + "," + Num(y) + " " + Num(w[2] & 0xFF) + "," + Num(w[2] >> 8 & 0xFF) + " " +
               Num(w[3] & 0xFFFF) + "x" + Num(w[3] >> 16) + " " + Hex(w[2] >> 16) + " " + Hex(w[0]);
    return "other " + Hex(w[0]);
}

inline std::vector<std::string> Drawn(int entry) {
    std::vector<std::string> out;
    for (const kvot::Packet &p : kvui2d::At(entry)) out.push_back(Describe(p));
    return out;
}

// Only the packets that start with `prefix`, in drawing order.
inline std::vector<std::string> Only(const std::string &prefix, int entry = 0) {
    std::vector<std::string> out;
    for (const std::string &s : Drawn(entry))
        if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s);
    return out;
}

inline bool Has(const std::vector<std::string> &list, const std::string &s) {
    for (const std::string &e : list)
        if (e == s) return true;
    return false;
}

} // namespace kvmenu
