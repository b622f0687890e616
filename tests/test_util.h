// Small helpers shared by the tests: temporary folders, files, and running
// the built program with a controlled environment.
#pragma once

#include <SDL3/SDL.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace kvtest {

// A fresh empty folder under the system's temporary folder; removed with its contents on destruction.
struct TempDir {
    std::string path; // without trailing separator
    explicit TempDir(const char *tag = "kv");
    ~TempDir();
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// The regular expression (as death tests take them) that matches `text`
// as it stands.
inline std::string LiteralRegex(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

bool WriteFile(const std::string &path, const std::string &contents);
std::string ReadFile(const std::string &path);
bool FileExists(const std::string &path);

struct RunResult {
    int status = -1;     // exit status, or 128 + signal, or -1 when it could not run / timed out
    bool timed_out = false;
    std::string out, err;
};

// Runs program with args; env entries "K=V" are set and "K" alone unsets K;
// the rest of this process's environment is inherited. The child is killed after timeout_ms.
RunResult Run(const std::string &program, const std::vector<std::string> &args,
              const std::vector<std::string> &env, int timeout_ms = 20000, const std::string &cwd = "");

// A program started without waiting for it (same environment rules as Run):
// its output goes to files as it runs, so that a test can read its log and
// signal it meanwhile.
struct Spawned {
    pid_t pid = -1;
    std::string out_path, err_path;
};
Spawned Spawn(const std::string &program, const std::vector<std::string> &args, const std::vector<std::string> &env,
              const std::string &out_path, const std::string &err_path, const std::string &cwd = "");
// Waits for a spawned program to end, killing it after timeout_ms; its status
// as Run gives it, with what its output files hold.
RunResult Reap(const Spawned &spawned, int timeout_ms);
// Run for the program under a pad script, bounded by its progress rather
// than by a total clock: the script's player writes "play: field N" lines as
// the fields pass (frontend/play_script.h), and the child is killed only
// when `stall_ms` go by without a field beyond the last one seen. A slow or
// busy machine's run goes on as long as it advances; a hung one (no field
// at all) is ended, timed_out set and a last line on `err` saying so.
RunResult RunWatched(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::string> &env, int stall_ms, const std::string &cwd = "");

// Run for a program that goes on until it is ended: ended (timed_out set)
// once `until` is on its error stream, however long a slow machine takes
// to get there, or after timeout_ms, a bound for one that never does.
RunResult RunUntil(const std::string &program, const std::vector<std::string> &args,
                   const std::vector<std::string> &env, const std::string &until, int timeout_ms = 120000,
                   const std::string &cwd = "");

// Captures the runtime's log lines while it lives, then gives SDL back the
// output function that was there before.
struct LogCapture {
    static std::vector<std::string> &Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Output(void *, int, SDL_LogPriority, const char *message) { Lines().push_back(message); }
    SDL_LogOutputFunction previous = nullptr;
    void *previous_data = nullptr;
    LogCapture() {
        SDL_GetLogOutputFunction(&previous, &previous_data);
        SDL_SetLogOutputFunction(Output, nullptr);
        Lines().clear();
    }
    ~LogCapture() { SDL_SetLogOutputFunction(previous, previous_data); }
    // The number of captured lines that contain needle.
    int Count(const std::string &needle) const {
        int n = 0;
        for (const std::string &l : Lines())
            if (l.find(needle) != std::string::npos) n++;
        return n;
    }
};

// Bytes on the heap under AddressSanitizer (0 in other builds): a call that
// fails must leave the count as it found it.
size_t HeapBytes();

} // namespace kvtest
