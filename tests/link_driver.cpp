// A small program around the runtime's link and serial port, for the tests
// that run two copies side by side: the preferences (KV7_CONFIG_HOME) say
// whether this copy hosts or joins; then it sends or receives a pattern of
// bytes through the serial port.
//
//   link_driver send|receive|receive-sync <count>
// Exit status 0 when every byte went through (received bytes checked).
#include <SDL3/SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "frontend/link_setup.h"
#include "frontend/prefs.h"
#include "nubo/host_os.h"
#include "nubo/libcomb.h"
#include "nubo/link_net.h"

static uint64_t g_deadline_us;

static int32_t GiveUpAtDeadline(int32_t, int32_t) { return Nubo_OsNowUs() < g_deadline_us; }

static uint8_t Pattern(int i) { return (uint8_t)(i * 7 + 3); }

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s send|receive <count>\n", argv[0]);
        return 2;
    }
    const bool sender = strcmp(argv[1], "send") == 0;
    const int count = atoi(argv[2]);
    if (count <= 0 || count > 1 << 20) return 2;

    preferences record;
    if (!prefs_load(&record)) return 4;
    link_setup(&record, 0, "European PAL release");
    AddCOMB();
    _comb_control(1, 3, 518400);
    _comb_control(1, 4, 4);

    g_deadline_us = Nubo_OsNowUs() + 15000000;
    char text[256];
    while (Nubo_LinkGetStatusText(text, sizeof text) != LINK_STATUS_CONNECTED) {
        if (Nubo_OsNowUs() > g_deadline_us) {
            fprintf(stderr, "no link: %s\n", text);
            return 3;
        }
        SDL_Delay(10);
    }
    Nubo_SioSetTimeoutCallback(GiveUpAtDeadline);
    std::vector<uint8_t> data((size_t)count);
    if (sender) {
        for (int i = 0; i < count; ++i) data[(size_t)i] = Pattern(i);
        const int32_t n = sio_write(data.data(), count, 0);
        printf("sent %d\n", (int)n);
        fflush(stdout);
        // Give the last bytes time to cross before the process (and the link) ends.
        const uint64_t linger = Nubo_OsNowUs() + 500000;
        while (Nubo_OsNowUs() < linger) _comb_control(0, 0, 0);
        return n == count ? 0 : 1;
    }
    int32_t n;
    if (strcmp(argv[1], "receive-sync") == 0) {
        n = sio_read(data.data(), count, 0);
    } else {
        // With receive interrupts the port moves each chunk as it comes in.
        if (sio_read(data.data(), count, 1) != 0) return 1;
        while (_comb_control(0, 6, 1) && Nubo_OsNowUs() < g_deadline_us) SDL_Delay(1);
        n = count - _comb_control(0, 5, 1);
    }
    int bad = 0;
    for (int i = 0; i < n; ++i) bad += data[(size_t)i] != Pattern(i);
    printf("received %d, %d wrong\n", (int)n, bad);
    return n == count && bad == 0 ? 0 : 1;
}
