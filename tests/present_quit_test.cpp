// The quit request in the running program: SIGTERM becomes SDL's quit
// event, the event pump at the next VSync shuts the renderer down, and the
// process ends with status 0 (headless and with a window on the offscreen
// driver). SIGHUP ends it the same way, unless it was ignored when the
// program started.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "disc_fixture.h"
#include "game_data.h"
#include "test_util.h"

namespace {

// A signal mask of the process from its status ("SigCgt:" the signals it
// catches, "SigIgn:" those it ignores); 0 when it cannot be read.
unsigned long long SignalMask(pid_t pid, const char *field) {
    FILE *f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f)
        return 0;
    char line[256];
    unsigned long long mask = 0;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, field, strlen(field)) == 0) {
            mask = strtoull(line + strlen(field), nullptr, 16);
            break;
        }
    }
    fclose(f);
    return mask;
}

bool InMask(unsigned long long mask, int signal_number) { return (mask >> (signal_number - 1)) & 1; }

// Whether the process has a handler for SIGTERM.
bool CatchesSigterm(pid_t pid) { return InMask(SignalMask(pid, "SigCgt:"), SIGTERM); }

// Starts the program in `cwd` with `env` and the signals `ignored` ignored,
// as a shell or nohup hands them on; its process id, or -1.
pid_t StartProgram(const std::vector<std::string> &env, const std::string &cwd, const std::vector<int> &ignored = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        for (const std::string &e : env) {
            const size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        for (int signal_number : ignored)
            signal(signal_number, SIG_IGN);
        execl(KV_PROGRAM_PATH, KV_PROGRAM_PATH, (char *)nullptr);
        _exit(127);
    }
    return pid;
}

// Waits until the program catches SIGTERM (at most 60 s): the event
// subsystem installs the handler, and a slow start (sanitizers, a busy
// machine) must not turn a request into a plain kill. False when it ended
// first (its wait status in *status).
bool WaitUntilItCatchesSigterm(pid_t pid, int *status) {
    for (int i = 0; i < 6000 && !CatchesSigterm(pid); i++) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return false;
        SDL_Delay(10);
    }
    return true;
}

