// The game's common record (see the header).
#include "game/core/common_record.h"

extern "C" {
CommonRecord common_record;
}
