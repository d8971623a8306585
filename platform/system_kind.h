// Which kind of system the program runs on, for the texts that name what a
// user types there: the programs' file names, a serial port's name, the help
// options.
#pragma once

enum class SystemKind { kWindows, kLinux };

SystemKind RunningSystem();
