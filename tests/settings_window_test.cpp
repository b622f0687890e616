// The settings menu in a real window under the X server: the modal loop over
// a test picture, shown as a GPU overlay in the game window or, with the CPU
// rasterizer, in a window of its own; screenshots against the panel composed
// by hand; applying, saving and failing to save; and a scripted run of the
// front-end harness (this program started again with --harness), which
// presents the picture until the menu's "Quit game" ends it.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include "frontend/prefs.h"
#include "frontend/replay.h"
#include "frontend/settings_loop.h"
#include "frontend/settings_overlay.h"
#include "nubo/host_audio.h"
#include "platform/presentation.h"
#include "platform/sdl3_common.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/video_config.h"
#include "x_screenshot.h"

namespace {

constexpr int kW = 320, kH = 240;
const char *g_self; // this program, for the harness runs

// The test picture: colour bands, and a bar whose place moves with the frame.
uint16_t Band(int x, int y) {
    const int band = x / 40;
    return (uint16_t)(((band * 4) & 31) | (((y / 30) * 4 & 31) << 5) | ((31 - band * 3) << 10));
}

void LoadPicture(int frame) {
    std::vector<uint16_t> pixels((size_t)kW * kH);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) pixels[(size_t)y * kW + x] = Band(x, y);
    const int bar = (frame * 4) % kW;
    for (int y = 0; y < kH; y++)
        for (int x = bar; x < bar + 8 && x < kW; x++) pixels[(size_t)y * kW + x] = 0x7FFF;
    const RECT r = {0, 0, kW, kH};
    Draw_LoadImage(&r, pixels.data());
}

void StartVideo() {
    VideoResetForTest();
    Draw_ResetGpu();
    Draw_SetDisplayMode(0x01);
    Draw_SetHorizontalRange(608, 3168);
    Draw_SetVerticalRange(16, 256);
    LoadPicture(0);
    Draw_SetDisplayStart(0, 0);
    Draw_SetDisplayEnable(1);
}

std::string TempDir() {
    char path[] = "/tmp/kv_settings_XXXXXX";
    return mkdtemp(path) ? path : "";
}

std::string ReadFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// ---- The front-end harness ----

// Start-up's share in small: preferences from KV7_CONFIG_HOME, the video
// layer, the settings menu and the replay operations, then a frame loop of
// VSync(0) over the test picture. A quit request ends the process with 0 in
// the event pump; the loop's bound ends it with 3.
int Harness() {
    static preferences live;
    prefs_init_defaults();
    live = *prefs_defaults();
    if (prefs_locate()) prefs_load(&live);
    static char disc[] = "/nowhere/Korvane (Europe).cue";
    StartVideo();
    Nubo_AudioInit();
    prefs_apply(&live, 0);
    settings_menu_install(&live, disc);
    replay_install(prefs_path());
    for (int frame = 0; frame < 3000; ++frame) {
        LoadPicture(frame);
        PlatformBackend_VSync(0);
    }
    return 3;
}

struct HarnessRun {
    int status = -1;
    std::string err;
};

HarnessRun RunHarness(const std::vector<std::string> &env) {
    HarnessRun run;
    const std::string err_path = TempDir() + "/stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string &e : env) putenv(strdup(e.c_str()));
        if (!freopen(err_path.c_str(), "w", stderr)) _exit(9);
        execl(g_self, g_self, "--harness", (char *)nullptr);
        _exit(8);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    run.err = ReadFile(err_path);
    return run;
}

std::string LineWith(const std::string &text, const std::string &start) {
    const size_t at = text.find(start);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

// ---- In-process menu runs ----

// Called once per turn of the modal loop through the link's status (a turn's
// first step); the menu is open and running there.
std::function<void(int turn)> g_probe;
int g_turn;

int32_t ProbeStatus(char *detail, size_t size) {
    if (detail && size) detail[0] = '\0';
    if (g_probe) g_probe(++g_turn);
    return 0;
}
void ProbeStats(uint32_t *rtt, int32_t *sent, int32_t *received) {
    if (rtt) *rtt = 0;
    if (sent) *sent = 0;
    if (received) *received = 0;
}
int32_t ProbeMode(void) { return 0; }
const SettingsLinkSource kProbe = {ProbeStatus, ProbeStats, ProbeMode};

void PushKey(SDL_Scancode key) {
    SDL_Event e = {};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = key;
    e.key.down = true;
    SDL_PushEvent(&e);
}

// A probe that pushes the keys one at a time, each once the event queue is
// empty (a new window's own events come first), then runs then.
std::function<void(int)> Keys(std::vector<SDL_Scancode> keys, std::function<void(int)> then = nullptr) {
    auto next = std::make_shared<size_t>(0);
    return [keys, next, then](int turn) {
        if (*next < keys.size() && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) == 0)
            PushKey(keys[(*next)++]);
        if (then) then(turn);
    };
}

