// The installation of a built model set into a model-set slot (see
// model_set_bytes.h; the builders are in model_set_build.cpp).
#include "model_set_bytes.h"

#include "game/core/reloc.h"

namespace kvmodel {

void Install(Bytes &set, uint32_t slot, int32_t file_number) {
    reloc_block(set.data(), slot, LoadedFile{set.data(), set.size(), file_number});
}

} // namespace kvmodel
