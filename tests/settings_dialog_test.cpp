// The CUE file dialog: the menu's request, its answer from another thread
// and the check of the chosen path, the busy flag shared with the start-up
// chooser, and the menu closing with an answer still to come. The system
// dialog is replaced by a fake that answers from its own thread.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "settings_fixture.h"

namespace {

using namespace settings_test;
using namespace std::chrono_literals;

// What the fake dialog answers: a file, a cancel (an empty list) or an error
// (no list), after a delay or once released.
enum class Answer { File, Cancel, Error };

struct FakeDialog {
    Answer answer = Answer::File;
    std::string file;
    bool hold = false;                 // answer only after Release()
    std::atomic<bool> released{false};
    int shown = 0;
    SDL_Window *parent = nullptr;
    const SDL_DialogFileFilter *filters = nullptr;
    int filter_count = 0;
    const char *location = nullptr;
    bool allow_many = true;
    std::vector<std::thread> threads;

    void Release() { released = true; }
    void Join() {
        for (std::thread &t : threads) t.join();
        threads.clear();
    }
};

FakeDialog *g_fake;

void FakeShow(SDL_DialogFileCallback callback, void *userdata, SDL_Window *window, const SDL_DialogFileFilter *filters,
              int filter_count, const char *location, bool allow_many) {
    FakeDialog &f = *g_fake;
    ++f.shown;
    f.parent = window;
    f.filters = filters;
    f.filter_count = filter_count;
    f.location = location;
    f.allow_many = allow_many;
    const Answer answer = f.answer;
    const std::string file = f.file;
    const bool hold = f.hold;
    f.threads.emplace_back([callback, userdata, answer, file, hold] {
        if (hold)
            while (!g_fake->released) std::this_thread::sleep_for(1ms);
        else
            std::this_thread::sleep_for(20ms);
        const char *list[2] = {answer == Answer::File ? file.c_str() : nullptr, nullptr};
        callback(userdata, answer == Answer::Error ? nullptr : list, 0);
    });
}

// "ok" unless the path names "refused".
int Check(const char *path, char *message, size_t size) {
    if (!strstr(path, "refused")) return 1;
    snprintf(message, size, "%s", "This image is not the game's disc.");
    return 0;
}

class SettingsDialogTest : public testing::Test {
protected:
    FakeDialog fake;
    void SetUp() override {
        g_fake = &fake;
        settings_set_open_dialog(FakeShow);
    }
    void TearDown() override {
        fake.Release();
        fake.Join();
        settings_dialog_abandon();
        settings_set_open_dialog(nullptr);
    }
    // The modal loop's turns until the request is answered (at most two seconds).
    static void RunTurns(SettingsMenuState &s, SDL_Window *window = nullptr) {
        for (int i = 0; i < 2000 && s.dialog_request; ++i) {
            settings_dialog_start(&s, window);
            settings_dialog_poll(&s);
            if (s.dialog_request) std::this_thread::sleep_for(1ms);
        }
    }
};

// A zeroed state on the Disc page (the dialog reads nothing else of the preferences).
SettingsMenuState &Blank() {
    static SettingsMenuState state;
    memset(&state, 0, sizeof state);
    state.open = 1;
    state.page = SETTINGS_PAGE_DISC;
    return state;
}

SettingsMenuState &DiscPage(const char *image) {
    SettingsMenuState &s = Blank();
    snprintf(s.prefs.image, sizeof s.prefs.image, "%s", image);
    s.image_check = Check;
    s.dialog_request = 1;
    return s;
}

TEST_F(SettingsDialogTest, EveryAnswerOfTheMenusDialog) {
    const std::string too_long = "/" + std::string(4091, 'a') + ".cue"; // 4,096 characters
    const struct {
        Answer answer;
        std::string file, saved_before;
        const char *notice, *saved_after, *requests;
    } cases[] = {
        {Answer::File, "/games/Korvane (Europe).cue", "", "Korvane (Europe).cue is used from the next start.",
         "/games/Korvane (Europe).cue", "sar"},
        {Answer::File, "C:\\games\\x.bin", "/old.cue", "Choose the CUE file of the image, not its BIN.", "/old.cue",
         "--r"},
        {Answer::File, "D:\\Images\\X.CUE", "/old.cue", "X.CUE is used from the next start.", "D:\\Images\\X.CUE",
         "sar"},
        {Answer::Cancel, "", "/old.cue", "No image chosen.", "/old.cue", "--r"},
        {Answer::Error, "", "/old.cue", "No image chosen.", "/old.cue", "--r"},
        {Answer::File, "", "/old.cue", "No image chosen.", "/old.cue", "--r"},
        {Answer::File, too_long, "/old.cue", "No image chosen.", "/old.cue", "--r"},
        {Answer::File, "/d/refused.cue", "/old.cue", "This image is not the game's disc.", "/old.cue", "--r"},
        {Answer::File, "/d/same.cue", "/d/same.cue", "same.cue is used from the next start.", "/d/same.cue", "--r"},
    };
    SDL_Window *const window = reinterpret_cast<SDL_Window *>(0x1234);
    for (const auto &c : cases) {
        fake.answer = c.answer;
        fake.file = c.file;
        SettingsMenuState &s = DiscPage(c.saved_before.c_str());
        RunTurns(s, window);
        fake.Join();
        EXPECT_EQ(s.dialog_request, 0u) << c.file;
        EXPECT_STREQ(s.notice, c.notice) << c.file;
        EXPECT_STREQ(s.prefs.image, c.saved_after) << c.file;
        EXPECT_EQ(Requests(s), c.requests) << c.file;
        EXPECT_EQ(settings_dialog_busy.load(), 0);
    }
    // The dialog as it was shown: in front of the menu's window, one filter, one file.
    EXPECT_EQ(fake.shown, 9);
    EXPECT_EQ(fake.parent, window);
    ASSERT_EQ(fake.filter_count, 1);
    EXPECT_STREQ(fake.filters[0].name, "Korvane (Europe) CUE image");
    EXPECT_STREQ(fake.filters[0].pattern, "cue");
    EXPECT_EQ(fake.location, nullptr);
    EXPECT_FALSE(fake.allow_many);
}

TEST_F(SettingsDialogTest, CheckingAPathDirectly) {
    const std::string longest = "/" + std::string(4090, 'b') + ".cue"; // 4,095 characters
    const std::string too_long = "/" + longest;
    const struct {
        const char *path;
        const char *notice;
    } cases[] = {
        {nullptr, "No image chosen."},
        {"cue", "Choose the CUE file of the image, not its BIN."},
        {"/a/b.cue.bin", "Choose the CUE file of the image, not its BIN."},
        {too_long.c_str(), "That path is too long."},
        {"/a/.CuE", ".CuE is used from the next start."},
    };
    for (const auto &c : cases) {
        SettingsMenuState &s = Blank();
        s.dialog_request = 1;
        settings_validate_cue_choice(&s, c.path);
        EXPECT_STREQ(s.notice, c.notice) << (c.path ? c.path : "null");
        EXPECT_EQ(s.dialog_request, 0u);
        EXPECT_EQ(s.redraw, 1u);
    }
    // The longest path fits the record whole; without a check any CUE file is taken.
    SettingsMenuState &s = Blank();
    settings_validate_cue_choice(&s, longest.c_str());
    EXPECT_EQ(std::string(s.prefs.image), longest);
    EXPECT_EQ(Requests(s), "sar");
    // The record's image without its terminator is still told apart.
    memset(s.prefs.image, 'c', sizeof s.prefs.image);
    ClearRequests(s);
    settings_validate_cue_choice(&s, "/x.cue");
    EXPECT_STREQ(s.prefs.image, "/x.cue");
    EXPECT_EQ(Requests(s), "sar");
}

TEST_F(SettingsDialogTest, OneDialogAtATimeAndALateAnswerChangesNothing) {
    fake.hold = true;
    fake.file = "/late/choice.cue";
    SettingsMenuState &s = DiscPage("/kept.cue");
    settings_dialog_start(&s, nullptr);
    settings_dialog_poll(&s);
    EXPECT_EQ(fake.shown, 1);
    EXPECT_EQ(settings_dialog_busy.load(), 1);
    // Further turns while it is open do not open another.
    settings_dialog_start(&s, nullptr);
    EXPECT_EQ(fake.shown, 1);

    // The start-up chooser is turned away at once.
    char path[64] = "untouched";
    EXPECT_EQ(choose_cue_file_dialog(path, sizeof path), 0);
    EXPECT_STREQ(path, "untouched");

    // The menu closes; opened again, it asks for the dialog while the first is still open.
    settings_dialog_abandon();
    SettingsMenuState &again = DiscPage("/kept.cue");
    settings_dialog_start(&again, nullptr);
    EXPECT_STREQ(again.notice, "A file dialog is still open. Close it, then choose again.");
    EXPECT_EQ(again.dialog_request, 0u);
    EXPECT_EQ(Requests(again), "--r");
    EXPECT_EQ(fake.shown, 1);

    // The first dialog's answer arrives: nothing takes it.
    fake.Release();
    fake.Join();
    EXPECT_EQ(settings_dialog_busy.load(), 0);
    ClearRequests(again);
    again.notice[0] = '\0';
    settings_dialog_poll(&again);
    EXPECT_STREQ(again.prefs.image, "/kept.cue");
    EXPECT_STREQ(again.notice, "");
    EXPECT_EQ(Requests(again), "---");

    // Now a new request is answered as usual.
    fake.hold = false;
    fake.file = "/new/one.cue";
    again.dialog_request = 1;
    RunTurns(again);
    EXPECT_STREQ(again.prefs.image, "/new/one.cue");
    EXPECT_STREQ(again.notice, "one.cue is used from the next start.");
}

TEST_F(SettingsDialogTest, TheStartUpChooser) {
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    const struct {
        Answer answer;
        const char *file;
        size_t size;
        int expected;
        const char *path; // the buffer afterwards
    } cases[] = {
        {Answer::File, "/d/Korvane.cue", 64, 1, "/d/Korvane.cue"},
        {Answer::File, "/d/k.cue", 9, 1, "/d/k.cue"}, // 8 characters in 9 bytes
        {Answer::File, "/d/k.cue", 8, 0, "-"},        // size characters: no room for the end
        {Answer::Cancel, "", 64, 0, "-"},
        {Answer::Error, "", 64, 0, "-"},
    };
    for (const auto &c : cases) {
        fake.answer = c.answer;
        fake.file = c.file;
        char path[64] = "-";
        EXPECT_EQ(choose_cue_file_dialog(path, c.size), c.expected) << c.file << " " << c.size;
        EXPECT_STREQ(path, c.path);
        fake.Join();
        EXPECT_EQ(settings_dialog_busy.load(), 0);
    }
    EXPECT_EQ(fake.parent, nullptr);
    ASSERT_EQ(fake.filter_count, 1);
    EXPECT_STREQ(fake.filters[0].name, "Korvane (Europe) CUE image");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(SettingsDialogTest, AnUnattendedRunNeverWaitsForTheSystemDialog) {
    // The tests run on the offscreen video driver: SDL's own dialog answers as a cancel.
    settings_set_open_dialog(nullptr);
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    char path[64] = "-";
    EXPECT_EQ(choose_cue_file_dialog(path, sizeof path), 0);
    SettingsMenuState &s = DiscPage("/kept.cue");
    RunTurns(s);
    EXPECT_STREQ(s.notice, "No image chosen.");
    EXPECT_STREQ(s.prefs.image, "/kept.cue");
    EXPECT_EQ(settings_dialog_busy.load(), 0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
