// What the screen loaders' tests share: the recorders of the reads the disc
// read machine took and of the neighbours' calls (through wraps, see
// tests/loaders.cmake), the scripted memory card, and the generated disc of
// each release: the default game data (with the screens' files) plus two
// small courses (0 and 8), the course scenes of courses 0 to 7, one car
// package (file 18: team 0, maker 0, car 0, the reduced set) and, in the
// European release, the grand prix's panel of page 1, stage 2 in five
// languages of 20 sectors (text tags 0xA0 + language) with page 1's small
// pictures (8 sectors each from sector 230, a pattern of 0x80 + d).
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "game_data.h"

namespace kvload {

// One read that the machine took.
struct Read {
    int32_t file;
    int32_t offset;    // sectors from the file's start (0 for whole files)
    int32_t count;     // sectors (0 for whole files)
    bool sized;        // into one of the game's fixed buffers
    const void *buffer;
    bool operator==(const Read &o) const {
        return file == o.file && offset == o.offset && count == o.count && sized == o.sized;
    }
};
// Whole file n; a run of sectors.
Read Whole(int32_t file, bool sized = false);
Read Run(int32_t file, int32_t offset, int32_t count, bool sized = false);
std::string ToString(const Read &r);
std::string ToString(const std::vector<Read> &reads);

extern std::vector<Read> reads;          // in order
extern std::vector<std::string> calls;   // the neighbours' calls, "name(arguments)"
extern std::vector<int32_t> steps;       // loader steps (by number) that answered 1

// The memory card as poll_card, card_file_exists and card_load see it:
// each poll puts the next status into port 0's status byte (the last one
// repeats); the game file is listed or not; card_load's steps answer these
// in turn (the last one repeats).
extern std::vector<uint8_t> card_statuses;
extern bool card_listed;
extern std::vector<int32_t> card_load_answers;

// Clears the recorders and the card script.
void Clear();

// The release's loaders disc (written once per process) and its pack.
kvdata::Pack LoaderPack(int32_t release);
std::string LoaderDisc(int32_t release);
// The release at 50 Hz with a disc (the loaders disc when empty), started.
void Start(int32_t release, const std::string &disc = "");

// Calls a loader once a frame (a frame after each call) until it answers 1;
// its answers in order.
std::vector<int32_t> RunUntilDone(const std::function<int32_t()> &step, int limit = 3000);

int32_t File(int32_t release, int32_t group, int32_t n);
uint16_t Vram(int x, int y);
// 1 when calls holds `call`.
bool Called(const std::string &call);

} // namespace kvload
