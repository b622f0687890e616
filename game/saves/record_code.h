// Record codes: after a time-attack result the game shows a short code of
// capital letters that holds the course, the car, the time, a small flag and
// the language, for the player to write down. The code is 14 letters (12 in
// the Japanese layout): a sum byte and the packed bytes, masked and keyed,
// each byte as two letters. The decoder reads a code back with the same
// rules.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    RANK_CODE_BYTES = 6,          /* packed bytes; 5 in the Japanese layout */
    RANK_CODE_BYTES_JAPANESE = 5,
    RANK_CODE_LETTERS = 14,       /* 2 + 2 x bytes; 12 in the Japanese layout */
    RANK_CODE_LETTERS_JAPANESE = 12,
    RANK_CODE_KEYS = 11,
    RANK_CODE_TIME_LIMIT = 599999, /* the longest time the game keeps, in ms */
};

/* Packs the result, scrambles it and writes the NUL-terminated code to
   `destination` (at least 15 bytes); returns 0. Outside the Japanese layout
   two random 2-bit fields make two codes of one result differ. */
int32_t encode_rank_code(int32_t course, int32_t car_code, int32_t time, int32_t flag, int32_t language,
                         char *destination);
/* Masks, sums, keys and spells the packed bytes (changed in place) as the
   code's letters with their NUL. */
void encode_rank_bytes(uint8_t *bytes, char *letters);
/* The 8-bit sum of `count` bytes. */
int32_t checksum_bytes(const uint8_t *bytes, int32_t count);
/* (value + key) & 0xFF, or (value - key) & 0xFF when `subtract` is set. */
int32_t add_key_byte(int32_t value, int32_t key, int32_t subtract);
/* Each of `count` bytes XOR the mask. */
void mask_rank_bytes(uint8_t *bytes, int32_t count);
/* The two letters of a byte: 'A' + the low four bits, 'K' + the high four. */
void byte_to_code_letters(int32_t b, char *letters);
/* The byte back from its two letters (any letters; no check). */
int32_t code_letters_to_byte(int32_t first, int32_t second);
/* Decodes `code`: 0 with the fields, or -1 for a code of the wrong length,
   with a letter outside its range, a wrong sum or a field out of range (the
   outputs are then left alone). */
int32_t parse_rank_code(int32_t *course, int32_t *car_code, int32_t *time, int32_t *flag, int32_t *language,
                        const char *code);
/* The packed bytes of the letters (unkeyed and unmasked, into `bytes`): 0 when
   the code is valid, else -1. */
int32_t decode_rank_code(uint8_t *bytes, const char *letters);

#ifdef __cplusplus
}
#endif
