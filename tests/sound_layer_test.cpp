// The game's sound layer over the real sound library on the audio clock:
// the values it hands the library (recorded through wraps that go on to the
// real calls) for effects, phrases, looping, tyre and scene sounds, fades,
// pause, the race set-ups and bank loading, with banks built by the VAB
// builder; the pan law and the phrase tables; damaged options and banks.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "game/core/common_record.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/camera.h"
#include "game/race/race_control.h"
#include "game/render3d/car_parts.h"
#include "game/sound/sound.h"
#include "game/sound/sound_data.h"
#include "game/ui/attract_demo.h"
#include "game/ui/afterimage.h"
#include "nubo/host_audio.h"
#include "nubo/kernel.h"
#include "sdk/libcd.h"
#include "sdk/libsnd.h"
#include "sdk/libsnd_internal.h"
#include "sdk/libspu.h"
#include "libsnd_probe.h"
#include "sound_test_calls.h"
#include "test_util.h"
#include "vab_builder.h"

namespace {

using kvsound::Calls;
using kvsound::Format;
using kvsound::g_calls;
// While set, this stands in for the hardware state of voice 4, so a test decides when a phrase
// counts as finished. SetUp and TearDown both reset it, which keeps one test's value out of the
// next.
std::optional<int32_t> g_key_status; // SpuGetKeyStatus of voice 4 when set
// Both key-on wraps append the library's return value here, in call order. It tells a voice that
// really started (0 or more) from a request the library refused (-1), which the recorded call text
// can't show.
std::vector<int16_t> g_key_on_results;

// A library bank id as the layer's slot that holds it.
std::string Bank(int16_t id) {
    // A key-on against an emptied slot passes -1 and is recorded as "none".
    if (id < 0) return "none";
    // Library ids depend on the order in which banks were opened, so expectations name the slot
    // instead. The lookup reads the record at the time of the call, so a bank must still be in its
    // slot when its call is recorded.
    for (int slot = 0; slot < SOUND_BANK_SLOTS; ++slot)
        if (SoundRecord.bank_ids[slot] == id) return Format("slot%d", slot);
    // An id that no slot holds keeps its raw number, so a stale id shows up in a failed comparison
    // instead of passing for a slot.
    return Format("id%d", id);
}

} // namespace

