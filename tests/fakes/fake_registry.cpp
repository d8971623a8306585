/*
 * Simulates the Windows registry as a tree of Node objects whose root stands for
 * HKEY_LOCAL_MACHINE; each node owns its subkeys and values. Setup functions build keys on demand
 * through FindOrCreate, while seam calls only look keys up, so a missing key reads as not found.
 * Opening a key records a handle in the handle map, and queries, enumerations and closes resolve
 * handles back to nodes. Failures set per key, per enumeration index or per value name take the
 * place of the normal answer.
 */
#include "fakes/fake_registry.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

struct FakeValue {
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> bytes;  // as Windows stores them (text in UTF-16LE)
};

struct Node {
  std::string name;
  // unique_ptr keeps each Node at a fixed address while the vector grows, so the pointers in
  // byName and in the handle map stay valid.
  std::vector<std::unique_ptr<Node>> subkeys;  // enumeration order
  std::map<std::string, Node*> byName;         // lower-case name to subkey
  std::vector<FakeValue> values;
  // When nonzero, this is the status an open returns in place of a handle.
  long openFailure = 0;
  std::map<uint32_t, long> enumFailures;
  std::map<std::string, long> queryFailures;  // by lower-case value name
  int openCount = 0;
};

struct Registry {
  std::unique_ptr<Node> root = std::make_unique<Node>();
  std::map<OsRegKey, Node*> handles;
  // Handles advance by 4 and are never reused before a reset, so a closed handle stays invalid.
  OsRegKey nextHandle = 0x1000;
};

Registry g_registry;

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return out;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// A doubled, leading or trailing backslash adds no part. An empty path gives no parts, so Find
// returns its start node.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

Node* Child(Node* node, const std::string& name) {
  auto it = node->byName.find(Lower(name));
  return it == node->byName.end() ? nullptr : it->second;
}

Node* Find(Node* from, const std::string& path) {
  Node* node = from;
  for (const std::string& part : SplitPath(path)) {
    node = Child(node, part);
    if (node == nullptr) return nullptr;
  }
  return node;
}

Node* FindOrCreate(const std::string& path) {
  Node* node = g_registry.root.get();
  for (const std::string& part : SplitPath(path)) {
    Node* next = Child(node, part);
    if (next == nullptr) {
      // New subkeys go to the end, which makes enumeration follow the order of addition.
      node->subkeys.push_back(std::make_unique<Node>());
      next = node->subkeys.back().get();
      next->name = part;
      node->byName[Lower(part)] = next;
    }
    node = next;
  }
  return node;
}

Node* NodeOf(OsRegKey key) {
  if (key == OS_HKEY_LOCAL_MACHINE) return g_registry.root.get();
  auto it = g_registry.handles.find(key);
  return it == g_registry.handles.end() ? nullptr : it->second;
}

FakeValue* ValueOf(Node* node, const std::string& name) {
  for (FakeValue& value : node->values)
    if (SameName(value.name, name)) return &value;
  return nullptr;
}

std::vector<uint8_t> Utf16Bytes(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

constexpr long kInvalidHandle = 6;

long Query(OsRegKey key, const std::string& name, bool ansi, uint32_t* type, uint8_t* data,
           uint32_t* dataLength) {
  Node* node = NodeOf(key);
  if (node == nullptr) return kInvalidHandle;
  // An injected failure is returned even when the value does not exist.
  auto failure = node->queryFailures.find(Lower(name));
  if (failure != node->queryFailures.end()) return failure->second;
  FakeValue* value = ValueOf(node, name);
  if (value == nullptr) return OS_ERROR_FILE_NOT_FOUND;
  std::vector<uint8_t> bytes = value->bytes;
  if (ansi && OsRegIsTextType(value->type)) {
    std::vector<uint8_t> narrow;
    // Each byte pair narrows to one byte, with units above 255 becoming '?'. The stored terminator
    // stays as one zero byte, so "ab" stored as 6 bytes reads as 3.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      unsigned unit = bytes[i] | (bytes[i + 1] << 8);
      narrow.push_back(static_cast<uint8_t>(unit < 256 ? unit : '?'));
    }
    bytes = narrow;
  }
  // The type is written before any length check, so callers get it even with OS_ERROR_MORE_DATA.
  if (type != nullptr) *type = value->type;
  if (dataLength == nullptr) return data == nullptr ? OS_ERROR_SUCCESS : 998;  // no access
  uint32_t size = static_cast<uint32_t>(bytes.size());
  // A null data pointer is a size query: dataLength gets the size and the call succeeds. A buffer
  // that is too small gets the needed size and OS_ERROR_MORE_DATA, with nothing copied.
  if (data != nullptr && *dataLength < size) {
    *dataLength = size;
    return OS_ERROR_MORE_DATA;
  }
  if (data != nullptr && size != 0) memcpy(data, bytes.data(), size);
  *dataLength = size;
  return OS_ERROR_SUCCESS;
}

}  // namespace

// Replaces the whole tree and the handle map, so handles from the last test become invalid and the
// numbering restarts.
void FakeRegistryReset() { g_registry = Registry(); }

