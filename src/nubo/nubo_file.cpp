// The game's file API: 16 handles over host files, card files and the serial port.
#include "nubo/nubo_file.h"

#include <string.h>

#include "nubo/libcomb.h"
#include "platform/plat_win.h"
#include "sdk/libcard.h"

namespace {

enum { kFree = 0, kHostFile = 1, kSerial = 2 };

struct file_slot {
    int32_t kind;
    int32_t descriptor;
    int32_t card_file;
    int32_t card_channel;
    int32_t asynchronous;
};

file_slot g_slots[16];

// "buXY" with a port digit X of 0 or 1 and a slot digit Y of 0 to 3 names a memory card.
bool CardChannel(const char *path, int32_t *channel) {
    if (strncmp(path, "bu", 2) != 0) return false;
    const char x = path[2], y = path[3];
    if (x < '0' || x > '1' || y < '0' || y > '3') return false;
    *channel = ((x - '0') << 4) | (y - '0');
    return true;
}

file_slot *Slot(int32_t handle) {
    if (handle < 0 || handle > 15 || g_slots[handle].kind == kFree) return nullptr;
    return &g_slots[handle];
}

} // namespace

extern "C" int32_t file_open(const char *path, int32_t flags) {
    if (!path) return -1;
    int32_t handle = -1;
    for (int32_t i = 0; i < 16; ++i)
        if (g_slots[i].kind == kFree) {
            handle = i;
            break;
        }
    if (handle < 0) return -1;
    file_slot slot = {};
    if (strncmp(path, "sio:", 4) == 0) {
        slot.kind = kSerial;
        slot.descriptor = -1;
    } else {
        const int fd = nubo_open(path, flags);
        if (fd < 0) return -1;
        slot.kind = kHostFile;
        slot.descriptor = fd;
        int32_t channel = 0;
        if (CardChannel(path, &channel)) {
            slot.card_file = 1;
            slot.card_channel = channel;
            if (flags & NUBO_O_CREATE) card_file_delay();
        }
    }
    slot.asynchronous = (flags & NUBO_O_ASYNC) ? 1 : 0;
    g_slots[handle] = slot;
    return handle;
}

extern "C" int32_t file_close(int32_t handle) {
    file_slot *slot = Slot(handle);
    if (!slot) return -1;
    int32_t result = handle;
    if (slot->kind == kHostFile && nubo_close(slot->descriptor) != 0) result = -1;
    *slot = file_slot{};
    return result;
}

extern "C" int32_t file_read(int32_t handle, void *buffer, int32_t count) {
    file_slot *slot = Slot(handle);
    if (!slot || !buffer || count < 0) return -1;
    if (slot->kind == kSerial) return sio_read(buffer, count, slot->asynchronous);
    const int n = nubo_read(slot->descriptor, buffer, (unsigned)count);
    if (n <= 0) return -1;
    if (slot->card_file) card_file_transfer(slot->card_channel, n, slot->asynchronous);
    return n;
}

extern "C" int32_t file_write(int32_t handle, const void *data, int32_t count) {
    file_slot *slot = Slot(handle);
    if (!slot || !data || count < 0) return -1;
    if (slot->kind == kSerial) return sio_write(data, count, slot->asynchronous);
    const int n = nubo_write(slot->descriptor, data, (unsigned)count);
    if (n <= 0) return -1;
    if (slot->card_file) card_file_transfer(slot->card_channel, n, slot->asynchronous);
    return n;
}

extern "C" int32_t file_seek(int32_t handle, int32_t offset, int32_t origin) {
    file_slot *slot = Slot(handle);
    if (!slot || slot->kind != kHostFile) return -1;
    return nubo_lseek(slot->descriptor, offset, origin);
}