// Waits at most 30 s for the program to end; its wait status, or -1 when
// it had to be killed.
int WaitForTheEnd(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 3000; i++) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        SDL_Delay(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Runs the program, waits until it catches SIGTERM, sends the signal
// `after_ms` later and waits for it to end. Returns the wait status, or -1
// when the program had to be killed.
int RunAndTerminate(const std::vector<std::string> &env, int after_ms, const std::string &cwd,
                    int signal_number = SIGTERM) {
    const pid_t pid = StartProgram(env, cwd);
    if (pid < 0)
        return -1;
    int status = 0;
    if (!WaitUntilItCatchesSigterm(pid, &status))
        return status;
    SDL_Delay((Uint32)after_ms);
    kill(pid, signal_number);
    return WaitForTheEnd(pid);
}

TEST(PresentQuit, TerminateRequestEndsTheRunWithStatusZero) {
    kvtest::TempDir dir("kv-quit");
    const std::string disc = kvdata::WriteGameDataDisc(dir.path, kvdata::DefaultGameData(kvdata::EUROPE), "europe");
    struct Case {
        const char *name;
        std::vector<std::string> env;
        int signal_number;
    } cases[] = {
        {"headless", {"NUBO_HEADLESS=1"}, SIGTERM},
        {"window on the offscreen driver", {"NUBO_HEADLESS", "KV7_CONFIG_HOME=" + dir.file("cfg")}, SIGTERM},
        // The exit stops the link thread, listening here, before it ends the process.
        {"headless with the link cable", {"NUBO_HEADLESS=gpu", "KV7_LINK=host:" + std::to_string(32000 + getpid() % 500)},
         SIGTERM},
        // A hang-up (the terminal closed) is a quit request too, not a kill.
        {"SIGHUP, window on the offscreen driver", {"NUBO_HEADLESS", "KV7_CONFIG_HOME=" + dir.file("cfg")}, SIGHUP},
        {"SIGHUP, headless", {"NUBO_HEADLESS=1"}, SIGHUP},
    };
    for (const Case &c : cases) {
        std::vector<std::string> env = {"KV7_DISC=" + disc, "KV7_VIDEO", "KV7_LINK", "NUBO_AUDIO_CLOCK",
                                        "KV7_SETTINGS_SCRIPT", "KV7_CONFIG_HOME", "SDL_VIDEO_DRIVER=offscreen",
                                        "SDL_AUDIO_DRIVER=dummy"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const int status = RunAndTerminate(env, 1500, dir.path, c.signal_number);
        ASSERT_NE(status, -1) << c.name << ": still running 30 s after the request";
        EXPECT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
        }
    }
}

// The settings menu's "Quit game" chosen by scripted keys ends a run as the
// terminate request does. Headless on the CPU rasterizer the menu has a
// window of its own and the game presents nothing while it is open: the keys
// after the opening must still come, and the quit must still end the run.
// The keys come from KV7_SETTINGS_SCRIPT or from a pad script's settings
// line, which needs nothing else in a headless run.
TEST(PresentQuit, SettingsMenuQuitEndsTheRun) {
    kvtest::TempDir dir("kv-quit-menu");
    const std::string disc = kvdata::WriteGameDataDisc(dir.path, kvdata::DefaultGameData(kvdata::EUROPE), "europe");
    const std::string pad_script = dir.file("menu_quit.txt");
    ASSERT_TRUE(kvtest::WriteFile(pad_script, "wait 30\nsettings escape up enter\nwait 600\n"));
    const struct {
        const char *name;
        const char *headless;
        std::string keys;
        const char *opened;
    } cases[] = {
        {"headless on the CPU rasterizer", "NUBO_HEADLESS=1", "KV7_SETTINGS_SCRIPT=escape@30,up@35,enter@40",
         "settings: open at present 30 "},
        {"headless on the GPU renderer", "NUBO_HEADLESS=gpu", "KV7_SETTINGS_SCRIPT=escape@30,up@35,enter@40",
         "settings: open at present 30 "},
        {"a pad script's settings line, headless", "NUBO_HEADLESS=1", "KV7_PAD_SCRIPT=" + pad_script,
         "settings: open at present "},
    };
    for (const auto &c : cases) {
        const kvtest::RunResult r = kvtest::Run(
            KV_PROGRAM_PATH, {}, {"KV7_DISC=" + disc, "KV7_VIDEO", "KV7_LINK", "NUBO_AUDIO_CLOCK", "KV7_PAD_SCRIPT",
                                  "KV7_SETTINGS_SCRIPT", "KV7_CONFIG_HOME=" + dir.file(c.name),
                                  "SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", c.headless, c.keys},
            240000, dir.path);
        EXPECT_FALSE(r.timed_out) << c.name << ": still running after the menu's quit\n" << r.err;
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.opened), std::string::npos) << c.name << "\n" << r.err;
        // The menu's own window takes one event a turn: its own window events
        // come first, so the keys may close it a few presents later.
        const size_t closed = r.err.find("settings: close at present ");
        ASSERT_NE(closed, std::string::npos) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(" quit 1\n", closed), std::string::npos) << c.name << "\n" << r.err;
    }
}

// Started with SIGHUP and SIGINT ignored (as under nohup, or as a job a
// shell runs in the background), the running program keeps them ignored: a
// hang-up or an interrupt does not end it, and SIGTERM still ends it with
// status 0.
TEST(PresentQuit, SignalsIgnoredAtStartStayIgnored) {
    kvtest::TempDir dir("kv-quit-ignored");
    const std::string disc = kvdata::WriteGameDataDisc(dir.path, kvdata::DefaultGameData(kvdata::EUROPE), "europe");
    const std::vector<std::string> env = {"KV7_DISC=" + disc, "KV7_VIDEO", "KV7_LINK", "NUBO_AUDIO_CLOCK",
                                          "KV7_SETTINGS_SCRIPT", "KV7_CONFIG_HOME", "SDL_VIDEO_DRIVER=offscreen",
                                          "SDL_AUDIO_DRIVER=dummy", "NUBO_HEADLESS=1"};
    const pid_t pid = StartProgram(env, dir.path, {SIGHUP, SIGINT});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_TRUE(WaitUntilItCatchesSigterm(pid, &status)) << "ended at start, status " << status;
    const unsigned long long ignored = SignalMask(pid, "SigIgn:");
    EXPECT_TRUE(InMask(ignored, SIGHUP)) << "SIGHUP is no longer ignored";
    EXPECT_TRUE(InMask(ignored, SIGINT)) << "SIGINT is no longer ignored";
    kill(pid, SIGHUP);
    kill(pid, SIGINT);
    SDL_Delay(1500);
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "a signal ignored at start ended the program";
    kill(pid, SIGTERM);
    status = WaitForTheEnd(pid);
    ASSERT_NE(status, -1) << "still running 30 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

} // namespace
