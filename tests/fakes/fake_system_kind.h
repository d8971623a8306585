// The kind of system the unit tests run the programs as: Windows unless a
// test says otherwise (FakeSystemKindScope restores Windows when it ends).
#pragma once

#include "platform/system_kind.h"

class FakeSystemKindScope {
 public:
  explicit FakeSystemKindScope(SystemKind kind);
  ~FakeSystemKindScope();
  FakeSystemKindScope(const FakeSystemKindScope&) = delete;
  FakeSystemKindScope& operator=(const FakeSystemKindScope&) = delete;
};
