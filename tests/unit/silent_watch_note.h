// The note on standard error after the failure of a run in which the watch
// never answered: the tool's bound, in whole seconds after the prompt.
#pragma once

#include <string>

inline std::string SilentWatchNote(int seconds) {
  return "The watch did not answer: start its sync mode within about " + std::to_string(seconds) +
         " s of the prompt \"now start watch in sync mode\", then run the program again.\n";
}
