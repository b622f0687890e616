// The settings menu's scripted keys and its event hook without a window: the
// KV7_SETTINGS_SCRIPT reader with its messages, the keys the present hook
// pushes at their presents, and which events the hook takes while the menu
// is closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/settings_loop.h"

namespace {

// The equality operator lets EXPECT_EQ compare whole lists of keys, so count, order and both
// fields are checked at once.
struct Key {
    int32_t present, scancode;
    bool operator==(const Key &o) const { return present == o.present && scancode == o.scancode; }
};

// Copies the list that the last settings_read_script call left behind. The copy stays as it was
// when a later Read replaces that list.
std::vector<Key> Keys() {
    std::vector<Key> keys;
    for (int32_t i = 0; i < settings_script_key_count(); ++i)
        keys.push_back({settings_script_keys()[i].present, settings_script_keys()[i].scancode});
    return keys;
}

// Captures stderr around the reader alone and returns its messages. The parsed keys stay in the
// reader, so look at them before the next Read: each call starts a fresh list, as the table's
// empty results after filled ones show.
std::string Read(const char *text) {
    testing::internal::CaptureStderr();
    settings_read_script(text);
    return testing::internal::GetCapturedStderr();
}

TEST(SettingsScript, ReaderTable) {
    struct Case {
        const char *text;
        std::vector<Key> keys;
        const char *messages;
    };
    // An unknown key or a bad number costs only its own item: "enter@10,bogus@20,down@30" keeps 10
    // and 30. The first message quotes just the name, the second the whole item. An empty item
    // instead ends the reading silently, so "down@5,,down@6" keeps only 5. Names match exactly,
    // case and spaces included. Numbers run from 1 to 2147483647 without a sign, and "12x" counts
    // as 12.
    const Case cases[] = {
        {nullptr, {}, ""},
        {"", {}, ""},
        {"enter@10,bogus@20,down@30", {{10, 40}, {30, 81}}, "KV7_SETTINGS_SCRIPT: unknown key in \"bogus\"\n"},
        {"down@5,,down@6", {{5, 81}}, ""},
        {",down@6", {}, ""},
        {"down@5,", {{5, 81}}, ""},
        {"down@12x", {{12, 81}}, ""},
        {"up@1,tab@2,down@3,left@4,right@5,enter@6,escape@7,backspace@8",
         {{1, 82}, {2, 43}, {3, 81}, {4, 80}, {5, 79}, {6, 40}, {7, 41}, {8, 42}},
         ""},
        {"up@1,down,up@3", {{1, 82}}, ""},     // an item without its own "@" ends the reading
        {"up@1,down", {{1, 82}}, ""},
        {"Up@1,up @2", {}, "KV7_SETTINGS_SCRIPT: unknown key in \"Up\"\nKV7_SETTINGS_SCRIPT: unknown key in \"up \"\n"},
        {"up@,down@0,left@2147483648,right@99999999999999999999,tab@2147483647",
         {{2147483647, 43}},
         "KV7_SETTINGS_SCRIPT: bad present number in \"up@\"\n"
         "KV7_SETTINGS_SCRIPT: bad present number in \"down@0\"\n"
         "KV7_SETTINGS_SCRIPT: bad present number in \"left@2147483648\"\n"
         "KV7_SETTINGS_SCRIPT: bad present number in \"right@99999999999999999999\"\n"},
        {"up@-3,down@+4", {},
         "KV7_SETTINGS_SCRIPT: bad present number in \"up@-3\"\nKV7_SETTINGS_SCRIPT: bad present number in \"down@+4\"\n"},
        {"\xc3\xa9@1,up@2", {{2, 82}}, "KV7_SETTINGS_SCRIPT: unknown key in \"\xc3\xa9\"\n"},
    };
    for (const Case &c : cases) {
        const std::string messages = Read(c.text);
        EXPECT_EQ(Keys(), c.keys) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(messages, c.messages) << (c.text ? c.text : "(unset)");
    }
}

TEST(SettingsScript, AtMost256Keys) {
    std::string text;
    // The comma goes only between items; a leading one would make an empty first item and end the
    // reading with no keys.
    for (int i = 1; i <= 300; ++i) text += (text.empty() ? "" : ",") + std::string("down@") + std::to_string(i);
    const std::string messages = Read(text.c_str());
    ASSERT_EQ(settings_script_key_count(), 256);
    EXPECT_EQ(settings_script_keys()[255].present, 256);
    // The message quotes all the text left over, from "down@257" through "down@300", not just the
    // first item too many.
    const size_t rest = text.find("down@257");
    EXPECT_EQ(messages, "KV7_SETTINGS_SCRIPT: more than 256 keys, ignoring \"" + text.substr(rest) + "\"\n");
}

TEST(SettingsScript, HostileTextsNeverOverflow) {
    std::string many;
    for (int i = 0; i < 10000; ++i) many += "escape@" + std::to_string(i + 1) + ",";
    Read(many.c_str());
    EXPECT_EQ(settings_script_key_count(), 256);
    std::string junk;
    // Mixes the ways an item can be broken: i = 0 gives "x@" with no number, i = 1 gives two
    // non-ASCII bytes and a 9 with no "@", i = 3 gives "x@9" with an unknown name.
    for (int i = 0; i < 10000; ++i) junk += (i % 3 ? "\xff\xfe" : "x@") + std::string(i % 7 ? "9" : "") + ",";
    Read(junk.c_str());
    EXPECT_LE(settings_script_key_count(), 256);
    Read(std::string(100000, '@').c_str());
    EXPECT_EQ(settings_script_key_count(), 0);
    // A number of 100000 digits must be refused, not wrapped into some valid present.
    Read(("up@" + std::string(100000, '9')).c_str());
    EXPECT_EQ(settings_script_key_count(), 0);
}

// ---- The present hook and the closed menu's event hook ----

std::vector<std::pair<uint32_t, int32_t>> DrainKeys() {
    // Empties the whole queue but keeps only key events, in order, so it serves both to clear
    // leftovers and to collect what a hook call pushed.
    std::vector<std::pair<uint32_t, int32_t>> out;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_EVENT_KEY_UP)
            out.push_back({e.type, (int32_t)e.key.scancode});
    return out;
}

