// The title backdrop's state (see the header).
#include "game/ui/title_backdrop.h"

extern "C" {
TitleBackdrop title_backdrop;
}