extern "C" {
// The linker's symbol wrapping sends calls of SsUtKeyOn to the __wrap_ function and binds the
// __real_ name to the library's own. Both names must stay unmangled, hence the extern "C" block,
// and each signature must match the real one.
int16_t __real_SsUtKeyOn(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
int16_t __wrap_SsUtKeyOn(int16_t bank, int16_t program, int16_t tone, int16_t note, int16_t fine, int16_t left,
                         int16_t right) {
    // The text is stored before the real call is made, so g_calls keeps the order in which calls
    // were entered, even where one recorded function calls another. Left and right come last,
    // which the mono test relies on when it parses them.
    g_calls.push_back(Format("SsUtKeyOn(%s, %d, %d, %d, %d, %d, %d)", Bank(bank).c_str(), program, tone, note, fine,
                             left, right));
    g_key_on_results.push_back(__real_SsUtKeyOn(bank, program, tone, note, fine, left, right));
    return g_key_on_results.back();
}
int16_t __real_SsUtKeyOnV(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
int16_t __wrap_SsUtKeyOnV(int16_t voice, int16_t bank, int16_t program, int16_t tone, int16_t note, int16_t fine,
                          int16_t left, int16_t right) {
    g_calls.push_back(Format("SsUtKeyOnV(%d, %s, %d, %d, %d, %d, %d, %d)", voice, Bank(bank).c_str(), program, tone,
                             note, fine, left, right));
    g_key_on_results.push_back(__real_SsUtKeyOnV(voice, bank, program, tone, note, fine, left, right));
    return g_key_on_results.back();
}
int16_t __real_SsUtKeyOffV(int16_t);
int16_t __wrap_SsUtKeyOffV(int16_t voice) {
    g_calls.push_back(Format("SsUtKeyOffV(%d)", voice));
    return __real_SsUtKeyOffV(voice);
}
int16_t __real_SsUtSetVVol(int16_t, int16_t, int16_t);
int16_t __wrap_SsUtSetVVol(int16_t voice, int16_t left, int16_t right) {
    g_calls.push_back(Format("SsUtSetVVol(%d, %d, %d)", voice, left, right));
    return __real_SsUtSetVVol(voice, left, right);
}
int16_t __real_SsUtChangePitch(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
int16_t __wrap_SsUtChangePitch(int16_t voice, int16_t bank, int16_t program, int16_t old_note, int16_t old_fine,
                               int16_t note, int16_t fine) {
    g_calls.push_back(Format("SsUtChangePitch(%d, %s, %d, %d, %d, %d, %d)", voice, Bank(bank).c_str(), program,
                             old_note, old_fine, note, fine));
    return __real_SsUtChangePitch(voice, bank, program, old_note, old_fine, note, fine);
}
int32_t __real_SpuGetKeyStatus(uint32_t);
int32_t __wrap_SpuGetKeyStatus(uint32_t voices) {
    // Just the exact mask of voice 4 is overridden. A query for another voice, or for several at
    // once, still gets the hardware's answer.
    if (voices == (1u << 4) && g_key_status) return *g_key_status;
    return __real_SpuGetKeyStatus(voices);
}
void __real_SsVabClose(int16_t);
void __wrap_SsVabClose(int16_t id) {
    // The name has to be taken before the real close. The expected "SsVabClose(slot2)" also shows
    // that the layer clears its slot entry after this call, since otherwise the id would print as
    // a bare number.
    g_calls.push_back(Format("SsVabClose(%s)", Bank(id).c_str()));
    __real_SsVabClose(id);
}
int32_t __real_CdMix(const CdlATV *);
int32_t __wrap_CdMix(const CdlATV *v) {
    // The # flag gives no 0x prefix to a zero, so a stereo mix reads "CdMix(0x80, 0, 0, 0x80)" in
    // the expectations.
    g_calls.push_back(Format("CdMix(%#x, %#x, %#x, %#x)", v->val0, v->val1, v->val2, v->val3));
    return __real_CdMix(v);
}
void __real_cd_music_fade(int32_t, int32_t);
// The music functions belong to the game, not the library. Recording them in the same list lets a
// test check their order against the voice calls.
void __wrap_cd_music_fade(int32_t level, int32_t frames) {
    g_calls.push_back(Format("cd_music_fade(%d, %d)", level, frames));
    __real_cd_music_fade(level, frames);
}
void __real_cd_music_stop(void);
void __wrap_cd_music_stop(void) {
    g_calls.push_back("cd_music_stop");
    __real_cd_music_stop();
}
void __real_cd_music_pause_toggle(void);
void __wrap_cd_music_pause_toggle(void) {
    g_calls.push_back("cd_music_pause_toggle");
    __real_cd_music_pause_toggle();
}
}

namespace {

using kvvab::Program;
using kvvab::Tone;

// This matches the layer's numbering, in which each of the first two effect banks covers 30
// effects: 29 is the last of slot 0, 30 the first of slot 1 and 60 the first of slot 7.
constexpr int kEffects = 30;

// A bank of 30 programs of two tones each, looping a short waveform.
kvvab::Bank EffectBank() {
    kvvab::Bank b;
    Tone t;
    // The two tones are why each effect or phrase is expected as two key-ons, tone 0 and tone 1.
    // With the same tone twice, both carry equal values.
    b.programs.assign(kEffects, Program{127, 64, {t, t}, -1});
    b.waveforms = {kvvab::LoopingWave(2, 3)};
    return b;
}

// The headers of the open banks by slot (the library reads them in place).
std::vector<uint8_t> g_headers[SOUND_BANK_SLOTS];
// Kept in step with the headers, so both halves of a slot's bank outlive the LoadBank call.
std::vector<uint8_t> g_bodies[SOUND_BANK_SLOTS];
// Each slot has a sound memory address of its own, so banks loaded together don't overwrite each
// other as long as a body fits its gap. The gaps are 0x8000 bytes, except the first, which is
// 0x8000 - 0x1010 = 28656 bytes.
constexpr int32_t kAddresses[SOUND_BANK_SLOTS] = {0x1010, 0x8000, 0x10000, 0x18000,
                                                  0x20000, 0x28000, 0x30000, 0x38000};

void LoadBank(int32_t slot, const kvvab::Bank &b = EffectBank()) {
    g_headers[slot] = kvvab::Header(b);
    g_bodies[slot] = kvvab::Body(b);
    // The two file numbers that may follow the sizes are left out here. The last test fills them
    // in to check how they appear in the error message.
    const VabFiles files = {g_headers[slot].data(), g_bodies[slot].data(), (uint32_t)g_headers[slot].size(),
                            (uint32_t)g_bodies[slot].size()};
    load_vab(&files, kAddresses[slot], slot);
}

// Puts the layer in the state of a one-player race at 60 Hz with its effect and voice banks open,
// and with both records empty, so a test sees just the calls it causes itself.
class SoundLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside StartSound would only leave that helper. The macro makes SetUp
        // return too, before banks are loaded into a library that isn't running.
        ASSERT_NO_FATAL_FAILURE(kvsound::StartSound());
        // The start cues do nothing while this is 0, so the cue tests need it set.
        race_phase = 1;
        video_60hz = 1;
        // Holds the marks of start cues already given. Left over from an earlier test, they would
        // suppress the cues that play once per race.
        RaceVoiceFlags = 0;
        g_key_status.reset();
        // A race's banks: effect banks 1 and 2 and the voices, then the race
        // set-up (which closes effect bank 3), then effect bank 3.
        LoadBank(BANK_EFFECTS_1);
        // In the expected strings these banks are slot0 and slot1, the voices are slot4 and the
        // third effect bank is slot7.
        LoadBank(BANK_EFFECTS_2);
        LoadBank(BANK_VOICES);
        sound_race_setup();
        LoadBank(BANK_EFFECTS_3);
        // Loading and the set-up have made calls of their own, so both lists are emptied last.
        g_calls.clear();
        g_key_on_results.clear();
    }
    void TearDown() override {
        kvsound::CloseBanks();
        g_key_status.reset();
    }

    // The flag must be set before the set-up, which reads it to choose the voices: loop 0 moves
    // from voice 11 to 14, and loop 1 becomes active on 15. The set-up also resets levels and
    // closes slot 7, so a test sets its levels after this call and has no third effect bank.
    static void TwoPlayers() {
        SoundRecord.two_player = 1;
        sound_race_setup();
        g_calls.clear();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) sound_frame();
    }
};

// ---- tables ----------------------------------------------------------------------------------------------------

TEST(SoundTables, PanLawHasTheGameValuesAndTheConstantPowerForm) {
    // Fixed samples from both ends and the middle. They pin the table itself, so an error shared
    // by the table and the formula below would still show.
    const struct {
        int pan, gain;
    } known[] = {{0, 0},       {1, 204},     {2, 408},     {3, 612},     {4, 816},     {5, 1020},
                 {6, 1224},    {7, 1427},    {63, 11584},  {64, 11584},  {120, 16320}, {121, 16337},
                 {122, 16351}, {123, 16362}, {124, 16371}, {125, 16377}, {126, 16381}, {127, 16383}};
    for (const auto &k : known) EXPECT_EQ(pan_law_gain[k.pan], k.gain) << "pan " << k.pan;
    const double pi = 3.14159265358979323846;
    for (int p = 0; p < PAN_LAW_STEPS; ++p) {
        // The right side uses the gain at the pan and the left side the gain at 127 - pan. For p
        // up to 63 these are the sine and cosine of one angle, so their squares add up to the same
        // power at each pan. At 63 and 64 both are 16383 x 0.7071.
        const double g = p <= 63 ? 16383 * sin(p * pi / 252) : 16383 * cos((127 - p) * pi / 252);
        // The cast cuts off the fraction as the table does. At pan 63 the formula gives 11584.53
        // and the table holds 11584, so rounding would fail here.
        EXPECT_EQ(pan_law_gain[p], (int)g) << "pan " << p;
    }
}

TEST(SoundTables, PhraseListsSpotValues) {
    // A mix of one-program, two-program and empty phrases from both tables. Phrase 4, for
    // instance, is programs 5 and 6 in table 0 but just 5 in table 1.
    const struct {
        int table, phrase;
        std::vector<int> programs; // empty: no phrase
    } spots[] = {
        {0, 0, {1}},      {0, 4, {5, 6}},   {0, 8, {7, 11}},  {0, 15, {18, 19}}, {0, 16, {18}}, {0, 17, {21}},
        {0, 20, {24}},    {0, 21, {}},      {0, 22, {}},      {0, 24, {6}},      {1, 4, {5}},   {1, 5, {9, 10}},
        {1, 8, {6, 10}},  {1, 10, {}},      {1, 14, {}},      {1, 15, {12}},     {1, 17, {}},   {1, 21, {15}},
        {1, 22, {16}},    {1, 23, {5}},     {1, 24, {}},
    };
    for (const auto &s : spots) {
        std::vector<int> got;
        // A list ends at its first negative entry or at the full length, so a full list needs no
        // end mark. The length is tested first to keep the index inside the array.
        for (int k = 0; k < PHRASE_LIST_LENGTH && phrase_lists[s.table][s.phrase][k] >= 0; ++k)
            got.push_back(phrase_lists[s.table][s.phrase][k]);
        EXPECT_EQ(got, s.programs) << "table " << s.table << " phrase " << s.phrase;
    }
}

// ---- effects ---------------------------------------------------------------------------------------------------

TEST_F(SoundLayer, EffectsPickBankProgramAndLevels) {
    // The play member is a plain function pointer, so the lambdas can't capture anything and each
    // case has to spell out its arguments. An empty keyed list means that no recorded call may be
    // made at all.
    struct Case {
        const char *name;
        void (*play)();
        int effect_option, mono;
        std::vector<std::string> keyed;
    };
    // A side is level x gain / 16129, held to 128: 127 x 11584 / 16129 = 91 at pan 64. The effect
    // option then scales it by 16ths, so option 8 gives 45, and mono averages the sides, so 0 and
    // 128 become 64. Offsets count from effect 60: -31 is effect 29, slot 0. Pair n takes voices
    // 2n and 2n + 1, so pair 12 would be voice 24, past the last; -1 leaves the choice to the
    // library. Pitch counts in 128ths: fine 60 + 68 = 128 carries to note 61, fine 0.
    const Case cases[] = {
        {"play_se(35)", [] { play_se(35); }, 16, 0,
         {"SsUtKeyOn(slot1, 5, 0, 60, 60, 91, 91)", "SsUtKeyOn(slot1, 5, 1, 60, 60, 91, 91)"}},
        {"play_se(29)", [] { play_se(29); }, 16, 0,
         {"SsUtKeyOn(slot0, 29, 0, 60, 60, 91, 91)", "SsUtKeyOn(slot0, 29, 1, 60, 60, 91, 91)"}},
        {"play_se(60)", [] { play_se(60); }, 16, 0,
         {"SsUtKeyOn(slot7, 0, 0, 60, 60, 91, 91)", "SsUtKeyOn(slot7, 0, 1, 60, 60, 91, 91)"}},
        {"play_se_offset(-1)", [] { play_se_offset(-1); }, 16, 0,
         {"SsUtKeyOn(slot1, 29, 0, 60, 60, 91, 91)", "SsUtKeyOn(slot1, 29, 1, 60, 60, 91, 91)"}},
        {"play_se_offset(-31)", [] { play_se_offset(-31); }, 16, 0,
         {"SsUtKeyOn(slot0, 29, 0, 60, 60, 91, 91)", "SsUtKeyOn(slot0, 29, 1, 60, 60, 91, 91)"}},
        {"play_se_offset(2)", [] { play_se_offset(2); }, 16, 0,
         {"SsUtKeyOn(slot7, 2, 0, 60, 60, 91, 91)", "SsUtKeyOn(slot7, 2, 1, 60, 60, 91, 91)"}},
        // 127 x 16383 / 16129 = 129, held to the full 128, on the right;
        // nothing on the left.
        {"pan 127", [] { play_se_pan(3, 127, 127, -1); }, 16, 0,
         {"SsUtKeyOn(slot0, 3, 0, 60, 60, 0, 128)", "SsUtKeyOn(slot0, 3, 1, 60, 60, 0, 128)"}},
        {"pan 64", [] { play_se_pan(3, 127, 64, -1); }, 16, 0,
         {"SsUtKeyOn(slot0, 3, 0, 60, 60, 91, 91)", "SsUtKeyOn(slot0, 3, 1, 60, 60, 91, 91)"}},
        // 64 x 16383 / 16129 = 65.
        {"pan 0, level 64", [] { play_se_pan(40, 64, 0, -1); }, 16, 0,
         {"SsUtKeyOn(slot1, 10, 0, 60, 60, 65, 0)", "SsUtKeyOn(slot1, 10, 1, 60, 60, 65, 0)"}},
        // Only the pan's low 7 bits count: 255 is 127.
        {"pan 255", [] { play_se_pan(3, 127, 255, -1); }, 16, 0,
         {"SsUtKeyOn(slot0, 3, 0, 60, 60, 0, 128)", "SsUtKeyOn(slot0, 3, 1, 60, 60, 0, 128)"}},
        {"pair 2", [] { play_se_pan(3, 127, 64, 2); }, 16, 0,
         {"SsUtKeyOnV(4, slot0, 3, 0, 60, 60, 91, 91)", "SsUtKeyOnV(5, slot0, 3, 1, 60, 60, 91, 91)"}},
        {"option 8 halves", [] { play_se(1); }, 8, 0,
         {"SsUtKeyOn(slot0, 1, 0, 60, 60, 45, 45)", "SsUtKeyOn(slot0, 1, 1, 60, 60, 45, 45)"}},
        {"option 8, pan 127", [] { play_se_pan(3, 127, 127, -1); }, 8, 0,
         {"SsUtKeyOn(slot0, 3, 0, 60, 60, 0, 64)", "SsUtKeyOn(slot0, 3, 1, 60, 60, 0, 64)"}},
        {"option 0", [] { play_se(1); }, 0, 0,
         {"SsUtKeyOn(slot0, 1, 0, 60, 60, 0, 0)", "SsUtKeyOn(slot0, 1, 1, 60, 60, 0, 0)"}},
        {"mono, pan 127", [] { play_se_pan(3, 127, 127, -1); }, 16, 1,
         {"SsUtKeyOn(slot0, 3, 0, 60, 60, 64, 64)", "SsUtKeyOn(slot0, 3, 1, 60, 60, 64, 64)"}},
        // Damaged option bytes: the volume is held to 16, any positive mono
        // value is mono, a negative one stereo.
        {"option 200", [] { play_se(1); }, 200, 0,
         {"SsUtKeyOn(slot0, 1, 0, 60, 60, 91, 91)", "SsUtKeyOn(slot0, 1, 1, 60, 60, 91, 91)"}},
        {"mono 7", [] { play_se_pan(3, 127, 127, -1); }, 16, 7,
         {"SsUtKeyOn(slot0, 3, 0, 60, 60, 64, 64)", "SsUtKeyOn(slot0, 3, 1, 60, 60, 64, 64)"}},
        {"mono -1", [] { play_se_pan(3, 127, 127, -1); }, 16, -1,
         {"SsUtKeyOn(slot0, 3, 0, 60, 60, 0, 128)", "SsUtKeyOn(slot0, 3, 1, 60, 60, 0, 128)"}},
        {"level 500 held to 127", [] { play_se_pan(3, 500, 64, -1); }, 16, 0,
         {"SsUtKeyOn(slot0, 3, 0, 60, 60, 91, 91)", "SsUtKeyOn(slot0, 3, 1, 60, 60, 91, 91)"}},
        // A pitch offset in 128ths of a semitone from note 60, fine 60.
        {"pitch + 128", [] { play_se_pitch(35, 128); }, 16, 0,
         {"SsUtKeyOn(slot1, 5, 0, 61, 60, 91, 91)", "SsUtKeyOn(slot1, 5, 1, 61, 60, 91, 91)"}},
        {"pitch + 68 carries into the note", [] { play_se_pitch(35, 68); }, 16, 0,
         {"SsUtKeyOn(slot1, 5, 0, 61, 0, 91, 91)", "SsUtKeyOn(slot1, 5, 1, 61, 0, 91, 91)"}},
        {"pitch - 61 borrows from it", [] { play_se_pitch(2, -61); }, 16, 0,
         {"SsUtKeyOn(slot0, 2, 0, 59, 127, 91, 91)", "SsUtKeyOn(slot0, 2, 1, 59, 127, 91, 91)"}},
        {"pitch - 1536, an octave down", [] { play_se_pitch(61, -1536); }, 8, 0,
         {"SsUtKeyOn(slot7, 1, 0, 48, 60, 45, 45)", "SsUtKeyOn(slot7, 1, 1, 48, 60, 45, 45)"}},
        {"pitch held to the lowest note", [] { play_se_pitch(2, INT32_MIN); }, 16, 0,
         {"SsUtKeyOn(slot0, 2, 0, 0, 0, 91, 91)", "SsUtKeyOn(slot0, 2, 1, 0, 0, 91, 91)"}},
        {"pitch held to the highest note", [] { play_se_pitch(2, INT32_MAX); }, 16, 0,
         {"SsUtKeyOn(slot0, 2, 0, 127, 127, 91, 91)", "SsUtKeyOn(slot0, 2, 1, 127, 127, 91, 91)"}},
        {"pitch of an effect outside the banks", [] { play_se_pitch(-1, 128); }, 16, 0, {}},
        // Effects outside the banks play nothing.
        {"play_se(-1)", [] { play_se(-1); }, 16, 0, {}},
        {"play_se_offset(-61)", [] { play_se_offset(-61); }, 16, 0, {}},
        {"play_se(188)", [] { play_se(188); }, 16, 0, {}},
        {"pair 12", [] { play_se_pan(3, 127, 64, 12); }, 16, 0, {}},
        {"pair -2", [] { play_se_pan(3, 127, 64, -2); }, 16, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The casts keep the damaged values of the cases: 200 fits the unsigned byte, and -1 stays
        // negative in the signed 16-bit field.
        game_options.effect_volume = (uint8_t)c.effect_option;
        game_options.mono = (int16_t)c.mono;
        g_calls.clear();
        c.play();
        // The whole record is compared, not a filtered part, so an extra call of any wrapped
        // function fails the case too.
        EXPECT_EQ(g_calls, c.keyed);
    }
}

TEST_F(SoundLayer, EffectsFollowTheEffectLevel) {
    // The level goes to 64 of 128, which turns 91 into 45. The effect must be played before the
    // next sound_frame, which would put the level back to 128.
    sound_fade(64, 1); // at once, no stop
    play_se(1);
    // The bracket in the filter text keeps SsUtKeyOnV out, and filtering leaves aside the music
    // fade that sound_fade has also recorded.
    EXPECT_EQ(Calls("SsUtKeyOn("),
              (std::vector<std::string>{"SsUtKeyOn(slot0, 1, 0, 60, 60, 45, 45)",
                                        "SsUtKeyOn(slot0, 1, 1, 60, 60, 45, 45)"}));
}

TEST_F(SoundLayer, AnEmptyBankSlotPlaysNothing) {
    // This call from the test passes through the wrap as well, so the record is cleared below
    // before the effects are played.
    SsVabClose(SoundRecord.bank_ids[BANK_EFFECTS_1]);
    SoundRecord.bank_ids[BANK_EFFECTS_1] = -1;
    g_calls.clear();
    play_se(1);
    play_se_pan(2, 127, 64, 1);
    // The layer doesn't check for an empty slot itself: two effects of two tones still give four
    // calls. It is the library that refuses the bank id -1.
    EXPECT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_key_on_results, (std::vector<int16_t>{-1, -1, -1, -1}));
    // A refused key-on must not leave a voice marked as keyed, neither one the library picks nor
    // voices 2 and 3, which pair 1 asks for.
    for (int voice = 0; voice < SS_VOICES; ++voice) EXPECT_EQ(kvsnd::Record(voice).key_state, 0) << "voice " << voice;
}

// ---- fades, stop, pause ----------------------------------------------------------------------------------------

TEST_F(SoundLayer, AFadeToZeroStepsInFixedPointAndEndsInAStop) {
    sound_fade(0, 60);
    // The music gets its whole fade in one call at the start, while the effect level is stepped by
    // the layer in sound_frame.
    EXPECT_EQ(g_calls, std::vector<std::string>{"cd_music_fade(0, 60)"});
    std::vector<int> levels;
    for (int step = 1; step <= 60; ++step) {
        sound_frame();
        levels.push_back(SoundRecord.effect_level);
        // The level may be almost down, but the stop must not come within the 60 steps, or the
        // last part of the fade would be cut.
        ASSERT_EQ(SoundRecord.silenced, 0) << "step " << step;
    }
    EXPECT_EQ(levels[0], 126);
    // The exact step is 128 / 60 = 2.133, and the stored one is slightly smaller because its
    // fraction is cut. After 30 steps the drop is just short of 64, so 65 remains instead of 64.
    EXPECT_EQ(levels[29], 65);
    EXPECT_EQ(levels[58], 3);
    // The same loss leaves 1 after the last step, so the level alone doesn't reach 0. Silence
    // depends on the stop in the next frame.
    EXPECT_EQ(levels[59], 1);
    EXPECT_TRUE(Calls("cd_music_stop").empty());
    sound_frame(); // the step has reached the length: all sound stops
    EXPECT_EQ(SoundRecord.silenced, 1);
    EXPECT_EQ(SoundRecord.fade_length, 0);
    EXPECT_EQ(Calls("cd_music_stop").size(), 1u);
    // The stop also switches off the positional car sounds, which the race start enables again.
    EXPECT_EQ(SoundRecord.car_sounds.enabled, 0);
    sound_frame();
    EXPECT_EQ(SoundRecord.silenced, 1); // until the next set-up or resume
}

TEST_F(SoundLayer, ShortFadesActAtOnce) {
    // A length of 1 or 0 runs no steps: the level is set inside the call. Here the target isn't 0,
    // so nothing is silenced.
    sound_fade(64, 1);
    EXPECT_EQ(SoundRecord.effect_level, 64);
    EXPECT_EQ(SoundRecord.silenced, 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"cd_music_fade(64, 1)"});
    sound_frame(); // no fade runs: full level again
    EXPECT_EQ(SoundRecord.effect_level, 128);
    EXPECT_EQ(SoundRecord.silenced, 0);

    g_calls.clear();
    sound_fade(0, 0);
    EXPECT_EQ(SoundRecord.effect_level, 0);
    EXPECT_EQ(SoundRecord.silenced, 1);
    // With target 0 the stop also happens inside the call: the scene voice is keyed off and the
    // music stopped before the fade is passed on to the music.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"SsUtKeyOffV(6)", "cd_music_stop", "cd_music_fade(0, 0)"}));
}