std::vector<std::string> g_boxes;
void RecordBox(const char *title, const char *message, SDL_Window *) {
    g_boxes.push_back(std::string(title) + ": " + message);
}

preferences g_live;
char g_disc[] = "/nowhere/test.cue";

// Runs the menu with the probe; every run ends by the 400th turn.
void RunMenu(std::function<void(int)> probe) {
    g_turn = 0;
    g_probe = [probe](int turn) {
        if (turn >= 400) PushKey(SDL_SCANCODE_ESCAPE);
        probe(turn);
    };
    settings_menu_run();
    g_probe = nullptr;
    SDL_FlushEvent(SDL_EVENT_QUIT); // an in-process run must not end the program
}

// Expected pixel: the panel's premultiplied pixel over a background.
bool ComposedNear(const uint8_t *got, const uint8_t *panel, const float background[3], int tolerance) {
    const float a = panel[3] / 255.0f;
    for (int c = 0; c < 3; ++c) {
        const float want = (float)panel[c] + (1.0f - a) * background[c];
        if (fabsf((float)got[c] - want) > (float)tolerance + 0.5f) return false;
    }
    return true;
}

class SettingsWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_config = TempDir();
        setenv("KV7_CONFIG_HOME", g_config.c_str(), 1);
        prefs_init_defaults();
        ASSERT_TRUE(prefs_locate());
        g_live = *prefs_defaults();
        StartVideo();
        ASSERT_TRUE(g_video.started);
        Nubo_AudioInit();
        settings_menu_install(&g_live, g_disc);
        settings_set_link_source(&kProbe);
        settings_set_message_box(RecordBox);
    }
    void SetUp() override {
        g_live = *prefs_defaults();
        prefs_apply(&g_live, 0);
        g_boxes.clear();
        unlink(prefs_path());
        rmdir(prefs_path());
        // The pointer away from the windows: a hover would select rows.
        SDL_WarpMouseGlobal(1279.0f, 1023.0f);
    }
    static std::string g_config;
};
std::string SettingsWindow::g_config;

bool GpuRun() { return g_video.device && !Nubo_VideoUsesCpuRasterizer(); }

// Presents until the window shows what the check wants (the software
// swapchain reaches the X server a little later).
Screenshot ShootWhen(SDL_Window *window, const std::function<bool(const Screenshot &)> &ok) {
    Screenshot s;
    for (int attempt = 0; attempt < 30; ++attempt) {
        SDL_Delay(20);
        s = Shoot(window);
        if (s.ok && ok(s)) break;
    }
    return s;
}

TEST_F(SettingsWindow, OverlayDarkensThePictureUnderThePanel) {
    if (!GpuRun()) GTEST_SKIP() << "GPU overlay run only";
    ASSERT_TRUE(g_video.swapchain_claimed) << "needs an X server";
    SDL_Window *game = Nubo_VideoGetWindow();
    // The game picture alone.
    Screenshot before;
    for (int i = 0; i < 5; ++i) PlatformBackend_VSync(0);
    before = ShootWhen(game, [](const Screenshot &) { return true; });
    ASSERT_TRUE(before.ok);

    int mismatches = -1, checked = 0;
    SettingsOverlayStats stats = {};
    uint32_t uploads_idle_start = 0, uploads_idle_end = 0;
    RunMenu([&](int turn) {
        if (turn == 5) uploads_idle_start = settings_overlay_stats().uploads;
        if (turn == 25) uploads_idle_end = settings_overlay_stats().uploads;
        if (turn != 26) return;
        stats = settings_overlay_stats();
        const SettingsLayout l = stats.layout;
        const SettingsPixels *panel = settings_panel_pixels();
        auto count = [&](const Screenshot &s) {
            int bad = 0;
            checked = 0;
            for (int y = 3; y < s.h; y += 17)
                for (int x = 3; x < s.w; x += 17) {
                    const uint8_t clear[4] = {0, 0, 0, 0};
                    const bool inside = x >= l.x && x < l.x + l.width && y >= l.y && y < l.y + l.height;
                    const uint8_t *p = inside ? &panel->pixels[((size_t)(y - l.y) * panel->width + (x - l.x)) * 4] : clear;
                    const uint8_t *g = before.At(x, y);
                    const float dark[3] = {g[0] * 0.38f, g[1] * 0.38f, g[2] * 0.38f};
                    bad += !ComposedNear(s.At(x, y), p, dark, 2);
                    ++checked;
                }
            return bad;
        };
        Screenshot s = ShootWhen(game, [&](const Screenshot &shot) {
            return shot.w == before.w && shot.h == before.h && count(shot) == 0;
        });
        mismatches = s.ok && s.w == before.w && s.h == before.h ? count(s) : -2;
        PushKey(SDL_SCANCODE_ESCAPE);
    });
    EXPECT_EQ(mismatches, 0) << "of " << checked;
    EXPECT_GT(stats.uploads, 0u);
    EXPECT_EQ(uploads_idle_end, uploads_idle_start) << "an idle menu uploads nothing";
    EXPECT_GT(stats.layout.width, 0);
    // Closed, the window shows the game picture again.
    for (int i = 0; i < 3; ++i) PlatformBackend_VSync(0);
    Screenshot after = ShootWhen(game, [&](const Screenshot &s) { return s.rgb == before.rgb; });
    EXPECT_TRUE(after.rgb == before.rgb);
    EXPECT_FALSE(Exists(prefs_path())) << "nothing changed, nothing saved";
}

