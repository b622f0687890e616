// Road points between two segments' start lines and keyed track-object
// placement (see the header). Divisions truncate toward zero; divisors that
// come from course data go through div_or_zero.
#include "game/core/key_interp.h"

#include "game/core/game_maths.h"
#include "game/race/track_objects.h"
#include "nubo/nubo_log.h"

namespace {

// Works out positions from course data in integer arithmetic, in two independent halves. The road
// half finds the point at one lateral on each of two start lines and blends the pair. The
// track-object half reads neighbouring keys from the shared key table and writes straight into the
// object's state. Near a join key it advances the position from its present value, so the result
// there depends on where the object already stands.
constexpr int32_t kFractionOne = 1024;
constexpr int32_t kKeyStepFrames = 6;       // a key's time counts steps of 6 frames
constexpr int32_t kJoinFrames = 10;         // a join runs 10 frames either side of the key
constexpr int32_t kJoinSpan = 2 * kJoinFrames;
constexpr int32_t kPercent = 100;

struct SidePoint {
    int32_t x, z;
};

// The point at lateral m / 1024 of the way from segment s's centre point to
// its wall line on the side of `lateral`, along its start line.
SidePoint SegmentSidePoint(const track_segment *s, int32_t lateral) {
    const int64_t m = lateral < 0 ? -(int64_t)lateral : lateral;
    int32_t end_x, end_z, h, w;
    if (lateral >= 0) {
        end_x = s->end1_x, end_z = s->end1_z, h = s->half_width_positive, w = s->shoulder_positive;
    } else {
        end_x = s->end2_x, end_z = s->end2_z, h = s->half_width_negative, w = s->shoulder_negative;
    }
    // The end offset reaches only the half width, so (h + w) / h stretches it to the wall: end
    // 100, h 400 and w 100 give 125, and lateral 512 lands 62 from the centre. A zero half width
    // gives the centre point itself.
    const int64_t wall_x = div_or_zero((int64_t)end_x * (h + w), h);
    const int64_t wall_z = div_or_zero((int64_t)end_z * (h + w), h);
    return {(int32_t)(s->x + m * wall_x / kFractionOne), (int32_t)(s->z + m * wall_z / kFractionOne)};
}

// The fraction is not clamped: outside 0 to 1024 the result runs past a or b.
int32_t Lerp(int32_t a, int32_t b, int32_t fraction) {
    return (int32_t)(a + ((int64_t)b - a) * fraction / kFractionOne);
}

void InterpolateXz(const track_segment *a, const track_segment *b, int32_t lateral, int32_t fraction, VECTOR *out) {
    const SidePoint pa = SegmentSidePoint(a, lateral);
    const SidePoint pb = SegmentSidePoint(b, lateral);
    out->vx = Lerp(pa.x, pb.x, fraction);
    out->vz = Lerp(pa.z, pb.z, fraction);
}

// Does no range check, so n must pass KeyInTable first.
const track_object_key *Key(int32_t n) {
    return (const track_object_key *)(track_object_keys + (int64_t)n * TRACK_OBJECT_KEY_BYTES);
}

bool KeyInTable(int32_t n) { return n >= 0 && n < track_object_key_count; }

int32_t KeyKind(const track_object_key *k) { return k->code % 10; }

// Position and angles of a key as six values.
struct KeyValues {
    // 0 to 2 are the position, 3 to 5 the angles; the pointer arrays in track_object_key_step rely
    // on this order.
    int64_t v[6];
};

KeyValues Values(const track_object_key *k) {
    return {{k->x, k->y, k->z, k->pitch, k->yaw, k->roll}};
}

} // namespace

extern "C" void interpolate_keys_xz(const track_segment *a, const track_segment *b, int32_t lateral,
                                    int32_t fraction, VECTOR *out) {
    InterpolateXz(a, b, lateral, fraction, out);
}

extern "C" void interpolate_keys(const track_segment *a, const track_segment *b, int32_t lateral, int32_t fraction,
                                 VECTOR *out) {
    InterpolateXz(a, b, lateral, fraction, out);
    // Lateral has no effect on the height.
    out->vy = Lerp(a->height, b->height, fraction);
}

