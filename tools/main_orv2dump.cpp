/*
 * Runs the memory dump and passes its status through FinishProcess.
 */
#include "platform/program_args.h"
#include "platform/startup.h"
#include "tools/tools.h"

int main(int argc, char** argv) {
  InitProcess();
  return FinishProcess(RunMemoryDump(ParseProgramArgs(argc, argv)));
}
