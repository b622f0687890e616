// Widescreen: the game's 4:3 picture widened by drawing more of the scene.
// A widened picture is squeezed horizontally about a centre so that it fits
// the 4:3 frame buffer, and presentation shows it at 16:9. Each of the two
// frame buffers may hold a room: the bounds that its widened picture may
// show, the shift that keeps the view inside them, and whether the buffer
// holds a finished full-width picture that is shown unsqueezed.
//
// Everything here runs on the game thread.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Turns widescreen on or off: -1 when turning it on while the renderer
   offers no enhancements; else 0. A change frees both rooms. */
int32_t Nubo_VideoSetWidescreen(int32_t on);
int32_t Nubo_VideoGetWidescreen(void);
/* 0 (automatic) or 0.5 .. 0.95 inclusive (else -1). */
int32_t Nubo_VideoSetWidescreenSqueeze(float factor);
/* The squeeze factor in use: the set one, else the automatic one. */
float Nubo_VideoGetWidescreenSqueeze(void);
/* Extra game columns drawn on each side of a widened view (0 when off). */
int32_t Nubo_VideoGetWidescreenMargin(void);
/* Columns by which screen-edge 2D elements move outwards (0 when off). */
int32_t Nubo_VideoGetWidescreenSideExtent(void);
/* Room setters for the frame buffer whose drawing area starts at `row`. */
int32_t Nubo_VideoSetRoomBounds(int32_t row, int32_t left, int32_t right);
int32_t Nubo_VideoSetRoomPicture(int32_t row);
int32_t Nubo_VideoSetRoomView(int32_t row, int32_t left, int32_t right, float x_offset, float y_offset,
                              int32_t extra);
/* The shift-off and explicit-offsets switches; each returns the value as 0/1. */
int32_t Nubo_VideoSetRoomShiftOff(int32_t on);
int32_t Nubo_VideoSetRoomOffsetsOn(int32_t on);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus

// One frame buffer's room.
struct WidescreenRoom {
    int32_t row;          // VRAM row of the buffer's drawing area top; -1 = free
    int32_t left, right;  // game columns that the widened picture may show
    int32_t shift;        // whole columns by which the view is moved
    uint8_t explicit_params, shifted;
    float x_offset, y_offset;
    int32_t extra;
    uint8_t room_picture; // the buffer shows a finished full-width picture
    float squeeze;        // the squeeze factor in effect when the room was set
};

// Averages of a room index with its partner, for the midpoint picture and
// the per-run parameters.
struct WidescreenRoomAverages {
    float left, right, shift, x_offset, y_offset, rounded_x, rounded_y;
};

// What frame interpolation needs of the squeeze of the current draw area.
struct SqueezeParams {
    float offset_x, offset_y;
    float squeeze, centre;
    int32_t area[4]; // left, top, right + 1, bottom + 1, less the picture origin
};

// The two rooms and their averages (index 0 and 1).
const WidescreenRoom *WidescreenRooms(void);
const WidescreenRoomAverages *WidescreenAverages(int32_t index);

// The automatic squeeze factor from the display's aspect.
float DefaultWidescreenSqueeze(void);
// The centre of the squeeze of the current draw area, in VRAM columns.
float WidescreenSqueezeCentre(void);
// The squeeze of the room whose rows [row, row + display height) hold `row`,
// else the squeeze factor in use.
float WidescreenSqueezeForRow(int32_t row, int32_t display_height);
// Fills the record for frame interpolation; returns bottom + 1.
int32_t FillSqueezeParams(SqueezeParams *record);
// Whether the buffer on display (the display start row) is a room picture.
bool DisplayShowsRoomPicture(void);
// The row of buffer 0 or 1's room (-1 none) and whether it is a room picture.
void WidescreenRoomRow(int32_t buffer, int32_t *row, bool *finished);
// How far a full-width untextured primitive of a squeezed picture is moved
// outwards on each side: the margin, the room's x offset and the overlap.
int32_t WidescreenSideExtension(void);
// The display start left `row`: a room picture registered there is dropped.
void WidescreenDropRoomPicture(int32_t row);
// The extra offsets of a draw run whose area starts at `row`: the explicit
// offsets of the room holding it rounded to the pixel grid of `scale`, or for
// the midpoint picture's runs (interp_store) that room's rounded averages;
// false (offsets 0) when that room has no explicit parameters.
bool WidescreenRunOffsets(int32_t row, uint32_t scale, int32_t interp_store, float *x, float *y);
// The squeeze centre computed with the averaged shift of the room holding
// `row` (0 when no room holds it), for the midpoint picture's runs.
float WidescreenAveragedCentre(int32_t row);
// Test support: widescreen off, squeeze 0.75, rooms free, switches clear.
void WidescreenResetForTest(void);

#endif
