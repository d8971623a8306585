/*
 * Builds each program's help and version text from one table of programs, their arguments and
 * their exit-status lists, picking the Linux or Windows name and wording each time a text is
 * built. HelpText lays out the usage line, the summary, the wrapped argument lines, the rule for
 * unknown arguments, the rate-log example, the exit statuses and the platform notes in that order.
 * ArgumentValueNames derives the value names a program reads from the same argument table, so the
 * help and the parser cannot list different names. AnswerProgramRequest prints either text and
 * returns kRequestAnswered.
 */
#include "tools/help.h"

#include <cstddef>
#include <cstring>

#include "platform/portable/output.h"
#include "platform/system_kind.h"
#include "sync/exit_status.h"

#ifndef ORV_VERSION
#error "ORV_VERSION comes from the project's version in CMakeLists.txt"
#endif
// Where the user's documentation is installed on Linux (the build's
// installation prefix; the Windows programs point at the zip's README.txt).
#ifndef ORV_DOC_DIR
#define ORV_DOC_DIR "/usr/share/doc/orv2-tools"
#endif

namespace {

// Shown in parentheses after the program's name on the version line.
constexpr const char kSuiteName[] = "ORV2 watch tools";
// A name of up to 15 characters keeps its description on the same line, since "  " plus the name
// plus two spaces reaches 19. A longer name gets a line of its own.
constexpr size_t kNameColumn = 19;  // where an argument's description starts
constexpr size_t kLineWidth = 79;
// The same rule applies at column 9: a status of up to 5 characters, such as "-2", keeps its
// meaning on its line.
constexpr size_t kStatusColumn = 9;  // where an exit status's meaning starts
constexpr size_t kStatusLineWidth = 76;

// An argument as the help lists it; `onWindows` replaces `description` where
// the two systems differ (null: the same text).
struct ArgumentText {
  const char* name;
  const char* description;
  // Of the tables here, only kPort sets it; HelpText falls back to description whenever it is
  // null.
  const char* onWindows;
};

const ArgumentText kPort = {
    "port=PATH",
    "the access point's serial device, e.g. port=/dev/ttyACM0; without it the access point "
    "is looked for among the USB serial ports",
    "the access point's serial port, e.g. port=COM7; without it the access point is looked "
    "for among the serial ports"};
// Each program has its own log= text, yet ArgumentValueNames yields "log=" for all three.
const ArgumentText kLogReading = {
    "log=FILE",
    "append the reading to the watch's rate log FILE, print the rate since the last mark and "
    "draw FILE.svg",
    nullptr};
const ArgumentText kLogClockSet = {
    "log=FILE",
    "append a mark to the watch's rate log FILE when a time or a temperature offset was "
    "written",
    nullptr};
const ArgumentText kLogParameters = {
    "log=FILE",
    "append a mark with the values to the watch's rate log FILE when parameters were written",
    nullptr};
// orv2get only measures against the server, while orv2set (kNtpSetting) sets the watch from it, so
// each has its own ntp= text.
const ArgumentText kNtpReading = {
    "ntp=HOST[:PORT]",
    "also measure the PC's clock against the NTP server HOST (IPv6 in brackets, port 123 "
    "unless named) and show the watch against UTC, e.g. ntp=pool.ntp.org",
    nullptr};
const ArgumentText kNtpSetting = {
    "ntp=HOST[:PORT]",
    "set the watch to true time: the PC's time corrected by its offset from the NTP server "
    "HOST (IPv6 in brackets, port 123 unless named); nothing is sent when it gives no "
    "usable time",
    nullptr};
const ArgumentText kReport = {
    "--report",
    "with log=FILE: print the watch's rate in FILE, stretch by stretch between its marks, and "
    "redraw FILE.svg, opening no port",
    nullptr};
const ArgumentText kIni = {
    "ini=FILE",
    "read the HEQ parameters from FILE instead of ORV2PARAM.INI (or ORV1PARAM.INI, "
    "TAMB5PARAM.INI) in the current folder",
    nullptr};
const ArgumentText kTzoff = {
    "tzoff=MINUTES",
    "the UTC offset to send, -1440..1440 minutes (sent in quarter hours); without it the "
    "offset comes from the PC's zone",
    nullptr};
const ArgumentText kTz = {
    "tz=ROW",
    "the watch zone row to send, up to 255 (-1 sends 0xFF, below -1 none); without it the "
    "row that matches the PC's zone",
    nullptr};
const ArgumentText kDst = {
    "dst=MODE",
    "the daylight-saving state to send: 0 off, 1 on, another number none; empty or text: "
    "from the PC's zone",
    nullptr};
const ArgumentText kTempoff = {
    "tempoff=N", "set the watch's temperature offset to N, -32768..32767, instead of its time",
    nullptr};

// A program's exit statuses as the help lists them (sync/exit_status.h), under
// a heading of their own when the program has two lists (nullptr: none).
struct StatusList {
  const char* heading;
  const ExitStatusRow* rows;
  size_t count;
};

// N comes from the array's own length, so a list's count always matches its table.
template <size_t N>
constexpr StatusList Statuses(const ExitStatusRow (&rows)[N], const char* heading = nullptr) {
  return {heading, rows, N};
}

struct ProgramText {
  const char* linuxName;
  const char* windowsName;
  const char* summary;               // what the program does, one paragraph
  // orv2set fills all eight slots, its null last. The range loops also stop at the array's end, so
  // a ninth argument needs a larger array.
  const ArgumentText* arguments[8];  // up to the first null
  // A program with one list leaves the second value-initialised, its rows null, and StatusLines
  // stops there.
  StatusList statuses[2];            // up to the first without rows
};

// The order must follow ProgramId (kGet, kSet, kParam, kDump), because TextOf indexes this array
// by the enum's value.
const ProgramText kPrograms[] = {
    {"orv2get",
     "ORV2GET.exe",
     "Measure how far the watch's clock is from the PC's, over the access point\n"
     "with the watch in sync mode, and show the watch's information blocks.\n",
     {&kPort, &kLogReading, &kNtpReading, &kReport, nullptr},
     {Statuses(kGetExitStatuses), Statuses(kReportExitStatuses, "With --report:")}},
    {"orv2set",
     "ORV2SET.exe",
     "Set the watch's time, zone and daylight-saving state from the PC's, over\n"
     "the access point with the watch in sync mode; with tempoff= set the\n"
     "watch's temperature offset instead.\n",
     {&kPort, &kLogClockSet, &kNtpSetting, &kTzoff, &kTz, &kDst, &kTempoff, nullptr},
     {Statuses(kSetExitStatuses), Statuses(kTempoffExitStatuses, "With tempoff=:")}},
    {"orv2param",
     "ORV2PARAM.exe",
     "Show the watch's HEQ parameters beside those of ORV2PARAM.INI (or\n"
     "ORV1PARAM.INI, TAMB5PARAM.INI) in the current folder, or of the file ini=\n"
     "names, and, on each yes, write them into the watch, store them in its\n"
     "flash memory and reset it. A file without its [heq_info] section or any of\n"
     "the eight keys is refused, nothing sent.\n",
     {&kPort, &kLogParameters, &kIni, nullptr},
     {Statuses(kParamExitStatuses)}},
    {"orv2dump",
     "ORV2DUMP.exe",
     "Print the watch's configuration memory as hexadecimal lines, over the\n"
     "access point with the watch in sync mode.\n",
     {&kPort, nullptr},
     {Statuses(kDumpExitStatuses)}},
};

const ProgramText& TextOf(ProgramId program) { return kPrograms[static_cast<int>(program)]; }

// Every Linux/Windows choice in this file goes through this call, and that includes the program
// names.
bool OnWindows() { return RunningSystem() == SystemKind::kWindows; }

const char* NameOf(const ProgramText& text) {
  return OnWindows() ? text.windowsName : text.linuxName;
}

}  // namespace

