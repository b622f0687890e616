// The game's one-time start-up on the real runtime, headless: the calls of
// its library start-up in order (recorded through linker wraps, see
// tests/game.cmake), and every record it resets, for both releases.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/total_init.h"
#include "game/core/work_memory.h"
#include "game/game.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/race_order.h"
#include "game/ui/selection_rows.h"
#include "game_harness.h"

namespace {

// The log shared by the linker wraps and the tests. Each wrap adds one line per call through Add,
// and a test that reads the log clears it first, because it stays filled from one test to the
// next.
std::vector<std::string> g_calls;
// Gates the log. The wraps are linked into the whole test program, so they also run when nothing
// is being recorded; with this false they still forward their calls but leave no line.
bool g_recording;

// Declared apart from its body to carry the format attribute, which lets the compiler check each
// wrap's arguments against its format string.
void Add(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Add(const char *format, ...) {
    if (!g_recording) return;
    // A longer line would be cut to 127 characters by vsnprintf, not overflow; the texts logged
    // here are far shorter.
    char line[128];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    g_calls.emplace_back(line);
}

} // namespace

extern "C" {
// With the linker's wrap option, a call to X from another object lands in __wrap_X, and __real_X
// names the function itself. Both need C linkage, since the linker matches plain symbol names. A
// new wrap needs its entry in the build's wrap list as well.
int32_t __real_SetVideoMode(int32_t);
int32_t __real_CdInit(void);
int32_t __real_CdSetDebug(int32_t);
void __real_load_pack_file(void);
void __real_SsInit(void);
void __real_sound_init(void);
void __real_cd_music_init(void);
int32_t __real_ResetGraph(int32_t);
int32_t __real_SetGraphDebug(int32_t);
void __real_SetDispMask(int32_t);
void __real_InitGeom(void);
void __real_card_start(void);
int32_t __real_PadInitDirect(uint8_t *, uint8_t *);
void __real_PadStartCom(void);
void __real_apply_button_layouts(void);
void __real_psx_add_comb(void);
int32_t __real_psx_comb_control(int32_t, int32_t, int32_t);
// The one wrap that does not forward: it answers 7 itself, so no card is formatted, and the card
// test can recognise that number when it comes back.
int32_t __wrap__card_format(int32_t channel) {
    Add("_card_format(%d)", channel);
    return 7;
}

// This wrap and those below log before they forward, so a call made inside another is listed after
// its caller. That is why the music start-up made by sound_init appears right after "sound_init".
int32_t __wrap_SetVideoMode(int32_t mode) { Add("SetVideoMode(%d)", mode); return __real_SetVideoMode(mode); }
int32_t __wrap_CdInit(void) { Add("CdInit"); return __real_CdInit(); }
int32_t __wrap_CdSetDebug(int32_t level) { Add("CdSetDebug(%d)", level); return __real_CdSetDebug(level); }
void __wrap_load_pack_file(void) { Add("load_pack_file"); __real_load_pack_file(); }
void __wrap_SsInit(void) { Add("SsInit"); __real_SsInit(); }
void __wrap_sound_init(void) { Add("sound_init"); __real_sound_init(); }
void __wrap_cd_music_init(void) { Add("cd_music_init"); __real_cd_music_init(); }
int32_t __wrap_ResetGraph(int32_t level) { Add("ResetGraph(%d)", level); return __real_ResetGraph(level); }
int32_t __wrap_SetGraphDebug(int32_t level) { Add("SetGraphDebug(%d)", level); return __real_SetGraphDebug(level); }
void __wrap_SetDispMask(int32_t on) { Add("SetDispMask(%d)", on); __real_SetDispMask(on); }
void __wrap_InitGeom(void) { Add("InitGeom"); __real_InitGeom(); }
void __wrap_card_start(void) { Add("card_start"); __real_card_start(); }
int32_t __wrap_PadInitDirect(uint8_t *a, uint8_t *b) {
    // Logs which buffer was passed instead of its address, which could differ between builds. A
    // wrong or swapped buffer shows as "?" and fails the comparison.
    Add("PadInitDirect(%s, %s)", a == pad_receive[0] ? "port 1" : "?", b == pad_receive[1] ? "port 2" : "?");
    return __real_PadInitDirect(a, b);
}
void __wrap_PadStartCom(void) { Add("PadStartCom"); __real_PadStartCom(); }
void __wrap_apply_button_layouts(void) { Add("apply_button_layouts"); __real_apply_button_layouts(); }
void __wrap_psx_add_comb(void) { Add("psx_add_comb"); __real_psx_add_comb(); }
int32_t __wrap_psx_comb_control(int32_t a, int32_t b, int32_t c) {
    Add("psx_comb_control(%d, %d, %d)", a, b, c);
    return __real_psx_comb_control(a, b, c);
}
}

namespace {

// Turns a list into one text with a line per call, so a failed comparison shows the whole sequence
// at once.
std::string Joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines) out += l + "\n";
    return out;
}

