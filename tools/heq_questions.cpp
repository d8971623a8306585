#include "tools/heq_questions.h"

#include "platform/os.h"
#include "platform/portable/output.h"

namespace {

const char* const kTableRowFormat = "%-24.24s % 20d % 20d\n";

// An answer is decided on its first character; the rest of the line is read
// and dropped by the line reader.
constexpr size_t kAnswerSize = 4;

}  // namespace

bool ReadYesAnswer() {
  char answer[kAnswerSize] = "";
  if (!OsReadStdinLine(answer, sizeof answer)) return false;
  return answer[0] == 'y' || answer[0] == 'Y';
}

void PrintHeqTable(const HeqParams& oldParams, const HeqParams& newParams) {
  // The header keeps the table's space flag on %s, where it changes nothing
  // and which the format checker would flag.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  PrintResult("%-24.24s % 20.20s % 20.20s\n", " ", "OLD (watch)", "NEW (INI)");
#pragma GCC diagnostic pop
  for (int field = 0; field < kHeqFieldCount; ++field)
    PrintResult(kTableRowFormat, kHeqFields[field].key, HeqFieldValue(oldParams, field),
                HeqFieldValue(newParams, field));
}

bool AskSetNewValues(const HeqParams& oldParams, const HeqParams& newParams) {
  PrintHeqTable(oldParams, newParams);
  PrintResult("\nDo you want to set the NEW values?\n(ENTER y or Y to continue):");
  return ReadYesAnswer();
}

bool AskWriteFlash() {
  PrintResult(
      "\nDo you want to permanently write the NEW values into FLASH?\n(ENTER y or Y to "
      "continue):");
  return ReadYesAnswer();
}

bool AskResetWatch() {
  PrintResult("\nDo you want to RESET the watch?\n(ENTER y or Y to continue):");
  return ReadYesAnswer();
}