TEST_F(SettingsWindow, ResizeRedrawsAtTheNewScale) {
    if (!GpuRun()) GTEST_SKIP() << "GPU overlay run only";
    SDL_Window *game = Nubo_VideoGetWindow();
    int w0 = 0, h0 = 0;
    SDL_GetWindowSize(game, &w0, &h0);
    SettingsLayout first = {}, second = {};
    uint32_t uploads = 0;
    RunMenu([&](int turn) {
        if (turn == 3) {
            first = settings_overlay_stats().layout;
            uploads = settings_overlay_stats().uploads;
            SDL_SetWindowSize(game, w0 * 2, h0 * 2);
            SDL_SyncWindow(game);
        }
        if (turn > 3 && turn < 300 && settings_overlay_stats().layout.width != first.width) {
            second = settings_overlay_stats().layout;
            PushKey(SDL_SCANCODE_ESCAPE);
        }
    });
    EXPECT_NE(second.width, first.width);
    EXPECT_GT(second.scale, first.scale);
    EXPECT_GT(settings_overlay_stats().uploads, uploads);
    // The game's presentation follows the window as well.
    PlatformBackend_VSync(0);
    int pw = 0, ph = 0;
    SDL_GetWindowSizeInPixels(game, &pw, &ph);
    EXPECT_EQ(pw, w0 * 2);
    SDL_SetWindowSize(game, w0, h0);
    SDL_SyncWindow(game);
    for (int i = 0; i < 3; ++i) PlatformBackend_VSync(0);
}

TEST_F(SettingsWindow, DeviceHookReleasesAndTheNextRedrawRemakes) {
    if (!GpuRun()) GTEST_SKIP() << "GPU overlay run only";
    RunMenu([](int turn) {
        if (turn == 2) PushKey(SDL_SCANCODE_ESCAPE);
    });
    SettingsOverlayStats s = settings_overlay_stats();
    ASSERT_TRUE(s.has_pipeline);
    const uint32_t made = s.objects_made;
    // The device goes (the CPU rasterizer reports none) and comes back.
    settings_device_hook(g_video.window, nullptr);
    EXPECT_FALSE(settings_overlay_stats().has_pipeline);
    EXPECT_FALSE(settings_overlay_stats().has_texture);
    settings_device_hook(g_video.window, g_video.device);
    settings_release_hook();
    EXPECT_FALSE(settings_overlay_stats().has_pipeline);
    settings_device_hook(g_video.window, g_video.device);
    RunMenu([](int turn) {
        if (turn == 2) PushKey(SDL_SCANCODE_ESCAPE);
    });
    EXPECT_TRUE(settings_overlay_stats().has_pipeline);
    EXPECT_EQ(settings_overlay_stats().objects_made, made + 1);
}