// Fills every record the start-up resets with a pattern, so that what it
// leaves behind is its own doing.
void Scribble() {
    // 0xAB is neither 0 nor 0xFF, the values most checks expect, so a byte the start-up misses
    // stands out.
    memset(&player_entry, 0xAB, sizeof player_entry);
    // Eleven letters and the terminator fill all 12 bytes. The default name has only eight
    // characters, so a reset that copied just those would leave I, J and K behind and fail the
    // 12-byte comparison.
    for (char(&name)[12] : name_slots) snprintf(name, sizeof name, "%s", "ABCDEFGHIJK");
    memset(SelectionRows, 0xAB, sizeof SelectionRows);
    memset(&SelectionState, 0xAB, sizeof SelectionState);
    memset(progress_slots, 0x11, sizeof progress_slots);
    memset(order_slots, 0xAB, sizeof order_slots);
    memset(player_cars, 0xAB, sizeof player_cars);
    memset(&game_options, 0xAB, sizeof game_options);
    memset(CustomEmblemBuffers, 0xAB, sizeof CustomEmblemBuffers);
    memset(&garage_emblem, 0xAB, sizeof garage_emblem);
    memset(selection_car_table, 0xAB, sizeof selection_car_table);
    memset(pad_records, 0xAB, sizeof pad_records);
    memset(pad_motors, 0xAB, sizeof pad_motors);
    // Each of these words gets a value other than the default checked later, for example 7 laps
    // against 2 and a link_side of 1 against -1.
    GameModeType = 3;
    NumLaps = 7;
    vsync_target = 384;
    second_ot_on = 1;
    link_side = 1;
    message_panel_kind = 2;
    ScreenFrame = 99;
}

// The blank emblem picture as its bytes, written out from the picture's layout.
std::vector<uint8_t> BlankEmblem() {
    // A PlayStation TIM picture: 64 bytes of headers and palette, then 2048 bytes of pixels. The
    // pixels stay zero from this fill, so only the first 64 bytes are written below.
    std::vector<uint8_t> b(2112, 0);
    // Stores the low byte first whatever the host's byte order: 2060, or 0x080C, becomes 0C 08.
    auto put16 = [&](size_t at, uint16_t v) {
        b[at] = (uint8_t)v;
        b[at + 1] = (uint8_t)(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, (uint16_t)v);
        put16(at + 2, (uint16_t)(v >> 16));
    };
    put32(0, 0x10);
    put32(4, 8);
    // The palette block's length counts its own 12-byte header and 16 colours of two bytes, 12 +
    // 32 = 44. It starts at byte 8, so the pixel block follows at 52.
    put32(8, 44);
    put16(12, 640);
    put16(14, 64);
    put16(16, 16);
    put16(18, 1);
    const uint16_t colours[16] = {0x0000, 0x7FFF, 0x03FF, 0x7C1F, 0x001F, 0x7FE0, 0x03E0, 0x7C00,
                                  0x0000, 0x4210, 0x0210, 0x4010, 0x0010, 0x4200, 0x0200, 0x4000};
    for (int i = 0; i < 16; ++i) put16(20 + 2 * i, colours[i]);
    // The pixel block's length is again 12 bytes of header plus the data: 16 words across by 64
    // rows is 2048 bytes, giving 2060. 52 + 2060 = 2112, the size of the whole picture.
    put32(52, 2060);
    put16(56, 640);
    put16(58, 0);
    put16(60, 16);
    put16(62, 64);
    return b;
}

// The parameter is the release number, 0 for European and 1 for Japanese.
struct TotalInitTest : ::testing::TestWithParam<int32_t> {};

