// Track objects (see the header): which objects are active for the camera
// of a view, and the advance of the active ones: the per-race models, the
// firework bursts, the keyed motion with its level phases and loops, the
// still objects, the light trails, the course flyer and the lifetimes.
// Every loop runs over the installed object count; the states that a replay
// file puts back are used only that far.
#include "game/race/track_objects.h"

#include <string.h>

#include "frontend/startup.h"
#include "game/core/course_fireworks.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/core/key_interp.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/race_control.h"
#include "game/race/race_order.h"
#include "game/race/replay_input.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"
#include "nubo/nubo_log.h"

extern "C" {
uint32_t track_object_count;
const track_object *track_objects;
track_object_state *track_object_states;
const uint8_t *track_object_keys;
int32_t track_object_key_count;
// ModeFrame of each object's last counted step. CountFrame compares it so that two views drawn in
// one frame advance an object's counter once.
int32_t ObjSimLastActiveFrame[TRACK_OBJECT_STAMPS];
int32_t TrackObjVisibleFrame[TRACK_OBJECT_DRAW_STAMPS];
LightTrailPoint light_trail_points[LIGHT_TRAIL_POINTS];
TrackFlyer track_flyer;
// Written on each activation pass from the camera position in view_record, so it belongs to the
// view handled last.
int32_t track_object_camera_segment;
}

