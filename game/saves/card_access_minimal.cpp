// Stand-in for memory-card access until it exists: the card system is not
// started, so every port reports no card, no file is listed and a load
// fails. Delete this file when the card access lands.
#include "game/saves/card_access.h"

extern "C" {
uint8_t card_status[CARD_PORTS];
uint8_t card_changed[CARD_PORTS];
int32_t card_dir_count[CARD_PORTS];
CardFile card_file;

void card_start(void) {}

void poll_card(int32_t port, int32_t, int32_t) {
    if (port < 0 || port >= CARD_PORTS) return;
    card_status[port] = CARD_STATUS_NONE;
    card_changed[port] = 0;
    card_dir_count[port] = 0;
}

int32_t card_file_exists(int32_t, const char *) { return 0; }

int32_t card_load(int32_t, int32_t) { return CARD_LOAD_FAILED; }
}
