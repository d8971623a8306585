/*
 * The time setter also gets the raw argc and argv.
 */
#include "platform/program_args.h"
#include "platform/startup.h"
#include "tools/tools.h"

int main(int argc, char** argv) {
  InitProcess();
  return FinishProcess(RunTimeSetter(argc, argv, ParseProgramArgs(argc, argv)));
}
