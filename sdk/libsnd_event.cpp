// The sequencer's event functions: notes, program changes, pitch bend,
// tempo and the controllers, with the SEQ conventions carried by NRPN and
// RPN controllers: loop start (NRPN 20), loop end (30), markers (40),
// pitch-bend ranges (RPN 0/0) and the 20 tone and reverb attributes that a
// data entry after an NRPN pair changes.
//
// Each function gets the status's first data byte, reads the rest of its
// data from the track and then the delta time to the next event.
#include "sdk/libsnd.h"
#include "sdk/libsnd_internal.h"

namespace {

using EventFunction = void (*)(int32_t slot, int32_t separate, SeqTrackRecord *t, uint8_t a, uint8_t b);
using AttributeFunction = void (*)(int16_t bank, int16_t program, int16_t tone, uint8_t v);

// NRPN high values with a meaning of their own.
constexpr uint8_t kLoopStart = 20;
constexpr uint8_t kLoopEnd = 30;
constexpr uint8_t kMarker = 40;
// A count of 126 is therefore the longest loop that ends; 127 and above are endless.
constexpr uint8_t kEndlessLoop = 126; // loop counts above it loop for ever
constexpr uint8_t kToneZeroAlias = 16; // an NRPN tone of 16 means tone 0

// The owner id given to the voice manager: slot 3, separate 2 gives 515. Slots stop at 31, so no
// id equals SS_OWNER_UTILITY (33).
int16_t Id(int32_t slot, int32_t separate) {
    return static_cast<int16_t>(slot + 256 * separate);
}

// The channel's program at this moment. A key-off after a program change passes the new program,
// not the one the note was keyed on with.
int16_t Program(const SeqTrackRecord *t) {
    return t->channel_programs[t->channel & 15];
}

// ---- Channel events ---------------------------------------------------------------

void NoteOn(int32_t slot, int32_t separate, SeqTrackRecord *t, uint8_t note, uint8_t velocity) {
    const int32_t c = t->channel & 15;
    // A note-on with velocity 0 is the note-off. Unlike the other event functions, this one reads
    // nothing from the track: both data bytes arrive as arguments, and the delta time is left to
    // the caller.
    if (velocity == 0) {
        SsVoiceSeqKeyOffNote(Id(slot, separate), t->bank, Program(t), note);
        return;
    }
    const SeqNote n = {Id(slot, separate), t->bank, Program(t), note, velocity, t->channel_pans[c],
                       static_cast<int16_t>(c), t->channel_volumes[c], t->volume_left, t->volume_right};
    SsVoiceSeqKeyOn(&n);
}

// Only stored: voices already sounding are not touched, and the next note-on of the channel picks
// it up.
void ProgramChange(int32_t, int32_t, SeqTrackRecord *t, uint8_t program, uint8_t) {
    t->channel_programs[t->channel & 15] = program;
    SsSeqReadDelta(t);
}

void PitchBend(int32_t slot, int32_t separate, SeqTrackRecord *t, uint8_t, uint8_t) {
    const uint8_t bend = SsSeqReadData(t); // the second byte; 64 centre
    SsVoicePitchBend(Id(slot, separate), t->bank, Program(t), bend);
    SsSeqReadDelta(t);
}

void Tempo(int32_t, int32_t, SeqTrackRecord *t, uint8_t, uint8_t) {
    // Three bytes, most significant first, give microseconds per quarter note: 07 A1 20 is 500000,
    // so 60000000 / 500000 = 120 beats per minute. The largest 24-bit value still gives 3, so the
    // result is never 0.
    uint32_t us = SsSeqReadByte(t);
    us = (us << 8) | SsSeqReadByte(t);
    us = (us << 8) | SsSeqReadByte(t);
    if (us != 0) // a tempo of 0 us would divide by zero: ignored
        SsSeqSetTempo(t, 60000000u / us);
    SsSeqReadDelta(t);
}

// ---- Controllers -------------------------------------------------------------------

// A new channel volume (-1: the channel's own) or pan for the track's voices
// of the channel's program; a stored channel volume of 0 counts as 1.
void ChannelUpdate(int32_t slot, int32_t separate, SeqTrackRecord *t, int16_t volume, int16_t pan) {
    const int32_t c = t->channel & 15;
    if (t->channel_volumes[c] == 0)
        t->channel_volumes[c] = 1;
    // Controller values arrive as unsigned bytes, so a real volume is never negative and 0 passes
    // through as a volume of 0.
    if (volume < 0)
        volume = t->channel_volumes[c];
    SsVoiceChannelUpdate(Id(slot, separate), t->bank, Program(t), volume, pan, t->volume_left, t->volume_right);
}

// The bank belongs to the whole track, not to one channel, so later notes of all its channels use
// it.
void Bank(int32_t, int32_t, SeqTrackRecord *t, uint8_t v, uint8_t) {
    t->bank = v;
    SsSeqReadDelta(t);
}

void Volume(int32_t slot, int32_t separate, SeqTrackRecord *t, uint8_t v, uint8_t) {
    const int32_t c = t->channel & 15;
    // The voices are updated before the new volume is stored. The other way round, ChannelUpdate
    // would turn a newly stored 0 into 1 at once; as it is, the 0 stays until the next update of
    // the channel.
    ChannelUpdate(slot, separate, t, v, t->channel_pans[c]);
    t->channel_volumes[c] = v;
    SsSeqReadDelta(t);
}

void Pan(int32_t slot, int32_t separate, SeqTrackRecord *t, uint8_t v, uint8_t) {
    const int32_t c = t->channel & 15;
    ChannelUpdate(slot, separate, t, -1, v);
    t->channel_pans[c] = v;
    SsSeqReadDelta(t);
}

// The program's volume in the bank: every later key-on of the program hears it.
void Expression(int32_t slot, int32_t separate, SeqTrackRecord *t, uint8_t v, uint8_t) {
    const int32_t c = t->channel & 15;
    // The value is kept in the bank and not in the track record, so channels playing the same
    // program share it.
    SsVabSetProgramVolume(t->bank, Program(t), v);
    ChannelUpdate(slot, separate, t, -1, t->channel_pans[c]);
    SsSeqReadDelta(t);
}

void Damper(int32_t, int32_t, SeqTrackRecord *t, uint8_t v, uint8_t) {
    // The call carries no slot or channel, so the setting is not tied to the track that sent it.
    SsVoiceSetDamper(v >= 64 ? 2 : 0);
    SsSeqReadDelta(t);
}

void NrpnLow(int32_t slot, int32_t separate, SeqTrackRecord *t, uint8_t v, uint8_t) {
    // After NRPN high 40, the low byte is the marker value: controllers 99 = 40 then 98 = 5 call
    // the callback with 5. The high byte must come first, since it decides how this one is read.
    if (t->nrpn_high == kMarker) {
        const SsMarkCallback mark = SsSeqMarkCallback(slot, separate);
        if (!mark) {
            SsSeqReadDelta(t);
            return;
        }
        mark(static_cast<int16_t>(slot), static_cast<int16_t>(separate), v);
    }
    // An ordinary low byte counts towards an attribute pair and cancels a loop count still being
    // waited for, so the next data entry is not taken as that count.
    if (t->nrpn_high != kLoopStart && t->nrpn_high != kLoopEnd && t->nrpn_high != kMarker) {
        t->nrpn_count++;
        t->nrpn_low = v;
        t->loop_count_expected = 0;
    }
    SsSeqReadDelta(t);
}

void NrpnHigh(int32_t, int32_t, SeqTrackRecord *t, uint8_t v, uint8_t) {
    if (v == kLoopStart) {
        t->nrpn_high = v;
        t->loop_count_expected = 1;
        SsSeqReadDelta(t);
        // Taken after the delta time is read, so a jump back lands on the event after the loop
        // start and does not run the loop start again.
        t->loop = t->read;
    } else if (v == kLoopEnd) {
        t->nrpn_high = v;
        SsSeqReadDelta(t);
        // The count is the total number of passes. With 3, the first two loop ends lower it to 2
        // and 1 and jump back; the third lowers it to 0 and playback goes on. A count of 0 never
        // jumps.
        if (t->loop_count == 0) {
            t->loop_active = 0;
        } else if (t->loop_count > kEndlessLoop) {
            t->remaining = 0; // the loop end's own delta time is not waited for
            SsSeqLoopJump(t);
        } else if (--t->loop_count == 0) {
            t->loop_active = 0;
        } else {
            SsSeqLoopJump(t);
        }
    } else {
        // Markers come through here too: the stored 40 is what NrpnLow checks.
        t->nrpn_count++;
        t->nrpn_high = v;
        SsSeqReadDelta(t);
    }
}

void RpnLow(int32_t, int32_t, SeqTrackRecord *t, uint8_t v, uint8_t) {
    // DataEntry acts when this count is exactly 2, so the two halves may come in either order.
    t->rpn_count++;
    t->rpn_low = v;
    SsSeqReadDelta(t);
}

void RpnHigh(int32_t, int32_t, SeqTrackRecord *t, uint8_t v, uint8_t) {
    t->rpn_count++;
    t->rpn_high = v;
    SsSeqReadDelta(t);
}

void ReverbDepth(int32_t, int32_t, SeqTrackRecord *t, uint8_t v, uint8_t) {
    SsUtSetReverbDepth(v, v);
    SsSeqReadDelta(t);
}

// The program returns to the channel's own number, volume to 127 and pan to centre, for later
// notes; no voice update is made here. The reverb switch is not per channel, so turning it off
// reaches beyond this one.
void ResetControllers(int32_t, int32_t, SeqTrackRecord *t, uint8_t, uint8_t) {
    const int32_t c = t->channel & 15;
    SsUtReverbOff();
    SsVoiceSetDamper(0);
    t->channel_programs[c] = static_cast<uint8_t>(c);
    t->rpn_low = t->rpn_high = 0;
    t->channel_volumes[c] = 127;
    t->channel_pans[c] = 64;
    SsSeqReadDelta(t);
}

// ---- Tone and reverb attributes (NRPN pair, then data entry) ----------------------------

template <typename F>
void EditTone(int16_t bank, int16_t program, int16_t tone, F change) {
    // Works on a copy that is written back whole. If the tone can't be read, the change is never
    // run and the bank stays as it was.
    VagAtr a;
    if (SsUtGetVagAtr(bank, program, tone, &a) < 0)
        return;
    change(a);
    SsUtSetVagAtr(bank, program, tone, &a);
}

// Both envelope words are split, changed and packed again, so a change to one field carries the
// other eight along.
template <typename F>
void EditEnvelope(int16_t bank, int16_t program, int16_t tone, F change) {
    EditTone(bank, program, tone, [&](VagAtr &a) {
        AdsrFields f;
        SsUtSplitAdsr(a.adsr1, a.adsr2, &f);
        change(f);
        SsUtPackAdsr(&f, &a.adsr1, &a.adsr2);
    });
}

// Indexed by the NRPN low value, so the order is part of the data format. NRPN high 2, low 6, then
// data entry 10 sets the decay rate of tone 2 to 10. The last five entries ignore bank, program
// and tone and change the shared reverb settings.
const AttributeFunction kAttributes[20] = {
    [](int16_t b, int16_t p, int16_t t, uint8_t v) { EditTone(b, p, t, [v](VagAtr &a) { a.priority = v; }); },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) {
        // The mode is stored whatever its value, but only exactly 0 or 4 also flips the overall
        // reverb switch; 5 sets the tone's reverb bit and leaves the switch alone.
        EditTone(b, p, t, [v](VagAtr &a) { a.mode = v; });
        if (v == 0)
            SsUtReverbOff();
        else if (v == 4)
            SsUtReverbOn();
    },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) { EditTone(b, p, t, [v](VagAtr &a) { a.low_note = v; }); },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) { EditTone(b, p, t, [v](VagAtr &a) { a.high_note = v; }); },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) {
        // Each of the attack, sustain and release rates has two neighbouring entries, the first
        // selecting linear mode and the second exponential, so setting a rate also sets its curve.
        EditEnvelope(b, p, t, [v](AdsrFields &f) { f.attack_rate = v, f.attack_mode = 0; });
    },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) {
        EditEnvelope(b, p, t, [v](AdsrFields &f) { f.attack_rate = v, f.attack_mode = 1; });
    },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) { EditEnvelope(b, p, t, [v](AdsrFields &f) { f.decay_rate = v; }); },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) {
        EditEnvelope(b, p, t, [v](AdsrFields &f) { f.sustain_level = v; });
    },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) {
        EditEnvelope(b, p, t, [v](AdsrFields &f) { f.sustain_rate = v, f.sustain_mode = 0; });
    },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) {
        EditEnvelope(b, p, t, [v](AdsrFields &f) { f.sustain_rate = v, f.sustain_mode = 1; });
    },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) {
        EditEnvelope(b, p, t, [v](AdsrFields &f) { f.release_rate = v, f.release_mode = 0; });
    },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) {
        EditEnvelope(b, p, t, [v](AdsrFields &f) { f.release_rate = v, f.release_mode = 1; });
    },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) {
        // 1 to 63 selects increase, 64 and above decrease; 0 keeps the present direction.
        EditEnvelope(b, p, t, [v](AdsrFields &f) {
            if (v >= 64)
                f.sustain_direction = 1; // decrease
            else if (v >= 1)
                f.sustain_direction = 0;
        });
    },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) { EditTone(b, p, t, [v](VagAtr &a) { a.params[1] = v; }); },
    [](int16_t b, int16_t p, int16_t t, uint8_t v) { EditTone(b, p, t, [v](VagAtr &a) { a.params[2] = v; }); },
    [](int16_t, int16_t, int16_t, uint8_t v) { SsUtSetReverbType(v); },
    [](int16_t, int16_t, int16_t, uint8_t v) { SsUtSetReverbDepth(v, v); },
    [](int16_t, int16_t, int16_t, uint8_t v) { SsUtSetReverbFeedback(v); },
    [](int16_t, int16_t, int16_t, uint8_t v) { SsUtSetReverbDelay(v); },
    [](int16_t, int16_t, int16_t, uint8_t v) { SsUtSetReverbDelay(v); },
};

