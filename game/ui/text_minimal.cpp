// Stand-in for the text routines until fonts and text exist: the string copy
// that the start-up uses, and the 8 x 16 text that builds nothing. Delete this
// file when the text routines land.
#include "game/ui/text.h"

#include <string.h>

extern "C" void copy_string(char *destination, const char *source) {
    const size_t old_length = strlen(destination);
    const size_t length = strlen(source);
    memmove(destination, source, length + 1);
    if (old_length > length) memset(destination + length, 0, old_length - length);
}

extern "C" void *add_text(P_TAG *, void *packet, int32_t, int32_t, const char *, int32_t, int32_t, int32_t) {
    return packet;
}
