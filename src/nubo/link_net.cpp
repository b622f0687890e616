// The link cable over TCP (see the header). The "nubo_link" thread listens or
// connects, exchanges the hello, pings the peer once a second, sends the
// messages that wait for their due time and hands what arrives to the serial
// port's event queue. Everything the peer sends is checked before use.
#include "nubo/link_net.h"

#include <atomic>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "nubo/host_os.h"
#include "nubo/libcomb.h"
#include "nubo/nubo_log.h"

namespace {

constexpr int kQueueSize = 8192;
constexpr int kMessageMax = 2 + 255;
constexpr size_t kReceiveSize = 8192;
// Bytes that a slow peer may leave unsent before it counts as not answering;
// sends never wait for the peer.
constexpr size_t kOutputSize = 256 * 1024;
constexpr uint64_t kHelloTimeoutUs = 5000000;
constexpr uint64_t kPingIntervalUs = 1000000;
// Each side pings the other once a second and answers every ping at once, so
// a peer that has sent nothing at all for this long after its hello is gone
// (its machine or its network), even though its socket stays open.
constexpr uint64_t kSilenceTimeoutUs = 5000000;
constexpr int kConnectTimeoutMs = 2000;
const char kOffText[] = "Off: no cable";
const char kMagic[4] = {'K', 'V', 'L', 'K'};
constexpr uint8_t kVersion = 1;

struct OutgoingEntry {
    uint64_t due_us;
    int32_t size; // payload length + 2
    uint8_t message[kMessageMax];
};

struct LinkState {
    NuboOsMutex *state_lock;
    NuboOsMutex *socket_lock;
    int32_t thread_started;
    int32_t mode;
    char address[256];
    int32_t port;
    char identity[128];
    int32_t generation;
    int32_t status;
    char status_text[256];
    uint32_t round_trip;
    int32_t raw_sent;
    int32_t raw_received;
    int socket; // -1 when none
    int32_t connected;
    OutgoingEntry queue[kQueueSize];
    int32_t queue_head, queue_count;
    // Under the socket lock: bytes that the socket did not take at once, and
    // a flag that the peer let too much pile up.
    uint8_t output[kOutputSize];
    size_t output_length;
    int32_t output_overflow;
};

LinkState g_link = {nullptr, nullptr, 0, 0, "", LINK_DEFAULT_PORT, "", 0, 0, "", 0, 0, 0, -1, 0, {}, 0, 0, {}, 0, 0};
int32_t g_delay_ms;
std::atomic<int32_t> g_configured{0};

// Thread-local view of the connection (only the link thread touches these).
struct ThreadView {
    int generation = -1;
    int listener = -1;
    char peer[64] = "";
    char last_disconnect[256] = "";
    uint64_t retry_at = 0;
    uint64_t connected_at = 0;
    uint64_t last_ping = 0;
    uint64_t last_heard = 0; // the last bytes from the peer
    int32_t hello_seen = 0;
    // A joiner's streak of failed tries, from the first failure to the next
    // accepted hello: the text of its last failure, empty while none. The
    // log hears of the first failure and of each change, not of every try.
    char join_failure[256] = "";
    uint8_t receive[kReceiveSize];
    size_t have = 0;
};
ThreadView g_view;

void LockState() { Nubo_OsMutexLock(g_link.state_lock); }
void UnlockState() { Nubo_OsMutexUnlock(g_link.state_lock); }
void LockSocket() { Nubo_OsMutexLock(g_link.socket_lock); }
void UnlockSocket() { Nubo_OsMutexUnlock(g_link.socket_lock); }

// Texts from the peer reach the log, the terminal and the status line only as
// printable ASCII: every other byte (control characters, DEL, and 0x80-0xFF,
// which hold the 8-bit terminal controls) stands as "\xNN". A text that does
// not fit is cut at a whole character.
void CleanText(char *out, size_t size, const uint8_t *text, size_t length) {
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        const bool plain = text[i] >= 0x20 && text[i] < 0x7F;
        const size_t width = plain ? 1 : 4;
        if (n + width + 1 > size) break;
        if (plain)
            out[n] = (char)text[i];
        else
            snprintf(out + n, 5, "\\x%02X", text[i]);
        n += width;
    }
    out[n] = '\0';
}

void SleepMs(int ms) {
    if (ms > 0) poll(nullptr, 0, ms);
}

