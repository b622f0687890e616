// The host callbacks through which start-up lets the disc image be chosen,
// checked, opened and remembered. Every operation gets the user data first.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct preferences;

typedef struct disc_setup_ops {
    void *user_data;
    /* Asks the user for an image; non-zero when a path was chosen and copied into the buffer. */
    int (*ask_image)(void *user_data, char *path, size_t size);
    /* Shows an error message; the process goes on. */
    void (*show_error)(void *user_data, const char *message);
    /* 0 when the image is a supported release, else a status with a message in the buffer. */
    int (*check_image)(void *user_data, const char *path, char *message, size_t size);
    /* 0 when the image was opened as the drive's disc, non-zero when the CUE sheet cannot be used. */
    int (*open_image)(void *user_data, const char *path);
    /* Saves the preferences record. */
    void (*save_prefs)(void *user_data, const struct preferences *record);
} disc_setup_ops;

#ifdef __cplusplus
}
#endif
