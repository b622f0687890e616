// Sound banks from the fuzzer: the bytes are opened as a bank header and
// sent as its body through the sized calls (what the game's loaders use),
// then every program and tone is keyed on through the utility and the
// sequence paths, edited, retuned, bent and keyed off, with flushes and a
// little mixing between, on the audio clock.
//
// Input: u8 note, i8 fine, u8 flags, u16 header length, u32 address, the
// header, then the body (the rest).
//   flags bit 0: mono; bit 1: reserve 4 voices; bit 2: damper offset 2.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "fuzz_util.h"
#include "nubo/host_audio.h"
#include "sdk/libsnd.h"
#include "sdk/libsnd_internal.h"
#include "sdk/libspu.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kvfuzz::QuietLog();
    setenv("NUBO_AUDIO_CLOCK", "video", 1);
    setenv("NUBO_SPU_TIMING", "instant", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = Nubo_AudioInit() == 0;
    if (!started) abort();
    kvfuzz::Reader in(data, size);
    const int16_t note = in.u8() & 0x7F;
    const int16_t fine = static_cast<int8_t>(in.u8());
    const uint8_t flags = in.u8();
    const size_t header_length = in.u16();
    const uint32_t address = in.u32();
    std::vector<uint8_t> header = in.bytes(header_length);
    const std::vector<uint8_t> body = in.rest();

    SpuInit();
    SsVoiceStart(24);
    if (flags & 1) SsSetMono();
    if (flags & 2) SsSetReservedVoice(4);
    SsVoiceSetDamper(flags & 4 ? 2 : 0);
    const int16_t slot = SsVabOpenHeadSized(header.data(), static_cast<uint32_t>(header.size()), -1, address);
    if (slot < 0) return 0;
    if (SsVabTransBodySized(body.data(), static_cast<uint32_t>(body.size()), slot) != slot) return 0;
    SsVabTransCompleted(1);

    int32_t calls = 0;
    for (int16_t program = 0; program < 128; program++) {
        ProgAtr pa;
        if (SsUtGetProgAtr(slot, program, &pa) < 0) continue;
        for (int16_t tone = 0; tone < 16; tone++) {
            const int16_t v = SsUtKeyOn(slot, program, tone, note, fine, 127, tone * 8);
            SsUtKeyOnV(static_cast<int16_t>(tone + 8), slot, program, tone, note, fine, tone * 8, 100);
            VagAtr a;
            if (SsUtGetVagAtr(slot, program, tone, &a) == 0) {
                a.centre = static_cast<uint8_t>(a.centre + 1);
                SsUtSetVagAtr(slot, program, tone, &a);
            }
            if (v >= 0) {
                SsUtChangePitch(v, slot, program, note, 0, static_cast<int16_t>(note + tone), fine);
                SsUtSetVVol(v, static_cast<int16_t>(-tone), 64);
            }
            if (++calls % 16 == 0) SsVoiceFlush();
        }
        int16_t channels[16];
        for (int16_t &c : channels) c = static_cast<int16_t>(program);
        const SeqNote n = {1, slot, program, note, 100, 64, static_cast<int16_t>(program & 15), 127, 127, 90};
        SsVoiceSeqKeyOn(&n);
        SsVoicePitchBend(1, slot, program, program);
        SsVoiceChannelUpdate(1, slot, program, program, static_cast<int16_t>(127 - program), 127, 127);
        SsVoiceSeqSetVolume(1, slot, channels, 100, 127);
        SsVoiceSeqKeyOffNote(1, slot, program, note);
        SsVoiceFlush();
    }
    Nubo_AudioMixStep(64);
    SsVoiceSeqKeyOffAll(1);
    SsUtAllKeyOff(0);
    SsVoiceFlush();
    SsVabClose(slot);
    return 0;
}
