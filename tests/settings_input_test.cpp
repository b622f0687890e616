// The settings menu's input: synthetic SDL events fed to the open menu and the
// state they leave: commands and rows, the Link cable text fields and mode,
// binding captures, the pointer with the panel's layout and the window's
// pixel density, the wheel, the left stick's latches, close requests, and
// hostile text and unknown events. Windows come from SDL's offscreen driver.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "frontend/settings_input.h"
#include "platform/sdl3_gpu.h"
#include "settings_fixture.h"

namespace {

using namespace settings_test;

// Rows count from 0, so the items take rows 0 to 10, Restore 11, Resume 12 and Quit 13. An item
// added to the page shifts this and the literal 12 used for Resume in the tables below.
constexpr int32_t kGraphicsQuitRow = 13; // 11 items, then Restore, Resume, Quit
constexpr int32_t kVsyncRow = 2;
// 240 lies 20 below the top of the band, so a small shift in the layout does not move it onto a
// neighbouring row.
constexpr float kVsyncRowY = 240.0f;     // its band: 128 + 2 x 46 = 220 to 266

// The menu's own record, opened on the default preferences.
SettingsMenuState &Open(int32_t page = SETTINGS_PAGE_GRAPHICS, int32_t row = 0) {
    // The event handler takes no state argument, so the tests must work on the record it uses
    // itself. Every reference returned here names that one record: a second Open or EditField also
    // resets what an earlier s refers to, and the tests rely on this.
    SettingsMenuState &s = *settings_menu_state();
    // Clears the edit, the capture, the scroll, the notice and the requests left by the case
    // before. It must come first, as the fields below are set on top of it.
    memset(&s, 0, sizeof s);
    s.prefs = *prefs_defaults();
    s.open = 1;
    s.page = page;
    s.row = row;
    // The latches live outside the record, so the memset does not reach them; a direction held in
    // one test would otherwise swallow the first push in the next.
    settings_reset_stick_latches();
    // Scale 1 from the origin (0, 0) makes pointer coordinates equal to the panel's design
    // coordinates, so tests can give both as the same numbers.
    const SettingsLayout identity = {1.0f, 0, 0, 600, 768};
    settings_set_last_layout(&identity);
    // Removes a density function an earlier case may have installed; without one, pointer
    // positions are taken as pixels.
    settings_set_window_density(nullptr);
    return s;
}

// The window matters for the pointer's density and for close requests; the other tests leave it
// null.
void Send(const SDL_Event &e, SDL_Window *window = nullptr) { settings_menu_handle_event(&e, window); }

// The key code and the rest of the event stay zero, so these tests hold only as long as the menu
// reads scancodes and modifiers.
SDL_Event Key(SDL_Scancode scancode, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
    SDL_Event e = {};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = scancode;
    e.key.mod = mod;
    e.key.repeat = repeat;
    e.key.down = true;
    return e;
}

// The event carries the pointer, not a copy, so the string must live until Send returns. A
// temporary's c_str() within the Send expression does.
SDL_Event Text(const char *text) {
    SDL_Event e = {};
    e.type = SDL_EVENT_TEXT_INPUT;
    e.text.text = text;
    return e;
}

// The button and axis go as the event carries them, a byte: the unknown
// ones below lie outside the enumerations' ranges.
SDL_Event Button(uint8_t button) {
    SDL_Event e = {};
    e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    e.gbutton.button = button;
    e.gbutton.down = true;
    return e;
}

SDL_Event Axis(uint8_t axis, int16_t value) {
    SDL_Event e = {};
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.axis = axis;
    e.gaxis.value = value;
    return e;
}

// SDL_Event is a union, so only the member that belongs to the chosen type is filled. For a motion
// the button argument has no effect.
SDL_Event Mouse(float x, float y, bool click, uint8_t button = SDL_BUTTON_LEFT) {
    SDL_Event e = {};
    if (click) {
        e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
        e.button.button = button;
        e.button.down = true;
        e.button.x = x;
        e.button.y = y;
    } else {
        e.type = SDL_EVENT_MOUSE_MOTION;
        e.motion.x = x;
        e.motion.y = y;
    }
    return e;
}

// A negative y scrolls down the page, towards later rows; SDL_MOUSEWHEEL_FLIPPED reverses the
// sign's meaning.
SDL_Event Wheel(float y, SDL_MouseWheelDirection direction = SDL_MOUSEWHEEL_NORMAL) {
    SDL_Event e = {};
    e.type = SDL_EVENT_MOUSE_WHEEL;
    e.wheel.y = y;
    e.wheel.direction = direction;
    return e;
}

// The value as the menu would draw it. A row without one gives "(null)", because building a
// std::string from a null pointer is undefined.
std::string Shown(const SettingsMenuState &s, int32_t row) {
    SettingsRowInfo info;
    settings_row_info(&s, row, &info);
    return info.value ? info.value : "(null)";
}

std::string Label(const SettingsMenuState &s, int32_t row) {
    SettingsRowInfo info;
    settings_row_info(&s, row, &info);
    return info.label ? info.label : "(null)";
}

// Starts editing a Link cable field with its text emptied.
SettingsMenuState &EditField(int32_t row) {
    // Enter opens the field with the stored text in it, "47400" for the default port, which is why
    // the text has to be deleted before a test types its own.
    SettingsMenuState &s = Open(SETTINGS_PAGE_LINK, row);
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(s.editing, 1u);
    // Repeats are sent because Backspace, unlike Enter, counts while held. The bound of 300
    // exceeds the longest text, 255 characters, and ends the loop even if Backspace stops working.
    for (int i = 0; i < 300 && s.edit_text[0]; ++i) Send(Key(SDL_SCANCODE_BACKSPACE, SDL_KMOD_NONE, true));
    EXPECT_STREQ(s.edit_text, "");
    // Opening the field and deleting text have asked for a redraw; clearing that lets Requests
    // show just what the test does next.
    ClearRequests(s);
    return s;
}

// SDL's video part is started once for the whole suite, since the tests need its windows and
// clipboard. Whatever a test changes outside the menu's record is put back after it.
class SettingsInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }
    // Runs even when an ASSERT has left the test early, so the next test does not meet a window
    // pointer or a density function left behind.
    void TearDown() override {
        settings_set_window_density(nullptr);
        g_video.window = nullptr;
    }
};

