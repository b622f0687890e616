// The link cable over TCP against a test-side peer on the loopback addresses,
// speaking the frame format by hand. The serial port's event queue is
// replaced by a recording one.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nubo/host_os.h"
#include "nubo/libcomb.h"
#include "nubo/link_net.h"

// ---- Recording serial-port side ----

namespace {
std::mutex g_events_mutex;
std::vector<std::pair<int, std::string>> g_events;
} // namespace

void Queue(int32_t type, const void *payload, int32_t length) {
    std::lock_guard<std::mutex> lock(g_events_mutex);
    g_events.emplace_back(type, std::string((const char *)payload, payload ? (size_t)length : 0));
}
void SioEventLockInit(void) {}

namespace {

using Clock = std::chrono::steady_clock;
const std::string kIdentity = "Korvane PC 0.2.0, European PAL release, PAL video timing";

int NextPort() {
    static int port = 20000 + (int)(getpid() % 9000); // below the ephemeral range
    return ++port;
}

std::string StatusText(int32_t *status = nullptr) {
    char text[256];
    const int32_t s = Nubo_LinkGetStatusText(text, sizeof text);
    if (status) *status = s;
    return text;
}

// Waits until the status text begins with prefix; the last text on failure.
bool WaitStatus(const std::string &prefix, int timeout_ms = 3000, std::string *last = nullptr) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string text;
    do {
        text = StatusText();
        if (text.compare(0, prefix.size(), prefix) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < end);
    if (last) *last = text;
    return false;
}

bool WaitEvent(int type, std::string *payload = nullptr, int timeout_ms = 3000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        {
            std::lock_guard<std::mutex> lock(g_events_mutex);
            for (size_t i = 0; i < g_events.size(); ++i) {
                if (g_events[i].first != type) continue;
                if (payload) *payload = g_events[i].second;
                g_events.erase(g_events.begin() + (long)i);
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < end);
    return false;
}

void ClearEvents() {
    std::lock_guard<std::mutex> lock(g_events_mutex);
    g_events.clear();
}

std::string Frame(int type, const std::string &payload) {
    std::string f(1, (char)type);
    f += (char)payload.size();
    return f + payload;
}

std::string Hello(const std::string &identity, const char *magic = "KVLK", int version = 1) {
    return Frame(1, std::string(magic, 4) + (char)version + identity);
}

// The test-side peer: one TCP socket speaking the frame format.
struct Peer {
    int fd = -1;
    std::string pending;
    ~Peer() { Close(); }
    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    bool Connect(int port, bool v6 = false) {
        fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        int rc;
        if (v6) {
            sockaddr_in6 a = {};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons((uint16_t)port);
            a.sin6_addr = in6addr_loopback;
            rc = connect(fd, (sockaddr *)&a, sizeof a);
        } else {
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_port = htons((uint16_t)port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            rc = connect(fd, (sockaddr *)&a, sizeof a);
        }
        return rc == 0;
    }
    // Retries while the host is still opening its port.
    bool ConnectSoon(int port, bool v6 = false) {
        for (int i = 0; i < 200; ++i) {
            if (Connect(port, v6)) return true;
            Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool Send(const std::string &bytes) {
        return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
    }
    // Reads one frame; false on a time-out or a closed connection.
    bool Read(int *type, std::string *payload, int timeout_ms = 3000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (pending.size() >= 2 && pending.size() >= 2u + (uint8_t)pending[1]) {
                const size_t n = (uint8_t)pending[1];
                *type = (uint8_t)pending[0];
                *payload = pending.substr(2, n);
                pending.erase(0, 2 + n);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, (int)left) <= 0) return false;
            char buf[4096];
            const ssize_t got = recv(fd, buf, sizeof buf, 0);
            if (got <= 0) return false;
            pending.append(buf, (size_t)got);
        }
    }
    // Reads frames until one of the type comes.
    bool ReadType(int want, std::string *payload, int timeout_ms = 3000) {
        int type = 0;
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (!Read(&type, payload, (int)left)) return false;
            if (type == want) return true;
        }
        return false;
    }
    bool Closed(int timeout_ms = 3000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < end) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[512];
                const ssize_t got = recv(fd, buf, sizeof buf, 0);
                if (got <= 0) return true;
                pending.append(buf, (size_t)got);
            }
        }
        return false;
    }
};

