// The front end's configuration of the link cable (see the header).
#include "frontend/link_setup.h"

#include <SDL3/SDL.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/prefs.h"
#include "nubo/link_net.h"

// Built by link_setup and handed over with every configuration, so nothing may be configured
// before link_setup has run; g_set_up records that it has.
static char g_identity[96];
static int g_set_up;
static int32_t g_mode; // the mode in effect

// Configures the link, or turns it off when it refuses the settings.
static void Configure(int32_t mode, const char *address, int32_t port) {
    g_mode = mode;
    // g_mode stays at the requested mode only when the link accepts it, so link_mode_in_effect can
    // differ from the preferences.
    if (Nubo_LinkConfigure(mode, address, port, g_identity) == 0) return;
    Nubo_LinkConfigure(LINK_OFF, "", LINK_DEFAULT_PORT, g_identity);
    g_mode = LINK_OFF;
}

extern "C" int32_t link_mode_in_effect(void) { return g_mode; }

// A variable set to an empty text counts as not set.
static bool EnvSet(const char *name) {
    const char *v = getenv(name);
    return v && v[0];
}

// A port: decimal digits only, using up the whole text, 1 to 65535.
static bool ParsePort(const char *text, int32_t *port) {
    // strtoul would also take leading blanks and a sign, so the first character has to be a digit.
    if (text[0] < '0' || text[0] > '9') return false;
    char *end = nullptr;
    const unsigned long v = strtoul(text, &end, 10);
    // A number too large for strtoul comes back as ULONG_MAX and fails the upper limit; "7000x"
    // fails because text is left over.
    if (*end != '\0' || v < 1 || v > 65535) return false;
    *port = (int32_t)v;
    return true;
}

// Refuses an empty or too long address instead of cutting it, since a shortened one would name
// another host.
static bool CopyAddress(const char *begin, size_t length, char *address, size_t size) {
    if (length == 0 || length >= size) return false;
    memcpy(address, begin, length);
    address[length] = '\0';
    return true;
}

// Works on local values and writes the results only at the end, so a refused text leaves the
// caller's variables untouched. "host:7000" gives LINK_HOST with port 7000; "join:name" gives
// LINK_JOIN with the default port.
extern "C" int link_parse_env(const char *text, int32_t *mode, char *address, size_t address_size, int32_t *port) {
    if (!text || !mode || !address || address_size == 0 || !port) return 0;
    int32_t m = LINK_OFF, p = LINK_DEFAULT_PORT;
    char a[256] = "";
    if (strcmp(text, "off") == 0) {
        m = LINK_OFF;
    } else if (strcmp(text, "host") == 0) {
        m = LINK_HOST;
    } else if (strncmp(text, "host:", 5) == 0) {
        if (!ParsePort(text + 5, &p)) return 0;
        m = LINK_HOST;
    } else if (strncmp(text, "join:", 5) == 0 && text[5]) {
        const char *rest = text + 5;
        // The smaller of the two sizes is the limit, so the final copy into address cannot cut
        // anything.
        const size_t cap = address_size < sizeof a ? address_size : sizeof a;
        if (rest[0] == '[') {
            const char *close = strchr(rest, ']');
            if (!close || !CopyAddress(rest + 1, (size_t)(close - rest - 1), a, cap)) return 0;
            // After the closing bracket the text must either end or go on with a colon and a valid
            // port.
            if (close[1] != '\0' && (close[1] != ':' || !ParsePort(close + 2, &p))) return 0;
        } else {
            const char *colon = strchr(rest, ':');
            // Exactly one colon separates a port. With two or more, the whole text is taken as an
            // IPv6 address, which needs brackets to carry a port.
            if (colon && !strchr(colon + 1, ':')) { // address:port
                if (!CopyAddress(rest, (size_t)(colon - rest), a, cap) || !ParsePort(colon + 1, &p)) return 0;
            } else if (!CopyAddress(rest, strlen(rest), a, cap)) { // IPv6 address without a port, or a name
                return 0;
            }
        }
        m = LINK_JOIN;
    } else {
        return 0;
    }
    *mode = m;
    *port = p;
    snprintf(address, address_size, "%s", a);
    return 1;
}

