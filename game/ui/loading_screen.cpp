// The race loading screen: what is about to be raced (title lines of the
// race, the course's name in quotes, a race icon) and the music panel, whose
// track the player can change with left and right while the race loads.
// The groups of the screen fade in one after another; the same routine,
// once the race starts and the exit countdown runs, fades them out.
//
// The texts come from the tables of the data module, read only at indices
// inside them; a race-info index, sub-index, course or track number outside
// its table leaves that text out.
#include <stdio.h>
#include <string.h>

#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/race_init.h"
#include "game/core/frame_loop.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/sound/sound.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_neighbours.h"
#include "game/ui/screen_sprites.h"
#include "game/ui/text.h"

namespace {

constexpr int32_t kGroups = 6;
constexpr int32_t kNone = -1;
constexpr int32_t kFull = 128;
constexpr int32_t kEvents = 8;                 // race-info indices 0..7: the grand prix's events
constexpr int32_t kLastKind = 8 + LOADING_OTHER_KINDS - 1;

// Group starts by variant: Japanese 0..7, Japanese 8.., European 60 Hz
// 0..7 and 8.., European 50 Hz 0..7 and 8.. (kNone: the variant has no such group).
constexpr int32_t kStarts[6][kGroups] = {
    {6, 120, 180, 240, 300, kNone}, {6, 60, 120, 180, 240, 300},  {6, 60, 120, 180, 240, 300},
    {6, 60, 120, 180, kNone, 300},  {5, 50, 100, 150, 200, 250},  {5, 50, 100, 150, kNone, 200},
};
constexpr int32_t kFirstRamps[6] = {30, 15, 30, 15, 25, 12};

constexpr int32_t kComplete60 = 540, kComplete50 = 450;
constexpr int32_t kIdleLimit60 = 90, kIdleLimit50 = 75;
constexpr int32_t kFrameLimit60 = 3240, kFrameLimit50 = 2700;
constexpr int32_t kRamp60 = 30, kRamp50 = 25;
constexpr int32_t kExitSpan60 = 120, kExitSpan50 = 100;

// Placements.
constexpr int32_t kUnderlineLeft = 72, kUnderlineSpan = 176, kUnderlineGrey = 128;
constexpr int32_t kAccentX = 154, kApostropheX = 162;
constexpr int32_t kPanelY = 200, kLinkTitleCentre = 158, kLinkLabelGap = 46, kLinkNumberGap = 32;
constexpr int32_t kModePage = 0x3E;

struct Screen {
    int32_t variant;    // row of kStarts
    bool japanese, events, sixty;
    int32_t groups;     // 5 or 6
    int32_t music;      // the group of the music panel
    int32_t level[kGroups];
};

Screen Variant(int32_t i) {
    Screen s{};
    s.japanese = region_id == 1;
    s.sixty = video_60hz != 0;
    s.events = i >= 0 && i < kEvents;
    s.variant = s.japanese ? (s.events ? 0 : 1) : s.sixty ? (s.events ? 2 : 3) : (s.events ? 4 : 5);
    s.groups = s.japanese && s.events ? 5 : 6;
    s.music = s.japanese && s.events ? 4 : 5;
    return s;
}

void RampLevels(Screen &s, int32_t frame) {
    const int32_t ramp = s.sixty ? kRamp60 : kRamp50;
    for (int32_t g = 0; g < kGroups; ++g) {
        const int32_t start = kStarts[s.variant][g];
        if (start == kNone) {
            s.level[g] = 0;
            continue;
        }
        const int32_t r = g == 0 ? kFirstRamps[s.variant] : ramp;
        const int32_t l = frame <= start ? 0 : (frame - start) * kFull / r;
        s.level[g] = l > kFull ? kFull : l;
    }
}

const int16_t *TextAt(const LoadingText *table, int32_t count, int32_t index) {
    return index >= 0 && index < count ? table[index] : nullptr;
}

void Text(const int16_t *t, int32_t level) {
    if (t && level > 0) draw_picture_text(t, level, 0);
}

void Underline(int32_t y, int32_t level, bool exiting) {
    if (level <= 0) return;
    const int32_t grey = exiting ? level : kUnderlineGrey;
    const int32_t right = exiting ? kUnderlineLeft + kUnderlineSpan - 1 : kUnderlineLeft - 1 + level * kUnderlineSpan / kFull;
    const int32_t half = grey / 2;
    prim_cursor = (uint8_t *)add_line_opaque(cur_ot, prim_cursor, kUnderlineLeft, y, right, y, grey, grey, grey);
    prim_cursor = (uint8_t *)add_line_opaque(cur_ot, prim_cursor, kUnderlineLeft, y - 1, right, y - 1, half, half, half);
    prim_cursor = (uint8_t *)add_line_opaque(cur_ot, prim_cursor, kUnderlineLeft, y + 1, right, y + 1, half, half, half);
}

// "IN", then the course's name centred on the screen between a grave accent
// and an apostrophe, each two pixels from it (the accent's cell is 4 wide).
// Drawn from x 96 the name stood left of both marks, which enclosed nothing.
void CourseLine(int32_t in_x, int32_t in_y, int32_t y, int32_t level) {
    if (level <= 0) return;
    draw_text12(in_x, in_y, "IN", level, 0);
    const int32_t course = CourseIndex;
    if (course < 0 || course >= LOADING_COURSES) return;
    char name[COURSE_NAME_BYTES + 1];
    memcpy(name, course_name_rows[course], COURSE_NAME_BYTES);
    name[COURSE_NAME_BYTES] = 0;
    const int32_t width = draw_text12_centred(y, name, level, 0);
    draw_text12(kAccentX - width / 2, y, "`", level, 0);
    draw_text12(kApostropheX + width / 2, y, "'", level, 0);
}

// The track's title row, or null for a number outside the order table.
const char *TrackTitle(int32_t track, char *title) {
    if (track < 1 || track > MUSIC_TRACKS) return nullptr;
    const int32_t row = music_track_order[track - 1];
    if (row < 0 || row >= TRACK_TITLE_ROWS) return nullptr;
    memcpy(title, track_title_rows[row], TRACK_TITLE_BYTES);
    title[TRACK_TITLE_BYTES] = 0;
    return title;
}

void MusicPanel(const Screen &s, int32_t level) {
    if (level <= 0) return;
    const int32_t track = SoundRecord.track_number;
    if (track < 0 || track > MUSIC_TRACKS) return;
    char buffer[8];
    if (race_music.selector == -1 && s.japanese) {
        // The link battle's fixed track: its title centred, number and label before it.
        char title[TRACK_TITLE_BYTES + 1];
        if (!TrackTitle(track, title)) return;
        const int32_t width = draw_text12_centred_at(kLinkTitleCentre - 160, kPanelY, title, level, 0);
        const int32_t left = kLinkTitleCentre - width / 2;
        snprintf(buffer, sizeof buffer, "%02d", (int)track);
        draw_text12(left - kLinkNumberGap + 8, kPanelY, buffer, level, 0);
        UvRecord uv = {music_panel_pieces[2][0], music_panel_pieces[2][1], music_panel_pieces[2][2],
                       music_panel_pieces[2][3]};
        add_label_sprite(&uv, left - kLinkLabelGap, kPanelY, level);
        return;
    }
    draw_music_panel(level, buffer);
}

void Draw(const Screen &s, int32_t i, bool exiting) {
    const RaceLoadingTexts &t = race_loading_words;
    const int32_t *g = s.level;
    const int32_t j = race_music.sub_index;
    if (s.events) {
        if (s.japanese) {
            Text(t.title_a[1][i], g[0]);
            Text(t.title_b[1][i], g[0]);
            Text(t.line_c[1][i], g[1]);
            Text(t.line_d[i], g[1]);
            Text(TextAt(t.sub_lines, LOADING_SUB_LINES, j), g[1]);
            if (g[2] > 0) draw_race_icon(0, g[2]);
            for (int32_t l = 0; l < LOADING_EVENT_LINES; ++l) Text(t.event_lines[i][l], g[3]);
            MusicPanel(s, g[4]);
        } else {
            Underline(72, g[0], exiting);
            Text(t.title_a[0][i], g[1]);
            Text(t.title_b[0][i], g[1]);
            Text(t.line_c[0][i], g[2]);
            Text(TextAt(t.sub_lines, LOADING_SUB_LINES, j), g[2]);
            if (g[3] > 0) draw_race_icon(0, g[3]);
            CourseLine(154, 160, 176, g[4]);
            MusicPanel(s, g[5]);
        }
    } else {
        Underline(56, g[0], exiting);
        const bool known = i >= kEvents && i <= kLastKind;
        if (known) Text(t.kind_titles[i - kEvents], g[1]);
        CourseLine(s.japanese ? 152 : 154, 72, 88, g[2]);
        if (known && g[3] > 0) {
            const int32_t icon = s.japanese ? (i - 8 > 2 ? i - 8 : 2) - 1 : i <= 10 ? 1 : i - 9;
            draw_race_icon(icon, g[3]);
        }
        if (s.japanese) {
            Text(TextAt(t.course_lines, LOADING_COURSES, CourseIndex), g[4]);
            Text(t.fixed_lines[0], g[4]);
            Text(t.fixed_lines[1], g[4]);
        }
        MusicPanel(s, g[5]);
    }
    prim_cursor = (uint8_t *)add_drawmode(cur_ot, prim_cursor, kModePage);
}

// Left and right on pad 0 change the track; the first press in a grand
// prix goes to "RANDOM PLAY". Returns 1 when the player confirms.
int32_t Selector(const Screen &s) {
    SoundState &sound = SoundRecord;
    RaceMusicWords &m = race_music;
    if (s.level[s.music] >= kFull && m.selector != -1 && sound.track_count > 0) {
        const uint16_t pressed = pad_records[0].pressed;
        const int32_t count = sound.track_count;
        const bool left = (pressed & PAD_LEFT) != 0, right = (pressed & PAD_RIGHT) != 0;
        if (left || right) {
            if (s.events && m.selector == 0) {
                sound.track_number = 0;
            } else if (left) {
                if (--sound.track_number < 0) sound.track_number = count - 1;
            } else {
                if (++sound.track_number >= count) sound.track_number = 0;
            }
            m.selector = 1;
            m.idle_counter = 0;
        }
        sound.chosen_track = sound.track_number;
    }
    return pad_records[0].edges[0] != 0 ? 1 : 0;
}

} // namespace

