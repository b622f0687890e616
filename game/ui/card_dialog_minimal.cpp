// Stand-in for the memory-card dialog until it exists: its kind word, and an
// emblem upload that uploads nothing. Delete this file when the dialog lands.
#include "game/ui/card_dialog.h"

extern "C" {
uint16_t card_dialog_kind;

void upload_emblem(const void *, int32_t, int32_t) {}
}