std::string ProgramName(ProgramId program) { return NameOf(TextOf(program)); }

namespace {

// "  name             description", the description starting at `nameColumn`
// and wrapped at word breaks into further lines under its start, none longer
// than `width`.
std::string ArgumentLines(const std::string& name, const std::string& description,
                          size_t nameColumn = kNameColumn, size_t width = kLineWidth) {
  std::string lines = "  " + name;
  // The name then stands alone on its line, and the description starts on the next one, indented
  // to nameColumn.
  if (lines.size() + 2 > nameColumn) lines += "\n" + std::string(nameColumn, ' ');
  // column counts only the current line, for example 17 for "  ntp=HOST[:PORT]", which then gets 2
  // spaces of padding, or 0 after a break.
  const size_t lineStart = lines.rfind('\n') == std::string::npos ? 0 : lines.rfind('\n') + 1;
  size_t column = lines.size() - lineStart;
  // This is never negative: without the break, the line holds at most nameColumn minus 2
  // characters.
  lines += std::string(nameColumn - column, ' ');
  column = nameColumn;
  size_t at = 0;
  while (at < description.size()) {
    size_t end = description.find(' ', at);
    if (end == std::string::npos) end = description.size();
    const std::string word = description.substr(at, end - at);
    // The first word after the column is always placed, however long it is. A later word wraps
    // when the space plus the word would pass width: from column 70, "serial" ends at 77 and
    // stays, while from column 75 it would end at 82 and wraps.
    if (column > nameColumn && column + 1 + word.size() > width) {
      lines += "\n" + std::string(nameColumn, ' ');
      column = nameColumn;
    } else if (column > nameColumn) {
      lines += ' ';
      ++column;
    }
    lines += word;
    column += word.size();
    // Skips the space. Two spaces in a row give an empty word, which still adds one space; an
    // empty description adds no words at all.
    at = end + 1;
  }
  return lines + "\n";
}

// "  -2     meaning" for each status of the program's lists.
std::string StatusLines(const ProgramText& text) {
  std::string lines;
  for (const StatusList& list : text.statuses) {
    if (list.rows == nullptr) break;
    if (list.heading != nullptr) lines += std::string(list.heading) + "\n";
    // The status goes through std::to_string, so a -2 prints as "-2" and its meaning starts at
    // column 9, wrapped at 76.
    for (size_t i = 0; i < list.count; ++i)
      lines += ArgumentLines(std::to_string(list.rows[i].status), list.rows[i].meaning,
                             kStatusColumn, kStatusLineWidth);
  }
  return lines;
}

// How the rate log is used over a week, with this system's program names.
std::string WeekOfRateLog() {
  // The names are looked up, not written in, so the example commands read orv2get or ORV2GET.exe
  // as this system names them.
  const std::string get = NameOf(TextOf(ProgramId::kGet));
  const std::string set = NameOf(TextOf(ProgramId::kSet));
  return "\nA week's use of the rate log:\n"
         "  " +
         get +
         " log=watch.csv\n"
         "      once a day, after an atomic sync of the PC's clock; from the second\n"
         "      reading on it also prints the watch's rate since the last mark\n"
         "  " +
         set +
         " log=watch.csv\n"
         "      when the watch is set: its mark starts a new stretch of readings\n"
         "  " +
         get +
         " --report log=watch.csv\n"
         "      at any time: the rate of each stretch so far, and the plot redrawn\n"
         "The plot of the readings is watch.csv.svg, beside the log.\n";
}

}  // namespace

