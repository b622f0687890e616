// The game's file API: 16 handles over host files, card files and the serial port.
//
// Card files that are opened for writing are written into a temporary file
// beside the card file and put in its place when the handle is closed, after
// a flush to the disk; a failed write or close leaves the old file as it
// was. A crash or a full disk therefore never leaves a truncated save. The
// temporary file is only ever created new, never through a link, and its
// name carries the process id (".NAME.<pid>.tmp"): two copies of the program
// saving to one card folder each write and install their own file, and the
// clean-up of temporary files left by saves that were cut short removes only
// those of processes that are gone, and only files of that name: whatever
// else lies in a card folder is never touched.
#include "nubo/nubo_file.h"

#include <SDL3/SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "nubo/host_file.h"
#include "nubo/libcomb.h"
#include "nubo/nubo_log.h"
#include "nubo/nubo_path.h"
#include "sdk/libcard.h"

namespace {

enum { kFree = 0, kHostFile = 1, kSerial = 2 };

struct file_slot {
    int32_t kind;
    int32_t descriptor;
    int32_t card_file;
    int32_t card_channel;
    int32_t asynchronous;
    // A card file being saved: the temporary file and the card file it replaces on close.
    int32_t saving;
    int32_t write_failed;
    int32_t write_error;      // errno of the failed write
    char temp_path[4096 + 32];
    char final_path[4096];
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

// Copies a file's contents: 0, or the errno of the read or write that failed.
int CopyContents(int from, int to) {
    char buf[65536];
    for (;;) {
        const ssize_t n = read(from, buf, sizeof buf);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buf + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? errno : EIO;
            done += w;
        }
    }
}

// An old temporary file without a process id is removed only when no save
// could still be writing it.
constexpr time_t kOldTemporaryAgeS = 60;

// The kernel's largest process id (PID_MAX_LIMIT on 64-bit Linux): a larger
// number in a name was never a process of this system.
constexpr long kLargestProcessId = 4194304;

// The owner of `entry` as a temporary file of the card file `name`: the
// process id of ".NAME.<pid>.tmp"; -1 for ".NAME.tmp", the name earlier
// versions wrote; 0 when `entry` is no temporary file of that card file.
long TemporaryOwner(const char *entry, const char *name) {
    const size_t length = strlen(name);
    if (entry[0] != '.' || strncmp(entry + 1, name, length) != 0) return 0;
    const char *rest = entry + 1 + length;
    if (strcmp(rest, ".tmp") == 0) return -1;
    if (rest[0] != '.' || rest[1] < '1' || rest[1] > '9') return 0;
    errno = 0;
    char *end = nullptr;
    const long pid = strtol(rest + 1, &end, 10);
    if (errno != 0 || strcmp(end, ".tmp") != 0 || pid > kLargestProcessId) return 0;
    return pid;
}

bool ProcessGone(long pid) { return pid > 0 && pid <= INT_MAX && kill((pid_t)pid, 0) != 0 && errno == ESRCH; }

// Removes the temporary files of the card file `name` in its card folder
// (host path with its trailing '/') that saves cut short have left: those
// of processes that are gone, and old ones without a process id. Only this
// program's own kind are touched: plain files of this user named after the
// card file being saved; a save under way in another process keeps its
// file, and every other file of the folder stays as it is. Returns the
// number removed.
int RemoveStaleTemporaries(const char *folder, const char *name) {
    int count = 0, removed = 0;
    char **names = nubo_folder_names(folder, &count);
    for (int i = 0; names && i < count; ++i) {
        const long pid = TemporaryOwner(names[i], name);
        if (pid == 0 || pid == (long)getpid() || (pid > 0 && !ProcessGone(pid))) continue;
        char path[8192];
        const int n = snprintf(path, sizeof path, "%s%s", folder, names[i]);
        struct stat st;
        if (n <= 0 || (size_t)n >= sizeof path || lstat(path, &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid() || st.st_nlink != 1)
            continue;
        if (pid < 0 && time(nullptr) - st.st_mtime < kOldTemporaryAgeS) continue;
        if (unlink(path) != 0) continue;
        ++removed;
        NUBO_LOGI("removed '%s', the temporary file of a save of '%s' that was cut short", path, name);
    }
    SDL_free(names);
    return removed;
}

// Whether another handle of this process is saving through `temp_path`.
bool SavingThrough(const char *temp_path, const file_slot *self) {
    for (const file_slot &s : g_slots)
        if (&s != self && s.kind == kHostFile && s.saving && strcmp(s.temp_path, temp_path) == 0) return true;
    return false;
}

// Creates a card file's temporary file, only as a new file and never
// through a link. The name is this process's own: a plain file of this user
// there was left by an earlier process with the same id and is removed
// first, unless another handle of this process is saving through it;
// anything else at the name (a link, a folder, a device, another user's
// file) refuses the save. The descriptor, or -1.
int CreateTemporary(const char *path, const file_slot *self) {
    constexpr int kFlags = O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC;
    int fd = open(path, kFlags, 0666);
    if (fd < 0 && errno == EEXIST && !SavingThrough(path, self)) {
        struct stat st;
        if (lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
            unlink(path) == 0)
            fd = open(path, kFlags, 0666);
    }
    if (fd < 0) NUBO_LOGW("card file not saved: cannot create '%s' as a new file (%s)", path, strerror(errno));
    return fd;
}

// Why a save failed, for its log line.
const char *FailureCause(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return "no space left on the disk";
    case EFBIG: return "the file is larger than the system allows";
    default: return "the disk refused it";
    }
}

void LogNotSaved(const char *path, int error) {
    NUBO_LOGW("card file '%s' was not saved: %s (%s); the previous contents stay", path, FailureCause(error),
              strerror(error));
}

// Opens a card file for writing through a temporary file beside it; -1 on failure.
int OpenCardForSaving(const char *console_path, int32_t flags, file_slot *slot) {
    char mapped[4096];
    Nubo_MapPath(mapped, console_path, sizeof mapped);
    char *host = nubo_wpath(mapped);
    if (!host) return -1;
    snprintf(slot->final_path, sizeof slot->final_path, "%s", host);
    SDL_free(host);
    const char *slash = strrchr(slot->final_path, '/');
    const char *name = slash ? slash + 1 : slot->final_path;
    if (!name[0]) return -1;

    // The card file itself, never what a link there points to: anything
    // but a plain file at the name (a link, a folder, a FIFO) is left alone
    // and the save refused.
    struct stat st;
    const bool there = lstat(slot->final_path, &st) == 0;
    const bool exists = there && S_ISREG(st.st_mode);
    if ((there && !exists) || (!exists && !(flags & NUBO_O_CREATE))) {
        NUBO_LOGW("path '%s' mapped from '%s' is not a file", mapped, console_path);
        return -1;
    }
    // A dot name: the console's listings never show it.
    const int length = snprintf(slot->temp_path, sizeof slot->temp_path, "%.*s.%s.%ld.tmp",
                                (int)(name - slot->final_path), slot->final_path, name, (long)getpid());
    if (length < 0 || (size_t)length >= sizeof slot->temp_path) return -1;
    {
        char folder[sizeof slot->final_path];
        snprintf(folder, sizeof folder, "%.*s", (int)(name - slot->final_path), slot->final_path);
        RemoveStaleTemporaries(folder[0] ? folder : "./", name);
    }
    const int fd = CreateTemporary(slot->temp_path, slot);
    if (fd < 0) return -1;
    // An open without truncation starts from the old contents: the copy
    // can fail as the save's own writes can (a full disk).
    int error = 0;
    if (exists && !(flags & NUBO_O_TRUNC)) {
        const int old = open(slot->final_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (old < 0 || fstat(old, &st) != 0) error = errno;
        else if (!S_ISREG(st.st_mode)) error = EINVAL;
        else error = CopyContents(old, fd);
        if (old >= 0) close(old);
    }
    if (!error && lseek(fd, 0, SEEK_SET) != 0) error = errno;
    if (!error && (flags & NUBO_O_APPEND) && fcntl(fd, F_SETFL, O_APPEND) != 0) error = errno;
    if (error) {
        LogNotSaved(slot->final_path, error);
        close(fd);
        unlink(slot->temp_path);
        return -1;
    }
    slot->saving = 1;
    return fd;
}

// Puts a saved card file in place: flush, close, rename. 0, or -1 with the
// old file kept. Only this handle's own temporary file is ever put in
// place: one that is gone or was replaced under its name is not.
int FinishSaving(file_slot *slot) {
    int error = slot->write_failed ? slot->write_error : 0;
    if (!error && fsync(slot->descriptor) != 0) error = errno;
    struct stat own, named;
    const bool identified = fstat(slot->descriptor, &own) == 0;
    if (close(slot->descriptor) != 0 && !error) error = errno;
    bool ours = identified && lstat(slot->temp_path, &named) == 0 && S_ISREG(named.st_mode) &&
                named.st_dev == own.st_dev && named.st_ino == own.st_ino;
    if (!error && !ours) {
        NUBO_LOGW("card file '%s' was not saved: its temporary file '%s' was removed or replaced; the previous "
                  "contents stay",
                  slot->final_path, slot->temp_path);
        return -1;
    }
    if (!error && rename(slot->temp_path, slot->final_path) != 0) error = errno;
    if (error) {
        LogNotSaved(slot->final_path, error);
        if (ours) unlink(slot->temp_path);
        return -1;
    }
    return 0;
}

// Writes everything or reports failure: a short write is no success.
int WriteAll(int fd, const void *data, int32_t count) {
    const char *p = (const char *)data;
    int32_t done = 0;
    while (done < count) {
        const int n = nubo_write(fd, p + done, (unsigned)(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += n;
    }
    return done;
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
    file_slot &slot = g_slots[handle];
    slot = file_slot{};
    if (strncmp(path, "sio:", 4) == 0) {
        slot.kind = kSerial;
        slot.descriptor = -1;
    } else {
        int32_t channel = 0;
        const bool card = CardChannel(path, &channel);
        const int fd = (card && (flags & NUBO_O_WRITE)) ? OpenCardForSaving(path, flags, &slot) : nubo_open(path, flags);
        if (fd < 0) {
            slot = file_slot{};
            return -1;
        }
        slot.kind = kHostFile;
        slot.descriptor = fd;
        if (card) {
            slot.card_file = 1;
            slot.card_channel = channel;
            if (flags & NUBO_O_CREATE) card_file_delay();
        }
    }
    slot.asynchronous = (flags & NUBO_O_ASYNC) ? 1 : 0;
    return handle;
}

extern "C" int32_t file_close(int32_t handle) {
    file_slot *slot = Slot(handle);
    if (!slot) return -1;
    int32_t result = handle;
    if (slot->kind == kHostFile) {
        if (slot->saving) {
            if (FinishSaving(slot) != 0) result = -1;
        } else if (nubo_close(slot->descriptor) != 0) {
            result = -1;
        }
    }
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
    if (count == 0) return -1; // nothing written is reported as a failure, but spoils no save
    errno = 0;
    const int n = WriteAll(slot->descriptor, data, count);
    if (n <= 0) {
        if (!slot->write_failed) slot->write_error = errno ? errno : EIO;
        slot->write_failed = 1;
        return -1;
    }
    if (slot->card_file) card_file_transfer(slot->card_channel, n, slot->asynchronous);
    return n;
}

extern "C" int32_t file_seek(int32_t handle, int32_t offset, int32_t origin) {
    file_slot *slot = Slot(handle);
    if (!slot || slot->kind != kHostFile) return -1;
    return nubo_lseek(slot->descriptor, offset, origin);
}