TEST_P(TotalInitTest, LibrariesStartInOrder) {
    const int32_t region = GetParam();
    // Must come before total_init, whose calls and option defaults depend on the release.
    kvgame::SetRelease(region, region);
    g_calls.clear();
    g_recording = true;
    total_init();
    g_recording = false;
    std::vector<std::string> want;
    if (region == 1) want.push_back("SetVideoMode(0)"); // only the Japanese release sets its mode here
    for (const char *line :
         {"CdInit", "CdSetDebug(1)", "load_pack_file", "SsInit", "sound_init",
          "cd_music_init", // the sound start-up's own
          "cd_music_init", "ResetGraph(0)", "SetGraphDebug(0)", "SetDispMask(0)", "InitGeom", "card_start", "PadInitDirect(port 1, port 2)",
          "PadStartCom", "apply_button_layouts", "psx_add_comb", "psx_comb_control(1, 1, 0)", "ResetGraph(3)"})
        want.push_back(line);
    // Compares the full sequence, so an extra, missing or moved call fails as well as a wrong
    // argument.
    EXPECT_EQ(Joined(g_calls), Joined(want));
}

TEST_P(TotalInitTest, RecordsStartFromTheirDefaults) {
    const int32_t region = GetParam();
    kvgame::SetRelease(region, region);
    Scribble();
    total_init();

    // Names.
    const char name[12] = {'T', 'A', 'V', 'R', 'O', '!', '!', '!', 0, 0, 0, 0};
    EXPECT_EQ(memcmp(player_entry.name, name, 12), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(memcmp(name_slots[i], name, 12), 0) << "name slot " << i;
    for (int i = 0; i < 4; ++i) {
        const uint8_t result[4] = {5, 5, 0, 0};
        EXPECT_EQ(memcmp(player_entry.results[i], result, 4), 0) << "result slot " << i;
    }
    const uint8_t *entry = (const uint8_t *)&player_entry;
    // Asserts instead of expecting, so a record left unreset stops at its first bad byte and does
    // not report nearly a hundred.
    for (int i = 12; i < 108; ++i) ASSERT_EQ(entry[i], 0) << "entry record byte " << i;

    // Selection and progress.
    const uint8_t *state = (const uint8_t *)&SelectionState;
    for (int i = 0; i < 44; ++i) EXPECT_EQ(state[i], i == 23 ? 0xFF : 0) << "selection byte " << i;
    for (int s = 0; s < 3; ++s) EXPECT_EQ(((const uint8_t *)&progress_slots[s])[23], 0xFF) << "progress slot " << s;
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 4; ++b) EXPECT_EQ(SelectionRows[r][b], 0);

    // Game words.
    EXPECT_EQ(GameModeType, 0);
    EXPECT_EQ(NumLaps, 2);
    EXPECT_EQ(vsync_target, 128);
    EXPECT_EQ(second_ot_on, 0u);
    EXPECT_EQ(link_side, -1);
    EXPECT_EQ(message_panel_kind, 0);
    EXPECT_EQ(ScreenFrame, 0);
    EXPECT_EQ(frame_count, 0);

    // The options record, byte for byte.
    uint8_t options[64] = {};
    options[16] = 1;
    options[18] = 1;
    options[32] = 1;
    options[34] = 1;
    options[40] = 1;
    options[42] = 2;
    options[44] = 1;
    options[46] = 2;
    options[48] = 16;
    options[49] = 16;
    // The only byte of the record that differs between the releases.
    options[56] = region == 1 ? 0 : 16;
    EXPECT_EQ(memcmp(&game_options, options, 64), 0);
    // Repeats the comparison byte by byte so that a failure names the offset.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(((const uint8_t *)&game_options)[i], options[i]) << "options byte " << i;

    // The four car lists.
    const int16_t codes[9] = {39, 79, 119, 159, 199, 239, 279, 319, -1};
    // Classes run alongside the codes, which rise by 40 from 39 to 319. The ninth entry, code -1,
    // closes the list with class 0.
    const uint8_t classes[9] = {1, 1, 2, 2, 2, 2, 3, 3, 0};
    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(selection_car_table[l][i].code, codes[i]) << l << "/" << i;
            EXPECT_EQ(selection_car_table[l][i].option, 0) << l << "/" << i;
            EXPECT_EQ(selection_car_table[l][i].car_class, classes[i]) << l << "/" << i;
        }

    // Emblems.
    const std::vector<uint8_t> blank = BlankEmblem();
    EXPECT_EQ(memcmp(&CustomEmblemBuffers[0], blank.data(), 2112), 0);
    EXPECT_EQ(memcmp(&CustomEmblemBuffers[1], blank.data(), 2112), 0);
    EXPECT_EQ(memcmp(&garage_emblem, blank.data(), 2112), 0);
    // Compares addresses: the current picture must be the first custom buffer itself, not merely
    // one with equal contents.
    EXPECT_EQ(emblem_picture, &CustomEmblemBuffers[0]);

    // Controllers.
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(pad_records[p].scheme, -1) << p;
        EXPECT_EQ(pad_records[p].status, 0) << p;
        const uint8_t *motor = (const uint8_t *)&pad_motors[p];
        for (int i = 0; i < 24; ++i) EXPECT_EQ(motor[i], 0) << "motor " << p << " byte " << i;
    }

    // Cars, order and racing cars.
    const uint8_t *cars = (const uint8_t *)player_cars;
    for (size_t i = 0; i < sizeof player_cars; ++i) ASSERT_EQ(cars[i], 0) << "car byte " << i;
    EXPECT_EQ(NumCars, 8);
    EXPECT_EQ(race_cars[0], &player_cars[0]);
    // The player's car takes place 0, so the computer cars are shifted by one: place 1 holds
    // cpu_cars[0] and place 7 holds cpu_cars[6].
    for (int i = 1; i < 8; ++i) EXPECT_EQ(race_cars[i], &cpu_cars[i - 1]) << i;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(race_order[i], &order_slots[i]) << i;
        EXPECT_EQ(order_slots[i].progress, 0) << i;
        EXPECT_EQ(order_slots[i].slot, i) << i;
    }

    // Names of teams and makers, and work memory.
    EXPECT_EQ(team_names, team_name_texts);
    EXPECT_EQ(team_initials, team_initial_texts);
    EXPECT_EQ(maker_names, maker_name_texts);
    EXPECT_EQ(screen_mark, work_base);
    EXPECT_EQ(front_text_mark, work_base + 716800);
    EXPECT_EQ(cd_read_ptr, work_base + 288660);
}

