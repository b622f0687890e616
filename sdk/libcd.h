// The console SDK's CD library as the game links it: drive commands, sector
// reads with retries, ISO 9660 file lookup and the movie streaming ring.
#pragma once

#include <stdint.h>

#include "nubo/cdimage.h"
#include "nubo/cdrom.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef CdDriveCallback CdlCB;

/* A file on the disc: its position, size and ISO 9660 identifier with version. */
typedef struct CdlFILE {
    CdlLOC pos;
    uint32_t size;
    char name[16];
} CdlFILE;

/* CD-to-output volumes: left to left, left to right, right to right, right to left (0x80 = unity). */
typedef struct CdlATV {
    uint8_t val0, val1, val2, val3;
} CdlATV;

int32_t CdInit(void);
int32_t CdReset(int32_t mode);
int32_t CdControl(uint8_t com, const uint8_t *param, uint8_t *result);
int32_t CdControlF(uint8_t com, const uint8_t *param);
int32_t CdControlB(uint8_t com, const uint8_t *param, uint8_t *result);
int32_t CdSync(int32_t mode, uint8_t *result);
int32_t CdReady(int32_t mode, uint8_t *result);
CdlCB CdSyncCallback(CdlCB fn);
CdlCB CdReadyCallback(CdlCB fn);
void (*CdDataCallback(void (*fn)(int32_t)))(int32_t);
int32_t CdGetSector(void *dst, int32_t words);
int32_t CdStatus(void);
int32_t CdMode(void);
int32_t CdLastCom(void);
CdlLOC *CdLastPos(void);
int32_t CdMix(const CdlATV *vol);
int32_t CdFlush(void);
int32_t CdSetDebug(int32_t level);
const char *CdComstr(uint8_t com);
const char *CdIntstr(uint8_t code);
void enable_cd_input(void);

int32_t CdRead(int32_t sectors, uint32_t *buffer, int32_t mode);
int32_t CdReadSync(int32_t mode, uint8_t *result);
CdlCB CdReadCallback(CdlCB fn);
int32_t CdReadBreak(void);
int32_t CdReadFlags(int32_t flags);
int32_t CdRead2(int32_t mode);

CdlFILE *CdSearchFile(CdlFILE *file, const char *path);
int32_t CD_newmedia(void);
int32_t CD_cachefile(int32_t dir);
int32_t cd_read(int32_t sectors, int32_t sector, uint8_t *buffer);
int32_t CdDiskReady(int32_t mode);
int32_t CdGetDiskType(void);

void StSetRing(uint32_t *ring, uint32_t slots);
void StClearRing(void);
void StSetStream(uint32_t mode, uint32_t first, uint32_t last, void (*ready)(void), void (*end)(void));
void StSetMask(uint32_t on, uint32_t first, uint32_t last);
void StUnSetRing(void);
uint32_t StGetNext(uint32_t **body, uint32_t **header);
uint32_t StFreeRing(uint32_t *body);
int32_t StGetBackloc(CdlLOC *loc);
void StCdInterrupt(void);

#ifdef __cplusplus
}
#endif