void DataEntry(int32_t, int32_t, SeqTrackRecord *t, uint8_t v, uint8_t) {
    // A pending loop count comes first. This event lies inside the loop and is met again on every
    // pass; by then the expected flag is clear, so the running count is not reloaded.
    if (t->loop_count_expected && !t->loop_active) {
        t->loop_count = v;
        t->loop_count_expected = 0;
        t->loop_active = 1;
    } else if (t->rpn_count == 2) {
        ProgAtr pa;
        if (t->rpn_high == 0 && SsUtGetProgAtr(t->bank, Program(t), &pa) == 0) {
            const int16_t tones = pa.tones > 16 ? 16 : pa.tones;
            for (int16_t tone = 0; tone < tones; tone++) {
                // The same range goes to both directions for each tone of the program: a value of
                // 12 allows 12 semitones up and down.
                EditTone(t->bank, Program(t), tone, [t, v](VagAtr &a) {
                    if (t->rpn_low == 0)
                        a.bend_down = a.bend_up = v & 127;
                });
            }
        }
        // Cleared even when nothing was edited, so another data entry needs a new pair.
        t->rpn_count = 0;
    } else if (t->nrpn_count == 2) {
        // Keeps the index inside the 20-entry table; a larger low value is dropped, but its pair
        // is still used up.
        if (t->nrpn_low < 20) {
            const int16_t tone = t->nrpn_high == kToneZeroAlias ? 0 : t->nrpn_high;
            kAttributes[t->nrpn_low](t->bank, Program(t), tone, v);
        }
        t->nrpn_count = 0;
    }
    SsSeqReadDelta(t);
}

