// The HEQ parameter tool's questions to the user and the reading of the answers.
#pragma once

#include "tools/heq_params.h"

// Reads one whole line of standard input and discards it: yes when its first
// character is y or Y; an empty line, any other first character or the end of
// input is no. A long answer never spills into the next question.
bool ReadYesAnswer();

// The OLD/NEW table on standard output: a header line and one line per field
// in the order of the record, each value widened from the field's own type.
void PrintHeqTable(const HeqParams& oldParams, const HeqParams& newParams);

// The table and "Do you want to set the NEW values?"; true for yes.
bool AskSetNewValues(const HeqParams& oldParams, const HeqParams& newParams);
// "Do you want to permanently write the NEW values into FLASH?"; true for yes.
bool AskWriteFlash();
// "Do you want to RESET the watch?"; true for yes.
bool AskResetWatch();
