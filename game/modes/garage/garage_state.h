// The garage module's one record of mutable static data, shared by the
// module's files; the module's snapshot copies it whole, so each entry into
// the garage starts from the values it had when the module was first loaded.
#pragma once

#include "game/modes/garage/emblem_image.h"

typedef struct GarageState {
    EmblemEditorState editor;   /* the emblem editor's pictures and tools */
    EditorPointer pointer;      /* the emblem editor's pointer and buttons */
} GarageState;

extern "C" GarageState garage_state;
