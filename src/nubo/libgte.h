// The geometry coprocessor (GTE) and the SDK geometry library.
//
// The register file is one process-wide instance. The seven Nubo_Gte* entry
// points stand for the coprocessor instructions: MTC2/MFC2 (WriteData,
// ReadData), CTC2/CFC2 (WriteControl, ReadControl), LWC2/SWC2 (LoadData,
// StoreData) and COP2 (Command). Every call completes before it returns.
// Main thread only; nothing here charges emulated CPU cycles.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The SDK's records, in the layout the game's data holds them.
typedef struct MATRIX {
    int16_t m[3][3]; // 12 fraction bits, 4096 = 1.0, row by row
    int32_t t[3];    // translation x, y, z
} MATRIX;

typedef struct SVECTOR {
    int16_t vx, vy, vz;
    int16_t pad;
} SVECTOR;

typedef struct VECTOR {
    int32_t vx, vy, vz;
    int32_t pad;
} VECTOR;

typedef struct CVECTOR {
    uint8_t r, g, b, cd;
} CVECTOR;

// Register numbers are 0-31 in each bank; anything else reads 0 and is ignored on write.
uint32_t Nubo_GteReadData(uint32_t reg);
void Nubo_GteWriteData(uint32_t reg, uint32_t value);
uint32_t Nubo_GteReadControl(uint32_t reg);
void Nubo_GteWriteControl(uint32_t reg, uint32_t value);
// Runs the command in slot (command & 0x3F) with the whole command word.
void Nubo_GteCommand(uint32_t command);
// Memory forms of the data moves; SXY registers carry their precise values along.
void Nubo_GteLoadData(uint32_t reg, const uint32_t *src);
void Nubo_GteStoreData(uint32_t reg, uint32_t *dst);

#ifdef __cplusplus
}
#endif
