// The front end's link configuration: the KV7_LINK parse table, the choice
// between the environment and the preferences, the identity and the delay.
// The link itself is replaced by a recording one.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "frontend/link_setup.h"
#include "frontend/prefs.h"
#include "nubo/link_net.h"

namespace {
// One recorded call to Nubo_LinkConfigure. The strings are copies, so a test can read them after
// the caller's buffers have gone or changed.
struct Configured {
    int32_t mode, port;
    std::string address, identity;
};
std::vector<Configured> g_configured;
std::vector<int32_t> g_delays;
// How many of the coming Nubo_LinkConfigure calls are to fail; each refusal counts it down by one.
int g_refuse_next = 0;
} // namespace

// Takes the place of the real link function under the same C name, so the front end's calls land
// here. The call is recorded before the refusal is decided, so a refused call still shows up in
// g_configured. A null string is stored as an empty one, since std::string cannot be built from
// null.
extern "C" int32_t Nubo_LinkConfigure(int32_t mode, const char *address, int32_t port, const char *identity) {
    g_configured.push_back({mode, port, address ? address : "", identity ? identity : ""});
    if (g_refuse_next) {
        --g_refuse_next;
        return -1;
    }
    return 0;
}
extern "C" void Nubo_LinkSetDelay(int32_t ms) { g_delays.push_back(ms); }

namespace {

// Sets a variable, or removes it when value is null. SDL keeps its own copy of the environment,
// which setenv does not update, so both are changed to make getenv and SDL's lookups agree.
void SetEnv(const char *name, const char *value) {
    if (value) {
        setenv(name, value, 1);
        SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value, true);
    } else {
        unsetenv(name);
        SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
    }
}

