// Test support: the contents of an SDL window read back from the X server.
#pragma once

#include <stdint.h>

#include <vector>

#include <SDL3/SDL.h>

struct Screenshot {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    bool ok = false;
    const uint8_t *At(int x, int y) const { return &rgb[((size_t)y * w + x) * 3]; }
};

// Reads the window's contents from the X server; ok is false without one.
Screenshot Shoot(SDL_Window *window);