TEST_F(SoundLayer, EveryFadeEndsInAStopWhateverItsTarget) {
    sound_fade(100, 4);
    Frames(4);
    // From 128 to 100 in 4 steps is exactly 7 a step, so no fraction is lost and the target is
    // reached in full.
    EXPECT_EQ(SoundRecord.effect_level, 100);
    EXPECT_EQ(SoundRecord.silenced, 0);
    sound_frame();
    // The stop depends on the fade's length running out, not on the level. A caller that fades to
    // 100 therefore gets silence one frame after reaching it.
    EXPECT_EQ(SoundRecord.silenced, 1);
}

TEST_F(SoundLayer, PauseAndResume) {
    // Pitch 7680 is 60 x 128, note 60 with fine 0.
    sound_scene_loop(6, 7680, 100, 64);
    set_pitch_loop_slot(1, 60 << 7, 100, 0);
    common_record.engine_files[2] = -1; // no computer cars' engines: channel 0 alone starts
    snd_engine_start();
    // Voices 6 and 12 are keyed on in this frame. Without it the pause would have nothing to
    // silence.
    sound_frame();
    sound_pause_all();
    EXPECT_EQ(SoundRecord.silenced, 1);
    // Muting adds a flag and leaves the active one alone, so the resume can bring back just the
    // engines that were running.
    EXPECT_EQ(SoundRecord.channels[0].flags, ENGINE_CHANNEL_ACTIVE | ENGINE_CHANNEL_MUTED);
    // Idle channels are muted too.
    for (int ch = 1; ch < ENGINE_CHANNELS; ++ch) EXPECT_EQ(SoundRecord.channels[ch].flags, ENGINE_CHANNEL_MUTED);
    // Only the last record is kept, which drops the calls of the start-up frame and shows that the
    // music toggle is the final thing the pause does.
    g_calls.erase(g_calls.begin(), g_calls.end() - 1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"cd_music_pause_toggle"});
    sound_frame(); // silenced: the scene sound keys off, the tyre goes to volume 0
    EXPECT_EQ(Calls("SsUtKeyOffV"), std::vector<std::string>{"SsUtKeyOffV(6)"});
    // The two kinds of sound pause differently: the scene voice is released and has to be keyed on
    // again later, while the tyre voice stays keyed at volume 0.
    EXPECT_EQ(Calls("SsUtSetVVol"), std::vector<std::string>{"SsUtSetVVol(12, 0, 0)"});
    sound_resume_all();
    EXPECT_EQ(SoundRecord.silenced, 0);
    EXPECT_EQ(SoundRecord.channels[0].flags, ENGINE_CHANNEL_ACTIVE);
    // Pause and resume make the same toggle call, so the two must stay paired for the music to end
    // up playing. The count is one from each.
    EXPECT_EQ(Calls("cd_music_pause_toggle").size(), 2u);
    g_calls.clear();
    sound_frame(); // the scene sound comes back
    // 100 x 11584 / 16129 = 71 each side.
    EXPECT_EQ(Calls("SsUtKeyOnV"), std::vector<std::string>{"SsUtKeyOnV(6, slot1, 6, 0, 60, 0, 71, 71)"});
}

