// The disc image: a CUE sheet naming raw track files of 2352-byte sectors.
// Parses the sheet into a table of 99 tracks, finds the file and offset of an
// absolute sector, reads raw sectors for the drive, the CD audio pull and the
// SDK CD library, and converts between absolute sectors and CD positions.
//
// The audio lock (Nubo_AudioLock) guards the track table and the open track
// file, because the mixer pulls CD audio from the audio thread.
#pragma once

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CD_RAW_SECTOR_SIZE = 2352,
    CD_DATA_SECTOR_SIZE = 2048,
    CD_MAX_TRACKS = 99,
    CUE_PATH_SIZE = 512,
    CUE_LINE_SIZE = 1024,
};

/* A CD position: BCD minute, second and sector (0..74), and a track byte that
   the conversions leave alone. */
typedef struct CdlLOC {
    uint8_t minute;
    uint8_t second;
    uint8_t sector;
    uint8_t track;
} CdlLOC;

enum { CUE_KIND_AUDIO = 0, CUE_KIND_MODE1 = 1, CUE_KIND_MODE2 = 2, CUE_KIND_OTHER = 3 };

/* One track; entry n - 1 holds track n, a cleared entry is all zero. */
typedef struct CueTrack {
    char path[CUE_PATH_SIZE]; /* resolved host path of the track's FILE */
    int32_t file_sector;      /* INDEX 01 inside that file, in sectors */
    int32_t start_sector;     /* absolute sector of INDEX 01 */
    int32_t number;           /* 1..99 */
    int32_t kind;             /* CUE_KIND_* */
    int32_t valid;            /* 1 when a TRACK line filled the entry */
} CueTrack;

/* A disc image: the track table and the one track file kept open for reads. */
typedef struct CueImage {
    CueTrack tracks[CD_MAX_TRACKS];
    char dir_prefix[CUE_PATH_SIZE]; /* the sheet's folder with its last separator */
    int32_t track_count;            /* the highest track number; 0 = no disc */
    int32_t image_open;             /* set by Nubo_CdOpenImage */
    FILE *file;                     /* open track file, or null */
    int32_t file_entry;             /* the entry the file was opened for, -1 none */
} CueImage;

/* The argument of the sector source: fill buffer with the raw sector and
   return the bytes delivered (2352), or a negative value on failure. */
typedef struct CdSectorRequest {
    int32_t sector;
    int32_t size;
    uint8_t *buffer;
} CdSectorRequest;
typedef int (*CdSectorSource)(CdSectorRequest *request);

/* Fills the drive's track table from a CUE sheet; 0, or -1 (nothing kept)
   when the sheet cannot be opened, is malformed or names no track. */
int parse_cue_file(const char *path);
/* A host file's size in 2352-byte sectors, rounded up; 0 on failure. */
int64_t get_file_size_in_sectors(const char *path);
/* Reads an absolute raw sector of the drive's disc; 0 or -1. The caller holds
   the audio lock. */
int read_sector_unlocked(int32_t sector, uint8_t *buffer);
/* Opens the track file holding the drive's set position and seeks there; 0 or -1. */
int open_track_at_cd_pos(void);
/* The entry index (track number - 1) of the track holding an absolute sector, or -1. */
int cue_find_track(const CueImage *image, int32_t sector);

/* Makes a CUE sheet the drive's disc (null: no disc); 0, or -1 when the
   sheet cannot be used. Parks the drive's head behind the boot executable. */
int Nubo_CdOpenImage(const char *path);
/* Installs (or removes, with null) the sector source that the drive and the
   CD audio read through instead of the track files. */
void Nubo_CdSetSectorSource(CdSectorSource source);
CdSectorSource Nubo_CdGetSectorSource(void);
/* Reads one raw sector of another CUE image without disturbing the drive's
   disc; 0 or -1. */
int Nubo_CdReadImageSector(const char *cue_path, int32_t sector, uint8_t *buffer);
/* Why the last sheet could not be used or the last sector of another image
   could not be read (track file missing or shorter than the sheet says, sheet
   not readable or not a CUE sheet); "" after a success. */
const char *Nubo_CdImageFailure(void);
/* What kind of fault that was. */
enum {
    CD_IMAGE_FAULT_NONE = 0,
    CD_IMAGE_FAULT_OTHER,
    CD_IMAGE_FAULT_NO_SHEET,        /* the sheet cannot be read (missing, unreadable) */
    CD_IMAGE_FAULT_NOT_A_SHEET,     /* the file is some other text or data */
    CD_IMAGE_FAULT_NO_TRACK_FILE,   /* a track file the sheet names is not beside it */
};
int Nubo_CdImageFailureCause(void);

/* The drive's disc image (guarded by the audio lock). */
CueImage *cdimage_state(void);

CdlLOC *CdIntToPos(int i, CdlLOC *p);
int CdPosToInt(const CdlLOC *p);

/* ---- ISO 9660 directory records ---- */

/* One directory record inside a 2048-byte directory sector. */
typedef struct CdIsoRecord {
    int32_t length;        /* record length in bytes */
    uint32_t extent;       /* first sector of the file or directory */
    uint32_t size;         /* data length in bytes */
    uint8_t flags;         /* bit 1: directory */
    uint8_t name_length;   /* identifier length */
    const uint8_t *name;   /* identifier (not terminated), inside the sector */
} CdIsoRecord;

/* The record at offset of a 2048-byte directory sector: 1 and the record when
   it is whole (length byte at least 34, inside the sector and long enough for
   its identifier), 0 at the end of the records or at a damaged record. */
int cd_iso_record_at(const uint8_t *sector, int32_t offset, CdIsoRecord *record);

#ifdef __cplusplus
}
#endif