TEST_F(SettingsWindow, ChangesApplyAtOnceAndAreSavedAtClosing) {
    if (!GpuRun()) GTEST_SKIP() << "the internal resolution needs the GPU renderer";
    ASSERT_EQ(Nubo_VideoGetEffectiveScale(), 1);
    int32_t scale_while_open = 0;
    RunMenu([&](int turn) {
        if (turn == 2) PushKey(SDL_SCANCODE_RIGHT); // Internal resolution 1x -> 2x
        if (turn == 4) {
            scale_while_open = Nubo_VideoGetEffectiveScale();
            PushKey(SDL_SCANCODE_ESCAPE);
        }
    });
    EXPECT_EQ(scale_while_open, 2);
    EXPECT_EQ(g_live.internal_resolution, 2);
    EXPECT_NE(ReadFile(prefs_path()).find("internal_resolution = 2"), std::string::npos);
    EXPECT_TRUE(g_boxes.empty());
    g_live.internal_resolution = 1;
    prefs_apply(&g_live, 0);
}

TEST_F(SettingsWindow, FailedSaveKeepsTheSessionAndSaysSoOnce) {
    // The file's name is taken by a folder that is not empty.
    const std::string path = prefs_path();
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    const std::string inner = path + "/keep";
    fclose(fopen(inner.c_str(), "w"));
    testing::internal::CaptureStderr();
    // VSync: Auto -> On.
    RunMenu(Keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT, SDL_SCANCODE_ESCAPE}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("korvane-pc: cannot save preferences to " + path + ": the file there is left as it is\n"),
              std::string::npos)
        << err;
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Korvane: Could not save preferences. Changes apply for this session.");
    EXPECT_EQ(g_live.vsync, 1) << "the session keeps the change";
    unlink(inner.c_str());
    rmdir(path.c_str());
}

TEST_F(SettingsWindow, OutOfRangePreferencesShowFallbacksAndStayUntouched) {
    const std::string text = "[graphics]\nvsync = 9\ninternal_resolution = 77\nvideo_timing = -3\n"
                             "[audio]\nvolume = 5000\n[link]\nmode = 7\nport = 0\n[junk\n\xff\xfe = \x01\n";
    {
        std::ofstream f(prefs_path(), std::ios::binary);
        f << text;
    }
    prefs_load(&g_live);
    g_live.vsync = 9;   // whatever the file reader kept, the menu shows a choice
    g_live.volume = 5000;
    g_live.mode = 7;
    std::vector<std::string> shown;
    RunMenu([&](int turn) {
        if (turn != 2) return;
        SettingsMenuState *s = settings_menu_state();
        for (int32_t page : {SETTINGS_PAGE_GRAPHICS, SETTINGS_PAGE_AUDIO, SETTINGS_PAGE_LINK}) {
            s->page = page;
            for (int32_t row = 0; row < settings_item_rows(s); ++row) {
                SettingsRowInfo info;
                settings_row_info(s, row, &info);
                shown.push_back(info.value ? info.value : "(null)");
            }
        }
        s->page = SETTINGS_PAGE_GRAPHICS;
        PushKey(SDL_SCANCODE_ESCAPE);
    });
    ASSERT_EQ(shown.size(), 11u + 2u + 4u);
    EXPECT_EQ(shown[2], "Auto");
    EXPECT_EQ(shown[11], "100%");
    EXPECT_EQ(shown[13], "Off");
    for (const std::string &v : shown) EXPECT_NE(v, "(null)");
    EXPECT_EQ(ReadFile(prefs_path()), text) << "unchanged settings leave the file as it was";
    g_live = *prefs_defaults();
}

TEST_F(SettingsWindow, AudioPausedBeforeStaysPaused) {
    Nubo_AudioPause();
    RunMenu([](int turn) {
        if (turn == 2) PushKey(SDL_SCANCODE_ESCAPE);
    });
    EXPECT_EQ(Nubo_AudioIsPaused(), 1);
    Nubo_AudioResume();
    RunMenu([](int turn) {
        if (turn == 2) {
            EXPECT_EQ(Nubo_AudioIsPaused(), 1) << "paused while the menu is open";
            PushKey(SDL_SCANCODE_ESCAPE);
        }
    });
    EXPECT_EQ(Nubo_AudioIsPaused(), 0);
}

TEST_F(SettingsWindow, GuideOpensAndClosesTheMenu) {
    SDL_Event guide = {};
    guide.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    guide.gbutton.button = SDL_GAMEPAD_BUTTON_GUIDE;
    guide.gbutton.down = true;
    int turns = 0;
    g_turn = 0;
    g_probe = [&](int turn) {
        turns = turn;
        if (turn == 3 || turn >= 400) SDL_PushEvent(&guide);
    };
    SDL_PushEvent(&guide);
    // The event pump opens the menu through the event hook.
    for (int i = 0; i < 50 && turns == 0; ++i) PlatformBackend_VSync(0);
    g_probe = nullptr;
    EXPECT_GE(turns, 3);
    EXPECT_LT(turns, 400);
    EXPECT_EQ(settings_menu_running(), 0);
}