TEST_F(SoundLayer, AllOffStopsEverythingAndTheCourseMaskBit) {
    sound_race_start_engines();
    EXPECT_EQ(mask_mode, 1);
    sound_all_off();
    EXPECT_EQ(mask_mode, 0);
    EXPECT_EQ(SoundRecord.silenced, 1);
    // Unlike a pause, this clears the active flag as well, so a resume has no engine to bring
    // back.
    EXPECT_EQ(SoundRecord.channels[0].flags, 0); // keyed off
}

// ---- start cues and phrases ------------------------------------------------------------------------------------

// Runs the start sequence's frames 0..400 and notes each frame that queued a
// program or set the fade timer.
std::string CueRun() {
    std::string out;
    for (int frame = 0; frame <= 400; ++frame) {
        // A cue is recognised by the growth of the queue. That works because sound_frame isn't run
        // here, so nothing is taken out; the six programs of a run fit into the seven places.
        const int32_t length = SoundRecord.phrases.length;
        // Reset in each frame so that a 30 found below was set by this frame's cue.
        screen_fade = 0;
        play_start_cues(frame);
        if (SoundRecord.phrases.length != length)
            out += Format("%d:%d ", frame, SoundRecord.phrases.entries[SoundRecord.phrases.length - 1]);
        if (screen_fade == 30) out += Format("%d:fade ", frame);
    }
    return out;
}

TEST_F(SoundLayer, StartCuesByFrameAtBothRates) {
    // Table 0: phrases 0, 1, 2, 3, 23, 24 are programs 1, 2, 3, 4, 5, 6.
    video_60hz = 1;
    // The voice cues fall at 1 + seconds x frame rate: 2 seconds are frame 121 at 60 Hz and 101 at
    // 50 Hz, and 4.5 seconds are 271 and 226. The fade frame, 230 or 195, doesn't follow that rule
    // and is checked as its own value.
    EXPECT_EQ(CueRun(), "121:1 151:2 181:3 211:4 230:fade 271:5 331:6 ");
    // Six cues leave five marks, because the third one keeps none.
    EXPECT_EQ(RaceVoiceFlags, 0x1Fu);
    sound_race_setup(); // the queue idle again
    // The marks are cleared by hand, or the once-per-race cues would stay away from the second
    // run.
    RaceVoiceFlags = 0;
    video_60hz = 0;
    EXPECT_EQ(CueRun(), "101:1 126:2 151:3 176:4 195:fade 226:5 276:6 ");
}