// ---- Keys and commands ----

TEST_F(SettingsInput, KeysGiveCommandsOnRowsAndPages) {
    // One event on one row, and what the menu holds afterwards. Page and row are checked even
    // where they should stay, so an event that acts as a second command shows up too.
    struct Case {
        const char *what;
        int32_t page, row;
        SDL_Event event;
        int32_t want_page, want_row;
        uint32_t want_open;
        int32_t want_vsync; // the VSync setting afterwards (default 0, "Auto")
    };
    // Rows and pages wrap at both ends: Up from row 0 gives 13, Shift+Tab from page 0 gives 5. A
    // page change puts the row back to 0. VSync has three values, so Left from 0 gives 2. Held
    // keys repeat for moving and stepping but not for Enter, Space, Tab or Escape, so one long
    // press cannot step through pages or close the menu.
    const Case cases[] = {
        {"Up on the first row", 0, 0, Key(SDL_SCANCODE_UP), 0, kGraphicsQuitRow, 1, 0},
        {"Down on Quit game", 0, kGraphicsQuitRow, Key(SDL_SCANCODE_DOWN), 0, 0, 1, 0},
        {"Down repeats count", 0, 3, Key(SDL_SCANCODE_DOWN, SDL_KMOD_NONE, true), 0, 4, 1, 0},
        {"Tab", 0, 3, Key(SDL_SCANCODE_TAB), 1, 0, 1, 0},
        {"Shift+Tab on Graphics", 0, 3, Key(SDL_SCANCODE_TAB, SDL_KMOD_LSHIFT), 5, 0, 1, 0},
        {"Tab repeat", 0, 3, Key(SDL_SCANCODE_TAB, SDL_KMOD_NONE, true), 0, 3, 1, 0},
        {"PageUp", 2, 1, Key(SDL_SCANCODE_PAGEUP), 1, 0, 1, 0},
        {"PageDown on Replays", 5, 1, Key(SDL_SCANCODE_PAGEDOWN), 0, 0, 1, 0},
        {"Escape", 0, 3, Key(SDL_SCANCODE_ESCAPE), 0, 3, 0, 0},
        {"Escape repeat", 0, 3, Key(SDL_SCANCODE_ESCAPE, SDL_KMOD_NONE, true), 0, 3, 1, 0},
        {"Enter on VSync", 0, kVsyncRow, Key(SDL_SCANCODE_RETURN), 0, kVsyncRow, 1, 1},
        {"Space on VSync", 0, kVsyncRow, Key(SDL_SCANCODE_SPACE), 0, kVsyncRow, 1, 1},
        {"keypad Enter on VSync", 0, kVsyncRow, Key(SDL_SCANCODE_KP_ENTER), 0, kVsyncRow, 1, 1},
        {"Enter repeat", 0, kVsyncRow, Key(SDL_SCANCODE_RETURN, SDL_KMOD_NONE, true), 0, kVsyncRow, 1, 0},
        {"Space repeat", 0, kVsyncRow, Key(SDL_SCANCODE_SPACE, SDL_KMOD_NONE, true), 0, kVsyncRow, 1, 0},
        {"Left on VSync wraps", 0, kVsyncRow, Key(SDL_SCANCODE_LEFT), 0, kVsyncRow, 1, 2},
        {"Right repeat counts", 0, kVsyncRow, Key(SDL_SCANCODE_RIGHT, SDL_KMOD_NONE, true), 0, kVsyncRow, 1, 1},
        {"Enter on Resume game", 0, 12, Key(SDL_SCANCODE_RETURN), 0, 12, 0, 0},
        {"gamepad South on VSync", 0, kVsyncRow, Button(SDL_GAMEPAD_BUTTON_SOUTH), 0, kVsyncRow, 1, 1},
        {"gamepad East", 0, 3, Button(SDL_GAMEPAD_BUTTON_EAST), 0, 3, 0, 0},
        {"gamepad Guide", 0, 3, Button(SDL_GAMEPAD_BUTTON_GUIDE), 0, 3, 0, 0},
        {"gamepad Start", 0, 3, Button(SDL_GAMEPAD_BUTTON_START), 0, 3, 0, 0},
        {"gamepad left shoulder", 0, 3, Button(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER), 5, 0, 1, 0},
        {"gamepad right shoulder", 0, 3, Button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER), 1, 0, 1, 0},
        {"D-pad up", 0, 3, Button(SDL_GAMEPAD_BUTTON_DPAD_UP), 0, 2, 1, 0},
        {"D-pad down", 0, 3, Button(SDL_GAMEPAD_BUTTON_DPAD_DOWN), 0, 4, 1, 0},
        {"D-pad left on VSync", 0, kVsyncRow, Button(SDL_GAMEPAD_BUTTON_DPAD_LEFT), 0, kVsyncRow, 1, 2},
        {"D-pad right on VSync", 0, kVsyncRow, Button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT), 0, kVsyncRow, 1, 1},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Open(c.page, c.row);
        Send(c.event);
        EXPECT_EQ(s.page, c.want_page) << c.what;
        EXPECT_EQ(s.row, c.want_row) << c.what;
        EXPECT_EQ(s.open, c.want_open) << c.what;
        EXPECT_EQ(s.prefs.vsync, c.want_vsync) << c.what;
        // Escape, Start and Resume game close the menu as well, but closing alone must not end the
        // game.
        EXPECT_EQ(s.quit_request, 0u) << c.what;
    }
    SettingsMenuState &s = Open(SETTINGS_PAGE_GRAPHICS, 0);
    Send(Key(SDL_SCANCODE_UP));
    // Ties the number 13 to the row it stands for; the table above would pass with another row in
    // that place.
    EXPECT_EQ(Label(s, s.row), "Quit game");
    Send(Key(SDL_SCANCODE_TAB, SDL_KMOD_RSHIFT));
    EXPECT_STREQ(settings_page_name(s.page), "Replays");
    // Quit game quits, and nothing is taken once the menu has closed.
    Open(SETTINGS_PAGE_GRAPHICS, kGraphicsQuitRow);
    // s still names the record that the Open just above has reset.
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(s.quit_request, 1u);
    EXPECT_EQ(s.open, 0u);
    // Down on an open menu would wrap from row 13 to 0, so a row still at 13 shows the key was
    // dropped.
    Send(Key(SDL_SCANCODE_DOWN));
    EXPECT_EQ(s.row, kGraphicsQuitRow);
}

