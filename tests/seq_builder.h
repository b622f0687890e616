// SEQ music for tests: the header (magic, version, resolution, tempo, time
// signature) and the first delta time, then events each followed by its
// delta time in file ticks: notes, running status, controllers, program
// changes, pitch bends, tempo changes, the NRPN loops and markers, RPN and
// NRPN pairs with their data entries, and the end of the track.
#pragma once

#include <stdint.h>

#include <vector>

namespace kvseq {

struct Seq {
    std::vector<uint8_t> bytes;

    explicit Seq(uint32_t resolution = 480, uint32_t tempo_us = 500000, uint32_t first_delta = 0,
                 uint8_t magic0 = 'p', uint8_t version = 1);
    // A variable-length number: 7 bits a byte, high groups first.
    Seq &Delta(uint32_t ticks);
    Seq &Byte(uint8_t b);
    Seq &Note(int channel, int note, int velocity, uint32_t delta);
    // Two data bytes under the running status.
    Seq &Running(int a, int b, uint32_t delta);
    Seq &Control(int channel, int controller, int value, uint32_t delta);
    Seq &Program(int channel, int program, uint32_t delta);
    Seq &Bend(int channel, int value, uint32_t delta);
    Seq &Tempo(uint32_t us, uint32_t delta);
    // NRPN high 20 and a data entry of the count (deltas 0).
    Seq &LoopStart(int channel, int count);
    // NRPN high 30.
    Seq &LoopEnd(int channel, uint32_t delta);
    // NRPN high 40, then NRPN low = value.
    Seq &Marker(int channel, int value, uint32_t delta);
    // An NRPN (99 high, 98 low) or RPN (101, 100) pair, deltas 0.
    Seq &Nrpn(int channel, int high, int low);
    Seq &Rpn(int channel, int high, int low);
    Seq &DataEntry(int channel, int value, uint32_t delta);
    Seq &End();
};

} // namespace kvseq