TEST_F(SoundLayer, StartCuesOncePerRaceExceptTheThirdAndNothingWhileIdle) {
    video_60hz = 1;
    play_start_cues(121);
    play_start_cues(181);
    EXPECT_EQ(SoundRecord.phrases.length, 2);
    play_start_cues(121); // once per race
    EXPECT_EQ(SoundRecord.phrases.length, 2);
    // Frame 181 has no mark to hold it back, so calling it twice queues its program twice. The
    // caller must pass that frame once for it to be heard once.
    play_start_cues(181); // every time
    EXPECT_EQ(SoundRecord.phrases.length, 3);
    EXPECT_EQ(RaceVoiceFlags, 0x01u);
    // The idle check covers all three kinds of cue: one with a mark still free, the unmarked one
    // and the screen fade.
    race_phase = 0;
    screen_fade = 0;
    for (int frame : {151, 181, 230}) play_start_cues(frame);
    EXPECT_EQ(SoundRecord.phrases.length, 3);
    EXPECT_EQ(screen_fade, 0);
    EXPECT_EQ(RaceVoiceFlags, 0x01u);
}

TEST_F(SoundLayer, QueuedPhrasesWaitForVoiceFour) {
    // Status 0 reports voice 4 as off, which lets the queue move on. The pair of voices 4 and 5 is
    // judged by voice 4 alone.
    g_key_status = 0;
    ASSERT_EQ(sound_voice_queue(9, 0), 0); // program 12
    sound_frame();
    // Phrases come from the voice bank in slot 4, on fixed voices, at note 60 with fine 0 and
    // volume 80 a side. The effects use fine 60 and the pan law instead.
    EXPECT_EQ(Calls("SsUtKeyOnV"), (std::vector<std::string>{"SsUtKeyOnV(4, slot4, 12, 0, 60, 0, 80, 80)",
                                                             "SsUtKeyOnV(5, slot4, 12, 1, 60, 0, 80, 80)"}));
    g_key_status = 1; // phrase 9 sounds
    ASSERT_EQ(sound_voice_queue(10, 0), 0); // program 13
    ASSERT_EQ(sound_voice_queue(11, 0), 0); // program 14
    g_calls.clear();
    // Several frames show that waiting neither drops an entry nor times out.
    Frames(3);
    EXPECT_TRUE(Calls("SsUtKeyOnV").empty());
    g_key_status = 0;
    sound_frame();
    EXPECT_EQ(Calls("SsUtKeyOnV"), (std::vector<std::string>{"SsUtKeyOnV(4, slot4, 13, 0, 60, 0, 80, 80)",
                                                             "SsUtKeyOnV(5, slot4, 13, 1, 60, 0, 80, 80)"}));
    g_key_status = 1;
    g_calls.clear();
    sound_frame();
    EXPECT_TRUE(Calls("SsUtKeyOnV").empty());
    // Only status 1 holds the queue back, so the next phrase may start while the release of the
    // last one is still fading.
    g_key_status = 2; // released: no longer keyed on with volume
    sound_frame();
    EXPECT_EQ(Calls("SsUtKeyOnV").size(), 2u);
    EXPECT_EQ(Calls("SsUtKeyOnV")[0], "SsUtKeyOnV(4, slot4, 14, 0, 60, 0, 80, 80)");
    // The queue stays active after its last program has been keyed on and needs one more frame to
    // read the end mark.
    EXPECT_EQ(SoundRecord.phrases.active, 1);
    sound_frame(); // the end mark
    EXPECT_EQ(SoundRecord.phrases.active, 0);
}

TEST_F(SoundLayer, ARestartPhraseCutsInAtOnce) {
    g_key_status = 1;
    ASSERT_EQ(sound_voice_queue(9, 0), 0);
    ASSERT_EQ(sound_voice_queue(10, 0), 0);
    // With voice 4 reported as busy, the normal queue waits, so the key-on below can only come
    // from the restart.
    sound_frame();
    EXPECT_TRUE(Calls("SsUtKeyOnV").empty());
    ASSERT_EQ(sound_voice_queue(5, 1), 0); // programs 10 and 11, replacing the queue
    sound_frame();
    // The first entry of a restart skips the wait: voice 4 still reports status 1, yet it is keyed
    // on.
    EXPECT_EQ(Calls("SsUtKeyOnV"), (std::vector<std::string>{"SsUtKeyOnV(4, slot4, 10, 0, 60, 0, 80, 80)",
                                                             "SsUtKeyOnV(5, slot4, 10, 1, 60, 0, 80, 80)"}));
    g_calls.clear();
    sound_frame(); // its second entry waits for voice 4
    EXPECT_TRUE(Calls("SsUtKeyOnV").empty());
    g_key_status = 0;
    sound_frame();
    EXPECT_EQ(Calls("SsUtKeyOnV")[0], "SsUtKeyOnV(4, slot4, 11, 0, 60, 0, 80, 80)");
    sound_frame();
    EXPECT_EQ(SoundRecord.phrases.active, 0); // 9 and 10 were replaced
}

TEST_F(SoundLayer, TheQueueHoldsSevenEntriesAndOnlyPhrasesThatExist) {
    g_key_status = 1;
    EXPECT_EQ(sound_voice_queue(5, 0), 0); // 2
    EXPECT_EQ(sound_voice_queue(6, 0), 0); // 4
    EXPECT_EQ(sound_voice_queue(7, 0), 0); // 6
    // A phrase is queued whole or not at all. Two more programs would make 8, so it is refused
    // with -1 and the queue stays as it was; the one-program phrase after it still fits.
    EXPECT_EQ(sound_voice_queue(8, 0), -1); // 8 would not fit
    EXPECT_EQ(sound_voice_queue(0, 0), 0); // 7
    EXPECT_EQ(sound_voice_queue(0, 0), -1);
    EXPECT_EQ(SoundRecord.phrases.length, 7);
    // The array has one place beyond the seven entries, so even a full queue ends in a mark.
    EXPECT_EQ(SoundRecord.phrases.entries[7], -1);
    // Asking for a restart doesn't help a phrase that isn't there. 21 and 22 are empty in table 0,
    // and the others lie outside the table.
    for (int phrase : {-1, 21, 22, 25, 1000}) EXPECT_EQ(sound_voice_queue(phrase, 1), -1) << phrase;
    // The selector picks the table: phrase 10 is empty in table 1, while 21 there is program 15.
    SoundRecord.phrases.selector = 1;
    EXPECT_EQ(sound_voice_queue(10, 1), -1);
    EXPECT_EQ(sound_voice_queue(21, 1), 0);
    EXPECT_EQ(SoundRecord.phrases.entries[0], 15);
    SoundRecord.phrases.selector = 9; // not a table: table 0
    EXPECT_EQ(sound_voice_queue(10, 1), 0);
    // Phrase 10 of table 0 is program 13, which shows where the bad selector led.
    EXPECT_EQ(SoundRecord.phrases.entries[0], 13);
}

TEST_F(SoundLayer, PhraseVolumeFollowsTheEffectOptionOnly) {
    g_key_status = 0;
    for (int option : {8, 0}) {
        game_options.effect_volume = (uint8_t)option;
        sound_fade(32, 1); // the effect level does not apply
        g_calls.clear();
        // The restart replaces what the previous option's pass left in the queue.
        ASSERT_EQ(sound_voice_queue(0, 1), 0);
        sound_frame();
        // Option 8 gives 80 x 8 / 16 = 40. Option 0 gives 0, and the voice is still keyed on, so
        // the queue runs the same way when effects are turned down.
        const int v = 80 * option / 16;
        EXPECT_EQ(Calls("SsUtKeyOnV")[0], Format("SsUtKeyOnV(4, slot4, 1, 0, 60, 0, %d, %d)", v, v)) << option;
    }
}

