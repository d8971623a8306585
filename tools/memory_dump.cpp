#include "tools/tools.h"

// Placeholder until the tool lands: does nothing and reports nothing.
int RunMemoryDump() { return 0; }