// Sends bytes on the connected socket without waiting; what the socket does
// not take now waits in the output buffer for the link thread. Called under
// the socket lock. False when the socket is gone or has failed.
bool SendBytesLocked(const uint8_t *data, size_t length) {
    if (g_link.socket < 0) return false;
    size_t sent = 0;
    if (g_link.output_length == 0) {
        while (sent < length) {
            const ssize_t n = send(g_link.socket, data + sent, length - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                sent += (size_t)n;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            return false;
        }
    }
    const size_t rest = length - sent;
    if (rest == 0) return true;
    if (g_link.output_length + rest > sizeof g_link.output) {
        g_link.output_overflow = 1;
        return false;
    }
    memcpy(g_link.output + g_link.output_length, data + sent, rest);
    g_link.output_length += rest;
    return true;
}

// The link thread pushes out what waits in the output buffer.
bool FlushOutputLocked() {
    while (g_link.output_length > 0 && g_link.socket >= 0) {
        const ssize_t n = send(g_link.socket, g_link.output, g_link.output_length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            memmove(g_link.output, g_link.output + n, g_link.output_length - (size_t)n);
            g_link.output_length -= (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
    return true;
}

bool SendMessage(int type, const void *payload, size_t length) {
    uint8_t message[kMessageMax];
    if (length > 255) return false;
    message[0] = (uint8_t)type;
    message[1] = (uint8_t)length;
    if (length) memcpy(message + 2, payload, length);
    LockSocket();
    const bool ok = SendBytesLocked(message, length + 2);
    UnlockSocket();
    return ok;
}

// Closes a socket so that what was just sent (a refusal) still reaches the
// peer: no more sending, then whatever the peer has sent is read and dropped.
void CloseGently(int fd) {
    shutdown(fd, SHUT_WR);
    uint8_t sink[512];
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    close(fd);
}

void CloseConnectedSocket() {
    LockSocket();
    if (g_link.socket >= 0) CloseGently(g_link.socket);
    g_link.socket = -1;
    g_link.output_length = 0;
    g_link.output_overflow = 0;
    UnlockSocket();
}

void SetStatusTextLogged(int32_t status, const char *text, bool log) {
    LockState();
    const bool same = g_link.status == status && strcmp(g_link.status_text, text) == 0;
    if (!same) {
        g_link.status = status;
        snprintf(g_link.status_text, sizeof g_link.status_text, "%s", text);
    }
    UnlockState();
    if (!same && log) NUBO_LOGI("link: %s", text);
}

void SetStatusText(int32_t status, const char *text) { SetStatusTextLogged(status, text, true); }

// A status text cut to the size of the stored one.
void FormatText(char *out, size_t size, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(out, size, format, ap);
    va_end(ap);
}

uint64_t NowUs() { return Nubo_OsNowUs(); }

// The words a status text gives for a socket error that a player can meet.
struct ErrorWords {
    int error;
    const char *words;
};
constexpr ErrorWords kErrorWords[] = {
    {EADDRINUSE, "the port is in use"},
    {ECONNREFUSED, "nobody answers at that address"},
    {ETIMEDOUT, "no answer"},
    {EHOSTUNREACH, "that computer cannot be reached"},
    {EHOSTDOWN, "that computer cannot be reached"},
    {ENETUNREACH, "that network cannot be reached"},
    {ENETDOWN, "the network is down"},
    {EACCES, "the system does not allow it"},
    {EPERM, "the system does not allow it"},
    {EADDRNOTAVAIL, "that address cannot be used here"},
    {EINVAL, "that address cannot be used here"},
    {EAFNOSUPPORT, "this computer has no network of that kind"},
    {ECONNRESET, "the connection was cut"},
    {ECONNABORTED, "the connection was cut"},
    {EMFILE, "too many files are open"},
    {ENFILE, "too many files are open"},
    {ENOBUFS, "not enough memory"},
    {ENOMEM, "not enough memory"},
};

// Any other error: the system's own words, begun in lower case as they stand
// inside the status text's brackets.
void ErrorText(int error, char *out, size_t size) {
    for (const ErrorWords &e : kErrorWords) {
        if (e.error == error) {
            snprintf(out, size, "%s", e.words);
            return;
        }
    }
    char words[128];
    const char *text = strerror_r(error, words, sizeof words);
    snprintf(out, size, "%s", text && text[0] ? text : "an unknown fault");
    if (out[0] >= 'A' && out[0] <= 'Z' && (out[1] < 'A' || out[1] > 'Z')) out[0] = (char)(out[0] - 'A' + 'a');
}

} // namespace

extern "C" void Nubo_LinkErrorText(int32_t error, char *buffer, size_t size) {
    if (buffer && size) ErrorText(error, buffer, size);
}

extern "C" void SetStatus(int32_t status, const char *format, ...) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    SetStatusText(status, text);
}

namespace {

// Clears the connection; posts "disconnected" to the serial port when the hello had been accepted.
void DropConnection() {
    LockState();
    const int32_t was_connected = g_link.connected;
    g_link.connected = 0;
    g_link.queue_head = g_link.queue_count = 0;
    UnlockState();
    CloseConnectedSocket();
    g_view.have = 0;
    g_view.hello_seen = 0;
    if (was_connected) Queue(SIO_NET_DISCONNECTED, nullptr, 0);
}

// True when a joiner's failure is news for the log: the first of a streak or
// one whose text differs from the last; it becomes the streak's last.
bool JoinFailureIsNews(const char *text) {
    const bool news = strcmp(text, g_view.join_failure) != 0;
    snprintf(g_view.join_failure, sizeof g_view.join_failure, "%s", text);
    return news;
}

void Disconnect(int32_t mode, const char *text) {
    // A joiner whose call was answered but went no further than the hello
    // (a host with a link in use, another game, no hello) tries again: one
    // more failed try of its streak. After a link was up, a new streak begins.
    bool log = true;
    if (mode == LINK_JOIN && !g_view.hello_seen)
        log = JoinFailureIsNews(text);
    else
        g_view.join_failure[0] = '\0';
    DropConnection();
    snprintf(g_view.last_disconnect, sizeof g_view.last_disconnect, "%s", text);
    SetStatusTextLogged(LINK_STATUS_WAITING, text, log);
    g_view.retry_at = mode == LINK_JOIN ? NowUs() + 2000000 : 0;
}

bool HasSocket() {
    LockSocket();
    const bool has = g_link.socket >= 0;
    UnlockSocket();
    return has;
}

int OpenListener(int32_t port, int *error) {
    char service[16];
    snprintf(service, sizeof service, "%d", port);
    const int families[2] = {AF_INET6, AF_INET};
    *error = 0;
    for (int family : families) {
        addrinfo hints = {};
        hints.ai_family = family;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE;
        addrinfo *list = nullptr;
        const int rc = getaddrinfo(nullptr, service, &hints, &list);
        if (rc != 0) {
            *error = rc == EAI_SYSTEM ? errno : EADDRNOTAVAIL;
            continue;
        }
        for (addrinfo *ai = list; ai; ai = ai->ai_next) {
            const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
            if (fd < 0) {
                *error = errno;
                continue;
            }
            const int one = 1, zero = 0;
            // A restarted program may listen again at once.
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            if (ai->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
            if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 2) == 0) {
                freeaddrinfo(list);
                return fd;
            }
            *error = errno;
            close(fd);
        }
        freeaddrinfo(list);
    }
    return -1;
}

// Waits up to ms for fd to become readable.
bool Readable(int fd, int ms) {
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP));
}

