// The access point operations every program exports by their plain names.
// Out-parameters are references; every operation reports success as a boolean
// (RUX_CloseCOM has no result). Installed as <orv2/rux.h> with liborv2link.so
// on Linux; a C caller passes a pointer where a reference is declared.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define RUX_API extern "C" __declspec(dllexport)
#else
#define RUX_API extern "C" __attribute__((visibility("default")))
#endif

// Discovery
RUX_API bool RUX_GetCOM(uint8_t& port);

// Port and access point
RUX_API bool RUX_OpenCOM(char* port, uint32_t baudRate, uint16_t unused, bool unusedA, bool unusedB);
RUX_API void RUX_CloseCOM();
RUX_API bool RUX_Reset();
RUX_API bool RUX_GetStatus(uint16_t& status);

// ZEL family
RUX_API bool RUX_ZEL_SetID(uint32_t id);
RUX_API bool RUX_ZEL_GetID(uint32_t& id);
RUX_API bool RUX_ZEL_Start();
RUX_API bool RUX_ZEL_Stop();
RUX_API bool RUX_ZEL_SetHeartrate(uint16_t heartRate);

// SPL family (the SimpliciTI link the tools start)
RUX_API bool RUX_SPL_Start();
RUX_API bool RUX_SPL_Stop();
RUX_API bool RUX_SPL_GetData(uint32_t& data);

// WBSL family
RUX_API bool RUX_WBSL_Start();
RUX_API bool RUX_WBSL_Stop();
RUX_API bool RUX_WBSL_GetStatus(uint32_t& status);
RUX_API bool RUX_WBSL_GetPacketStatus(uint32_t& packetStatus);
RUX_API bool RUX_WBSL_Send_Data(uint8_t* data, int32_t length, uint32_t& sentLength);

// SYNC family (19-byte packets to and from the watch)
RUX_API bool RUX_SYNC_Start();
RUX_API bool RUX_SYNC_GetBufferStatus(uint16_t& status);
RUX_API bool RUX_SYNC_ReadBuffer(uint8_t* packet);
