#include "tools/tools.h"

// Placeholder until the tool lands: does nothing and reports nothing.
int RunTimeSetter(int argc, char** argv) { return 0; }