void PeerName(int fd, char *out, size_t size) {
    sockaddr_storage addr;
    socklen_t len = sizeof addr;
    char host[NI_MAXHOST];
    if (getpeername(fd, (sockaddr *)&addr, &len) != 0 ||
        getnameinfo((sockaddr *)&addr, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
        snprintf(out, size, "%s", "the other player");
        return;
    }
    const char *name = strncmp(host, "::ffff:", 7) == 0 && strchr(host + 7, '.') ? host + 7 : host;
    snprintf(out, size, "%.*s", (int)(size - 1), name);
}

void RefuseCaller(int fd, const char *reason) {
    uint8_t message[kMessageMax];
    const size_t n = strlen(reason);
    message[0] = LINK_MSG_REFUSAL;
    message[1] = (uint8_t)n;
    memcpy(message + 2, reason, n);
    (void)!send(fd, message, n + 2, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Connects to one address within the time limit; the socket (blocking again) or -1 with the reason.
int ConnectOne(const addrinfo *ai, char *reason, size_t reason_size) {
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
        ErrorText(errno, reason, reason_size);
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
        ErrorText(errno, reason, reason_size);
        close(fd);
        return -1;
    }
    pollfd p = {fd, POLLOUT, 0};
    const int ready = poll(&p, 1, kConnectTimeoutMs);
    if (ready <= 0) {
        snprintf(reason, reason_size, "%s", "no answer");
        close(fd);
        return -1;
    }
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error != 0) {
        ErrorText(error, reason, reason_size);
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int ConnectTo(const char *address, int32_t port, char *reason, size_t reason_size) {
    char service[16];
    snprintf(service, sizeof service, "%d", port);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(address, service, &hints, &list) != 0 || !list) {
        snprintf(reason, reason_size, "cannot find %s", address);
        return -1;
    }
    int fd = -1;
    for (addrinfo *ai = list; ai && fd < 0; ai = ai->ai_next) fd = ConnectOne(ai, reason, reason_size);
    freeaddrinfo(list);
    return fd;
}

void SendHello() {
    uint8_t payload[255];
    memcpy(payload, kMagic, 4);
    payload[4] = kVersion;
    LockState();
    size_t n = strnlen(g_link.identity, sizeof g_link.identity);
    if (n > 250) n = 250;
    memcpy(payload + 5, g_link.identity, n);
    UnlockState();
    SendMessage(LINK_MSG_HELLO, payload, n + 5);
}

void TakeConnection(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    PeerName(fd, g_view.peer, sizeof g_view.peer);
    LockSocket();
    g_link.socket = fd;
    g_link.output_length = 0;
    g_link.output_overflow = 0;
    UnlockSocket();
    g_view.connected_at = NowUs();
    g_view.last_ping = g_view.connected_at;
    g_view.last_heard = g_view.connected_at;
    g_view.have = 0;
    g_view.hello_seen = 0;
    SendHello();
}

// One complete message from the peer; false when the connection was dropped.
bool HandleMessage(int32_t mode, uint8_t type, const uint8_t *payload, size_t n) {
    char text[256], clean[160];
    switch (type) {
    case LINK_MSG_HELLO: {
        if (n < 5 || memcmp(payload, kMagic, 4) != 0 || payload[4] != kVersion) {
            snprintf(text, sizeof text, "%s does not speak this link protocol", g_view.peer);
            SendMessage(LINK_MSG_REFUSAL, "different link protocol", strlen("different link protocol"));
            Disconnect(mode, text);
            return false;
        }
        LockState();
        size_t own = strnlen(g_link.identity, sizeof g_link.identity);
        if (own > 250) own = 250;
        const bool same = n - 5 == own && memcmp(payload + 5, g_link.identity, own) == 0;
        if (same) {
            g_link.connected = 1;
            g_link.raw_sent = g_link.raw_received = 0;
            g_link.round_trip = 0;
        }
        UnlockState();
        if (!same) {
            CleanText(clean, sizeof clean, payload + 5, n - 5);
            snprintf(text, sizeof text, "%s runs a different game: %s", g_view.peer, clean);
            const char *reason = "different game version or video timing";
            SendMessage(LINK_MSG_REFUSAL, reason, strlen(reason));
            Disconnect(mode, text);
            return false;
        }
        g_view.hello_seen = 1;
        g_view.last_disconnect[0] = '\0';
        g_view.join_failure[0] = '\0';
        // When both consoles call at once, the joining end gives way.
        const uint8_t gives_way = mode == LINK_JOIN ? 1 : 0;
        Queue(SIO_NET_CONNECTED, &gives_way, 1);
        SetStatus(LINK_STATUS_CONNECTED, "Connected to %s", g_view.peer);
        return true;
    }
    case LINK_MSG_LINE_STATE: {
        LockState();
        const bool connected = g_link.connected != 0;
        UnlockState();
        if (connected && n >= 16) Queue(SIO_NET_LINE_STATE, payload, 16);
        return true;
    }
    case LINK_MSG_RAW: {
        LockState();
        const bool connected = g_link.connected != 0;
        if (connected) g_link.raw_received += (int32_t)n;
        UnlockState();
        if (connected && n > 0) Queue(SIO_NET_RAW, payload, (int32_t)n);
        return true;
    }
    case LINK_MSG_PING:
        SendMessage(LINK_MSG_PONG, payload, n);
        return true;
    case LINK_MSG_PONG:
        if (n == 8) {
            uint64_t then = 0;
            for (int i = 7; i >= 0; --i) then = then << 8 | payload[i];
            LockState();
            g_link.round_trip = (uint32_t)(NowUs() - then);
            UnlockState();
        }
        return true;
    case LINK_MSG_REFUSAL:
        CleanText(clean, sizeof clean, payload, n);
        snprintf(text, sizeof text, "%s refused the link: %s", g_view.peer, clean);
        Disconnect(mode, text);
        return false;
    default:
        return true;
    }
}

// Reads what the socket holds and handles every complete message.
void ReceiveFromPeer(int32_t mode, int fd) {
    const ssize_t n = recv(fd, g_view.receive + g_view.have, sizeof g_view.receive - g_view.have, 0);
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        char text[256];
        snprintf(text, sizeof text, "%s left", g_view.peer);
        Disconnect(mode, text);
        return;
    }
    g_view.have += (size_t)n;
    g_view.last_heard = NowUs();
    size_t at = 0;
    // A message is at most 257 bytes and the buffer holds 8,192, so a
    // complete message always fits after the rest of the last read.
    while (g_view.have - at >= 2) {
        const size_t length = g_view.receive[at + 1];
        if (g_view.have - at < 2 + length) break;
        const uint8_t type = g_view.receive[at];
        if (!HandleMessage(mode, type, g_view.receive + at + 2, length)) return; // the buffer was reset
        at += 2 + length;
    }
    memmove(g_view.receive, g_view.receive + at, g_view.have - at);
    g_view.have -= at;
}

void SendDueMessages() {
    for (;;) {
        uint8_t message[kMessageMax];
        int32_t size = 0;
        LockState();
        if (g_link.queue_count > 0 && g_link.queue[g_link.queue_head].due_us <= NowUs()) {
            const OutgoingEntry &e = g_link.queue[g_link.queue_head];
            size = e.size;
            memcpy(message, e.message, (size_t)size);
            g_link.queue_head = (g_link.queue_head + 1) % kQueueSize;
            g_link.queue_count--;
        }
        UnlockState();
        if (size == 0) return;
        LockSocket();
        SendBytesLocked(message, (size_t)size);
        UnlockSocket();
    }
}

// Process exit: the thread closes its sockets and ends; the exit waits for it briefly.
std::atomic<int32_t> g_stop_requested{0};
std::atomic<int32_t> g_thread_ended{0};

void StopLinkThread() {
    g_stop_requested.store(1);
    const uint64_t start = Nubo_OsNowUs();
    while (!g_thread_ended.load() && Nubo_OsNowUs() - start < 500000) SleepMs(1);
}

void LinkThread() {
    for (;;) {
        if (g_stop_requested.load()) {
            DropConnection();
            if (g_view.listener >= 0) close(g_view.listener);
            g_view.listener = -1;
            g_thread_ended.store(1);
            return;
        }
        LockState();
        const int32_t mode = g_link.mode, port = g_link.port, generation = g_link.generation;
        const int32_t delay = g_delay_ms;
        char address[256];
        memcpy(address, g_link.address, sizeof address);
        UnlockState();

        if (generation != g_view.generation) {
            g_view.generation = generation;
            DropConnection();
            if (g_view.listener >= 0) close(g_view.listener);
            g_view.listener = -1;
            g_view.last_disconnect[0] = '\0';
            g_view.join_failure[0] = '\0';
            g_view.retry_at = 0;
            if (mode == LINK_OFF) SetStatusText(LINK_STATUS_OFF, kOffText);
        }
        if (mode == LINK_OFF) {
            SleepMs(100);
            continue;
        }

        const uint64_t now = NowUs();
        bool connected_socket = HasSocket();
        if (!connected_socket && now < g_view.retry_at) {
            const uint64_t wait = g_view.retry_at - now;
            SleepMs((int)(wait > 100000 ? 100 : (wait + 999) / 1000));
            continue;
        }

        if (mode == LINK_HOST && g_view.listener < 0) {
            int error = 0;
            g_view.listener = OpenListener(port, &error);
            if (g_view.listener < 0) {
                char reason[128];
                ErrorText(error, reason, sizeof reason);
                SetStatus(LINK_STATUS_ERROR, "Cannot use port %u: %s", (unsigned)port, reason);
                g_view.retry_at = NowUs() + 2000000;
                continue;
            }
        }

        if (!connected_socket) {
            int fd = -1;
            if (mode == LINK_HOST) {
                if (g_view.last_disconnect[0])
                    SetStatus(LINK_STATUS_WAITING, "%s. Waiting on port %u", g_view.last_disconnect, (unsigned)port);
                else
                    SetStatus(LINK_STATUS_WAITING, "Waiting for the other player on port %u", (unsigned)port);
                if (!Readable(g_view.listener, 100)) continue;
                fd = accept4(g_view.listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) continue;
            } else {
                // While the tries keep failing, the status keeps the last
                // failure's text between them.
                if (!g_view.join_failure[0])
                    SetStatus(LINK_STATUS_WAITING, "Connecting to %s port %u", address, (unsigned)port);
                char reason[300];
                fd = ConnectTo(address, port, reason, sizeof reason);
                if (fd < 0) {
                    char text[256];
                    FormatText(text, sizeof text, "Connecting to %s port %u (%s)", address, (unsigned)port, reason);
                    const bool news = JoinFailureIsNews(text);
                    if (g_view.last_disconnect[0]) {
                        // The status keeps the reason the link went down.
                        if (news) NUBO_LOGI("link: %s", text);
                        SetStatusTextLogged(LINK_STATUS_ERROR, g_view.last_disconnect, false);
                        g_view.retry_at = NowUs() + 5000000;
                    } else {
                        SetStatusTextLogged(LINK_STATUS_WAITING, text, news);
                        g_view.retry_at = NowUs() + 1000000;
                    }
                    continue;
                }
            }
            // A configuration change while connecting makes this socket stale.
            LockState();
            const bool stale = g_link.generation != generation;
            UnlockState();
            if (stale) {
                close(fd);
                continue;
            }
            TakeConnection(fd);
        }

        // The connected socket.
        SendDueMessages();
        LockSocket();
        const int fd = g_link.socket;
        const bool flushed = FlushOutputLocked();
        const bool overflow = g_link.output_overflow != 0;
        const bool pending_output = g_link.output_length > 0;
        UnlockSocket();
        if (fd < 0) continue;
        if (!flushed || overflow) {
            char text[256];
            snprintf(text, sizeof text, flushed ? "%s did not answer" : "%s left", g_view.peer);
            Disconnect(mode, text);
            continue;
        }

        int timeout_ms = delay > 0 ? 1 : 50;
        LockState();
        if (g_link.queue_count > 0) {
            const uint64_t due = g_link.queue[g_link.queue_head].due_us, t = NowUs();
            const int until = due <= t ? 0 : (int)((due - t + 999) / 1000);
            if (until < timeout_ms) timeout_ms = until;
        }
        UnlockState();
        pollfd fds[2] = {{fd, (short)(POLLIN | (pending_output ? POLLOUT : 0)), 0}, {g_view.listener, POLLIN, 0}};
        const int nfds = mode == LINK_HOST && g_view.listener >= 0 ? 2 : 1;
        const int ready = poll(fds, (nfds_t)nfds, timeout_ms);
        if (ready > 0 && nfds == 2 && (fds[1].revents & POLLIN)) {
            const int caller = accept4(g_view.listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (caller >= 0) {
                RefuseCaller(caller, "a link is already in use");
                CloseGently(caller);
            }
        }
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) ReceiveFromPeer(mode, fd);

        if (!HasSocket()) continue;
        const uint64_t t = NowUs();
        if (g_view.hello_seen) {
            // Bytes waiting unread (this thread was held up after its wait)
            // are the peer's answer: they are read on the next pass.
            if (t - g_view.last_heard > kSilenceTimeoutUs && !Readable(fd, 0)) {
                char text[256];
                snprintf(text, sizeof text, "%s stopped answering", g_view.peer);
                Disconnect(mode, text);
                continue;
            }
            if (t - g_view.last_ping > kPingIntervalUs) {
                uint8_t clock[8];
                for (int i = 0; i < 8; ++i) clock[i] = (uint8_t)(t >> (8 * i));
                SendMessage(LINK_MSG_PING, clock, 8);
                g_view.last_ping = t;
            }
        } else if (t - g_view.connected_at > kHelloTimeoutUs) {
            char text[256];
            snprintf(text, sizeof text, "%s did not answer", g_view.peer);
            Disconnect(mode, text);
        }
    }
}

void EnsureLocks() {
    if (!g_link.state_lock) g_link.state_lock = Nubo_OsMutexCreate();
    if (!g_link.socket_lock) g_link.socket_lock = Nubo_OsMutexCreate();
    SioEventLockInit();
}

} // namespace