INSTANTIATE_TEST_SUITE_P(Releases, TotalInitTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int32_t> &p) {
                             // Becomes the suffix of the test's name, so it must be unique and
                             // hold only letters, digits or underscores.
                             return p.param == 0 ? std::string("European") : std::string("Japanese");
                         });

TEST(TotalInitData, TeamsAndMakersHaveNamesWithTheirInitials) {
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(team_name_texts[i], nullptr);
        ASSERT_NE(maker_name_texts[i], nullptr);
        EXPECT_GT(strlen(maker_name_texts[i]), 0u);
        // Three initials with points, taken from the long name's words.
        const std::string initials = team_initial_texts[i];
        // Six characters are three letter-and-point pairs, so the long name must have exactly
        // three words to match.
        ASSERT_EQ(initials.size(), 6u) << initials;
        std::string expected;
        const std::string name = team_name_texts[i];
        // Steps from word start to word start and ends when no space is left. "AB CD EF" visits 0,
        // 3 and 6 and gives "A.C.E.". Words must be parted by single spaces, as a second one would
        // be taken for an initial.
        for (size_t at = 0; at < name.size(); at = name.find(' ', at) == std::string::npos ? name.size() : name.find(' ', at) + 1)
            expected += std::string(1, name[at]) + ".";
        EXPECT_EQ(initials, expected) << name;
    }
}

TEST(TotalInitData, CardFormatGoesToThePortAndSlotsChannel) {
    struct Case {
        int32_t port, card;
        // The channel is the port times 16 plus the card, so port 1 with card 1 gives 17.
        const char *call;
    } cases[] = {{0, 0, "_card_format(0)"}, {1, 0, "_card_format(16)"}, {1, 1, "_card_format(17)"}};
    for (const Case &c : cases) {
        g_calls.clear();
        g_recording = true;
        const int32_t result = card_format_slot(c.port, c.card);
        g_recording = false;
        EXPECT_EQ(Joined(g_calls), std::string(c.call) + "\n");
        EXPECT_EQ(result, 7) << "the card library's answer is passed on";
    }
}

} // namespace
