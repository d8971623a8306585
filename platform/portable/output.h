// The message classes every tool writes. Each takes the message text as its
// printf format.
//   banner  - standard output; also standard error when output is redirected
//   failure - a message that ends a run: standard output, then standard error
//   cue     - progress cues and step notes: standard error only
//   result  - results, tables and questions: standard output only
//   refusal - refusals and failed steps: standard error only
//   note    - a note of ours on standard error that stands on its own line
//             (see PrintNote)
#pragma once

#if defined(__GNUC__) && !defined(_WIN32)
#define ORV_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ORV_PRINTF(fmt, args)
#endif

void PrintBanner(const char* format, ...) ORV_PRINTF(1, 2);
void PrintFailure(const char* format, ...) ORV_PRINTF(1, 2);
void PrintCue(const char* format, ...) ORV_PRINTF(1, 2);
void PrintResult(const char* format, ...) ORV_PRINTF(1, 2);
void PrintRefusal(const char* format, ...) ORV_PRINTF(1, 2);
// A note on standard error that must not run on from the progress cues (the
// block digits and the sample dots end their line with "\r", or not at all):
// when the last text written to standard error did not end with "\n", a "\n"
// ends that line first. Write the note as one or more whole lines, "\n" at
// the end. For notes beside a run (the rate log's, the port's, the discovery
// hint); a failure goes through PrintFailure, which writes both streams.
void PrintNote(const char* format, ...) ORV_PRINTF(1, 2);

// The release's date as "Mmm dd yyyy" (the compiler's __DATE__ form): the
// newest changelog entry's, or SOURCE_DATE_EPOCH's where the build sets it.
const char* BuildDate();
