// The preferences file: any text is loaded over the defaults; the record is
// saved and loaded again, which must give the same record; saving that
// record again must give the same file.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "frontend/prefs.h"
#include "fuzz_util.h"

namespace {
std::string g_dir;

std::string ReadAll(const std::string &path) {
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}
// Every field equal; the text fields as texts (bytes after their end do not count).
bool SameRecord(const preferences &a, const preferences &b) {
    const size_t head = offsetof(preferences, address), tail = offsetof(preferences, keyboard);
    return memcmp(&a, &b, head) == 0 && strncmp(a.address, b.address, sizeof a.address) == 0 &&
           strncmp(a.image, b.image, sizeof a.image) == 0 &&
           memcmp((const char *)&a + tail, (const char *)&b + tail, sizeof a - tail) == 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kvfuzz::QuietLog();
    g_dir = kvfuzz::TempFolder("prefs");
    // The preferences file lives in this folder: korvane.toml.
    setenv("KV7_CONFIG_HOME", g_dir.c_str(), 1);
    prefs_init_defaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 65536) return -1;
    const std::string file = g_dir + "/korvane.toml";
    kvfuzz::WriteFile(file, data, size);
    preferences *first = (preferences *)malloc(sizeof(preferences));
    preferences *second = (preferences *)malloc(sizeof(preferences));
    // Read over the defaults, saved, read again: the same record.
    if (prefs_load(first) != 1 || prefs_path() != file) abort();
    if (prefs_save(first) != 1) abort();
    const std::string written = ReadAll(file);
    if (prefs_load(second) != 1) abort();
    if (!SameRecord(*first, *second)) {
        fprintf(stderr, "the record read back differs from the record saved; the file:\n%s\n", written.c_str());
        abort();
    }
    // Saving the same record again writes the same file.
    if (prefs_save(second) != 1) abort();
    if (ReadAll(file) != written) {
        fprintf(stderr, "saving the same record twice gave different files\n");
        abort();
    }
    free(first);
    free(second);
    return 0;
}