// ---- Own window (CPU rasterizer) ----

SDL_Window *MenuWindow() {
    int count = 0;
    SDL_Window **windows = SDL_GetWindows(&count);
    SDL_Window *found = nullptr;
    for (int i = 0; windows && i < count; ++i)
        if (strcmp(SDL_GetWindowTitle(windows[i]), "Korvane - Settings") == 0) found = windows[i];
    SDL_free(windows);
    return found;
}

TEST_F(SettingsWindow, OwnWindowShowsThePanelAndItsCloseButtonResumes) {
    if (GpuRun()) GTEST_SKIP() << "CPU rasterizer run only";
    int w = 0, h = 0, mismatches = -1, checked = 0;
    int32_t page_after_tab = -1;
    SDL_WindowID id = 0;
    RunMenu([&](int turn) {
        SDL_Window *menu = MenuWindow();
        if (!menu) return;
        if (turn == 3) {
            id = SDL_GetWindowID(menu);
            SDL_GetWindowSize(menu, &w, &h);
            const SettingsLayout l = settings_last_layout();
                const SettingsPixels *panel = settings_panel_pixels();
            const float clear[3] = {12, 14, 18};
            auto count = [&](const Screenshot &s) {
                int bad = 0;
                checked = 0;
                for (int y = 2; y < s.h; y += 13)
                    for (int x = 2; x < s.w; x += 13) {
                        const uint8_t none[4] = {0, 0, 0, 0};
                        const bool inside = x >= l.x && x < l.x + l.width && y >= l.y && y < l.y + l.height;
                        const uint8_t *p =
                            inside ? &panel->pixels[((size_t)(y - l.y) * panel->width + (x - l.x)) * 4] : none;
                        bad += !ComposedNear(s.At(x, y), p, clear, 1);
                        ++checked;
                    }
                return bad;
            };
            const Screenshot s = ShootWhen(menu, [&](const Screenshot &shot) { return count(shot) == 0; });
            mismatches = s.ok ? count(s) : -2;
        }
        if (turn == 4) {
            // Events sent to the menu window drive it.
            SDL_Event tab = {};
            tab.type = SDL_EVENT_KEY_DOWN;
            tab.key.scancode = SDL_SCANCODE_TAB;
            tab.key.down = true;
            tab.key.windowID = id;
            SDL_PushEvent(&tab);
        }
        if (turn > 4 && page_after_tab < 0 && settings_menu_state()->page != 0) {
            page_after_tab = settings_menu_state()->page;
            SDL_Event close = {};
            close.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
            close.window.windowID = id;
            SDL_PushEvent(&close);
        }
    });
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 640);
    EXPECT_EQ(mismatches, 0) << "of " << checked;
    EXPECT_EQ(page_after_tab, 1);
    EXPECT_EQ(settings_menu_state()->quit_request, 0u) << "the menu window's close button only resumes";
    EXPECT_EQ(MenuWindow(), nullptr);
}

// ---- Short key taps at a slow pace ----

// Real key taps through the X server's test extension, from a connection of
// their own: `count` presses of `key`, each held `down_ms`, one every
// `period_ms`, into the X window `target` (shown: a window still being
// mapped would refuse the focus), which gets the input focus.
void TapKeys(unsigned long target, KeySym key, int count, int down_ms, int period_ms, std::atomic<bool> *done) {
    if (Display *d = XOpenDisplay(nullptr)) {
        XSetInputFocus(d, (Window)target, RevertToParent, CurrentTime);
        XSync(d, False);
        const KeyCode code = XKeysymToKeycode(d, key);
        for (int i = 0; i < count; ++i) {
            XTestFakeKeyEvent(d, code, True, 0);
            XFlush(d);
            usleep((useconds_t)down_ms * 1000);
            XTestFakeKeyEvent(d, code, False, 0);
            XFlush(d);
            usleep((useconds_t)(period_ms - down_ms) * 1000);
        }
        XSync(d, False);
        XCloseDisplay(d);
    }
    done->store(true);
}