void FakeRegistryAddKey(const std::string& path) { FindOrCreate(path); }

void FakeRegistrySetValue(const std::string& path, const std::string& name, uint32_t type,
                          const std::vector<uint8_t>& storedBytes) {
  Node* node = FindOrCreate(path);
  FakeValue* value = ValueOf(node, name);
  if (value == nullptr) {
    node->values.push_back(FakeValue());
    value = &node->values.back();
    value->name = name;
  }
  value->type = type;
  value->bytes = storedBytes;
}

void FakeRegistrySetString(const std::string& path, const std::string& name,
                           const std::string& text) {
  std::u16string wide;
  // Each byte becomes one unit, so "ab" is stored as 61 00 62 00 00 00 once the terminator is
  // added.
  for (char c : text) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  FakeRegistrySetWideString(path, name, wide);
}

void FakeRegistrySetWideString(const std::string& path, const std::string& name,
                               const std::u16string& text) {
  FakeRegistrySetValue(path, name, OS_REG_SZ, Utf16Bytes(text + u'\0'));
}

void FakeRegistrySetBinary(const std::string& path, const std::string& name, const void* bytes,
                           size_t length) {
  const uint8_t* begin = static_cast<const uint8_t*>(bytes);
  FakeRegistrySetValue(path, name, OS_REG_BINARY, std::vector<uint8_t>(begin, begin + length));
}

void FakeRegistryRemoveValue(const std::string& path, const std::string& name) {
  Node* node = Find(g_registry.root.get(), path);
  if (node == nullptr) return;
  for (auto it = node->values.begin(); it != node->values.end(); ++it) {
    if (SameName(it->name, name)) {
      node->values.erase(it);
      return;
    }
  }
}

void FakeRegistryFailOpen(const std::string& path, long status) {
  // Creates the key when it is missing, so a failing open also makes the key exist. A status of 0
  // clears the failure.
  FindOrCreate(path)->openFailure = status;
}

void FakeRegistryFailEnum(const std::string& path, uint32_t index, long status) {
  FindOrCreate(path)->enumFailures[index] = status;
}

void FakeRegistryFailQuery(const std::string& path, const std::string& name, long status) {
  FindOrCreate(path)->queryFailures[Lower(name)] = status;
}

int FakeRegistryOpenCount(const std::string& path) {
  Node* node = Find(g_registry.root.get(), path);
  return node == nullptr ? 0 : node->openCount;
}

size_t FakeRegistryOpenHandles() { return g_registry.handles.size(); }

// ---- The seam

long OsRegOpenKeyExA(OsRegKey parent, const char* subKey, OsRegKey* result) {
  Node* from = NodeOf(parent);
  if (from == nullptr) return kInvalidHandle;
  Node* node = Find(from, subKey != nullptr ? subKey : "");
  if (node == nullptr) return OS_ERROR_FILE_NOT_FOUND;
  // A missing key is not counted. An existing key is counted before its injected failure is
  // returned, and result is left untouched on any failure.
  ++node->openCount;
  if (node->openFailure != 0) return node->openFailure;
  OsRegKey handle = g_registry.nextHandle;
  g_registry.nextHandle += 4;
  g_registry.handles[handle] = node;
  *result = handle;
  return OS_ERROR_SUCCESS;
}

long OsRegEnumKeyExA(OsRegKey key, uint32_t index, char* name, uint32_t* nameLength) {
  Node* node = NodeOf(key);
  if (node == nullptr) return kInvalidHandle;
  auto failure = node->enumFailures.find(index);
  // Injected failures are checked before the range, so an index past the end can still fail as
  // set.
  if (failure != node->enumFailures.end()) return failure->second;
  if (index >= node->subkeys.size()) return OS_ERROR_NO_MORE_ITEMS;
  const std::string& subName = node->subkeys[index]->name;
  // The length passed in counts the terminator; the one returned does not.
  if (subName.size() + 1 > *nameLength) return OS_ERROR_MORE_DATA;
  memcpy(name, subName.c_str(), subName.size() + 1);
  *nameLength = static_cast<uint32_t>(subName.size());
  return OS_ERROR_SUCCESS;
}

long OsRegQueryValueExA(OsRegKey key, const char* valueName, uint32_t* type, uint8_t* data,
                        uint32_t* dataLength) {
  return Query(key, valueName != nullptr ? valueName : "", true, type, data, dataLength);
}

long OsRegQueryValueExW(OsRegKey key, const char16_t* valueName, uint32_t* type, uint8_t* data,
                        uint32_t* dataLength) {
  std::string name;
  // The name narrows to ASCII, with other units becoming '?'. A null name is the empty name.
  for (const char16_t* p = valueName; p != nullptr && *p != 0; ++p)
    name += static_cast<char>(*p < 128 ? *p : '?');
  return Query(key, name, false, type, data, dataLength);
}

long OsRegCloseKey(OsRegKey key) {
  if (key == OS_HKEY_LOCAL_MACHINE) return OS_ERROR_SUCCESS;
  // Closing a handle twice fails the second time, because erase finds nothing.
  return g_registry.handles.erase(key) == 1 ? OS_ERROR_SUCCESS : kInvalidHandle;
}
