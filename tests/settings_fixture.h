// Shared by the settings menu's tests: a freshly opened menu state on the
// default preferences, its requests as one word, and the default bindings.
#pragma once

#include <string.h>

#include <string>

#include "frontend/settings_menu.h"

namespace settings_test {

// Default bindings by console button (L2 ... Left).
constexpr int32_t kDefaultKeys[16] = {26, 8, 20, 21, 22, 7, 27, 29, 42, 30, 31, 40, 82, 79, 81, 80};
constexpr int32_t kDefaultButtons[16] = {26, 27, 9, 10, 3, 1, 0, 2, 4, 7, 8, 6, 11, 14, 12, 13};

// The one state record the tests share; about 25 KB.
inline SettingsMenuState &Fresh(int32_t page = SETTINGS_PAGE_GRAPHICS) {
    static SettingsMenuState state;
    memset(&state, 0, sizeof state);
    state.prefs = *prefs_defaults();
    state.open = 1;
    state.page = page;
    return state;
}

// save, apply and redraw as one word, "sar" with a dash for each one missing.
inline std::string Requests(const SettingsMenuState &s) {
    std::string r;
    r += s.save_request ? 's' : '-';
    r += s.apply_request ? 'a' : '-';
    r += s.redraw ? 'r' : '-';
    return r;
}

inline void ClearRequests(SettingsMenuState &s) { s.save_request = s.apply_request = s.redraw = 0; }

} // namespace settings_test