TEST_F(SettingsInput, BackspaceAndDeleteRestoreABindingOnlyOnBindingRows) {
    // Row 9 of the Controls page shows the binding stored at index 6 of the arrays, whose defaults
    // are key 27 and button 0.
    constexpr int32_t kCrossRow = 9, kCross = 6;
    for (SDL_Scancode key : {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_DELETE}) {
        SettingsMenuState &s = Open(SETTINGS_PAGE_CONTROLS, kCrossRow);
        s.prefs.keyboard[kCross] = 4; // A
        // The repeat has to come before the real press: once the default is back, a repeat that
        // wrongly restored it could not be told apart.
        Send(Key(key, SDL_KMOD_NONE, true));
        EXPECT_EQ(s.prefs.keyboard[kCross], 4) << "a repeat does nothing";
        Send(Key(key));
        EXPECT_EQ(s.prefs.keyboard[kCross], kDefaultKeys[kCross]);
        EXPECT_STREQ(s.notice, "Cross restored to its default.");
        EXPECT_EQ(Requests(s), "sar");
    }
    SettingsMenuState &s = Open(SETTINGS_PAGE_GRAPHICS, kVsyncRow);
    // The whole record is compared, so even a redraw request or a notice would fail the test.
    const SettingsMenuState before = s;
    Send(Key(SDL_SCANCODE_BACKSPACE));
    Send(Button(SDL_GAMEPAD_BUTTON_WEST));
    EXPECT_EQ(memcmp(&before, &s, sizeof s), 0);
}

// ---- Text fields ----

TEST_F(SettingsInput, PortFieldKeepsOnlyValidPorts) {
    SettingsMenuState &s = Open(SETTINGS_PAGE_LINK, SETTINGS_LINK_PORT_ROW);
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_STREQ(s.edit_text, "47400");
    // The underscore is drawn after the text while the field is being edited; it is not part of
    // edit_text.
    EXPECT_EQ(Shown(s, SETTINGS_LINK_PORT_ROW), "47400_");

    // Opens the page afresh, so the port is 47400 again and no request is pending before 8080 is
    // typed.
    EditField(SETTINGS_LINK_PORT_ROW);
    Send(Text("8080"));
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(s.editing, 0u);
    EXPECT_EQ(s.prefs.port, 8080);
    EXPECT_EQ(Requests(s), "sar");
    EXPECT_STREQ(s.notice, "");

    // The same port again asks for nothing.
    Send(Key(SDL_SCANCODE_RETURN));
    // The first Enter started editing the stored 8080; its redraw request is dropped so that the
    // next check covers the second Enter alone.
    ClearRequests(s);
    Send(Key(SDL_SCANCODE_KP_ENTER));
    EXPECT_EQ(s.prefs.port, 8080);
    EXPECT_EQ(Requests(s), "--r");

    // One below the range, one above it, and no number at all. 65536 still has five digits, so it
    // passes the field's length limit and has to be refused on Enter.
    for (const char *bad : {"0", "65536", ""}) {
        EditField(SETTINGS_LINK_PORT_ROW);
        Send(Text(bad));
        Send(Key(SDL_SCANCODE_RETURN));
        EXPECT_EQ(s.editing, 0u) << bad;
        // 47400 rather than 8080, because EditField has put the defaults back before each case.
        EXPECT_EQ(s.prefs.port, 47400) << bad;
        EXPECT_EQ(Requests(s), "--r") << bad;
        EXPECT_STREQ(s.notice, "A port is a number from 1 to 65535.") << bad;
        // The help text gives way to the notice while there is one.
        EXPECT_STREQ(settings_help_text(&s), "A port is a number from 1 to 65535.") << bad;
    }
    EditField(SETTINGS_LINK_PORT_ROW);
    Send(Text("65535"));
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(s.prefs.port, 65535);
}

