// Record codes (see the header). The packed bytes, before scrambling (n = 6,
// or 5 in the Japanese layout):
//   byte 0   course choice (bits 0-3), car code bits 0-3 (bits 4-7)
//   byte 1   car code bits 4-9 (bits 0-5), random bits (6-7; 0 in the Japanese layout)
//   byte 2-3 bits 0-15 of v = time x 4 + flag
//   byte 4   bits 16-21 of v (bits 0-5), random bits (6-7; 0 in the Japanese layout)
//   byte 5   the language number (bits 0-3; not in the Japanese layout)
// The bytes are masked, summed, keyed from the sum and spelt two letters a
// byte behind the two letters of the sum.
#include "game/saves/record_code.h"

#include <string.h>

#include "frontend/startup.h"
#include "game/core/implementer_data.h"
#include "game/game_globals.h"

namespace {

constexpr int32_t kJapanese = 1;
constexpr int32_t kCarCodeLimit = 640;
constexpr int32_t kLanguageMax = 5;
constexpr int32_t kRandomBits = 0xC0;      // bits 6-7 of a random number
constexpr uint32_t kTimeBits = 0xFFFFF;    // the time keeps 20 bits

int32_t ByteCount() { return region_id == kJapanese ? RANK_CODE_BYTES_JAPANESE : RANK_CODE_BYTES; }

// Keys or unkeys the bytes from the sum's place in the key table on.
void KeyBytes(uint8_t *bytes, int32_t n, int32_t sum, int32_t subtract) {
    int32_t k = sum % RANK_CODE_KEYS;
    for (int32_t i = 0; i < n; ++i) {
        bytes[i] = (uint8_t)add_key_byte(bytes[i], rank_code_keys[k], subtract);
        k = k + 1 == RANK_CODE_KEYS ? 0 : k + 1;
    }
}

} // namespace

extern "C" {

int32_t checksum_bytes(const uint8_t *bytes, int32_t count) {
    uint32_t s = 0;
    for (int32_t i = 0; i < count; ++i) s += bytes[i];
    return (int32_t)(s & 0xFF);
}

int32_t add_key_byte(int32_t value, int32_t key, int32_t subtract) {
    return subtract ? (value - key) & 0xFF : (value + key) & 0xFF;
}

void mask_rank_bytes(uint8_t *bytes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) bytes[i] ^= rank_code_mask;
}

void byte_to_code_letters(int32_t b, char *letters) {
    letters[0] = (char)('A' + (b & 15));
    letters[1] = (char)('K' + ((b >> 4) & 15));
}

int32_t code_letters_to_byte(int32_t first, int32_t second) {
    return ((second << 4 | ((first - 1) & 15)) + 80) & 0xFF;
}

void encode_rank_bytes(uint8_t *bytes, char *letters) {
    const int32_t n = ByteCount();
    mask_rank_bytes(bytes, n);
    if (region_id != kJapanese) bytes[5] &= 15;
    const int32_t s = checksum_bytes(bytes, n);
    KeyBytes(bytes, n, s, 0);
    byte_to_code_letters(s, letters);
    for (int32_t i = 0; i < n; ++i) byte_to_code_letters(bytes[i], letters + 2 + 2 * i);
    letters[2 + 2 * n] = '\0';
}

int32_t encode_rank_code(int32_t course, int32_t car_code, int32_t time, int32_t flag, int32_t language,
                         char *destination) {
    uint8_t b[RANK_CODE_BYTES] = {};
    const uint32_t v = ((uint32_t)time & kTimeBits) * 4 + ((uint32_t)flag & 3);
    b[0] = (uint8_t)((course & 15) | (car_code & 15) << 4);
    b[1] = (uint8_t)(car_code >> 4 & 0x3F);
    b[2] = (uint8_t)(v & 0xFF);
    b[3] = (uint8_t)(v >> 8 & 0xFF);
    b[4] = (uint8_t)(v >> 16 & 0x3F);
    if (region_id != kJapanese) {
        b[5] = (uint8_t)(language & 15);
        b[1] = (uint8_t)(b[1] + (psx_rand() & kRandomBits));
        b[4] = (uint8_t)(b[4] + (psx_rand() & kRandomBits));
    }
    encode_rank_bytes(b, destination);
    return 0;
}

int32_t decode_rank_code(uint8_t *bytes, const char *letters) {
    const int32_t n = ByteCount();
    const int32_t s = code_letters_to_byte((uint8_t)letters[0], (uint8_t)letters[1]);
    for (int32_t i = 0; i < n; ++i)
        bytes[i] = (uint8_t)code_letters_to_byte((uint8_t)letters[2 + 2 * i], (uint8_t)letters[3 + 2 * i]);
    KeyBytes(bytes, n, s, 1);
    if (region_id != kJapanese) {
        // The encoder keys byte 5 after cutting it to four bits, so a valid
        // code unkeys to at most 15 there. Cutting it again would let a
        // changed second letter of that byte through unnoticed: such a code
        // is refused.
        if (bytes[5] > 15) return -1;
        if (checksum_bytes(bytes, n) != s) return -1;
        mask_rank_bytes(bytes, n);
        const int32_t car = (bytes[1] << 4 & 0x3F0) | bytes[0] >> 4;
        return car < kCarCodeLimit && (bytes[5] & 15) <= kLanguageMax ? 0 : -1;
    }
    if (checksum_bytes(bytes, n) != s) return -1;
    mask_rank_bytes(bytes, n);
    const int32_t car = bytes[1] * 16 + bytes[0] / 16;
    // The Japanese layout has no random bits, so its v is the time and flag
    // alone; the bound is on the time itself, which is what the field holds.
    const uint32_t v = (uint32_t)bytes[4] << 16 | (uint32_t)bytes[3] << 8 | bytes[2];
    return car < kCarCodeLimit && (v >> 2) <= RANK_CODE_TIME_LIMIT ? 0 : -1;
}

int32_t parse_rank_code(int32_t *course, int32_t *car_code, int32_t *time, int32_t *flag, int32_t *language,
                        const char *code) {
    const int32_t n = ByteCount();
    const int32_t length = 2 + 2 * n;
    // The code is typed in by the player: exactly its letters, the first of
    // each pair A-P and the second K-Z, and nothing after them.
    char letters[RANK_CODE_LETTERS + 1] = {};
    for (int32_t i = 0; i <= length; ++i) {
        const char c = code[i];
        if (i == length) {
            if (c != '\0') return -1;
            break;
        }
        if (i % 2 == 0 ? (c < 'A' || c > 'P') : (c < 'K' || c > 'Z')) return -1;
        letters[i] = c;
    }
    uint8_t b[RANK_CODE_BYTES] = {};
    if (decode_rank_code(b, letters) != 0) return -1;
    const uint32_t v = (uint32_t)b[4] << 16 | (uint32_t)b[3] << 8 | b[2];
    *course = b[0] & 15;
    *car_code = region_id == kJapanese ? b[1] * 16 + b[0] / 16 : ((b[1] << 4 & 0x3F0) | b[0] >> 4);
    *time = (int32_t)(region_id == kJapanese ? v >> 2 : (v >> 2) & kTimeBits);
    *flag = (int32_t)(v & 3);
    *language = region_id == kJapanese ? 0 : b[5] & 15;
    return 0;
}

} // extern "C"