extern "C" void track_object_key_step(int32_t object, int32_t key, int32_t c, int32_t f, int32_t d, int32_t t,
                                      int32_t e, int32_t w) {
    if (object < 0 || (uint32_t)object >= track_object_count || !track_objects || !track_object_states ||
        !track_object_keys || !KeyInTable(key) || !KeyInTable(key - 1) || !KeyInTable(key - f)) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "track object %d has no keys %d and %d in the key table; it stays where it is",
                      (int)object, (int)key - 1, (int)key);
        return;
    }
    const track_object &desc = track_objects[object];
    track_object_state &s = track_object_states[object];
    const track_object_key *p = Key(key - 1), *q = Key(key), *k = Key(key - f);
    const KeyValues pv = Values(p), qv = Values(q), kv = Values(k);
    const int64_t pct = q->linear_share;
    const int64_t counter = s.counter;
    int32_t *position[3] = {&s.x, &s.y, &s.z};
    int16_t *angle[3] = {&s.pitch, &s.yaw, &s.roll};
    // The part of key l - 1's move to key l that falls to this frame's ease.
    auto eased = [&](int i) {
        // For a move of 600, c 2 and a linear share of 25, part is 225; d 3, e 3, t 6 and w 6 then
        // add 2025 / 6 / 6 = 56. Each division truncates, so regrouping them changes results.
        const int64_t part = (int64_t)div_or_zero(qv.v[i] - pv.v[i], c) * (kPercent - pct) / kPercent;
        return kv.v[i] + div_or_zero(div_or_zero((int64_t)d * e * part, t), w);
    };

    const int64_t next_key = (int64_t)key + 1;
    // With q->time 20 this holds from counter 111. The next key must also lie in this object's own
    // path.
    const bool join_next = KeyKind(q) == KEY_JOIN && next_key < (int64_t)desc.first_key + desc.key_count &&
                           KeyInTable((int32_t)next_key) && kKeyStepFrames * (int64_t)q->time < counter + kJoinFrames;
    // Where both joins would apply, the one ahead wins.
    const bool join_previous = !join_next && key - 1 >= desc.first_key && KeyKind(p) == KEY_JOIN &&
                               kKeyStepFrames * (int64_t)p->time >= counter - kJoinFrames;
    if (join_next) {
        const track_object_key *n = Key(key + 1);
        const KeyValues nv = Values(n);
        const int64_t t1 = kKeyStepFrames * ((int64_t)n->time - q->time);
        // The weights j and 20 - j shift from this segment's rate to the next one's: rate 12, next
        // 4 and j 5 move the object (10 + 90) / 10 = 10 units this frame.
        const int64_t j = counter - kKeyStepFrames * (int64_t)q->time + kJoinFrames;
        for (int i = 0; i < 3; ++i) {
            const int64_t rate = div_or_zero(qv.v[i] - pv.v[i], t);
            const int64_t next = div_or_zero(nv.v[i] - qv.v[i], t1);
            *position[i] = (int32_t)(*position[i] + (((next * j) >> 1) + ((rate * (kJoinSpan - j)) >> 1)) / 10);
        }
    } else if (join_previous) {
        // The key before the path's first one may not exist: no earlier rate.
        const track_object_key *o = KeyInTable(key - 2) ? Key(key - 2) : p;
        const KeyValues ov = Values(o);
        // When o is p, this span and the differences are 0, and so is the previous rate.
        const int64_t t2 = kKeyStepFrames * ((int64_t)p->time - o->time);
        for (int i = 0; i < 3; ++i) {
            // The weights d + 9 and 11 - d add up to 20; at d 1 both rates count equally.
            const int64_t rate = div_or_zero(qv.v[i] - pv.v[i], t);
            const int64_t previous = div_or_zero(pv.v[i] - ov.v[i], t2);
            *position[i] = (int32_t)(*position[i] +
                                     (((rate * (d + kJoinFrames - 1)) >> 1) + ((previous * (kJoinFrames + 1 - d)) >> 1)) /
                                         10);
        }
    } else {
        for (int i = 0; i < 3; ++i) *position[i] = (int32_t)eased(i);
    }
    // Angles take no part in joins; they are set from the keys on each call.
    for (int i = 0; i < 3; ++i) *angle[i] = (int16_t)eased(3 + i);

    const int32_t kind = KeyKind(q);
    if (pct != 0 && (kind == KEY_EASE_IN_SHARED || kind == KEY_EASE_OUT_SHARED)) {
        for (int i = 0; i < 6; ++i) {
            // The linear share that eased holds back: in its example 300 * 3 / 6 = 150, of which
            // 25 percent is 37.
            const int64_t share = pct * div_or_zero((int64_t)div_or_zero(qv.v[i] - pv.v[i], c) * d, t) / kPercent;
            if (i < 3)
                *position[i] = (int32_t)(*position[i] + share);
            else
                *angle[i - 3] = (int16_t)(*angle[i - 3] + share);
        }
    }
}