TEST(SettingsScript, PresentHookPushesDueKeysInOrder) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    Read("down@2,enter@2,up@3");
    // Without this, key events already queued would be counted as the hook's.
    DrainKeys();
    const uint32_t first = settings_present_count();
    settings_present_hook();
    EXPECT_TRUE(DrainKeys().empty());
    settings_present_hook();
    // Each key is pressed and released before the next one starts, and keys sharing a present keep
    // their script order.
    const std::vector<std::pair<uint32_t, int32_t>> want = {
        {SDL_EVENT_KEY_DOWN, 81}, {SDL_EVENT_KEY_UP, 81}, {SDL_EVENT_KEY_DOWN, 40}, {SDL_EVENT_KEY_UP, 40}};
    EXPECT_EQ(DrainKeys(), want);
    settings_present_hook();
    // Two events are the press and release of up@3; more would mean the keys of present 2 were
    // pushed again.
    EXPECT_EQ(DrainKeys().size(), 2u);
    EXPECT_EQ(settings_present_count(), first + 3);
    SDL_Quit();
}

// SDL_Event is a union, so the key fields are written for window and quit events too. With the
// default arguments those writes are all zero and leave such an event blank but for its type.
SDL_Event Event(uint32_t type, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN, bool repeat = false) {
    SDL_Event e = {};
    e.type = type;
    e.key.scancode = scancode;
    e.key.repeat = repeat;
    e.key.down = type == SDL_EVENT_KEY_DOWN;
    return e;
}

TEST(SettingsScript, ClosedMenuTakesEscapeAndGuideOnly) {
    // No preferences are installed, so an opening returns at once.
    SDL_Event guide = {};
    guide.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    guide.gbutton.button = SDL_GAMEPAD_BUTTON_GUIDE;
    // Copied from guide so that the two events differ in nothing but the button.
    SDL_Event south = guide;
    south.gbutton.button = SDL_GAMEPAD_BUTTON_SOUTH;
    struct Case {
        const char *what;
        SDL_Event event;
        bool consumed;
    };
    // Escape's repeat and release are taken as well as its press, so no part of the key reaches
    // the caller as an unconsumed event. Quit and resize must pass through.
    const Case cases[] = {
        {"Escape down", Event(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_ESCAPE), true},
        {"Escape repeat", Event(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_ESCAPE, true), true},
        {"Escape up", Event(SDL_EVENT_KEY_UP, SDL_SCANCODE_ESCAPE), true},
        {"Guide", guide, true},
        {"South", south, false},
        {"Enter", Event(SDL_EVENT_KEY_DOWN, SDL_SCANCODE_RETURN), false},
        {"resize", Event(SDL_EVENT_WINDOW_RESIZED), false},
        {"quit", Event(SDL_EVENT_QUIT), false},
    };
    for (const Case &c : cases) EXPECT_EQ(settings_event_hook(&c.event), c.consumed) << c.what;
    // The Escape and Guide events above must not leave the menu marked as running.
    EXPECT_EQ(settings_menu_running(), 0);
}

} // namespace