bool HaveIpv6Loopback() {
    const int fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 a = {};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = bind(fd, (sockaddr *)&a, sizeof a) == 0;
    close(fd);
    return ok;
}

struct LinkNetTest : ::testing::Test {
    int port = NextPort();
    void SetUp() override {
        Nubo_LinkSetDelay(0);
        ClearEvents();
    }
    void TearDown() override { Nubo_LinkConfigure(LINK_OFF, "", LINK_DEFAULT_PORT, kIdentity.c_str()); }
    // Hosts on the port and lets the peer in with a matching hello.
    void HostAndConnect(Peer &peer, bool v6 = false) {
        ASSERT_EQ(Nubo_LinkConfigure(LINK_HOST, "", port, kIdentity.c_str()), 0);
        ASSERT_TRUE(peer.ConnectSoon(port, v6));
        std::string hello;
        ASSERT_TRUE(peer.ReadType(1, &hello));
        EXPECT_EQ(hello, std::string("KVLK\x01", 5) + kIdentity);
        ASSERT_TRUE(peer.Send(Hello(kIdentity)));
        std::string last;
        ASSERT_TRUE(WaitStatus("Connected to ", 3000, &last)) << last;
        ASSERT_TRUE(WaitEvent(SIO_NET_CONNECTED));
    }
};

TEST(LinkNetConfig, ArgumentsAndTheUnconfiguredLink) {
    char text[64];
    // Before any configuration the link is off and refuses to send.
    uint32_t rt = 9;
    int32_t sent = 9, received = 9;
    Nubo_LinkGetStats(&rt, &sent, &received);
    EXPECT_EQ(Nubo_LinkSend(LINK_MSG_RAW, "x", 1), 0);
    EXPECT_EQ(Nubo_LinkGetStatusText(text, sizeof text), LINK_STATUS_OFF);
    EXPECT_STREQ(text, "Off: no cable");
    EXPECT_EQ(Nubo_LinkConfigure(LINK_HOST, "", 0, "x"), -1);
    EXPECT_EQ(Nubo_LinkConfigure(LINK_HOST, "", 65536, "x"), -1);
    EXPECT_EQ(Nubo_LinkConfigure(3, "", 47400, "x"), -1);
    EXPECT_EQ(Nubo_LinkConfigure(LINK_JOIN, "", 47400, "x"), -1);
    EXPECT_EQ(Nubo_LinkConfigure(LINK_OFF, "", 47400, "x"), 0);
    EXPECT_EQ(Nubo_LinkGetStatusText(text, sizeof text), LINK_STATUS_OFF);
    EXPECT_STREQ(text, "Off: no cable");
    EXPECT_EQ(Nubo_LinkSend(LINK_MSG_RAW, "x", 1), 0); // not connected
    uint8_t big[256] = {};
    EXPECT_EQ(Nubo_LinkSend(LINK_MSG_RAW, big, 256), 0);
}

