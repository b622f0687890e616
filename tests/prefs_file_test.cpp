// The preferences file: location, reading with its messages, writing through a
// temporary file, and what happens when writing fails.
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "frontend/prefs.h"
#include "test_util.h"

namespace {

// The file that the defaults must produce, written out by hand.
const char kGoldenDefaults[] = R"(# Korvane preferences (Escape opens the settings menu)
[graphics]
internal_resolution = 1
fullscreen = false
fullscreen_field_rate = false
vsync = "auto"
video_timing = "pal"
aspect_ratio = "classic"
disable_dithering = false
antialiasing = false
texture_filtering = false
geometry_correction = false
frame_interpolation = false
extended_draw_distance = false

[audio]
volume = 100
mute = false

# controller_1 / controller_2: digital, dualshock, twirlon or dialon.
# The axes shape the left stick (Twirlon twist, Dialon dial) and the
# right and left triggers (Twirlon I and II) through these response modifiers.
[input]
controller_1 = "digital"
controller_2 = "digital"
force_feedback = true
steering_deadzone = 0
steering_saturation = 1
steering_linearity = 0.5
steering_scaling = 1
throttle_deadzone = 0
throttle_saturation = 1
throttle_linearity = 0
throttle_scaling = 1
brake_deadzone = 0
brake_saturation = 1
brake_linearity = 0
brake_scaling = 1

# Link cable over the network: mode off, host (wait on port) or join
# (connect to address:port)
[link]
mode = "off"
port = 47400
address = ""

[disc]
image = ""

# SDL scancodes
[keyboard]
l2 = 26
r2 = 8
l1 = 20
r1 = 21
triangle = 22
circle = 7
cross = 27
square = 29
select = 42
l3 = 30
r3 = 31
start = 40
up = 82
right = 79
down = 81
left = 80

# SDL gamepad buttons; 26 and 27 are the left and right trigger
[controller]
l2 = 26
r2 = 27
l1 = 9
r1 = 10
triangle = 3
circle = 1
cross = 0
square = 2
select = 4
l3 = 7
r3 = 8
start = 6
up = 11
right = 14
down = 12
left = 13
)";

// Sets an environment variable (also in SDL's copy of the environment) and restores it at the end of a test.
struct EnvGuard {
    // Both environments are written because SDL keeps its own copy, which a plain setenv does not
    // change. Code that asks getenv and code that asks SDL would otherwise see different values.
    std::string name, old;
    bool had;
    EnvGuard(const char *n, const char *value) : name(n) {
        const char *v = getenv(n);
        // Remembers whether the variable existed at all. An unset variable must be unset again at
        // the end, while one that was set to the empty string gets the empty string back.
        had = v != nullptr;
        // The value is copied before Set runs, since the pointer from getenv may no longer hold
        // the old text once the variable is overwritten.
        if (had) old = v;
        Set(value);
    }
    ~EnvGuard() { Set(had ? old.c_str() : nullptr); }
    // A null value removes the variable and an empty string sets it to nothing. The location tests
    // use both forms of KV7_CONFIG_HOME, so the two cases must stay apart.
    void Set(const char *value) {
        if (value) {
            setenv(name.c_str(), value, 1);
            SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name.c_str(), value, true);
        } else {
            unsetenv(name.c_str());
            SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name.c_str());
        }
    }
};

// Names come back in the order readdir gives them, without the two entries for the folder itself
// and its parent. A folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> DirEntries(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Looks for ".tmp" anywhere in a name, so a leftover is found whatever process number the writer
// put into it, for example korvane.toml.4711.tmp or korvane.toml.bak.4711.tmp.
bool HasTempFile(const std::string &dir) {
    for (const auto &n : DirEntries(dir))
        if (n.find(".tmp") != std::string::npos) return true;
    return false;
}

struct PrefsFileTest : ::testing::Test {
    // gtest builds a new fixture object for every test, so files that one test leaves behind are
    // not in the folder object of the next.
    kvtest::TempDir dir{"kv-prefs"};
    // Parses text as a file; the messages that it printed go to *messages.
    preferences Parse(const std::string &text, std::string *messages = nullptr, const preferences *start = nullptr) {
        const std::string path = dir.file("korvane.toml");
        EXPECT_TRUE(kvtest::WriteFile(path, text));
        // Work starts from a full copy of the defaults (or of *start), so a field that the text
        // does not set keeps a known value and the whole record can be compared afterwards.
        preferences r = start ? *start : *prefs_defaults();
        testing::internal::CaptureStderr();
        // The result says whether the file was read, not whether its lines were good: a file full
        // of refused lines still gives 1, and the refusals show up in the messages alone.
        EXPECT_EQ(prefs_parse(&r, path.c_str()), 1);
        // The capture is ended even when the caller wants no messages, because gtest allows one
        // stderr capture at a time and the next CaptureStderr would abort.
        const std::string err = testing::internal::GetCapturedStderr();
        if (messages) *messages = err;
        return r;
    }
    std::string Path() const { return dir.file("korvane.toml"); }
};

TEST_F(PrefsFileTest, DefaultsWriteTheGoldenFile) {
    ASSERT_EQ(prefs_write(prefs_defaults(), Path().c_str()), 1);
    // Compared byte for byte, so a change in key order, number format, comment text or blank lines
    // in the writer has to be made in kGoldenDefaults too.
    EXPECT_EQ(kvtest::ReadFile(Path()), kGoldenDefaults);
    EXPECT_FALSE(HasTempFile(dir.path));
    // And reading it back changes nothing.
    std::string messages;
    preferences r = Parse(kGoldenDefaults, &messages);
    EXPECT_EQ(messages, "");
    // Comparing the raw bytes covers the fields that no line of the test names, so a key that
    // reads back as something other than its default is caught here.
    EXPECT_EQ(memcmp(&r, prefs_defaults(), sizeof r), 0);
}

// One line of a section, its effect on the record and the message it prints.
struct ParseCase {
    const char *text;                          // the file after "[section]\n" (line 2 on)
    const char *section;
    // A std::function lets the table hold both the small per-row lambdas and the shared "same"
    // lambda, which captures the defaults by reference.
    std::function<bool(const preferences &)> check;
    bool invalid;                              // prints "invalid preference" for line 2
};

