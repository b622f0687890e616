// Pictures of the track objects' light effects drawn through the track
// objects' drawing into the CPU rasterizer, over a dark ground: a cone of
// light from a hanging lamp onto the road, a rotating beam, a short and a
// long ribbon along their trails and a firework burst, at two frames. The
// road under the cone comes from a wrapped segment search.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "game/core/course_fireworks.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/interp/interp_tags.h"
#include "game/race/course.h"
#include "game/race/track_objects.h"
#include "game/render3d/car_lamps.h"
#include "game/render3d/track_object_draw.h"
#include "game/render3d/track_object_effects.h"
#include "game/render3d/view_record.h"
#include "frame_picture.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "object_model_bytes.h"
#include "ot_reader.h"

extern "C" int32_t __wrap_find_segment_at(int32_t, int32_t) { return 0; }

namespace {

using kvdata::ObjectOf;
using kvdata::StateAt;

const MATRIX kUnit = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};

class LightEffectPictures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }

    void SetUp() override {
        kept_objects_ = track_objects;
        kept_states_ = track_object_states;
        kept_count_ = track_object_count;
        kept_segments_ = track_segments;
        kept_segment_count_ = track_segment_count;
        road_[0] = track_segment{};
        road_[0].height = 400;   // 800 below the lamp
        track_segments = road_;
        track_segment_count = 1;

        CourseIndex = 4;
        GameModeType = 0;
        race_paused = 1;   // no flicker: the pictures stay the same
        object_tag = 0;
        view_record.position = ViewPosition{};
        view_record.mirror_flag = 0;
        view_record.detail_level = 5;
        view_record.camera_matrix = kUnit;
        for (int i = 0; i < 3; i++) view_record.camera_matrix.m[i][i] = 16384;
        camera_rotation = kUnit;
        camera_rotation_half = kUnit;
        camera_rotation_half.t[2] = 40000;   // the burst far off, up on the right
        SetGeomOffset(80, 60);
        SetGeomScreen(100);
        Nubo_GteWriteControl(29, 1365);
        Nubo_GteWriteControl(30, 1024);

        // Strip 0 across the view at y 0; the long trail above it.
        memset(light_trail_points, 0, sizeof light_trail_points);
        for (int n = 0; n < 20; n++) light_trail_points[n] = {-190 + 20 * n, 40, 400, 0};
        for (int n = 20; n < 60; n++) light_trail_points[n] = {-200 + 10 * (n - 20), -60 + (n - 20), 500, 0};

        // The fireworks: one burst of kind 0 (a head that fades to red, a
        // white tail).
        const size_t table = FIREWORK_KEY_TABLE_AT;
        block_.assign(table + 18 * 4 + 24, 0);
        const uint32_t head = 18 * 4, tail = head + 16;
        for (int j = 0; j < 9; j++) Put(table + 8 * j, head), Put(table + 8 * j + 4, tail);
        Put(table + head, 0x40F0F0), Put(table + head + 4, 30), Put(table + head + 8, 0x0000C0);
        Put(table + head + 12, 0xFFFFFFFF), Put(table + tail, 0x303030), Put(table + tail + 4, 0xFFFFFFFF);
        setup_fireworks(block_.data(), LoadedFile{block_.data(), block_.size(), 11});
        set_active_emitter(2, EMITTER_SET_KIND | EMITTER_RESTART, nullptr, 0);
        firework_emitters[2].position[0] = 8000;
        firework_emitters[2].position[1] = -6000;

        // Model objects whose models the course does not have: placed, not
        // drawn, carrying their effects.
        objects_ = {ObjectOf(99, 0, 0, 1), ObjectOf(99, 0, 0, 4), ObjectOf(99, 0, 0, 2), ObjectOf(99, 0, 0, 3),
                    ObjectOf(2, 5)};
        states_ = {StateAt(-900, -400, 3000, 0, 399), StateAt(900, 200, 3000, 0, 399, 200),
                   StateAt(0, 0, 0, 0, 350), StateAt(-1600, 0, 4000, 0, 350), StateAt(0, 0, 0, 0, 0, 1)};
        track_objects = objects_.data();
        track_object_states = states_.data();
        track_object_count = (uint32_t)objects_.size();
    }
    void TearDown() override {
        track_objects = kept_objects_;
        track_object_states = kept_states_;
        track_object_count = kept_count_;
        track_segments = kept_segments_;
        track_segment_count = kept_segment_count_;
        race_paused = 0;
    }
    void Put(size_t at, uint32_t v) { memcpy(&block_[at], &v, 4); }

    // `frames` frames of the objects; the picture of the last.
    std::vector<uint16_t> Draw(int frames) {
        for (int f = 0; f < frames; f++) {
            kvot::NewFrame();
            for (track_object_state &s : states_) s.counter++;
            draw_track_objects(0);
        }
        kvpicture::Frame frame;
        frame.first = &cur_ot[OT_FIRST];
        frame.area = {0, 0, 160, 120};
        return kvpicture::DrawFrame(frame);
    }

    std::vector<track_object> objects_;
    std::vector<track_object_state> states_;
    track_segment road_[1];
    std::vector<uint8_t> block_;
    const track_object *kept_objects_ = nullptr;
    track_object_state *kept_states_ = nullptr;
    uint32_t kept_count_ = 0;
    track_segment *kept_segments_ = nullptr;
    int32_t kept_segment_count_ = 0;
};

TEST_F(LightEffectPictures, ConeBeamRibbonsAndBurstAtTwoFrames) {
    race_paused = 0;   // the burst and the beam run; the flicker is seeded
    kvgame::SeedRandom(7);
    const std::vector<uint16_t> early = Draw(26 + 32 + 6);
    EXPECT_TRUE(kvpicture::MatchesReference(early, 160, 120, "light_effects_early"));
    const std::vector<uint16_t> late = Draw(20);
    EXPECT_TRUE(kvpicture::MatchesReference(late, 160, 120, "light_effects_late"));
    // Additive light only brightens: the pictures differ where the beam
    // turned and the burst grew.
    EXPECT_NE(early, late);
}

} // namespace
