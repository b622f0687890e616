// Console path mapping and the memory-card folders.
#include "nubo/nubo_path.h"

#include <SDL3/SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nubo/host_file.h"
#include "nubo/nubo_log.h"

static NuboPathHook g_path_hook;

extern "C" void Nubo_SetPathHook(NuboPathHook hook) { g_path_hook = hook; }

static bool IsCardDevice(const char *path) {
    return strlen(path) > 4 && path[0] == 'b' && path[1] == 'u' && path[4] == ':';
}

// A card holds one flat folder of files: a name with a separator, "..", or a
// control character could reach outside the card's folder on the host, or
// name something the console never could.
static bool IsPlainCardName(const char *name) {
    if (strchr(name, '/') || strchr(name, '\\') || strstr(name, "..")) return false;
    if (strcmp(name, ".") == 0) return false;
    for (const unsigned char *p = (const unsigned char *)name; *p; ++p)
        if (*p < 0x20 || *p == 0x7F) return false;
    return true;
}

extern "C" int Nubo_MapPath(char *destination, const char *path, int size) {
    if (!destination || size <= 0) return 0;
    destination[0] = '\0';
    if (!path) return 0;
    if (IsCardDevice(path) && !IsPlainCardName(path + 5)) {
        // Mapped to nothing, so that no open, listing or erase can use it.
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "card file name '%s' is not a plain name: refused", path);
        return 0;
    }
    bool mapped = false;
    if (g_path_hook && g_path_hook(destination, path, size) >= 0) mapped = true;
    if (!mapped) {
        snprintf(destination, (size_t)size, "%s", path);
        if (IsCardDevice(path) && size > 5) {
            // No card folder was set up: the card lives in a folder of the
            // current directory named after the device.
            char folder[5];
            memcpy(folder, path, 4);
            folder[4] = '\0';
            mkdir(folder, 0777);
            destination[4] = '\\';
            const char *rest = path + 5;
            if (rest[0] == '\0' || rest[0] == '*') destination[5] = '\0';
        }
    }
    // The last component is cut to the console's 20-character file-name limit.
    char *last = destination;
    for (char *p = destination; *p; ++p)
        if (*p == '\\' || *p == '/') last = p + 1;
    int length = (int)strlen(last);
    if (length > 20) last[20] = '\0';
    return length;
}

extern "C" char *Nubo_JoinPath(char *path, const char *component, int size) {
    if (!path || !component || size <= 0) return nullptr;
    size_t len = strlen(path);
    if ((int)len >= size - 1) return nullptr;
    const bool path_sep = len > 0 && path[len - 1] == '\\';
    const bool comp_sep = component[0] == '\\';
    if (path_sep && comp_sep) {
        ++component;
    } else if (!path_sep && !comp_sep && len > 0) {
        path[len++] = '\\';
        path[len] = '\0';
    }
    size_t room = (size_t)size - 1 - len;
    strncat(path, component, room);
    return path;
}

// ---- Memory-card folders ----

static char g_card_base[4096]; // with its trailing separator; empty when none

extern "C" const char *memcard_base_folder(void) { return g_card_base; }

static bool MakeFolder(const char *path) {
    char *host = nubo_wpath(path);
    if (!host) return false;
    bool ok = SDL_CreateDirectory(host);
    SDL_free(host);
    return ok;
}

extern "C" int memcard_map_path(char *destination, const char *path, int size) {
    if (!g_card_base[0] || !path || !IsCardDevice(path)) return -1;
    char folder[4096 + 8];
    snprintf(folder, sizeof folder, "%s%.4s\\", g_card_base, path);
    MakeFolder(folder);
    const char *name = path[5] == '*' ? "" : path + 5;
    int n = snprintf(destination, (size_t)size, "%s%s", folder, name);
    return n < 0 ? -1 : n;
}

extern "C" char *memcard_folder_path(const char *card, char *destination, int size) {
    if (!card || !destination || size <= 0) return nullptr;
    snprintf(destination, (size_t)size, "%s%.4s\\", g_card_base, card);
    return destination;
}

extern "C" void memcard_folder_reset(void) {
    g_card_base[0] = '\0';
    Nubo_SetPathHook(nullptr);
}

extern "C" int count_files_in_folder(const char *folder) {
    if (!folder) return 0;
    char *host = nubo_wpath(folder);
    if (!host) return 0;
    int count = 0, files = 0;
    char **names = nubo_folder_names(host, &count);
    for (int i = 0; names && i < count; ++i) {
        char full[8192];
        snprintf(full, sizeof full, "%s%s", host, names[i]);
        SDL_PathInfo info;
        if (SDL_GetPathInfo(full, &info) && info.type == SDL_PATHTYPE_FILE) ++files;
    }
    SDL_free(names);
    SDL_free(host);
    return files;
}

