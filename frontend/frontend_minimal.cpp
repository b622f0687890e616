// Stand-in for the settings menu and the replays until those modules exist:
// the least start-up relies on. The settings menu keeps its two pointers; the
// replays keep the preferences path and turn the VRAM shadow on for good.
#include <stdio.h>

#include "frontend/replay.h"
#include "frontend/settings_menu.h"
#include "nubo/vram_shadow.h"

static struct preferences *g_settings_prefs;
static char *g_settings_disc_path;
static char g_replay_prefs_path[1024];

extern "C" void settings_menu_install(struct preferences *live, char *disc_path) {
    g_settings_prefs = live;
    g_settings_disc_path = disc_path;
}

extern "C" void replay_install(const char *prefs_file_path) {
    snprintf(g_replay_prefs_path, sizeof g_replay_prefs_path, "%s", prefs_file_path ? prefs_file_path : "");
    Nubo_GpuEnableVramShadow(1);
}