TEST(LinkSetup, ParseTable) {
    struct Case {
        const char *text;
        int valid;
        int32_t mode;
        const char *address;
        int32_t port;
    };
    // Columns are text, valid, mode, address and port; rejected rows leave the rest unused.
    // 4294967297 is 2^32 + 1 and would pass as port 1 if it wrapped to 32 bits. Without brackets,
    // several colons make the whole text an address, as in fe80::1 with the default port, while
    // "join::5000" has nothing before its single colon and is rejected.
    const Case cases[] = {
        {"off", 1, LINK_OFF, "", 47400},
        {"host", 1, LINK_HOST, "", 47400},
        {"host:5000", 1, LINK_HOST, "", 5000},
        {"host:65535", 1, LINK_HOST, "", 65535},
        {"host:0", 0, 0, "", 0},
        {"host:70000", 0, 0, "", 0},
        {"host:50a0", 0, 0, "", 0},
        {"host:", 0, 0, "", 0},
        {"host:+5", 0, 0, "", 0},
        {"host:-1", 0, 0, "", 0},
        {"host:4294967297", 0, 0, "", 0},
        {"join:[::1]:5000", 1, LINK_JOIN, "::1", 5000},
        {"join:[::1]", 1, LINK_JOIN, "::1", 47400},
        {"join:fe80::1", 1, LINK_JOIN, "fe80::1", 47400},
        {"join:example.org", 1, LINK_JOIN, "example.org", 47400},
        {"join:10.0.0.2:6000", 1, LINK_JOIN, "10.0.0.2", 6000},
        {"join:", 0, 0, "", 0},
        {"join:[]:5000", 0, 0, "", 0},
        {"join:[::1", 0, 0, "", 0},
        {"join:[::1]x", 0, 0, "", 0},
        {"join:[::1]:", 0, 0, "", 0},
        {"join::5000", 0, 0, "", 0},
        {"join:host:0", 0, 0, "", 0},
        {"Host", 0, 0, "", 0},
        {"hostile", 0, 0, "", 0},
        {"", 0, 0, "", 0},
        {"on", 0, 0, "", 0},
    };
    for (const Case &c : cases) {
        // -7 is none of the expected results, so a mode still at -7 shows that a rejected text
        // wrote nothing there.
        int32_t mode = -7, port = -7;
        char address[256] = "unchanged";
        EXPECT_EQ(link_parse_env(c.text, &mode, address, sizeof address, &port), c.valid) << c.text;
        if (!c.valid) {
            EXPECT_EQ(mode, -7) << c.text;
            continue;
        }
        EXPECT_EQ(mode, c.mode) << c.text;
        EXPECT_STREQ(address, c.address) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
    // An address that does not fit the buffer is invalid.
    int32_t mode, port;
    // Eight bytes hold seven characters and the terminator: "1234567" just fits and "12345678" is
    // one too long.
    char small[8];
    EXPECT_EQ(link_parse_env("join:1234567", &mode, small, sizeof small, &port), 1);
    EXPECT_EQ(link_parse_env("join:12345678", &mode, small, sizeof small, &port), 0);
    EXPECT_EQ(link_parse_env(("join:" + std::string(300, 'a')).c_str(), &mode, small, sizeof small, &port), 0);
}

struct LinkSetupTest : ::testing::Test {
    preferences r;
    // Clears the recorder and both KV7 variables, so neither an earlier test nor the shell that
    // started the program affects the result.
    void SetUp() override {
        memset(&r, 0, sizeof r);
        r.port = 47400;
        g_configured.clear();
        g_delays.clear();
        g_refuse_next = 0;
        SetEnv("KV7_LINK", nullptr);
        SetEnv("KV7_LINK_DELAY", nullptr);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(LinkSetupTest, PreferencesUnlessTheEnvironmentGoverns) {
    // Before start-up's set-up the preferences do not reach the link. Only a
    // process that has never set the link up shows it, whatever ran before
    // this test in this one: the "threadsafe" style runs the statement in a
    // freshly started copy of this program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 if the recorder stayed empty, 1 if the
    // preferences got through. _exit leaves at once, without running exit handlers or static
    // destructors.
    EXPECT_EXIT(
        {
            r.mode = LINK_HOST;
            link_apply_prefs(&r);
            _exit(g_configured.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // From this call on, link_apply_prefs reaches the link in this process, which the cases below
    // depend on.
    r.mode = LINK_HOST;
    link_setup(&r, 0, "European PAL release");
    ASSERT_EQ(g_configured.size(), 1u);
    EXPECT_EQ(g_configured[0].mode, LINK_HOST);
    EXPECT_EQ(g_configured[0].identity, "Korvane PC 0.2.0, European PAL release, PAL video timing");

    struct Case {
        int32_t mode, port;
        const char *address;
        int32_t want_mode, want_port;
    };
    // Mode and port are corrected separately: a bad mode becomes off but keeps port 6000, and a
    // bad port becomes 47400 but keeps host.
    const Case cases[] = {
        {LINK_JOIN, 6000, "10.1.1.1", LINK_JOIN, 6000},
        {LINK_JOIN, 6000, "", LINK_OFF, 6000},     // join without an address
        {7, 6000, "x", LINK_OFF, 6000},            // a mode out of range
        {LINK_HOST, 0, "", LINK_HOST, 47400},      // a port out of range
        {LINK_HOST, 70000, "", LINK_HOST, 47400},
    };
    for (const Case &c : cases) {
        g_configured.clear();
        r.mode = c.mode;
        r.port = c.port;
        snprintf(r.address, sizeof r.address, "%s", c.address);
        link_apply_prefs(&r);
        ASSERT_EQ(g_configured.size(), 1u);
        EXPECT_EQ(g_configured[0].mode, c.want_mode) << c.mode << " " << c.address;
        EXPECT_EQ(g_configured[0].port, c.want_port) << c.port;
    }
    // A refused configuration falls back to off on the default port.
    g_configured.clear();
    // Only the first call is refused, so two are recorded: the host attempt, then the fallback to
    // off.
    g_refuse_next = 1;
    r.mode = LINK_HOST;
    link_apply_prefs(&r);
    ASSERT_EQ(g_configured.size(), 2u);
    EXPECT_EQ(g_configured[1].mode, LINK_OFF);
    EXPECT_EQ(g_configured[1].port, 47400);

    // With KV7_LINK set the preferences are left alone.
    SetEnv("KV7_LINK", "host:5001");
    // The variable was set after link_setup had run and still takes effect, so it is looked up
    // when the preferences are applied.
    g_configured.clear();
    link_apply_prefs(&r);
    EXPECT_TRUE(g_configured.empty());
}

TEST_F(LinkSetupTest, EnvironmentAndDelay) {
    SetEnv("KV7_LINK", "join:[::1]:5000");
    SetEnv("KV7_LINK_DELAY", "100");
    // The preferences ask for host, so the recorded join can only come from the environment.
    r.mode = LINK_HOST;
    link_setup(&r, 1, "");
    ASSERT_EQ(g_delays.size(), 1u);
    EXPECT_EQ(g_delays[0], 100);
    ASSERT_EQ(g_configured.size(), 1u);
    EXPECT_EQ(g_configured[0].mode, LINK_JOIN);
    EXPECT_EQ(g_configured[0].address, "::1");
    EXPECT_EQ(g_configured[0].port, 5000);
    EXPECT_EQ(g_configured[0].identity, "Korvane PC 0.2.0, PAL, NTSC video timing");

    // A delay too large for the counter is capped, not wrapped.
    g_delays.clear();
    // 2^32 + 1 would wrap to a delay of 1 in 32 bits; the expected value is the largest int32_t.
    SetEnv("KV7_LINK_DELAY", "4294967297");
    link_setup(&r, 0, nullptr);
    ASSERT_EQ(g_delays.size(), 1u);
    EXPECT_EQ(g_delays[0], 2147483647);

    // An invalid KV7_LINK leaves the link off, with the message.
    for (const char *bad : {"host:0", "host:70000", "host:12a", "join:"}) {
        // r.mode is still host here, so the off recorded below also shows that a bad variable does
        // not fall back to the preferences.
        g_configured.clear();
        SetEnv("KV7_LINK", bad);
        testing::internal::CaptureStderr();
        link_setup(&r, 0, "x");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string("KV7_LINK: expected host[:port], join:address[:port] or off, not \"") + bad + "\"\n");
        ASSERT_EQ(g_configured.size(), 1u);
        EXPECT_EQ(g_configured[0].mode, LINK_OFF);
        EXPECT_EQ(g_configured[0].port, 47400);
    }
}

TEST_F(LinkSetupTest, HeadlessDefaults) {
    SetEnv("NUBO_AUDIO_CLOCK", nullptr);
    SetEnv("NUBO_HEADLESS_PACED", nullptr);
    SetEnv("NUBO_HEADLESS", "1");
    link_headless_defaults(); // no link: nothing
    EXPECT_EQ(getenv("NUBO_AUDIO_CLOCK"), nullptr);

    // With a link and NUBO_HEADLESS=1 the warning is printed and both unset variables still get
    // their defaults.
    SetEnv("KV7_LINK", "host");
    testing::internal::CaptureStderr();
    link_headless_defaults();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KV7_LINK: NUBO_HEADLESS=1 runs unpaced; use NUBO_HEADLESS=gpu for a link\n");
    EXPECT_STREQ(getenv("NUBO_AUDIO_CLOCK"), "wall");
    EXPECT_STREQ(getenv("NUBO_HEADLESS_PACED"), "1");

    SetEnv("NUBO_AUDIO_CLOCK", "");
    SetEnv("NUBO_HEADLESS", "gpu");
    testing::internal::CaptureStderr();
    link_headless_defaults();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(getenv("NUBO_AUDIO_CLOCK"), ""); // set, even empty: untouched
    // The fixture resets only the KV7 variables, so these three must be removed here or they would
    // carry over into later tests in the same process.
    SetEnv("NUBO_HEADLESS", nullptr);
    SetEnv("NUBO_AUDIO_CLOCK", nullptr);
    SetEnv("NUBO_HEADLESS_PACED", nullptr);
}

} // namespace
