// The game's side of the 60 Hz in-between frames: the drawing words, the
// identity tags made from them, the scene epoch and the views' cut counters,
// the variant memory, and the interpolation steps of the frame loop.
#include "game/interp/interp_tags.h"

#include "game/race/camera.h"
#include "nubo/host_interp.h"

extern "C" {
uint32_t object_tag;
uint64_t object_identity;
uint64_t object_instance;
uint32_t interp_epoch;
// All ones stands for no job pair seen yet, so the first frame raises the epoch unless both job
// words hold that value.
uint32_t interp_last_mode = 0xFFFFFFFFu;
uint32_t interp_last_state = 0xFFFFFFFFu;
uint32_t interp_cut_counters[INTERP_VIEWS];
InterpViewHistory interp_view_history[INTERP_VIEWS];
uint32_t interp_enabled;
InterpVariantEntry interp_variants[INTERP_VARIANT_ENTRIES];
}

namespace {

const uint32_t kMirrorView = 1;      // the rear-view mirror shares the main view's counter
const uint32_t kAngleMask = 0xFFF;   // 12-bit angles
const uint32_t kAngleHalfTurn = 0x800;
const uint32_t kVariantProbes = 8;
const uint32_t kVariantViewMix = 40503;

// The SplitMix64 finaliser.
uint64_t Mix(uint64_t z) {
    z ^= z >> 30;
    z *= 0xbf58476d1ce4e5b9ull;
    z ^= z >> 27;
    z *= 0x94d049bb133111ebull;
    z ^= z >> 31;
    return z;
}

// The cut counter of a view.
uint32_t CounterOf(uint32_t view) {
    // The mask works because INTERP_VIEWS is a power of two: view 9 becomes 1 and so reads counter
    // 0.
    const uint32_t i = view & (INTERP_VIEWS - 1);
    return i == kMirrorView ? 0 : i;
}

// The shorter way round between two 12-bit angles, 0 to 2048. From 100 to 4000 the masked
// difference is 3900, bit 0x800 is set and the result is 196; from 4000 to 100 it is 196 directly.
uint32_t AngleDistance(int32_t from, int32_t to) {
    const uint32_t delta = (uint32_t)to - (uint32_t)from;
    const uint32_t d = delta & kAngleMask;
    return (delta & kAngleHalfTurn) ? 4096 - d : d;
}

int64_t Distance(int32_t from, int32_t to) {
    // Widened before the subtraction, so far-apart 32-bit values cannot overflow.
    const int64_t d = (int64_t)to - from;
    return d < 0 ? -d : d;
}

} // namespace

extern "C" uint32_t interp_view_epoch(void) {
    return interp_epoch + interp_cut_counters[CounterOf((uint32_t)current_view)];
}

extern "C" void interp_bump_epoch(void) { ++interp_epoch; }

// Hashes the identity in chained rounds, so a change of instance, object tag, part, view or epoch
// gives another tag and the primitive finds no partner in the previous frame. The mirror shares
// the main view's epoch, but its own view number keeps its tags apart.
extern "C" int32_t interp_tag_prim(const void *primitive, uint64_t identity, uint32_t part, int32_t flags) {
    const uint32_t view = (uint32_t)current_view & (INTERP_VIEWS - 1);
    const uint64_t h1 = identity ^ Mix(object_instance);
    const uint64_t h2 = ((uint64_t)object_tag << 32 | part) ^ Mix(h1);
    const uint64_t h3 = (view | (uint64_t)interp_view_epoch() << 8) ^ Mix(h2);
    return (int32_t)Nubo_GpuTagPrimitive(primitive, Mix(h3), flags);
}

