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

// The engine pitch's Doppler offsets in 1/128 semitone by index d of
// 1,157,120 / (9040 - change) - 77 (0..287). Only the two ends are known
// from the game (-1126 at 0, 2315 at 287); since (d + 77) / 128 is then
// 9040 / (9040 - change), the frequency ratio of a source that closes at
// `change` units a frame with sound travelling 9040 units a frame (1,157,120
// = 9040 x 128), entry d = trunc(1536 x log2((d + 77) / 128)), 1536 = 12 x
// 128 turning the ratio into 1/128 semitones. It meets both ends (floor or
// rounding would miss one), gives 0 at 51 (no change) and 1536 at 179 (one
// octave), and rises strictly. Computed once and kept as constants.
const int16_t engine_doppler_offsets[DOPPLER_STEPS] = {
    -1126, -1097, -1069, -1041, -1013,  -986,  -959,  -933,  -907,  -881,  -855,  -830,
     -805,  -780,  -756,  -731,  -707,  -684,  -660,  -637,  -614,  -591,  -569,  -547,
     -524,  -503,  -481,  -460,  -438,  -417,  -397,  -376,  -356,  -335,  -315,  -295,
     -276,  -256,  -237,  -218,  -199,  -180,  -161,  -143,  -124,  -106,   -88,   -70,
      -52,   -34,   -17,     0,    17,    34,    51,    68,    84,   101,   117,   134,
      150,   166,   182,   198,   214,   230,   245,   261,   276,   291,   306,   321,
      336,   351,   366,   380,   395,   409,   424,   438,   452,   466,   480,   494,
      508,   522,   535,   549,   562,   576,   589,   602,   615,   628,   641,   654,
      667,   680,   693,   705,   718,   730,   743,   755,   767,   779,   792,   804,
      816,   828,   840,   851,   863,   875,   886,   898,   910,   921,   932,   944,
      955,   966,   977,   988,  1000,  1011,  1021,  1032,  1043,  1054,  1065,  1075,
     1086,  1097,  1107,  1118,  1128,  1138,  1149,  1159,  1169,  1179,  1190,  1200,
     1210,  1220,  1230,  1240,  1249,  1259,  1269,  1279,  1289,  1298,  1308,  1317,
     1327,  1336,  1346,  1355,  1365,  1374,  1383,  1392,  1402,  1411,  1420,  1429,
     1438,  1447,  1456,  1465,  1474,  1483,  1492,  1501,  1509,  1518,  1527,  1536,
     1544,  1553,  1561,  1570,  1578,  1587,  1595,  1604,  1612,  1620,  1629,  1637,
     1645,  1653,  1662,  1670,  1678,  1686,  1694,  1702,  1710,  1718,  1726,  1734,
     1742,  1750,  1758,  1766,  1773,  1781,  1789,  1797,  1804,  1812,  1819,  1827,
     1835,  1842,  1850,  1857,  1865,  1872,  1880,  1887,  1894,  1902,  1909,  1916,
     1924,  1931,  1938,  1945,  1952,  1960,  1967,  1974,  1981,  1988,  1995,  2002,
     2009,  2016,  2023,  2030,  2037,  2044,  2051,  2058,  2064,  2071,  2078,  2085,
     2091,  2098,  2105,  2112,  2118,  2125,  2131,  2138,  2145,  2151,  2158,  2164,
     2171,  2177,  2184,  2190,  2197,  2203,  2209,  2216,  2222,  2229,  2235,  2241,
     2247,  2254,  2260,  2266,  2272,  2279,  2285,  2291,  2297,  2303,  2309,  2315,
};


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
