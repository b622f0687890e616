// Shared by the fuzz targets and the seed writer: a forward reader of the
// fuzzer's bytes (a short input reads as zeros), the matching writer, a
// private temporary folder and a quiet runtime log.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace kvfuzz {

struct Reader {
    const uint8_t *data;
    size_t size, at = 0;
    Reader(const uint8_t *d, size_t n) : data(d), size(n) {}
    size_t left() const { return size - at; }
    bool empty() const { return at >= size; }
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint16_t u16() { uint16_t v = u8(); return (uint16_t)(v | u8() << 8); }
    uint32_t u32() { uint32_t v = u16(); return v | (uint32_t)u16() << 16; }
    uint64_t u64() { uint64_t v = u32(); return v | (uint64_t)u32() << 32; }
    // Up to n bytes (fewer at the end of the input).
    std::vector<uint8_t> bytes(size_t n) {
        if (n > left()) n = left();
        std::vector<uint8_t> out(data + at, data + at + n);
        at += n;
        return out;
    }
    std::string text(size_t n) {
        std::vector<uint8_t> b = bytes(n);
        return std::string(b.begin(), b.end());
    }
    std::vector<uint8_t> rest() { return bytes(left()); }
};

struct Writer {
    std::vector<uint8_t> out;
    void u8(uint32_t v) { out.push_back((uint8_t)v); }
    void u16(uint32_t v) { u8(v); u8(v >> 8); }
    void u32(uint32_t v) { u16(v); u16(v >> 16); }
    void u64(uint64_t v) { u32((uint32_t)v); u32((uint32_t)(v >> 32)); }
    void bytes(const void *p, size_t n) { out.insert(out.end(), (const uint8_t *)p, (const uint8_t *)p + n); }
    void bytes(const std::vector<uint8_t> &b) { out.insert(out.end(), b.begin(), b.end()); }
    void text(const std::string &s) { bytes(s.data(), s.size()); }
};

// A fresh folder under /dev/shm (else TMPDIR or /tmp), removed at exit; without a trailing '/'.
std::string TempFolder(const char *tag);
// Removes everything inside folder (not the folder itself).
void EmptyFolder(const std::string &folder);
bool WriteFile(const std::string &path, const void *data, size_t size);
// Silences the runtime's log lines (they would drown the fuzzer's output).
void QuietLog();

} // namespace kvfuzz
