/* The access point operations every program exports by their plain names.
 * Every operation reports success as a boolean (RUX_CloseCOM has no result).
 * Installed as <orv2/rux.h> with liborv2link.so on Linux. The header is both
 * C++ and C99: out-parameters are references in C++ and pointers in C, which
 * is the same call at the binary level. */
#ifndef ORV2_RUX_H
#define ORV2_RUX_H

#include <stdbool.h>
#include <stdint.h>

#if defined(_WIN32)
#define RUX_EXPORT __declspec(dllexport)
#else
#define RUX_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define RUX_API extern "C" RUX_EXPORT
#define RUX_OUT(type) type&
#else
#define RUX_API RUX_EXPORT
#define RUX_OUT(type) type*
#endif

/* Every operation but RUX_GetCOM and RUX_CloseCOM sends one command frame to the
 * access point (two or more for RUX_WBSL_Send_Data) and is true when the whole
 * reply came back with status 6. The operations share one port and one pair of
 * frame buffers per process: call them from one thread at a time. None of them
 * sets errno on purpose (see orv2link(3)). */

/* Discovery */

/* Windows: the number N of the first serial port COMN whose description is the
 * access point's (ports above 255 are passed over); false when none is. On
 * Linux ports carry no such numbers: always false (name the device instead). */
RUX_API bool RUX_GetCOM(RUX_OUT(uint8_t) port);

/* Port and access point */

/* Opens the serial device `port` (NUL-terminated, only read: "COM7" or
 * "\\.\COM12" on Windows, "/dev/ttyACM0" on Linux) for this process alone, at
 * 115200 baud 8N1 whatever `baudRate` says; `unused`, `unusedA` and `unusedB`
 * are ignored. Opening while a port is open closes that one first. False when
 * `port` is null, or the device does not open, is not a terminal or is held
 * by another process. */
RUX_API bool RUX_OpenCOM(const char* port, uint32_t baudRate, uint16_t unused, bool unusedA,
                         bool unusedB);
/* Closes the port (nothing when none is open). */
RUX_API void RUX_CloseCOM(void);
/* Resets the access point (command 0x01): its radio link stops. */
RUX_API bool RUX_Reset(void);
/* The access point's state byte in `status` (command 0x00). With no port open:
 * false, and `status` is 7. */
RUX_API bool RUX_GetStatus(RUX_OUT(uint16_t) status);

/* ZEL family. With no port open RUX_ZEL_SetID and RUX_ZEL_GetID are false at
 * once, RUX_ZEL_Start and RUX_ZEL_Stop fail on the closed port. */

/* Sets the access point's 32-bit identifier (command 0x03, little-endian). */
RUX_API bool RUX_ZEL_SetID(uint32_t id);
/* Reads the identifier into `id` (command 0x04); `id` is unchanged on false. */
RUX_API bool RUX_ZEL_GetID(RUX_OUT(uint32_t) id);
RUX_API bool RUX_ZEL_Start(void); /* command 0x02 */
RUX_API bool RUX_ZEL_Stop(void);  /* command 0x06 */
/* Sends the low byte of `heartRate` (command 0x05); the high byte is ignored. */
RUX_API bool RUX_ZEL_SetHeartrate(uint16_t heartRate);

/* SPL family (the SimpliciTI link the tools start) */

/* Starts the radio link (command 0x07); the watch's sync mode needs it. */
RUX_API bool RUX_SPL_Start(void);
/* Stops it (command 0x09). */
RUX_API bool RUX_SPL_Stop(void);
/* The link's 32-bit data word in `data` (command 0x08); unchanged on false. */
RUX_API bool RUX_SPL_GetData(RUX_OUT(uint32_t) data);

/* WBSL family */

RUX_API bool RUX_WBSL_Start(void); /* command 0x40 */
RUX_API bool RUX_WBSL_Stop(void);  /* command 0x46 */
/* The status byte in `status` (command 0x41); unchanged on false. */
RUX_API bool RUX_WBSL_GetStatus(RUX_OUT(uint32_t) status);
/* The packet status byte in `packetStatus` (command 0x48); unchanged on false. */
RUX_API bool RUX_WBSL_GetPacketStatus(RUX_OUT(uint32_t) packetStatus);
/* Sends the `length` bytes at `data` (only read) in frames of up to 28 bytes
 * (command 0x47), 5 ms apart; `sentLength` is the size of the last frame, not
 * the total. False, nothing sent, for a negative length, null data with a
 * length above 0, or no port open; false at the first frame not acknowledged. */
RUX_API bool RUX_WBSL_Send_Data(const uint8_t* data, int32_t length, RUX_OUT(uint32_t) sentLength);

/* SYNC family (19-byte packets to and from the watch) */

/* Starts the access point's sync mode (command 0x30). */
RUX_API bool RUX_SYNC_Start(void);
/* The access point's buffer status in `status` (command 0x32): 1 when a
 * packet from the watch is waiting. Written even on false (0 when no reply
 * came). */
RUX_API bool RUX_SYNC_GetBufferStatus(RUX_OUT(uint16_t) status);
/* Copies the waiting 19-byte packet (command 0x33) into `packet`, which must
 * hold 19 bytes; untouched on false (null `packet`: false, nothing sent). */
RUX_API bool RUX_SYNC_ReadBuffer(uint8_t* packet);

#endif /* ORV2_RUX_H */