TEST_F(SoundLayer, TheRivalCueCoolDownCountsInGrandPrixOnly) {
    // Kind 1 counts down by one per frame and stops at 0 rather than going negative. Kinds 0 and 6
    // leave the timer as it is.
    const struct {
        int kind, timer, after;
    } cases[] = {{1, 3, 2}, {1, 0, 0}, {0, 3, 3}, {6, 3, 3}};
    for (const auto &c : cases) {
        GameModeType = (uint16_t)c.kind;
        SoundRecord.rival_cue_timer = c.timer;
        sound_frame();
        EXPECT_EQ(SoundRecord.rival_cue_timer, c.after) << c.kind << "/" << c.timer;
    }
}

// ---- looping sounds --------------------------------------------------------------------------------------------

TEST_F(SoundLayer, LoopLevelOfOneKeysTheLoopOff) {
    set_loop_level(0, 100, 50);
    sound_frame();
    // The volume is written before the key-on, so the voice doesn't start with what an earlier
    // sound left there.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"SsUtSetVVol(11, 100, 50)",
                                                 "SsUtKeyOnV(11, slot1, 7, 0, 60, 0, 100, 50)"}));
    g_calls.clear();
    sound_frame(); // keyed: the volume only
    EXPECT_EQ(g_calls, std::vector<std::string>{"SsUtSetVVol(11, 100, 50)"});
    // A side at level 1 is stored as 0. With both sides at 0 the next frame releases the voice.
    set_loop_level(0, 1, 1);
    EXPECT_EQ(SoundRecord.loops[0].left, 0);
    EXPECT_EQ(SoundRecord.loops[0].right, 0);
    g_calls.clear();
    sound_frame();
    EXPECT_EQ(g_calls, std::vector<std::string>{"SsUtKeyOffV(11)"});
    g_calls.clear();
    set_loop_level(0, 1, 2); // one side still sounds
    sound_frame();
    // The loop was off, so a single audible side is enough to key it on again. The side at 1
    // arrives as 0, the other is unchanged.
    EXPECT_EQ(Calls("SsUtKeyOnV"), std::vector<std::string>{"SsUtKeyOnV(11, slot1, 7, 0, 60, 0, 0, 2)"});
}

TEST_F(SoundLayer, LoopRecordOneSoundsOnlyWithTwoPlayers) {
    // The level is accepted, but with one player the record is disabled and makes no call at all.
    set_loop_level(1, 100, 100);
    Frames(2);
    EXPECT_TRUE(g_calls.empty());
    TwoPlayers();
    // Stored while the output is still stereo, so 60 and 40 stay apart in the record and become 50
    // each when the frame sends them. The later 100 and 20 are already stored as 60 each.
    set_loop_level(0, 60, 40);
    set_loop_level(1, 100, 100);
    game_options.mono = 1; // averaged when stored, and at the frame
    set_loop_level(1, 100, 20);
    sound_frame();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"SsUtSetVVol(14, 50, 50)",
                                                 "SsUtKeyOnV(14, slot1, 7, 0, 60, 0, 50, 50)",
                                                 "SsUtSetVVol(15, 60, 60)",
                                                 "SsUtKeyOnV(15, slot1, 7, 0, 60, 0, 60, 60)"}));
}

TEST_F(SoundLayer, StereoLoopSumsThePlayersAndKeepsOutOfKindFive) {
    set_stereo_loop_level(0, 100, 30);
    set_stereo_loop_level(1, 50, 20);
    sound_frame(); // one player: player 0's levels
    // The sound is one program with a voice for each of its tones, 8 and 9. Both get the same left
    // and right values, and player 1's levels are ignored.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"SsUtSetVVol(8, 100, 30)", "SsUtSetVVol(9, 100, 30)",
                                                 "SsUtKeyOnV(8, slot0, 5, 0, 60, 0, 100, 30)",
                                                 "SsUtKeyOnV(9, slot0, 5, 1, 60, 0, 100, 30)"}));
    TwoPlayers(); // the set-up stops the loop and resets the levels
    set_stereo_loop_level(0, 100, 30);
    set_stereo_loop_level(1, 50, 20);
    sound_frame();
    // The left sides add up to 150 and are held to 127; the right sides give 20 + 30 = 50.
    EXPECT_EQ(Calls("SsUtKeyOnV"), (std::vector<std::string>{"SsUtKeyOnV(8, slot0, 5, 0, 60, 0, 127, 50)",
                                                             "SsUtKeyOnV(9, slot0, 5, 1, 60, 0, 127, 50)"}));
    g_calls.clear();
    GameModeType = 5;
    sound_frame();
    // Entering kind 5 releases both voices of a loop that is already sounding, and doesn't merely
    // keep new ones from starting.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"SsUtKeyOffV(8)", "SsUtKeyOffV(9)"}));
}

