// SEQ music for tests (see seq_builder.h).
#include "seq_builder.h"

namespace kvseq {

Seq::Seq(uint32_t resolution, uint32_t tempo_us, uint32_t first_delta, uint8_t magic0, uint8_t version) {
    bytes = {magic0, 'Q', 'E', 'S', 0, 0, 0, version,
             static_cast<uint8_t>(resolution >> 8), static_cast<uint8_t>(resolution),
             static_cast<uint8_t>(tempo_us >> 16), static_cast<uint8_t>(tempo_us >> 8), static_cast<uint8_t>(tempo_us),
             4, 2};
    Delta(first_delta);
}

Seq &Seq::Delta(uint32_t ticks) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(ticks & 0x7F);
        ticks >>= 7;
    } while (ticks);
    while (n > 1)
        bytes.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    bytes.push_back(groups[0]);
    return *this;
}

Seq &Seq::Byte(uint8_t b) {
    bytes.push_back(b);
    return *this;
}

Seq &Seq::Note(int channel, int note, int velocity, uint32_t delta) {
    return Byte(static_cast<uint8_t>(0x90 | channel)).Running(note, velocity, delta);
}

Seq &Seq::Running(int a, int b, uint32_t delta) {
    return Byte(static_cast<uint8_t>(a)).Byte(static_cast<uint8_t>(b)).Delta(delta);
}

Seq &Seq::Control(int channel, int controller, int value, uint32_t delta) {
    return Byte(static_cast<uint8_t>(0xB0 | channel)).Running(controller, value, delta);
}

Seq &Seq::Program(int channel, int program, uint32_t delta) {
    return Byte(static_cast<uint8_t>(0xC0 | channel)).Byte(static_cast<uint8_t>(program)).Delta(delta);
}

Seq &Seq::Bend(int channel, int value, uint32_t delta) {
    return Byte(static_cast<uint8_t>(0xE0 | channel)).Running(0, value, delta);
}

Seq &Seq::Tempo(uint32_t us, uint32_t delta) {
    return Byte(0xFF).Byte(0x51).Byte(static_cast<uint8_t>(us >> 16)).Byte(static_cast<uint8_t>(us >> 8))
        .Byte(static_cast<uint8_t>(us)).Delta(delta);
}

Seq &Seq::LoopStart(int channel, int count) {
    return Control(channel, 99, 20, 0).DataEntry(channel, count, 0);
}

Seq &Seq::LoopEnd(int channel, uint32_t delta) {
    return Control(channel, 99, 30, delta);
}

Seq &Seq::Marker(int channel, int value, uint32_t delta) {
    return Control(channel, 99, 40, 0).Control(channel, 98, value, delta);
}

Seq &Seq::Nrpn(int channel, int high, int low) {
    return Control(channel, 99, high, 0).Control(channel, 98, low, 0);
}

Seq &Seq::Rpn(int channel, int high, int low) {
    return Control(channel, 101, high, 0).Control(channel, 100, low, 0);
}

Seq &Seq::DataEntry(int channel, int value, uint32_t delta) {
    return Control(channel, 6, value, delta);
}

Seq &Seq::End() {
    return Byte(0xFF).Byte(0x2F);
}

} // namespace kvseq
