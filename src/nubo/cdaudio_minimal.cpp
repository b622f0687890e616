// Stand-in for the CD drive's audio pull until the CD engine provides it:
// no CD audio ever plays, so the mixer's CD ring stays empty. Delete this
// module when the real nubo_cd_read_audio lands.
#include <stdint.h>

extern "C" int32_t nubo_cd_read_audio(int16_t *frames, int32_t max_frames) {
    (void)frames;
    (void)max_frames;
    return 0;
}
