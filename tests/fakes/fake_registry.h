// In-memory registry behind the registry functions of platform/win32/registry/registry.h.
//
// Keys live under HKEY_LOCAL_MACHINE and are named by paths such as
// "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones"; key and value
// names compare without regard to case, as on Windows. Subkeys enumerate in the
// order they were added. Values are kept as Windows keeps them: text types in
// UTF-16LE; OsRegQueryValueExA hands text out in the fake's ANSI code page
// (Latin-1, one byte per unit, like FakeOs's conversions), binary as stored.
//
// Call FakeRegistryReset() at the start of every test that touches the registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/win32/registry/registry.h"

void FakeRegistryReset();

// Creates the key (and any missing parent) when it does not exist.
void FakeRegistryAddKey(const std::string& path);

// Values; the key is created when missing. A value of the same name is replaced.
void FakeRegistrySetValue(const std::string& path, const std::string& name, uint32_t type,
                          const std::vector<uint8_t>& storedBytes);
// REG_SZ from Latin-1 text, stored with its terminator.
void FakeRegistrySetString(const std::string& path, const std::string& name,
                           const std::string& text);
// REG_SZ from UTF-16 text, stored with its terminator.
void FakeRegistrySetWideString(const std::string& path, const std::string& name,
                               const std::u16string& text);
void FakeRegistrySetBinary(const std::string& path, const std::string& name, const void* bytes,
                           size_t length);
void FakeRegistryRemoveValue(const std::string& path, const std::string& name);

// Failures on demand: the status the call returns instead of its normal answer.
void FakeRegistryFailOpen(const std::string& path, long status);
void FakeRegistryFailEnum(const std::string& path, uint32_t index, long status);
void FakeRegistryFailQuery(const std::string& path, const std::string& name, long status);

// Observation: opens attempted on a key (failed ones included), and handles
// still open (every successful open should be closed again).
int FakeRegistryOpenCount(const std::string& path);
size_t FakeRegistryOpenHandles();
