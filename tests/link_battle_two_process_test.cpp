// Two copies of the game joined by the link cable over loopback TCP: they meet
// in the lobby, become side 1 and side 0, and exchange the race settings; a
// copy whose partner never takes part, or sends a course that does not exist,
// ends in "LINK ERROR!" with its own settings unchanged (tests/link_game_driver.cpp
// is each copy).
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "test_util.h"

namespace {

struct Pair {
    kvtest::RunResult host, join;
};

// The driver's own lines of its output (the graphics library prints a line of
// its own at each reset, the CD library one for the music stream that the
// test disc does not hold).
std::string Results(const std::string &out) {
    std::string kept;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        if (line.rfind("ResetGraph:", 0) != 0 && line.rfind("\\Q9.STR;1: not found", 0) != 0) kept += line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return kept;
}

// Runs the driver twice, one copy hosting and one joining, with the roles' arguments
// (and the link's delay each way, in milliseconds, when one is given).
Pair RunPair(const std::vector<std::string> &host_args, const std::vector<std::string> &join_args, int port_offset,
             int delay_ms = 0) {
    kvtest::TempDir host_home{"kv-host"}, join_home{"kv-join"};
    const int port = 32000 + 3 * (int)(getpid() % 250) + port_offset; // below the ephemeral range (32768)
    const std::string p = std::to_string(port);
    EXPECT_TRUE(kvtest::WriteFile(host_home.file("korvane.toml"), "[link]\nmode = \"host\"\nport = " + p + "\n"));
    EXPECT_TRUE(kvtest::WriteFile(join_home.file("korvane.toml"),
                                  "[link]\nmode = \"join\"\naddress = \"127.0.0.1\"\nport = " + p + "\n"));
    const std::string delay = delay_ms > 0 ? "KV7_LINK_DELAY=" + std::to_string(delay_ms) : "KV7_LINK_DELAY";
    auto env = [&delay](const std::string &home) {
        return std::vector<std::string>{"KV7_LINK", delay, "NUBO_HEADLESS=1", "NUBO_AUDIO_CLOCK=wall",
                                        "NUBO_HEADLESS_PACED=1", "KV7_CONFIG_HOME=" + home};
    };
    Pair r;
    const std::string driver = KV_LINK_GAME_DRIVER;
    // Each copy ends by its own deadlines, some 135 seconds after its start;
    // the start itself takes a while on a loaded machine.
    std::thread a([&] { r.host = kvtest::Run(driver, host_args, env(host_home.path), 180000); });
    std::thread b([&] { r.join = kvtest::Run(driver, join_args, env(join_home.path), 180000); });
    a.join();
    b.join();
    r.host.out = Results(r.host.out);
    r.join.out = Results(r.join.out);
    return r;
}

// Both copies hold the same settings: side 1's course and laps, each side's players.
constexpr const char *kBoth = "entries 1 1 1 255; names HOST PLAYER 2 JOIN PLAYER 4; "
                              "rows 1 2 17 0 3 0 0 1 2 3 39 1 0 1 5 0; choices 0/1 16/26 1/2 0/0; "
                              "course 7 reverse 1 laps 10\n";

// The hosting copy became side 1 and the joining one side 0, and both
// exchanged the settings and hold the same.
void ExpectHostSideOneJoinSideZero(const Pair &r) {
    EXPECT_EQ(r.host.status, 0) << r.host.out << r.host.err;
    EXPECT_EQ(r.join.status, 0) << r.join.out << r.join.err;
    EXPECT_EQ(r.host.out, std::string("lobby: side 1, job 1.35\n"
                                      "exchange: side 1, job 1.35, load script 10, next job 282\n") +
                              kBoth);
    EXPECT_EQ(r.join.out, std::string("lobby: side 0, job 1.35\n"
                                      "exchange: side 0, job 1.35, load script 10, next job 282\n") +
                              kBoth);
}

TEST(LinkBattleTwoCopies, TheyMeetInTheLobbyAndExchangeTheSettings) {
    const Pair r = RunPair({"first"}, {"second"}, 0);
    ExpectHostSideOneJoinSideZero(r);
}

// Both copies enter the lobby in the same moment, over a link slow enough
// that each calls before the other's call reaches it: both first take side 1.
// The joining copy gives way and becomes side 0, so that the exchange finds
// one writer and one reader (two sides 1 both wrote first and waited for
// each other until the run's limit).
TEST(LinkBattleTwoCopies, CallsThatCrossStillMakeOneSideOneAndOneSideZero) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Far enough ahead for both copies' start on a loaded machine.
    const long long at_ms = (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000 + 10000;
    const Pair r = RunPair({"together", std::to_string(at_ms)}, {"together", std::to_string(at_ms)}, 5, 1500);
    ExpectHostSideOneJoinSideZero(r);
    EXPECT_NE(r.join.err.find("the calls crossed"), std::string::npos) << r.join.err;
}

TEST(LinkBattleTwoCopies, APartnerThatNeverExchangesEndsInLinkError) {
    const Pair r = RunPair({"exchange", "1"}, {"idle", "4000"}, 1);
    EXPECT_EQ(r.join.status, 0) << r.join.out << r.join.err;
    EXPECT_EQ(r.host.status, 1) << r.host.out << r.host.err;
    EXPECT_EQ(r.host.out, "exchange: side 1, job 1.44, load script 0, next job 0\n"
                          "entries 0 0 0 0; names HOST PLAYER 2 NOBODY NOBODY; rows 1 2 17 0 3 0 0 1 0 0 0 0 0 0 0 0; "
                          "choices 0/1 16/26 0/0 0/0; course 7 reverse 1 laps 10\n");
    // How many bytes the port took before it gave up depends on when the idle
    // copy's answer line arrived; none of them reached anybody.
    EXPECT_NE(r.host.err.find("the entry states of side 1 went out short ("), std::string::npos) << r.host.err;
}

// One copy comes to the settings exchange more than a second after the other
// (as when it runs behind the console's pace), either side: the other waits
// for it, and both end with the same settings.
TEST(LinkBattleTwoCopies, ACopyThatComesLateToTheExchangeIsWaitedFor) {
    for (const int late_side : {0, 1}) {
        SCOPED_TRACE(late_side);
        const Pair r = late_side == 0 ? RunPair({"exchange", "1"}, {"exchange", "0", "1200"}, 3 + late_side)
                                      : RunPair({"exchange", "1", "1200"}, {"exchange", "0"}, 3 + late_side);
        EXPECT_EQ(r.host.status, 0) << r.host.out << r.host.err;
        EXPECT_EQ(r.join.status, 0) << r.join.out << r.join.err;
        EXPECT_EQ(r.host.out.substr(0, r.host.out.find('\n')),
                  "exchange: side 1, job 1.35, load script 10, next job 282");
        EXPECT_EQ(r.join.out.substr(0, r.join.out.find('\n')),
                  "exchange: side 0, job 1.35, load script 10, next job 282");
        EXPECT_EQ(r.host.out.substr(r.host.out.find('\n')), r.join.out.substr(r.join.out.find('\n')));
    }
}

TEST(LinkBattleTwoCopies, ACourseThatDoesNotExistEndsBothInLinkError) {
    const Pair r = RunPair({"first", "course", "40"}, {"second"}, 2);
    EXPECT_EQ(r.host.status, 1) << r.host.out << r.host.err;
    EXPECT_EQ(r.join.status, 1) << r.join.out << r.join.err;
    EXPECT_EQ(r.join.out, "lobby: side 0, job 1.35\n"
                          "exchange: side 0, job 1.44, load script 8, next job 0\n"
                          "entries 1 0 1 255; names NOBODY NOBODY JOIN PLAYER 4; rows 0 0 0 0 0 0 0 0 2 3 39 1 0 1 5 0; "
                          "choices 0/0 0/0 1/2 0/0; course 3 reverse 0 laps 3\n");
    EXPECT_NE(r.join.err.find("refused the other console's course: course 40 (0-7 allowed); the battle stops"),
              std::string::npos)
        << r.join.err;
    // The first copy's next block finds nobody reading.
    EXPECT_NE(r.host.out.find("exchange: side 1, job 1.44"), std::string::npos) << r.host.out;
    EXPECT_NE(r.host.err.find("the course direction went out short (0 of 2 bytes)"), std::string::npos) << r.host.err;
}

} // namespace