TEST_F(LinkNetTest, HelloPingDataAndLeaving) {
    Peer peer;
    ASSERT_EQ(Nubo_LinkConfigure(LINK_HOST, "", port, kIdentity.c_str()), 0);
    EXPECT_TRUE(WaitStatus("Waiting for the other player on port " + std::to_string(port)));
    ASSERT_TRUE(peer.ConnectSoon(port));
    std::string hello;
    ASSERT_TRUE(peer.ReadType(1, &hello));
    EXPECT_EQ(hello, std::string("KVLK\x01", 5) + kIdentity);
    // The hello arrives in pieces, one byte per read.
    for (char c : Hello(kIdentity)) {
        ASSERT_TRUE(peer.Send(std::string(1, c)));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int32_t status = 0;
    ASSERT_TRUE(WaitStatus("Connected to 127.0.0.1"));
    StatusText(&status);
    EXPECT_EQ(status, LINK_STATUS_CONNECTED);
    EXPECT_TRUE(WaitEvent(SIO_NET_CONNECTED));

    // Our ping within about a second; the pong gives the round trip.
    std::string ping;
    ASSERT_TRUE(peer.ReadType(LINK_MSG_PING, &ping, 3000));
    ASSERT_EQ(ping.size(), 8u);
    ASSERT_TRUE(peer.Send(Frame(LINK_MSG_PONG, ping)));
    uint32_t rt = 0;
    for (int i = 0; i < 300 && rt == 0; ++i) {
        Nubo_LinkGetStats(&rt, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(rt, 0u);
    EXPECT_NE(StatusText().find(", round trip "), std::string::npos) << StatusText();
    // A ping from the peer is echoed; a pong of the wrong size is ignored.
    ASSERT_TRUE(peer.Send(Frame(LINK_MSG_PONG, "short") + Frame(LINK_MSG_PING, "12345678")));
    std::string pong;
    ASSERT_TRUE(peer.ReadType(LINK_MSG_PONG, &pong));
    EXPECT_EQ(pong, "12345678");

    // Data both ways: raw bytes, line state, unknown types skipped, a short line state ignored.
    ASSERT_TRUE(peer.Send(Frame(99, "junk") + Frame(LINK_MSG_LINE_STATE, "short") + Frame(LINK_MSG_RAW, "abc") +
                          Frame(LINK_MSG_LINE_STATE, std::string(16, '\x01'))));
    std::string got;
    ASSERT_TRUE(WaitEvent(SIO_NET_RAW, &got));
    EXPECT_EQ(got, "abc");
    ASSERT_TRUE(WaitEvent(SIO_NET_LINE_STATE, &got));
    EXPECT_EQ(got, std::string(16, '\x01'));
    EXPECT_FALSE(WaitEvent(SIO_NET_LINE_STATE, &got, 100)); // the short one made no event
    EXPECT_EQ(Nubo_LinkSend(LINK_MSG_RAW, "hello", 5), 1);
    ASSERT_TRUE(peer.ReadType(LINK_MSG_RAW, &got));
    EXPECT_EQ(got, "hello");
    int32_t sent = 0, received = 0;
    Nubo_LinkGetStats(nullptr, &sent, &received);
    EXPECT_EQ(sent, 5);
    EXPECT_EQ(received, 3);

    // The same configuration again keeps the connection.
    ASSERT_EQ(Nubo_LinkConfigure(LINK_HOST, "", port, kIdentity.c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(StatusText().rfind("Connected to 127.0.0.1", 0), 0u);

    // The peer leaves: back to waiting, with the reason.
    peer.Close();
    EXPECT_TRUE(WaitStatus("127.0.0.1 left. Waiting on port " + std::to_string(port)));
    EXPECT_TRUE(WaitEvent(SIO_NET_DISCONNECTED));
    EXPECT_EQ(Nubo_LinkSend(LINK_MSG_RAW, "x", 1), 0);
}

TEST_F(LinkNetTest, HellosThatAreRefused) {
    struct Case {
        std::string hello;
        const char *refusal;
        std::string status;
    };
    const Case cases[] = {
        {Hello(kIdentity, "KVLX"), "different link protocol", "127.0.0.1 does not speak this link protocol"},
        {Hello(kIdentity, "KVLK", 2), "different link protocol", "127.0.0.1 does not speak this link protocol"},
        {Frame(1, "KVL"), "different link protocol", "127.0.0.1 does not speak this link protocol"},
        {Hello("Korvane PC 0.2.0, European PAL release, NTSC video timing"), "different game version or video timing",
         "127.0.0.1 runs a different game: Korvane PC 0.2.0, European PAL release, NTSC video timing"},
        // Bytes outside printable ASCII from the peer (control characters,
        // DEL, the 8-bit controls and other high bytes) stand as escapes.
        {Hello("Evil\x1b[2J\nline\x7F"), "different game version or video timing",
         "127.0.0.1 runs a different game: Evil\\x1B[2J\\x0Aline\\x7F"},
        {Hello("caf\xC3\xA9 \x9B" "2J\xFF\x80"), "different game version or video timing",
         "127.0.0.1 runs a different game: caf\\xC3\\xA9 \\x9B2J\\xFF\\x80"},
    };
    ASSERT_EQ(Nubo_LinkConfigure(LINK_HOST, "", port, kIdentity.c_str()), 0);
    for (const Case &c : cases) {
        Peer peer;
        ASSERT_TRUE(peer.ConnectSoon(port));
        std::string payload;
        ASSERT_TRUE(peer.ReadType(1, &payload));
        ASSERT_TRUE(peer.Send(c.hello));
        ASSERT_TRUE(peer.ReadType(LINK_MSG_REFUSAL, &payload)) << c.status;
        EXPECT_EQ(payload, c.refusal);
        EXPECT_TRUE(peer.Closed());
        std::string last;
        EXPECT_TRUE(WaitStatus(c.status, 3000, &last)) << last;
        EXPECT_FALSE(WaitEvent(SIO_NET_CONNECTED, nullptr, 10));
    }
}

TEST_F(LinkNetTest, ThirdCallerIsRefusedAndTheLinkGoesOn) {
    Peer peer;
    HostAndConnect(peer);
    Peer third;
    ASSERT_TRUE(third.Connect(port));
    std::string payload;
    ASSERT_TRUE(third.ReadType(LINK_MSG_REFUSAL, &payload));
    EXPECT_EQ(payload, "a link is already in use");
    EXPECT_TRUE(third.Closed());
    EXPECT_EQ(StatusText().rfind("Connected to 127.0.0.1", 0), 0u);
    EXPECT_EQ(Nubo_LinkSend(LINK_MSG_RAW, "ok", 2), 1);
    ASSERT_TRUE(peer.ReadType(LINK_MSG_RAW, &payload));
    EXPECT_EQ(payload, "ok");
}

TEST_F(LinkNetTest, RefusalFromThePeerAndGarbage) {
    {
        Peer peer;
        HostAndConnect(peer);
        ASSERT_TRUE(peer.Send(Frame(LINK_MSG_REFUSAL, "go away\x07")));
        EXPECT_TRUE(WaitStatus("127.0.0.1 refused the link: go away\\x07"));
        EXPECT_TRUE(WaitEvent(SIO_NET_DISCONNECTED));
        EXPECT_TRUE(peer.Closed());
    }
    // A flood of random bytes never hurts; the host takes the next caller afterwards.
    {
        Peer peer;
        ASSERT_TRUE(peer.ConnectSoon(port));
        std::string junk;
        unsigned seed = 99;
        for (int i = 0; i < 200000; ++i) {
            seed = seed * 1103515245u + 12345u;
            junk += (char)(seed >> 16);
        }
        peer.Send(junk);
        peer.Close();
    }
    // The next caller connects once the host has dropped the garbage caller:
    // two callers waiting in the listen backlog at once would make the second
    // a third party to a link in use, turned away at once.
    std::string last;
    ASSERT_TRUE(WaitStatus("127.0.0.1 does not speak this link protocol. Waiting on port", 5000, &last)) << last;
    Peer next;
    ASSERT_TRUE(next.ConnectSoon(port));
    std::string hello;
    ASSERT_TRUE(next.ReadType(1, &hello, 5000));
    ASSERT_TRUE(next.Send(Hello(kIdentity)));
    EXPECT_TRUE(WaitStatus("Connected to 127.0.0.1"));
}

TEST_F(LinkNetTest, PeerThatNeverSaysHello) {
    ASSERT_EQ(Nubo_LinkConfigure(LINK_HOST, "", port, kIdentity.c_str()), 0);
    Peer peer;
    ASSERT_TRUE(peer.ConnectSoon(port));
    std::string last;
    EXPECT_TRUE(WaitStatus("127.0.0.1 did not answer", 8000, &last)) << last;
    EXPECT_TRUE(peer.Closed());
}

TEST_F(LinkNetTest, PeerThatVanishesWhileWeSend) {
    Peer peer;
    HostAndConnect(peer);
    peer.Close();
    // Sending into a closed connection neither blocks nor ends the process.
    for (int i = 0; i < 2000; ++i) Nubo_LinkSend(LINK_MSG_RAW, "0123456789", 10);
    EXPECT_TRUE(WaitStatus("127.0.0.1 left"));
}

TEST_F(LinkNetTest, JoinOverIpv4AndIpv6) {
    struct Case {
        const char *address;
        bool v6;
    };
    for (const Case &c : {Case{"127.0.0.1", false}, Case{"::1", true}}) {
        if (c.v6 && !HaveIpv6Loopback()) continue;
        const int p = NextPort();
        const int listener = socket(c.v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        const int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_storage ss = {};
        socklen_t len;
        if (c.v6) {
            auto *a = (sockaddr_in6 *)&ss;
            a->sin6_family = AF_INET6;
            a->sin6_port = htons((uint16_t)p);
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        } else {
            auto *a = (sockaddr_in *)&ss;
            a->sin_family = AF_INET;
            a->sin_port = htons((uint16_t)p);
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        }
        ASSERT_EQ(bind(listener, (sockaddr *)&ss, len), 0);
        ASSERT_EQ(listen(listener, 2), 0);
        ASSERT_EQ(Nubo_LinkConfigure(LINK_JOIN, c.address, p, kIdentity.c_str()), 0);
        pollfd pf = {listener, POLLIN, 0};
        ASSERT_GT(poll(&pf, 1, 3000), 0);
        Peer peer;
        peer.fd = accept(listener, nullptr, nullptr);
        close(listener);
        ASSERT_GE(peer.fd, 0);
        std::string hello;
        ASSERT_TRUE(peer.ReadType(1, &hello));
        ASSERT_TRUE(peer.Send(Hello(kIdentity)));
        EXPECT_TRUE(WaitStatus(std::string("Connected to ") + c.address)) << StatusText();
        peer.Close();
        EXPECT_TRUE(WaitStatus(std::string(c.address) + " left"));
    }
}

TEST_F(LinkNetTest, HostTakesIpv6Callers) {
    if (!HaveIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    Peer peer;
    HostAndConnect(peer, true);
    EXPECT_EQ(StatusText().rfind("Connected to ::1", 0), 0u);
}

TEST_F(LinkNetTest, JoinWithNobodyThere) {
    ASSERT_EQ(Nubo_LinkConfigure(LINK_JOIN, "127.0.0.1", port, kIdentity.c_str()), 0);
    std::string last;
    EXPECT_TRUE(WaitStatus("Connecting to 127.0.0.1 port " + std::to_string(port) + " (nobody answers at that address)",
                           4000, &last))
        << last;
    int32_t status = 0;
    StatusText(&status);
    EXPECT_EQ(status, LINK_STATUS_WAITING);
}

TEST_F(LinkNetTest, DelayedMessagesLeaveInOrderAfterTheDelay) {
    Peer peer;
    HostAndConnect(peer);
    Nubo_LinkSetDelay(100);
    std::vector<Clock::time_point> queued;
    for (int i = 0; i < 3; ++i) {
        queued.push_back(Clock::now());
        ASSERT_EQ(Nubo_LinkSend(LINK_MSG_RAW, std::to_string(i).c_str(), 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int i = 0; i < 3; ++i) {
        std::string payload;
        ASSERT_TRUE(peer.ReadType(LINK_MSG_RAW, &payload));
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - queued[i]).count();
        EXPECT_EQ(payload, std::to_string(i));
        EXPECT_GE(waited, 95) << i;
    }
    Nubo_LinkSetDelay(0);
}

TEST_F(LinkNetTest, PortInUseIsReported) {
    const int blocker = socket(AF_INET6, SOCK_STREAM, 0);
    const int blocker4 = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in6 a6 = {};
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons((uint16_t)port);
    sockaddr_in a4 = {};
    a4.sin_family = AF_INET;
    a4.sin_port = htons((uint16_t)port);
    const bool bound6 = blocker >= 0 && bind(blocker, (sockaddr *)&a6, sizeof a6) == 0 && listen(blocker, 1) == 0;
    const bool bound4 = !bound6 && bind(blocker4, (sockaddr *)&a4, sizeof a4) == 0 && listen(blocker4, 1) == 0;
    ASSERT_TRUE(bound6 || bound4);
    ASSERT_EQ(Nubo_LinkConfigure(LINK_HOST, "", port, kIdentity.c_str()), 0);
    std::string last;
    EXPECT_TRUE(WaitStatus("Cannot use port " + std::to_string(port) + ": the port is in use", 3000, &last)) << last;
    int32_t status = 0;
    StatusText(&status);
    EXPECT_EQ(status, LINK_STATUS_ERROR);
    if (blocker >= 0) close(blocker);
    close(blocker4);
}

TEST(LinkNetTexts, SocketErrorsInWords) {
    struct Case {
        int error;
        const char *words;
    };
    const Case cases[] = {
        {EADDRINUSE, "the port is in use"},
        {ECONNREFUSED, "nobody answers at that address"},
        {ETIMEDOUT, "no answer"},
        {EHOSTUNREACH, "that computer cannot be reached"},
        {ENETUNREACH, "that network cannot be reached"},
        {ENETDOWN, "the network is down"},
        {EACCES, "the system does not allow it"},
        {EADDRNOTAVAIL, "that address cannot be used here"},
        {EAFNOSUPPORT, "this computer has no network of that kind"},
        // Any other error in the system's words, begun in lower case.
        {EIO, "input/output error"},
        {99999, "unknown error 99999"},
    };
    for (const Case &c : cases) {
        char text[128];
        Nubo_LinkErrorText(c.error, text, sizeof text);
        EXPECT_STREQ(text, c.words) << c.error;
    }
    char small[8];
    memset(small, 'x', sizeof small);
    Nubo_LinkErrorText(EADDRINUSE, small, sizeof small);
    EXPECT_STREQ(small, "the por");
}

TEST_F(LinkNetTest, PeerSilentAfterItsHelloIsDropped) {
    Peer peer;
    HostAndConnect(peer);
    // The peer keeps its socket open but sends nothing more, not even a pong.
    std::string last;
    EXPECT_TRUE(WaitStatus("127.0.0.1 stopped answering. Waiting on port " + std::to_string(port), 30000, &last))
        << last;
    EXPECT_TRUE(WaitEvent(SIO_NET_DISCONNECTED));
    EXPECT_TRUE(peer.Closed());
    EXPECT_EQ(Nubo_LinkSend(LINK_MSG_RAW, "x", 1), 0);
    // The next caller is taken.
    Peer next;
    ASSERT_TRUE(next.ConnectSoon(port));
    std::string hello;
    ASSERT_TRUE(next.ReadType(1, &hello, 5000));
    ASSERT_TRUE(next.Send(Hello(kIdentity)));
    EXPECT_TRUE(WaitStatus("Connected to 127.0.0.1"));
}

TEST_F(LinkNetTest, PeerHeardOnlyThroughItsPongsStays) {
    Peer peer;
    HostAndConnect(peer);
    // Longer than the link waits for a silent peer: answering its pings is
    // enough to stay linked when no game data flows (menus, a paused game).
    const auto end = Clock::now() + std::chrono::seconds(8);
    int pongs = 0;
    while (Clock::now() < end) {
        std::string ping;
        if (peer.ReadType(LINK_MSG_PING, &ping, 200)) {
            ASSERT_TRUE(peer.Send(Frame(LINK_MSG_PONG, ping)));
            ++pongs;
        }
        int32_t status = 0;
        const std::string text = StatusText(&status);
        ASSERT_EQ(status, LINK_STATUS_CONNECTED) << text;
    }
    EXPECT_GE(pongs, 2);
}

} // namespace

namespace {

std::mutex g_log_mutex;
std::vector<std::string> g_log_lines;

void CaptureLog(void *, int, SDL_LogPriority, const char *message) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log_lines.push_back(message);
}

TEST_F(LinkNetTest, StatusSetAgainLogsOnce) {
    SDL_SetLogOutputFunction(CaptureLog, nullptr);
    ASSERT_EQ(Nubo_LinkConfigure(LINK_HOST, "", port, kIdentity.c_str()), 0);
    const std::string waiting = "Waiting for the other player on port " + std::to_string(port);
    EXPECT_TRUE(WaitStatus(waiting));
    // The thread sets the same text again on every pass while it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
    int lines = 0;
    std::lock_guard<std::mutex> lock(g_log_mutex);
    for (const std::string &l : g_log_lines) lines += l.find("link: " + waiting) != std::string::npos;
    EXPECT_EQ(lines, 1);
}

// A listening socket on 127.0.0.1.
int ListenOn(int port, int backlog) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(LinkNetTest, FailedJoinsLogTheFirstFailureAndEachChange) {
    {
        std::lock_guard<std::mutex> lock(g_log_mutex);
        g_log_lines.clear();
    }
    SDL_SetLogOutputFunction(CaptureLog, nullptr);
    const std::string target = "Connecting to 127.0.0.1 port " + std::to_string(port);
    std::string last;

    // A host whose queue of callers is full lets a call go unanswered.
    int listener = ListenOn(port, 1);
    ASSERT_GE(listener, 0);
    // Two callers that the host never takes fill it (the second may already
    // find it full: its call is bounded and its outcome does not matter).
    Peer filler[2];
    for (int i = 0; i < 2; ++i) {
        filler[i].fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(filler[i].fd, 0);
        const timeval bound = {2, 0};
        setsockopt(filler[i].fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int rc = connect(filler[i].fd, (sockaddr *)&a, sizeof a);
        if (i == 0) {
            ASSERT_EQ(rc, 0);
        }
    }
    ASSERT_EQ(Nubo_LinkConfigure(LINK_JOIN, "127.0.0.1", port, kIdentity.c_str()), 0);
    EXPECT_TRUE(WaitStatus(target + " (no answer)", 10000, &last)) << last;

    // Nobody on the port: refused at once, tried again every second.
    for (Peer &f : filler) f.Close();
    close(listener);
    EXPECT_TRUE(WaitStatus(target + " (nobody answers at that address)", 10000, &last)) << last;
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    int32_t status = 0;
    EXPECT_EQ(StatusText(&status), target + " (nobody answers at that address)");
    EXPECT_EQ(status, LINK_STATUS_WAITING);

    // The host comes: the join succeeds.
    listener = ListenOn(port, 2);
    ASSERT_GE(listener, 0);
    pollfd pf = {listener, POLLIN, 0};
    ASSERT_GT(poll(&pf, 1, 10000), 0);
    Peer peer;
    peer.fd = accept(listener, nullptr, nullptr);
    close(listener);
    ASSERT_GE(peer.fd, 0);
    std::string hello;
    ASSERT_TRUE(peer.ReadType(1, &hello));
    ASSERT_TRUE(peer.Send(Hello(kIdentity)));
    EXPECT_TRUE(WaitStatus("Connected to 127.0.0.1", 3000, &last)) << last;

    // The host leaves for good: the status keeps why, the log hears of the
    // first failed reconnection only.
    peer.Close();
    EXPECT_TRUE(WaitStatus("127.0.0.1 left", 3000, &last)) << last;
    for (int i = 0; i < 1000 && (StatusText(&status), status != LINK_STATUS_ERROR); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(status, LINK_STATUS_ERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(5500)); // the next try, 5 seconds on
    EXPECT_EQ(StatusText(&status), "127.0.0.1 left");
    EXPECT_EQ(status, LINK_STATUS_ERROR);

    SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(g_log_mutex);
        for (const std::string &l : g_log_lines) {
            const size_t at = l.find("link: ");
            if (at != std::string::npos) lines.push_back(l.substr(at + 6));
        }
    }
    const std::vector<std::string> expected = {
        target,
        target + " (no answer)",
        target + " (nobody answers at that address)",
        "Connected to 127.0.0.1",
        "127.0.0.1 left",
        target,
        target + " (nobody answers at that address)",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(LinkNetTest, JoinToABusyHostLogsItsRefusalOnce) {
    {
        std::lock_guard<std::mutex> lock(g_log_mutex);
        g_log_lines.clear();
    }
    SDL_SetLogOutputFunction(CaptureLog, nullptr);
    const int listener = ListenOn(port, 2);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(Nubo_LinkConfigure(LINK_JOIN, "127.0.0.1", port, kIdentity.c_str()), 0);
    // A host whose link is in use answers each call with its refusal; the
    // joiner tries again and again. The third call shows that the second
    // was handled.
    Peer callers[3];
    for (int call = 0; call < 3; ++call) {
        pollfd pf = {listener, POLLIN, 0};
        ASSERT_GT(poll(&pf, 1, 10000), 0) << call;
        callers[call].fd = accept(listener, nullptr, nullptr);
        ASSERT_GE(callers[call].fd, 0);
        if (call == 2) break; // left open while the texts are read
        ASSERT_TRUE(callers[call].Send(Frame(LINK_MSG_REFUSAL, "a link is already in use")));
        EXPECT_TRUE(callers[call].Closed());
    }
    close(listener);
    int32_t status = 0;
    EXPECT_EQ(StatusText(&status), "127.0.0.1 refused the link: a link is already in use");
    EXPECT_EQ(status, LINK_STATUS_WAITING);
    SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(g_log_mutex);
        for (const std::string &l : g_log_lines) {
            const size_t at = l.find("link: ");
            if (at != std::string::npos) lines.push_back(l.substr(at + 6));
        }
    }
    const std::vector<std::string> expected = {
        "Connecting to 127.0.0.1 port " + std::to_string(port),
        "127.0.0.1 refused the link: a link is already in use",
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
