// The five message classes every tool writes. Each takes the message text as
// its printf format.
//   banner  - standard output; also standard error when output is redirected
//   failure - a message that ends a run: standard output, then standard error
//   cue     - progress cues and step notes: standard error only
//   result  - results, tables and questions: standard output only
//   refusal - refusals and failed steps: standard error only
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

// The program's build date as "Mmm dd yyyy".
const char* BuildDate();
