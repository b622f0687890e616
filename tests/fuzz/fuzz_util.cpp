/*
 * Makes scratch folders and files and drops SDL's log lines. TempFolder notes each folder in one
 * list, which an exit handler empties and removes through EmptyFolder. abort() skips exit
 * handlers, so a crashing run leaves its folders behind.
 */
#include "fuzz_util.h"

#include <SDL3/SDL.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvfuzz {

static std::vector<std::string> g_folders;

static void RemoveFolders() {
    for (const std::string &f : g_folders) {
        EmptyFolder(f);
        rmdir(f.c_str());
    }
}

std::string TempFolder(const char *tag) {
    // A memory-backed folder when there is one: the readers flush and sync
    // their files, which on a disk would slow every run down to a few a second.
    const char *base = getenv("TMPDIR");
    if (access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvfuzz-" + tag + "-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable copy with its own end byte.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) abort();
    // Tested before the push, so the handler is registered once, with the first folder.
    if (g_folders.empty()) atexit(RemoveFolders);
    g_folders.push_back(buf.data());
    return buf.data();
}

void EmptyFolder(const std::string &folder) {
    DIR *d = opendir(folder.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        // lstat does not follow links: a link to a folder is unlinked and its target left alone.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            EmptyFolder(path);
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }
    closedir(d);
}

bool WriteFile(const std::string &path, const void *data, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(data, 1, size, f) == size;
    // fclose comes first so that a short write still closes the file; a failed last flush also
    // gives false.
    return fclose(f) == 0 && ok;
}

static void Drop(void *, int, SDL_LogPriority, const char *) {}

void QuietLog() { SDL_SetLogOutputFunction(Drop, nullptr); }

} // namespace kvfuzz
