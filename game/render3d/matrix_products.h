// Rotation products on the GTE: the camera, car, object and menu code
// compose their matrices through these. Each product works column by column
// with the GTE's 16-bit limit, so elements beyond -32768..32767 saturate.
#pragma once

#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* out = the loaded GTE rotation x m (rotation parts only; out's translation
   is not touched). out may be m. */
MATRIX *gte_mul_matrix(MATRIX *m, MATRIX *out);
/* out = m0 x m1; m0 stays loaded as the GTE rotation. */
MATRIX *mul_matrix0(MATRIX *m0, MATRIX *m1, MATRIX *out);
/* m1 = m0 x m1; m0 stays loaded as the GTE rotation. */
MATRIX *mul_matrix2(MATRIX *m0, MATRIX *m1);
/* out = the loaded GTE rotation x m. */
MATRIX *mul_matrix_loaded(MATRIX *m, MATRIX *out);

#ifdef __cplusplus
}
#endif
