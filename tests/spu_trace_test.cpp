// The sound processor's trace switches (NUBO_SPU_REG_TRACE and
// NUBO_SPU_KEY_TRACE are set for this executable): one line per register
// write below 0x1A0 and one per key-on, on standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nubo/nubo_spu.h"

namespace {

TEST(SpuTrace, RegisterWritesAndKeyOnsAreTraced) {
    Nubo_SpuInit();
    testing::internal::CaptureStderr();
    Nubo_SpuWrite(3 * 16 + SPU_VOICE_START, 0x0200);
    Nubo_SpuWrite(3 * 16 + SPU_VOICE_PITCH, 0x1000);
    Nubo_SpuWrite(3 * 16 + SPU_VOICE_VOL_L, 0x7FFF); // traced raw, as a signed number
    Nubo_SpuWrite(SPU_CONTROL, 0xC000);              // 0x1A0 and above: not traced
    Nubo_SpuWrite(SPU_KEY_ON_LO, 1 << 3);
    std::vector<int16_t> out(2);
    SpuMix(out.data(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("NUBO-SPU reg frame="), std::string::npos) << err;
    EXPECT_NE(err.find(" off=036 val=0200\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" off=188 val=0008\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("off=1aa"), std::string::npos) << err;
    EXPECT_NE(err.find("NUBO-SPU key-on voice=3 addr=512 repeat=0 pitch=4096 left=32767 right=0 adsr1=0 adsr2=0\n"),
              std::string::npos)
        << err;
}

} // namespace
