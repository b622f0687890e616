// The sequencer: the access table of sequence slots and their track
// records, opening SEQ data (header, tempo and tick factors), play, pause,
// resume, stop, close and volume, and the tick that flushes the voice
// manager and advances every playing track, reading its events and handing
// them to the event functions.
//
// Time is counted in units of 1/10 of a file tick. A track whose data
// length is known ends where its data ends; a track that keeps jumping
// back to the same point without time passing, or reads more events in one
// tick than music ever has, stops reading until the next tick, so that no
// data can hold a tick for ever.
#include <stdio.h>
#include <string.h>

#include "sdk/libsnd.h"
#include "sdk/libsnd_internal.h"

namespace {

constexpr int32_t kMicrosecondsPerMinute = 60000000;
constexpr int32_t kJumpMemory = 16; // zero-time jumps remembered in one tick
// Events one track may read in one tick: far more than music ever has; data
// with an absurd tempo and a loop could otherwise hold a tick for hours.
constexpr int32_t kEventsPerTick = 1024;
constexpr int32_t kMaxDeltaBytes = 4;
constexpr int32_t kMaxRemaining = 0x7FFFFFFF;

struct SeqAccessTable {
    int32_t slots, separates;
    SeqTrackRecord *tracks[SS_SEQ_SLOTS]; // a slot's separates; null past the slot count
    uint32_t open_mask;
    SsMarkCallback marks[SS_SEQ_SLOTS][SS_SEQ_SEPARATES];
    int32_t tick_rate;
    int32_t tick_running;
    uint32_t tick_count;
};

SeqAccessTable g_seq = {0, 0, {}, 0, {}, 60, 0, 0};

// The track being read: whether it ran out of data, and the points it
// jumped to since time last passed.
struct ReadContext {
    bool ran_out;
    bool stuck;
    int32_t jumps;
    const uint8_t *jumped_to[kJumpMemory];
};

ReadContext g_read = {};

int16_t SequenceId(int32_t slot, int32_t separate) {
    return static_cast<int16_t>(slot + 256 * separate);
}

// The record of separate 0 of a slot the game names, or null.
SeqTrackRecord *SlotTrack(int16_t slot) {
    return SsSeqTrack(slot, 0);
}

// Tick factors from the resolution and the tempo (beats per minute).
void SetFactors(SeqTrackRecord *t, uint32_t bpm) {
    const int64_t r = g_seq.tick_rate;
    const int64_t units = static_cast<int64_t>(t->resolution) * bpm * 10;
    int64_t per_tick;
    if (units < r * 60) {
        per_tick = r * 600 / (static_cast<int64_t>(t->resolution) * bpm);
        t->divider = static_cast<int32_t>(per_tick);
    } else {
        per_tick = units / (r * 60);
        if (r * 30 < units % (r * 60))
            per_tick++;
        t->divider = -1;
    }
    t->units_per_tick = per_tick > kMaxRemaining ? kMaxRemaining : static_cast<int32_t>(per_tick);
}

// The byte fields from loop active to the NRPN count.
void ClearEventState(SeqTrackRecord *t) {
    t->loop_active = 0;
    t->running_status = 0;
    t->channel = 0;
    t->rpn_low = t->rpn_high = 0;
    t->nrpn_low = t->nrpn_high = 0;
    t->loop_count_expected = 0;
    t->loop_count = 0;
    t->rpn_count = t->nrpn_count = 0;
}

void ResetChannels(SeqTrackRecord *t) {
    for (int32_t c = 0; c < 16; c++) {
        t->channel_pans[c] = 64;
        t->channel_programs[c] = static_cast<uint8_t>(c);
        t->channel_volumes[c] = 127;
    }
}

// A jump back of the read pointer. Jumping twice to one point with no time
// passed in between would repeat without end: the track stops reading.
void Jump(SeqTrackRecord *t, const uint8_t *target) {
    t->read = target;
    for (int32_t i = 0; i < g_read.jumps; i++)
        if (g_read.jumped_to[i] == target)
            g_read.stuck = true;
    if (g_read.jumps == kJumpMemory)
        g_read.stuck = true;
    else
        g_read.jumped_to[g_read.jumps++] = target;
}

// Stops a track at once and takes it back to its start.
void StopTrack(int32_t slot, int32_t separate, SeqTrackRecord *t) {
    t->flags &= ~(SS_SEQ_PLAYING | SS_SEQ_PAUSE_REQUESTED | SS_SEQ_RESUME_REQUESTED);
    t->flags |= SS_SEQ_STOP_REQUESTED;
    SsVoiceSeqKeyOffAll(SequenceId(slot, separate));
    SsVoiceSetDamper(0);
    t->plays_done = 0;
    t->remaining = t->first_delta;
    ClearEventState(t);
    t->tempo = t->header_tempo;
    if (t->format_ok)
        SetFactors(t, t->tempo); // the header's divider with its units per tick
    t->units_per_tick = t->header_units_per_tick;
    t->read = t->loop = t->start;
    ResetChannels(t);
}

void EndOfTrack(int32_t slot, int32_t separate, SeqTrackRecord *t) {
    t->plays_done++;
    if (t->play_count == 0 || t->plays_done < t->play_count) {
        t->remaining = 0;
        t->loop_count_expected = 0;
        if (t->play_count == 0) {
            Jump(t, t->start); // endless: the same tick goes on from the start
        } else {
            t->read = t->start;
            t->loop = t->start;
        }
        return;
    }
    t->loop = t->start;
    t->flags &= ~(SS_SEQ_PLAYING | SS_SEQ_PAUSE_REQUESTED | SS_SEQ_RESUME_REQUESTED);
    t->flags |= SS_SEQ_STOP_REQUESTED | SS_SEQ_FINISHED;
    SsVoiceSeqKeyOffAll(SequenceId(slot, separate));
    t->remaining = t->units_per_tick;
}

// Reads one event: a status byte (or a data byte under the running status),
// the first data byte, then the event's function.
void ReadEvent(int32_t slot, int32_t separate, SeqTrackRecord *t) {
    const uint8_t b = SsSeqReadByte(t);
    uint8_t status = t->running_status, first = b;
    if (!g_read.ran_out && (b & 0x80)) {
        t->channel = b & 0x0F;
        status = (b & 0xF0) == 0xF0 ? 0xFF : static_cast<uint8_t>(b & 0xF0);
        if (status == 0x90 || status == 0xB0 || status == 0xC0 || status == 0xE0 || status == 0xFF)
            t->running_status = status;
        first = status == 0xFF ? SsSeqReadByte(t) : SsSeqReadData(t);
    }
    uint8_t second = 0;
    if (status == 0x90) {
        second = SsSeqReadData(t);
        SsSeqReadDelta(t);
    }
    if (g_read.ran_out || (status == 0xFF && first == 0x2F)) {
        EndOfTrack(slot, separate, t);
        return;
    }
    SsSeqRunEvent(slot, separate, t, status, first, second);
    if (g_read.ran_out)
        EndOfTrack(slot, separate, t);
}

// Advances a playing track by one tick. A tempo change read on the way
// takes effect at once: the units a tick consumes are looked up each time.
void AdvanceTrack(int32_t slot, int32_t separate, SeqTrackRecord *t) {
    if (static_cast<int64_t>(t->remaining) - t->units_per_tick > 0) {
        if (t->divider == -1) {
            t->remaining -= t->units_per_tick;
        } else if (t->divider > 0) {
            t->divider--;
        } else {
            t->divider = t->units_per_tick;
            t->remaining--;
        }
        return;
    }
    int64_t acc = t->remaining;
    g_read = ReadContext{};
    for (int32_t events = 0;; events++) {
        if (events == kEventsPerTick) {
            t->remaining = 0;
            return;
        }
        ReadEvent(slot, separate, t);
        if (t->remaining != 0) {
            acc += t->remaining;
            g_read.jumps = 0; // time passed
            if (acc >= t->units_per_tick)
                break;
        }
        if (g_read.stuck) {
            t->remaining = 0;
            return;
        }
        if (!(t->flags & SS_SEQ_PLAYING))
            return;
    }
    const int64_t rem = acc - t->units_per_tick;
    t->remaining = rem > kMaxRemaining ? kMaxRemaining : static_cast<int32_t>(rem);
}

int16_t OpenSequence(const uint8_t *data, uint32_t length, bool sized, int16_t bank) {
    SsLock lock;
    int32_t slot = -1;
    for (int32_t i = 0; i < SS_SEQ_SLOTS && slot < 0; i++)
        if (!(g_seq.open_mask & (1u << i)) && g_seq.tracks[i])
            slot = i;
    if (slot < 0) {
        printf("Can't Open Sequence data any more\n");
        return -1;
    }
    g_seq.open_mask |= 1u << slot;
    SeqTrackRecord *t = g_seq.tracks[slot];
    t->first_delta = t->remaining = 0;
    t->header_tempo = 0;
    ResetChannels(t);
    t->bank = static_cast<uint8_t>(bank);
    t->play_count = 1;
    t->plays_done = 0;
    ClearEventState(t);
    t->time_signature[0] = t->time_signature[1] = 0;
    t->resolution = 0;
    t->divider = 1;
    t->header_units_per_tick = 0;
    t->read = t->start = t->loop = data;
    t->end = nullptr;
    t->format_ok = 0;

    auto refuse = [&]() -> int16_t {
        printf("This is not SEQ Data.\n");
        g_seq.open_mask &= ~(1u << slot);
        return -1;
    };
    if (!data || (sized && length < 1))
        return refuse();
    if (sized)
        t->end = data + length;
    if (data[0] != 0x53 && data[0] != 0x70) {
        printf("This is an old SEQ Data Format.\n");
        return static_cast<int16_t>(slot);
    }
    if ((sized && length < 16) || data[7] != 1)
        return refuse();
    const int32_t resolution = (data[8] << 8) | data[9];
    const uint32_t us = (static_cast<uint32_t>(data[10]) << 16) | (data[11] << 8) | data[12];
    if (resolution == 0 || us == 0)
        return refuse();
    t->resolution = resolution;
    uint32_t bpm = kMicrosecondsPerMinute / us;
    if (kMicrosecondsPerMinute % us > us / 2)
        bpm++;
    t->header_tempo = t->tempo = bpm;
    t->time_signature[0] = data[13];
    t->time_signature[1] = data[14];
    t->read = data + 15;
    const ReadContext outer = g_read; // an open from a marker callback, inside a tick
    g_read = ReadContext{};
    SsSeqReadDelta(t);
    const bool ran_out = g_read.ran_out;
    g_read = outer;
    if (ran_out)
        return refuse();
    t->first_delta = t->remaining;
    t->start = t->loop = t->read;
    SetFactors(t, bpm);
    t->header_units_per_tick = t->units_per_tick;
    t->format_ok = 1;
    return static_cast<int16_t>(slot);
}

} // namespace