extern "C" int32_t interp_tag_changed(uint64_t identity, uint32_t a, uint32_t b, uint32_t *out_a, uint32_t *out_b) {
    const uint32_t epoch = interp_view_epoch();
    if (object_tag == 0) return 0;
    const uint64_t frame = (uint32_t)frame_count;
    const uint8_t view = (uint8_t)current_view;
    const uint8_t la = (uint8_t)a, lb = (uint8_t)b;
    // View and identity together choose the home slot, so one object seen in two views usually
    // starts its search in different places.
    const uint32_t home = (uint32_t)((identity >> 4) ^ (identity >> 17) ^ ((uint64_t)view * kVariantViewMix)) &
                          (INTERP_VARIANT_ENTRIES - 1);
    InterpVariantEntry *slot = &interp_variants[home];
    for (uint32_t k = 0; k < kVariantProbes; ++k) {
        InterpVariantEntry *e = &interp_variants[(home + k) & (INTERP_VARIANT_ENTRIES - 1)];
        // The search stops at the object's own entry or at one not written in this or the previous
        // frame, which may be reused. At frame 100 an entry of frame 98 is free, one of 99 is not.
        // If all eight slots are taken, the home slot is overwritten.
        if ((e->identity == identity && e->view == view) || (uint64_t)e->frame + 1 < frame) {
            slot = e;
            break;
        }
    }
    const bool same = slot->identity == identity && slot->view == view;
    int32_t changed = 0;
    // Only an entry of exactly the previous frame and the same epoch counts as a change. A second
    // call in the same frame returns 0 and leaves the first look stored.
    if (same && (uint64_t)slot->frame + 1 == frame && slot->epoch == epoch &&
        (slot->variant_a != la || slot->variant_b != lb)) {
        *out_a = slot->variant_a;
        *out_b = slot->variant_b;
        changed = 1;
    } else if (same && slot->frame == frame) {
        return 0;
    }
    *slot = InterpVariantEntry{identity, (uint32_t)frame, epoch, view, la, lb};
    return changed;
}

extern "C" void interp_view_cut(int32_t view, const int32_t position[3], const int32_t angles[3]) {
    const uint32_t i = (uint32_t)view & (INTERP_VIEWS - 1);
    if (i == kMirrorView || interp_enabled == 0) return;
    InterpViewHistory &e = interp_view_history[i];
    const uint32_t now = (uint32_t)frame_count;
    // The stamp is the frame count plus one, leaving 0 for never. An update in frame 41 stores 42,
    // which equals the count in frame 42 and proves the frames consecutive. A second call in one
    // frame is ignored.
    if (e.stamp == now + 1) return;
    const InterpViewHistory old = e;
    for (int k = 0; k < 3; ++k) {
        e.position[k] = position[k];
        e.angles[k] = angles[k];
    }
    // A view never updated before cuts too, whatever frame this is.
    bool cut = old.stamp == 0 || old.stamp != now;
    // Each axis is tested alone: a move of 768 does not cut, 769 does.
    for (int k = 0; k < 3 && !cut; ++k) cut = Distance(old.position[k], position[k]) > INTERP_CUT_DISTANCE;
    for (int k = 0; k < 3 && !cut; ++k) cut = AngleDistance(old.angles[k], angles[k]) > INTERP_CUT_ANGLE;
    if (cut) ++interp_cut_counters[i];
    e.stamp = now + 1;
}

extern "C" void interp_begin_frame(void) {
    interp_enabled = (uint32_t)Nubo_GpuGetFrameInterpolation();
    object_tag = 0;
    // Compared before the pair is stored below, or no change would ever be seen.
    if (job_mode != interp_last_mode || job_state != interp_last_state) ++interp_epoch;
    interp_last_mode = job_mode;
    interp_last_state = job_state;
}

extern "C" void interp_open_frame(int32_t previous_y, const DRAWENV *env) {
    // Cleared again so that what is drawn next does not inherit the last object's tag.
    object_tag = 0;
    Nubo_GpuBeginInterpolationFrame();
    if (interp_enabled)
        Nubo_GpuSetInterpolationRegion(env->clip.x, previous_y, env->clip.y, env->clip.w, env->clip.h);
}
