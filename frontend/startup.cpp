// Program start-up: interactive or headless run, command line, preferences,
// log, memory-card folders, disc choice, release and timing, link, front-end
// hooks, then the game's frame loop.
#include "frontend/startup.h"

#include <SDL3/SDL.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/disc_check.h"
#include "frontend/error_box.h"
#include "frontend/link_setup.h"
#include "frontend/play_script.h"
#include "frontend/prefs.h"
#include "frontend/replay.h"
#include "frontend/settings_menu.h"
#include "game/game.h"
#include "game/game_globals.h"
#include "nubo/cdimage.h"
#include "nubo/host_os.h"
#include "nubo/kernel.h"
#include "nubo/libapi.h"
#include "nubo/libcomb.h"
#include "nubo/nubo_log.h"
#include "nubo/nubo_path.h"
#include "nubo/vram_shadow.h"
#include "platform/sdl3_common.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"

static int g_interactive;          // stored when the vblank hook is installed
static char g_disc_path[4096];     // the chosen CUE sheet
static int32_t g_vblank_count;
static void (*g_previous_vblank_hook)(void);
static preferences g_live_prefs;   // the live preferences record

static const char kUsage[] = "usage: %s <Korvane (Europe).cue>\n       (or set KV7_DISC to the CUE file)\n";

static bool EnvSet(const char *name) {
    const char *v = getenv(name);
    return v && v[0];
}

static bool IsInstant(const char *name) {
    const char *v = getenv(name);
    return v && strcmp(v, "instant") == 0;
}

// The status a dialog's run ends with when SIGTERM or SIGINT comes while it
// waits: the status the program would end with once the dialog is closed.
static volatile sig_atomic_t g_dialog_status = 2;

