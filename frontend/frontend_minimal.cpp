// Stand-in for the settings menu until its modal loop exists: the least
// start-up relies on. The settings menu keeps its two pointers.
#include "frontend/settings_menu.h"

static struct preferences *g_settings_prefs;
static char *g_settings_disc_path;

extern "C" void settings_menu_install(struct preferences *live, char *disc_path) {
    g_settings_prefs = live;
    g_settings_disc_path = disc_path;
}