extern "C" int32_t Nubo_LinkConfigure(int32_t mode, const char *address, int32_t port, const char *identity) {
    if (port < 1 || port > 65535 || mode < 0 || mode > 2) return -1;
    if (!address) address = "";
    if (!identity) identity = "";
    if (mode == LINK_JOIN && !address[0]) return -1;
    if (strlen(address) >= sizeof g_link.address) return -1;
    EnsureLocks();
    if (!g_link.state_lock || !g_link.socket_lock) return -1;

    LockState();
    const bool first = !g_configured;
    g_configured = 1;
    if (!first && g_link.mode == mode && g_link.port == port && strcmp(g_link.address, address) == 0 &&
        strncmp(g_link.identity, identity, sizeof g_link.identity - 1) == 0) {
        UnlockState();
        return 0;
    }
    g_link.mode = mode;
    g_link.port = port;
    snprintf(g_link.address, sizeof g_link.address, "%s", address);
    snprintf(g_link.identity, sizeof g_link.identity, "%s", identity);
    g_link.generation++;
    if (mode == LINK_OFF) {
        g_link.status = LINK_STATUS_OFF;
        snprintf(g_link.status_text, sizeof g_link.status_text, "%s", kOffText);
    }
    const bool start = mode != LINK_OFF && !g_link.thread_started;
    if (start) g_link.thread_started = 1;
    UnlockState();

    if (start) Nubo_OsAtShutdown(StopLinkThread);
    if (start && Nubo_OsThreadStart(LinkThread, "nubo_link") != 0) {
        NUBO_LOGE("link: cannot start the network thread");
        LockState();
        g_link.thread_started = 0;
        UnlockState();
    }
    return 0;
}