namespace {

constexpr int32_t kKeyFrames = 6;            // a key time and a lifetime count in steps of 6 frames
constexpr int32_t kBurstKind = 5;            // kind % 10 of a firework burst
constexpr int32_t kBurstFrames = 208;        // a burst's run
constexpr int32_t kBurstLevelFrame = 60;     // the frame that sets its distance code
constexpr int32_t kBurstColours = 6;
constexpr int32_t kEmitterSetUp = EMITTER_SET_POSITION | EMITTER_SET_KIND | EMITTER_RESTART;
constexpr int32_t kStillObject = 1;          // range mode of an object posed by its key
constexpr int32_t kAnyLapButRange = -2;      // lap filter: the range only switches on
constexpr int32_t kEndOfRace = -3;           // lap filter: the end-of-race rule
constexpr int32_t kEndOfRaceLaps = 5;
constexpr int32_t kLongTrailEffect = 3;      // attached effects with trails
constexpr int32_t kStripEffect = 2;
constexpr int32_t kFarStripEffect = 5;
constexpr int32_t kBeamEffect = 4;
constexpr int32_t kLongTrailPoints = 40;
constexpr int32_t kStripPoints = 20;
constexpr int32_t kLongTrailStep = 12;       // frames between two points of the long trail
constexpr int32_t kStripStep = 2;
constexpr int32_t kStripRefillLevel = 300;
constexpr int32_t kFlyerSegments[3] = {55, 54, 53};
constexpr int32_t kFlyerStartSpeed = 32;
constexpr int32_t kFlyerMinSpeed = 33;
constexpr int32_t kFlyerMaxSpeed = 44;
constexpr int32_t kFlyerCruiseLow = 37;
constexpr int32_t kFlyerCruiseHigh = 38;
constexpr int32_t kFlyerSharpTurn = 16;
constexpr int32_t kFlyerLift = 250;          // world units above the road
constexpr int32_t kFlyerDeadline = 210;      // ModeFrame of the end of the countdown (+35 at 50 Hz)
constexpr int32_t kFlyerDeadline50 = 35;
constexpr int32_t kFlyerStaying = 4;         // start state after Left, Right, Right, Right
constexpr int32_t kFlyerRefused = 5;

constexpr int32_t kTimeAttack = 0, kGrandPrix = 1, kDemo = 5, kExtraTrial = 6;

bool TwoPlayerKind(int32_t kind) { return kind >= 2 && kind <= 4; }

// Null for a number outside the installed table, so callers that have not checked the range must
// test the result. The offset is computed in 64 bits so that a large key number cannot overflow.
const track_object_key *Key(int32_t n) {
    if (!track_object_keys || n < 0 || n >= track_object_key_count) return nullptr;
    return (const track_object_key *)(track_object_keys + (int64_t)n * TRACK_OBJECT_KEY_BYTES);
}

// Replaces the hundreds digit and keeps the last two, so a running step survives a change of
// phase: Level(3, 134) is 334.
int32_t Level(int32_t phase, int32_t level) { return phase * 100 + level % 100; }

// The level phase (hundreds digit) that a key's tens digit starts: 0, 1 -> 3,
// 4 -> 1, 5 -> 2; other digits leave it.
void SetLevelPhase(track_object_state &s, const track_object_key &key) {
    switch ((key.code / 10) % 10) {
    case 0: s.level = Level(0, s.level); break;
    case 1: s.level = Level(3, s.level); break;
    case 4: s.level = Level(1, s.level); break;
    case 5: s.level = Level(2, s.level); break;
    default: break;
    }
}

// Most kinds test one bit for the live race and another for playback, but 10 and 32 are also
// compared as whole values. Mask 10 therefore passes during playback of the grand prix, the time
// attack, the extra trial and the versus kinds, and in none of them live.
bool MaskPasses(int32_t mask) {
    if (mask == TRACK_OBJECT_ALL_KINDS) return true;
    const bool playback = replay_input_mode == REPLAY_INPUT_PLAY;
    switch (GameModeType) {
    case kGrandPrix: return (mask & (playback ? 2 : 1)) != 0;
    case kTimeAttack: return (mask & (playback ? 8 : 4)) != 0;
    case kExtraTrial: return (mask == 10 && playback) || (mask & 16) != 0;
    case kDemo: return mask == 32;
    default: return mask == 10 && playback;   // versus and the link battle
    }
}

// Rules run in order and later ones overwrite earlier ones: lap filter, game kind mask, range or
// appearance, model rules, and last the removals for kinds 4 and 5. An object that fails the lap
// filter or the mask returns early and keeps its state, except that a range object on the wrong
// lap is switched off.
void ActivateOne(const track_object &o, track_object_state &s, int32_t cs) {
    const car_record &car0 = player_cars[0], &car1 = player_cars[1];
    const int32_t kind = GameModeType;
    const int64_t L = lap_length, d0 = car_progress(&car0);
    if (o.lap_filter >= 0 && o.lap_filter != car0.lap_count) {
        if (o.range_mode > 0) s.active = TRACK_OBJECT_OFF;
        return;
    }
    if (!MaskPasses(o.game_kind_mask)) return;

    if (o.range_mode > 0) {
        if (o.lap_filter == kEndOfRace) {
            // Off until player 0 is past four laps and 59/64 of a fifth, or its lap count exceeds
            // 5. With a lap length of 6400 the limit is 25600 + 5900 = 31500. Here the segment
            // range hides the object instead of showing it.
            const bool early = car0.lap_count <= kEndOfRaceLaps && d0 <= L * 59 / 64 + 4 * L;
            const bool inside = o.range_first < cs && cs <= o.range_last;
            if (early || inside) {
                s.active = TRACK_OBJECT_OFF;
                // Zero makes AdvanceOne choose a race model's variant afresh when the object next
                // comes on.
                s.variant = 0;
            } else {
                s.active = TRACK_OBJECT_ON;
            }
        } else {
            // A range whose first segment is not below its last runs across the ring's seam: with
            // first 90 and last 10, segments 95 and 5 are inside and 50 is outside.
            const bool inside = o.range_first < o.range_last ? o.range_first < cs && cs <= o.range_last
                                                             : cs < o.range_last || cs > o.range_first;
            if (inside) s.active = TRACK_OBJECT_ON;
            else if (o.lap_filter != kAnyLapButRange) s.active = TRACK_OBJECT_OFF;
        }
    } else if (o.appear_mode > 0) {
        // Starts only from the off state, at the exact segment, with player 0 facing along a
        // course that is not reversed. Once on, it no longer depends on the segment; its lifetime
        // in AdvanceOne ends it.
        if (s.active == TRACK_OBJECT_OFF && cs == o.range_first && car0.direction == 0 && ReverseCourse == 0)
            s.active = TRACK_OBJECT_ON;
    }

    // The group rules of the model objects.
    if (o.kind % 10 == 0) {
        // The point 29/32 through the last lap. With three laps of length 3200 it is 6400 + 2900 =
        // 9300.
        const int64_t mark = L * ((int64_t)NumLaps - 1) + L * 29 / 32;
        if (o.model == 1) {
            // This overwrites the range result above. In the versus kinds either player passing
            // the mark is enough; elsewhere only player 0 counts.
            if (kind == 2 || kind == 3)
                s.active = d0 > mark || car_progress(&car1) > mark ? TRACK_OBJECT_ON : TRACK_OBJECT_OFF;
            else
                s.active = d0 < mark ? TRACK_OBJECT_OFF : TRACK_OBJECT_ON;
        } else if (o.model == 0 && (kind == 2 || kind == 3)) {
            s.active = car0.lap_count == 0 && car1.lap_count == 0 ? TRACK_OBJECT_ON : TRACK_OBJECT_OFF;
        }
    }
    if (kind == 4 || kind == 5) {
        // This must stay last, since the rules above may just have switched these objects on. The
        // unsigned comparison matches models 0 and 1 only, because a negative model becomes a
        // large number.
        if ((o.kind % 10 == 0 && (uint32_t)o.model <= 1) ||
            (o.effect_kind == TRACK_EFFECT_RACE_MODEL && o.kind == 0) || o.attached_effect % 10 == kBeamEffect)
            s.active = TRACK_OBJECT_OFF;
    }
}

// ---- the advance ---------------------------------------------------------------------------------------------------

int32_t RaceModelVariant() {
    // Called only while the variant is 0, so the place and lap of that moment stay in force until
    // the variant is cleared. In the grand prix's ordinary laps place 0 gives 12, places 1 and 2
    // give 11, and lower places 13.
    const car_record &car0 = player_cars[0];
    const int32_t lap = car0.lap_count;
    if (GameModeType != kGrandPrix) return 11;
    if (CourseIndex == 7 && lap != 0) return 10 + lap;
    if (lap == 0 || (CourseIndex == 6 && lap == 1)) return 11;
    if (car0.place == 0) return 12;
    return car0.place <= 2 ? 11 : 13;
}

// The square root of a sum of squares, the sum held to 32 bits.
int32_t Root(int64_t sum) { return SquareRoot0(sum > INT32_MAX ? INT32_MAX : (int32_t)sum); }

// Gives base to base + range - 1: range 100 with base 50 gives 50 to 149. The random number is
// drawn even when the range is not positive, so the draw count does not depend on the key data.
int32_t RandomIn(int32_t range, int32_t base) {
    const int32_t r = psx_rand();
    return range > 0 ? r % range + base : base;
}

// The variant is both the burst's colour and its running mark: 0 means idle. After frame 208 it is
// cleared, and the same call may already start the next burst.
void AdvanceBurst(const track_object &o, track_object_state &s) {
    if (s.variant != 0) {
        if (s.counter < kBurstFrames) {
            ++s.counter;
            if (s.counter == kBurstLevelFrame) {
                const ViewPosition &cam = view_record.position;
                const int64_t dx = ((int64_t)s.x - cam.x) >> 10, dz = ((int64_t)s.z - cam.z) >> 10;
                // The distance falls to a coarse step before 70 is taken off. A shifted dx of 1408
                // with dz 0 gives 1982464, then 7744, root 88, step 5 and level -65.
                s.level = (Root((dx * dx + dz * dz) >> 8) >> 4) - 70;
            }
            return;
        }
        s.variant = 0;
    }
    // A positive model sets the mean wait between bursts: model 2 starts one on average every 36
    // idle calls. Model 0 or below starts at once and draws no number here.
    if (o.model > 0 && psx_rand() % (8 * o.model + 20) != 0) return;
    // The first key holds the lowest position and the second the random extent on each axis;
    // neither is a point of a path.
    const track_object_key *base = Key(o.first_key), *range = Key(o.first_key + 1);
    if (!base || !range) return;   // refused at install; kept out in use as well
    s.x = RandomIn(range->x, base->x);
    s.y = RandomIn(range->y, base->y);
    s.z = RandomIn(range->z, base->z);
    s.variant = psx_rand() % kBurstColours + 1;
    const int32_t position[3] = {s.x, s.y, s.z};
    set_active_emitter(o.model, kEmitterSetUp, position, s.variant);
    s.counter = 1;
}

// The counter of a moving object, once per frame in the two-player kinds:
// the second view's update takes its step back.
void CountFrame(int32_t i, track_object_state &s) {
    ++s.counter;
    // Objects beyond the stamp table have no entry to compare, so in the two-player kinds they
    // count once for each view.
    if (!TwoPlayerKind(GameModeType) || i >= TRACK_OBJECT_STAMPS) return;
    if (ObjSimLastActiveFrame[i] == ModeFrame) --s.counter;
    else ObjSimLastActiveFrame[i] = ModeFrame;
}

// Needs a key before k and a different time on it, otherwise the span t0 is zero. AdvanceKeyed
// checks both before calling.
void PlaceBetweenKeys(int32_t i, const track_object_state &s, int32_t k) {
    const track_object_key *p = Key(k - 1), *q = Key(k);
    // With key times 2 and 5 the span is 18 frames, and counter 20 gives an elapsed time of 8.
    const int32_t t0 = kKeyFrames * (q->time - p->time), e = s.counter - kKeyFrames * p->time;
    switch (q->code % 10) {
    case KEY_EASE_IN:
    case KEY_EASE_IN_SHARED: track_object_key_step(i, k, 1, 1, e, t0, e, t0); break;
    case KEY_EASE_OUT:
    case KEY_EASE_OUT_SHARED: track_object_key_step(i, k, -1, 0, t0 - e, t0, t0 - e, t0); break;
    case KEY_EASE_BOTH:
        // The span is a multiple of 6, so it halves exactly. For 18 frames, elapsed 8 is step 8 of
        // 9 in the first half, and elapsed 10 counts back from the end as 8 of 9 in the second.
        if (e < t0 >> 1) track_object_key_step(i, k, 2, 1, e, t0 >> 1, e, t0 >> 1);
        else track_object_key_step(i, k, -2, 0, t0 - e, t0 >> 1, t0 - e, t0 >> 1);
        break;
    default: track_object_key_step(i, k, 1, 1, e, t0, 1, 1); break;
    }
}

void TrailPoint(int32_t n, const track_object_state &s) {
    light_trail_points[n] = LightTrailPoint{s.x / 8, s.y / 8, s.z / 8, light_trail_points[n].unused};
}

void ShiftTrail(int32_t first, int32_t count, const track_object_state &s) {
    // The newest point sits first. The regions overlap, so memmove is required; the oldest point
    // drops off the end and the freed first place takes the current position.
    memmove(&light_trail_points[first + 1], &light_trail_points[first], sizeof(LightTrailPoint) * (count - 1));
    TrailPoint(first, s);
}

void AdvanceTrail(const track_object &o, const track_object_state &s) {
    const int32_t effect = o.attached_effect % 10;
    const bool first_frame = s.counter <= 1;
    if (effect == kLongTrailEffect) {
        // Filling every point with the start position keeps points of an earlier run out of the
        // trail. The long trail takes points 0 to 39, the same storage as strips 0 and 1.
        if (first_frame)
            for (int32_t n = 0; n < kLongTrailPoints; ++n) TrailPoint(n, s);
        else if (s.counter % kLongTrailStep == 0)
            ShiftTrail(0, kLongTrailPoints, s);
    } else if (effect == kStripEffect || effect == kFarStripEffect) {
        // The ones digit is the effect and the rest the strip: 32 is effect 2 on strip 3, whose
        // points start at 60.
        const int32_t strip = o.attached_effect / 10;
        if (strip < 0 || strip >= LIGHT_TRAIL_STRIPS) return;   // refused at install
        const int32_t first = kStripPoints * strip;
        if (first_frame || s.level == kStripRefillLevel)
            for (int32_t n = 0; n < kStripPoints; ++n) TrailPoint(first + n, s);
        else if (s.counter % kStripStep == 0)
            ShiftTrail(first, kStripPoints, s);
    }
}

// An object's keys all lie in the key table (the course install refuses
// others; a test or a damaged state may still name them).
bool KeysInTable(const track_object &o) {
    return o.first_key >= 0 && o.key_count > 0 && (int64_t)o.first_key + o.key_count <= track_object_key_count &&
           track_object_keys;
}

// Picks the current key first, then the level and counter, then the pose, and the trail last
// because it records the new position. An object without keys only counts frames, which still lets
// its lifetime run out.
void AdvanceKeyed(int32_t i, const track_object &o, track_object_state &s) {
    if (o.key_count <= 0) {
        CountFrame(i, s);
        return;
    }
    if (!KeysInTable(o)) {
        s.active = TRACK_OBJECT_OFF;
        return;
    }
    // A key offset from a restored state that lies past the object's keys
    // starts its path again.
    if (s.current_key < 0 || s.current_key >= o.key_count) s.current_key = 0;
    int32_t k = o.first_key + s.current_key;
    // The loop: at 6 x range_mode frames the counter returns to 0 and the path resumes towards the
    // second key. It is tested before the key step, so it wins when both fall on one frame. With
    // range_mode 0 it matches at counter 0, so the object leaves its first key at once.
    if (s.counter == kKeyFrames * o.range_mode && o.key_count > 1) {
        s.counter = 0;
        s.current_key = 1;
        k = o.first_key + 1;
        SetLevelPhase(s, *Key(k));
    } else if (s.counter == kKeyFrames * Key(k)->time && s.current_key + 1 < o.key_count) {
        ++s.current_key;
        ++k;
        SetLevelPhase(s, *Key(k));
    }
    const track_object_key &key = *Key(k);
    // A still object is posed from its key on each call and its counter does not move.
    if (o.range_mode == kStillObject) {
        s.x = key.x;
        s.y = key.y;
        s.z = key.z;
        s.pitch = key.pitch;
        s.yaw = key.yaw;
        s.roll = key.roll;
    } else {
        // Phase 1 climbs from 100 to 133 and then cycles through 115 to 133. Phase 2 runs up to
        // 243 and then rests at 200, which the strict comparison leaves alone.
        if (s.level >= 100 && s.level < 200) {
            if (++s.level == 134) s.level = 115;
        } else if (s.level > 200 && s.level < 300) {
            if (++s.level == 244) s.level = 200;
        }
        CountFrame(i, s);
        if (s.current_key >= 1) {   // before its first key the object waits where it stands
            // Two keys with the same time end the path. The return also keeps a zero span away
            // from PlaceBetweenKeys. The state is off rather than finished, so activation may
            // switch the object on again.
            if (Key(k - 1)->time == key.time) {
                s.active = TRACK_OBJECT_OFF;
                return;
            }
            PlaceBetweenKeys(i, s, k);
        }
    }
    // Codes 10 to 19 are the keys that also start level phase 3.
    if (key.code >= 10 && key.code <= 19) AdvanceTrail(o, s);
}

// The course point between the flyer's first two ring segments at its phase,
// in world units and lifted above the road.
VECTOR FlyerPoint() {
    VECTOR p{};
    const TrackFlyer &f = track_flyer;
    if (!track_segments || track_segment_count <= 0) return p;
    // A phase of 0 to 127 is passed on as 0 to 1016. Without a course the function has already
    // returned the zero point.
    interpolate_keys(&track_segments[track_ring_index(f.segments[0])], &track_segments[track_ring_index(f.segments[1])],
                     0, f.phase * 8, &p);
    p.vx *= 4;
    p.vy = p.vy * 4 - kFlyerLift;
    p.vz *= 4;
    return p;
}

// Left moves state 0 to 1, then three presses of Right reach 4. The refusal is tested after the
// step, so a wrong direction pressed together with the right one still refuses. State 5 matches
// neither branch and is final; in state 4 a further Left also steps to 5.
void FlyerStartCode(track_object_state &s) {
    const uint16_t pressed = pad_records[0].pressed;
    int32_t &state = s.variant;
    if (state == 0 || state == kFlyerStaying) {
        if (pressed & PAD_LEFT) ++state;
        if (pressed & (PAD_UP | PAD_RIGHT | PAD_DOWN)) state = kFlyerRefused;
    } else if (state >= 1 && state <= 3) {
        if (pressed & PAD_RIGHT) ++state;
        if (pressed & (PAD_UP | PAD_DOWN | PAD_LEFT)) state = kFlyerRefused;
    }
}

void AdvanceFlyer(track_object_state &s) {
    TrackFlyer &f = track_flyer;
    const int32_t deadline = kFlyerDeadline - (video_60hz ? 0 : kFlyerDeadline50);
    // Tested on one exact frame, 210 at 60 Hz or 175 at 50 Hz. Unless the code was completed by
    // then, the flyer is finished and activation skips it from then on.
    if (ModeFrame == deadline && s.variant != kFlyerStaying) {
        s.active = TRACK_OBJECT_FINISHED;
        return;
    }
    ++s.counter;
    // During race phase 1 the flyer is held at its starting segments and reset on each call. The
    // later movement only adds differences, so it relies on the position set here.
    if (race_phase == 1) {
        FlyerStartCode(s);
        memcpy(f.segments, kFlyerSegments, sizeof f.segments);
        f.speed = kFlyerStartSpeed;
        f.phase = 0;
        const VECTOR p = FlyerPoint();
        s.x = p.vx;
        s.y = p.vy;
        s.z = p.vz;
        return;
    }
    const VECTOR from = FlyerPoint();
    f.phase += f.speed;
    // Each 128 of phase moves the segments one down the ring: phase 120 plus speed 44 leaves 36,
    // and 55, 54, 53 become 54, 53, 52.
    while (f.phase > 127) {
        f.phase -= 128;
        for (int32_t &seg : f.segments) seg = track_ring_index(seg - 1);
    }
    const VECTOR to = FlyerPoint();
    const int32_t dx = to.vx - from.vx, dy = to.vy - from.vy, dz = to.vz - from.vz;
    s.x += dx;
    s.y += dy;
    s.z += dz;
    const int32_t yaw = (1024 - angle_atan2(dx, dz)) & 0xFFF;
    const int32_t flat = Root((int64_t)dx * dx + (int64_t)dz * dz);
    s.yaw = (int16_t)yaw;
    s.pitch = (int16_t)((1024 - angle_atan2(dy, flat)) & 0xFFF);
    const int32_t turn = angle_difference(yaw, f.last_yaw);
    // Flying straight gains speed up to 44, and a turn of 16 or more sheds it down to 33. Other
    // turns settle at 37 or 38: from 44 it falls by one per call to 38, from 33 it rises to 37.
    if (turn == 0) f.speed = f.speed < kFlyerMaxSpeed ? f.speed + 1 : kFlyerMaxSpeed;
    else if (turn >= kFlyerSharpTurn) f.speed = f.speed > kFlyerMinSpeed ? f.speed - 1 : kFlyerMinSpeed;
    else if (f.speed < kFlyerCruiseLow) ++f.speed;
    else if (f.speed > kFlyerCruiseHigh) --f.speed;
    f.last_yaw = yaw;
}

void AdvanceOne(int32_t i, const track_object &o, track_object_state &s) {
    if (o.effect_kind == TRACK_EFFECT_RACE_MODEL && s.variant == 0) s.variant = RaceModelVariant();
    if (o.kind % 10 == kBurstKind) {
        AdvanceBurst(o, s);
        return;
    }
    if (o.effect_kind == TRACK_EFFECT_FLYER) AdvanceFlyer(s);
    else AdvanceKeyed(i, o, s);
    // An appear_mode of 10 ends the object after 60 counted frames. The state is tested again
    // because the advance may have switched it off. Bursts return earlier and have no lifetime
    // here.
    if (s.active == TRACK_OBJECT_ON && o.appear_mode > 0 && s.counter >= kKeyFrames * o.appear_mode)
        s.active = TRACK_OBJECT_FINISHED;
}

bool Installed() { return track_objects && track_object_states; }

} // namespace

