/*
 * RunningSystem reports this kind; a FakeSystemKindScope sets it and puts back Windows when
 * destroyed.
 */
#include "fakes/fake_system_kind.h"

namespace {

SystemKind g_kind = SystemKind::kWindows;

}  // namespace

SystemKind RunningSystem() { return g_kind; }

FakeSystemKindScope::FakeSystemKindScope(SystemKind kind) { g_kind = kind; }

FakeSystemKindScope::~FakeSystemKindScope() { g_kind = SystemKind::kWindows; }
