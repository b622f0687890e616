// Host file layer on POSIX. Paths are UTF-8 as they are; the console's
// backslash separators become '/'.
#include "nubo/host_file.h"

#include <SDL3/SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nubo/nubo_log.h"
#include "nubo/nubo_path.h"

// The errno of nubo_fopen_regular for something that is not a plain file.
constexpr int kNotAFile = ENODEV;

// Gives a heap copy that the caller releases with SDL_free, or null for a null path or when memory
// runs out. Only separators change: "BU\SAVE.BIN" becomes "BU/SAVE.BIN".
extern "C" char *nubo_wpath(const char *path) {
    if (!path) return nullptr;
    char *out = SDL_strdup(path);
    if (!out) return nullptr;
    for (char *p = out; *p; ++p)
        if (*p == '\\') *p = '/';
    return out;
}

// Any kind of path that fopen accepts is opened here; nubo_fopen_regular is the variant that
// refuses what is not a plain file. Failures are told through errno, as with fopen itself.
extern "C" FILE *nubo_fopen(const char *path, const char *mode) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    char *host = nubo_wpath(path);
    if (!host) {
        errno = ENOMEM;
        return nullptr;
    }
    FILE *f = fopen(host, mode);
    // SDL_free may change errno, so fopen's value is kept across it for the caller.
    int saved = errno;
    SDL_free(host);
    errno = saved;
    return f;
}

