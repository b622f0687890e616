// Two copies of the game's link battle over loopback while a busy machine
// starves them: the test stops a copy again and again for a few to some tens
// of milliseconds (SIGSTOP, then SIGCONT), as a scheduler with every core
// taken does, while the two run the settings exchange many times in a row
// (tests/link_game_driver.cpp is each copy). Every exchange ends on both
// copies with the same settings: no byte of the port and no turn of its
// handshake lines is lost or comes out of order, so neither copy waits for
// the other for ever nor ends in a link error.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

namespace {

// The driver's own lines of its output (see link_battle_two_process_test.cpp).
std::vector<std::string> DriverLines(const std::string &out) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind("exchange:", 0) == 0 || line.rfind("entries", 0) == 0 || line.rfind("link bytes:", 0) == 0)
            lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// Stops one of the running copies (or both) for 1 to `longest_ms`
// milliseconds, again and again, with 0 to 20 ms between the stops, until
// `stop` is set; a fixed seed makes each run's pattern the same.
void Starve(const std::vector<pid_t> &pids, int longest_ms, unsigned seed, const std::atomic<bool> &stop) {
    std::mt19937 rng(seed);
    while (!stop.load()) {
        const unsigned pick = rng() % 5; // 0, 1: one copy; 2: both; 3, 4: one copy
        std::vector<pid_t> stopped;
        if (pick == 2)
            stopped = pids;
        else
            stopped.push_back(pids[pick % 2]);
        for (const pid_t pid : stopped) kill(pid, SIGSTOP);
        usleep((useconds_t)(1000 + rng() % (unsigned)(longest_ms * 1000)));
        for (const pid_t pid : stopped) kill(pid, SIGCONT);
        usleep((useconds_t)(rng() % 20000));
    }
}

// Both copies' outputs after `times` settings exchanges, run while the
// machine starves them.
struct Exchanges {
    kvtest::RunResult host, join;
};

Exchanges RunStarved(int times, int longest_stop_ms, unsigned seed, int port_offset) {
    kvtest::TempDir home[2] = {kvtest::TempDir{"kv-host"}, kvtest::TempDir{"kv-join"}};
    const std::string port = std::to_string(25000 + 8 * (int)(getpid() % 500) + port_offset);
    EXPECT_TRUE(kvtest::WriteFile(home[0].file("korvane.toml"), "[link]\nmode = \"host\"\nport = " + port + "\n"));
    EXPECT_TRUE(kvtest::WriteFile(home[1].file("korvane.toml"),
                                  "[link]\nmode = \"join\"\naddress = \"127.0.0.1\"\nport = " + port + "\n"));
    const std::string driver = KV_LINK_GAME_DRIVER;
    const std::string count = std::to_string(times);
    // The copy that becomes side 0 comes to each exchange later, while the
    // other already writes its first block.
    const std::vector<std::string> args[2] = {{"exchange", "1", "100", count}, {"exchange", "0", "700", count}};
    kvtest::Spawned copies[2];
    for (int k = 0; k < 2; ++k)
        copies[k] = kvtest::Spawn(driver, args[k],
                                  {"KV7_LINK", "KV7_LINK_DELAY", "NUBO_HEADLESS=1", "NUBO_AUDIO_CLOCK=wall",
                                   "NUBO_HEADLESS_PACED=1", "KV7_CONFIG_HOME=" + home[k].path},
                                  home[k].file("out.txt"), home[k].file("err.txt"));
    std::atomic<bool> stop{false};
    std::thread starver(Starve, std::vector<pid_t>{copies[0].pid, copies[1].pid}, longest_stop_ms, seed,
                        std::cref(stop));
    // Each copy gives up by its own deadline, two minutes an exchange; this
    // bound only catches a copy that no longer ends at all.
    Exchanges r;
    r.host = kvtest::Reap(copies[0], 600000);
    stop.store(true);
    r.join = kvtest::Reap(copies[1], 600000);
    starver.join();
    return r;
}

