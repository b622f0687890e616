// The serial port with a scripted remote: the kernel's clock, queues and
// events and the link are replaced here by a manual clock and recorders, so
// that every byte's timing can be checked to the nanosecond.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "nubo/kernel.h"
#include "nubo/libcomb.h"
#include "nubo/link_net.h"
#include "manual_kernel.h"

// ---- Manual kernel and recording link ----

namespace {
using namespace manual_kernel;
std::vector<std::pair<uint32_t, uint32_t>> g_delivered;
struct Sent {
    int type;
    std::string payload;
    uint64_t at_ns;
};
std::vector<Sent> g_sent;
bool g_link_takes = true;
} // namespace

extern "C" {
void DeliverEvent(uint32_t event_class, uint32_t spec) { g_delivered.emplace_back(event_class, spec); }
int32_t Nubo_LinkSend(int32_t type, const void *payload, int32_t length) {
    if (!g_link_takes) return 0;
    g_sent.push_back({type, std::string((const char *)payload, (size_t)length), g_now_ns});
    return 1;
}
}

namespace {

// Moves the clock to t (nanoseconds), running the kernel at each due time on the way.
void RunUntil(uint64_t t) {
    for (;;) {
        RunKernel();
        uint64_t next = t;
        for (const Timed &x : g_timed)
            if (x.deadline_us * 1000 < next) next = x.deadline_us * 1000;
        if (next <= g_now_ns && next < t) next = g_now_ns + 1;
        g_now_ns = next > g_now_ns ? next : g_now_ns;
        RunKernel();
        if (g_now_ns >= t) return;
    }
}

std::string Line(int flags, int chunk, int32_t consumed, int32_t start, int32_t end) {
    uint8_t p[16] = {};
    p[0] = (uint8_t)flags;
    p[1] = (uint8_t)chunk;
    memcpy(p + 4, &consumed, 4);
    memcpy(p + 8, &start, 4);
    memcpy(p + 12, &end, 4);
    return std::string((const char *)p, 16);
}

void RemoteLine(int flags, int chunk, int32_t consumed, int32_t start, int32_t end) {
    const std::string l = Line(flags, chunk, consumed, start, end);
    Queue(SIO_NET_LINE_STATE, l.data(), 16);
    RunKernel();
}

void RemoteBytes(const std::string &bytes) {
    Queue(SIO_NET_RAW, bytes.data(), (int32_t)bytes.size());
    RunKernel();
}

uint32_t Status() { return (uint32_t)_comb_control(0, 0, 0); }

int Count(uint32_t spec) {
    int n = 0;
    for (auto &e : g_delivered) n += e.first == SIO_EVENT_CLASS && e.second == spec;
    return n;
}

std::vector<Sent> SentOfType(int type) {
    std::vector<Sent> out;
    for (auto &s : g_sent)
        if (s.type == type) out.push_back(s);
    return out;
}

constexpr uint64_t kChar518400 = 20786; // ns per byte at 518,400 baud, 8N2

struct LibcombTest : ::testing::Test {
    void SetUp() override {
        Queue(SIO_NET_DISCONNECTED, nullptr, 0);
        AddCOMB();
        RunKernel();
        _comb_control(2, 2, 0);
        _comb_control(2, 3, 0);
        Nubo_SioSetTimeoutCallback(nullptr);
        g_posted.clear();
        g_timed.clear();
        g_delivered.clear();
        g_sent.clear();
        g_link_takes = true;
        g_now_ns = (g_now_ns / 1000000 + 1000) * 1000000; // whole milliseconds, a second later
    }
    void TearDown() override { EXPECT_EQ(g_lock_depth, 0); }
    // The game's settings: 518,400 baud, one-byte chunks, connected to a remote
    // that asks for data with its RTS.
    void Connect(int chunk = 1) {
        ASSERT_EQ(_comb_control(1, 3, 518400), 0);
        _comb_control(1, 4, chunk);
        Queue(SIO_NET_CONNECTED, nullptr, 0);
        RunKernel();
    }
};

TEST_F(LibcombTest, ControlTable) {
    EXPECT_EQ(_comb_control(0, 2, 0), 0xCE);
    EXPECT_EQ(_comb_control(0, 3, 0), 9600);
    EXPECT_EQ(_comb_control(0, 4, 0), 1);
    EXPECT_EQ(_comb_control(1, 3, 518400), 0);
    EXPECT_EQ(_comb_control(0, 3, 0), 518400);
    for (int bad : {1000, 0, -518400, 7}) EXPECT_EQ(_comb_control(1, 3, bad), -1) << bad;
    EXPECT_EQ(_comb_control(0, 3, 0), 518400);
    struct Level { int argument, result; };
    for (Level l : {Level{1, 0}, Level{2, 0x100}, Level{4, 0x200}, Level{8, 0x300}, Level{3, -1}, Level{5, -1},
                    Level{7, -1}, Level{0, 0}, Level{9, 0}, Level{-4, 0}})
        EXPECT_EQ(_comb_control(1, 4, l.argument), l.result) << l.argument;
    EXPECT_EQ(_comb_control(1, 1, 3), 0);
    EXPECT_EQ(_comb_control(0, 1, 0), 3);
    EXPECT_EQ(_comb_control(1, 1, 0), 0);
    EXPECT_EQ(_comb_control(0, 1, 0), 0);
    _comb_control(3, 0, 1);
    EXPECT_EQ(_comb_control(0, 1, 0), 2);
    _comb_control(3, 0, 0);
    EXPECT_EQ(_comb_control(0, 1, 0), 0);
    EXPECT_EQ(_comb_control(1, 2, 0x4E), 0);
    EXPECT_EQ(_comb_control(0, 2, 0), 0x4E);
    EXPECT_EQ(_comb_control(3, 1, 0), 0); // no remote: no CTS
    EXPECT_EQ(_comb_control(4, 0, 0), 0);
    EXPECT_EQ(_comb_control(4, 0, 0x1234), 0); // an address does not fit: refused
    EXPECT_EQ(_comb_control(5, 0, 0), 0);
    EXPECT_EQ(_comb_control(0, 5, 0), 0);
    EXPECT_EQ(_comb_control(0, 6, 1), 0);
    // Idle port: transmit ready and finished, nothing received.
    EXPECT_EQ(Status() & 0x3FF, SIO_STAT_TX_READY | SIO_STAT_TX_DONE);
}

TEST_F(LibcombTest, CharacterTimeFollowsTheProgrammedWords) {
    // The default 9,600 baud: one byte takes 1,122,448 ns; at 518,400 baud 20,786 ns.
    struct Case { int baud; uint64_t ns; };
    for (Case c : {Case{9600, 1122448}, Case{518400, kChar518400}}) {
        SetUp();
        ASSERT_EQ(_comb_control(1, 3, c.baud), 0);
        Queue(SIO_NET_CONNECTED, nullptr, 0);
        RunKernel();
        RemoteLine(2 | 4, 1, 0, 0, 1); // RTS on, a read of one byte
        const uint64_t t0 = g_now_ns;
        ASSERT_EQ(sio_write("A", 1, 1), 0);
        RunUntil(t0 + 10 * c.ns);
        const auto raw = SentOfType(LINK_MSG_RAW);
        ASSERT_EQ(raw.size(), 1u) << c.baud;
        EXPECT_EQ(raw[0].payload, "A");
        EXPECT_GE(raw[0].at_ns, t0 + c.ns) << c.baud;
        EXPECT_LT(raw[0].at_ns, t0 + c.ns + 1000) << c.baud; // the worker runs on whole microseconds
    }
}

TEST_F(LibcombTest, ArrivingBytesEnterTheFifoOneCharacterApart) {
    Connect();
    uint8_t buffer[10];
    memset(buffer, 0, sizeof buffer);
    ASSERT_EQ(sio_read(buffer, 10, 1), 0);
    const uint64_t t0 = g_now_ns;
    RemoteBytes("0123456789");
    for (int k = 0; k < 10; ++k) {
        RunUntil(t0 + k * kChar518400 + kChar518400 / 2 + 1000);
        EXPECT_EQ(_comb_control(0, 5, 1), 9 - k) << k;
    }
    EXPECT_EQ(std::string((char *)buffer, 10), "0123456789");
    EXPECT_EQ(Count(SIO_EVENT_READ_DONE), 1);
    EXPECT_EQ(_comb_control(0, 6, 1), 0);
    // The finished read no longer asks for bytes: its request-to-send is down.
    EXPECT_EQ(_comb_control(0, 1, 0) & 2, 0);
    // The reader toggled DTR once per byte: ten toggles leave it where it was.
    EXPECT_EQ(_comb_control(0, 1, 0) & 1, 0);
}

TEST_F(LibcombTest, FifoOverrun) {
    Connect();
    const uint64_t t0 = g_now_ns;
    RemoteBytes("ABCDEFGHI"); // nine bytes, nobody reads
    RunUntil(t0 + 20 * kChar518400);
    const uint32_t s = Status();
    EXPECT_TRUE(s & SIO_STAT_RX_READY);
    EXPECT_TRUE(s & SIO_STAT_OVERRUN);
    // The next interrupt service ends a read with the error event.
    uint8_t buffer[4];
    ASSERT_EQ(sio_read(buffer, 4, 1), 0);
    RunKernel();
    EXPECT_EQ(Count(SIO_EVENT_ERROR), 1);
    EXPECT_EQ(Status() & (SIO_STAT_OVERRUN | SIO_STAT_RX_READY), 0u);
    EXPECT_EQ(_comb_control(0, 6, 1), 0);
}

TEST_F(LibcombTest, LinkDownKeepsTheByteInTheHoldingRegister) {
    ASSERT_EQ(_comb_control(1, 3, 518400), 0);
    ASSERT_EQ(sio_write("Z", 1, 1), 0);
    RunUntil(g_now_ns + 100 * kChar518400);
    EXPECT_EQ(Status() & SIO_STAT_TX_READY, 0u);
    EXPECT_TRUE(SentOfType(LINK_MSG_RAW).empty());
    // Once the link is up and the remote reads, the byte leaves.
    Queue(SIO_NET_CONNECTED, nullptr, 0);
    RunKernel();
    RemoteLine(2 | 4, 1, 0, 0, 1);
    const uint64_t t1 = g_now_ns / 1000 * 1000; // the kernel clock counts whole microseconds
    RunUntil(t1 + 3 * kChar518400);
    const auto raw = SentOfType(LINK_MSG_RAW);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_GE(raw[0].at_ns, t1 + kChar518400); // a blocked byte starts when the line opens
    EXPECT_TRUE(Status() & SIO_STAT_TX_READY);
}

// A byte goes only into a read of the other port: its request-to-send alone
// (the link battle's call line, a start handshake, a port reset restoring the
// programmed lines) is a signal with nobody reading behind it, and a byte
// sent on it would sit in a FIFO that the other side's next port reset
// throws away while this side waits for its DTR turn. A read that closes
// while a byte is on the line does not get it either: the byte waits for
// the next read, and every byte the other side is sent falls in a read.
TEST_F(LibcombTest, BytesGoOnlyIntoAReadOfTheOtherPort) {
    Connect(1);
    RemoteLine(2, 0, 0, 0, 0); // RTS on, no read
    ASSERT_EQ(sio_write("AB", 2, 1), 0);
    RunUntil(g_now_ns + 20 * kChar518400);
    EXPECT_TRUE(SentOfType(LINK_MSG_RAW).empty());
    EXPECT_TRUE(Status() & SIO_STAT_CTS) << "the line itself still reads as up";
    // The read opens: the first byte starts then and leaves a character later.
    RemoteLine(2 | 4, 1, 0, 0, 2);
    RunUntil(g_now_ns + kChar518400 / 2);
    EXPECT_TRUE(SentOfType(LINK_MSG_RAW).empty()) << "the byte is still on the line";
    // The read gives up before the byte is through: the byte stays on the line.
    RemoteLine(0, 0, 0, 0, 0);
    RunUntil(g_now_ns + 20 * kChar518400);
    EXPECT_TRUE(SentOfType(LINK_MSG_RAW).empty());
    EXPECT_EQ(Status() & SIO_STAT_TX_DONE, 0u);
    // The next read takes both bytes, in order.
    RemoteLine(2 | 4, 1, 0, 0, 2);
    RunUntil(g_now_ns + 20 * kChar518400);
    std::string all;
    for (auto &r : SentOfType(LINK_MSG_RAW)) all += r.payload;
    EXPECT_EQ(all, "AB");
    EXPECT_EQ(Count(SIO_EVENT_WRITE_DONE), 1);
}

// A blocked synchronous transfer asks its time-out callback once per poll's
// time: with a partner on the link a poll stands for 40 microseconds (the
// game's bound of 25,000 polls gives a partner held up by its machine or the
// network a second), without one for the console's 944 nanoseconds, so that
// a dead cable is noticed as soon as on the console.
TEST_F(LibcombTest, AWaitCountsItsPollsInTime) {
    static int last;
    struct Case {
        bool partner;
        uint64_t poll_ns;
    };
    for (const Case c : {Case{true, 40000}, Case{false, 944}}) {
        SetUp();
        if (c.partner) Connect(1);
        last = 0;
        Nubo_SioSetTimeoutCallback([](int32_t direction, int32_t n) -> int32_t {
            EXPECT_EQ(direction, 1);
            EXPECT_EQ(n, last + 1) << "every poll is asked about, in order";
            last = n;
            return n < 25000;
        });
        const uint64_t t0 = g_now_ns;
        uint8_t buffer[2];
        EXPECT_EQ(sio_read(buffer, 2, 0), 0);
        EXPECT_EQ(last, 25000);
        const uint64_t waited = g_now_ns - t0;
        EXPECT_GE(waited, 25000 * c.poll_ns) << c.partner;
        EXPECT_LT(waited, 25000 * c.poll_ns + c.poll_ns + 2000) << c.partner;
        EXPECT_EQ(Count(SIO_EVENT_TIMEOUT), 1);
    }
}

TEST_F(LibcombTest, ChunkHandshakeWithoutRoundTrips) {
    Connect(4);
    // The remote reads 8 bytes in chunks of 4: DTR low, RTS on, window [0, 8).
    RemoteLine(1 * 0 | 2 | 4, 4, 0, 0, 8);
    const uint64_t t0 = g_now_ns;
    EXPECT_EQ(sio_write("abcdefgh", 8, 0), 8);
    const auto raw = SentOfType(LINK_MSG_RAW);
    ASSERT_EQ(raw.size(), 8u);
    std::string all;
    for (auto &r : raw) all += r.payload;
    EXPECT_EQ(all, "abcdefgh");
    EXPECT_GE(raw[7].at_ns, t0 + 8 * kChar518400);
    EXPECT_EQ(Count(SIO_EVENT_TIMEOUT), 0);

    // A window that ends after 4 bytes stops the writer: CTS drops and the
    // time-out callback ends the transfer with the partial count.
    SetUp();
    Connect(4);
    RemoteLine(2 | 4, 4, 0, 0, 4);
    static int polls;
    polls = 0;
    Nubo_SioSetTimeoutCallback([](int32_t direction, int32_t n) -> int32_t {
        EXPECT_EQ(direction, 2);
        polls = n;
        return n < 2000;
    });
    EXPECT_EQ(sio_write("abcdefgh", 8, 0), 5);
    EXPECT_EQ(SentOfType(LINK_MSG_RAW).size(), 4u);
    EXPECT_EQ(Count(SIO_EVENT_TIMEOUT), 1);
    EXPECT_EQ(polls, 2000);
    EXPECT_EQ(_comb_control(3, 1, 0), 0); // no CTS past the window
}

TEST_F(LibcombTest, SynchronousReadTakesChunksAndReportsItsWindow) {
    Connect(2);
    g_sent.clear();
    // Bytes are already on their way when the read starts.
    RemoteBytes("wxyz");
    static uint64_t *clock;
    clock = &g_now_ns;
    Nubo_SioSetTimeoutCallback([](int32_t, int32_t n) -> int32_t { return n < 100000; });
    uint8_t buffer[4] = {};
    EXPECT_EQ(sio_read(buffer, 4, 0), 4);
    EXPECT_EQ(std::string((char *)buffer, 4), "wxyz");
    // The window [0, 4) with chunk 2 and RTS went to the remote; RTS is dropped at the end.
    bool saw_window = false;
    for (auto &s : SentOfType(LINK_MSG_LINE_STATE)) {
        ASSERT_EQ(s.payload.size(), 16u);
        if ((s.payload[0] & 6) == 6 && s.payload[1] == 2) {
            int32_t end;
            memcpy(&end, s.payload.data() + 12, 4);
            EXPECT_EQ(end, 4);
            saw_window = true;
        }
    }
    EXPECT_TRUE(saw_window);
    EXPECT_EQ(_comb_control(0, 1, 0) & 2, 0);
    // Nothing more comes: the callback's 0 ends the read with what it has.
    Nubo_SioSetTimeoutCallback([](int32_t direction, int32_t n) -> int32_t { return direction == 1 && n < 50; });
    EXPECT_EQ(sio_read(buffer, 2, 0), 0);
    EXPECT_EQ(Count(SIO_EVENT_TIMEOUT), 1);
    (void)clock;
}

TEST_F(LibcombTest, AsynchronousWriteOneBytePerDsrChange) {
    Connect(1);
    // The remote reads 3 bytes in chunks of 1.
    RemoteLine(2 | 4, 1, 0, 0, 3);
    ASSERT_EQ(sio_write("pqr", 3, 1), 0);
    EXPECT_EQ(sio_write("s", 1, 1), -1); // one asynchronous write at a time
    RunUntil(g_now_ns + 10 * kChar518400);
    std::string all;
    for (auto &r : SentOfType(LINK_MSG_RAW)) all += r.payload;
    EXPECT_EQ(all, "pqr");
    EXPECT_EQ(Count(SIO_EVENT_WRITE_DONE), 1);
    EXPECT_EQ(_comb_control(0, 6, 0), 0);
}

TEST_F(LibcombTest, ConnectionResetsCountersAndSendsTheLineState) {
    Connect(1);
    auto lines = SentOfType(LINK_MSG_LINE_STATE);
    ASSERT_FALSE(lines.empty()); // forced at the connection
    EXPECT_EQ(lines.back().payload, Line(0, 0, 0, 0, 0).substr(0, 1) + std::string(15, '\0'));
    // A DTR change goes out; the same state again does not.
    g_sent.clear();
    _comb_control(1, 1, 1);
    _comb_control(1, 1, 1);
    lines = SentOfType(LINK_MSG_LINE_STATE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].payload[0], 1);
    // A disconnect clears the remote: no DSR, no CTS.
    RemoteLine(3, 0, 0, 0, 0);
    EXPECT_TRUE(Status() & SIO_STAT_DSR);
    EXPECT_TRUE(Status() & SIO_STAT_CTS);
    Queue(SIO_NET_DISCONNECTED, nullptr, 0);
    RunKernel();
    EXPECT_EQ(Status() & (SIO_STAT_DSR | SIO_STAT_CTS), 0u);
}

