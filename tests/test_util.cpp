#include "test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
#define KV_HEAP_COUNT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_HEAP_COUNT 1
#endif
#endif
#ifdef KV_HEAP_COUNT
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

// Folders still live when the process ends are removed: those a suite keeps
// for its whole run (never destroyed) at exit, and, since the runtime ends the
// process with _Exit (threads may still be live) so that neither destructors
// nor atexit run, on the runtime's shutdown list where the test links it (death
// tests, fatal disc errors). Only the folders this process made: a forked
// death test shares its parent's.
extern "C" void Nubo_OsAtShutdown(void (*stop)(void)) __attribute__((weak));

namespace kvtest {

namespace {

struct LiveTempDir {
    std::string path;
    pid_t maker;
};

std::vector<LiveTempDir> &LiveTempDirs() {
    static std::vector<LiveTempDir> *dirs = new std::vector<LiveTempDir>;
    return *dirs;
}

void RemoveLiveTempDirs() {
    for (const LiveTempDir &dir : LiveTempDirs()) {
        if (dir.maker != getpid()) continue;
        std::error_code ec;
        std::filesystem::remove_all(dir.path, ec);
    }
    LiveTempDirs().clear();
}

} // namespace

TempDir::TempDir(const char *tag) {
    std::string tmpl = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/" + tag + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    char *p = mkdtemp(buf.data());
    path = p ? p : "";
    if (path.empty()) return;
    static bool registered = false;
    if (!registered) {
        registered = true;
        atexit(RemoveLiveTempDirs);
        if (Nubo_OsAtShutdown) Nubo_OsAtShutdown(RemoveLiveTempDirs);
    }
    LiveTempDirs().push_back({path, getpid()});
}

TempDir::~TempDir() {
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        std::vector<LiveTempDir> &dirs = LiveTempDirs();
        for (size_t i = 0; i < dirs.size(); ++i)
            if (dirs[i].path == path) {
                dirs.erase(dirs.begin() + (ptrdiff_t)i);
                break;
            }
    }
}

bool WriteFile(const std::string &path, const std::string &contents) {
    std::ofstream f(path, std::ios::binary);
    f << contents;
    return bool(f);
}

std::string ReadFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool FileExists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static long long NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The highest field of the "play: field N" lines that `err` holds whole
// from `*scanned` on, or -1; `*scanned` moves past the last whole line.
static long long LastField(const std::string &err, size_t *scanned) {
    static const char kMark[] = "play: field ";
    const size_t length = sizeof kMark - 1;
    long long last = -1;
    for (;;) {
        const size_t at = err.find(kMark, *scanned);
        if (at == std::string::npos) {
            // The tail that may hold the start of a mark is looked at again.
            if (err.size() >= length && err.size() - length + 1 > *scanned) *scanned = err.size() - length + 1;
            return last;
        }
        const size_t eol = err.find('\n', at);
        if (eol == std::string::npos) {
            *scanned = at;   // a line still being written
            return last;
        }
        const long long field = strtoll(err.c_str() + at + length, nullptr, 10);
        if (field > last) last = field;
        *scanned = eol + 1;
    }
}

namespace {

void SetChildEnvironment(const std::vector<std::string> &env) {
    for (const std::string &e : env) {
        const size_t eq = e.find('=');
        if (eq == std::string::npos)
            unsetenv(e.c_str());
        else
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
}

// In the child after fork: stdin from /dev/null, the folder and the
// environment set, then the program; never returns.
[[noreturn]] void ExecChild(const std::string &program, const std::vector<std::string> &args,
                            const std::vector<std::string> &env, const std::string &cwd) {
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    SetChildEnvironment(env);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// A finished child's result status: its exit status, 128 plus the signal
// that ended it, or -1 when the test ended it.
int StatusOf(int status, bool timed_out) {
    if (timed_out) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

// Run, with a total clock (stall_ms 0) or with the watchdog of RunWatched;
// with `until`, ended as RunUntil ends it.
static RunResult RunBounded(const std::string &program, const std::vector<std::string> &args,
                            const std::vector<std::string> &env, int timeout_ms, int stall_ms, const std::string &cwd,
                            const std::string &until = "") {
    RunResult r;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return r;
    pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        ExecChild(program, args, env, cwd);
    }
    close(out[1]);
    close(err[1]);
    long long deadline = NowMs() + (stall_ms > 0 ? stall_ms : timeout_ms);
    long long field = -1;
    size_t scanned = 0;
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        if (stall_ms > 0) {
            const long long now_field = LastField(r.err, &scanned);
            if (now_field > field) {
                field = now_field;
                deadline = NowMs() + stall_ms;
            }
        }
        if (!until.empty() && r.err.find(until) != std::string::npos) {
            // The line is out: a moment for the rest of its output (the
            // log file's copy), then the run is ended.
            usleep(200000);
            r.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        long long left = deadline - NowMs();
        if (left <= 0) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            if (stall_ms > 0)
                r.err += "\n[test] the run was ended: no field past " + std::to_string(field) + " in " +
                         std::to_string(stall_ms / 1000) + " s\n";
            break;
        }
        int n = poll(fds, 2, (int)left);
        if (n <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? r.out : r.err).append(buf, (size_t)got);
            }
        }
    }
    for (int i = 0; i < 2; ++i)
        if (fds[i].fd >= 0) close(fds[i].fd);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = StatusOf(status, r.timed_out);
    return r;
}

Spawned Spawn(const std::string &program, const std::vector<std::string> &args, const std::vector<std::string> &env,
              const std::string &out_path, const std::string &err_path, const std::string &cwd) {
    Spawned s;
    s.out_path = out_path;
    s.err_path = err_path;
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) {
        if (out >= 0) close(out);
        if (err >= 0) close(err);
        return s;
    }
    s.pid = fork();
    if (s.pid == 0) {
        dup2(out, 1);
        dup2(err, 2);
        ExecChild(program, args, env, cwd);
    }
    close(out);
    close(err);
    return s;
}

RunResult Reap(const Spawned &spawned, int timeout_ms) {
    RunResult r;
    if (spawned.pid <= 0) return r;
    const long long deadline = NowMs() + timeout_ms;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(spawned.pid, &status, WNOHANG);
        if (done == spawned.pid) break;
        if (done < 0) return r;
        if (NowMs() > deadline) {
            r.timed_out = true;
            kill(spawned.pid, SIGCONT);
            kill(spawned.pid, SIGKILL);
            waitpid(spawned.pid, &status, 0);
            break;
        }
        usleep(5000);
    }
    r.out = ReadFile(spawned.out_path);
    r.err = ReadFile(spawned.err_path);
    r.status = StatusOf(status, r.timed_out);
    return r;
}

RunResult Run(const std::string &program, const std::vector<std::string> &args, const std::vector<std::string> &env,
              int timeout_ms, const std::string &cwd) {
    return RunBounded(program, args, env, timeout_ms, 0, cwd);
}

RunResult RunWatched(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::string> &env, int stall_ms, const std::string &cwd) {
    return RunBounded(program, args, env, 0, stall_ms, cwd);
}

RunResult RunUntil(const std::string &program, const std::vector<std::string> &args,
                   const std::vector<std::string> &env, const std::string &until, int timeout_ms,
                   const std::string &cwd) {
    return RunBounded(program, args, env, timeout_ms, 0, cwd, until);
}

size_t HeapBytes() {
#ifdef KV_HEAP_COUNT
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

} // namespace kvtest