// Kills the child processes of every thread of this process: SDL shows an
// X11 message box from a child process of its own, and may run a file
// dialog as one; neither may outlive the program. Only async-signal-safe
// calls (the threads and their children from /proc).
static void KillDialogProcesses(void) {
    const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return;
    char entries[2048];
    for (ssize_t got; (got = getdents64(tasks, entries, sizeof entries)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const struct dirent64 *e = (const struct dirent64 *)(entries + at);
            at += e->d_reclen;
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            // "<tid>/children" under the task folder.
            char path[64];
            size_t n = 0;
            for (const char *c = e->d_name; *c && n < 40; ++c) path[n++] = *c;
            for (const char *c = "/children"; *c; ++c) path[n++] = *c;
            path[n] = 0;
            const int fd = openat(tasks, path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            char list[256];
            const ssize_t length = read(fd, list, sizeof list - 1);
            close(fd);
            pid_t child = 0;
            for (ssize_t i = 0; i <= length; ++i) {
                if (i < length && list[i] >= '0' && list[i] <= '9') {
                    child = child * 10 + (list[i] - '0');
                } else {
                    if (child > 0) kill(child, SIGKILL);
                    child = 0;
                }
            }
        }
    }
    close(tasks);
}

// SIGTERM and SIGINT while a message box or the file dialog is up: the
// dialogs' own event loops never look at the quit request that SDL makes of
// a signal, so the program ends here, and the dialog's processes with it
// (the log is flushed line by line).
static void EndInDialog(int) {
    KillDialogProcesses();
    static const char kText[] = "korvane-pc: ended by a signal while a dialog was open\n";
    const ssize_t written = write(2, kText, sizeof kText - 1);
    (void)written;
    _exit(g_dialog_status);
}

// The signals that were ignored when the program started (nohup ignores
// SIGHUP; a shell ignores SIGINT in a job it runs in the background): they
// stay ignored, as whoever started the program asked.
static bool g_term_ignored, g_int_ignored;

static bool Ignored(int signal_number) {
    struct sigaction current = {};
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Puts EndInDialog in place for SIGTERM and SIGINT while a dialog is up
// (for either unless it was ignored at start).
struct DialogSignals {
    struct sigaction previous_term, previous_int;
    DialogSignals() {
        struct sigaction action = {};
        action.sa_handler = EndInDialog;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, g_term_ignored ? nullptr : &action, &previous_term);
        sigaction(SIGINT, g_int_ignored ? nullptr : &action, &previous_int);
        // A signal that came before: SDL's own handler made a quit request of it.
        SDL_PumpEvents();
        if (SDL_HasEvent(SDL_EVENT_QUIT)) EndInDialog(0);
    }
    ~DialogSignals() {
        sigaction(SIGTERM, &previous_term, nullptr);
        sigaction(SIGINT, &previous_int, nullptr);
    }
};

// SIGHUP (the terminal closed, a session ended) ends the program as SIGTERM
// does: it is passed on as SIGTERM to whoever handles that at the time (the
// quit request that SDL makes of it, a dialog's handler above, or the
// default end before either exists).
static void HangUpAsTerminate(int) { kill(getpid(), SIGTERM); }

static int disc_ops_ask_image(void *, char *path, size_t size) {
    SDL_InitSubSystem(SDL_INIT_VIDEO);   // SDL's own signal handlers come with it; ours go over them
    DialogSignals signals;
    return choose_cue_file_dialog(path, size);
}
static int disc_ops_check_image(void *, const char *path, char *message, size_t size) {
    return disc_check_image(path, message, size);
}
static int disc_ops_open_image(void *, const char *path) { return Nubo_CdOpenImage(path); }

extern "C" const disc_setup_ops startup_disc_ops = {
    nullptr, disc_ops_ask_image, show_fatal_message, disc_ops_check_image, disc_ops_open_image, disc_ops_save_prefs,
};

extern "C" char **startup_utf8_arguments(int argc, char **argv) {
    // The host hands the arguments over as UTF-8 already; they are copied so
    // that the rest of start-up owns them for the life of the process.
    char **args = (char **)calloc((size_t)argc + 1, sizeof(char *));
    if (!args) return argv;
    for (int i = 0; i < argc; ++i) {
        args[i] = argv[i] ? strdup(argv[i]) : nullptr;
        if (argv[i] && !args[i]) {
            for (int j = 0; j < i; ++j) free(args[j]);
            free(args);
            return argv;
        }
    }
    return args;
}

// The last run's log is kept as "<log>.1" (one generation, replacing the
// one before) so that a restart after a failure does not wipe the evidence.
// Only a plain file is moved; false with errno when the move failed.
static bool KeepPreviousLog(const char *log_file, char *kept, size_t size) {
    struct stat st;
    if (lstat(log_file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return true;
    const int n = snprintf(kept, size, "%s.1", log_file);
    if (n < 0 || (size_t)n >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    return rename(log_file, kept) == 0;
}

// Interactive front end: preferences location, log file, banner, preferences, card folders.
static void startup_front_end(void) {
    if (!prefs_locate()) {
        log_printf("korvane-pc: no preferences location, settings are not saved\n");
        return;
    }
    char dir[4096];
    prefs_dir(dir, sizeof dir);
    char log_file[4128];
    snprintf(log_file, sizeof log_file, "%skorvane.log", dir);
    char kept[4136];
    const bool previous_kept = KeepPreviousLog(log_file, kept, sizeof kept);
    const int kept_errno = errno;
    if (!log_open(log_file))
        log_printf("korvane-pc: cannot write the log %s: %s\n", log_file,
                   errno == ENODEV || errno == EISDIR ? "it is not a plain file" : strerror(errno));
    log_printf("Korvane PC; preferences %s\n", prefs_path());
    if (!previous_kept)
        log_printf("korvane-pc: cannot keep the previous log as %s.1: %s\n", log_file, strerror(kept_errno));
    prefs_remove_stale_temporary_files(prefs_path()); // left by a save that was killed
    prefs_load(&g_live_prefs);
    memcard_folder_setup(dir);
}

// A headless run writes no log and no preferences file (its messages go to
// the error stream; it runs on the default settings), but its cards stand in
// KV7_CONFIG_HOME when that names a folder, as an interactive run's do;
// otherwise in the working folder.
static void HeadlessCardFolders(void) {
    const char *home = getenv("KV7_CONFIG_HOME");
    if (!home || !home[0]) return;
    if (!SDL_CreateDirectory(home)) {
        log_printf("korvane-pc: cannot create %s: %s; the cards stay in the working directory\n", home,
                   SDL_GetError());
        return;
    }
    memcard_folder_setup(home);
}

extern "C" int startup_settle_timing(int32_t video_timing, const char *disc_path) {
    // The preferences' choice, unless KV7_VIDEO says otherwise ("ntsc" exactly means 60 Hz).
    int want_60hz = video_timing == 1;
    const int from_environment = EnvSet("KV7_VIDEO");
    if (from_environment) want_60hz = strcmp(getenv("KV7_VIDEO"), "ntsc") == 0;
    region_note_timing_from_environment(from_environment);
    char boot_name[64];
    int32_t region = 0;
    if (disc_read_boot_name(disc_path, boot_name, sizeof boot_name) == 0) {
        const int32_t *row = region_from_boot_name(boot_name);
        if (row) region = *row;
    }
    const int video_60 = region_apply(region, want_60hz);
    // A European disc shown at NTSC timing keeps its PAL picture height.
    Nubo_GpuSetPalHeightNtsc(video_60 && region != 1 ? 1 : 0);
    return video_60;
}

extern "C" int korvane_main(int argc, char **argv) {
    g_term_ignored = Ignored(SIGTERM);
    g_int_ignored = Ignored(SIGINT);
    // A hang-up ends the program as SIGTERM does, unless it was ignored at
    // start; with SIGTERM ignored it keeps its own default end.
    if (!Ignored(SIGHUP) && !g_term_ignored) {
        struct sigaction hang_up = {};
        hang_up.sa_handler = HangUpAsTerminate;
        sigemptyset(&hang_up.sa_mask);
        sigaction(SIGHUP, &hang_up, nullptr);
    }
    // 1. Interactive or headless.
    const int interactive = EnvSet("NUBO_HEADLESS") ? 0 : 1;
    // 2. Link defaults of a headless run with a link (before the clock default below).
    link_headless_defaults();
    // 3. A headless run follows the audio sample clock unless told otherwise.
    if (!interactive && !getenv("NUBO_AUDIO_CLOCK")) {
        setenv("NUBO_AUDIO_CLOCK", "video", 1);
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "NUBO_AUDIO_CLOCK", "video", true);
    }
    // 4. Command line.
    char **args = startup_utf8_arguments(argc, argv);
    const char *program = args[0] ? args[0] : "korvane-pc";
    // 5. Disc path: the first argument, else KV7_DISC.
    const char *given = nullptr;
    if (argc > 1 && args[1] && args[1][0])
        given = args[1];
    else if (EnvSet("KV7_DISC"))
        given = getenv("KV7_DISC");
    // 6. Preferences record with its defaults.
    prefs_init_defaults();
    memcpy(&g_live_prefs, prefs_defaults(), sizeof g_live_prefs);
    // 7. Front end.
    if (interactive) startup_front_end();
    // 8-9. The disc image.
    char message[512];
    int32_t status = 0;
    const char *chosen =
        choose_disc_image(&startup_disc_ops, &g_live_prefs, given, interactive, &status, message, sizeof message);
    if (!chosen) {
        if (status == 0)
            log_printf(kUsage, program);
        else if (status == 1 && !interactive)
            log_printf("korvane-pc: cannot open disc image %s\n", given ? given : "");
        else
            log_printf("korvane-pc: %s\n", message);
        return status == 0 ? 2 : 1;
    }
    // 10.
    snprintf(g_disc_path, sizeof g_disc_path, "%s", chosen);
    if (!interactive) HeadlessCardFolders();
    if (interactive) {
        log_printf("korvane-pc: disc %s\n", g_disc_path);
        // The black window that follows is the console's own loading, not a hang.
        if (!IsInstant("NUBO_CARD_TIMING") || !IsInstant("NUBO_CD_TIMING"))
            log_printf("korvane-pc: the console's loading times are kept (the memory cards' start-up and the "
                       "disc's reads): the first picture comes after about 15 s; NUBO_CARD_TIMING=instant "
                       "NUBO_CD_TIMING=instant skip them\n");
    }
    // 11.
    Nubo_VideoAllowCpuRasterizer(1);
    // A headless run on the wall clock counts its fields on that clock too,
    // the one the drive's timed reads follow.
    if (!interactive) {
        const char *clock = getenv("NUBO_AUDIO_CLOCK");
        Nubo_VideoSetHeadlessWallPacing(EnvSet("NUBO_HEADLESS_PACED") || !clock || strcmp(clock, "video") != 0);
    }
    // 12. Preferences and the settings menu.
    if (interactive) {
        prefs_apply(&g_live_prefs, 0);
        settings_menu_install(&g_live_prefs, g_disc_path);
    } else if (EnvSet("KV7_SETTINGS_SCRIPT")) {
        settings_menu_install(&g_live_prefs, g_disc_path);
    }
    // A scripted play of an unattended run (KV7_PAD_SCRIPT, KV7_FRAME_HASHES);
    // its settings lines need the menu in a headless run too.
    if (play_script_install() != 0) return 2;
    if (!interactive && play_script_has_settings()) settings_menu_install(&g_live_prefs, g_disc_path);
    // 13-14. Video timing and release.
    const int video_60 = startup_settle_timing(g_live_prefs.video_timing, g_disc_path);
    const int region = region_id;
    // 15. Link and replays.
    const RegionRow *row = region_row(region);
    const char *description = row ? row->description : "";
    if (interactive) {
        log_printf("korvane-pc: %s (%s)\n", description, row ? row->disc_serial : "");
        link_setup(&g_live_prefs, video_60, description);
        replay_install(prefs_path());
    } else {
        link_setup(&g_live_prefs, video_60, description);
        replay_install("");
    }
    // 16-17. Per-vblank hook and the fatal-error handler.
    g_previous_vblank_hook = Nubo_SetVBlankHook(vsync_exit_hook);
    g_interactive = interactive;
    Nubo_VideoSetFailureHook(fatal_error);
    // 18. The game's frame loop; it does not return.
    main_loop();
    Nubo_OsExit(0);
}

extern "C" void vsync_exit_hook(void) {
    ++g_vblank_count;
    if (Nubo_VideoQuitRequested()) {
        log_printf("korvane-pc: exit after %ld vsyncs\n", (long)g_vblank_count);
        Nubo_OsExit(0);
    }
    if (g_previous_vblank_hook) g_previous_vblank_hook();
}

// No one can answer a message box on these drivers; an unattended run must never block on one.
static bool UnattendedVideo(void) {
    const char *driver = SDL_GetHint(SDL_HINT_VIDEO_DRIVER);
    if (!driver) driver = getenv("SDL_VIDEO_DRIVER");
    return driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
}

extern "C" void show_fatal_message(void *, const char *message) {
    log_printf("korvane-pc: %s\n", message ? message : "");
    if (UnattendedVideo()) return;
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    DialogSignals signals;
    if (error_box_show("Korvane", message)) return;
    // SDL's own box where ours cannot be made: it does not wrap, so the text
    // comes with its line breaks; Enter and Escape press its OK.
    char wrapped[4800];
    error_box_wrap_columns(message ? message : "", 72, wrapped, sizeof wrapped);
    SDL_MessageBoxButtonData ok = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0,
                                   "OK"};
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_ERROR, nullptr, "Korvane", wrapped, 1, &ok, nullptr};
    int pressed = 0;
    SDL_ShowMessageBox(&box, &pressed);
}

extern "C" void fatal_error(const char *message) {
    g_dialog_status = 1;
    if (g_interactive) {
        // The box names the log, where the lines before the failure are.
        char text[4800];
        const char *log = log_path();
        if (log[0])
            snprintf(text, sizeof text, "%s\n\nThe log of this run is %s", message ? message : "", log);
        else
            snprintf(text, sizeof text, "%s", message ? message : "");
        show_fatal_message(nullptr, text);
    } else
        log_printf("korvane-pc: %s\n", message ? message : "");
    Nubo_OsExit(1);
}

extern "C" void fatal_errorf(const char *format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    fatal_error(message);
}

extern "C" void disc_ops_save_prefs(void *, const struct preferences *record) {
    const char *path = prefs_path();
    if (!path || !path[0]) return;
    if (!prefs_save(record)) log_printf("korvane-pc: cannot save preferences to %s: %s\n", path, prefs_write_error());
}

extern "C" void widescreen_apply(int on) {
    Nubo_VideoSetWidescreenSqueeze(0);
    Nubo_VideoSetAspectMode(0);
    if (!on) {
        Nubo_VideoSetWidescreen(0);
    } else if (!Nubo_VideoGetWidescreen()) {
        if (Nubo_VideoSetWidescreen(1) == 0) { // 0 is success, -1 while widescreen is unavailable
            Nubo_VideoSetRoomPicture(0);
            Nubo_VideoSetRoomPicture(256);
        }
    }
    Nubo_VideoSetRuntimeAspect(Nubo_VideoGetWidescreen() ? 1 : 0);
}

// The game's standard-library forwarders.
extern "C" void psx_bzero(void *pointer, int32_t count) { kernel_bzero(pointer, count); }
extern "C" void *psx_memset(void *pointer, int fill, int32_t count) { return kernel_memset(pointer, fill, count); }
extern "C" int psx_rand(void) { return kernel_rand(); }
extern "C" void psx_srand(uint32_t seed) { kernel_srand(seed); }

extern "C" int(psx_sprintf)(char *buffer, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vsprintf(buffer, format, ap);
    va_end(ap);
    return n;
}

extern "C" int psx_sprintf_bounded(char *buffer, size_t size, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = size == SIZE_MAX ? vsprintf(buffer, format, ap) : vsnprintf(buffer, size, format, ap);
    va_end(ap);
    return n;
}

extern "C" void psx_exit(int status) { Nubo_OsExit(status); }

extern "C" int32_t psx_comb_control(int32_t command, int32_t sub_command, int32_t argument) {
    return _comb_control(command, sub_command, argument);
}