extern "C" int32_t update_music_title(int32_t frame) {
    RaceMusicWords &m = race_music;
    const int32_t i = m.info_index;
    Screen s = Variant(i);

    if (m.exit_countdown >= 0) {
        const int32_t c = m.exit_countdown;
        if (c < s.groups) {
            m.exit_countdown = 0;
            return 1;
        }
        const int32_t span = !s.japanese && !s.sixty ? kExitSpan50 : kExitSpan60;
        for (int32_t k = 0; k < kGroups; ++k) {
            const int32_t l = (c - k) * kFull / span;
            s.level[k] = l < 0 ? 0 : l > kFull ? kFull : l;
        }
        m.exit_countdown = c - s.groups;
        Draw(s, i, true);
        return 0;
    }

    if (frame < 0) frame = 0;
    const int32_t complete = s.sixty ? kComplete60 : kComplete50;
    int32_t done = 0;
    if (frame > complete) {
        RampLevels(s, complete);
        ++m.idle_counter;
        if (m.idle_counter > (s.sixty ? kIdleLimit60 : kIdleLimit50) || frame > (s.sixty ? kFrameLimit60 : kFrameLimit50))
            done = 1;
    } else {
        RampLevels(s, frame);
    }
    if (Selector(s)) done = 1;
    Draw(s, i, false);
    return done;
}