TEST_F(SettingsInput, EditingKeys) {
    SettingsMenuState &s = EditField(SETTINGS_LINK_PORT_ROW);
    Send(Text("1234"));
    Send(Key(SDL_SCANCODE_BACKSPACE));
    EXPECT_STREQ(s.edit_text, "123");
    EXPECT_EQ(Requests(s), "--r");
    // Keys other than Enter, Escape and Backspace do nothing; Delete and
    // Space are not Backspace and Enter here.
    ClearRequests(s);
    // Each of these would do something outside a field: Space activates, Up moves, Tab changes the
    // page, Delete restores a binding.
    for (SDL_Scancode key : {SDL_SCANCODE_DELETE, SDL_SCANCODE_SPACE, SDL_SCANCODE_UP, SDL_SCANCODE_TAB})
        Send(Key(key));
    EXPECT_STREQ(s.edit_text, "123");
    EXPECT_EQ(s.editing, 1u);
    EXPECT_EQ(s.page, SETTINGS_PAGE_LINK);
    EXPECT_EQ(Requests(s), "---");
    // The pointer is ignored while a field is edited.
    Send(Mouse(-10, -10, true));
    EXPECT_EQ(s.open, 1u);
    // Escape ends editing without a change, and a second Escape resumes.
    Send(Key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(s.editing, 0u);
    EXPECT_EQ(s.prefs.port, 47400);
    EXPECT_EQ(s.open, 1u);
    EXPECT_EQ(Requests(s), "--r");
    Send(Key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(s.open, 0u);

    // A page switch ends editing (through a gamepad shoulder, which edit keys do not block)...
    EditField(SETTINGS_LINK_ADDRESS_ROW);
    // The command is refused while editing goes on, so the page is still Link here and the field
    // still open.
    settings_menu_command(&s, SETTINGS_CMD_NEXT_PAGE);
    EXPECT_EQ(s.page, SETTINGS_PAGE_LINK) << "page commands wait while a field is edited";
    // Setting the page directly is not held back as the command is: it switches and ends the edit.
    settings_set_page(&s, SETTINGS_PAGE_GRAPHICS);
    EXPECT_EQ(s.editing, 0u);
    // ...and so does the menu's closing.
    EditField(SETTINGS_LINK_ADDRESS_ROW);
    // A quit event is not refused by an open field, unlike the page command above.
    SDL_Event quit = {};
    quit.type = SDL_EVENT_QUIT;
    Send(quit);
    EXPECT_EQ(s.editing, 0u);
    EXPECT_EQ(s.open, 0u);
    EXPECT_EQ(s.quit_request, 1u);
}

TEST_F(SettingsInput, HostAddressTypingPastingAndKeeping) {
    SettingsMenuState &s = EditField(SETTINGS_LINK_ADDRESS_ROW);
    Send(Text("a.b"));
    // The space and the exclamation mark are not allowed in an address, so pasting adds "myhost".
    ASSERT_TRUE(SDL_SetClipboardText("my host!")) << SDL_GetError();
    Send(Key(SDL_SCANCODE_V, SDL_KMOD_LCTRL));
    EXPECT_STREQ(s.edit_text, "a.bmyhost");
    // Either Ctrl or the GUI key makes V a paste, and pasted text is appended to what is there.
    Send(Key(SDL_SCANCODE_V, SDL_KMOD_RGUI));
    EXPECT_STREQ(s.edit_text, "a.bmyhostmyhost");
    // The letter itself would arrive as a separate text event, so the key press alone must leave
    // the field unchanged.
    Send(Key(SDL_SCANCODE_V));
    EXPECT_STREQ(s.edit_text, "a.bmyhostmyhost") << "V alone is not a paste";
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_STREQ(s.prefs.address, "a.bmyhostmyhost");
    EXPECT_EQ(Requests(s), "sar");
    EXPECT_EQ(Shown(s, SETTINGS_LINK_ADDRESS_ROW), "a.bmyhostmyhost");

    // Every allowed character, and an emptied address.
    EditField(SETTINGS_LINK_ADDRESS_ROW);
    // Written while the field is open: the edit has its own buffer, so the stored "x" does not
    // turn up in the text checked below.
    s.prefs.address[0] = 'x';
    s.prefs.address[1] = '\0';
    Send(Text("[fe80::1%eth_0]-A.z9"));
    EXPECT_STREQ(s.edit_text, "[fe80::1%eth_0]-A.z9");
    EditField(SETTINGS_LINK_ADDRESS_ROW);
    // The default address is empty, so an emptied field would count as unchanged. Storing "host"
    // after editing has begun makes Enter a real change to "".
    strcpy(s.prefs.address, "host");
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_STREQ(s.prefs.address, "");
    EXPECT_EQ(Requests(s), "sar");
    // An unchanged address asks for nothing.
    EditField(SETTINGS_LINK_ADDRESS_ROW);
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(Requests(s), "--r");
}

TEST_F(SettingsInput, HostileTextNeverPassesTheFieldsLimits) {
    // Far longer than either field takes, 255 characters for the address and 5 for the port.
    std::string flood(10000, 'a');
    std::string digits(10000, '7');
    // Control characters, then UTF-8 sequences of two, three and four bytes, then a lone 0xff,
    // which valid UTF-8 does not contain. There is no zero byte among them, so c_str() passes the
    // whole string on.
    const std::string controls = std::string("\x01\x02\t\n\r\x1b\x7f") + "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xff";
    struct Case {
        int32_t row;
        std::vector<std::string> texts;
        const char *want;
    };
    // The first case keeps 4 and 2 from "4x2", which leaves room for three sevens out of 10000:
    // "42777". In the second, the literal is split because the hex escape would otherwise take the
    // following 1 as another of its digits.
    const Case cases[] = {
        {SETTINGS_LINK_PORT_ROW, {controls + "4x2", digits}, "42777"},
        {SETTINGS_LINK_PORT_ROW, {"\xef\xbc\x91" "1"}, "1"}, // a full-width digit is not a digit
        {SETTINGS_LINK_ADDRESS_ROW, {controls + "h" + controls}, "h"},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = EditField(c.row);
        for (const std::string &t : c.texts) Send(Text(t.c_str()));
        EXPECT_STREQ(s.edit_text, c.want);
    }
    SettingsMenuState &s = EditField(SETTINGS_LINK_ADDRESS_ROW);
    Send(Text(flood.c_str()));
    // The field is already full, so the second flood has to add nothing rather than start again or
    // run over.
    Send(Text(flood.c_str()));
    EXPECT_EQ(strlen(s.edit_text), 255u);
    EXPECT_EQ(std::string(s.edit_text), std::string(255, 'a'));
    ASSERT_TRUE(SDL_SetClipboardText((controls + flood).c_str()));
    Send(Key(SDL_SCANCODE_V, SDL_KMOD_CTRL));
    EXPECT_EQ(strlen(s.edit_text), 255u);
    Send(Key(SDL_SCANCODE_RETURN));
    // strnlen stops at the array's end, so a missing terminator shows as a wrong length instead of
    // a read past the array.
    EXPECT_EQ(strnlen(s.prefs.address, sizeof s.prefs.address), 255u);

    // Nothing is taken without an edited field, a null text or a closed menu.
    Open(SETTINGS_PAGE_LINK, SETTINGS_LINK_ADDRESS_ROW);
    // The result tells whether the text was taken: 0 here, as the row is selected but its field is
    // not open.
    EXPECT_EQ(settings_text_input(&s, "abc"), 0);
    EditField(SETTINGS_LINK_ADDRESS_ROW);
    EXPECT_EQ(settings_text_input(&s, nullptr), 0);
    EXPECT_EQ(settings_text_input(&s, "ab"), 1);
    // Closed by hand, which leaves editing at 1, so it is the open flag alone that refuses the
    // next text.
    s.open = 0;
    EXPECT_EQ(settings_text_input(&s, "cd"), 0);
    EXPECT_STREQ(s.edit_text, "ab");
}

// ---- Link cable mode ----

TEST_F(SettingsInput, LinkModeSteps) {
    SettingsMenuState &s = Open(SETTINGS_PAGE_LINK, SETTINGS_LINK_MODE_ROW);
    ASSERT_EQ(s.prefs.mode, 0);
    // Enter steps the mode 0, 1, 2 and back to 0. The notice at Join appears because the default
    // address is empty, and the step to Off has to clear it.
    const char *const want[] = {"Host", "Join", "Off"};
    for (const char *w : want) {
        ClearRequests(s);
        Send(Key(SDL_SCANCODE_RETURN));
        EXPECT_EQ(Shown(s, 0), w);
        EXPECT_EQ(Requests(s), "sar");
        if (std::string(w) == "Join") EXPECT_STREQ(s.notice, "Enter the host's address below to join it.");
        else EXPECT_STREQ(s.notice, "");
    }
    struct Case {
        int32_t stored;
        SDL_Scancode key;
        int32_t want;
    };
    // A stored mode outside 0 to 2 counts as Off and is not wrapped: 7 with Enter gives 1, while 7
    // modulo 3 plus one would give 2.
    const Case cases[] = {
        {7, SDL_SCANCODE_RETURN, 1}, {7, SDL_SCANCODE_LEFT, 2},  {7, SDL_SCANCODE_RIGHT, 1},
        {-4, SDL_SCANCODE_RETURN, 1}, {-4, SDL_SCANCODE_LEFT, 2}, {0, SDL_SCANCODE_LEFT, 2},
        {2, SDL_SCANCODE_RIGHT, 0},
    };
    for (const Case &c : cases) {
        Open(SETTINGS_PAGE_LINK, SETTINGS_LINK_MODE_ROW);
        s.prefs.mode = c.stored;
        Send(Key(c.key));
        EXPECT_EQ(s.prefs.mode, c.want) << c.stored << " " << c.key;
    }
    // Join with an address says nothing.
    Open(SETTINGS_PAGE_LINK, SETTINGS_LINK_MODE_ROW);
    // Set after Open, so that Right goes from Host to Join with an address already there; the hint
    // about entering one is then not needed.
    s.prefs.mode = 1;
    strcpy(s.prefs.address, "example");
    Send(Key(SDL_SCANCODE_RIGHT));
    EXPECT_EQ(s.prefs.mode, 2);
    EXPECT_STREQ(s.notice, "");
    // Status does nothing.
    Open(SETTINGS_PAGE_LINK, SETTINGS_LINK_STATUS_ROW);
    Send(Key(SDL_SCANCODE_RETURN));
    Send(Key(SDL_SCANCODE_LEFT));
    EXPECT_EQ(Requests(s), "---");
    EXPECT_EQ(s.editing, 0u);
}

// ---- Other rows ----

TEST_F(SettingsInput, ActivationOfControlsDiscAndReplaysRows) {
    // There are two devices, 0 for the keyboard and 1 for the controller, so Left and Right both
    // switch to the other one. Switching asks for no save.
    SettingsMenuState &s = Open(SETTINGS_PAGE_CONTROLS, SETTINGS_CONTROLS_DEVICE_ROW);
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(s.input_device, 1u);
    Send(Key(SDL_SCANCODE_LEFT));
    EXPECT_EQ(s.input_device, 0u);
    Send(Key(SDL_SCANCODE_RIGHT));
    EXPECT_EQ(s.input_device, 1u);
    EXPECT_EQ(s.save_request, 0u);

    Open(SETTINGS_PAGE_DISC, 0);
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(Requests(s), "---");
    // The row opens a file dialog and has no value to step, so all three keys do the same. The
    // menu only raises the request and a notice.
    for (SDL_Scancode key : {SDL_SCANCODE_RETURN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}) {
        Open(SETTINGS_PAGE_DISC, 1);
        Send(Key(key));
        EXPECT_EQ(s.dialog_request, 1u);
        EXPECT_STREQ(s.notice, "Choose the image's CUE file.");
    }

    // Replays: nothing without the operations; save, or why not; play a row.
    Open(SETTINGS_PAGE_REPLAYS, 0);
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(s.replay_action, 0u);
    EXPECT_EQ(s.redraw, 0u);
    Open(SETTINGS_PAGE_REPLAYS, 0);
    s.replays_available = 1;
    // With can_save_replay still 0, Enter on the save row puts this text in the notice instead of
    // raising an action.
    strcpy(s.replay_save_reason, "No race to save yet.");
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(s.replay_action, 0u);
    EXPECT_STREQ(s.notice, "No race to save yet.");
    s.can_save_replay = 1;
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(s.replay_action, 1u);
    // Row 0 is the save row, so the replays start at row 1 and row 3 plays index 2. The count of 4
    // makes that row exist.
    Open(SETTINGS_PAGE_REPLAYS, 3);
    s.replays_available = 1;
    s.replay_count = 4;
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(s.replay_action, 2u);
    EXPECT_EQ(s.replay_index, 2);
}

TEST_F(SettingsInput, CapturesCancelAndTakeBindings) {
    constexpr int32_t kCrossRow = 9, kCross = 6;
    // Escape cancels the capture, a second Escape resumes.
    SettingsMenuState &s = Open(SETTINGS_PAGE_CONTROLS, kCrossRow);
    Send(Key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(s.capturing, 1u);
    EXPECT_EQ(Shown(s, kCrossRow), "Press a key...");
    // Outside the panel, where a click would close the menu if no capture were waiting.
    Send(Mouse(-10, -10, true));
    EXPECT_EQ(s.open, 1u) << "the pointer waits during a capture";
    Send(Key(SDL_SCANCODE_DOWN, SDL_KMOD_NONE, true)); // a repeat is not taken
    // A held Escape does cancel a capture, though it does not close the menu. Holding the key
    // therefore ends the capture and stops there.
    Send(Key(SDL_SCANCODE_ESCAPE, SDL_KMOD_NONE, true));
    EXPECT_EQ(s.capturing, 0u);
    EXPECT_EQ(s.open, 1u);
    EXPECT_EQ(s.prefs.keyboard[kCross], kDefaultKeys[kCross]);
    Send(Key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(s.open, 0u);

    // A key is taken.
    Open(SETTINGS_PAGE_CONTROLS, kCrossRow);
    Send(Key(SDL_SCANCODE_RETURN));
    Send(Key(SDL_SCANCODE_K));
    EXPECT_EQ(s.capturing, 0u);
    EXPECT_EQ(s.prefs.keyboard[kCross], (int32_t)SDL_SCANCODE_K);

    // With the keyboard listed, gamepad East cancels and other buttons are ignored.
    Open(SETTINGS_PAGE_CONTROLS, kCrossRow);
    Send(Key(SDL_SCANCODE_RETURN));
    // Start would close the menu and South would activate the row outside a capture; here neither
    // acts as a command nor as a binding.
    Send(Button(SDL_GAMEPAD_BUTTON_SOUTH));
    Send(Button(SDL_GAMEPAD_BUTTON_START));
    Send(Axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 30000));
    EXPECT_EQ(s.capturing, 1u);
    EXPECT_EQ(s.open, 1u);
    Send(Button(SDL_GAMEPAD_BUTTON_EAST));
    EXPECT_EQ(s.capturing, 0u);
    EXPECT_EQ(s.open, 1u);
    // Compares all the controller bindings, so a button stored under the wrong index would be
    // caught as well.
    EXPECT_EQ(memcmp(s.prefs.controller, prefs_defaults()->controller, sizeof s.prefs.controller), 0);

    // With the controller listed: triggers past 16000 and buttons are taken, keys not.
    struct Case {
        SDL_Event event;
        int32_t want; // Cross's controller binding afterwards; -1 still waiting
    };
    // Buttons are stored under SDL's own numbers, and the left and right triggers as 26 and 27.
    // 16000 is not enough, 16001 is. East is taken as a binding here instead of cancelling, unlike
    // in the keyboard capture above. No expected binding equals Cross's default 0, so one that was
    // not stored would show.
    const Case cases[] = {
        {Axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 16001), 27},
        {Axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767), 26},
        {Axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 16000), -1},
        {Axis(SDL_GAMEPAD_AXIS_LEFTX, 32767), -1},
        {Key(SDL_SCANCODE_K), -1},
        {Button(SDL_GAMEPAD_BUTTON_EAST), 1},
        {Button(SDL_GAMEPAD_BUTTON_GUIDE), 5},
    };
    for (const Case &c : cases) {
        Open(SETTINGS_PAGE_CONTROLS, kCrossRow);
        // Set before Enter, so that the capture starts with the controller listed.
        s.input_device = SETTINGS_DEVICE_CONTROLLER;
        Send(Key(SDL_SCANCODE_RETURN));
        ASSERT_EQ(s.capturing, 1u);
        Send(c.event);
        EXPECT_EQ(s.capturing, c.want < 0 ? 1u : 0u) << c.event.type;
        EXPECT_EQ(s.prefs.controller[kCross], c.want < 0 ? kDefaultButtons[kCross] : c.want) << c.event.type;
    }
}