// A player's short taps on a machine that presents 20 to 25 frames a second
// (each turn of the menu takes 40 ms more): six taps of Down, 80 ms each,
// 260 ms apart, move the cursor six rows, in the overlay and in the menu's
// own window alike.
TEST_F(SettingsWindow, ShortTapsAtASlowPaceEachMoveTheCursor) {
    std::atomic<bool> done{false};
    std::thread taps;
    int32_t start_row = -1, row = -1;
    int turns_after = 0;
    RunMenu([&](int turn) {
        SDL_Delay(40);
        SDL_Window *shown = GpuRun() ? Nubo_VideoGetWindow() : MenuWindow();
        if (!shown) return;
        if (start_row < 0) {
            const SDL_PropertiesID props = SDL_GetWindowProperties(shown);
            Display *display = (Display *)SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
            const Window xw = (Window)SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
            XWindowAttributes a = {};
            if (!display || !XGetWindowAttributes(display, xw, &a) || a.map_state != IsViewable) return;
            start_row = settings_menu_state()->row;
            taps = std::thread(TapKeys, (unsigned long)xw, XK_Down, 6, 80, 260, &done);
            return;
        }
        if (start_row < 0 || !done.load()) return;
        row = settings_menu_state()->row;
        // The taps' events still queued are read within a few turns.
        if (row - start_row >= 6 || ++turns_after >= 100) PushKey(SDL_SCANCODE_ESCAPE);
    });
    if (taps.joinable()) taps.join();
    ASSERT_TRUE(done.load());
    EXPECT_EQ(row - start_row, 6) << "from row " << start_row;
}

// A gamepad whose stick never rests sends a stream of small moves (three
// between two turns here) while the player taps Down every sixth turn, each
// tap's press and release both between two turns: every tap moves the cursor
// by the turn after it, in the overlay and in the menu's own window alike
// (where the loop once took one event a turn and fell ever further behind).
TEST_F(SettingsWindow, TapsAmongAStreamOfStickMovesCountAtOnce) {
    constexpr int kTaps = 6, kEvery = 6, kFirst = 3;
    std::vector<int32_t> moved; // rows moved, seen at the turn after each tap
    int32_t start = -1;
    RunMenu([&](int turn) {
        if (turn < kFirst) return;
        const int k = turn - kFirst;
        const int32_t row = settings_menu_state()->row;
        if (start < 0) start = row;
        if (k % kEvery == 1 && (int)moved.size() < kTaps) moved.push_back(row - start);
        if (k >= kTaps * kEvery) {
            PushKey(SDL_SCANCODE_ESCAPE);
            return;
        }
        for (int i = 0; i < 3; ++i) {
            SDL_Event stick = {};
            stick.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
            stick.gaxis.axis = SDL_GAMEPAD_AXIS_LEFTX;
            stick.gaxis.value = (int16_t)((k + i) % 2 ? 300 : -300);
            SDL_PushEvent(&stick);
        }
        if (k % kEvery == 0) {
            PushKey(SDL_SCANCODE_DOWN);
            SDL_Event up = {};
            up.type = SDL_EVENT_KEY_UP;
            up.key.scancode = SDL_SCANCODE_DOWN;
            SDL_PushEvent(&up);
        }
    });
    EXPECT_EQ(moved, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

// ---- The scripted harness ----

TEST(SettingsHarness, ScriptedRunOpensChangesAndQuits) {
    const std::string home = TempDir();
    const HarnessRun run = RunHarness({"KV7_CONFIG_HOME=" + home,
                                "KV7_SETTINGS_SCRIPT=escape@120,down@130,enter@140,escape@200,escape@260,up@270,enter@280"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string open1 = LineWith(run.err, "settings: open at present 120 vsync ");
    EXPECT_FALSE(open1.empty()) << run.err;
    const std::string close1 = LineWith(run.err, "settings: close at present 200 vsync ");
    EXPECT_NE(close1.find(" resolution 1x audio running quit 0"), std::string::npos) << run.err;
    EXPECT_FALSE(LineWith(run.err, "settings: open at present 260 vsync ").empty()) << run.err;
    const std::string close2 = LineWith(run.err, "settings: close at present 280 vsync ");
    EXPECT_NE(close2.find(" quit 1"), std::string::npos) << run.err;
    EXPECT_NE(ReadFile(home + "/korvane.toml").find("fullscreen = true\n"), std::string::npos);
}

} // namespace

int main(int argc, char **argv) {
    g_self = argv[0];
    if (argc > 1 && strcmp(argv[1], "--harness") == 0) return Harness();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