extern "C" void Nubo_LinkSetDelay(int32_t milliseconds) {
    if (!g_configured) Nubo_LinkConfigure(LINK_OFF, "", LINK_DEFAULT_PORT, "");
    LockState();
    g_delay_ms = milliseconds < 0 ? 0 : milliseconds;
    UnlockState();
}

extern "C" int32_t Nubo_LinkSend(int32_t type, const void *payload, int32_t length) {
    if (length < 0 || length > 255 || type < 0 || type > 255 || (length > 0 && !payload) || !g_configured) return 0;
    LockState();
    if (!g_link.connected) {
        UnlockState();
        return 0;
    }
    if (type == LINK_MSG_RAW) g_link.raw_sent += length;
    if (g_delay_ms == 0 && g_link.queue_count == 0) {
        UnlockState();
        return SendMessage(type, payload, (size_t)length) ? 1 : 0;
    }
    if (g_link.queue_count < kQueueSize) {
        OutgoingEntry &e = g_link.queue[(g_link.queue_head + g_link.queue_count) % kQueueSize];
        e.due_us = NowUs() + (uint64_t)g_delay_ms * 1000u;
        e.size = length + 2;
        e.message[0] = (uint8_t)type;
        e.message[1] = (uint8_t)length;
        if (length) memcpy(e.message + 2, payload, (size_t)length);
        g_link.queue_count++;
    }
    UnlockState();
    return 1;
}

extern "C" int32_t Nubo_LinkGetStatusText(char *buffer, size_t size) {
    if (!g_configured) {
        if (buffer && size) snprintf(buffer, size, "%s", kOffText);
        return LINK_STATUS_OFF;
    }
    LockState();
    const int32_t status = g_link.status;
    if (buffer && size) {
        if (g_link.connected && g_link.round_trip)
            snprintf(buffer, size, "%s, round trip %.1f ms", g_link.status_text, g_link.round_trip / 1000.0);
        else
            snprintf(buffer, size, "%s", g_link.status_text[0] ? g_link.status_text : kOffText);
    }
    UnlockState();
    return status;
}

extern "C" void Nubo_LinkGetStats(uint32_t *round_trip_us, int32_t *raw_sent, int32_t *raw_received) {
    uint32_t rt = 0;
    int32_t sent = 0, received = 0;
    if (g_configured) {
        LockState();
        rt = g_link.round_trip;
        sent = g_link.raw_sent;
        received = g_link.raw_received;
        UnlockState();
    }
    if (round_trip_us) *round_trip_us = rt;
    if (raw_sent) *raw_sent = sent;
    if (raw_received) *raw_received = received;
}
