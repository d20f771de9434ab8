/* The bus library's C interface: boards, nodes, SDO and PDO transfers, emergencies, network events.
 *
 * Every call but ZV_TimeStamp takes the board handle first and returns a 16-bit status, 0 on
 * success. The four callbacks take no arguments; the library calls each one on its own thread when
 * its queue holds items, and the callback drains the queue with ZV_ReadPDOEx, ZV_GetEmergencyObj,
 * ZV_GetEvent or ZV_CheckSync. No lock of the library is held while a callback runs, so a callback
 * may call the library (an SDO transfer from a callback waits for the bus like any other).
 *
 * Every call may come from any thread. SDO transfers to one node are served one at a time, in the
 * order they were asked for; transfers to different nodes run side by side.
 *
 * Time: ZV_TimeStamp and the PDO receive stamps are the process clock in seconds, valid before any
 * board is opened. SDO waits run on the process clock. On a manual clock (tests), a transfer asked
 * for on the clock's driving thread advances the clock itself, one millisecond at a time, until
 * the reply has arrived or the time-out has passed; a transfer asked for on any other thread
 * completes when the driving thread moves the clock far enough. The callbacks run on the library's
 * own thread, not on the clock: sorbex::cancomm::WaitCallbacksIdle lets a test wait until they
 * have consumed what arrived. Frames are delivered in clock timer callbacks, so no SDO transfer may
 * be asked for from inside one (on either clock it could never be answered).
 */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*ZV_Callback)(void);

/* Status codes. 10 is the time-out the option relies on; the others are only passed on. */
enum {
  ZV_OK = 0,
  ZV_TIMEOUT = 10,          /* the node did not answer in time */
  ZV_SDO_ABORTED = 11,      /* the transfer was aborted; the abort code says why */
  ZV_BUFFER_TOO_SMALL = 12, /* the reply is longer than the caller's buffer; nothing copied */
  ZV_BAD_HANDLE = 13,       /* no open board with that handle */
  ZV_BAD_ARGUMENT = 14,     /* node, PDO number, channel or pointer out of range */
  ZV_QUEUE_EMPTY = 15,      /* nothing taken from the queue */
  ZV_TRANSPORT_ERROR = 16,  /* the transport could not be opened or could not send */
  ZV_BOARD_CLOSED = 17,     /* the board was released while the call waited */
  ZV_WRONG_THREAD = 18,     /* the call is not allowed on the callback thread */
  ZV_PROTOCOL_ERROR = 19,   /* the node answered out of protocol; the transfer was aborted */
  ZV_TOO_MANY_BOARDS = 20
};

/* Network event codes of ZV_GetEvent (event, node, data1, data2). */
enum {
  ZV_EVENT_BOOTUP = 1,            /* the node sent its boot-up message */
  ZV_EVENT_HEARTBEAT_LOST = 2,    /* no heartbeat within guard time x life factor */
  ZV_EVENT_HEARTBEAT_RESUMED = 3, /* heartbeats again after a loss */
  ZV_EVENT_STATE_CHANGED = 4,     /* data1: the node's new NMT state (4, 5 or 127) */
  ZV_EVENT_QUEUE_OVERRUN = 5      /* data1: 1 PDO, 2 emergency, 3 event queue; oldest item dropped */
};

/* Opens the registered transport. The four arguments are accepted and not used. */
int16_t ZV_InitBoard(uint16_t* handle, int32_t board, int32_t channel, int32_t bitrate, int32_t flags);
int16_t ZV_DefineCallbacks(uint16_t handle, ZV_Callback processData, ZV_Callback emergency,
                           ZV_Callback networkEvent, ZV_Callback sync);
/* Starts the callback thread. The two arguments are accepted and not used. */
int16_t ZV_InitInterface(uint16_t handle, int32_t mode, int32_t options);
/* Watches the node's heartbeat: lost after guardTimeMs x lifeFactor without one (defaults when 0). */
int16_t ZV_AddNode(uint16_t handle, uint8_t node, int32_t profile, int32_t options, int32_t guardTimeMs,
                   int32_t lifeFactor);
/* 0 when the node sent a heartbeat within its watch time, or answers an SDO read of 0x1000. */
int16_t ZV_SearchNode(uint16_t handle, uint8_t node);
/* NMT start (node 0: all nodes), enter pre-operational, and forgetting a node. */
int16_t ZV_SetOperational(uint16_t handle, uint8_t node);
int16_t ZV_SetPreOperational(uint16_t handle, uint8_t node);
int16_t ZV_DeleteNode(uint16_t handle, uint8_t node);
/* Delivers the node's transmit PDO pdo (1 to 4), which arrives on 0x80 + 0x100 pdo + node. The COB-ID
 * and length arguments are recorded only: data arrive whole, as long as the node sent them. */
int16_t ZV_CreatePDO(uint16_t handle, uint8_t node, uint8_t pdo, int32_t mode, int32_t direction, int32_t length,
                     int32_t transmission, uint32_t cobId, int32_t options);
/* SDO upload from server channel 1. capacity is the size of data: a longer reply gives
 * ZV_BUFFER_TOO_SMALL and copies nothing. On failure *length is 0. */
int16_t ZV_ReadSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex,
                   uint16_t* length, uint8_t* data, uint16_t capacity, uint32_t* abortCode);
int16_t ZV_WriteSDO(uint16_t handle, uint8_t node, uint8_t channel, uint16_t index, uint8_t subindex,
                    uint16_t length, const uint8_t* data, uint32_t* abortCode);
/* Sends 8 bytes as the node's receive PDO pdo (1 to 4) on 0x100 + 0x100 pdo + node. */
int16_t ZV_WritePDO(uint16_t handle, uint8_t node, uint8_t pdo, const uint8_t* data);
int16_t ZV_ReadPDOEx(uint16_t handle, uint8_t* node, uint8_t* pdo, uint8_t* length, uint8_t* data,
                     double* timeStamp);
int16_t ZV_GetEmergencyObj(uint16_t handle, uint8_t* node, uint16_t* errorCode, uint8_t* description,
                           uint8_t* data);
int16_t ZV_GetEvent(uint16_t handle, uint8_t* event, uint8_t* node, uint8_t* data1, uint8_t* data2);
/* Nothing sends SYNC: the queue is always empty. */
int16_t ZV_CheckSync(uint16_t handle);
double ZV_TimeStamp(void);
int16_t ZV_ReleaseBoard(uint16_t handle);

#ifdef __cplusplus
}
#endif
