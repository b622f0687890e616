// Program entry.
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    const char *disc = argc > 1 ? argv[1] : getenv("KV7_DISC");
    if (!disc || !disc[0]) {
        fprintf(stderr, "usage: %s <Korvane (Europe).cue>\n       (or set KV7_DISC to the CUE file)\n", argv[0]);
        return 2;
    }
    return 1;
}