std::string HelpText(ProgramId program) {
  const ProgramText& text = TextOf(program);
  std::string help = std::string("Usage: ") + NameOf(text) + " [ARGUMENT]...\n" + text.summary +
                     "\nArguments, in any order (names before '=' in any letter case):\n";
  for (const ArgumentText* argument : text.arguments) {
    if (argument == nullptr) break;
    // Windows gets its own text only where an argument gives one; otherwise both systems share the
    // description.
    const char* description =
        OnWindows() && argument->onWindows != nullptr ? argument->onWindows : argument->description;
    help += ArgumentLines(argument->name, description);
  }
  // The help and version switches are not in the argument table, so ArgumentValueNames never
  // returns them.
  help += ArgumentLines(OnWindows() ? "/?, -h, --help" : "-h, --help",
                        "show this help and exit, opening nothing");
  help += ArgumentLines("--version, -V", "show the version and exit");
  // Only orv2set refuses every unknown argument. The others name unknown arguments and go on,
  // refusing only near-misses of a listed name.
  help += program == ProgramId::kSet
              ? "Other arguments are refused (status -6, nothing sent): a mistyped name\n"
                "would otherwise set the watch without what it asked for. An empty\n"
                "argument is ignored.\n"
              : "Other arguments are named on standard error before the run and ignored;\n"
                "one that looks like a mistyped name above (a letter added, left out,\n"
                "replaced or swapped, as prot= for port=) is refused (status -6, nothing\n"
                "sent).\n";
  // orv2dump has no log= argument, so its help leaves out the rate-log example.
  if (program != ProgramId::kDump) help += WeekOfRateLog();
  help += "\nExit status:\n";
  help += StatusLines(text);
  // A POSIX shell sees an exit code modulo 256, which is why a negative status is explained here.
  if (!OnWindows()) help += "A shell shows a negative status N as 256+N (-1 as 255).\n";
  help += OnWindows()
              ? "Ctrl-C, Ctrl-Break or closing the console ends the run cleanly (sync mode\n"
                "ended, the access point reset) and exits with 0xC000013A.\n"
              : "SIGINT, SIGTERM, SIGHUP or a closed pipe ends the run cleanly (sync mode\n"
                "ended, the access point reset), then the program by that signal\n"
                "(a shell shows 130 for Ctrl-C).\n";
  help +=
      "Every failing status is preceded by a message on standard output and\n"
      "standard error that says what failed: a terminal shows it twice, so that\n"
      "a script sees it on either stream.\n";
  // ORV_DOC_DIR is joined by string-literal concatenation, so it has to be a literal. The default
  // above applies when the build defines none.
  help += OnWindows() ? "\nMore in README.txt, beside the programs.\n"
                      : "\nMore in " ORV_DOC_DIR "/README.md and the pages it links.\n";
  return help;
}

// Cuts each name just after its '=': "port=PATH" gives "port=", "ntp=HOST[:PORT]" gives "ntp=",
// and "--report", which has none, stays whole.
std::vector<std::string> ArgumentValueNames(ProgramId program) {
  std::vector<std::string> names;
  for (const ArgumentText* argument : TextOf(program).arguments) {
    if (argument == nullptr) break;
    const std::string name = argument->name;
    const size_t equals = name.find('=');
    names.push_back(equals == std::string::npos ? name : name.substr(0, equals + 1));
  }
  return names;
}

// Two lines: the name, the suite and ORV_VERSION, then the build date that BuildDate supplies.
std::string VersionText(ProgramId program) {
  return std::string(NameOf(TextOf(program))) + " (" + kSuiteName + ") " + ORV_VERSION +
         "\nBuilt " + BuildDate() + ".\n";
}

// Any request other than kVersion gets the help, so help needs no case of its own.
int AnswerProgramRequest(ProgramId program, ProgramRequest request) {
  const std::string text =
      request == ProgramRequest::kVersion ? VersionText(program) : HelpText(program);
  // Passed through "%s" so that a '%' in the text is never read as a format directive.
  PrintResult("%s", text.c_str());
  return kRequestAnswered;
}
