// The link battle's race session on two consoles joined by a fake cable in
// one process (tests/fake_serial_pair.h): the sequence rule of the receive
// ring, the checksum, the error limits with the write's wait bound, the start
// handshake with its bound, failed opens, and lockstep over a thousand frames
// of delays and losses.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "fake_serial_pair.h"
#include "game/core/frame_loop.h"
#include "game/game_globals.h"
#include "game/modes/serial_link/serial_link_session.h"
#include "game/race/controls.h"
#include "game/race/race_control.h"
#include "nubo/link_net.h"

namespace {

LinkSession &L() { return link_session; }

// Both sessions opened and started: side 1 holds request-to-send up, so side
// 0's handshake returns at once; side 1 then finds side 0's lines both down
// (its session lowered them) and goes on too.
void StartBoth() {
    fakesio::Reset();
    fakesio::SetLines(1, false, true);
    fakesio::Activate(0);
    serial_link_sio_open();
    serial_link_session_start(518400);
    fakesio::Activate(1);
    serial_link_sio_open();
    serial_link_session_start(518400);
    fakesio::Activate(0);
}

std::vector<uint8_t> Packet(uint8_t sequence, uint8_t flags, const uint8_t controls[8], int checksum_fix = 0) {
    std::vector<uint8_t> p(12);
    p[0] = sequence;
    uint8_t x = 0;
    for (int i = 0; i < 8; ++i) x ^= controls[i];
    p[1] = (uint8_t)(x ^ checksum_fix);
    p[2] = 2;
    p[3] = flags;
    memcpy(&p[4], controls, 8);
    return p;
}

std::vector<uint8_t> Bytes(const void *p, size_t n) { return {(const uint8_t *)p, (const uint8_t *)p + n}; }

// Lets `side` take what is on the way to it and open its next read, sending nothing.
void Drain(int side) {
    const int back = fakesio::Current();
    fakesio::Activate(side);
    serial_link_poll_packet();
    fakesio::Activate(back);
}

// One race frame of the current side without the simulation; its two
// fields pass at its end.
void Frame() {
    serial_link_receive_step();
    serial_link_send_step();
    serial_link_send_step();
    serial_link_check_errors();
    fakesio::PassFields(2);
}

bool Closed() {
    return L().link_read_handle == -1 && L().link_write_handle == -1 && L().link_read_event == -1 &&
           L().link_error_event == -1;
}

TEST(SerialLinkSession, OpenAndStartSetUpThePortAndClearTheSession) {
    fakesio::Reset();
    fakesio::SetLines(1, false, true);
    L().link_tx_seq = 5;
    L().link_rx_missed = 4;
    link_peer_controls[1].brake = 9;
    EXPECT_EQ(serial_link_sio_open(), 0);
    EXPECT_EQ(fakesio::OpenFiles(), 2);
    EXPECT_EQ(fakesio::OpenEvents(), 2);
    EXPECT_EQ(serial_link_session_start(518400), 0);
    EXPECT_EQ(fakesio::DisplayMask(0), 0);
    EXPECT_EQ(fakesio::Baud(0), 518400);
    EXPECT_EQ(fakesio::ReceiveLevel(0), 4);
    EXPECT_TRUE(fakesio::WaitCallbackSet(0));
    EXPECT_FALSE(fakesio::Rts(0)); // lowered at the end
    EXPECT_EQ(L().link_tx_seq, 0);
    EXPECT_EQ(L().link_rx_missed, 0);
    EXPECT_EQ(L().link_rx_prev_slot, 7);
    EXPECT_EQ(link_peer_controls[1].brake, 0);
    EXPECT_EQ(L().link_failed, 0);
    // Closing undoes it all and leaves data-terminal-ready alone up.
    serial_link_session_close();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(fakesio::OpenFiles(), 0);
    EXPECT_EQ(fakesio::OpenEvents(), 0);
    EXPECT_FALSE(fakesio::WaitCallbackSet(0));
    EXPECT_TRUE(fakesio::Dtr(0));
    EXPECT_FALSE(fakesio::Rts(0));
    EXPECT_EQ(fakesio::ControlLog(0).back(), "1.1.1");
}

TEST(SerialLinkSession, SequenceRuleChoosesTheSlotAndSetsBack) {
    struct Case {
        uint8_t next_seq;  // c
        uint8_t byte0;     // the packet's first byte, or the last sequence in when none arrives
        bool arrives;
        uint8_t slot, next_seq_after;
    } cases[] = {
        {3, 2, true, 2, 3},    // in step: s = c - 1
        {3, 3, true, 2, 3},    // s = c: the packet before
        {3, 4, true, 3, 3},    // s = c + 1
        {3, 1, true, 1, 2},    // two behind: set back to s + 1
        {3, 6, true, 6, 3},    // any other distance: slot s
        {0, 7, true, 7, 0},    // in step across the wrap
        {0, 0, true, 7, 0},
        {7, 0, true, 7, 7},
        {1, 7, true, 7, 0},    // two behind across the wrap
        {4, 0x83, true, 3, 4}, // the checksum-error flag plays no part
        {3, 2, false, 2, 3},   // no packet: the rule runs on the last one in
        {3, 1, false, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("c " + std::to_string(c.next_seq) + " byte " + std::to_string(c.byte0) +
                     (c.arrives ? "" : " missed"));
        StartBoth();
        for (int k = 0; k < 8; ++k) L().link_rx_ring[k].controls[0].accelerator = (uint8_t)(10 + k);
        L().link_tx_seq = c.next_seq;
        const uint8_t controls[8] = {0xF0, 200, 3, 0x12, 1, 2, 3, 4};
        const std::vector<uint8_t> p = Packet(c.byte0, LINK_FLAG_MENU_DOWN, controls);
        if (c.arrives) {
            EXPECT_EQ(serial_link_poll_packet(), 0); // a read is started
            EXPECT_EQ(serial_link_poll_packet(), -1);
            fakesio::Inject(0, p.data());
        } else {
            L().link_rx_last = c.byte0;
        }
        serial_link_receive_step();
        EXPECT_EQ(L().link_rx_slot, c.slot);
        EXPECT_EQ(L().link_tx_seq, c.next_seq_after);
        EXPECT_EQ(L().link_rx_missed, c.arrives ? 0 : 1);
        EXPECT_EQ(L().link_tx_state, LINK_TX_DUE);
        if (c.arrives) {
            EXPECT_EQ(L().link_rx_last, c.byte0 & 7);
            EXPECT_EQ(Bytes(&L().link_rx_ring[c.byte0 & 7], 12), p);
            EXPECT_TRUE(fakesio::ReadOpen(0)); // the next read is on
        }
        const bool own_packet = c.arrives && c.slot == (c.byte0 & 7);
        EXPECT_EQ(link_peer_controls[0].accelerator, own_packet ? 200 : 10 + c.slot);
        EXPECT_EQ(L().link_remote_flags, own_packet ? LINK_FLAG_MENU_DOWN : 0);
    }
}

TEST(SerialLinkSession, ABadChecksumIsUsedThenEndsTheBattleAfterTheFlaggedPacket) {
    StartBoth();
    Drain(1); // side 1 reads, so side 0 may send
    const uint8_t theirs[8] = {5, 6, 7, 8, 9, 10, 11, 12};
    serial_link_poll_packet();
    fakesio::Inject(0, Packet(7, 0, theirs, 0x01).data());
    const uint8_t mine[8] = {0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x03, 0x04};
    memcpy(link_out_controls, mine, 8);
    race_phase = 3;
    L().link_local_flags = LINK_FLAG_PAUSE;
    serial_link_receive_step();
    EXPECT_EQ(L().link_checksum_error, 1);
    EXPECT_EQ(link_peer_controls[0].steer, 5); // still this frame's data
    serial_link_send_step();
    ASSERT_EQ(fakesio::Written(0).size(), 1u);
    const std::vector<uint8_t> sent = fakesio::Written(0)[0];
    // Sequence 0 with the flag, checksum 0x10^0x20^0x30^0x40^1^2^3^4 = 0x44.
    EXPECT_EQ(sent, (std::vector<uint8_t>{0x80, 0x44, 3, 1, 0x10, 0x20, 0x30, 0x40, 1, 2, 3, 4}));
    EXPECT_EQ(L().link_tx_seq, 1);
    EXPECT_EQ(Bytes(link_own_controls, 8), Bytes(mine, 8));
    EXPECT_EQ(L().link_local_flags_used, LINK_FLAG_PAUSE);
    EXPECT_EQ(job_state, 0);
    ModeFrame = 77;
    serial_link_check_errors();
    EXPECT_EQ(job_mode, 1);
    EXPECT_EQ(job_state, 44);
    EXPECT_EQ(job_arg, 0);
    EXPECT_EQ(ModeFrame, 0);
    EXPECT_TRUE(Closed());
    EXPECT_FALSE(fakesio::WaitCallbackSet(0));
}

TEST(SerialLinkSession, SevenFramesWithoutAPacketEndTheBattleSixDoNot) {
    StartBoth();
    Drain(1);
    for (int frame = 1; frame <= 7; ++frame) {
        SCOPED_TRACE(frame);
        Frame();
        Drain(1); // side 1 takes the packet and sends nothing back
        EXPECT_EQ(L().link_tx_failures, 0);
        EXPECT_EQ(job_state, frame < 7 ? 0 : 44);
    }
    EXPECT_TRUE(Closed());
}

TEST(SerialLinkSession, AFailedSendIsRetriedOnceAndSevenFailedFramesEndTheBattle) {
    StartBoth();
    Drain(1);
    const uint8_t theirs[8] = {};
    uint8_t seq = 7;
    auto their_packet = [&] { fakesio::Inject(0, Packet(seq++ & 7, 0, theirs).data()); };

    // The first attempt fails, the retry in the same frame goes out.
    serial_link_poll_packet();
    their_packet();
    serial_link_receive_step();
    fakesio::BlockWrites(0, true);
    serial_link_send_step();
    EXPECT_EQ(fakesio::LastWaitSteps(0), 25000); // the write gave up after 25,000 wait steps
    EXPECT_EQ(L().link_tx_state, LINK_TX_RETRY);
    fakesio::BlockWrites(0, false);
    serial_link_send_step();
    EXPECT_EQ(L().link_tx_state, LINK_TX_IDLE);
    EXPECT_EQ(L().link_tx_failures, 0);
    EXPECT_EQ(L().link_tx_seq, 1);
    EXPECT_EQ(fakesio::Written(0).size(), 1u);
    serial_link_check_errors();
    Drain(1);

    // Five frames fail, one succeeds and starts the count again, then six
    // fail and the battle goes on; the seventh ends it.
    auto frame = [&](bool blocked) {
        their_packet();
        fakesio::BlockWrites(0, blocked);
        Frame();
        Drain(1);
    };
    for (int i = 0; i < 5; ++i) frame(true);
    EXPECT_EQ(L().link_tx_failures, 5);
    EXPECT_EQ(L().link_tx_seq, 1); // the dropped packets keep their number
    frame(false);
    EXPECT_EQ(L().link_tx_failures, 0);
    for (int i = 0; i < 6; ++i) frame(true);
    EXPECT_EQ(L().link_tx_failures, 6);
    EXPECT_EQ(job_state, 0);
    frame(true);
    EXPECT_EQ(job_state, 44);
    EXPECT_TRUE(Closed());
}

TEST(SerialLinkSession, TheWriteTimeOutBoundsOnlyWrites) {
    struct Case {
        int32_t kind, count, go_on;
    } cases[] = {{2, 1, 1}, {2, 24999, 1}, {2, 25000, 0}, {2, 99999, 0}, {1, 25000, 1}, {1, 1000000, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(serial_link_write_timeout(c.kind, c.count), c.go_on) << c.kind << " " << c.count;
}

TEST(SerialLinkSession, ASerialErrorOnlyRestartsTheRead) {
    StartBoth();
    EXPECT_EQ(serial_link_poll_packet(), 0);
    fakesio::SerialError(0);
    EXPECT_EQ(L().link_error_events, 1);
    EXPECT_EQ(L().link_rx_pending, 0);
    EXPECT_FALSE(fakesio::ReadOpen(0));
    EXPECT_EQ(serial_link_poll_packet(), 0); // a fresh read
    EXPECT_TRUE(fakesio::ReadOpen(0));
    serial_link_check_errors();
    EXPECT_EQ(job_state, 0);
}

// The start handshake, by the other side's lines.
TEST(SerialLinkSession, HandshakeWaitsForTheOtherSidesRequestToSend) {
    // Already up: at once, one field for the closing VSync.
    fakesio::Reset();
    fakesio::SetLines(1, true, true);
    serial_link_sio_open();
    serial_link_session_start(518400);
    EXPECT_EQ(fakesio::VSyncs(0), 1);
    EXPECT_EQ(L().link_failed, 0);

    // Data-set-ready without clear-to-send: it keeps waiting, a field a pass,
    // until the other side raises its request-to-send.
    fakesio::Reset();
    fakesio::SetLines(1, true, false);
    fakesio::OnVSync([](int n) {
        if (n == 40) fakesio::SetLines(1, true, true);
    });
    serial_link_sio_open();
    serial_link_session_start(518400);
    EXPECT_EQ(fakesio::VSyncs(0), 41);
    EXPECT_EQ(L().link_failed, 0);
    EXPECT_FALSE(fakesio::Rts(0));

    // Both lines down: nobody to wait for; the race frames then find no packets.
    fakesio::Reset();
    fakesio::SetLines(1, false, false);
    serial_link_sio_open();
    serial_link_session_start(518400);
    EXPECT_EQ(fakesio::VSyncs(0), 1);
    EXPECT_EQ(L().link_failed, 0);
}

// A peer that never answers or vanishes, and a port that does not open: the
// start ends within its bound and the first race frame's check ends the
// battle; nothing is read or written through a handle that is not open.
TEST(SerialLinkSession, AStartThatFailsEndsInLinkErrorAtTheFirstFrame) {
    struct Case {
        const char *what;
        int video_60hz, fail_file, fail_event;
        int32_t link_state_at;  // the field at which the link reports no peer (0: never)
        int32_t link_state;     // ... and what it reports then
        bool lines_drop;        // the other's lines go down with the link, as the port shows a peer gone
        int vsyncs;
    } cases[] = {
        {"never answers, 50 Hz", 0, 0, 0, 0, 0, false, 30 * 50 + 1},
        {"never answers, 60 Hz", 1, 0, 0, 0, 0, false, 30 * 60 + 1},
        {"the link drops", 0, 0, 0, 25, LINK_STATUS_ERROR, false, 26},
        // Both lines down is no answer when the other copy has left.
        {"the other copy leaves, the host waits again", 0, 0, 0, 25, LINK_STATUS_WAITING, true, 26},
        {"the other copy leaves, the link fails", 0, 0, 0, 25, LINK_STATUS_ERROR, true, 26},
        {"the write handle does not open", 0, 1, 0, 0, 0, false, 1},
        {"the read handle does not open", 0, 2, 0, 0, 0, false, 1},
        {"the read event does not open", 0, 0, 1, 0, 0, false, 1},
        {"the error event does not open", 0, 0, 2, 0, 0, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fakesio::Reset();
        fakesio::SetLines(1, true, false); // answering, never calling
        fakesio::FailOpen(c.fail_file, c.fail_event);
        video_60hz = c.video_60hz;
        const Case cc = c;
        fakesio::OnVSync([cc](int n) {
            if (!cc.link_state_at || n != cc.link_state_at) return;
            fakesio::SetLinkState(cc.link_state);
            if (cc.lines_drop) fakesio::SetLines(1, false, false);
        });
        EXPECT_EQ(serial_link_sio_open(), 0);
        serial_link_session_start(518400);
        EXPECT_EQ(fakesio::VSyncs(0), c.vsyncs);
        EXPECT_EQ(L().link_failed, 1);
        Frame();
        EXPECT_EQ(job_mode, 1);
        EXPECT_EQ(job_state, 44);
        EXPECT_TRUE(Closed());
        EXPECT_EQ(fakesio::OpenFiles(), 0);
        EXPECT_EQ(fakesio::OpenEvents(), 0);
        EXPECT_TRUE(fakesio::Written(0).empty());
        fakesio::SetLinkState(LINK_STATUS_CONNECTED);
    }
    video_60hz = 0;
}

// Pacing between two programs: a side that has sent more packets than it got
// waits for the one it is owed, a field a pass, and takes it as if it had
// been there; a wait that ends empty (three seconds, or the link without a
// peer at once) counts the frame as missed.
TEST(SerialLinkSession, ASideAheadWaitsForThePacketItIsOwed) {
    StartBoth();
    Drain(1);
    Frame(); // nothing owed yet: the frame is missed by the rules, its packet goes out
    EXPECT_EQ(L().link_rx_missed, 1);
    ASSERT_EQ(fakesio::Written(0).size(), 1u);
    const uint8_t theirs[8] = {5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<uint8_t> packet = Packet(0, 0, theirs);
    const int before = fakesio::VSyncs(0);
    fakesio::OnVSync([&](int n) {
        if (n == before + 10) fakesio::Inject(0, packet.data());
    });
    Drain(1);
    Frame();
    EXPECT_EQ(fakesio::VSyncs(0), before + 10);
    EXPECT_EQ(L().link_rx_missed, 0);
    EXPECT_EQ(Bytes(&L().link_rx_ring[0], 12), packet);
    EXPECT_EQ(link_peer_controls[0].steer, 5);

    // Nothing comes: three seconds of fields (50 Hz), then the frame is missed.
    fakesio::OnVSync(nullptr);
    Drain(1);
    int at = fakesio::VSyncs(0);
    Frame();
    EXPECT_EQ(fakesio::VSyncs(0), at + 150);
    EXPECT_EQ(L().link_rx_missed, 1);
    // The link has no peer: no wait at all.
    fakesio::SetLinkState(LINK_STATUS_WAITING);
    Drain(1);
    at = fakesio::VSyncs(0);
    Frame();
    EXPECT_EQ(fakesio::VSyncs(0), at);
    EXPECT_EQ(L().link_rx_missed, 2);
    EXPECT_EQ(job_state, 0);
    fakesio::SetLinkState(LINK_STATUS_CONNECTED);
}

// A side whose start found the other one's lines down (the other copy may
// still be loading its race) counts neither missed nor undelivered packets
// until the other's first packet; from then on the rules count. Nothing for
// the start's thirty seconds ends the battle; a link left without a peer
// ends it at the next frame.
TEST(SerialLinkSession, ASideThatStartedFirstWaitsForTheOthersFirstPacket) {
    StartBoth();
    fakesio::Activate(1); // side 1 found side 0's lines both down
    for (int frame = 0; frame < 100; ++frame) Frame();
    EXPECT_EQ(L().link_rx_missed, 0);
    EXPECT_EQ(L().link_tx_failures, 0);
    EXPECT_EQ(job_state, 0);
    const uint8_t theirs[8] = {};
    fakesio::Inject(1, Packet(0, 0, theirs).data());
    Drain(0);
    Frame();
    EXPECT_EQ(L().link_rx_missed, 0);
    for (int frame = 1; frame <= 7; ++frame) {
        Drain(0); // side 0 takes side 1's packets and sends nothing back
        Frame();
        EXPECT_EQ(L().link_tx_failures, 0);
        EXPECT_EQ(L().link_rx_missed, frame < 7 ? frame : 0);
        EXPECT_EQ(job_state, frame < 7 ? 0 : 44);
    }

    StartBoth();
    fakesio::Activate(1);
    int frames = 0;
    while (job_state != 44 && frames < 2000) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 30 * 25 + 1) << "thirty seconds of race frames at 50 Hz, two fields each";
    EXPECT_TRUE(Closed());

    // The other copy leaves before its race starts: the link has no peer,
    // and the next frame ends the battle rather than the start's bound.
    for (const int32_t state : {LINK_STATUS_WAITING, LINK_STATUS_ERROR, LINK_STATUS_OFF}) {
        SCOPED_TRACE(state);
        StartBoth();
        fakesio::Activate(1);
        for (int frame = 0; frame < 100; ++frame) Frame();
        ASSERT_EQ(job_state, 0);
        fakesio::SetLinkState(state);
        fakesio::SetLines(0, false, false);
        Frame();
        EXPECT_EQ(job_state, 44);
        EXPECT_TRUE(Closed());
        fakesio::SetLinkState(LINK_STATUS_CONNECTED);
    }
}

// Corrupted, lost, late and repeated packets over a run of frames: they follow
// the rules and never crash; a corrupted one ends the battle at once, a
// stream of losses after the seventh frame.
TEST(SerialLinkSession, BadTrafficEndsTheBattleByTheRules) {
    struct Case {
        const char *what;
        int corrupt_at, lost_from, repeat_from;
        int ends_at; // the frame of side 0 that ends in job 1.44 (0: none within 30)
    } cases[] = {
        {"clean", 0, 0, 0, 0},
        {"corrupted", 9, 0, 0, 10},  // side 1 first gets a packet out in frame 2
        {"lost from the fifth", 0, 5, 0, 12},
        {"repeated from frame 5", 0, 0, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StartBoth();
        int sent = 0;
        const Case cc = c;
        fakesio::SetFate([&sent, cc](int from, const uint8_t *) {
            fakesio::Fate f;
            if (from != 1) return f;
            ++sent;
            f.corrupt = sent == cc.corrupt_at;
            f.lost = cc.lost_from && sent >= cc.lost_from;
            return f;
        });
        int ended = 0;
        std::vector<uint8_t> repeat;
        for (int frame = 1; frame <= 30 && !ended; ++frame) {
            fakesio::Activate(1);
            if (c.repeat_from && frame > c.repeat_from) {
                // Side 1 sends its last packet again instead of a new one.
                serial_link_receive_step();
                fakesio::Inject(0, repeat.data());
            } else {
                Frame();
                if (!fakesio::Written(1).empty()) repeat = fakesio::Written(1).back();
            }
            fakesio::Activate(0);
            Frame();
            if (job_state == 44) ended = frame;
            fakesio::Tick();
        }
        EXPECT_EQ(ended, c.ends_at);
    }
}

// Both consoles run a minimal race frame a thousand times, in random order
// each tick, over a cable that delays packets by up to two frames; now and
// then a write finds the other side's window shut and gives up, so the
// frame's packet goes out on the retry or not at all. Whenever a side's
// chosen slot is new it simulates one step with its own records sent last
// time and the other side's from the slot; otherwise it stands still. Every
// step both sides simulate gets the same pair. (A packet that vanishes after
// a write went through is not resent by anybody: the two sides would part.)
TEST(SerialLinkSession, LockstepKeepsBothSidesOnTheSamePairs) {
    StartBoth();
    std::mt19937 rng(1234);
    fakesio::SetFate([&rng](int, const uint8_t *) {
        fakesio::Fate f;
        f.delay = (int)(rng() % 3);
        return f;
    });
    struct Step {
        car_control side0[2], side1[2];
    };
    std::vector<Step> steps[2];
    int still[2] = {0, 0}, failed = 0;
    auto input = [](int side, int k, int car) {
        return car_control{(int8_t)(k * 7 + side * 50 + car), (uint8_t)k, (uint8_t)(side * 2 + car), (uint8_t)(k >> 8)};
    };
    auto same = [](const car_control &a, const car_control &b) { return memcmp(&a, &b, sizeof a) == 0; };
    for (int tick = 0; tick < 1000; ++tick) {
        const int first = (int)(rng() % 2);
        for (int i = 0; i < 2; ++i) {
            const int side = first ^ i;
            fakesio::Activate(side);
            serial_link_receive_step();
            if (L().link_rx_slot != L().link_rx_prev_slot) {
                Step s;
                memcpy(side == 0 ? s.side0 : s.side1, link_own_controls, sizeof s.side0);
                memcpy(side == 0 ? s.side1 : s.side0, link_peer_controls, sizeof s.side0);
                steps[side].push_back(s);
                const int k = (int)steps[side].size();
                link_out_controls[0] = input(side, k, 0);
                link_out_controls[1] = input(side, k, 1);
                L().link_rx_prev_slot = L().link_rx_slot;
            } else {
                ++still[side];
            }
            fakesio::BlockWrites(side, rng() % 12 == 0);
            serial_link_send_step();
            fakesio::BlockWrites(side, rng() % 12 == 0);
            serial_link_send_step();
            failed += L().link_tx_failures > 0;
            serial_link_check_errors();
            ASSERT_EQ(job_state, 0) << "side " << side << " tick " << tick;
        }
        fakesio::Tick();
    }
    const size_t n = std::min(steps[0].size(), steps[1].size());
    EXPECT_GT(n, 300u);
    EXPECT_GT(still[0] + still[1], 0);
    EXPECT_GT(failed, 0);
    int differ = 0;
    for (size_t k = 0; k < n; ++k) {
        const Step &a = steps[0][k], &b = steps[1][k];
        const bool ok = same(a.side0[0], b.side0[0]) && same(a.side0[1], b.side0[1]) &&
                        same(a.side1[0], b.side1[0]) && same(a.side1[1], b.side1[1]);
        if (!ok && differ++ < 3) ADD_FAILURE() << "step " << k << " differs";
    }
    EXPECT_EQ(differ, 0);
}

} // namespace
