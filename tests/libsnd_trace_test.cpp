// The voice manager's flush as the sound processor's trace switches show it
// (NUBO_SPU_REG_TRACE and NUBO_SPU_KEY_TRACE are set for this executable):
// a voice's registers in their order, then key-off, key-on, reverb and
// noise voices, and the key-on with the voice's values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "sdk/libsnd.h"
#include "sdk/libsnd_internal.h"
#include "sdk/libspu.h"
#include "vab_builder.h"

namespace {

// The "off=..." of every register trace line, in order.
std::vector<std::string> Offsets(const std::string &trace) {
    std::vector<std::string> out;
    for (size_t at = trace.find(" off="); at != std::string::npos; at = trace.find(" off=", at + 1))
        out.push_back(trace.substr(at + 5, 3));
    return out;
}

TEST(LibSndTrace, FlushWritesInItsOrder) {
    ASSERT_EQ(Nubo_AudioInit(), 0);
    SpuInit();
    SsVoiceStart(24);
    kvvab::Bank b;
    kvvab::Tone t;
    t.mode = 4;
    t.adsr1 = 0x00BF;
    t.adsr2 = 0x1FC5;
    b.programs = {kvvab::Program{127, 64, {t}, -1}};
    b.waveforms = {kvvab::LoopingWave(2, 3)};
    std::vector<uint8_t> header;
    ASSERT_EQ(kvvab::LoadBank(b, header, 0, 0x2000), 0);
    ASSERT_EQ(SsUtKeyOnV(1, 0, 0, 0, 72, 0, 127, 127), 1);

    testing::internal::CaptureStderr();
    SsVoiceFlush();
    Nubo_AudioMixStep(1);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::vector<std::string> expected = {"010", "012", "014", "016", "018", "01a", "18c", "18e",
                                               "188", "18a", "198", "19a", "194", "196"};
    EXPECT_EQ(Offsets(err), expected) << err;
    EXPECT_NE(err.find(" off=014 val=2000\n"), std::string::npos) << err; // pitch 8192
    EXPECT_NE(err.find(" off=188 val=0002\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" off=198 val=0002\n"), std::string::npos) << err;
    EXPECT_NE(err.find("NUBO-SPU key-on voice=1 addr=1024 repeat=0 pitch=8192 left=16383 right=16383 "
                       "adsr1=191 adsr2=8133\n"),
              std::string::npos)
        << err;
}

} // namespace
