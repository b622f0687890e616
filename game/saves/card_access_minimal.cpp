// Stand-in for memory-card access until it exists: the card system is not
// started. Delete this file when the card access lands.
#include "game/saves/card_access.h"

extern "C" void card_start(void) {}
