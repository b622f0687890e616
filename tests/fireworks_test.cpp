// Firework bursts on the real runtime, over emitter rows set up from a
// generated fireworks block as the course install does: the launch, the
// wait, the growing shown count, the tails, the restart with its chain
// linked once more, pausing, the head colour from its keys, and the scene
// lights of emitters 0 and 1 (never of 2-4).
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "game/core/course_fireworks.h"
#include "game/core/frame_loop.h"
#include "game/render3d/fireworks.h"
#include "game/render3d/lighting.h"
#include "game/render3d/track_object_draw.h"
#include "game/render3d/track_object_effects.h"
#include "game/render3d/view_record.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "ot_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes &b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }

constexpr uint32_t kHeadFirst = 0x302010, kHeadNext = 0x000080, kTail = 0x404040;

class Fireworks : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }

    void SetUp() override {
        // The block: at 98,140 a table of 18 offsets (from the table) of the
        // nine kinds' head and tail lists. Head: kHeadFirst for 4 frames,
        // then kHeadNext held; tail: kTail held.
        const size_t table = FIREWORK_KEY_TABLE_AT;
        block_.assign(table + 18 * 4 + 24, 0);
        const uint32_t head = 18 * 4, tail = head + 16;
        for (int j = 0; j < 9; j++) Put32(block_, table + 8 * j, head), Put32(block_, table + 8 * j + 4, tail);
        Put32(block_, table + head, kHeadFirst), Put32(block_, table + head + 4, 4);
        Put32(block_, table + head + 8, kHeadNext), Put32(block_, table + head + 12, 0xFFFFFFFF);
        Put32(block_, table + tail, kTail), Put32(block_, table + tail + 4, 0xFFFFFFFF);
        setup_fireworks(block_.data(), LoadedFile{block_.data(), block_.size(), 11});
        for (int i = 0; i < FIREWORK_EMITTERS; i++) set_active_emitter(i, EMITTER_SET_KIND | EMITTER_RESTART, nullptr, 0);

        kvot::NewFrame();
        view_record.position = ViewPosition{};
        camera_rotation_half = kUnit;
        camera_rotation_half.t[2] = 4000;   // bursts 2,000 ahead
        SetGeomOffset(160, 120);
        SetGeomScreen(256);
        scene_colour_matrix = MATRIX{};
        memset(&scene_lights, 0, sizeof scene_lights);
    }

    // One call for row `row`: the lines it linked at entry 576.
    size_t Call(int32_t row, int32_t advance = 1) {
        kvot::NewFrame();
        draw_firework(&view_record, row, advance);
        return kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, FIREWORK_ENTRY).size();
    }
    static effect_emitter &Row(int i) { return firework_emitters[i]; }

    static constexpr MATRIX kUnit = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
    Bytes block_;
};

TEST_F(Fireworks, ABurstLaunchesWaitsGrowsAndRestarts) {
    effect_emitter &e = Row(3);
    for (int n = 1; n <= 26; n++) {
        ASSERT_EQ(Call(3), 0u) << n;
        EXPECT_EQ(e.spawned, n < 26 ? 10 * n : 255);
    }
    for (int n = 0; n < 32; n++) ASSERT_EQ(Call(3), 0u) << n;
    EXPECT_EQ(e.age, 32);
    const int16_t *tail = (const int16_t *)(e.particles + 8);
    for (int n = 1; n <= 15; n++) {
        ASSERT_EQ(Call(3), (size_t)(15 * n)) << n;
        EXPECT_EQ(tail[0] | tail[1] | tail[2], 0) << n;   // tails still at the centre
    }
    ASSERT_EQ(Call(3), 255u);   // the sixteenth frame: all, and the tails move
    EXPECT_NE(tail[0] | tail[1] | tail[2], 0);
    while (e.age <= 181) ASSERT_EQ(Call(3), 255u) << e.age;
    // Past the end age: restarted, the chain this half filled linked again.
    EXPECT_EQ(Call(3), 255u);
    EXPECT_EQ(e.spawned, 0);
    EXPECT_EQ(e.age, 0);
    EXPECT_EQ(Call(3), 0u);   // launching again
    EXPECT_EQ(e.spawned, 10);
}

TEST_F(Fireworks, APausedBurstNeitherMovesNorAgesButIsDrawn) {
    effect_emitter &e = Row(2);
    for (int n = 0; n < 26 + 32 + 5; n++) Call(2);
    std::vector<uint8_t> before(e.particles, e.particles + FIREWORK_PARTICLES * FIREWORK_PARTICLE_BYTES);
    const int32_t age = e.age, speed = e.head_speed;
    // Five burst frames shown; the sixth (90) is drawn while paused, again
    // and again, and once more when the race goes on.
    EXPECT_EQ(Call(2, 0), 90u);
    EXPECT_EQ(Call(2, 0), 90u);
    EXPECT_EQ(e.age, age);
    EXPECT_EQ(e.head_speed, speed);
    EXPECT_EQ(memcmp(before.data(), e.particles, before.size()), 0);
    EXPECT_EQ(Call(2, 1), 90u);
}