// Each row is parsed alone, starting from the defaults. A row passes when its check accepts the
// record and the printed text equals the expected message exactly, so an extra message fails the
// row as well as a missing one.
TEST_F(PrefsFileTest, ValuesOfEveryKeyKind) {
    const preferences &d = *prefs_defaults();
    // Used for refused values and for lines that are skipped. Both leave the record at its
    // defaults; the invalid flag, and so the message, tells them apart.
    auto same = [&d](const preferences &r) { return memcmp(&r, &d, sizeof r) == 0; };
    // Internal resolution takes 1 to 8 and rounds up, so 3 is stored as 4 and 7 as 8. The value
    // 4294967297 is 2^32 + 1: cut to 32 bits it would become 1, a valid volume and port, so the
    // range must be checked before narrowing. Scancode 41 is Escape in SDL, the settings key named
    // in the file's header, and is refused though 4 and 511 pass. Zero is refused for a key but is
    // a real gamepad button.
    const ParseCase cases[] = {
        // integers and flags
        {"internal_resolution = 3", "graphics", [](auto &r) { return r.internal_resolution == 4; }, false},
        {"internal_resolution = 7 # big", "graphics", [](auto &r) { return r.internal_resolution == 8; }, false},
        {"internal_resolution = 8", "graphics", [](auto &r) { return r.internal_resolution == 8; }, false},
        {"internal_resolution = 9", "graphics", same, true},
        {"internal_resolution = 0", "graphics", same, true},
        {"internal_resolution = -2", "graphics", same, true},
        {"internal_resolution = 2x", "graphics", same, true},
        {"internal_resolution =", "graphics", same, true},
        {"fullscreen = true", "graphics", [](auto &r) { return r.fullscreen == 1; }, false},
        {"fullscreen = 1", "graphics", [](auto &r) { return r.fullscreen == 1; }, false},
        {"fullscreen = truely", "graphics", same, true},
        {"fullscreen = 2", "graphics", same, true},
        {"fullscreen_field_rate = true", "graphics", [](auto &r) { return r.fullscreen_field_rate == 1; }, false},
        {"widescreen = 1", "graphics", [](auto &r) { return r.widescreen == 1; }, false},
        {"disable_dithering = true", "graphics", [](auto &r) { return r.disable_dithering == 1; }, false},
        {"antialiasing = true", "graphics", [](auto &r) { return r.antialiasing == 1; }, false},
        {"texture_filtering = true", "graphics", [](auto &r) { return r.texture_filtering == 1; }, false},
        {"geometry_correction = true", "graphics", [](auto &r) { return r.geometry_correction == 1; }, false},
        {"extended_draw_distance = 1", "graphics", [](auto &r) { return r.extended_draw_distance == 1; }, false},
        {"frame_interpolation = true", "graphics", [](auto &r) { return r.frame_interpolation == 1; }, false},
        {"volume = true", "audio", [](auto &r) { return r.volume == 1; }, false},
        {"volume = 80 # loud", "audio", [](auto &r) { return r.volume == 80; }, false},
        {"volume = +0", "audio", [](auto &r) { return r.volume == 0; }, false},
        {"volume = 101", "audio", same, true},
        {"volume = 4294967297", "audio", same, true},
        {"volume = 99999999999999999999999", "audio", same, true},
        {"mute = 2", "audio", same, true},
        {"mute = false", "audio", [](auto &r) { return r.mute == 0; }, false},
        {"port = 65535", "link", [](auto &r) { return r.port == 65535; }, false},
        {"port = 4294967297", "link", same, true},
        {"port = 65536", "link", same, true},
        {"port = 0", "link", same, true},
        // words
        {"vsync = on", "graphics", same, true},
        {"vsync = 'on'", "graphics", [](auto &r) { return r.vsync == 1; }, false},
        {"vsync = \"off\" # no tearing", "graphics", [](auto &r) { return r.vsync == 2; }, false},
        {"vsync = \"OFF\"", "graphics", same, true},
        {"vsync = \"off\" x", "graphics", same, true},
        {"video_timing = \"ntsc\"", "graphics", [](auto &r) { return r.video_timing == 1; }, false},
        {"video_timing = \"secam\"", "graphics", same, true},
        {"aspect_ratio = \"widescreen\"", "graphics", [](auto &r) { return r.widescreen == 1; }, false},
        {"aspect_ratio = \"classic\"", "graphics", [](auto &r) { return r.widescreen == 0; }, false},
        {"aspect_ratio = 'anything'", "graphics", [](auto &r) { return r.widescreen == 0; }, false},
        {"aspect_ratio = \"a very long word\"", "graphics", same, true},
        {"aspect_ratio = widescreen", "graphics", same, true},
        {"square_pixels = nonsense", "graphics", same, false},
        {"controller_1 = \"dualshock\"", "input", [](auto &r) { return r.controller_1 == 1; }, false},
        {"controller_2 = 'dialon'", "input", [](auto &r) { return r.controller_2 == 3; }, false},
        {"controller_2 = \"twirlon\"", "input", [](auto &r) { return r.controller_2 == 2; }, false},
        {"controller_1 = \"mouse\"", "input", same, true},
        {"force_feedback = false", "input", [](auto &r) { return r.force_feedback == 0; }, false},
        {"mode = \"join\"", "link", [](auto &r) { return r.mode == 2; }, false},
        {"mode = \"host\"", "link", [](auto &r) { return r.mode == 1; }, false},
        {"mode = \"bridge\"", "link", same, true},
        // numbers
        {"steering_deadzone = 0.99", "input", [](auto &r) { return r.steering.deadzone == 0.99f; }, false},
        {"steering_deadzone = 0.995", "input", same, true},
        {"throttle_saturation = 0.01", "input", [](auto &r) { return r.throttle.saturation == 0.01f; }, false},
        {"throttle_saturation = 0", "input", same, true},
        {"brake_linearity = -2", "input", [](auto &r) { return r.brake.linearity == -2.0f; }, false},
        {"brake_linearity = -2.5", "input", same, true},
        {"brake_scaling = 10 # max", "input", [](auto &r) { return r.brake.scaling == 10.0f; }, false},
        {"brake_scaling = nan", "input", same, true},
        {"brake_scaling = inf", "input", same, true},
        {"brake_scaling = 1e99", "input", same, true},
        {"brake_scaling = 2 3", "input", same, true},
        {"brake_scaling = ", "input", same, true},
        // texts
        {"address = \"a\\\\b\\\"c\\n\\r\\td\"", "link",
         [](auto &r) { return strcmp(r.address, "a\\b\"c\n\r\td") == 0; }, false},
        {"address = \"bad\\q\"", "link", same, true},
        {"address = 'bad\\q'", "link", [](auto &r) { return strcmp(r.address, "bad\\q") == 0; }, false},
        {"address = \"open", "link", same, true},
        {"address = \"tab\there\"", "link", same, true},
        {"address = \"\xC3\xA9t\xC3\xA9\" # utf-8", "link",
         [](auto &r) { return strcmp(r.address, "\xC3\xA9t\xC3\xA9") == 0; }, false},
        {"address = ''", "link", [](auto &r) { return r.address[0] == '\0'; }, false},
        {"image = \"C:\\\\Games\\\\Korvane (Europe).cue\"", "disc",
         [](auto &r) { return strcmp(r.image, "C:\\Games\\Korvane (Europe).cue") == 0; }, false},
        // bindings
        {"l2 = 511", "keyboard", [](auto &r) { return r.keyboard[0] == 511; }, false},
        {"left = 4", "keyboard", [](auto &r) { return r.keyboard[15] == 4; }, false},
        {"start = 41", "keyboard", same, true},
        {"start = 0", "keyboard", same, true},
        {"start = 512", "keyboard", same, true},
        {"r2 = 27", "controller", [](auto &r) { return r.controller[1] == 27; }, false},
        {"r2 = 0", "controller", [](auto &r) { return r.controller[1] == 0; }, false},
        {"r2 = 28", "controller", same, true},
        {"r2 = -1", "controller", same, true},
        {"select = true", "controller", [](auto &r) { return r.controller[8] == 1; }, false},
        {"L2 = 4", "keyboard", same, false}, // keys are case-sensitive: unknown, skipped
        // lines that are not keys
        {"no equals sign", "graphics", same, true},
        {"no equals sign", "nowhere", same, true},
        {"unknown_key = garbage", "graphics", same, false},
        {"volume = 5", "graphics", same, false}, // a key of another section
    };
    for (const ParseCase &c : cases) {
        std::string messages;
        const std::string text = std::string("[") + c.section + "]\n" + c.text + "\n";
        preferences r = Parse(text, &messages);
        EXPECT_TRUE(c.check(r)) << c.text;
        const std::string want = c.invalid ? Path() + ":2: invalid preference\n" : "";
        EXPECT_EQ(messages, want) << c.text;
    }
}