// ---- What the event functions use --------------------------------------------

extern "C" SeqTrackRecord *SsSeqTrack(int32_t slot, int32_t separate) {
    if (slot < 0 || slot >= g_seq.slots || separate < 0 || separate >= g_seq.separates || !g_seq.tracks[slot])
        return nullptr;
    return &g_seq.tracks[slot][separate];
}

extern "C" uint8_t SsSeqReadByte(SeqTrackRecord *t) {
    if (g_read.ran_out || (t->end && t->read >= t->end)) {
        g_read.ran_out = true;
        return 0;
    }
    return *t->read++;
}

extern "C" uint8_t SsSeqReadData(SeqTrackRecord *t) {
    return SsSeqReadByte(t) & 0x7F;
}

extern "C" void SsSeqReadDelta(SeqTrackRecord *t) {
    uint32_t v = 0;
    for (int32_t i = 0; i < kMaxDeltaBytes; i++) {
        const uint8_t b = SsSeqReadByte(t);
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    const uint64_t units = static_cast<uint64_t>(v) * 10;
    t->remaining = units > kMaxRemaining ? kMaxRemaining : static_cast<int32_t>(units);
}

extern "C" void SsSeqLoopJump(SeqTrackRecord *t) {
    Jump(t, t->loop);
}

extern "C" void SsSeqSetTempo(SeqTrackRecord *t, uint32_t bpm) {
    t->tempo = bpm;
    SetFactors(t, bpm);
}

extern "C" SsMarkCallback SsSeqMarkCallback(int32_t slot, int32_t separate) {
    if (slot < 0 || slot >= SS_SEQ_SLOTS || separate < 0 || separate >= SS_SEQ_SEPARATES)
        return nullptr;
    return g_seq.marks[slot][separate];
}

extern "C" void SsSeqTick(void) {
    SsLock lock;
    if (g_seq.tick_running)
        return;
    g_seq.tick_running = 1;
    g_seq.tick_count++;
    SsVoiceSetBusy(1);
    SsVoiceFlush();
    for (int32_t slot = 0; slot < SS_SEQ_SLOTS; slot++) {
        if (!(g_seq.open_mask & (1u << slot)) || !g_seq.tracks[slot])
            continue;
        for (int32_t separate = 0; separate < g_seq.separates; separate++) {
            SeqTrackRecord *t = &g_seq.tracks[slot][separate];
            if ((t->flags & SS_SEQ_PLAYING) && t->format_ok)
                AdvanceTrack(slot, separate, t);
            if (t->flags & SS_SEQ_PAUSE_REQUESTED) {
                SsVoiceSeqKeyOffAll(SequenceId(slot, separate));
                t->flags &= ~SS_SEQ_PAUSE_REQUESTED;
            }
            if (t->flags & SS_SEQ_RESUME_REQUESTED)
                t->flags &= ~SS_SEQ_RESUME_REQUESTED;
            if (t->flags & SS_SEQ_STOP_REQUESTED) {
                StopTrack(slot, separate, t);
                t->flags &= SS_SEQ_FINISHED; // a finished track stays finished until it is played again
            }
        }
    }
    SsVoiceSetBusy(0);
    g_seq.tick_running = 0;
}

extern "C" uint32_t SsSeqTickCount(void) {
    return g_seq.tick_count;
}

extern "C" int32_t SsTickRate(void) {
    return g_seq.tick_rate;
}

extern "C" void SsSetTickRate(int32_t rate) {
    if (rate > 0)
        g_seq.tick_rate = rate;
}

extern "C" void SsSeqReset(void) {
    memset(g_seq.marks, 0, sizeof g_seq.marks);
    g_seq.tick_rate = 60;
    g_seq.open_mask = 0;
}

// ---- The game's calls --------------------------------------------------------------

extern "C" void SsSetTableSize(SeqTrackRecord *table, int16_t slots, int16_t separates) {
    SsLock lock;
    if (!table || slots < 1 || slots > SS_SEQ_SLOTS || separates < 1 || separates > SS_SEQ_SEPARATES)
        return;
    g_seq.slots = slots;
    g_seq.separates = separates;
    for (int32_t i = 0; i < SS_SEQ_SLOTS; i++) {
        if (i < slots) {
            g_seq.tracks[i] = table + i * separates;
        } else {
            g_seq.tracks[i] = nullptr;
            g_seq.open_mask |= 1u << i;
        }
    }
    for (int32_t i = 0; i < slots * separates; i++) {
        table[i] = SeqTrackRecord{};
        table[i].volume_left = table[i].volume_right = 127;
    }
}

extern "C" int16_t SsSeqOpen(const uint8_t *data, int16_t bank) {
    return OpenSequence(data, 0, false, bank);
}

extern "C" int16_t SsSeqOpenSized(const uint8_t *data, uint32_t length, int16_t bank) {
    return OpenSequence(data, length, true, bank);
}

extern "C" void SsSeqPlay(int16_t slot, int16_t mode, int16_t count) {
    SsLock lock;
    SeqTrackRecord *t = SlotTrack(slot);
    if (!t || !t->format_ok)
        return;
    t->read = t->loop = t->start;
    t->flags &= ~(SS_SEQ_STOP_REQUESTED | SS_SEQ_FINISHED);
    t->play_count = static_cast<uint8_t>(count);
    if (mode == 1) {
        t->flags |= SS_SEQ_PLAYING;
        t->plays_done = 0;
        SsVoiceSeqSetVolume(SequenceId(slot, 0), t->bank, t->channel_volumes, t->volume_left, t->volume_right);
    } else if (mode == 0) {
        t->flags |= SS_SEQ_PAUSE_REQUESTED;
    }
}

extern "C" void SsSeqPause(int16_t slot) {
    SsLock lock;
    SeqTrackRecord *t = SlotTrack(slot);
    if (!t)
        return;
    t->flags &= ~(SS_SEQ_PLAYING | SS_SEQ_RESUME_REQUESTED);
    t->flags |= SS_SEQ_PAUSE_REQUESTED;
}

extern "C" void SsSeqReplay(int16_t slot) {
    SsLock lock;
    SeqTrackRecord *t = SlotTrack(slot);
    if (!t || !t->format_ok || (t->flags & (SS_SEQ_STOP_REQUESTED | SS_SEQ_FINISHED)))
        return;
    t->flags &= ~SS_SEQ_PAUSE_REQUESTED;
    t->flags |= SS_SEQ_PLAYING | SS_SEQ_RESUME_REQUESTED;
}

extern "C" void SsSeqStop(int16_t slot) {
    SsLock lock;
    SeqTrackRecord *t = SlotTrack(slot);
    if (t)
        StopTrack(slot, 0, t);
}

extern "C" void SsSeqClose(int16_t slot) {
    SsLock lock;
    SeqTrackRecord *t = SlotTrack(slot);
    if (!t)
        return;
    SsVoiceSeqSetVolume(SequenceId(slot, 0), t->bank, t->channel_volumes, 0, 0);
    SsVoiceSeqKeyOffAll(SequenceId(slot, 0));
    g_seq.open_mask &= ~(1u << slot);
    for (int32_t s = 0; s < g_seq.separates; s++) {
        g_seq.tracks[slot][s].flags = 0;
        g_seq.tracks[slot][s].volume_left = g_seq.tracks[slot][s].volume_right = 127;
    }
}

extern "C" void SsSeqSetVol(int16_t slot, int16_t left, int16_t right) {
    SsLock lock;
    SeqTrackRecord *t = SlotTrack(slot);
    if (!t)
        return;
    t->volume_left = static_cast<uint16_t>(left < 0 ? 0 : (left > 127 ? 127 : left));
    t->volume_right = static_cast<uint16_t>(right < 0 ? 0 : (right > 127 ? 127 : right));
    if (t->flags == SS_SEQ_PLAYING)
        SsVoiceSeqSetVolume(SequenceId(slot, 0), t->bank, t->channel_volumes, t->volume_left, t->volume_right);
}

extern "C" void SsSetMarkCallback(int16_t slot, int16_t separate, SsMarkCallback callback) {
    SsLock lock;
    if (slot < 0 || slot >= SS_SEQ_SLOTS || separate < 0 || separate >= SS_SEQ_SEPARATES)
        return;
    g_seq.marks[slot][separate] = callback;
}

extern "C" void SsSeqCalledTbyT(void) {
    SsSeqTick();
}
