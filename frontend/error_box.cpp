// The error box: a small window of the program's own that shows a fatal
// error's message wrapped to its width, with an OK button. Enter, the
// keypad's Enter and Escape press OK as a click does, and the window takes
// the keyboard when it opens. It is drawn on the CPU (SDL's software
// renderer), so that it shows when the GPU is what failed.
#include "frontend/error_box.h"

#include <SDL3/SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/settings_draw.h"

namespace {

constexpr int32_t kBoxWidth = 560;     // window pixels
constexpr float kPadding = 20;
constexpr float kTextSize = 15;         // font pixels
constexpr float kLineHeight = 21;
constexpr float kButtonWidth = 96, kButtonHeight = 30;
constexpr int32_t kMaxLines = 30;       // a longer message ends in "..."
constexpr SettingsColour kBody = {0.075f, 0.082f, 0.102f, 1.0f};
constexpr SettingsColour kText = {0.93f, 0.95f, 0.98f, 1.0f};
constexpr SettingsColour kButton = {0.27f, 0.62f, 1.0f, 1.0f};

bool IsBreakable(char c) { return c == ' ' || c == '\t'; }

float MeasureFont(const char *text, size_t length, void *) {
    char span[512];
    if (length >= sizeof span) length = sizeof span - 1;
    memcpy(span, text, length);
    span[length] = '\0';
    return text_width(span, kTextSize);
}

float MeasureColumns(const char *, size_t length, void *) { return (float)length; }

// The message in the font's one byte a character (Latin-1): UTF-8 characters
// up to U+00FF become their byte, others and stray bytes a '?'.
void ToFontText(const char *text, char *out, size_t size) {
    size_t n = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p && n + 1 < size;) {
        if (*p < 0x80) {
            out[n++] = (char)*p++;
        } else if ((*p == 0xC2 || *p == 0xC3) && (p[1] & 0xC0) == 0x80) {
            out[n++] = (char)(((p[0] & 0x03) << 6) | (p[1] & 0x3F));
            p += 2;
        } else {
            out[n++] = '?';
            ++p;
            while ((*p & 0xC0) == 0x80) ++p; // the rest of that character
        }
    }
    out[n] = '\0';
}

struct Box {
    SDL_Window *window;
    SDL_Renderer *renderer;
    SDL_Texture *texture;
    SettingsPixels pixels;
    int32_t height;
    SDL_FRect button;
};

void Draw(Box &box, const char *message, const ErrorBoxLine *lines, int32_t count) {
    SettingsPixels *p = &box.pixels;
    memset(p->pixels, 0, (size_t)p->width * (size_t)p->rows * 4);
    panel_fill_rounded_rect(p, 0, 0, (float)kBoxWidth, (float)box.height, 0, kBody);
    const int32_t shown = count > kMaxLines ? kMaxLines : count;
    for (int32_t i = 0; i < shown; ++i) {
        char text[512];
        int32_t length = lines[i].length < (int32_t)sizeof text - 4 ? lines[i].length : (int32_t)sizeof text - 4;
        memcpy(text, message + lines[i].start, (size_t)length);
        if (i == shown - 1 && count > shown) memcpy(text + length, "...", 3), length += 3;
        text[length] = '\0';
        panel_text(p, kPadding, kPadding + kTextSize + kLineHeight * (float)i, kTextSize, text, kText,
                   SETTINGS_ALIGN_LEFT);
    }
    panel_fill_rounded_rect(p, box.button.x, box.button.y, box.button.w, box.button.h, 6, kButton);
    panel_text(p, box.button.x + box.button.w / 2, box.button.y + 20, kTextSize, "OK", kText, SETTINGS_ALIGN_CENTRE);
    SDL_UpdateTexture(box.texture, nullptr, p->pixels, p->width * 4);
    SDL_RenderClear(box.renderer);
    SDL_RenderTexture(box.renderer, box.texture, nullptr, nullptr);
    SDL_RenderPresent(box.renderer);
}

void Close(Box &box) {
    if (box.texture) SDL_DestroyTexture(box.texture);
    if (box.renderer) SDL_DestroyRenderer(box.renderer);
    if (box.window) SDL_DestroyWindow(box.window);
    settings_pixels_free(&box.pixels);
}

// Whether the event closes the box: OK clicked, Enter or Escape, the window closed.
bool Closes(const SDL_Event &e, const Box &box) {
    const SDL_WindowID id = SDL_GetWindowID(box.window);
    switch (e.type) {
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED: return e.window.windowID == id;
    case SDL_EVENT_KEY_DOWN:
        return e.key.windowID == id &&
               (e.key.key == SDLK_RETURN || e.key.key == SDLK_KP_ENTER || e.key.key == SDLK_ESCAPE);
    case SDL_EVENT_MOUSE_BUTTON_UP: {
        const SDL_FPoint at = {e.button.x, e.button.y};
        return e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT && SDL_PointInRectFloat(&at, &box.button);
    }
    default: return false;
    }
}

} // namespace

