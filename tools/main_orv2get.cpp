#include "platform/portable/program_args.h"
#include "platform/portable/startup.h"
#include "tools/help.h"
#include "tools/tools.h"

int main(int argc, char** argv) {
  InitStandardStreams();
  const ProgramArgs args = ParseProgramArgs(argc, argv);
  // A help or version request opens nothing, not even the timer or the priority.
  if (args.request != ProgramRequest::kRun)
    return AnswerProgramRequest(ProgramId::kGet, args.request);
  InitProcess();
  return FinishProcess(args.report ? RunRateReport(args) : RunAccuracyReader(args));
}