// ---- Pointer ----

TEST_F(SettingsInput, PointerRowsTabsAndOutside) {
    struct Case {
        const char *what;
        int32_t page, scroll;
        float x, y;
        bool click;
        int32_t want_page, want_row;
        uint32_t want_open;
        const char *want_vsync; // shown on the VSync row afterwards
    };
    // The value column starts at 443: left of it a click steps back, Auto to "Off (limiter)", from
    // there on it steps forward to "On". A band includes its top but not its bottom, so 266
    // belongs to row 3. Nine item rows end at 128 + 9 x 46 = 542, so 548 falls in the gap before
    // the action rows and 602 is the top of Resume game. With scroll 2, y 130 meets row 2 instead
    // of row 0.
    const Case cases[] = {
        {"click left of the value column", 0, 0, 442.9f, kVsyncRowY, true, 0, kVsyncRow, 1, "Off (limiter)"},
        {"click right of the value column", 0, 0, 443.0f, kVsyncRowY, true, 0, kVsyncRow, 1, "On"},
        {"hover selects", 0, 0, 300.0f, kVsyncRowY, false, 0, kVsyncRow, 1, "Auto"},
        {"top of the band", 0, 0, 300.0f, 220.0f, false, 0, kVsyncRow, 1, "Auto"},
        {"bottom of the band is the next row", 0, 0, 300.0f, 266.0f, false, 0, 3, 1, "Auto"},
        {"click outside resumes", 0, 0, -0.5f, kVsyncRowY, true, 0, 0, 0, "Auto"},
        {"click below the page resumes", 2, 0, 300.0f, 446.5f, true, 2, 0, 0, "Auto"},
        {"click right of the panel resumes", 0, 0, 600.5f, 100.0f, true, 0, 0, 0, "Auto"},
        {"hover outside does nothing", 0, 0, 700.0f, kVsyncRowY, false, 0, 0, 1, "Auto"},
        {"tab 0 up to 121.33", 2, 0, 121.33f, 70.0f, true, 0, 0, 1, "Auto"},
        {"tab 1 from 121.34", 2, 0, 121.34f, 70.0f, true, 1, 0, 1, "Auto"},
        {"last tab", 0, 0, 567.9f, 95.9f, true, 5, 0, 1, "Auto"},
        {"tab hover does nothing", 2, 0, 121.34f, 70.0f, false, 2, 0, 1, "Auto"},
        {"title above the tabs", 0, 0, 300.0f, 30.0f, true, 0, 0, 1, "Auto"},
        {"gap before the action rows", 0, 0, 300.0f, 548.0f, true, 0, 0, 1, "Auto"},
        {"a scrolled-off row takes no click", 0, 2, 500.0f, 130.0f, true, 0, 2, 1, "On"},
        {"Resume game", 0, 0, 300.0f, 142.0f + 46.0f * 10, true, 0, 12, 0, "Auto"},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Open(c.page, 0);
        // Open has set the scroll to 0, so the case's value must be put in afterwards.
        s.scroll = c.scroll;
        Send(Mouse(c.x, c.y, c.click));
        EXPECT_EQ(s.page, c.want_page) << c.what;
        EXPECT_EQ(s.row, c.want_row) << c.what;
        EXPECT_EQ(s.open, c.want_open) << c.what;
        // Some cases end on another page, where row 2 is a different setting. The page is put back
        // by hand after it has been checked, so that Shown reads VSync.
        s.page = SETTINGS_PAGE_GRAPHICS;
        EXPECT_EQ(Shown(s, kVsyncRow), c.want_vsync) << c.what;
    }
    // Other buttons, and a closed menu, take nothing.
    SettingsMenuState &s = Open(SETTINGS_PAGE_GRAPHICS, 0);
    Send(Mouse(500.0f, kVsyncRowY, true, SDL_BUTTON_RIGHT));
    // A left click at this point would close the menu.
    Send(Mouse(-5.0f, -5.0f, true, SDL_BUTTON_MIDDLE));
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.open, 1u);
    s.open = 0;
    // Calls the pointer function directly, so its own check of the open flag is tested and not
    // just the event handler's.
    settings_menu_pointer(&s, 500.0f, kVsyncRowY, 1);
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.prefs.vsync, 0);
}

