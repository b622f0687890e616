// Drawing a full settings page (the Graphics page, nine rows shown with the
// scrollbar, a two-line help text) at scales 1 and 2.5. The panel is drawn
// only when something changed, so this is the cost of one redraw.
#include <benchmark/benchmark.h>

#include <string.h>

#include "frontend/settings_draw.h"

namespace {

void BM_SettingsDrawPage(benchmark::State &st) {
    static SettingsMenuState state;
    memset(&state, 0, sizeof state);
    state.prefs = *prefs_defaults();
    state.open = 1;
    settings_select_row(&state, 1); // "Display mode": a help text of two lines
    const float scale = (float)st.range(0) / 100.0f;
    const int32_t height = settings_page_height(&state);
    const SettingsLayout layout = {scale, 0, 0, (int32_t)(600 * scale + 0.999f), (int32_t)(scale * height + 0.999f)};
    SettingsPixels pixels = {};
    if (!settings_font_ready() || !settings_pixels_resize(&pixels, layout.width, layout.height)) {
        st.SkipWithError("no font or no memory");
        return;
    }
    for (auto _ : st) {
        settings_menu_draw_page(&pixels, &state, layout);
        benchmark::DoNotOptimize(pixels.pixels[0]);
    }
    st.counters["pixels"] = (double)layout.width * layout.height;
    settings_pixels_free(&pixels);
}
BENCHMARK(BM_SettingsDrawPage)->Arg(100)->Arg(250)->Unit(benchmark::kMillisecond);

} // namespace
