// Console path mapping.
#include "nubo/nubo_path.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

static NuboPathHook g_path_hook;

extern "C" void Nubo_SetPathHook(NuboPathHook hook) { g_path_hook = hook; }

static bool IsCardDevice(const char *path) {
    return strlen(path) > 4 && path[0] == 'b' && path[1] == 'u' && path[4] == ':';
}

extern "C" int Nubo_MapPath(char *destination, const char *path, int size) {
    if (!destination || size <= 0) return 0;
    destination[0] = '\0';
    if (!path) return 0;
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
