// Link frames as they arrive from a peer: this program hosts a link on a
// loopback port and the target plays the peer, sending the fuzzer's frames
// (with or without a proper hello first) over the socket, then a ping whose
// answer shows that every frame before it was handled. The serial port's
// event queue is a recorder that checks what the link hands over.
//
// Input: u8 flags (bit 0: send the right hello first; bit 1: split the bytes
// over two sends), then frames: u8 type, u8 length, payload (cut at the end
// of the input).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "fuzz_util.h"
#include "nubo/host_os.h"
#include "nubo/libcomb.h"
#include "nubo/link_net.h"

// ---- Recording serial-port side ----

namespace {
std::atomic<int> g_events{0};
}

void Queue(int32_t type, const void *payload, int32_t length) {
    // What the link may hand over: a connect with its one byte (whether this
    // end gives way when both called at once), a disconnect without bytes, a
    // line state of 16 bytes, or 1..255 raw bytes.
    switch (type) {
    case SIO_NET_CONNECTED:
        if (length != 1 || !payload || *(const uint8_t *)payload > 1) abort();
        break;
    case SIO_NET_DISCONNECTED:
        if (length != 0) abort();
        break;
    case SIO_NET_LINE_STATE:
        if (length != 16 || !payload) abort();
        break;
    case SIO_NET_RAW:
        if (length < 1 || length > 255 || !payload) abort();
        break;
    default: abort();
    }
    if (payload) {
        volatile uint8_t sum = 0;
        for (int32_t i = 0; i < length; ++i) sum = (uint8_t)(sum + ((const uint8_t *)payload)[i]);
    }
    g_events++;
}
void SioEventLockInit(void) {}

namespace {

const char kIdentity[] = "Korvane PC fuzz peer";
int g_port;
int g_fd = -1;
std::string g_pending;
uint64_t g_token = 1;

uint64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000;
}

std::string Frame(int type, const std::string &payload) {
    return std::string(1, (char)type) + (char)payload.size() + payload;
}

void Drop() {
    if (g_fd >= 0) close(g_fd);
    g_fd = -1;
    g_pending.clear();
}

bool Connect() {
    const uint64_t end = NowMs() + 5000;
    while (NowMs() < end) {
        g_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)g_port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(g_fd, (sockaddr *)&a, sizeof a) == 0) {
            const int one = 1;
            setsockopt(g_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return true;
        }
        Drop();
        usleep(5000);
    }
    return false;
}

bool SendAll(const std::string &bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = send(g_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += (size_t)n;
    }
    return true;
}

// Reads frames until the pong that carries token: 1; 0 when the link closed
// the connection; -1 when nothing came for fifteen seconds (a loaded machine
// may be slow, a hang is not).
int AwaitPong(const std::string &token) {
    const uint64_t end = NowMs() + 15000;
    for (;;) {
        while (g_pending.size() >= 2 && g_pending.size() >= 2u + (uint8_t)g_pending[1]) {
            const size_t n = (uint8_t)g_pending[1];
            const bool mine = g_pending[0] == LINK_MSG_PONG && g_pending.compare(2, n, token) == 0;
            g_pending.erase(0, 2 + n);
            if (mine) return 1;
        }
        const uint64_t now = NowMs();
        if (now >= end) return -1;
        pollfd p = {g_fd, POLLIN, 0};
        if (poll(&p, 1, (int)(end - now)) <= 0) continue;
        char buf[4096];
        const ssize_t got = recv(g_fd, buf, sizeof buf, 0);
        if (got <= 0) return 0;
        g_pending.append(buf, (size_t)got);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kvfuzz::QuietLog();
    // A free loopback port for the host.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(probe, (sockaddr *)&a, sizeof a) != 0 || getsockname(probe, (sockaddr *)&a, &len) != 0) abort();
    g_port = ntohs(a.sin_port);
    close(probe);
    if (Nubo_LinkConfigure(LINK_HOST, "", g_port, kIdentity) != 0) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 8192) return -1;
    kvfuzz::Reader in(data, size);
    const uint8_t flags = in.u8();
    if (g_fd < 0 && !Connect()) {
        fprintf(stderr, "the link host does not take connections\n");
        abort();
    }
    std::string bytes;
    if (flags & 1) bytes += Frame(LINK_MSG_HELLO, std::string("KVLK\x01", 5) + kIdentity);
    while (!in.empty()) {
        const uint8_t type = in.u8();
        const std::string payload = in.text(in.u8());
        bytes += Frame(type, payload);
    }
    std::string token(8, '\0');
    memcpy(&token[0], &g_token, 8);
    token[7] = '\x5A'; // never a time stamp of the link's own pings
    ++g_token;
    bytes += Frame(LINK_MSG_PING, token);
    bool sent;
    if (flags & 2) {
        const size_t half = bytes.size() / 2;
        sent = SendAll(bytes.substr(0, half));
        usleep(200);
        sent = sent && SendAll(bytes.substr(half));
    } else {
        sent = SendAll(bytes);
    }
    const int r = sent ? AwaitPong(token) : 0;
    if (r < 0) {
        fprintf(stderr, "the link stopped answering\n");
        abort();
    }
    if (r == 0) Drop(); // the link refused or dropped this peer: the next input connects again
    return 0;
}