// The link settings of the record: a mode or port out of range falls back to
// off and the default port; join without an address is off.
static void RecordSettings(const preferences *record, int32_t *mode, const char **address, int32_t *port) {
    *mode = record->mode >= 0 && record->mode <= 2 ? record->mode : LINK_OFF;
    *port = record->port >= 1 && record->port <= 65535 ? record->port : LINK_DEFAULT_PORT;
    // The record's text is terminated by its reader; a copy made elsewhere may not be.
    static char address_copy[PREFS_ADDRESS_SIZE];
    // The copy is static because *address still points to it after the return; the next call
    // overwrites it.
    memcpy(address_copy, record->address, sizeof address_copy);
    address_copy[sizeof address_copy - 1] = '\0';
    *address = address_copy;
    if (*mode == LINK_JOIN && !address_copy[0]) *mode = LINK_OFF;
}

// A KV7_LINK setting takes precedence over the record. Even a malformed one does not fall back to
// the record: it is reported and the link stays off.
extern "C" void link_setup(const struct preferences *record, int32_t video_60hz, const char *release_description) {
    snprintf(g_identity, sizeof g_identity, "Korvane PC %s, %s, %s video timing", "0.2.0",
             release_description && release_description[0] ? release_description : "PAL", video_60hz ? "NTSC" : "PAL");
    g_set_up = 1;

    if (EnvSet("KV7_LINK_DELAY")) {
        const unsigned long ms = strtoul(getenv("KV7_LINK_DELAY"), nullptr, 10);
        // Values beyond INT32_MAX are capped, as the cast could otherwise turn them negative. Text
        // without a number gives 0.
        Nubo_LinkSetDelay(ms > (unsigned long)INT32_MAX ? INT32_MAX : (int32_t)ms);
    }

    int32_t mode = LINK_OFF, port = LINK_DEFAULT_PORT;
    const char *address = "";
    char env_address[256] = "";
    if (!EnvSet("KV7_LINK")) {
        if (record) RecordSettings(record, &mode, &address, &port);
    } else if (link_parse_env(getenv("KV7_LINK"), &mode, env_address, sizeof env_address, &port)) {
        address = env_address;
    } else {
        fprintf(stderr, "KV7_LINK: expected host[:port], join:address[:port] or off, not \"%s\"\n", getenv("KV7_LINK"));
        mode = LINK_OFF;
        port = LINK_DEFAULT_PORT;
    }
    Configure(mode, address, port);
}

extern "C" void link_apply_prefs(const struct preferences *record) {
    // The environment's choice holds for the whole run, so changed preferences do not touch it.
    // Before link_setup there is no identity to configure with.
    if (!record || EnvSet("KV7_LINK") || !g_set_up) return;
    int32_t mode, port;
    const char *address;
    RecordSettings(record, &mode, &address, &port);
    Configure(mode, address, port);
}

// SDL keeps its own environment, which setenv does not change once it exists, so the value goes
// into both. A variable that is already set is left alone, even when it is empty.
static void SetDefault(const char *name, const char *value) {
    if (getenv(name)) return;
    setenv(name, value, 1);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value, true);
}

// Takes effect only for a headless run with a link, and has to run before the variables it sets
// are read.
extern "C" void link_headless_defaults(void) {
    if (!EnvSet("NUBO_HEADLESS") || !EnvSet("KV7_LINK")) return;
    SetDefault("NUBO_AUDIO_CLOCK", "wall");
    SetDefault("NUBO_HEADLESS_PACED", "1");
    const char *headless = getenv("NUBO_HEADLESS");
    if (strcmp(headless, "gpu") != 0)
        fprintf(stderr, "KV7_LINK: NUBO_HEADLESS=%s runs unpaced; use NUBO_HEADLESS=gpu for a link\n", headless);
}