TEST_F(SoundLayer, TyreSlotsFollowModeChannelAndPitch) {
    // The channel a slot takes its pan and scale from is a field of its own, because for slot 1 it
    // depends on the number of players.
    struct Case {
        const char *name;
        int mode, slot, channel_pan, channel_scale, two, tyre_channel;
        std::vector<std::string> calls;
    };
    // Mode 1: v = 110 x 127 / 128 = 109; at pan 64 each side 11584 x 109 /
    // 16129 = 78. Mode 2: v = 55, sides 39. Pan 127 and scale 64: right
    // 16383 x 109 / 16129 = 110, x 64 / 128 = 55; left 0.
    const Case cases[] = {
        {"mode 1, channel 0", 1, 0, 64, 128, 0, 0,
         {"SsUtKeyOnV(12, slot1, 0, 0, 60, 0, 0, 0)", "SsUtSetVVol(12, 78, 78)",
          "SsUtChangePitch(12, slot1, 0, 60, 0, 62, 10)"}},
        {"mode 2", 2, 0, 64, 128, 0, 0,
         {"SsUtKeyOnV(12, slot1, 0, 0, 60, 0, 0, 0)", "SsUtSetVVol(12, 39, 39)",
          "SsUtChangePitch(12, slot1, 0, 60, 0, 62, 10)"}},
        {"channel pan and volume", 1, 0, 127, 64, 0, 0,
         {"SsUtKeyOnV(12, slot1, 0, 0, 60, 0, 0, 0)", "SsUtSetVVol(12, 0, 55)",
          "SsUtChangePitch(12, slot1, 0, 60, 0, 62, 10)"}},
        // Slot 1 takes its own channel (here 2) with one player, channel 1 with two.
        {"slot 1, one player", 1, 1, 127, 64, 0, 2,
         {"SsUtKeyOnV(13, slot1, 0, 0, 60, 0, 0, 0)", "SsUtSetVVol(13, 0, 55)",
          "SsUtChangePitch(13, slot1, 0, 60, 0, 62, 10)"}},
        {"slot 1, two players", 1, 1, 127, 64, 1, 2,
         {"SsUtKeyOnV(13, slot1, 0, 0, 60, 0, 0, 0)", "SsUtSetVVol(13, 0, 55)",
          "SsUtChangePitch(13, slot1, 0, 60, 0, 62, 10)"}},
        // Modes outside 1..3 count as 0.
        {"mode 4", 4, 0, 64, 128, 0, 0, {}},
        {"mode -1", -1, 0, 64, 128, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SoundRecord.two_player = c.two;
        sound_race_setup();
        // The positional step would give slot 1 to the computer cars.
        disable_car_sounds();
        // With two players, slot 1 has to read channel 1 although its own field says 2. The test
        // values go into channel 1 alone, so reading the other one would give different volumes.
        EngineChannel &ch = SoundRecord.channels[c.two && c.slot == 1 ? 1 : c.tyre_channel];
        ch.pan = (int16_t)c.channel_pan;
        ch.scale = (int16_t)c.channel_scale;
        // Set after the set-up, so that the case's channel is the one in force when the frame
        // runs.
        SoundRecord.tyres[1].channel = c.tyre_channel;
        set_pitch_loop_slot(c.mode, 62 * 128 + 10, 127, c.slot);
        g_calls.clear();
        sound_frame();
        EXPECT_EQ(g_calls, c.calls);
        // Cleared so that a later case reading a wrong channel doesn't find fitting values left
        // behind.
        ch.pan = 0;
        ch.scale = 0;
    }
    // Mode 0 keys the voice off; the pitch and level are kept while off.
    sound_race_setup();
    SoundRecord.channels[0].scale = 128;
    set_pitch_loop_slot(3, 60 << 7, 100, 0);
    sound_frame();
    g_calls.clear();
    // With mode 0 the pitch 1234 and level 5 passed along are ignored, as the two checks below
    // show.
    set_pitch_loop_slot(0, 1234, 5, 0);
    sound_frame();
    EXPECT_EQ(g_calls, std::vector<std::string>{"SsUtKeyOffV(12)"});
    EXPECT_EQ(SoundRecord.tyres[0].pitch, 60 << 7);
    EXPECT_EQ(SoundRecord.tyres[0].level, 100);
}

TEST_F(SoundLayer, SceneSoundKeysVoiceSixAndMirrorsVoiceSeven) {
    sound_scene_loop(6, 61 * 128 + 3, 127, 64); // 91 each side
    sound_frame();
    // Both voices get volume and pitch, but only voice 6 is keyed on here. The values come first
    // so that the voice starts with them.
    EXPECT_EQ(g_calls, (std::vector<std::string>{
                           "SsUtSetVVol(6, 91, 91)", "SsUtChangePitch(6, slot1, 6, 60, 0, 61, 3)",
                           "SsUtSetVVol(7, 91, 91)", "SsUtChangePitch(7, slot1, 6, 60, 0, 61, 3)",
                           "SsUtKeyOnV(6, slot1, 6, 0, 60, 0, 91, 91)"}));
    g_calls.clear();
    // The program is the same, so the voice keeps sounding and just its values change. At pan 0
    // the left side is 127 x 16383 / 16129 = 129, held to 128.
    sound_scene_loop(6, 62 * 128, 127, 0); // left only
    sound_frame();
    EXPECT_EQ(g_calls, (std::vector<std::string>{
                           "SsUtSetVVol(6, 128, 0)", "SsUtChangePitch(6, slot1, 6, 60, 0, 62, 0)",
                           "SsUtSetVVol(7, 128, 0)", "SsUtChangePitch(7, slot1, 6, 60, 0, 62, 0)"}));
    g_calls.clear();
    sound_scene_loop(5, 62 * 128, 127, 0); // a new program is keyed on again
    sound_frame();
    EXPECT_EQ(Calls("SsUtKeyOnV"), std::vector<std::string>{"SsUtKeyOnV(6, slot1, 5, 0, 60, 0, 128, 0)"});
    g_calls.clear();
    sound_scene_loop(5, 62 * 128, 0, 0);
    // No frame has run since the call: level 0 releases the voice inside sound_scene_loop itself.
    EXPECT_EQ(g_calls, std::vector<std::string>{"SsUtKeyOffV(6)"});
    sound_scene_loop(5, 62 * 128, 100, 64);
    GameModeType = 5;
    g_calls.clear();
    sound_frame(); // kind 5: no scene sound
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(SoundLayer, WithTheMonoOptionEveryPairIsEqual) {
    game_options.mono = 1;
    // Voice 4 counts as free, so the queued phrase is keyed on and its volumes are checked with
    // the rest.
    g_key_status = 0;
    TwoPlayers();
    play_se_pan(3, 127, 127, -1);
    // The levels and pans are lopsided on purpose. Equal sides would pass even if the mono
    // averaging were skipped on some path.
    play_se_pan(33, 90, 10, 1);
    set_loop_level(0, 120, 3);
    set_loop_level(1, 0, 90);
    set_stereo_loop_level(0, 127, 0);
    set_stereo_loop_level(1, 10, 0);
    SoundRecord.channels[0].pan = 120;
    SoundRecord.channels[0].scale = 128;
    SoundRecord.channels[1].pan = 3;
    SoundRecord.channels[1].scale = 100;
    set_pitch_loop_slot(1, 60 << 7, 127, 0);
    set_pitch_loop_slot(2, 60 << 7, 90, 1);
    sound_scene_loop(6, 60 << 7, 127, 127);
    sound_voice_queue(4, 1);
    Frames(2);
    int pairs = 0;
    for (const std::string &c : g_calls) {
        int left, right;
        // Finds the start of the last two arguments, which are left and right in the volume call
        // and in both key-on calls. For records with fewer commas the positions mean nothing, but
        // those are skipped before they are used.
        const size_t last = c.rfind(", "), before = c.rfind(", ", last - 1);
        if (c.rfind("SsUtSetVVol", 0) != 0 && c.rfind("SsUtKeyOn", 0) != 0) continue;
        ASSERT_EQ(sscanf(c.c_str() + before, ", %d, %d)", &left, &right), 2) << c;
        EXPECT_EQ(left, right) << c;
        ++pairs;
    }
    // Guards against a test that passes because hardly anything was recorded.
    EXPECT_GE(pairs, 16);
}

// ---- race set-ups, banks, the voice plan ----------------------------------------------------------------------

TEST_F(SoundLayer, RaceSetUpsAndBankReleaseCloseTheirSlotsAndSetTheVoices) {
    // These four loads fill the slots that SetUp leaves empty, so all eight are occupied and each
    // close below has a bank to act on.
    LoadBank(BANK_BGM_0);
    LoadBank(BANK_BGM_1);
    LoadBank(BANK_ENGINE_0);
    LoadBank(BANK_ENGINE_1);
    g_calls.clear();
    sound_race_setup();
    // Slots 0, 1, 4, 5 and 6 stay open through a set-up. A bank meant for slots 2, 3 or 7
    // therefore has to be loaded after it.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"SsVabClose(slot2)", "SsVabClose(slot3)", "SsVabClose(slot7)"}));
    // Voices 0 to 3 are left for the library to choose from; the layer addresses the others by
    // number. A larger value would let an effect take a voice that a loop or engine uses.
    EXPECT_EQ(SsVoiceReserved(), 4);
    EXPECT_EQ(SoundRecord.race_sound, 1);
    for (int slot : {2, 3, 7}) EXPECT_EQ(SoundRecord.bank_ids[slot], -1) << slot;
    g_calls.clear();
    sound_free_race_banks();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"SsVabClose(slot1)", "SsVabClose(slot4)", "SsVabClose(slot5)",
                                                 "SsVabClose(slot6)", "SsUtKeyOffV(6)", "cd_music_stop"}));
    // After the race the library may use all 24 voices again.
    EXPECT_EQ(SsVoiceReserved(), 24);
    EXPECT_EQ(SoundRecord.race_sound, 0);
    // The release stops the scene voice and the music without leaving the layer silenced, so later
    // sounds can play.
    EXPECT_EQ(SoundRecord.silenced, 0);
    EXPECT_GE(SoundRecord.bank_ids[BANK_EFFECTS_1], 0); // the menus' bank stays
    for (int slot = 1; slot < SOUND_BANK_SLOTS; ++slot) EXPECT_EQ(SoundRecord.bank_ids[slot], -1) << slot;
}

TEST_F(SoundLayer, LoadingIntoAnOccupiedSlotClosesItsBankFirst) {
    const int16_t old_id = SoundRecord.bank_ids[BANK_EFFECTS_2];
    LoadBank(BANK_EFFECTS_2);
    // Exactly one close is expected. Without it the old bank would stay open under an id that no
    // slot remembers.
    EXPECT_EQ(g_calls, std::vector<std::string>{"SsVabClose(slot1)"});
    // The library gave the first free id, which the closed bank left.
    EXPECT_EQ(SoundRecord.bank_ids[BANK_EFFECTS_2], old_id);
    play_se(30);
    // Effect 30 is program 0 of slot 1. Its two tones must both reach the library, and a result of
    // 0 or more means the new bank really plays.
    EXPECT_EQ(g_key_on_results.size(), 2u);
    EXPECT_GE(g_key_on_results[0], 0);
}

