// The preferences file: any text is read over the defaults; the record is
// written back and read again over the defaults, which must give the same
// record; a third write must give the same file.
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
    prefs_init_defaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 65536) return -1;
    const std::string in = g_dir + "/in.toml", out = g_dir + "/korvane.toml", again = g_dir + "/again.toml";
    kvfuzz::WriteFile(in, data, size);
    preferences *first = (preferences *)malloc(sizeof(preferences));
    preferences *second = (preferences *)malloc(sizeof(preferences));
    memcpy(first, prefs_defaults(), sizeof(preferences));
    if (prefs_parse(first, in.c_str()) != 1) abort();
    if (prefs_write(first, out.c_str()) != 1) abort();
    memcpy(second, prefs_defaults(), sizeof(preferences));
    if (prefs_parse(second, out.c_str()) != 1) abort();
    if (!SameRecord(*first, *second)) {
        fprintf(stderr, "the record read back differs from the record written; the file:\n%s\n", ReadAll(out).c_str());
        abort();
    }
    if (prefs_write(second, again.c_str()) != 1) abort();
    if (ReadAll(out) != ReadAll(again)) {
        fprintf(stderr, "writing the same record twice gave different files\n");
        abort();
    }
    free(first);
    free(second);
    return 0;
}