// A text that is too long is refused whole, not cut to fit. With 255 characters the address is
// stored, with 256 it keeps its empty default; the image has the same edge between 4095 and 4096.
TEST_F(PrefsFileTest, AddressAndImageLengths) {
    const std::string addr255(255, 'a'), addr256(256, 'a');
    preferences r = Parse("[link]\naddress = \"" + addr255 + "\"\n");
    EXPECT_EQ(std::string(r.address), addr255);
    std::string messages;
    r = Parse("[link]\naddress = '" + addr256 + "'\n", &messages);
    EXPECT_EQ(r.address[0], '\0');
    EXPECT_EQ(messages, Path() + ":2: invalid preference\n");

    const std::string image4095(4095, 'i'), image4096(4096, 'i');
    r = Parse("[disc]\nimage = '" + image4095 + "'\n");
    EXPECT_EQ(std::string(r.image), image4095);
    r = Parse("[disc]\nimage = '" + image4096 + "'\n", &messages);
    EXPECT_EQ(r.image[0], '\0');
    EXPECT_EQ(messages, Path() + ":2: invalid preference\n");
}

// A file of 1 MiB is read; one byte more is refused with one line and left
// as it is, and a save does not replace it. Bad lines: the first 20 are
// named, then one line counts the rest.
TEST_F(PrefsFileTest, SizeCapAndBadLineCount) {
    // These two lines are 20 bytes (8 and 12). The setting stands at the very start, and reading
    // 40 back shows that the padding after it did no harm.
    std::string at_limit = "[audio]\nvolume = 40\n";
    const std::string comment = "#" + std::string(998, 'c') + "\n";   // 1000 bytes a line
    while (at_limit.size() + 2 * comment.size() <= 1024 * 1024) at_limit += comment;
    // The loop stops at 20 + 1047 * 1000 = 1047020 bytes, leaving 1556. This line fills them with
    // the '#', 1554 letters and the line feed; the 2 taken off stands for the first and last of
    // these. Because the loop holds back two comment lines, the rest stays under 2000 bytes and so
    // below the limit on line length.
    at_limit += "#" + std::string(1024 * 1024 - at_limit.size() - 2, 'c') + "\n";
    ASSERT_EQ(at_limit.size(), 1048576u);
    std::string messages;
    preferences r = Parse(at_limit, &messages);
    EXPECT_EQ(r.volume, 40);
    EXPECT_EQ(messages, "");

    // A single line feed brings the file to 1048577 bytes. It adds no bad line, so the size alone
    // must cause the refusal.
    const std::string over = at_limit + "\n";
    ASSERT_TRUE(kvtest::WriteFile(Path(), over));
    r = *prefs_defaults();
    // One capture spans both calls. The write looks at the existing file before replacing it, so
    // the refusal is printed twice, once by the parse and once by the write, followed by the line
    // that says the file stays.
    testing::internal::CaptureStderr();
    EXPECT_EQ(prefs_parse(&r, Path().c_str()), 0);
    EXPECT_EQ(prefs_write(prefs_defaults(), Path().c_str()), 0);
    messages = testing::internal::GetCapturedStderr();
    // The setting at the start of the file is 40, so a reader that took part of the file before
    // giving up would show here.
    EXPECT_EQ(r.volume, prefs_defaults()->volume);
    const std::string refused = "korvane-pc: " + Path() +
                                " is larger than 1024 KiB, far more than any preferences file; it is not read and is "
                                "left as it is\n";
    EXPECT_EQ(messages, refused + refused + "korvane-pc: " + Path() + " is not replaced\n");
    EXPECT_EQ(kvtest::ReadFile(Path()), over);

    std::string bad;
    for (int i = 0; i < 25; ++i) bad += "bad line\n";
    Parse(bad, &messages);
    std::string want;
    for (int i = 1; i <= 20; ++i) want += Path() + ":" + std::to_string(i) + ": invalid preference\n";
    EXPECT_EQ(messages, want + Path() + ": 5 more invalid preference lines\n");
    // Each "bad line" with its line feed is 9 bytes, so the first 180 bytes hold exactly 20 lines.
    Parse(bad.substr(0, 20 * 9), &messages);
    EXPECT_EQ(messages, want) << "exactly 20: no count line";
}

