// Stand-in for the SDK sound library's start-up until it exists: starting
// it does nothing. Delete this file when the library's start-up lands.
#include "sdk/libsnd.h"

extern "C" void SsInit(void) {}
