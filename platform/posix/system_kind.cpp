// POSIX side of the seam: the kind of system.
#include "platform/system_kind.h"

SystemKind RunningSystem() { return SystemKind::kLinux; }
