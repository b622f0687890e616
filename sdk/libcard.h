// The console's memory-card library as the game sees it, and the card
// device's runtime entry points.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Completion event classes and specs. */
#define SwCARD 0xF4000001u
#define HwCARD 0xF0000011u
#define CARD_EV_DONE 0x0004
#define CARD_EV_TIMEOUT 0x0100
#define CARD_EV_NEW_CARD 0x2000
#define CARD_EV_ERROR 0x8000

/* The card's 128-byte frame; byte 127 is the XOR of bytes 0..126. */
typedef struct CardFrame {
    uint8_t bytes[128];
} CardFrame;

void InitCARD(int32_t val);
int32_t StartCARD(void);
int32_t StopCARD(void);
int32_t _bu_init(void);
int32_t _card_info(int32_t chan);
int32_t _card_load(int32_t chan);
int32_t _card_write(int32_t chan, int32_t block, const uint8_t *buffer);
int32_t _card_write2(int32_t chan, int32_t block, const uint8_t *buffer);
int32_t _card_clear(int32_t chan);
void _new_card(void);
int32_t _card_format(int32_t chan);
int32_t _card_chan(void);
int32_t _card_sector_write(int32_t chan, int32_t block, CardFrame *frame);

/* Runtime side. */
void card_vblank_step(void);
int32_t card_port_state(int32_t port);
void card_set_port_state(int32_t port, int32_t state);
void card_set_instant(int32_t flag);
int32_t card_accept_start(int32_t chan);
int32_t card_accept_sync(int32_t wait);
void card_access_wait(int32_t chan);
void card_file_transfer(int32_t chan, int32_t bytes, int32_t async);
void card_file_delay(void);
/* The three entries nothing calls: the argument back, one wait step of a port, and the full wait. */
int32_t card_identity(int32_t value);
int32_t card_wait_step(int32_t port);
void card_wait_done(int32_t port);

#ifdef __cplusplus
}
#endif
