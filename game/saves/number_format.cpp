// Number and time formatting (see the header): digits written straight into
// the game's character fields, no terminators except where a whole text is
// returned.
#include "game/saves/number_format.h"

#include "game/game_globals.h"
#include "nubo/nubo_log.h"

namespace {

constexpr int32_t kPowers[FMT_NUMBER_MAX_LAST + 1] = {1, 10, 100, 1000};
constexpr int32_t kMsPerTenMinutes = 600000;
constexpr int32_t kMsPerMinute = 60000;
constexpr int32_t kFramesPerSecond60 = 30;   // game frames at 60 Hz timing
constexpr int32_t kFramesPerSecond50 = 25;   // at 50 Hz timing
constexpr int32_t kMsPerFrame50 = 40;

struct FormatState {
    char fraction[2 * (FMT_NUMBER_MAX_LAST + 1) + 2];
    char time[FMT_TIME_LENGTH + 1];
};
FormatState g_fmt = {{}, "00;00<000"};

char Digit(int64_t d) { return (char)('0' + d); }

// The digits of the time template; the marks at 2 and 5 are left alone.
void WriteTime(char *field, int32_t ms) {
    const int64_t t = ms;
    field[0] = Digit(t / kMsPerTenMinutes);
    field[1] = Digit(t / kMsPerMinute % 10);
    const int64_t seconds = t / 1000 % 60;
    field[3] = Digit(seconds / 10);
    field[4] = Digit(seconds % 10);
    const int64_t milli = t % 1000;
    field[6] = Digit(milli / 100);
    field[7] = Digit(milli / 10 % 10);
    field[8] = Digit(milli % 10);
}

} // namespace

extern "C" void fmt_number(char *buffer, int32_t value, int32_t last) {
    if (last < 0 || last > FMT_NUMBER_MAX_LAST) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "a number field of %d digits; nothing written", (int)last + 1);
        return;
    }
    buffer[0] = Digit(value / kPowers[last]);
    for (int32_t i = 1; i <= last; ++i) buffer[i] = Digit(value / kPowers[last - i] % 10);
}

extern "C" char *fmt_fraction(int32_t a, int32_t b, int32_t width) {
    char *out = g_fmt.fraction;
    if (width < 0 || width > FMT_NUMBER_MAX_LAST) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "a fraction of %d-digit numbers; empty", (int)width + 1);
        out[0] = '\0';
        return out;
    }
    fmt_number(out, a, width);
    out[width + 1] = '/';
    fmt_number(out + width + 2, b, width);
    out[2 * width + 3] = '\0';
    return out;
}

extern "C" char *fmt_time_ms(int32_t ms) {
    WriteTime(g_fmt.time, ms);
    return g_fmt.time;
}

extern "C" void fmt_time_ms_fill(char *field, int32_t ms) {
    if (ms < 0) {
        static constexpr int kDigitPlaces[] = {0, 1, 3, 4, 6, 7, 8};
        for (int i : kDigitPlaces) field[i] = '-';
        return;
    }
    WriteTime(field, ms);
}

extern "C" int32_t frames_to_ms(int32_t frames, int32_t offset) {
    int64_t ms;
    if (video_60hz) {
        ms = (int64_t)offset + (int64_t)(frames / kFramesPerSecond60) * 1000 +
             (int64_t)(frames % kFramesPerSecond60) * 100 / 3;
    } else {
        ms = (int64_t)offset + (int64_t)(frames / kFramesPerSecond50) * 1000 +
             (int64_t)(frames % kFramesPerSecond50) * kMsPerFrame50;
    }
    // Beyond any race time; kept inside the word rather than wrapping.
    if (ms > INT32_MAX) return INT32_MAX;
    if (ms < INT32_MIN) return INT32_MIN;
    return (int32_t)ms;
}
