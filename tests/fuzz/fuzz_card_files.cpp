// Card file names and the game's file API in a temporary card folder: names
// and contents come from the fuzzer. Whatever the names, nothing may appear
// or vanish outside the card base folder.
//
// Input: a list of operations, each an op byte and its arguments (see below).
// Names are a card device ("bu00:", "bu10:", "bu13:" or "bu" with two fuzzed bytes and
// ':') and
// up to 40 bytes of name.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "nubo/host_file.h"
#include "nubo/nubo_file.h"
#include "nubo/nubo_path.h"

namespace {

std::string g_root, g_base;

std::set<std::string> Names(const std::string &folder) {
    std::set<std::string> out;
    DIR *d = opendir(folder.c_str());
    if (!d) return out;
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) out.insert(e->d_name);
    closedir(d);
    return out;
}

// The folders around the card base hold exactly what the set-up made, and the
// sentinel file beside the base is still there.
void CheckOutside() {
    if (Names(g_root) != std::set<std::string>{"a"} || Names(g_root + "/a") != std::set<std::string>{"b", "keep"} ||
        Names(g_root + "/a/b") != std::set<std::string>{"cards"}) {
        fprintf(stderr, "a card file name reached outside the card folder\n");
        abort();
    }
}

std::string Name(kvfuzz::Reader &in) {
    // Always a card device: other paths are the game's own host paths.
    static const char *const devices[4] = {"bu00:", "bu10:", "bu13:", nullptr};
    const uint8_t pick = in.u8();
    std::string name = devices[pick & 3] ? devices[pick & 3] : "bu??:";
    if (!devices[pick & 3])
        for (int i = 2; i < 4; ++i) {
            const char c = (char)in.u8();
            name[(size_t)i] = c ? c : '0';
        }
    name += in.text(in.u8() % 41);
    return name;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kvfuzz::QuietLog();
    setenv("NUBO_CARD_TIMING", "instant", 1);
    g_root = kvfuzz::TempFolder("cards");
    const std::string a = g_root + "/a", b = a + "/b";
    g_base = b + "/cards";
    mkdir(a.c_str(), 0777);
    mkdir(b.c_str(), 0777);
    mkdir(g_base.c_str(), 0777);
    kvfuzz::WriteFile(a + "/keep", "keep", 4);
    if (memcard_folder_setup(g_base.c_str()) != 1) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 8192) return -1;
    kvfuzz::Reader in(data, size);
    int32_t handles[4] = {-1, -1, -1, -1};
    std::vector<uint8_t> buffer;
    for (int ops = 0; !in.empty() && ops < 48; ++ops) {
        const uint8_t op = in.u8();
        int32_t &h = handles[(op >> 4) & 3];
        switch (op & 15) {
        case 0:
        case 1: {
            const std::string name = Name(in);
            const int32_t flags = (int32_t)in.u16();
            if (h >= 0) file_close(h);
            h = file_open(name.c_str(), flags & ~NUBO_O_ASYNC);
            break;
        }
        case 2: {
            buffer = in.bytes(in.u16() % 4096);
            file_write(h, buffer.data(), (int32_t)buffer.size());
            break;
        }
        case 3: {
            const int32_t count = (int32_t)(in.u16() % 4096);
            buffer.assign((size_t)count, 0);
            const int32_t n = file_read(h, buffer.data(), count);
            if (n > count) abort();
            break;
        }
        case 4: file_seek(h, (int32_t)in.u32(), in.u8() % 4); break;
        case 5:
            file_close(h);
            h = -1;
            break;
        case 6: {
            ConsoleDirEntry entry;
            int listed = 0;
            for (ConsoleDirEntry *e = nubo_firstfile(Name(in).c_str(), &entry); e && listed < 64;
                 e = nubo_nextfile(&entry))
                ++listed;
            break;
        }
        case 7: nubo_erase(Name(in).c_str()); break;
        case 8: {
            char mapped[64];
            const int room = 1 + in.u8() % (int)sizeof mapped;
            memset(mapped, 0x7F, sizeof mapped);
            Nubo_MapPath(mapped, Name(in).c_str(), room);
            if (!memchr(mapped, 0, (size_t)room)) abort();
            break;
        }
        case 9: my_format(Name(in).c_str()); break;
        default: {
            // A name straight to the host layer.
            const int fd = nubo_open(Name(in).c_str(), (int)in.u16());
            if (fd >= 0) nubo_close(fd);
            break;
        }
        }
        CheckOutside();
    }
    for (int32_t h : handles)
        if (h >= 0) file_close(h);
    kvfuzz::EmptyFolder(g_base);
    return 0;
}