TEST_F(SoundLayer, ReplaySoundStartsEnginesAtTheirReplayLevels) {
    // A value other than 0, so the reset checked below can be seen.
    camera_director_state.frames = 40;
    sound_race_start_engines();
    const int16_t levels[ENGINE_CHANNELS] = {82, 82, 78, 78};
    for (int ch = 0; ch < ENGINE_CHANNELS; ++ch) EXPECT_EQ(SoundRecord.channels[ch].level, levels[ch]) << ch;
    EXPECT_EQ(SoundRecord.channels[0].flags, ENGINE_CHANNEL_ACTIVE);
    EXPECT_EQ(camera_director_state.cut, 1);
    EXPECT_EQ(camera_director_state.frames, 0);
    EXPECT_EQ(afterimage_params.tint[0], 144);
    EXPECT_EQ(SoundRecord.car_sounds.enabled, 1);
    sound_race_setup();
    // The cut mark lasts until the next set-up, which clears it.
    EXPECT_EQ(camera_director_state.cut, 0);
}

// In each race layout the users of the voice plan keep to voices of their own.
TEST_F(SoundLayer, NoTwoUsersOfTheVoicePlanShareAVoice) {
    struct User {
        const char *name;
        int first, count;
    };
    // The engine channels' voices (first, count) by channel.
    const User engines[ENGINE_CHANNELS] = {{"engine 0", 20, 4}, {"engine 1", 16, 4}, {"cpu 2", 14, 3}, {"cpu 3", 17, 3}};
    for (int two = 0; two <= 1; ++two) {
        SCOPED_TRACE(two ? "two players" : "one player");
        SoundRecord.two_player = two;
        sound_race_setup();
        // Ranges as first voice and count. The library's share is read from the library, so a
        // larger reservation would show up as a clash with the phrases.
        std::vector<User> users = {{"library", 0, SsVoiceReserved()}, {"phrases", 4, 2}, {"scene", 6, 2},
                                   {"stereo", 8, 2}};
        for (int n = 0; n < 2; ++n) {
            // A disabled loop claims nothing. Loop 1 counts just in the two-player layout.
            if (SoundRecord.loops[n].enabled) users.push_back({"loop", SoundRecord.loops[n].voice, 1});
            users.push_back({"tyre", SoundRecord.tyres[n].voice, 1});
        }
        for (int ch : two ? std::vector<int>{0, 1} : std::vector<int>{0, 2, 3}) users.push_back(engines[ch]);
        // Starts empty for each layout, because sharing across layouts is allowed.
        const char *owner[SS_VOICES] = {};
        for (const User &u : users)
            for (int v = u.first; v < u.first + u.count; ++v) {
                // Stops the test before an index past the last voice is used in the array.
                ASSERT_LT(v, SS_VOICES) << u.name;
                EXPECT_EQ(owner[v], nullptr) << "voice " << v << ": " << u.name << " and " << owner[v];
                owner[v] = u.name;
            }
    }
}

TEST_F(SoundLayer, InitClearsTheRecordAndMarksTheCourseOrderUnshuffled) {
    // Values other than the expected ones are put in first, so the checks prove that the init
    // writes them.
    attract_course_order[0] = 0;
    race_presentation_state[100] = 7;
    SoundRecord.phrases.active = 1;
    // Banks must be closed while their ids are still in the record, since the init sets the slots
    // to -1. The framework runs TearDown again after the test, then with no bank in the slots.
    TearDown();
    sound_init();
    EXPECT_EQ(attract_course_order[0], -1);
    EXPECT_EQ(race_presentation_state[100], 0);
    EXPECT_EQ(SoundRecord.phrases.active, 0);
    EXPECT_EQ(SoundRecord.master_level, 128);
    for (int slot = 0; slot < SOUND_BANK_SLOTS; ++slot) EXPECT_EQ(SoundRecord.bank_ids[slot], -1);
    // A zeroed channel would name bank 0, which can be a real library id, so the unused mark has
    // to be -1.
    for (const EngineChannel &c : SoundRecord.channels) EXPECT_EQ(c.bank, -1);
    EXPECT_EQ(afterimage_params.tint[2], 144);
}

TEST_F(SoundLayer, OutputModeSetsTheLibraryAndTheCdMix) {
    set_channel_mode(1);
    EXPECT_EQ(SsVoiceMono(), 1);
    set_channel_mode(0);
    EXPECT_EQ(SsVoiceMono(), 0);
    // Mono uses four equal parts of 0x64 = 100, stereo two of 0x80 = 128 and two of zero. Each
    // mode change sends one mix.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"CdMix(0x64, 0x64, 0x64, 0x64)", "CdMix(0x80, 0, 0, 0x80)"}));
}

TEST_F(SoundLayer, MasterLevelScalesVoiceVolumes) {
    SoundRecord.master_level = 64;
    set_voice_volume(3, 100, 127);
    // 64 is half of the full 128: 100 becomes 50, and 127 x 64 / 128 = 63.5 is cut to 63.
    EXPECT_EQ(g_calls, std::vector<std::string>{"SsUtSetVVol(3, 50, 63)"});
}

// ---- banks that cannot be loaded -------------------------------------------------------------------------------

TEST_F(SoundLayer, ABankThatCannotBeOpenedOrSentEndsTheProgram) {
    // In this style each exit check starts the test program anew in a child process instead of
    // only forking, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static std::vector<uint8_t> garbage(4096, 0x5A);
    const std::vector<uint8_t> good = kvvab::Header(EffectBank());
    static std::vector<uint8_t> header;
    header = good;
    const std::vector<uint8_t> body = kvvab::Body(EffectBank());
    const VabFiles bad_header = {garbage.data(), body.data(), (uint32_t)garbage.size(), (uint32_t)body.size()};
    // The call runs in the child, so its exit and whatever it changed there don't touch this
    // process. That is why the record can still be empty at the end.
    EXPECT_EXIT(load_vab(&bad_header, 0x20000, 4), ::testing::ExitedWithCode(1),
                kvtest::LiteralRegex("sound bank slot 4: its header could not be opened"));
    // A good header with a size of 64 bytes: the given size decides, not what lies in memory
    // behind it.
    const VabFiles short_header = {header.data(), body.data(), 64, (uint32_t)body.size()};
    EXPECT_EXIT(load_vab(&short_header, 0x20000, 4), ::testing::ExitedWithCode(1),
                kvtest::LiteralRegex("sound bank slot 4: its header could not be opened"));
    // The header is whole and opens, so the failure comes from the second step, sending the body,
    // and has a message of its own.
    const VabFiles short_body = {header.data(), body.data(), (uint32_t)header.size(), 16};
    EXPECT_EXIT(load_vab(&short_body, 0x20000, 5), ::testing::ExitedWithCode(1),
                kvtest::LiteralRegex("sound bank slot 5: its body could not be sent to sound memory"));
    // With its files known, the message names the one at fault.
    const VabFiles named_header = {garbage.data(), body.data(), (uint32_t)garbage.size(), (uint32_t)body.size(), 746, 747};
    EXPECT_EXIT(load_vab(&named_header, 0x20000, 4), ::testing::ExitedWithCode(1),
                kvtest::LiteralRegex("sound bank slot 4 (file 746 of the game's data file): its header could not be "
                                     "opened"));
    const VabFiles named_body = {header.data(), body.data(), (uint32_t)header.size(), 16, 746, 747};
    EXPECT_EXIT(load_vab(&named_body, 0x20000, 5), ::testing::ExitedWithCode(1),
                kvtest::LiteralRegex("sound bank slot 5 (file 747 of the game's data file): its body could not be "
                                     "sent"));
    // A slot outside the eight is refused and nothing changes.
    const int16_t ids[SOUND_BANK_SLOTS] = {SoundRecord.bank_ids[0], SoundRecord.bank_ids[1]};
    // These calls run in the test process itself and must return. The short body would end the
    // program in a valid slot, so the slot number has to be checked before the files are used.
    load_vab(&short_body, 0x20000, 8);
    load_vab(&short_body, 0x20000, -1);
    EXPECT_EQ(SoundRecord.bank_ids[0], ids[0]);
    EXPECT_EQ(SoundRecord.bank_ids[1], ids[1]);
    EXPECT_TRUE(g_calls.empty());
}

} // namespace