enum { kCardImageBytes = 128 * 1024 }; // one memory card: 16 blocks of 8 KiB

// Copies one old card file: only a regular file that is not a symbolic link
// and not larger than a card image, read through one descriptor so that
// what was checked is what is copied. The copy keeps the original's
// permission bits and never replaces a file. Returns 1 when copied, 0 when
// skipped (*why says why), -1 when the copy failed.
static int CopyCardFile(const char *from, const char *to, const char **why) {
    *why = nullptr;
    struct stat st;
    if (lstat(from, &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) return 0; // folders are not files of the card; skipped quietly
    if (S_ISLNK(st.st_mode)) {
        *why = "a symbolic link";
        return 0;
    }
    const int in = open(from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        *why = errno == ELOOP ? "a symbolic link" : "not readable";
        return 0;
    }
    static char buffer[kCardImageBytes + 1]; // one byte more shows a file that grew meanwhile
    ssize_t got = -1;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "not a regular file";
    } else if (st.st_size > kCardImageBytes) {
        *why = "larger than a memory card (128 KiB)";
    } else {
        size_t total = 0;
        bool error = false;
        while (total < sizeof buffer) {
            const ssize_t n = read(in, buffer + total, sizeof buffer - total);
            if (n > 0) total += (size_t)n;
            else if (n == 0) break;
            else if (errno != EINTR) {
                error = true;
                break;
            }
        }
        if (error) *why = "not readable";
        else if (total > (size_t)kCardImageBytes) *why = "larger than a memory card (128 KiB)";
        else got = (ssize_t)total;
    }
    close(in);
    if (got < 0) return 0;
    const int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0666);
    if (out < 0) return -1;
    bool ok = true;
    for (ssize_t done = 0; ok && done < got;) {
        const ssize_t n = write(out, buffer + done, (size_t)(got - done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += n;
    }
    if (close(out) != 0) ok = false;
    if (!ok) remove(to);
    return ok ? 1 : -1;
}

// Copies the files of an older card folder in the current directory into an
// empty new card folder, once; the originals stay where they are. Links,
// files that are not regular and files larger than a card are left behind,
// each with a line saying why.
static void CopyOldCard(const char *card) {
    char old_folder[16];
    snprintf(old_folder, sizeof old_folder, "%s\\", card);
    char new_folder[4096 + 8];
    snprintf(new_folder, sizeof new_folder, "%s%s\\", g_card_base, card);
    if (count_files_in_folder(old_folder) < 1 || count_files_in_folder(new_folder) != 0) return;

    char *old_host = nubo_wpath(old_folder);
    char *new_host = nubo_wpath(new_folder);
    int count = 0, copied = 0;
    bool failed = false;
    char **names = old_host && new_host ? nubo_folder_names(old_host, &count) : nullptr;
    for (int i = 0; names && i < count; ++i) {
        char from[8192], to[8192];
        snprintf(from, sizeof from, "%s%s", old_host, names[i]);
        snprintf(to, sizeof to, "%s%s", new_host, names[i]);
        const char *why = nullptr;
        const int r = CopyCardFile(from, to, &why);
        if (r > 0) {
            ++copied;
        } else if (r < 0) {
            failed = true;
        } else if (why) {
            char shown[512];
            log_printf("korvane-pc: memory card %s: %s/%s not copied: %s\n", card, card,
                       Nubo_LogPrintable(names[i], shown, sizeof shown), why);
        }
    }
    SDL_free(names);
    char *cwd = SDL_GetCurrentDirectory();
    log_printf("korvane-pc: memory card %s: copied %d file(s) from %s%s to %s%s\n", card, copied, cwd ? cwd : "",
               card, new_folder, failed ? " (some could not be copied)" : "; the originals stay");
    SDL_free(cwd);
    SDL_free(old_host);
    SDL_free(new_host);
}

extern "C" int memcard_folder_setup(const char *folder) {
    memcard_folder_reset();
    if (!folder || !folder[0] || strlen(folder) + 8 > 4095) return 0;
    size_t len = strlen(folder);
    const bool has_sep = folder[len - 1] == '/' || folder[len - 1] == '\\';
    snprintf(g_card_base, sizeof g_card_base, "%s%s", folder, has_sep ? "" : "\\");
    static const char *const kCards[2] = {"bu00", "bu10"};
    for (const char *card : kCards) {
        char path[4096 + 8];
        snprintf(path, sizeof path, "%s%s", g_card_base, card);
        if (!MakeFolder(path)) {
            log_printf("korvane-pc: cannot create the memory card directory %s (%s); the cards stay in the "
                       "working directory\n",
                       folder, SDL_GetError());
            g_card_base[0] = '\0';
            return 0;
        }
    }
    for (const char *card : kCards) CopyOldCard(card);
    Nubo_SetPathHook(memcard_map_path);
    return 1;
}
