// Stand-in for the SDK sound library until it exists: starting it and closing
// a bank do nothing, since no bank is ever opened. Delete this file when the
// sound library lands.
#include "sdk/libsnd.h"

extern "C" void SsInit(void) {}

extern "C" void SsVabClose(int16_t) {}
