// Stand-in for the host controllers until the real host-controller module
// (gamepads, keyboard, bindings, event pump) exists; that module replaces this
// file. It behaves as a host with a keyboard on which no key is down and no
// gamepad: port 1 answers with its configured kind and nothing pressed, port 2
// has no controller.
#include "platform/hostpad.h"

#include "nubo/pad.h"

extern "C" void MyPadInit(void) {}

extern "C" void BuildPadFrame(void) {
    for (int32_t port = 0; port < 2; ++port) {
        PadHostInput input = {};
        input.right_x = input.right_y = input.left_x = input.left_y = 128;
        uint8_t reply[NUBO_PAD_REPLY_BYTES] = {};
        int32_t kind = Nubo_PadPortConfig(port, 0, 0);
        if (port == 1) kind = NUBO_PAD_NONE;
        Nubo_PadBuildReply(port, kind, &input, reply);
        Nubo_PadSubmitReply(port, reply, NUBO_PAD_REPLY_BYTES);
    }
}
