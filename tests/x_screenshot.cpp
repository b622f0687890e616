// Test support: the contents of an SDL window read back from the X server.
#include "x_screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Finds the X11 display and window behind an SDL window and copies the server's pixels into packed
// RGB rows, top row first; a step that fails returns early with ok still false.
Screenshot Shoot(SDL_Window *window) {
    Screenshot s;
    SDL_PropertiesID props = SDL_GetWindowProperties(window);
    Display *display = (Display *)SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
    Window xw = (Window)SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    if (!display || !xw)
        return s;
    // Waits until the server has handled the requests already sent on this connection, so their
    // drawing is in the image.
    XSync(display, False);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(display, xw, &attrs))
        return s;
    XImage *image = XGetImage(display, xw, 0, 0, (unsigned)attrs.width, (unsigned)attrs.height, AllPlanes, ZPixmap);
    if (!image)
        return s;
    s.w = attrs.width;
    s.h = attrs.height;
    s.rgb.resize((size_t)s.w * s.h * 3);
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t *o = &s.rgb[((size_t)y * s.w + x) * 3];
            // The shifts fit masks of 0xFF0000, 0xFF00 and 0xFF.
            o[0] = (uint8_t)((p & image->red_mask) >> 16);
            o[1] = (uint8_t)((p & image->green_mask) >> 8);
            o[2] = (uint8_t)(p & image->blue_mask);
        }
    XDestroyImage(image);
    s.ok = true;
    return s;
}
