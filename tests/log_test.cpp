// Logger: line format, level filter, truncation, the copy into the log file.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <string>
#include <vector>

#include "nubo/nubo_log.h"
#include "test_util.h"

namespace {

// Runs log lines through the real SDL log output and checks what arrives at two ends: the lines
// kept in g_lines by Capture, and the bytes of a log file in a temporary folder. The fixture
// closes the log and installs Capture before a test body runs, so g_lines holds just that test's
// lines. Opening a log file puts a copying step in front of Capture, and closing it hands the
// output back, so the order of log_open, log_close and SDL_SetLogOutputFunction matters.
struct Captured {
    int priority;
    std::string message;
};
std::vector<Captured> g_lines;

// The text is copied into a std::string because the message pointer need not outlive the callback.
void Capture(void *, int, SDL_LogPriority priority, const char *message) {
    g_lines.push_back({(int)priority, message});
}

class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Closed before Capture is installed, as closing puts back an earlier output function and
        // could replace it.
        log_close();
        SDL_SetLogOutputFunction(Capture, nullptr);
        g_lines.clear();
    }
    void TearDown() override { log_close(); }
};

TEST_F(LogTest, LineFormatAndLevels) {
    // Level 4 is one past the highest level, 3, and yields no line at all.
    Nubo_Log(4, "src/x.cpp", 1, "F", "dropped");
    EXPECT_TRUE(g_lines.empty());

    struct Case {
        unsigned level;
        char letter;
        int priority;
    } cases[] = {{0, 'D', SDL_LOG_PRIORITY_DEBUG},
                 {1, 'I', SDL_LOG_PRIORITY_INFO},
                 {2, 'W', SDL_LOG_PRIORITY_WARN},
                 {3, 'E', SDL_LOG_PRIORITY_ERROR}};
    for (const Case &c : cases) {
        g_lines.clear();
        Nubo_Log(c.level, "src/nubo/link_net.cpp", 42, "SetStatus", "link: %s", "connected");
        ASSERT_EQ(g_lines.size(), 1u) << c.letter;
        EXPECT_EQ(g_lines[0].priority, c.priority);
        EXPECT_EQ(g_lines[0].message,
                  std::string("[") + c.letter + "][src/nubo/link_net.cpp:42][SetStatus] link: connected");
    }
}

TEST_F(LogTest, MacroNamesTheCallingFunctionAndRelativeFile) {
    NUBO_LOGI("hello %d", 7);
    ASSERT_EQ(g_lines.size(), 1u);
    const std::string &m = g_lines[0].message;
    // rfind from position 0 is a prefix test; it stops at the colon so that moving this test
    // within the file does not break it.
    EXPECT_EQ(m.rfind("[I][tests/log_test.cpp:", 0), 0u) << m;
    EXPECT_NE(m.find("] hello 7"), std::string::npos) << m;
}

TEST_F(LogTest, LongMessagesAreCut) {
    std::string text(1500, 'x');
    Nubo_Log(1, "f", 1, "g", "%s", text.c_str());
    ASSERT_EQ(g_lines.size(), 1u);
    std::string prefix = "[I][f:1][g] ";
    // The limit covers the formatted text alone: 12 prefix characters plus 1023 of the 1500 give
    // 1035.
    EXPECT_EQ(g_lines[0].message.size(), prefix.size() + 1023);

    kvtest::TempDir dir;
    ASSERT_EQ(log_open(dir.file("a.log").c_str()), 1);
    // log_printf has no such cut here: all 1500 characters and the newline reach the file.
    log_printf("%s\n", text.c_str());
    EXPECT_EQ(kvtest::ReadFile(dir.file("a.log")), text + "\n");
}

TEST_F(LogTest, LogFileCopiesBothChannelsOnceAfterReopen) {
    kvtest::TempDir dir;
    EXPECT_EQ(log_open(nullptr), 0);
    EXPECT_EQ(log_open(""), 0);
    EXPECT_EQ(log_open(dir.file("missing/x.log").c_str()), 0);
    EXPECT_STREQ(log_path(), "");

    ASSERT_EQ(log_open(dir.file("one.log").c_str()), 1);
    // Opened again without a close: the copying must move to the new file and not forward to
    // itself, which would repeat lines.
    ASSERT_EQ(log_open(dir.file("two.log").c_str()), 1);
    EXPECT_EQ(log_path(), dir.file("two.log"));
    Nubo_Log(2, "m.cpp", 9, "Fn", "careful");
    log_printf("korvane-pc: %s\n", "plain");

    // The previous output function still sees every line, once.
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(kvtest::ReadFile(dir.file("one.log")), "");
    // The SDL path adds the priority name before the logger's own prefix, while log_printf text
    // goes in as it is.
    EXPECT_EQ(kvtest::ReadFile(dir.file("two.log")), "warn: [W][m.cpp:9][Fn] careful\nkorvane-pc: plain\n");

    log_close();
    Nubo_Log(1, "m.cpp", 10, "Fn", "after close");
    EXPECT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(kvtest::ReadFile(dir.file("two.log")), "warn: [W][m.cpp:9][Fn] careful\nkorvane-pc: plain\n");
}

TEST_F(LogTest, SdlOutputForwardsWithoutFileAndNamesPriorities) {
    SDL_SetLogOutputFunction(Capture, nullptr);
    kvtest::TempDir dir;
    ASSERT_EQ(log_open(dir.file("p.log").c_str()), 1);
    log_close();
    // No log file: still forwarded to the function that was there before.
    SDL_SetLogOutputFunction(Capture, nullptr);
    ASSERT_EQ(log_open(dir.file("p.log").c_str()), 1);
    log_sdl_output(nullptr, 0, SDL_LOG_PRIORITY_INFO, "x");
    EXPECT_EQ(g_lines.size(), 1u);

    struct Case {
        // 0 and 8 lie just outside the named priorities 1 to 7, so their lines carry no name.
        int priority;
        const char *line;
    } cases[] = {{0, "m\n"}, {1, "trace: m\n"}, {7, "critical: m\n"}, {8, "m\n"}};
    for (const Case &c : cases) {
        log_close();
        SDL_SetLogOutputFunction(Capture, nullptr);
        // The same path is reused each round, so opening must empty the file for one line to
        // match.
        ASSERT_EQ(log_open(dir.file("p.log").c_str()), 1);
        log_write_line(c.priority, "m");
        EXPECT_EQ(kvtest::ReadFile(dir.file("p.log")), c.line) << c.priority;
    }
}

} // namespace