// The SEQ event table: the four channel and meta events, the control change
// (entry 4), which hands controllers on to entries 5..16; the 20 attribute
// functions above complete it.
void ControlChange(int32_t slot, int32_t separate, SeqTrackRecord *t, uint8_t controller, uint8_t);

// Entries are called by position from SsSeqRunEvent (0..4) and ControlChange (5..16), so
// reordering them means changing both.
const EventFunction kEvents[17] = {
    [](int32_t s, int32_t p, SeqTrackRecord *t, uint8_t a, uint8_t b) { NoteOn(s, p, t, a, b); },
    ProgramChange,
    PitchBend,
    Tempo,
    ControlChange,
    Bank,
    DataEntry,
    Volume,
    Pan,
    Expression,
    Damper,
    NrpnLow,
    NrpnHigh,
    RpnLow,
    RpnHigh,
    ReverbDepth,
    ResetControllers,
};

void ControlChange(int32_t slot, int32_t separate, SeqTrackRecord *t, uint8_t controller, uint8_t) {
    // Read before the controller is looked up, so an ignored controller still consumes its value
    // byte and the track stays aligned. The chosen handler then reads only the delta time.
    const uint8_t v = SsSeqReadData(t);
    int32_t entry = -1;
    switch (controller) {
    case 0: entry = 5; break;
    case 6: entry = 6; break;
    case 7: entry = 7; break;
    case 10: entry = 8; break;
    case 11: entry = 9; break;
    case 64: entry = 10; break;
    case 98: entry = 11; break;
    case 99: entry = 12; break;
    case 100: entry = 13; break;
    case 101: entry = 14; break;
    case 91: entry = 15; break;
    case 121: entry = 16; break;
    default: break; // every other controller is ignored
    }
    if (entry < 0)
        SsSeqReadDelta(t);
    else
        kEvents[entry](slot, separate, t, v, 0);
}

} // namespace

// The status comes without its channel, which the handlers take from the track record. Only a
// note-on uses the second byte; the other events read their remaining data themselves.
extern "C" void SsSeqRunEvent(int32_t slot, int32_t separate, SeqTrackRecord *t, uint8_t status, uint8_t first,
                              uint8_t second) {
    switch (status) {
    case 0x90: kEvents[0](slot, separate, t, first, second); break;
    case 0xC0: kEvents[1](slot, separate, t, first, 0); break;
    case 0xE0: kEvents[2](slot, separate, t, first, 0); break;
    case 0xFF: kEvents[3](slot, separate, t, first, 0); break;
    case 0xB0: kEvents[4](slot, separate, t, first, 0); break;
    case 0x80:
    case 0xA0: // not expected in SEQ data: the second data byte and the delta time
        SsSeqReadData(t);
        SsSeqReadDelta(t);
        break;
    default: // 0xD0 (one data byte), or data before any status
        SsSeqReadDelta(t);
        break;
    }
}
