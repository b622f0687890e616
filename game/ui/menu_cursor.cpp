// The menu cursor (see the header): the press word read, the step on one
// axis, the bounds with their sound, and the store in the value's width;
// the record names' character input on top of it.
#include "game/ui/menu_cursor.h"

#include <string.h>

#include "game/race/controls.h"
#include "game/sound/sound.h"

extern "C" {
// Turns one pad's repeat word into a single step of a caller's value. The step is taken in 32
// bits, bounded by wrapping or clamping, and written back in the value's own width. Horizontal
// calls also leave their direction here (0 none, 1 left, 2 right), while vertical calls keep the
// previous one. Name input runs the same path on an index into the character set.
int32_t cursor_direction;
const char name_charset[NAME_CHARSET_SIZE + 1] = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!?&@";
}

namespace {

constexpr int32_t kCursorSound = 0;
constexpr uint16_t kVertical = PAD_UP | PAD_DOWN;
constexpr uint16_t kHorizontal = PAD_LEFT | PAD_RIGHT;

int32_t Load(int32_t kind, const void *value) {
    switch (kind) {
    case CURSOR_BYTE:
    // Read unsigned, so 0 stepped back becomes -1 and meets the lower bound instead of turning
    // into 255.
    case -CURSOR_BYTE: return *(const uint8_t *)value;
    case CURSOR_HALF: {
        int16_t v;
        // Copied bytewise, so the caller's pointer needs no particular alignment.
        memcpy(&v, value, sizeof v);
        return v;
    }
    case CURSOR_WORD: {
        int32_t v;
        memcpy(&v, value, sizeof v);
        return v;
    }
    default: return 0;
    }
}

void Store(int32_t kind, void *value, int32_t d) {
    switch (kind) {
    case CURSOR_BYTE:
    case -CURSOR_BYTE: *(uint8_t *)value = (uint8_t)d; break;
    case CURSOR_HALF: {
        const int16_t v = (int16_t)d;
        memcpy(value, &v, sizeof v);
        break;
    }
    case CURSOR_WORD: memcpy(value, &d, sizeof d); break;
    default: break;
    }
}

// The step of the press word on the flags' axis: -1, +1 or 0.
int32_t Step(int32_t flags, uint16_t word) {
    if (flags & CURSOR_HORIZONTAL) {
        // A press on the other axis cancels the step, so a diagonal moves nothing.
        if (word & kVertical) {
            cursor_direction = 0;
            return 0;
        }
        if (word & PAD_LEFT) {
            cursor_direction = 1;
            return -1;
        }
        if (word & PAD_RIGHT) {
            cursor_direction = 2;
            return 1;
        }
        cursor_direction = 0;
        return 0;
    }
    if (word & kHorizontal) return 0;
    if (word & PAD_UP) return -1;
    if (word & PAD_DOWN) return 1;
    return 0;
}

} // namespace

extern "C" {

void menu_cursor_input(int32_t flags, int32_t kind, void *value, int32_t count, int32_t minimum) {
    const uint16_t word = pad_records[(flags & CURSOR_PAD1) ? 1 : 0].repeat;
    const int32_t step = Step(flags, word);
    if (step == 0) return;
    const bool stored = kind == CURSOR_BYTE || kind == -CURSOR_BYTE || kind == CURSOR_HALF || kind == CURSOR_WORD;
    // Without a known kind and a pointer, the step counts from 0 and can still sound, but nothing
    // is stored.
    int32_t d = (stored && value ? Load(kind, value) : 0) + step;
    // With count 5 and minimum 0, 4 + 1 wraps to 0 and 0 - 1 to 4.
    if (flags & CURSOR_WRAP) {
        play_se(kCursorSound);
        if (d >= count)
            d = minimum;
        else if (d < minimum)
            d = count - 1;
    } else if (d < minimum) {
        // Held at a bound, the cursor makes no sound.
        d = minimum;
    } else if (d >= count) {
        d = count - 1;
    } else {
        play_se(kCursorSound);
    }
    if (stored && value) Store(kind, value, d);
}

void input_name_char(char *character) {
    int32_t i = 0;
    while (i < NAME_CHARSET_SIZE && name_charset[i] != *character) ++i;
    // A zero character stops the search at the terminator's index: unpressed it stays zero, while
    // Down gives the first entry and Up the last.
    menu_cursor_input(CURSOR_WRAP, CURSOR_WORD, &i, NAME_CHARSET_SIZE, 0);
    *character = name_charset[i];
}

}