extern "C" void track_objects_activate(int32_t view) {
    (void)view;
    if (!Installed()) return;
    const ViewPosition &cam = view_record.position;
    // The view argument is ignored, so view_record must already hold the wanted camera.
    const int32_t cs = track_segment_count > 0 ? find_segment_at(cam.x, cam.z) : 0;
    track_object_camera_segment = cs;
    for (uint32_t i = 0; i < track_object_count; ++i) {
        track_object_state &s = track_object_states[i];
        // Finished objects stay out until clear_track_objects puts them back to off.
        if (s.active == TRACK_OBJECT_FINISHED) continue;
        ActivateOne(track_objects[i], s, cs);
    }
}

extern "C" void track_objects_update(int32_t view) {
    // Activation comes first, so an object switched on now is also advanced and placed in the same
    // call.
    track_objects_activate(view);
    if (!Installed()) return;
    for (uint32_t i = 0; i < track_object_count; ++i) {
        track_object_state &s = track_object_states[i];
        if (s.active == TRACK_OBJECT_ON) AdvanceOne((int32_t)i, track_objects[i], s);
    }
}

extern "C" void clear_track_objects(int32_t mode) {
    if (!track_object_states) return;
    for (uint32_t i = 0; i < track_object_count; ++i) {
        track_object_state &s = track_object_states[i];
        const track_object *o = track_objects ? &track_objects[i] : nullptr;
        s.counter = 0;
        s.level = 0;
        s.current_key = 0;
        s.active = TRACK_OBJECT_OFF;
        // Mode 1 lets race models keep the variant already chosen, so AdvanceOne does not choose
        // again. Without the object table nothing can be recognised as a race model, and each
        // variant is cleared.
        const bool keeps_model = mode == 1 && o && o->effect_kind == TRACK_EFFECT_RACE_MODEL && o->kind == 0;
        if (!keeps_model) s.variant = 0;
    }
}