// Fixed results that ignore the window, so the cases do not depend on the density the video driver
// reports.
float DensityTwo(SDL_Window *) { return 2.0f; }
float DensityZero(SDL_Window *) { return 0.0f; }

TEST_F(SettingsInput, PointerThroughDensityAndLayout) {
    // The density applies only when the event comes with a window, so the cases need a real one,
    // though it is not shown.
    SDL_Window *window = SDL_CreateWindow("menu", 640, 480, SDL_WINDOW_HIDDEN | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    struct Case {
        const char *what;
        SettingsWindowDensity density;
        SettingsLayout layout;
        SDL_Window *window;
        float x, y;             // window coordinates
        const char *want_vsync; // after a click
    };
    // Design point (500, 240): right of the value column on VSync. At scale
    // 1.125 from (302, 48) that is pixel (864.5, 318), window point
    // (432.25, 159) at density 2.
    const Case cases[] = {
        {"density 2", DensityTwo, {1.125f, 302, 48, 675, 864}, window, 432.25f, 159.0f, "On"},
        {"density 2 without a window", DensityTwo, {1.125f, 302, 48, 675, 864}, nullptr, 864.5f, 318.0f, "On"},
        {"density 0 counts as none", DensityZero, {1.125f, 302, 48, 675, 864}, window, 864.5f, 318.0f, "On"},
        {"scale 0 counts as 1", nullptr, {0.0f, 10, 20, 600, 768}, window, 510.0f, 260.0f, "On"},
        {"negative scale counts as 1", nullptr, {-2.0f, 10, 20, 600, 768}, window, 510.0f, 260.0f, "On"},
        {"left of the column at density 2", DensityTwo, {1.125f, 302, 48, 675, 864}, window,
         (302.0f + 400.0f * 1.125f) / 2, 159.0f, "Off (limiter)"},
    };
    // Scale 0 or below is read as 1: (510 - 10) / 1 = 500 and (260 - 20) / 1 = 240, the same
    // design point. In the last case x is 400 in the design, left of 443, so the click steps back.
    for (const Case &c : cases) {
        SettingsMenuState &s = Open(SETTINGS_PAGE_GRAPHICS, 0);
        // Open resets both the density and the layout, so these two calls have to follow it.
        settings_set_window_density(c.density);
        settings_set_last_layout(&c.layout);
        Send(Mouse(c.x, c.y, true), c.window);
        EXPECT_EQ(s.row, kVsyncRow) << c.what;
        EXPECT_EQ(Shown(s, kVsyncRow), c.want_vsync) << c.what;
        EXPECT_EQ(s.open, 1u) << c.what;
    }
    // Read without the density, the same point is above the rows.
    SettingsMenuState &s = Open(SETTINGS_PAGE_GRAPHICS, 0);
    // Taken as pixels, the point gives y = (159 - 48) / 1.125, about 98.7, which lies below the
    // tabs and above the first row at 128. The click then changes nothing.
    const SettingsLayout layout = {1.125f, 302, 48, 675, 864};
    settings_set_last_layout(&layout);
    Send(Mouse(432.25f, 159.0f, true), window);
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.prefs.vsync, 0);
    SDL_DestroyWindow(window);
}