TEST_F(Fireworks, HeadsTakeTheirKeyColourAndEmittersZeroAndOneLightTheScene) {
    for (int c = 0; c < 3; c++) scene_colour_matrix.m[c][0] = 300;
    view_record.position.x = 8 * (0x4000 + 1600);
    view_record.position.z = 8 * 0x4000;
    for (int n = 0; n < 26 + 32; n++) Call(0);
    for (int c = 0; c < 3; c++) EXPECT_EQ(scene_colour_matrix.m[c][0], 300);
    ASSERT_EQ(Call(0), 15u);
    // Head colour (0x10, 0x20, 0x30) x 16 against the kept 300 each.
    EXPECT_EQ(scene_colour_matrix.m[0][0], 300);
    EXPECT_EQ(scene_colour_matrix.m[1][0], 512);
    EXPECT_EQ(scene_colour_matrix.m[2][0], 768);
    const kvot::Packet line = kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, FIREWORK_ENTRY)[0];
    EXPECT_EQ(line.words[0], 0x52000000u | kHeadFirst);
    EXPECT_EQ(line.words[2], kTail);
    // Light 0 from the camera's side: level (pitch 0), turned 1024 - 0.
    EXPECT_EQ(scene_lights.angles[0][0], 0);
    EXPECT_EQ(scene_lights.angles[0][1], 1024);
    // Four frames on the head has run to its next key.
    for (int n = 0; n < 4; n++) Call(0);
    EXPECT_EQ(scene_colour_matrix.m[0][0], 0x80 * 16);
    EXPECT_EQ(scene_colour_matrix.m[1][0], 300);
    // At the restart the kept colour comes back.
    while (Row(0).age <= 181) Call(0);
    Call(0);
    for (int c = 0; c < 3; c++) EXPECT_EQ(scene_colour_matrix.m[c][0], 300);
}

TEST_F(Fireworks, EmittersTwoToFourNeverTouchTheSceneLights) {
    view_record.position.x = 8 * (0x4000 + 1600);
    for (int c = 0; c < 3; c++)
        for (int l = 0; l < 3; l++) scene_colour_matrix.m[c][l] = (int16_t)(100 + c + 10 * l);
    const MATRIX colours = scene_colour_matrix;
    const SceneLights lights = scene_lights;
    for (int n = 0; n < 26 + 181 + 3; n++)
        for (int row : {2, 3, 4}) Call(row);
    EXPECT_EQ(memcmp(&colours, &scene_colour_matrix, sizeof colours), 0);
    EXPECT_EQ(memcmp(&lights, &scene_lights, sizeof lights), 0);
}

// The split screen draws each burst once per view in one frame, the upper
// view into ordering table 0 and the lower into table 1: each table keeps
// its own lines (table 0 those of the first view, never moved by the
// second) and its walk stays in the table to its end.
TEST_F(Fireworks, TwoViewsOfOneFrameLinkTheirOwnLines) {
    for (int n = 0; n < 26 + 32 + 20; n++) Call(1);
    frame_count += 2;   // a new frame of the same half
    kvot::NewFrame();
    ClearOTagR(cur_frame->ot[1], OT_ENTRIES);
    draw_firework(&view_record, 1, 1);
    const std::vector<kvot::Packet> first = kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, FIREWORK_ENTRY);
    ASSERT_EQ(first.size(), 255u);
    cur_ot = cur_frame->ot[1];
    view_record.position.x += 4000;   // the second view's camera
    draw_firework(&view_record, 1, 1);
    view_record.position.x -= 4000;
    cur_ot = cur_frame->ot[0];
    for (int table = 0; table < 2; table++) {
        const kvot::Walk walk = kvot::ReadTable(*cur_frame, table);
        EXPECT_TRUE(walk.ended && walk.error.empty()) << table << ": " << walk.error;
        for (const kvot::Packet &p : walk.packets)
            ASSERT_EQ(p.table, table) << "table " << table << "'s walk runs on into the other";
        EXPECT_EQ(kvot::AtEntry(walk, table, FIREWORK_ENTRY).size(), 255u) << table;
    }
    const std::vector<kvot::Packet> kept = kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, FIREWORK_ENTRY);
    ASSERT_EQ(kept.size(), first.size());
    for (size_t i = 0; i < kept.size(); i++) ASSERT_EQ(kept[i].words, first[i].words) << i;
}

TEST_F(Fireworks, RowsOutsideTheTableAndKeysOutsideTheDataDrawNothingBad) {
    EXPECT_EQ(Call(5), 0u);
    EXPECT_EQ(Call(-1), 0u);
    // Key lists cut off by the end of the data: the heads turn black.
    firework_data_end = block_.data() + FIREWORK_KEY_TABLE_AT + 18 * 4;
    for (int n = 0; n < 26 + 32; n++) Call(4);
    ASSERT_EQ(Call(4), 15u);
    const kvot::Packet line = kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, FIREWORK_ENTRY)[0];
    EXPECT_EQ(line.words[0], 0x52000000u);
    EXPECT_EQ(line.words[2], 0u);
}

} // namespace
