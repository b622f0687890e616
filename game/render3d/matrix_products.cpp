// Rotation products on the GTE (see the header).
#include "game/render3d/matrix_products.h"

enum : uint32_t {
    GTE_VXY0 = 0,
    GTE_VZ0 = 1,
    GTE_IR1 = 9,                      // IR2 and IR3 follow
    GTE_MVMVA_RT_V0 = 0x486012,       // rotation x V0, no translation, 12-bit shift, IR limited to 16 bits
};

static uint32_t Pack(int16_t low, int16_t high) {
    return (uint16_t)low | (uint32_t)(uint16_t)high << 16;
}

// Control registers 0-4 hold the nine elements two per word in storage order.
static void LoadRotation(const MATRIX *m) {
    const int16_t *e = &m->m[0][0];
    for (uint32_t w = 0; w < 4; w++) Nubo_GteWriteControl(w, Pack(e[2 * w], e[2 * w + 1]));
    Nubo_GteWriteControl(4, (uint32_t)(int32_t)e[8]);
}

extern "C" MATRIX *gte_mul_matrix(MATRIX *m, MATRIX *out) {
    int16_t product[3][3];
    for (int j = 0; j < 3; j++) {
        Nubo_GteWriteData(GTE_VXY0, Pack(m->m[0][j], m->m[1][j]));
        Nubo_GteWriteData(GTE_VZ0, (uint32_t)(int32_t)m->m[2][j]);
        Nubo_GteCommand(GTE_MVMVA_RT_V0);
        for (int i = 0; i < 3; i++) product[i][j] = (int16_t)Nubo_GteReadData(GTE_IR1 + (uint32_t)i);
    }
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) out->m[i][j] = product[i][j];
    return out;
}

extern "C" MATRIX *mul_matrix0(MATRIX *m0, MATRIX *m1, MATRIX *out) {
    LoadRotation(m0);
    return gte_mul_matrix(m1, out);
}

extern "C" MATRIX *mul_matrix2(MATRIX *m0, MATRIX *m1) {
    LoadRotation(m0);
    return gte_mul_matrix(m1, m1);
}

extern "C" MATRIX *mul_matrix_loaded(MATRIX *m, MATRIX *out) {
    return gte_mul_matrix(m, out);
}