// Opens the descriptor first and judges that descriptor, not the path, so the file that was
// checked is the file the stream reads or writes. On failure the result is null, errno holds the
// cause and no descriptor stays open.
extern "C" FILE *nubo_fopen_regular(const char *path, const char *mode) {
    if (!path || !mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    char *host = nubo_wpath(path);
    if (!host) {
        errno = ENOMEM;
        return nullptr;
    }
    // Opened without waiting (a FIFO without a peer would block the open),
    // then checked, and only then truncated.
    const int access = mode[0] == 'r' ? O_RDONLY : O_WRONLY | O_CREAT | (mode[0] == 'a' ? O_APPEND : 0);
    const int fd = open(host, access | O_NONBLOCK | O_CLOEXEC, 0666);
    int saved = errno;
    SDL_free(host);
    if (fd < 0) {
        // A write-only open of a FIFO that has no reader fails with ENXIO under O_NONBLOCK. It is
        // reported with the same errno as the objects that fstat rejects below.
        errno = saved == ENXIO ? kNotAFile : saved;
        return nullptr;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    saved = errno;
    if (ok && !S_ISREG(st.st_mode)) {
        ok = false;
        saved = kNotAFile;
    }
    // O_TRUNC is left out of the open flags, so mode 'w' empties the file here, after the type
    // check. Each step from here on runs only while ok holds, so saved keeps the errno of the
    // first one that failed.
    if (ok && mode[0] == 'w' && ftruncate(fd, 0) != 0) ok = false, saved = errno;
    // O_NONBLOCK was needed for the open alone; the stream gets a descriptor without it.
    if (ok && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) ok = false, saved = errno;
    // On success the stream owns fd and fclose closes it; on failure fd still belongs to this
    // function.
    FILE *f = ok ? fdopen(fd, mode) : nullptr;
    if (!f) {
        // If ok is still true, fdopen itself failed and errno is fresh; otherwise saved already
        // holds the earlier cause. It must be read before close, which may overwrite errno.
        if (ok) saved = errno;
        close(fd);
        errno = saved;
    }
    return f;
}

extern "C" int nubo_fseek(FILE *file, int64_t offset, int origin) { return fseeko(file, (off_t)offset, origin); }
extern "C" int64_t nubo_ftell(FILE *file) { return (int64_t)ftello(file); }

// Create forces an access mode that can write: create with read gives O_CREAT | O_RDWR, and create
// alone gives O_CREAT | O_WRONLY. Without create, a request with neither read nor write falls to
// O_RDONLY.
extern "C" int nubo_host_open_flags(int console_flags) {
    int flags;
    const bool read = (console_flags & NUBO_O_READ) != 0;
    const bool write = (console_flags & NUBO_O_WRITE) != 0;
    if (console_flags & NUBO_O_CREATE)
        flags = O_CREAT | (read ? O_RDWR : O_WRONLY);
    else if (read && write)
        flags = O_RDWR;
    else if (write)
        flags = O_WRONLY;
    else
        flags = O_RDONLY;
    if (console_flags & NUBO_O_APPEND) flags |= O_APPEND;
    if (console_flags & NUBO_O_TRUNC) flags |= O_TRUNC;
    return flags | O_CLOEXEC; // files are always binary here
}

// Without the create flag the mapped path must already be a plain file, or the call logs a warning
// and returns -1. With it that check is skipped, since the file may not exist yet.
extern "C" int nubo_open(const char *console_path, int console_flags) {
    if (!console_path) return -1;
    char mapped[4096];
    Nubo_MapPath(mapped, console_path, sizeof mapped);
    char *host = nubo_wpath(mapped);
    if (!host) return -1;
    const bool create = (console_flags & NUBO_O_CREATE) != 0;
    if (!create) {
        SDL_PathInfo info;
        if (!SDL_GetPathInfo(host, &info) || info.type != SDL_PATHTYPE_FILE) {
            NUBO_LOGW("path '%s' mapped from '%s' is not a file", mapped, console_path);
            SDL_free(host);
            return -1;
        }
    }
    // The permission bits matter only when open creates the file, and the process's umask narrows
    // them.
    int fd = open(host, nubo_host_open_flags(console_flags), create ? 0666 : 0);
    SDL_free(host);
    return fd < 0 ? -1 : fd;
}

extern "C" int nubo_close(int fd) { return close(fd); }

// The position is handed back in 32 bits, so one above INT32_MAX is answered with -1, like a
// failed seek.
extern "C" int32_t nubo_lseek(int fd, int32_t offset, int origin) {
    off_t r = lseek(fd, (off_t)offset, origin);
    if (r < 0 || r > INT32_MAX) return -1;
    return (int32_t)r;
}

// May return fewer bytes than asked for; 0 means the end of the file.
extern "C" int nubo_read(int fd, void *buffer, unsigned count) {
    ssize_t r = read(fd, buffer, count);
    return r < 0 ? -1 : (int)r;
}

extern "C" int nubo_write(int fd, const void *data, unsigned count) {
    ssize_t r = write(fd, data, count);
    return r < 0 ? -1 : (int)r;
}

// One listing at a time, for the game's directory calls.
static char g_list_folder[4096];
// Array and names come from realloc and strdup, so they are released with free, not SDL_free.
static char **g_list_names;
static int g_list_count;
static int g_list_capacity;
// Index of the name that the next nubo_nextfile call hands out.
static int g_list_index;

// Resets the counters along with the pointer, so CollectName starts again from an empty array.
// Calling it with no listing does nothing, because free accepts null. g_list_folder is left alone.
static void FreeListing(void) {
    for (int i = 0; i < g_list_count; ++i) free(g_list_names[i]);
    free(g_list_names);
    g_list_names = nullptr;
    g_list_count = 0;
    g_list_capacity = 0;
    g_list_index = 0;
}

// qsort passes pointers to the array's elements, hence the double indirection. The order is by
// byte value, so "B" comes before "a".
static int CompareNames(const void *a, const void *b) {
    return strcmp(*(const char *const *)a, *(const char *const *)b);
}

struct ListContext {
    const char *folder;
    bool failed;
};

// A name the console could not use safely: a backslash (a separator in
// console paths) or a control character.
static bool UnsafeName(const char *name) {
    // Read as unsigned, so the bytes of UTF-8 characters from 0x80 up are not taken for control
    // characters.
    for (const unsigned char *p = (const unsigned char *)name; *p; ++p)
        if (*p == '\\' || *p < 0x20 || *p == 0x7F) return true;
    return false;
}

// Filters one folder entry into the g_list arrays: names starting with a dot, unsafe names and
// folders are passed over by returning SDL_ENUM_CONTINUE. Only a failed allocation stops the
// enumeration.
static SDL_EnumerationResult CollectName(void *userdata, const char *dirname, const char *fname) {
    ListContext *ctx = (ListContext *)userdata;
    if (fname[0] == '.' || UnsafeName(fname)) return SDL_ENUM_CONTINUE;
    char full[8192];
    // SDL passes dirname with its trailing separator, so none is added here. A path that does not
    // fit the buffer is passed over.
    if (snprintf(full, sizeof full, "%s%s", dirname, fname) >= (int)sizeof full) return SDL_ENUM_CONTINUE;
    SDL_PathInfo info;
    if (SDL_GetPathInfo(full, &info) && info.type == SDL_PATHTYPE_DIRECTORY) return SDL_ENUM_CONTINUE;
    if (g_list_count == g_list_capacity) {
        int cap = g_list_capacity ? g_list_capacity * 2 : 16;
        // The result goes to a separate pointer because a failed realloc leaves the old array in
        // place, and FreeListing must still be able to free it.
        char **grown = (char **)realloc(g_list_names, sizeof(char *) * (size_t)cap);
        if (!grown) {
            ctx->failed = true;
            return SDL_ENUM_FAILURE;
        }
        g_list_names = grown;
        g_list_capacity = cap;
    }
    char *copy = strdup(fname);
    if (!copy) {
        ctx->failed = true;
        return SDL_ENUM_FAILURE;
    }
    g_list_names[g_list_count++] = copy;
    return SDL_ENUM_CONTINUE;
}

// Collects names for one nubo_folder_names call, apart from the g_list state, so a directory
// listing in progress is not disturbed. bytes sums the string lengths with their terminators and
// sizes the packed block.
struct NameList {
    char **names = nullptr;
    size_t count = 0, capacity = 0, bytes = 0;
    bool failed = false;
};

// Unlike CollectName it filters nothing: dot names and folders are collected too.
static SDL_EnumerationResult CollectAnyName(void *userdata, const char *, const char *fname) {
    NameList *list = (NameList *)userdata;
    if (list->count == list->capacity) {
        size_t cap = list->capacity ? list->capacity * 2 : 16;
        char **grown = (char **)realloc(list->names, sizeof(char *) * cap);
        if (!grown) {
            list->failed = true;
            return SDL_ENUM_FAILURE;
        }
        list->names = grown;
        list->capacity = cap;
    }
    char *copy = strdup(fname);
    if (!copy) {
        list->failed = true;
        return SDL_ENUM_FAILURE;
    }
    list->names[list->count++] = copy;
    list->bytes += strlen(fname) + 1;
    return SDL_ENUM_CONTINUE;
}

// The caller frees the whole result with a single SDL_free. An empty folder gives a non-null array
// holding just the null end, so null means failure. Names keep the order of the enumeration and
// are not sorted.
extern "C" char **nubo_folder_names(const char *host_folder, int *count) {
    if (count) *count = 0;
    if (!host_folder) return nullptr;
    NameList list;
    const bool ok = SDL_EnumerateDirectory(host_folder, CollectAnyName, &list) && !list.failed;
    char **packed = nullptr;
    if (ok) {
        // One block: the pointer array, its null end, then the strings.
        packed = (char **)SDL_malloc(sizeof(char *) * (list.count + 1) + list.bytes);
        if (packed) {
            // For "a" and "bc" the block has three pointers followed by 2 + 3 = 5 bytes of text.
            // The pointers come first because they need alignment and the characters do not.
            char *text = (char *)(packed + list.count + 1);
            for (size_t i = 0; i < list.count; ++i) {
                const size_t n = strlen(list.names[i]) + 1;
                memcpy(text, list.names[i], n);
                packed[i] = text;
                text += n;
            }
            packed[list.count] = nullptr;
            if (count) *count = (int)list.count;
        }
    }
    // Runs after a failed enumeration as well, freeing the names gathered up to then.
    for (size_t i = 0; i < list.count; ++i) free(list.names[i]);
    free(list.names);
    return packed;
}

// Joins the name to g_list_folder, so that must hold the listed folder before the call. When the
// join or the stat fails, it logs and leaves the entry as it was.
extern "C" void populate_entry(ConsoleDirEntry *entry, const char *name) {
    char joined[8192];
    snprintf(joined, sizeof joined, "%s", g_list_folder);
    if (!Nubo_JoinPath(joined, name, sizeof joined)) {
        NUBO_LOGE("failed to join '%s' and '%s': strings are too large", g_list_folder, name);
        return;
    }
    char *host = nubo_wpath(joined);
    SDL_PathInfo info;
    bool ok = host && SDL_GetPathInfo(host, &info);
    SDL_free(host);
    if (!ok) {
        NUBO_LOGE("failed to stat '%s'", joined);
        return;
    }
    if (strlen(name) > 20) NUBO_LOGW("'%s' will be truncated", name);
    // Up to 20 characters, zero-padded, not terminated when the name fills the field.
    size_t n = strlen(name);
    if (n > sizeof entry->name) n = sizeof entry->name;
    memset(entry->name, 0, sizeof entry->name);
    memcpy(entry->name, name, n);
    entry->attributes = 0x50;
    entry->size = (int32_t)(uint32_t)info.size;
    entry->next = nullptr;
    memset(&entry->system, 0, 1);
}

// Starts a new listing and hands out its first name in byte order. The previous listing is dropped
// even when this call then fails. Null means that the path is not a folder, that no name passed
// the filter, or that memory ran out.
extern "C" ConsoleDirEntry *nubo_firstfile(const char *console_path, ConsoleDirEntry *entry) {
    if (!console_path || !entry) return nullptr;
    char mapped[4096];
    Nubo_MapPath(mapped, console_path, sizeof mapped);
    FreeListing();
    snprintf(g_list_folder, sizeof g_list_folder, "%s", mapped);
    char *host = nubo_wpath(mapped);
    if (!host) return nullptr;
    SDL_PathInfo info;
    if (!host[0] || !SDL_GetPathInfo(host, &info) || info.type != SDL_PATHTYPE_DIRECTORY) {
        SDL_free(host);
        return nullptr;
    }
    ListContext ctx = {host, false};
    bool enumerated = SDL_EnumerateDirectory(host, CollectName, &ctx);
    SDL_free(host);
    if (!enumerated || ctx.failed || g_list_count == 0) {
        FreeListing();
        return nullptr;
    }
    qsort(g_list_names, (size_t)g_list_count, sizeof(char *), CompareNames);
    // Name 0 is handed out right here, so nubo_nextfile goes on from 1.
    g_list_index = 1;
    populate_entry(entry, g_list_names[0]);
    return entry;
}

// Reaching the end frees the listing, so further calls return null until nubo_firstfile starts
// another.
extern "C" ConsoleDirEntry *nubo_nextfile(ConsoleDirEntry *entry) {
    if (!entry || !g_list_names) return nullptr;
    if (g_list_index >= g_list_count) {
        FreeListing();
        g_list_folder[0] = '\0';
        return nullptr;
    }
    populate_entry(entry, g_list_names[g_list_index++]);
    return entry;
}

// Returns 1 for success and 0 for failure, unlike the -1 of the descriptor calls. SDL_RemovePath
// also removes an empty folder.
extern "C" int nubo_erase(const char *console_path) {
    if (!console_path) return 0;
    char mapped[4096];
    Nubo_MapPath(mapped, console_path, sizeof mapped);
    if (!mapped[0]) return 0; // a refused path maps to nothing
    char *host = nubo_wpath(mapped);
    if (!host) return 0;
    bool ok = SDL_RemovePath(host);
    SDL_free(host);
    return ok ? 1 : 0;
}

// Deletes the plain files directly in the mapped folder and returns 1, also when there were none.
// The first failure ends the loop with 0, and files removed before it stay removed.
extern "C" int my_format(const char *console_path) {
    if (!console_path) return 0;
    char mapped[8192];
    Nubo_MapPath(mapped, console_path, sizeof mapped);
    char *host = nubo_wpath(mapped);
    if (!host) return 0;
    SDL_PathInfo info;
    if (!SDL_GetPathInfo(host, &info) || info.type != SDL_PATHTYPE_DIRECTORY) {
        NUBO_LOGE("failed to open directory '%s'", mapped);
        SDL_free(host);
        return 0;
    }
    int count = 0;
    // The names are all collected before the first removal, so deleting does not disturb a running
    // enumeration.
    char **names = nubo_folder_names(host, &count);
    if (!names) {
        NUBO_LOGE("failed to list directory '%s'", mapped);
        SDL_free(host);
        return 0;
    }
    int result = 1;
    for (int i = 0; i < count; ++i) {
        char joined[8192];
        // Nubo_JoinPath extends the buffer in place, so each pass starts again from the folder.
        snprintf(joined, sizeof joined, "%s", host);
        if (!Nubo_JoinPath(joined, names[i], sizeof joined)) {
            result = 0;
            break;
        }
        char *path = nubo_wpath(joined);
        // Only regular files directly inside: links and folders stay, nothing is followed.
        struct stat st;
        bool is_file = path && lstat(path, &st) == 0 && S_ISREG(st.st_mode);
        // An entry that is not a plain file counts as done, so a subfolder does not make the call
        // fail.
        bool removed = !is_file || SDL_RemovePath(path);
        SDL_free(path);
        if (!removed) {
            result = 0;
            break;
        }
    }
    SDL_free(names);
    SDL_free(host);
    return result;
}
