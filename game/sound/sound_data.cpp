// The sound layer's tables and its reading of the sound options.
#include "game/sound/sound_data.h"

#include "game/core/game_words.h"

extern "C" {

// The constant-power pan law: gain[p] = trunc(16383 x sin(p x pi / 252)) for
// p <= 63 and trunc(16383 x cos((127 - p) x pi / 252)) for p >= 64, computed
// once and kept as constants. The game's own values known at pans 0-7, 63, 64
// and 120-127 (0, 204, ... 1427; 11584; 16320, ... 16383) are all met by it.
const int16_t pan_law_gain[PAN_LAW_STEPS] = {
        0,   204,   408,   612,   816,  1020,  1224,  1427,
     1631,  1834,  2037,  2239,  2441,  2643,  2844,  3045,
     3246,  3446,  3645,  3844,  4042,  4240,  4437,  4633,
     4828,  5023,  5217,  5410,  5603,  5794,  5985,  6175,
     6363,  6551,  6738,  6923,  7108,  7291,  7474,  7655,
     7835,  8013,  8191,  8367,  8542,  8716,  8888,  9059,
     9228,  9396,  9563,  9728,  9892, 10054, 10214, 10373,
    10530, 10686, 10840, 10992, 11143, 11292, 11439, 11584,
    11584, 11728, 11869, 12009, 12147, 12283, 12417, 12550,
    12680, 12808, 12935, 13059, 13181, 13301, 13420, 13536,
    13650, 13762, 13871, 13979, 14084, 14188, 14289, 14387,
    14484, 14578, 14670, 14760, 14848, 14933, 15016, 15096,
    15174, 15250, 15323, 15394, 15463, 15529, 15593, 15655,
    15714, 15770, 15824, 15876, 15925, 15972, 16016, 16058,
    16097, 16134, 16168, 16200, 16229, 16255, 16279, 16301,
    16320, 16337, 16351, 16362, 16371, 16377, 16381, 16383,
};

// The phrases of the race: countdown (0-3, 23, 24), laps and places. Table 1
// serves game kinds 0, 2, 3, 4 and 6, table 0 the others.
const int8_t phrase_lists[2][PHRASE_COUNT][PHRASE_LIST_LENGTH] = {
    {
        {1, -1, -1},  {2, -1, -1},  {3, -1, -1},  {4, -1, -1},  {5, 6, -1},
        {10, 11, -1}, {9, 11, -1},  {8, 11, -1},  {7, 11, -1},  {12, -1, -1},
        {13, -1, -1}, {14, -1, -1}, {15, -1, -1}, {16, -1, -1}, {17, -1, -1},
        {18, 19, -1}, {18, -1, -1}, {21, -1, -1}, {22, -1, -1}, {23, -1, -1},
        {24, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {5, -1, -1},  {6, -1, -1},
    },
    {
        {1, -1, -1},  {2, -1, -1},  {3, -1, -1},  {4, -1, -1},  {5, -1, -1},
        {9, 10, -1},  {8, 10, -1},  {7, 10, -1},  {6, 10, -1},  {11, -1, -1},
        {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1},
        {12, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {13, -1, -1}, {14, -1, -1},
        {-1, -1, -1}, {15, -1, -1}, {16, -1, -1}, {5, -1, -1},  {-1, -1, -1},
    },
};

const int16_t tyre_mode_gain[4] = {0, 110, 56, 64};

// Full gain at full level would give 127 x 16383 / 16129 = 129: a side is
// held to the full level of 128.
int32_t pan_law_side(int32_t level, int32_t pan) {
    const int32_t side = level * pan_law_gain[pan] / PAN_LAW_SCALE;
    return side > 128 ? 128 : side;
}

static int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

int32_t sound_option_music(void) { return Clamp(game_options.music_volume, 0, 16); }
int32_t sound_option_effect(void) { return Clamp(game_options.effect_volume, 0, 16); }
int32_t sound_option_mono(void) { return game_options.mono > 0 ? 1 : 0; }

void sound_mono_pair(int32_t *left, int32_t *right) {
    if (!sound_option_mono()) return;
    const int32_t average = (*left + *right) / 2;
    *left = *right = average;
}

void sound_effect_volume(int32_t *left, int32_t *right) {
    sound_mono_pair(left, right);
    const int32_t level = SoundRecord.effect_level;
    const int32_t option = sound_option_effect();
    *left = *left * level / 128 * option / 16;
    *right = *right * level / 128 * option / 16;
}

}
