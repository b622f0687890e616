// Two copies of the runtime, each with its own preferences folder, move a
// chunked transfer through their serial ports over a loopback link.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>

#include "test_util.h"

namespace {

void Transfer(const char *receive_mode, int port_offset) {
    kvtest::TempDir host_home{"kv-host"}, join_home{"kv-join"};
    const int port = 29500 + (int)(getpid() % 2500) + port_offset; // below the ephemeral range
    const std::string p = std::to_string(port);
    ASSERT_TRUE(kvtest::WriteFile(host_home.file("korvane.toml"), "[link]\nmode = \"host\"\nport = " + p + "\n"));
    ASSERT_TRUE(kvtest::WriteFile(join_home.file("korvane.toml"),
                                  "[link]\nmode = \"join\"\naddress = \"127.0.0.1\"\nport = " + p + "\n"));
    const std::string driver = KV_LINK_DRIVER;
    const std::vector<std::string> common = {"KV7_LINK", "KV7_LINK_DELAY", "NUBO_AUDIO_CLOCK", "NUBO_HEADLESS"};
    auto env = [&](const std::string &home) {
        std::vector<std::string> e = common;
        e.push_back("KV7_CONFIG_HOME=" + home);
        return e;
    };
    kvtest::RunResult sender, receiver;
    std::thread a([&] { sender = kvtest::Run(driver, {"send", "600"}, env(host_home.path), 30000); });
    std::thread b([&] { receiver = kvtest::Run(driver, {receive_mode, "600"}, env(join_home.path), 30000); });
    a.join();
    b.join();
    EXPECT_EQ(sender.status, 0) << sender.out << sender.err;
    EXPECT_EQ(receiver.status, 0) << receiver.out << receiver.err;
    EXPECT_EQ(sender.out, "sent 600\n");
    EXPECT_EQ(receiver.out, "received 600, 0 wrong\n");
}

TEST(LinkTwoProcesses, ChunkedTransferWithReceiveInterrupts) { Transfer("receive", 0); }

// A synchronous reader loses nothing either, however late the host lets it poll.
TEST(LinkTwoProcesses, ChunkedTransferWithSynchronousReads) { Transfer("receive-sync", 1); }

} // namespace
