// The program's message box, started in a window (its CTest entry runs it
// under Xvfb; skipped where there is no X display) with a disc image that
// cannot be opened: the box wraps a long message to its width and takes the
// keyboard, so that Enter or Escape closes it; SIGTERM and SIGINT while it
// is up end the program at once, with the status of a run that ends without
// an image (2), and the box goes with it. The waits for these are bounds for
// a program that never gets there, far above what a busy machine takes.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "test_util.h"

namespace {

double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Whether the X display shows a window named "Korvane" (the message box's
// title); its size and place when it does.
bool MessageBoxShown(int *width = nullptr, int *x = nullptr, unsigned long *id = nullptr) {
    FILE *p = popen("xwininfo -root -tree 2>/dev/null", "r");
    if (!p) return false;
    char line[512];
    bool shown = false;
    while (fgets(line, sizeof line, p)) {
        const char *at = strstr(line, "\"Korvane\"");
        if (!at) continue;
        shown = true;
        // "0x800002 "Korvane": ()  560x160+360+432  +360+432"
        int w = 0, h = 0, left = 0, top = 0;
        if (const char *size = strstr(at, ")  ")) sscanf(size + 3, "%dx%d%d%d", &w, &h, &left, &top);
        if (width) *width = w;
        if (x) *x = left;
        if (id) *id = strtoul(line, nullptr, 16);
    }
    pclose(p);
    return shown;
}

// Starts the program in a window on an image that cannot be opened, its
// standard error into err; 0 when it could not be started.
pid_t StartWithoutAnImage(const kvtest::TempDir &dir, const std::string &image, const std::string &err) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(err.c_str(), "w", stderr)) _exit(126);
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
        setenv("SDL_AUDIO_DRIVER", "dummy", 1);
        setenv("KV7_CONFIG_HOME", dir.file("config").c_str(), 1);
        unsetenv("NUBO_HEADLESS");
        unsetenv("KV7_SETTINGS_SCRIPT");
        execl(KV_PROGRAM_PATH, KV_PROGRAM_PATH, image.c_str(), (char *)nullptr);
        _exit(127);
    }
    return pid > 0 ? pid : 0;
}

TEST(DialogSignal, TheMessageBoxWrapsItsTextAndClosesWithEnterOrEscape) {
    const char *display = getenv("DISPLAY");
    if (!display || !display[0]) GTEST_SKIP() << "no X display";
    if (system("command -v xwininfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xwininfo to see the message box";
    kvtest::TempDir dir("kv-message-box");
    Display *x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const int screen_width = DisplayWidth(x, DefaultScreen(x));
    // A message far wider than the screen on one line.
    const std::string image = dir.file(std::string(120, 'n') + "/" + std::string(120, 'm') + "/absent.cue");
    for (const KeySym key : {XK_Return, XK_Escape}) {
        SCOPED_TRACE(key == XK_Return ? "Enter" : "Escape");
        for (int i = 0; i < 600 && MessageBoxShown(); ++i) usleep(100000);
        const std::string err = dir.file("err" + std::to_string(key));
        const pid_t pid = StartWithoutAnImage(dir, image, err);
        ASSERT_GT(pid, 0);
        int width = 0, left = 0, status = 0;
        unsigned long box = 0;
        bool shown = false, ended = false;
        for (int i = 0; i < 1200 && !shown && !ended; ++i) {
            shown = kvtest::ReadFile(err).find("Cannot open the disc image") != std::string::npos &&
                    MessageBoxShown(&width, &left, &box);
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!shown) usleep(100000);
        }
        if (!shown) {
            if (!ended) kill(pid, SIGKILL), waitpid(pid, &status, 0);
            FAIL() << "the message box never came up\n" << kvtest::ReadFile(err);
        }
        // The whole box is on the screen: its text is wrapped, not set on one long line.
        EXPECT_GT(width, 0);
        EXPECT_LE(width, 800);
        EXPECT_GE(left, 0);
        EXPECT_LE(left + width, screen_width);
        // The box takes the keyboard by itself (no window manager here gives it).
        bool focused = false;
        for (int i = 0; i < 1200 && !focused; ++i) {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(x, &focus, &revert);
            focused = box != 0 && focus == (Window)box;
            if (!focused) usleep(50000);
        }
        EXPECT_TRUE(focused) << "the message box did not take the keyboard";
        usleep(200000);
        // The key as a keyboard gives it, to the window that has the keyboard.
        const KeyCode code = XKeysymToKeycode(x, key);
        XTestFakeKeyEvent(x, code, True, 0);
        XTestFakeKeyEvent(x, code, False, 0);
        XFlush(x);
        bool gone = false;
        for (int i = 0; i < 600 && !gone; ++i) {
            gone = !MessageBoxShown();
            if (!gone) usleep(100000);
        }
        EXPECT_TRUE(gone) << "the key did not close the message box";
        // Closed, the box asks for another image; there is no file dialog here.
        for (int i = 0; i < 600 && !ended; ++i) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) usleep(100000);
        }
        if (!ended) kill(pid, SIGKILL), waitpid(pid, &status, 0);
    }
    XCloseDisplay(x);
}

TEST(DialogSignal, ASignalEndsTheProgramWhileItsMessageBoxIsUp) {
    const char *display = getenv("DISPLAY");
    if (!display || !display[0]) GTEST_SKIP() << "no X display";
    if (system("command -v xwininfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xwininfo to see the message box";
    kvtest::TempDir dir("kv-dialog-signal");
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number == SIGTERM ? "SIGTERM" : "SIGINT");
        const std::string err = dir.file("err" + std::to_string(signal_number));
        // The last run's message box is gone from the display first.
        for (int i = 0; i < 600 && MessageBoxShown(); ++i) usleep(100000);
        const pid_t pid = StartWithoutAnImage(dir, dir.file("absent.cue"), err);
        ASSERT_GT(pid, 0);
        // The message box comes up.
        bool shown = false;
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 1200 && !shown && !ended; ++i) {
            // Its message is logged first; then its window appears.
            shown = kvtest::ReadFile(err).find("Cannot open the disc image") != std::string::npos && MessageBoxShown();
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!shown) usleep(100000);
        }
        if (!shown) {
            if (!ended) kill(pid, SIGKILL), waitpid(pid, &status, 0);
            FAIL() << "the message box never came up\n" << kvtest::ReadFile(err);
        }
        usleep(300000);   // the box waits in its own event loop
        const double start = Seconds();
        kill(pid, signal_number);
        while (!ended && Seconds() - start < 30.0) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) usleep(10000);
        }
        const double took = Seconds() - start;
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        printf("ended %.3f s after the signal\n", took);
        EXPECT_TRUE(ended) << "still running 30 s after the signal";
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 2);
        }
        EXPECT_NE(kvtest::ReadFile(err).find("ended by a signal while a dialog was open"), std::string::npos);
        // The box goes with it (SDL shows it from a process of its own).
        bool gone = false;
        for (int i = 0; i < 300 && !gone; ++i) {
            gone = !MessageBoxShown();
            if (!gone) usleep(100000);
        }
        EXPECT_TRUE(gone) << "the message box outlived the program";
    }
}

} // namespace