TEST_F(LibcombTest, HostileLineStatesAndFloodsAreHarmless) {
    Connect(1);
    // A chunk size that is not 1, 2, 4 or 8 counts as no window; extreme counts do not overflow.
    RemoteLine(7, 3, INT32_MIN, INT32_MAX, INT32_MIN);
    EXPECT_TRUE(Status() & SIO_STAT_DSR);
    RemoteLine(7, 8, INT32_MAX, INT32_MIN, INT32_MAX);
    Status();
    // More bytes than the arrival ring holds: the rest are lost, nothing breaks.
    std::string flood(255, 'f');
    for (int i = 0; i < 40; ++i) Queue(SIO_NET_RAW, flood.data(), 255);
    RunUntil(g_now_ns + 2000000);
    EXPECT_TRUE(Status() & SIO_STAT_OVERRUN);
    // A raw event longer than 255 bytes is split by the queue.
    std::string big(1000, 'b');
    Queue(SIO_NET_RAW, big.data(), 1000);
    RunKernel();
}

// Two sides raise request-to-send and ask clear-to-send at once: when each
// question found the other's line down, the end that gives way learns of it
// from the other's record, so that it can take the second role.
TEST_F(LibcombTest, CrossedCallsAreReportedToTheEndThatGivesWay) {
    struct Case {
        const char *what;
        uint8_t gives_way;
        bool remote_first;     // the other's call arrives before our question
        uint8_t remote_call;   // what the other's question found: 0 not asked, 1 our line up, 2 down
        bool remote_answers;   // then the other drops its call and answers
        bool we_change;        // then our request-to-send drops
        int32_t crossed;
    };
    const Case cases[] = {
        {"crossed, the joining end", 1, false, 2, false, false, 1},
        {"crossed, the other has already moved on", 1, false, 2, true, false, 1},
        {"crossed, the hosting end keeps its role", 0, false, 2, false, false, 0},
        {"the other's question found our line up", 1, false, 1, false, false, 0},
        {"the other has not asked yet", 1, false, 0, false, false, 0},
        {"a question byte out of range", 1, false, 7, false, false, 0},
        {"the other's call came before our question", 1, true, 2, false, false, 0},
        {"our call has ended since", 1, false, 2, false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Queue(SIO_NET_DISCONNECTED, nullptr, 0);
        _comb_control(1, 1, 0);
        ASSERT_EQ(_comb_control(1, 3, 518400), 0);
        _comb_control(1, 4, 1);
        Queue(SIO_NET_CONNECTED, &c.gives_way, 1);
        RunKernel();
        auto remote_call = [&](int flags) {
            std::string l = Line(flags, 0, 0, 0, 0);
            l[2] = (char)c.remote_call;
            Queue(SIO_NET_LINE_STATE, l.data(), 16);
            RunKernel();
        };
        if (c.remote_first) remote_call(2);
        g_sent.clear();
        _comb_control(1, 1, 2);
        const int32_t clear = _comb_control(3, 1, 0);
        EXPECT_EQ(clear != 0, c.remote_first);
        // Our record tells the other side what our question found.
        const auto lines = SentOfType(LINK_MSG_LINE_STATE);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().payload[2], c.remote_first ? 1 : 2);
        if (!c.remote_first) remote_call(2);
        if (c.remote_answers) remote_call(1);
        if (c.we_change) _comb_control(1, 1, 1);
        EXPECT_EQ(Nubo_SioCallsCrossed(), c.crossed);
    }
    // A connection without the byte (and a new connection) forgets the crossing.
    Queue(SIO_NET_CONNECTED, nullptr, 0);
    RunKernel();
    EXPECT_EQ(Nubo_SioCallsCrossed(), 0);
}

} // namespace
