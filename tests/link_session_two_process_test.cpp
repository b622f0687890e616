// Two copies of the game race each other over the link cable on loopback
// TCP: each opens the race session and runs a minimal race frame
// (tests/link_game_driver.cpp "race"); both simulate the same pairs of
// control records step by step. A copy whose partner never starts the race
// and then goes away, or leaves during the start, ends in "LINK ERROR!".
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>

#include "test_util.h"

namespace {

struct Pair {
    kvtest::RunResult host, join;
};

// The driver's "race:" line (the graphics and CD libraries print lines of their own).
std::string RaceLine(const std::string &out) {
    const size_t at = out.find("race: ");
    if (at == std::string::npos) return "";
    return out.substr(at, out.find('\n', at) - at);
}

Pair RunPair(const std::vector<std::string> &host_args, const std::vector<std::string> &join_args, int port_offset) {
    kvtest::TempDir host_home{"kv-host"}, join_home{"kv-join"};
    const int port = 30000 + 3 * (int)(getpid() % 600) + port_offset; // below the ephemeral range
    const std::string p = std::to_string(port);
    EXPECT_TRUE(kvtest::WriteFile(host_home.file("korvane.toml"), "[link]\nmode = \"host\"\nport = " + p + "\n"));
    EXPECT_TRUE(kvtest::WriteFile(join_home.file("korvane.toml"),
                                  "[link]\nmode = \"join\"\naddress = \"127.0.0.1\"\nport = " + p + "\n"));
    auto env = [](const std::string &home) {
        return std::vector<std::string>{"KV7_LINK", "KV7_LINK_DELAY", "NUBO_HEADLESS=1", "NUBO_AUDIO_CLOCK=wall",
                                        "NUBO_HEADLESS_PACED=1", "KV7_CONFIG_HOME=" + home};
    };
    Pair r;
    const std::string driver = KV_LINK_GAME_DRIVER;
    std::thread a([&] { r.host = kvtest::Run(driver, host_args, env(host_home.path), 180000); });
    std::thread b([&] { r.join = kvtest::Run(driver, join_args, env(join_home.path), 180000); });
    a.join();
    b.join();
    return r;
}

TEST(LinkSessionTwoCopies, BothSimulateTheSamePairs) {
    const Pair r = RunPair({"race", "1", "300"}, {"race", "0", "300"}, 0);
    EXPECT_EQ(r.host.status, 0) << r.host.out << r.host.err;
    EXPECT_EQ(r.join.status, 0) << r.join.out << r.join.err;
    const std::string host = RaceLine(r.host.out), join = RaceLine(r.join.out);
    ASSERT_EQ(host.rfind("race: side 1, steps 300, pairs ", 0), 0u) << r.host.out << r.host.err;
    ASSERT_EQ(join.rfind("race: side 0, steps 300, pairs ", 0), 0u) << r.join.out << r.join.err;
    EXPECT_EQ(host.substr(13), join.substr(13));
    EXPECT_EQ(host.substr(host.size() - 8), "job 1.26");
}

TEST(LinkSessionTwoCopies, APartnerThatNeverRacesAndLeavesEndsInLinkError) {
    // The partner answers but never races, then leaves: the start
    // handshake's wait ends then.
    const Pair r = RunPair({"race", "1", "150"}, {"gone", "6000"}, 1);
    EXPECT_EQ(r.join.status, 0) << r.join.out << r.join.err;
    EXPECT_EQ(r.host.status, 1) << r.host.out << r.host.err;
    EXPECT_EQ(RaceLine(r.host.out), "race: side 1, steps 0, pairs 0000000000000000, job 1.44") << r.host.err;
}

TEST(LinkSessionTwoCopies, APartnerThatLeavesAtTheRaceStartEndsInLinkErrorAtOnce) {
    // The partner leaves while this copy's start handshake waits for it
    // (well within the handshake's bound): the lines the port drops then are
    // no answer, and the battle ends at the start rather than after the race
    // frames' wait for a first packet (the driver's own bound runs out first).
    const Pair r = RunPair({"race", "1", "150"}, {"gone", "1500"}, 2);
    EXPECT_EQ(r.join.status, 0) << r.join.out << r.join.err;
    EXPECT_EQ(r.host.status, 1) << r.host.out << r.host.err;
    EXPECT_EQ(RaceLine(r.host.out), "race: side 1, steps 0, pairs 0000000000000000, job 1.44") << r.host.err;
    EXPECT_EQ(r.host.err.find("sent nothing since the race start"), std::string::npos) << r.host.err;
}

} // namespace
