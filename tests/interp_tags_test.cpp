// The game's identity tags: tags of fixed inputs against the tag worked out
// here step by step, their stability from frame to frame and their change
// with the scene epoch and a view's cut counter; camera cuts at and past
// their limits; the variant memory; and the frame start's epoch. The
// runtime's tagging is recorded through a wrap.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "game/core/frame_loop.h"
#include "game/interp/interp_tags.h"
#include "game/race/camera.h"

namespace {

struct TagCall {
    const void *primitive;
    uint64_t tag;
    int32_t flags;
};
std::vector<TagCall> g_tags;
int32_t g_runtime_state;

} // namespace

extern "C" {
uint32_t __wrap_Nubo_GpuTagPrimitive(const void *primitive, uint64_t tag, int32_t flags) {
    g_tags.push_back({primitive, tag, flags});
    return 42;
}
int32_t __wrap_Nubo_GpuGetFrameInterpolation(void) { return g_runtime_state; }
}

namespace {

// The SplitMix64 finaliser, as the tag's steps give it.
uint64_t M(uint64_t z) {
    z ^= z >> 30;
    z *= 0xbf58476d1ce4e5b9ull;
    z ^= z >> 27;
    z *= 0x94d049bb133111ebull;
    z ^= z >> 31;
    return z;
}

// The tag by its four steps.
uint64_t HandTag(uint64_t identity, uint64_t instance, uint32_t object, uint32_t part, uint32_t view,
                 uint32_t epoch) {
    const uint64_t h1 = identity ^ M(instance);
    const uint64_t h2 = ((uint64_t)object << 32 | part) ^ M(h1);
    const uint64_t h3 = ((view & 7) | (uint64_t)epoch << 8) ^ M(h2);
    return M(h3);
}

struct InterpTags : ::testing::Test {
    void SetUp() override {
        g_tags.clear();
        object_tag = 0;
        object_identity = 0;
        object_instance = 0;
        interp_epoch = 0;
        interp_enabled = 1;
        memset(interp_cut_counters, 0, sizeof interp_cut_counters);
        memset(interp_view_history, 0, sizeof interp_view_history);
        memset(interp_variants, 0, sizeof interp_variants);
        current_view = 0;
        frame_count = 100;
    }
    uint64_t Tag(uint64_t identity, uint32_t part, int32_t flags = 0) {
        static uint32_t words[4];
        g_tags.clear();
        EXPECT_EQ(interp_tag_prim(words, identity, part, flags), 42);
        EXPECT_EQ(g_tags.size(), 1u);
        EXPECT_EQ(g_tags[0].primitive, (const void *)words);
        EXPECT_EQ(g_tags[0].flags, flags);
        return g_tags[0].tag;
    }
};

TEST_F(InterpTags, TagsOfFixedInputs) {
    ASSERT_EQ(M(0x9E3779B97F4A7C15ull), 0xE220A8397B1DCDAFull);
    ASSERT_EQ(M(0), 0u);
    object_tag = 0x3000000 | 2 << 8;
    interp_epoch = 5;
    interp_cut_counters[0] = 3;
    interp_cut_counters[2] = 9;
    EXPECT_EQ(Tag(0x1122334455667788ull, 17, 4), HandTag(0x1122334455667788ull, 0, 0x3000200, 17, 0, 8));
    object_instance = 0xDEADBEEF;
    EXPECT_EQ(Tag(0xABC, 0x10002), HandTag(0xABC, 0xDEADBEEF, 0x3000200, 0x10002, 0, 8));
    // The same inputs in the next frame give the same tag.
    const uint64_t before = Tag(0xABC, 1);
    frame_count++;
    EXPECT_EQ(Tag(0xABC, 1), before);
    // View 2 has its own counter; the mirror (view 1) takes view 0's.
    current_view = 2;
    EXPECT_EQ(Tag(0xABC, 1), HandTag(0xABC, 0xDEADBEEF, 0x3000200, 1, 2, 14));
    current_view = 1;
    EXPECT_EQ(interp_view_epoch(), 8u);
    const uint64_t mirror = Tag(0xABC, 1);
    EXPECT_EQ(mirror, HandTag(0xABC, 0xDEADBEEF, 0x3000200, 1, 1, 8));
    EXPECT_NE(mirror, before);
    // A raised epoch or cut counter gives every primitive a new tag.
    current_view = 0;
    interp_bump_epoch();
    const uint64_t bumped = Tag(0xABC, 1);
    EXPECT_EQ(bumped, HandTag(0xABC, 0xDEADBEEF, 0x3000200, 1, 0, 9));
    interp_cut_counters[0]++;
    EXPECT_NE(Tag(0xABC, 1), bumped);
    // The epoch sum wraps in 32 bits.
    interp_epoch = 0xFFFFFFFFu;
    interp_cut_counters[0] = 2;
    EXPECT_EQ(Tag(7, 0), HandTag(7, 0xDEADBEEF, 0x3000200, 0, 0, 1));
}

TEST_F(InterpTags, CameraCuts) {
    struct Case {
        const char *what;
        int32_t dp[3], da[3];
        int32_t from_angle; // first angle of the previous frame
        uint32_t cuts;
    } const cases[] = {
        {"still", {0, 0, 0}, {0, 0, 0}, 100, 0},
        {"a jump of exactly 768 on every axis", {768, -768, 768}, {0, 0, 0}, 100, 0},
        {"769", {0, 0, 769}, {0, 0, 0}, 100, 1},
        {"-769", {-769, 0, 0}, {0, 0, 0}, 100, 1},
        {"a turn of exactly 192", {0, 0, 0}, {192, -192, 192}, 100, 0},
        {"193", {0, 0, 0}, {0, 193, 0}, 100, 1},
        {"4095 to 1", {0, 0, 0}, {-4094, 0, 0}, 4095, 0},
        {"1 to 4095", {0, 0, 0}, {4094, 0, 0}, 1, 0},
        {"half a turn", {0, 0, 0}, {2048, 0, 0}, 0, 1},
    };
    for (const Case &c : cases) {
        SetUp();
        const int32_t pos[3] = {1000, 2000, -3000};
        const int32_t ang[3] = {c.from_angle, 200, 300};
        interp_view_cut(0, pos, ang);
        EXPECT_EQ(interp_cut_counters[0], 1u) << "first use cuts: " << c.what;
        frame_count++;
        const int32_t pos2[3] = {pos[0] + c.dp[0], pos[1] + c.dp[1], pos[2] + c.dp[2]};
        const int32_t ang2[3] = {ang[0] + c.da[0], ang[1] + c.da[1], ang[2] + c.da[2]};
        interp_view_cut(0, pos2, ang2);
        EXPECT_EQ(interp_cut_counters[0], 1u + c.cuts) << c.what;
    }

    // Once per view and frame; a skipped frame cuts; the mirror never cuts;
    // nothing while interpolation is off.
    SetUp();
    const int32_t pos[3] = {0, 0, 0}, far[3] = {50000, 0, 0}, ang[3] = {0, 0, 0};
    frame_count = 0;
    interp_view_cut(3, pos, ang);
    EXPECT_EQ(interp_cut_counters[3], 1u) << "first use, even in frame 0";
    interp_view_cut(3, far, ang);
    EXPECT_EQ(interp_cut_counters[3], 1u) << "second call in one frame";
    frame_count = 1;
    interp_view_cut(3, pos, ang);
    EXPECT_EQ(interp_cut_counters[3], 1u);
    frame_count = 3;
    interp_view_cut(3, pos, ang);
    EXPECT_EQ(interp_cut_counters[3], 2u) << "skipped frame 2";
    interp_view_cut(11, far, ang); // 11 & 7 = 3, already updated this frame
    EXPECT_EQ(interp_cut_counters[3], 2u);
    interp_view_cut(1, far, ang);
    frame_count = 5;
    interp_view_cut(1, pos, ang);
    EXPECT_EQ(interp_cut_counters[1], 0u);
    EXPECT_EQ(interp_cut_counters[0], 0u);
    EXPECT_EQ(interp_view_history[1].stamp, 0u);
    interp_enabled = 0;
    interp_view_cut(4, pos, ang);
    EXPECT_EQ(interp_cut_counters[4], 0u);
    EXPECT_EQ(interp_view_history[4].stamp, 0u);
}

TEST_F(InterpTags, VariantMemory) {
    uint32_t a = 99, b = 99;
    object_tag = 0x5000007;
    EXPECT_EQ(interp_tag_changed(0x1234, 1, 2, &a, &b), 0);
    frame_count++;
    EXPECT_EQ(interp_tag_changed(0x1234, 1, 2, &a, &b), 0) << "same pair";
    frame_count++;
    EXPECT_EQ(interp_tag_changed(0x1234, 3, 0x104, &a, &b), 1);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    // A second call in the same frame answers 0 and keeps the first pair.
    EXPECT_EQ(interp_tag_changed(0x1234, 5, 6, &a, &b), 0);
    frame_count++;
    EXPECT_EQ(interp_tag_changed(0x1234, 7, 8, &a, &b), 1);
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(b, 4u) << "only the low bytes count";
    // Only the low bytes are compared: 0x107 and 7 are one look.
    frame_count++;
    EXPECT_EQ(interp_tag_changed(0x1234, 0x107, 0x208, &a, &b), 0);
    // Another view keeps its own entry; a new epoch or a gap pairs nothing.
    current_view = 2;
    EXPECT_EQ(interp_tag_changed(0x1234, 9, 9, &a, &b), 0);
    current_view = 0;
    frame_count++;
    interp_bump_epoch();
    EXPECT_EQ(interp_tag_changed(0x1234, 1, 1, &a, &b), 0) << "new epoch";
    frame_count += 2;
    EXPECT_EQ(interp_tag_changed(0x1234, 2, 2, &a, &b), 0) << "skipped a frame";
    // Untagged drawing records nothing.
    object_tag = 0;
    frame_count++;
    EXPECT_EQ(interp_tag_changed(0x5555, 1, 1, &a, &b), 0);
    object_tag = 1;
    frame_count++;
    EXPECT_EQ(interp_tag_changed(0x5555, 2, 2, &a, &b), 0) << "nothing was recorded a frame earlier";
}

TEST_F(InterpTags, FrameStartRaisesTheEpochOnAJobChange) {
    interp_last_mode = 0xFFFFFFFFu;
    interp_last_state = 0xFFFFFFFFu;
    job_mode = 1;
    job_state = 1;
    object_tag = 0x1000000;
    g_runtime_state = 1;
    interp_enabled = 0;
    interp_begin_frame();
    EXPECT_EQ(interp_epoch, 1u) << "the first frame";
    EXPECT_EQ(object_tag, 0u);
    EXPECT_EQ(interp_enabled, 1u);
    interp_begin_frame();
    EXPECT_EQ(interp_epoch, 1u);
    job_state = 2;
    interp_begin_frame();
    EXPECT_EQ(interp_epoch, 2u);
    EXPECT_EQ(interp_last_state, 2u);
    job_mode = 2;
    job_state = 2;
    g_runtime_state = 0;
    interp_begin_frame();
    EXPECT_EQ(interp_epoch, 3u);
    EXPECT_EQ(interp_enabled, 0u);
}

} // namespace
