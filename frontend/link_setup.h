// The front end's configuration of the link cable: from KV7_LINK or the
// preferences at start-up, and again whenever the preferences are applied.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct preferences;

/* Start-up: builds this side's identity, reads KV7_LINK_DELAY and KV7_LINK
   (else the record) and configures the link. */
void link_setup(const struct preferences *record, int32_t video_60hz, const char *release_description);
/* The record's link settings, unless KV7_LINK governs the link. */
void link_apply_prefs(const struct preferences *record);
/* "off", "host[:port]" or "join:address[:port]" ("join:[v6 address][:port]"):
   1 with mode, address and port filled, else 0. */
int link_parse_env(const char *text, int32_t *mode, char *address, size_t address_size, int32_t *port);
/* The link mode in effect (0 off, 1 host, 2 join), as last configured here. */
int32_t link_mode_in_effect(void);
/* A headless run with a link keeps wall-clock pacing unless told otherwise. */
void link_headless_defaults(void);

#ifdef __cplusplus
}
#endif