TEST_F(PrefsFileTest, StructureOfTheFile) {
    std::string messages;
    // Byte-order mark, CRLF, comments, blank lines, section white space, a key seen twice.
    preferences r = Parse("\xEF\xBB\xBF[graphics]\r\n"
                          "# comment\r\n"
                          "\r\n"
                          "   vsync   =   \"on\"   \r\n"
                          "[  audio  ] trailing words\r\n"
                          "volume = 10\r\n"
                          "volume = 20\r\n"
                          "volume = 300\r\n",
                          &messages);
    EXPECT_EQ(r.vsync, 1);
    EXPECT_EQ(r.volume, 20); // last valid value
    EXPECT_EQ(messages, Path() + ":8: invalid preference\n");

    // Keys before any section, and unknown sections, are ignored silently.
    r = Parse("volume = 5\n[sound]\nvolume = 6\n[audio]\nvolume = 7\n", &messages);
    // The 5 stands before any section and the 6 in an unknown one, so the 7 under [audio] is the
    // one that counts.
    EXPECT_EQ(r.volume, 7);
    EXPECT_EQ(messages, "");

    // A byte-order mark on a later line spoils it; bad section lines keep the section.
    r = Parse("[audio]\n\xEF\xBB\xBF[graphics]\n[graphics\nvolume = 9\n[" + std::string(64, 's') + "]\nmute = 1\n"
              "[" + std::string(63, 's') + "]\nmute = 0\n",
              &messages);
    EXPECT_EQ(r.volume, 9);
    EXPECT_EQ(r.mute, 1);
    EXPECT_EQ(messages, Path() + ":2: invalid preference\n" + Path() + ":3: invalid preference\n" + Path() +
                            ":5: invalid preference\n");
    // Sections and keys are case-sensitive.
    r = Parse("[Audio]\nvolume = 3\n[audio]\nVolume = 4\n", &messages);
    // The 3 stands under the unknown section "Audio" and the 4 belongs to the unknown key
    // "Volume", so the default of 100 is left.
    EXPECT_EQ(r.volume, 100);
    EXPECT_EQ(messages, "");
}

TEST_F(PrefsFileTest, OverLongLinesAreDroppedAndCounted) {
    std::string messages;
    // A line of 4,351 characters is the longest that is read.
    const std::string fits = "# " + std::string(4349, 'x');
    // The line is 5010 characters long, and its beginning alone would be a valid setting. It must
    // be reported as too long instead of being read from its first part.
    const std::string too_long = "volume = 1" + std::string(5000, ' ');
    preferences r = Parse("[audio]\n" + fits + "\n" + too_long + "\nvolume = 55\nmute = 7\n", &messages);
    EXPECT_EQ(r.volume, 55);
    EXPECT_EQ(messages, Path() + ":3: invalid preference (line too long)\n" + Path() + ":5: invalid preference\n");
    // 4,352 characters no longer fit, even as a comment; a last line without a line feed still counts.
    r = Parse("[audio]\n# " + std::string(4350, 'x') + "\nvolume = 66", &messages);
    EXPECT_EQ(r.volume, 66);
    EXPECT_EQ(messages, Path() + ":2: invalid preference (line too long)\n");
}

TEST_F(PrefsFileTest, ZeroBytesAndBinaryGarbageNeverCrash) {
    std::string messages;
    std::string text = "[audio]\nvolume = 1";
    // The zero byte is added by itself because a string literal appended with += would end at it.
    // The line becomes "volume = 1", a zero byte, then "0".
    text += '\0';
    text += "0\nmute = 1\n";
    preferences r = Parse(text, &messages);
    // Stopping at the zero byte would give 1 and dropping it would give 10. The default of 100
    // shows that the whole line was refused, and mute = 1 shows that reading went on after it.
    EXPECT_EQ(r.volume, 100);
    EXPECT_EQ(r.mute, 1);
    EXPECT_EQ(messages, Path() + ":2: invalid preference\n");

    std::string junk;
    // A fixed seed gives the same junk in every run, so a failure can be repeated. The unsigned
    // arithmetic wraps in a defined way, and the byte is taken from bit 16 up because the low bits
    // of such a generator repeat quickly.
    unsigned seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        junk += (char)(seed >> 16);
    }
    // No value is checked here. The test holds when the parser gets through the unclosed quotes
    // and random bytes and Parse sees its result of 1.
    Parse("[link]\naddress = \"x\n" + junk + "\n[disc]\nimage = '" + junk.substr(0, 300) + "\n", &messages);
}

TEST_F(PrefsFileTest, MissingFileLeavesTheRecord) {
    preferences r = *prefs_defaults();
    // 42 differs from the default volume, so a parser that reset the record when the file is
    // missing would be noticed.
    r.volume = 42;
    EXPECT_EQ(prefs_parse(&r, dir.file("absent.toml").c_str()), 0);
    EXPECT_EQ(r.volume, 42);
}

