// Pictures of a whole race view of the generated test course: the course
// with its items, track objects carrying a cone, a beam and ribbons, light
// points and a billboard, the box cars with their lamps, a firework burst
// and the open rear-view mirror, at two frames of the race. The view is
// built through the course install and the race's own drawing calls (see
// race_view_kit.h); key pixels are asserted besides the references.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "frame_picture.h"
#include "game/core/frame_loop.h"
#include "game_harness.h"
#include "race_view_kit.h"

namespace {

constexpr int kWidth = 320, kHeight = 256;

std::vector<uint16_t> Picture() {
    kvpicture::Frame frame;
    frame.first = &cur_frame->ot[0][OT_FIRST];
    frame.second = &cur_frame->ot[1][OT_FIRST];
    frame.area = {0, 0, kWidth, kHeight};
    frame.uploads = {kvpicture::SyntheticPage(kvpicture::DEPTH_15, 512, 0, 256)};
    return kvpicture::DrawFrame(frame);
}

TEST(RaceViewPictures, AWholeRaceViewAtTwoFrames) {
    kvgame::Start();
    kvrace::SetUp();
    std::vector<uint16_t> early, late;
    for (int32_t frame = 0; frame <= 456; frame++) {
        const int64_t bytes = kvrace::DrawFrame(frame, true);
        ASSERT_GT(bytes, 0) << frame;
        ASSERT_LE(bytes, PRIM_AREA_BYTES) << frame;
        if (frame == 392) early = Picture();
        if (frame == 456) late = Picture();
    }
    EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(early, kWidth, 0, 0, kWidth, 224), kWidth, 224,
                                            "race_view_frame_392"));
    EXPECT_TRUE(kvpicture::MatchesReference(kvpicture::Crop(late, kWidth, 0, 0, kWidth, 224), kWidth, 224,
                                            "race_view_frame_456"));
    // Key pixels: the road's texel below the camera, the road behind in the
    // mirror's strip (rows 18 to 45), the lit back of the nearest car left
    // of the road at row 100 (its textured body: the texel's top bit comes
    // with it), nothing above the cars at row 60.
    EXPECT_EQ(kvpicture::At(early, kWidth, 160, 220), 0xA460);
    EXPECT_EQ(kvpicture::At(early, kWidth, 160, 44), 0x800B);
    EXPECT_NE(kvpicture::At(early, kWidth, 40, 100) & 0x7FFF, 0);
    EXPECT_EQ(kvpicture::At(early, kWidth, 40, 60), 0x0000);
    EXPECT_NE(early, late);   // the burst, the beam and the lamps move on
}

// The cars' gouraud textured quads (12 GP0 words: the body through its part
// list and the model walk) each start with a polygon command; a zero command
// byte makes the GPU read the packet as 64-bit draw-state items, past its
// end into the next packet's header.
TEST(RaceViewPictures, TheCarsTexturedQuadsCarryAPolygonCommand) {
    kvgame::Start();
    kvrace::SetUp();
    kvrace::DrawFrame(392, true);
    int quads = 0;
    for (P_TAG *table : {cur_frame->ot[0], cur_frame->ot[1]}) {
        uint64_t next = (uint64_t)(uintptr_t)&table[OT_FIRST];
        for (int steps = 0; next != NUBO_PTAG_END && steps < 100000; steps++) {
            const P_TAG *p = (const P_TAG *)(uintptr_t)next;
            next = p->next;
            if (p->count != 12) continue;
            quads++;
            const uint32_t code = *(const uint32_t *)(p + 1) >> 24;
            EXPECT_TRUE(code >= 0x3C && code <= 0x3F) << "packet " << quads << " code " << code;
        }
    }
    EXPECT_GT(quads, 80);   // the course's and the eight cars' quads were seen
}

} // namespace
