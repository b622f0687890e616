// The BOOT line of SYSTEM.CNF: any text, any length, any name buffer size.
//
// Input: u8 name buffer size, then the text.
#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "frontend/disc_check.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvfuzz::Reader in(data, size);
    const size_t name_size = in.u8();
    const std::vector<uint8_t> text = in.rest();
    // The text without a terminator, so that a read past its end is caught.
    std::vector<char> copy(text.begin(), text.end());
    std::vector<char> name(name_size + 1, '\x7F');
    const int32_t r = disc_parse_boot_line(copy.data(), copy.size(), name.data(), name_size);
    if (name_size == 0) {
        if (r != 0 || name[0] != '\x7F') abort(); // a zero-size buffer is left alone
        return 0;
    }
    const size_t n = strnlen(name.data(), name_size);
    if (n == name_size) abort(); // terminated inside the buffer
    if (name[name_size] != '\x7F') abort();
    if (r != (n > 0 ? 1 : 0)) abort();
    for (size_t i = 0; i < n; ++i)
        if (islower((unsigned char)name[i]) || strchr(" \t;:/\\", name[i])) abort();
    return 0;
}
