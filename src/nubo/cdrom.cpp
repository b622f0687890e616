// The CD-ROM drive model.
#include "nubo/cdrom.h"

#include <string.h>

namespace {

struct CdDriveState {
    CdlLOC set_position;
    int32_t head_sector;
    int32_t head_phase;
    int32_t head_mode;
    uint64_t head_time;
};

CdDriveState g_cd = {{2, 0, 0, 0}, 0, 0, 0, 0};

} // namespace

extern "C" CdlLOC cd_get_set_position(void) { return g_cd.set_position; }

extern "C" void cd_park_head(int32_t sector) {
    g_cd.head_sector = sector;
    g_cd.head_phase = sector;
    g_cd.head_mode = 2;
    g_cd.head_time = 0;
}
