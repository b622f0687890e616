// A valid replay record of a finished grand prix and its blocks as a file
// holds them, for the tests of loading replays and of their bad input.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "frontend/replay.h"
#include "frontend/replay_record.h"

namespace kvreplay {

constexpr uint32_t kStamp = 0xC50199E8u;

// Every field in range, the header's facts agreeing with the blocks: a
// reversed grand prix on course index 2 with two cars, car word 0x0102,
// 95,432 ms, PAL timing.
inline void MakeValidRecord(ReplayRecord &r) {
    memset(&r, 0, sizeof r);
    r.valid = 1;
    r.info.format = 1;
    uint32_t *w = r.info.words;
    w[REPLAY_INFO_STAMP] = kStamp;
    w[REPLAY_INFO_NTSC] = 0;
    w[REPLAY_INFO_MODE_KIND] = 1;
    w[REPLAY_INFO_COURSE] = 2;
    w[REPLAY_INFO_REVERSE] = 1;
    w[REPLAY_INFO_CAR] = 0x0102;
    w[REPLAY_INFO_CARS] = 2;
    w[REPLAY_INFO_RACE_TIME] = 95432;
    w[REPLAY_INFO_REPLAY_MODE] = 1;
    for (size_t i = 0; i < sizeof r.storage; ++i) r.storage[i] = (uint8_t)(i * 7);
    r.saved_race_state = 2;
    r.replay_length = 3600;
    for (int i = 0; i < 8; ++i) r.snapshot_offsets[i] = i < 2 ? 14400 + 816 * i : -1;
    r.snapshot_links[0] = 3;
    r.seed = 77;
    const int16_t mode = 1, course = 2, reverse = 1, cars = 2;
    const int32_t laps = 3;
    memcpy(r.setup[0], &mode, 2);
    memcpy(r.setup[1], &course, 2);
    memcpy(r.setup[2], &reverse, 2);
    memcpy(r.setup[3], &laps, 4);
    memcpy(r.setup[4], &cars, 2);
    r.setup[5][0] = 1, r.setup[5][1] = 2, r.setup[5][2] = 5;
    r.setup[7][23] = 0xFF;   // no grand-prix record
    const int32_t detail = 5;
    memcpy(r.state[11] + 96, &detail, 4);
    const int16_t viewport[4] = {0, 0, 320, 256};
    memcpy(r.state[11] + 108, viewport, 8);
    r.track_object_count = 2;
    r.vram_length = 8;   // one pixel at (320, 0)
    r.vram[2] = 320 & 0xFF, r.vram[3] = 320 >> 8, r.vram[4] = 1;
}

// A block of a file: its name and its bytes.
struct FileBlock {
    std::string name;
    std::vector<uint8_t> data;
};

// The 36 blocks of a record in file order.
inline std::vector<FileBlock> BlocksOf(const ReplayRecord &r) {
    std::vector<FileBlock> out;
    auto add = [&](const char *name, const void *p, size_t n) {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        out.push_back({name, std::vector<uint8_t>(b, b + n)});
    };
    add("ReplayStorage", r.storage, sizeof r.storage);
    add("SavedRaceState", &r.saved_race_state, 4);
    add("ReplayLength", &r.replay_length, 4);
    add("SnapshotOffsets", r.snapshot_offsets, 32);
    add("SnapshotLinks", r.snapshot_links, 32);
    add("rand", &r.seed, 4);
    add("RaceContext", r.race_context, sizeof r.race_context);
    add("TrackObjectStates", r.track_object_states, r.track_object_count * 44);
    add("Vram", r.vram, r.vram_length);
    add("CarSlotBuffers", r.car_buffers, r.car_buffers_length);
    for (int i = 0; i < REPLAY_SETUP_BLOCK_COUNT; ++i)
        add(replay_setup_blocks[i].name, r.setup[i], replay_setup_blocks[i].size);
    for (int i = 0; i < REPLAY_STATE_BLOCK_COUNT; ++i)
        add(replay_state_blocks[i].name, r.state[i], replay_state_blocks[i].size);
    return out;
}

inline FileBlock *Find(std::vector<FileBlock> &blocks, const std::string &name) {
    for (FileBlock &b : blocks)
        if (b.name == name) return &b;
    return nullptr;
}

// The blocks written with the program's own encoder; 1 or 0.
inline int WriteBlocks(const std::string &path, const ReplayInfo &info, const std::vector<FileBlock> &blocks) {
    std::vector<ReplayBlock> list(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        snprintf(list[i].name, sizeof list[i].name, "%s", blocks[i].name.c_str());
        list[i].size = (uint32_t)blocks[i].data.size();
        list[i].data = blocks[i].data.data();
    }
    char message[160];
    return replay_write_file(path.c_str(), &info, list.data(), (int32_t)list.size(), message, sizeof message);
}

} // namespace kvreplay