TEST(LinkStarved, SettingsExchangesGoThroughWhileTheCopiesAreStarved) {
    constexpr int kTimes = 20;
    // Bytes of an exchange: side 1 writes 50 (entries, names, rows, colours
    // and emblems, course, direction, laps), side 0 writes 42.
    constexpr int kSideOneBytes = 50, kSideZeroBytes = 42;
    const Exchanges r = RunStarved(kTimes, 40, 1, 0);
    EXPECT_EQ(r.host.status, 0) << r.host.out << r.host.err;
    EXPECT_EQ(r.join.status, 0) << r.join.out << r.join.err;
    const std::vector<std::string> host = DriverLines(r.host.out), join = DriverLines(r.join.out);
    ASSERT_EQ(host.size(), 2u * kTimes + 1) << r.host.out << r.host.err;
    ASSERT_EQ(join.size(), 2u * kTimes + 1) << r.join.out << r.join.err;
    for (int i = 0; i < kTimes; ++i) {
        EXPECT_EQ(host[2 * i], "exchange: side 1, job 1.35, load script 10, next job 282") << i;
        EXPECT_EQ(join[2 * i], "exchange: side 0, job 1.35, load script 10, next job 282") << i;
        EXPECT_EQ(host[2 * i + 1], join[2 * i + 1]) << i;
    }
    // Each byte crossed once, into a read that took it: a byte that the
    // other port threw away would have been sent again.
    const std::string host_bytes = "link bytes: sent " + std::to_string(kTimes * kSideOneBytes) + ", received " +
                                   std::to_string(kTimes * kSideZeroBytes);
    const std::string join_bytes = "link bytes: sent " + std::to_string(kTimes * kSideZeroBytes) + ", received " +
                                   std::to_string(kTimes * kSideOneBytes);
    EXPECT_EQ(host.back(), host_bytes);
    EXPECT_EQ(join.back(), join_bytes);
}

// SIGTERM ends a copy that waits at the settings exchange for a partner who
// stays linked but never comes: the port's wait lets the signal in, and the
// copy ends in order (status 0) long before the wait's own bound.
TEST(LinkStarved, SigtermEndsACopyWaitingAtTheExchange) {
    kvtest::TempDir home[2] = {kvtest::TempDir{"kv-host"}, kvtest::TempDir{"kv-join"}};
    const std::string port = std::to_string(25000 + 8 * (int)(getpid() % 500) + 5);
    EXPECT_TRUE(kvtest::WriteFile(home[0].file("korvane.toml"), "[link]\nmode = \"host\"\nport = " + port + "\n"));
    EXPECT_TRUE(kvtest::WriteFile(home[1].file("korvane.toml"),
                                  "[link]\nmode = \"join\"\naddress = \"127.0.0.1\"\nport = " + port + "\n"));
    const std::vector<std::string> args[2] = {{"exchange", "1"}, {"idle", "60000"}};
    kvtest::Spawned copies[2];
    for (int k = 0; k < 2; ++k)
        copies[k] = kvtest::Spawn(KV_LINK_GAME_DRIVER, args[k],
                                  {"KV7_LINK", "KV7_LINK_DELAY", "NUBO_HEADLESS=1", "NUBO_AUDIO_CLOCK=wall",
                                   "NUBO_HEADLESS_PACED=1", "KV7_CONFIG_HOME=" + home[k].path},
                                  home[k].file("out.txt"), home[k].file("err.txt"));
    // The exchange has begun and waits for the first block to be read.
    bool waiting = false;
    for (int i = 0; i < 60000 && !waiting; i += 10) {
        waiting = kvtest::ReadFile(copies[0].err_path).find("waiting for the other console") != std::string::npos;
        usleep(10000);
    }
    EXPECT_TRUE(waiting) << kvtest::ReadFile(copies[0].err_path);
    usleep(1000000);
    kill(copies[0].pid, SIGTERM);
    const auto sent = std::chrono::steady_clock::now();
    const kvtest::RunResult r = kvtest::Reap(copies[0], 30000);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    printf("SIGTERM in the exchange's wait ended the copy in %.2f s\n", took);
    kill(copies[1].pid, SIGKILL);
    kvtest::Reap(copies[1], 10000);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("exchange:"), std::string::npos) << "ended by the signal, not by the exchange\n" << r.out;
    // Inside the try, whose own bound is ten seconds of waiting.
    EXPECT_LT(took, 8.0);
}

} // namespace