extern "C" int32_t error_box_wrap(const char *text, float width, ErrorBoxMeasure measure, void *user_data,
                                  ErrorBoxLine *lines, int32_t max_lines) {
    if (!text || !measure) return 0;
    int32_t count = 0;
    const int32_t total = (int32_t)strlen(text);
    int32_t start = 0;
    auto add = [&](int32_t from, int32_t length) {
        if (count < max_lines && lines) lines[count] = ErrorBoxLine{from, length};
        ++count;
    };
    while (start <= total) {
        // One paragraph: up to the next line break.
        const char *newline = strchr(text + start, '\n');
        const int32_t end = newline ? (int32_t)(newline - text) : total;
        int32_t at = start;
        if (at == end) add(at, 0);
        while (at < end) {
            int32_t fit = at, last_space = -1;
            while (fit < end && measure(text + at, (size_t)(fit + 1 - at), user_data) <= width) {
                if (IsBreakable(text[fit])) last_space = fit;
                ++fit;
            }
            if (fit == end) {
                add(at, end - at);
                at = end;
            } else if (last_space > at) {
                add(at, last_space - at);
                at = last_space + 1;
            } else {
                if (fit == at) fit = at + 1; // not even one byte fits: one a line
                // Never split a UTF-8 character.
                while (fit > at + 1 && ((unsigned char)text[fit] & 0xC0) == 0x80) --fit;
                add(at, fit - at);
                at = fit;
            }
            while (at < end && IsBreakable(text[at]) && at > start) ++at;
        }
        if (!newline) break;
        start = end + 1;
    }
    return count;
}

extern "C" void error_box_wrap_columns(const char *message, int32_t columns, char *out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!message) return;
    ErrorBoxLine lines[64];
    const int32_t count = error_box_wrap(message, (float)columns, MeasureColumns, nullptr, lines, 64);
    size_t n = 0;
    for (int32_t i = 0; i < count && i < 64; ++i) {
        const size_t length = (size_t)lines[i].length;
        if (n + length + 2 > size) break;
        if (i) out[n++] = '\n';
        memcpy(out + n, message + lines[i].start, length);
        n += length;
    }
    out[n] = '\0';
}

extern "C" int error_box_show(const char *title, const char *text) {
    if (!SDL_IsMainThread() || !settings_font_ready()) return 0;
    static char message[4800];
    ToFontText(text ? text : "", message, sizeof message);
    static ErrorBoxLine lines[kMaxLines];
    const float text_width_px = (float)kBoxWidth - 2 * kPadding;
    const int32_t count = error_box_wrap(message, text_width_px, MeasureFont, nullptr, lines, kMaxLines);
    const int32_t shown = count > kMaxLines ? kMaxLines : count < 1 ? 1 : count;

    Box box = {};
    box.height = (int32_t)(kPadding * 2 + kLineHeight * (float)shown + 12 + kButtonHeight + kPadding / 2);
    box.button = SDL_FRect{(float)kBoxWidth - kPadding - kButtonWidth,
                           (float)box.height - kPadding - kButtonHeight, kButtonWidth, kButtonHeight};
    box.window = SDL_CreateWindow(title ? title : "", kBoxWidth, box.height, SDL_WINDOW_HIDDEN);
    // The software renderer draws into the window's surface; left to itself,
    // SDL would put an OpenGL context behind that surface, with its threads.
    const char *acceleration = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    char kept_hint[32] = "";
    if (acceleration) snprintf(kept_hint, sizeof kept_hint, "%s", acceleration);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (box.window) box.renderer = SDL_CreateRenderer(box.window, SDL_SOFTWARE_RENDERER);
    if (acceleration)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, kept_hint);
    else
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    if (box.renderer)
        box.texture = SDL_CreateTexture(box.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, kBoxWidth,
                                        box.height);
    if (!box.texture || !settings_pixels_resize(&box.pixels, kBoxWidth, box.height)) {
        Close(box);
        return 0;
    }
    SDL_SetRenderLogicalPresentation(box.renderer, kBoxWidth, box.height, SDL_LOGICAL_PRESENTATION_STRETCH);
    SDL_ShowWindow(box.window);
    SDL_RaiseWindow(box.window);
    Draw(box, message, lines, count);
    for (;;) {
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 250)) {
            Draw(box, message, lines, count); // an exposed window shows its picture again
            continue;
        }
        if (Closes(e, box)) break;
        if (e.type == SDL_EVENT_WINDOW_EXPOSED || e.type == SDL_EVENT_WINDOW_SHOWN) Draw(box, message, lines, count);
    }
    Close(box);
    return 1;
}
