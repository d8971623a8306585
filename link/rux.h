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

/* Discovery */
RUX_API bool RUX_GetCOM(RUX_OUT(uint8_t) port);

/* Port and access point */
RUX_API bool RUX_OpenCOM(char* port, uint32_t baudRate, uint16_t unused, bool unusedA, bool unusedB);
RUX_API void RUX_CloseCOM(void);
RUX_API bool RUX_Reset(void);
RUX_API bool RUX_GetStatus(RUX_OUT(uint16_t) status);

/* ZEL family */
RUX_API bool RUX_ZEL_SetID(uint32_t id);
RUX_API bool RUX_ZEL_GetID(RUX_OUT(uint32_t) id);
RUX_API bool RUX_ZEL_Start(void);
RUX_API bool RUX_ZEL_Stop(void);
RUX_API bool RUX_ZEL_SetHeartrate(uint16_t heartRate);

/* SPL family (the SimpliciTI link the tools start) */
RUX_API bool RUX_SPL_Start(void);
RUX_API bool RUX_SPL_Stop(void);
RUX_API bool RUX_SPL_GetData(RUX_OUT(uint32_t) data);

/* WBSL family */
RUX_API bool RUX_WBSL_Start(void);
RUX_API bool RUX_WBSL_Stop(void);
RUX_API bool RUX_WBSL_GetStatus(RUX_OUT(uint32_t) status);
RUX_API bool RUX_WBSL_GetPacketStatus(RUX_OUT(uint32_t) packetStatus);
RUX_API bool RUX_WBSL_Send_Data(uint8_t* data, int32_t length, RUX_OUT(uint32_t) sentLength);

/* SYNC family (19-byte packets to and from the watch) */
RUX_API bool RUX_SYNC_Start(void);
RUX_API bool RUX_SYNC_GetBufferStatus(RUX_OUT(uint16_t) status);
RUX_API bool RUX_SYNC_ReadBuffer(uint8_t* packet);

#endif /* ORV2_RUX_H */
