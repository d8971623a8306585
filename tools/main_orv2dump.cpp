#include "platform/startup.h"
#include "tools/tools.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  InitProcess();
  return RunMemoryDump();
}
