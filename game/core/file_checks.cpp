// Checks of loaded files (see the header).
#include "game/core/file_checks.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "frontend/startup.h"
#include "game/core/pack_file.h"

// The field text is cut to 399 characters. The checks below go straight on to use the offset they
// have just refused once this call is made, so they depend on it never returning.
extern "C" void file_damaged(LoadedFile file, const char *format, ...) {
    char field[400];
    va_list ap;
    va_start(ap, format);
    vsnprintf(field, sizeof field, format, ap);
    va_end(ap);
    fatal_errorf("File %d of the game's data file %s is damaged: %s.", (int)file.number, pack_file_path, field);
}

extern "C" uint8_t *file_part(LoadedFile file, uint64_t offset, uint64_t bytes, const char *what) {
    // The offset is tested first so that the subtraction cannot wrap, and the size is compared
    // with what remains because offset + bytes could overflow. In a 100-byte file, 4 bytes at 96
    // pass and 5 do not; an offset equal to the length fails even for 0 bytes.
    if (offset >= file.length || bytes > file.length - offset)
        file_damaged(file, "%s (%" PRIu64 " bytes at byte %" PRIu64 ") runs past its %zu bytes", what, bytes, offset,
                     file.length);
    // The console reads these parts' words in place, which needs them on a
    // word boundary; so do we.
    if (offset % 4 != 0)
        file_damaged(file, "%s (at byte %" PRIu64 ") does not start on a 4-byte boundary", what, offset);
    return (uint8_t *)file.data + offset;
}

extern "C" uint8_t *file_offset_part(LoadedFile file, int32_t k) {
    // Entry k fills bytes 4k to 4k + 3, so entry 2 needs a file of at least 12 bytes.
    if (k < 0 || (uint64_t)(k + 1) * 4 > file.length) file_damaged(file, "its table of offsets has no entry %d", (int)k);
    const int32_t offset = file_i32((const uint8_t *)file.data + (size_t)k * 4);
    if (offset < 0 || (uint64_t)offset >= file.length)
        file_damaged(file, "its offset %d (%d) lies outside its %zu bytes", (int)k, (int)offset, file.length);
    // Only the first byte of the part is proven to lie in the file, and unlike file_part no
    // alignment is asked for. The part's length is still for the caller to check.
    return (uint8_t *)file.data + offset;
}

extern "C" uint64_t file_offset(LoadedFile file, const void *at) {
    return (uint64_t)((const uint8_t *)at - (const uint8_t *)file.data);
}

extern "C" uint32_t file_rest(LoadedFile file, const void *at) {
    return (uint32_t)(file.length - file_offset(file, at));
}

extern "C" uint32_t file_u32(const void *at) {
    uint32_t v;
    // Copying instead of dereferencing allows any alignment. The bytes keep the host's order.
    memcpy(&v, at, sizeof v);
    return v;
}

extern "C" int32_t file_i32(const void *at) { return (int32_t)file_u32(at); }

extern "C" uint16_t file_u16(const void *at) {
    uint16_t v;
    memcpy(&v, at, sizeof v);
    return v;
}

extern "C" int16_t file_i16(const void *at) { return (int16_t)file_u16(at); }

extern "C" void file_put_u16(void *at, uint16_t value) { memcpy(at, &value, sizeof value); }
