#include "tools/tools.h"

// Placeholder until the tool lands: does nothing and reports nothing.
int RunAccuracyReader() { return 0; }