// Calls the single-value parsers directly. Each returns 1 and stores the value, or returns 0 and
// leaves the caller's variable as it was; a comment may follow the value, even without a space as
// in "false#x".
TEST_F(PrefsFileTest, ValueParsers) {
    int32_t n = 7;
    EXPECT_EQ(prefs_parse_int("true", &n), 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(prefs_parse_int("false#x", &n), 1);
    EXPECT_EQ(n, 0);
    // The largest 32-bit signed value is accepted, and the list below begins with the number one
    // above it.
    EXPECT_EQ(prefs_parse_int("2147483647", &n), 1);
    EXPECT_EQ(n, 2147483647);
    // Set to 7 before the loop and checked once after it, so a store by any of the refused texts
    // would show.
    n = 7;
    for (const char *bad : {"2147483648", "4294967297", "-1", "", "abc", "1.5", "0x10", "true1", "1 2"})
        EXPECT_EQ(prefs_parse_int(bad, &n), 0) << bad;
    EXPECT_EQ(n, 7);

    float f = 3.0f;
    EXPECT_EQ(prefs_parse_float("0.25 # c", &f, 0.0f, 1.0f), 1);
    EXPECT_EQ(f, 0.25f);
    for (const char *bad : {"1.5", "-0.1", "nan", "", "x", "1e40", "0.5x"})
        EXPECT_EQ(prefs_parse_float(bad, &f, 0.0f, 1.0f), 0) << bad;
    EXPECT_EQ(f, 0.25f);

    // The buffer holds 15 characters and the terminating zero. "fifteen chars!!" is 15 long and
    // fits; "sixteen chars!!!" is 16 long and must be refused without touching the buffer.
    char word[16] = "keep";
    EXPECT_EQ(prefs_parse_string("\"fifteen chars!!\"", word), 1);
    EXPECT_STREQ(word, "fifteen chars!!");
    strcpy(word, "keep");
    for (const char *bad : {"\"sixteen chars!!!\"", "bare", "\"unterminated", "\"a\" b", "'a'b"})
        EXPECT_EQ(prefs_parse_string(bad, word), 0) << bad;
    EXPECT_STREQ(word, "keep");
}

// Writes three records (the defaults, one that changes nearly everything, one with the longest
// texts) and expects to read each back byte for byte without a message. A new preference that is
// not both written and parsed can be caught here once a record gives it a value other than its
// default.
TEST_F(PrefsFileTest, WriteThenReadGivesTheSameRecord) {
    std::vector<preferences> records;
    preferences a = *prefs_defaults();
    records.push_back(a);
    a.internal_resolution = 8;
    a.fullscreen = a.fullscreen_field_rate = a.disable_dithering = a.antialiasing = 1;
    a.texture_filtering = a.geometry_correction = a.frame_interpolation = a.widescreen = 1;
    a.extended_draw_distance = a.mute = 1;
    a.vsync = 2;
    a.video_timing = 1;
    a.volume = 0;
    a.controller_1 = 3;
    a.controller_2 = 2;
    a.force_feedback = 0;
    // The axis values include the ends of the accepted ranges and fractions such as 0.123456 that
    // have no exact binary form. The byte comparison below passes only if the writer prints enough
    // digits to get the same float back.
    a.steering = PrefAxis{0.99f, 0.01f, -2.0f, 10.0f};
    a.throttle = PrefAxis{0.123456f, 0.5f, 1.75f, 0.01f};
    a.brake = PrefAxis{0.0f, 1.0f, -0.333333f, 3.14159f};
    a.mode = 2;
    a.port = 65535;
    // Quotes, a backslash and a tab here, and a carriage return and line feed in the image, must
    // be escaped by the writer and undone by the parser. An unescaped line feed would split the
    // value over two lines.
    snprintf(a.address, sizeof a.address, "%s", "fe80::1%eth0 \"quoted\" \\back\tslash");
    snprintf(a.image, sizeof a.image, "%s", "/home/user/Korvane (Europe)/disc\r\nline.cue");
    for (int i = 0; i < 16; ++i) {
        // Every slot gets its own value, so two swapped bindings would be seen. Keys run from 101
        // to 115 besides the top value 511, and buttons run from 27 down to 12, all within the
        // ranges the parser accepts.
        a.keyboard[i] = i == 0 ? 511 : 100 + i;
        a.controller[i] = 27 - i;
    }
    records.push_back(a);
    preferences b = *prefs_defaults();
    b.vsync = 1;
    b.mode = 1;
    b.port = 1;
    b.internal_resolution = 2;
    memset(b.image, 'p', sizeof b.image - 1); // the longest image
    b.image[sizeof b.image - 1] = '\0';
    memset(b.address, 'h', sizeof b.address - 1);
    b.address[sizeof b.address - 1] = '\0';
    records.push_back(b);

    for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(prefs_write(&records[i], Path().c_str()), 1) << i;
        preferences back;
        memset(&back, 0xA5, sizeof back);
        *(&back) = *prefs_defaults();
        testing::internal::CaptureStderr();
        ASSERT_EQ(prefs_parse(&back, Path().c_str()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << i;
        EXPECT_EQ(memcmp(&back, &records[i], sizeof back), 0) << i;
    }
}

// Numbers that have no word in the file are written as the fallback word: vsync 9 becomes "auto",
// mode 5 becomes "off", and widescreen 2 becomes "classic". The file therefore stays readable by
// the parser even when the record in memory is out of range.
TEST_F(PrefsFileTest, WriterNormalisesValuesOutsideTheWords) {
    preferences r = *prefs_defaults();
    r.vsync = 9;
    r.controller_1 = 7;
    r.mode = 5;
    r.widescreen = 2;
    r.video_timing = 3;
    ASSERT_EQ(prefs_save_to(&r, Path().c_str()), 1);
    const std::string text = kvtest::ReadFile(Path());
    // The line feeds around each needle tie the match to a whole line, so a longer key or trailing
    // text cannot satisfy it.
    for (const char *line : {"\nvsync = \"auto\"\n", "\ncontroller_1 = \"digital\"\n", "\nmode = \"off\"\n",
                             "\naspect_ratio = \"classic\"\n", "\nvideo_timing = \"pal\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Without a path there is nowhere to save, and an empty or null one gives 0.
    EXPECT_EQ(prefs_save_to(&r, ""), 0);
    EXPECT_EQ(prefs_save_to(&r, nullptr), 0);
}

TEST_F(PrefsFileTest, TomlStringEscapes) {
    const std::string path = dir.file("s.txt");
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The function writes the surrounding quotes itself but no line feed after them. The
    // apostrophe passes through unchanged because it has no special meaning inside double quotes.
    toml_write_string(f, "a\\b\"c\nd\re\tf'g");
    fclose(f);
    EXPECT_EQ(kvtest::ReadFile(path), "\"a\\\\b\\\"c\\nd\\re\\tf'g\"");
}

// ---- Failures while writing ----

struct PrefsWriteFailureTest : PrefsFileTest {
    // The old file says 12 and the new record 77, so the content of the target shows which of the
    // two survived.
    const std::string old_text = "# the old file\n[audio]\nvolume = 12\n";
    preferences changed = *prefs_defaults();
    void SetUp() override {
        ASSERT_TRUE(kvtest::WriteFile(Path(), old_text));
        changed.volume = 77;
    }
};

TEST_F(PrefsWriteFailureTest, TargetThatIsAFolder) {
    const std::string folder = dir.file("folder.toml");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // A file cannot be renamed over a folder, so the save has to report 0, leave the folder
    // standing and clean up whatever it wrote beside it.
    EXPECT_EQ(prefs_write(&changed, folder.c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(HasTempFile(dir.path));
}

TEST_F(PrefsWriteFailureTest, FolderThatCannotBeWritten) {
    // A parent that is a regular file, and a system folder no one may create files in.
    EXPECT_EQ(prefs_write(&changed, (Path() + "/korvane.toml").c_str()), 0);
    EXPECT_EQ(prefs_write(&changed, "/proc/korvane-test.toml"), 0);
    // The writer does not create a missing parent folder; prefs_locate does that for the places it
    // chooses.
    EXPECT_EQ(prefs_write(&changed, dir.file("missing/korvane.toml").c_str()), 0);
    if (geteuid() != 0) { // permissions do not hold back the superuser
        const std::string ro = dir.file("ro");
        ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
        EXPECT_EQ(prefs_write(&changed, (ro + "/korvane.toml").c_str()), 0);
        EXPECT_TRUE(DirEntries(ro).empty());
        chmod(ro.c_str(), 0755);
    }
    EXPECT_EQ(kvtest::ReadFile(Path()), old_text);
    EXPECT_FALSE(HasTempFile(dir.path));
}

TEST_F(PrefsWriteFailureTest, FullDiskKeepsTheOldFile) {
    // A small file-size limit in a child process stands in for a full disc.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal would kill the child at the first write past the limit. When it
        // is ignored the write fails with EFBIG instead, which is the error the save has to handle
        // and name.
        signal(SIGXFSZ, SIG_IGN);
        // 200 bytes are too few for the new file, whose text is well over 1000 bytes, but enough
        // for the 35 bytes of the old one.
        struct rlimit limit = {200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The failure names its cause for the caller's log line.
        _exit(prefs_write(&changed, Path().c_str()) == 0 && strcmp(prefs_write_error(), strerror(EFBIG)) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that was ended by a signal stops the test here, since its exit status would mean
    // nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure and its cause must be reported";
    EXPECT_EQ(kvtest::ReadFile(Path()), old_text);
    EXPECT_FALSE(HasTempFile(dir.path));
}

TEST_F(PrefsWriteFailureTest, StaleTemporaryFileOfThisProcessIsReplaced) {
    // This is the name the writer uses for its own temporary file: the target, the process number
    // and ".tmp". Process numbers are reused, so such a file may remain from an earlier process
    // and must not block the save.
    const std::string stale = Path() + "." + std::to_string(getpid()) + ".tmp";
    ASSERT_TRUE(kvtest::WriteFile(stale, "stale"));
    EXPECT_EQ(prefs_write(&changed, Path().c_str()), 1);
    EXPECT_FALSE(HasTempFile(dir.path));
    preferences back = *prefs_defaults();
    prefs_parse(&back, Path().c_str());
    EXPECT_EQ(back.volume, 77);
}

TEST_F(PrefsWriteFailureTest, TwoProcessesSavingAtOnce) {
    // Each copy writes its own temporary file; the target always holds one whole file.
    std::vector<pid_t> children;
    for (int c = 0; c < 4; ++c) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            preferences mine = *prefs_defaults();
            // Each child saves a volume of its own, 10 to 13, so the final file shows that it came
            // from one of them.
            mine.volume = 10 + c;
            int ok = 1;
            // Every one of the 50 saves has to succeed; a single failure clears ok for good and
            // reaches the parent through the exit status.
            for (int i = 0; i < 50; ++i) ok &= prefs_write(&mine, Path().c_str());
            // Leaves the child at once, so it neither goes on to run the remaining tests nor runs
            // the exit handlers inherited from the parent.
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    preferences back = *prefs_defaults();
    // No child writes -1, so if the file could not be read the lower bound below would fail.
    back.volume = -1;
    testing::internal::CaptureStderr();
    prefs_parse(&back, Path().c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_GE(back.volume, 10);
    EXPECT_LE(back.volume, 13);
    EXPECT_FALSE(HasTempFile(dir.path));
}

// A file with the user's own text (comments, an unknown section, a line the
// reader refuses) is kept byte for byte before its first rewrite; the
// writer's own text is not kept again.
TEST_F(PrefsFileTest, TheUsersOwnTextIsKeptOnceBeforeTheFirstRewrite) {
    const std::string bak = Path() + ".bak";
    // The text mixes line endings, has a section the reader does not know and a volume it refuses.
    // None of this would survive a rewrite from the record, which is why the whole text must go to
    // the .bak file.
    const std::string own = "# my notes\r\n[graphics]\ninternal_resolution = 4\n[mods]\nturbo = 1\n"
                            "[audio]\nvolume = loud\n";
    ASSERT_TRUE(kvtest::WriteFile(bak, "an older backup"));
    ASSERT_TRUE(kvtest::WriteFile(Path(), own));
    preferences record = *prefs_defaults();
    record.volume = 40;
    testing::internal::CaptureStderr();
    ASSERT_EQ(prefs_write(&record, Path().c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "korvane-pc: the previous preferences file is kept as " + bak + "\n");
    EXPECT_EQ(kvtest::ReadFile(bak), own) << "the older backup is replaced";

    // The file is the writer's now: later saves keep nothing, whatever the values.
    record.volume = 41;
    testing::internal::CaptureStderr();
    ASSERT_EQ(prefs_write(&record, Path().c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(kvtest::ReadFile(bak), own);

    // The writer's text of any record, and no file at all, need no copy.
    kvtest::TempDir other{"kv-prefs-other"};
    const std::string target = other.file("korvane.toml");
    // There is no file at the target yet, so this save has nothing to keep.
    ASSERT_EQ(prefs_write(&record, target.c_str()), 1);
    // The golden text holds a volume of 100 and the record 41. The text is still recognised as the
    // writer's own, so the test for a copy looks at the form and not at equal values.
    ASSERT_TRUE(kvtest::WriteFile(target, kGoldenDefaults));
    ASSERT_EQ(prefs_write(&record, target.c_str()), 1);
    EXPECT_FALSE(kvtest::FileExists(target + ".bak"));
    // One byte changed by hand (a value the reader takes) is the user's text again.
    std::string edited = kGoldenDefaults;
    // Both strings are 12 characters long, so the file keeps its size. The second space before 99
    // is the part the writer would not produce.
    edited.replace(edited.find("volume = 100"), 12, "volume =  99");
    ASSERT_TRUE(kvtest::WriteFile(target, edited));
    testing::internal::CaptureStderr();
    ASSERT_EQ(prefs_write(&record, target.c_str()), 1);
    // The text is not checked, but the capture has to be ended before another can start.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kvtest::ReadFile(target + ".bak"), edited);
}

// korvane.toml as a symbolic link, even to a plain file of the writer's own
// text, is refused like any file that is not plain: neither read nor
// replaced, the link and its target left as they are.
TEST_F(PrefsFileTest, ASymbolicLinkIsNeitherReadNorReplaced) {
    std::string text = kGoldenDefaults;
    // The file behind the link says 12 and the defaults say 100, so following the link by mistake
    // would change the volume that is read.
    text.replace(text.find("volume = 100"), 12, "volume = 12");
    const std::string target = dir.file("elsewhere.toml");
    ASSERT_TRUE(kvtest::WriteFile(target, text));
    ASSERT_EQ(symlink(target.c_str(), Path().c_str()), 0);
    const std::string refused = "korvane-pc: " + Path() + " is not a plain file; the preferences are not read from it\n";

    preferences r = *prefs_defaults();
    testing::internal::CaptureStderr();
    EXPECT_EQ(prefs_parse(&r, Path().c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refused);
    EXPECT_EQ(r.volume, prefs_defaults()->volume);

    r.volume = 40;
    testing::internal::CaptureStderr();
    EXPECT_EQ(prefs_write(&r, Path().c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refused + "korvane-pc: " + Path() + " is not replaced\n");
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report the plain file behind it.
    ASSERT_EQ(lstat(Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a plain file";
    EXPECT_EQ(kvtest::ReadFile(target), text);
    EXPECT_FALSE(HasTempFile(dir.path));
}

// Another program's edit of the live preferences file made since this
// program read or last wrote it is kept as korvane.toml.bak before a save
// replaces it, even in the writer's own form; a file left alone is not.
TEST_F(PrefsFileTest, AnOutsideEditSinceTheReadIsKeptBeforeASave) {
    // Points prefs_load and prefs_save at the test folder. An edit since the last read can be
    // noticed for this live file, whose text the program has seen, so the test goes through these
    // calls instead of prefs_write with a path.
    EnvGuard home("KV7_CONFIG_HOME", dir.path.c_str());
    const std::string bak = Path() + ".bak";
    ASSERT_TRUE(kvtest::WriteFile(Path(), kGoldenDefaults));
    preferences live;
    testing::internal::CaptureStderr();
    // The load must come first: it settles the path and takes in the text that later saves are
    // compared with.
    ASSERT_EQ(prefs_load(&live), 1);
    ASSERT_EQ(std::string(prefs_path()), Path());
    live.volume = 50;
    ASSERT_EQ(prefs_save(&live), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing changed since the read";
    EXPECT_FALSE(kvtest::FileExists(bak));

    // Edited in place to another writer's-form text of the same length, as
    // a second copy of the program or a user's editor may do.
    struct Edit {
        const char *name;
        const char *from, *to;
    } edits[] = {{"after this program's own save", "volume = 50", "volume = 60"},
                 {"after the save that kept the last edit", "volume = 70", "volume = 80"}};
    // In the first pass the file goes from 50 to an outside 60 and is saved as 70; in the second
    // it goes from that 70 to 80 and is saved as 70 again. The second pass shows that the save
    // which kept an edit also renewed the text to compare with.
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.name);
        std::string edited = kvtest::ReadFile(Path());
        ASSERT_NE(edited.find(e.from), std::string::npos) << edited;
        edited.replace(edited.find(e.from), strlen(e.from), e.to);
        // The edit has the same length and the writer's own form, so neither the file size nor the
        // form of the text gives it away.
        ASSERT_TRUE(kvtest::WriteFile(Path(), edited));
        live.volume = 70;
        testing::internal::CaptureStderr();
        ASSERT_EQ(prefs_save(&live), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "korvane-pc: " + Path() +
                                                              " was changed by another program since it was read; "
                                                              "that text is kept as " + bak + "\n");
        EXPECT_EQ(kvtest::ReadFile(bak), edited);
        EXPECT_NE(kvtest::ReadFile(Path()).find("volume = 70\n"), std::string::npos);
    }
    // A save with no edit since the last one keeps nothing.
    ASSERT_TRUE(kvtest::WriteFile(bak, "the last kept text"));
    testing::internal::CaptureStderr();
    ASSERT_EQ(prefs_save(&live), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(kvtest::ReadFile(bak), "the last kept text");
}

TEST_F(PrefsFileTest, OldTextThatCannotBeKeptIsNotReplaced) {
    const std::string own = "# my notes\n[audio]\nvolume = 12\n";
    ASSERT_TRUE(kvtest::WriteFile(Path(), own));
    ASSERT_EQ(mkdir((Path() + ".bak").c_str(), 0755), 0); // a folder where the copy would go
    // With a file inside, the folder can be neither replaced by a rename nor removed with rmdir,
    // so the copy has no way to take its name.
    ASSERT_TRUE(kvtest::WriteFile(Path() + ".bak/x", "x"));
    testing::internal::CaptureStderr();
    // The old text holds a comment of the user's, so it needs a copy before it is replaced. As the
    // copy fails, the save gives up and leaves the file alone.
    EXPECT_EQ(prefs_write(prefs_defaults(), Path().c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvane-pc: cannot keep the previous preferences file as " + Path() + ".bak; it is not replaced\n");
    EXPECT_EQ(kvtest::ReadFile(Path()), own);
    EXPECT_FALSE(HasTempFile(dir.path));
}

// Temporary files of saves that were killed: removed when their process is
// gone, kept while it lives; other names are left alone.
TEST_F(PrefsFileTest, LeftoverTemporaryFilesOfEndedProcessesAreRemoved) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    int status = 0;
    // Waiting also removes the ended child from the process table. Until then its number would
    // still count as an existing process.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child's number now belongs to an ended process, while the parent of the test program
    // stands for another process that is still running.
    const std::string ended = std::to_string(child), live = std::to_string(getppid());
    // Names are matched strictly: the target (or its .bak), a plain process number and ".tmp" at
    // the end. A leading zero, a letter in the number, text after ".tmp" or another base name
    // keeps the file, even with the number of an ended process.
    const struct {
        std::string name;
        bool removed;
    } files[] = {
        {"korvane.toml." + ended + ".tmp", true},
        {"korvane.toml.bak." + ended + ".tmp", true},
        {"korvane.toml." + live + ".tmp", false},        // its process may still be saving
        {"korvane.toml." + std::to_string(getpid()) + ".tmp", false}, // this process's own
        {"korvane.toml.0" + ended + ".tmp", false},
        {"korvane.toml.12x.tmp", false},
        {"korvane.toml." + ended + ".tmp.old", false},
        {"other.toml." + ended + ".tmp", false},
    };
    for (const auto &f : files) ASSERT_TRUE(kvtest::WriteFile(dir.file(f.name), "x"));
    // The count is the number of files removed, the two rows marked true.
    EXPECT_EQ(prefs_remove_stale_temporary_files(Path().c_str()), 2);
    for (const auto &f : files) EXPECT_EQ(kvtest::FileExists(dir.file(f.name)), !f.removed) << f.name;

    // A save removes them too.
    ASSERT_TRUE(kvtest::WriteFile(dir.file(files[0].name), "x"));
    ASSERT_EQ(prefs_write(prefs_defaults(), Path().c_str()), 1);
    EXPECT_FALSE(kvtest::FileExists(dir.file(files[0].name)));
    EXPECT_EQ(prefs_remove_stale_temporary_files(nullptr), 0);
    EXPECT_EQ(prefs_remove_stale_temporary_files(""), 0);
}

// ---- Location ----

struct PrefsLocateTest : ::testing::Test {
    kvtest::TempDir root{"kv-locate"};
    char old_cwd[4096];
    // The tests below change the current folder, which belongs to the whole process. It is noted
    // here and restored in TearDown, which runs before the members are destroyed, so the program
    // has left the temporary folder by then.
    void SetUp() override { ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr); }
    void TearDown() override { ASSERT_EQ(chdir(old_cwd), 0); }
};

TEST_F(PrefsLocateTest, ConfigHomeIsCreatedAndWins) {
    // None of the three levels exists yet, so the locate step has to create the whole chain.
    const std::string home = root.file("a/b/c");
    EnvGuard env("KV7_CONFIG_HOME", home.c_str());
    // Even a file in the current folder loses against KV7_CONFIG_HOME.
    ASSERT_EQ(chdir(root.path.c_str()), 0);
    ASSERT_TRUE(kvtest::WriteFile(root.file("korvane.toml"), "\n"));
    ASSERT_EQ(prefs_locate(), 1);
    EXPECT_EQ(std::string(prefs_path()), home + "/korvane.toml");
    struct stat st;
    EXPECT_EQ(stat(home.c_str(), &st), 0);
    char folder[4096];
    ASSERT_EQ(prefs_dir(folder, sizeof folder), 1);
    EXPECT_EQ(std::string(folder), home + "/");
    // The result needs the folder, the slash and the terminating zero, which is home.size() + 2
    // bytes. On failure the buffer is emptied, so a caller that ignores the 0 does not go on with
    // half a path.
    EXPECT_EQ(prefs_dir(folder, home.size() + 1), 0); // one byte short
    EXPECT_STREQ(folder, "");
}

TEST_F(PrefsLocateTest, ConfigHomeThatCannotBeCreated) {
    ASSERT_TRUE(kvtest::WriteFile(root.file("file"), "x"));
    // The parent is a regular file, so creating a folder below it fails for any user, the
    // superuser included.
    const std::string home = root.file("file/sub");
    EnvGuard env("KV7_CONFIG_HOME", home.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(prefs_locate(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 tests whether the message begins with this text. The cause that
    // follows the colon is left open.
    EXPECT_EQ(err.rfind("korvane-pc: cannot create " + home + ": ", 0), 0u) << err;
    EXPECT_STREQ(prefs_path(), "");
    char folder[16] = "x";
    EXPECT_EQ(prefs_dir(folder, sizeof folder), 0);
    EXPECT_STREQ(folder, "");
    preferences r = *prefs_defaults();
    r.volume = 3;
    // With no path located, a save has no target and reports 0.
    EXPECT_EQ(prefs_save(&r), 0);
}

TEST_F(PrefsLocateTest, CurrentFolderThenUserFolder) {
    // An empty KV7_CONFIG_HOME counts as not set, so the search goes on to the other places.
    EnvGuard env("KV7_CONFIG_HOME", "");
    const std::string data = root.file("data");
    EnvGuard xdg("XDG_DATA_HOME", data.c_str());
    // HOME is moved into the test folder as well, so a wrong choice would not reach the real home
    // folder.
    EnvGuard home("HOME", root.file("home").c_str());
    const std::string cwd = root.file("cwd");
    ASSERT_EQ(mkdir(cwd.c_str(), 0755), 0);
    ASSERT_EQ(chdir(cwd.c_str()), 0);

    // No file here: the user's preference folder (created on the way).
    ASSERT_EQ(prefs_locate(), 1);
    EXPECT_EQ(std::string(prefs_path()), data + "/Korvane/korvane.toml");
    struct stat st;
    EXPECT_EQ(stat((data + "/Korvane").c_str(), &st), 0);

    // A folder of that name is not a preferences file.
    ASSERT_EQ(mkdir("korvane.toml", 0755), 0);
    ASSERT_EQ(prefs_locate(), 1);
    EXPECT_EQ(std::string(prefs_path()), data + "/Korvane/korvane.toml");
    ASSERT_EQ(rmdir("korvane.toml"), 0);

    // A regular file in the current folder wins.
    ASSERT_TRUE(kvtest::WriteFile(cwd + "/korvane.toml", "[audio]\nvolume = 64\n"));
    ASSERT_EQ(prefs_locate(), 1);
    EXPECT_EQ(std::string(prefs_path()), cwd + "/korvane.toml");

    // prefs_load: defaults first, then the file.
    preferences r;
    // Fills the record with a pattern first, so a field that prefs_load left unset would differ in
    // the byte comparison below.
    memset(&r, 0x5A, sizeof r);
    EXPECT_EQ(prefs_load(&r), 1);
    preferences want = *prefs_defaults();
    want.volume = 64;
    EXPECT_EQ(memcmp(&r, &want, sizeof r), 0);

    // prefs_save writes where the file was found.
    r.volume = 65;
    EXPECT_EQ(prefs_save(&r), 1);
    EXPECT_NE(kvtest::ReadFile(cwd + "/korvane.toml").find("volume = 65\n"), std::string::npos);
}

TEST_F(PrefsLocateTest, ProgramFolderBeforeCurrentFolder) {
    EnvGuard env("KV7_CONFIG_HOME", nullptr);
    const char *base = SDL_GetBasePath();
    ASSERT_NE(base, nullptr);
    // The base path from SDL ends with a separator, so the file name is added directly.
    const std::string beside = std::string(base) + "korvane.toml";
    struct stat st;
    // The test creates and then deletes a file at this place, so it steps aside when one is
    // already there instead of destroying it.
    if (stat(beside.c_str(), &st) == 0) GTEST_SKIP() << "a preferences file lies beside the test program";
    ASSERT_EQ(chdir(root.path.c_str()), 0);
    ASSERT_TRUE(kvtest::WriteFile(root.file("korvane.toml"), "\n"));
    ASSERT_TRUE(kvtest::WriteFile(beside, "\n"));
    const int located = prefs_locate();
    // The path is copied and the file removed before anything is checked, so a failed expectation
    // cannot leave a file beside the test program that would change later runs.
    const std::string path = prefs_path();
    remove(beside.c_str());
    EXPECT_EQ(located, 1);
    EXPECT_EQ(path, beside);
}

TEST_F(PrefsLocateTest, HomeWithoutXdgDataHome) {
    EnvGuard env("KV7_CONFIG_HOME", nullptr);
    EnvGuard xdg("XDG_DATA_HOME", nullptr);
    const std::string home = root.file("home");
    // Only the home folder itself is made. The .local/share/Korvane part is the usual place for
    // user data when XDG_DATA_HOME is not set.
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    EnvGuard h("HOME", home.c_str());
    // The fresh root folder holds no korvane.toml, so the current folder does not win here.
    ASSERT_EQ(chdir(root.path.c_str()), 0);
    ASSERT_EQ(prefs_locate(), 1);
    EXPECT_EQ(std::string(prefs_path()), home + "/.local/share/Korvane/korvane.toml");
}

} // namespace