// ---- Wheel and stick ----

TEST_F(SettingsInput, WheelScrollsWithinThePage) {
    struct Case {
        int32_t page, scroll;
        std::vector<SDL_Event> events;
        int32_t want_scroll;
    };
    // The scroll stops at the last row that still fills the page: 2 on page 0, with 11 items and
    // nine in view, 12 on page 1, and 0 on page 2, whose rows all fit. A flipped wheel reverses
    // the direction, and a y of 0 moves nothing either way.
    const Case cases[] = {
        {0, 0, {Wheel(-1.0f), Wheel(-1.0f), Wheel(-1.0f), Wheel(-3.0f)}, 2},
        {0, 2, {Wheel(1.0f)}, 1},
        {0, 0, {Wheel(1.0f)}, 0},
        {0, 0, {Wheel(1.0f, SDL_MOUSEWHEEL_FLIPPED)}, 1},
        {0, 2, {Wheel(-1.0f, SDL_MOUSEWHEEL_FLIPPED)}, 1},
        {0, 1, {Wheel(0.0f), Wheel(0.0f, SDL_MOUSEWHEEL_FLIPPED)}, 1},
        {1, 11, {Wheel(-1.0f), Wheel(-1.0f)}, 12},
        {2, 0, {Wheel(-1.0f)}, 0},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Open(c.page, 0);
        s.scroll = c.scroll;
        for (const SDL_Event &e : c.events) Send(e);
        EXPECT_EQ(s.scroll, c.want_scroll) << c.page << " " << c.scroll;
    }
}

TEST_F(SettingsInput, LeftStickLatches) {
    // Master volume (clamped, steps of 5) shows each Left and Right; the rows show Up and Down.
    struct Step {
        SDL_GamepadAxis axis;
        int16_t value;
        int32_t want_volume, want_row;
    };
    // A push past 16000 acts once and is then latched. 8000 does not release it but 7999 does, so
    // 20000 gives 60 only after that. From 20000 straight to -32768 the opposite side acts without
    // a stop at the centre, 60 to 55. The two axes latch separately: LEFTX at 0 does not release
    // LEFTY, and so the second 20000 on LEFTY leaves the row at 1.
    const Step steps[] = {
        {SDL_GAMEPAD_AXIS_LEFTX, 16000, 50, 0},  {SDL_GAMEPAD_AXIS_LEFTX, 16001, 55, 0},
        {SDL_GAMEPAD_AXIS_LEFTX, 32767, 55, 0},  {SDL_GAMEPAD_AXIS_LEFTX, 8000, 55, 0},
        {SDL_GAMEPAD_AXIS_LEFTX, 16001, 55, 0},  {SDL_GAMEPAD_AXIS_LEFTX, 7999, 55, 0},
        {SDL_GAMEPAD_AXIS_LEFTX, 20000, 60, 0},  {SDL_GAMEPAD_AXIS_LEFTX, -32768, 55, 0},
        {SDL_GAMEPAD_AXIS_LEFTX, -8000, 55, 0},  {SDL_GAMEPAD_AXIS_LEFTX, -20000, 55, 0},
        {SDL_GAMEPAD_AXIS_LEFTX, -7999, 55, 0},  {SDL_GAMEPAD_AXIS_LEFTX, -20000, 50, 0},
        {SDL_GAMEPAD_AXIS_LEFTY, 20000, 50, 1},  {SDL_GAMEPAD_AXIS_LEFTX, 0, 50, 1},
        {SDL_GAMEPAD_AXIS_LEFTY, 20000, 50, 1},  {SDL_GAMEPAD_AXIS_LEFTY, 0, 50, 1},
        {SDL_GAMEPAD_AXIS_LEFTY, -20000, 50, 0}, {SDL_GAMEPAD_AXIS_RIGHTX, 32767, 50, 0},
        {SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767, 50, 0},
    };
    SettingsMenuState &s = Open(SETTINGS_PAGE_AUDIO, 0);
    // Far enough from both ends that the clamp cannot hide a step.
    s.prefs.volume = 50;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        Send(Axis(steps[i].axis, steps[i].value));
        EXPECT_EQ(s.prefs.volume, steps[i].want_volume) << "step " << i;
        EXPECT_EQ(s.row, steps[i].want_row) << "step " << i;
    }
    // Opening again forgets the latch.
    Send(Axis(SDL_GAMEPAD_AXIS_LEFTY, 20000));
    EXPECT_EQ(s.row, 1);
    Open(SETTINGS_PAGE_AUDIO, 0);
    // The stick has not been released since the last event, so the row moves again only because
    // Open has cleared the latch.
    Send(Axis(SDL_GAMEPAD_AXIS_LEFTY, 20000));
    EXPECT_EQ(s.row, 1);
}

// ---- Close requests and other events ----

TEST_F(SettingsInput, CloseRequestsAndQuit) {
    SDL_Window *game = SDL_CreateWindow("game", 320, 240, SDL_WINDOW_HIDDEN);
    SDL_Window *menu = SDL_CreateWindow("menu", 320, 240, SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(game && menu) << SDL_GetError();
    // The window's ID is all that tells one close request from another, so each request is built
    // from a real window.
    auto Close = [](SDL_Window *w) {
        SDL_Event e = {};
        e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
        e.window.windowID = SDL_GetWindowID(w);
        return e;
    };
    SDL_Event quit = {};
    quit.type = SDL_EVENT_QUIT;
    // game_window goes into g_video.window and given is passed along with the event, as the menu's
    // window.
    struct Case {
        const char *what;
        SDL_Window *game_window, *given;
        SDL_Event event;
        uint32_t want_quit;
    };
    // Closing the menu's window leaves the game running only if there is a separate game window.
    // In the other cases nothing would be left to return to, or it is the game's window that
    // closes, and so the game quits.
    const Case cases[] = {
        {"the game window's close button (overlay)", game, game, Close(game), 1},
        {"the game window's close button (own window)", game, menu, Close(game), 1},
        {"the menu window's close button", game, menu, Close(menu), 0},
        {"the menu window without a game window", nullptr, menu, Close(menu), 1},
        {"a close request without a window", game, nullptr, Close(menu), 1},
        {"quit", game, menu, quit, 1},
        {"quit without windows", nullptr, nullptr, quit, 1},
    };
    for (const Case &c : cases) {
        SettingsMenuState &s = Open(SETTINGS_PAGE_CONTROLS, 9);
        // A waiting capture must not swallow the request, and closing has to end it.
        s.capturing = 1;
        g_video.window = c.game_window;
        Send(c.event, c.given);
        EXPECT_EQ(s.quit_request, c.want_quit) << c.what;
        EXPECT_EQ(s.open, 0u) << c.what;
        EXPECT_EQ(s.capturing, 0u) << c.what;
        EXPECT_EQ(s.redraw, 1u) << c.what;
    }
    // Cleared before the window is destroyed, so that the global does not point to a window that
    // is gone.
    g_video.window = nullptr;
    SDL_DestroyWindow(menu);
    SDL_DestroyWindow(game);
}

TEST_F(SettingsInput, UnknownEventsAndButtonsChangeNothing) {
    std::vector<SDL_Event> events;
    for (uint32_t type : {(uint32_t)SDL_EVENT_KEY_UP, (uint32_t)SDL_EVENT_MOUSE_BUTTON_UP,
                          (uint32_t)SDL_EVENT_GAMEPAD_BUTTON_UP, (uint32_t)SDL_EVENT_FINGER_DOWN,
                          (uint32_t)SDL_EVENT_USER, (uint32_t)SDL_EVENT_USER + 1234, 0xFFFFFFFFu}) {
        SDL_Event e = {};
        e.type = type;
        events.push_back(e);
    }
    events.push_back(Key(SDL_SCANCODE_F13));
    // This and the button, axis and mouse numbers below lie outside SDL's named values, so the
    // menu must not use them unchecked as an index.
    events.push_back(Key((SDL_Scancode)600));
    events.push_back(Button(40));
    events.push_back(Button(SDL_GAMEPAD_BUTTON_NORTH));
    events.push_back(Button(SDL_GAMEPAD_BUTTON_MISC1));
    events.push_back(Axis(200, 32767));
    events.push_back(Mouse(500.0f, kVsyncRowY, true, 9));
    for (int32_t page : {SETTINGS_PAGE_GRAPHICS, SETTINGS_PAGE_CONTROLS}) {
        SettingsMenuState &s = Open(page, kVsyncRow);
        // Marking a capture on a row without a binding checks that F13 and the North button are
        // not stored anywhere.
        s.capturing = page == SETTINGS_PAGE_CONTROLS; // row 2 does not wait; a capture of no binding row
        // Taken after capturing is set, so that the comparison starts from the state the events
        // meet.
        const SettingsMenuState before = s;
        for (const SDL_Event &e : events) Send(e);
        // A null event has to be ignored too.
        settings_menu_handle_event(nullptr, nullptr);
        EXPECT_EQ(memcmp(&before, &s, sizeof s), 0) << page;
    }
    // Commands and activation do nothing while the menu is closed.
    SettingsMenuState &s = Open(SETTINGS_PAGE_GRAPHICS, kVsyncRow);
    s.open = 0;
    const SettingsMenuState before = s;
    // On the VSync row an activation or a step would change the setting if the closed menu let it
    // through.
    for (int32_t command = 0; command <= 10; ++command) settings_menu_command(&s, command);
    EXPECT_EQ(memcmp(&before, &s, sizeof s), 0);
}

} // namespace
