#!/usr/bin/env python3
"""Fails when a product source breaks the shape of the code.

Four rules:
- Layers, bottom to top: platform < link < sync < zones = rate = ntp < tools. A
  file may include from its own layer or any layer below it. Includes are the
  quoted form "folder/file.h" relative to the repository root.
- The core folders (every layer above platform/) ask the operating-system seam
  in their own terms: they name no Windows call (the registry, the
  private-profile readers, locale item numbers, code-page conversion, the
  Windows version, the Windows zone record). Comments are not looked at.
- Only the Windows side of the seam, platform/win32/, includes a Windows-only
  system header; tests/e2e/windows_programs/ and bench/win/ are Windows programs themselves.
- Below tools/, nothing prints: a failing function says why in its last
  parameter and the caller decides where the message goes. A printing call
  (the message classes of platform/portable/output.h, the console writes of
  platform/os.h, the C library's and iostream's writes to the standard
  streams) stands only in the console seam itself and in the files
  PRINTING_ALLOWED names, each with its reason.
tests/, sim/ and bench/ are not layers; only the Windows header rule looks at them.

Usage: check_layers.py [REPOSITORY_ROOT]   (default: this script's parent)
Prints each offence as path:line and exits 1 when there is one.
"""
import os
import re
import sys

RANKS = {"platform": 0, "link": 1, "sync": 2, "zones": 3, "rate": 3, "ntp": 3, "tools": 4}
CORE_LAYERS = sorted(layer for layer, rank in RANKS.items() if rank > 0)
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
WINDOWS_CALL = re.compile(
    r"\b(OsReg\w*|OS_HKEY_\w+|OS_REG_\w+|OS_ERROR_\w+|\w*PrivateProfile\w*|OS_LOCALE_\w+|LOCALE_\w+"
    r"|\w*GetLocaleInfo\w*|OsGetVersion|OsGetTimeZoneInformation|OsTimeZoneInformation"
    r"|OS_TIME_ZONE_ID_\w+|OsAnsiToWide|OsWideToAnsi|OsGetCurrentDirectoryA)\b")
WINDOWS_HEADERS = {
    "windows.h", "winbase.h", "winreg.h", "winnls.h", "winsock.h", "winsock2.h", "ws2tcpip.h",
    "ws2def.h", "mswsock.h", "iphlpapi.h", "setupapi.h", "devguid.h", "cfgmgr32.h", "mmsystem.h",
    "timeapi.h", "initguid.h", "objbase.h", "shlobj.h", "tchar.h", "conio.h", "io.h", "direct.h",
}
# Every layer below tools/ is held to the printing rule.
PRINTING_LAYERS = sorted(layer for layer, rank in RANKS.items() if rank < RANKS["tools"])
# The console seam: the message classes and the streams they write to.
CONSOLE_SEAM = ("platform/portable/output.h", "platform/portable/output.cpp", "platform/stdio/",
                "platform/posix/console.cpp", "platform/win32/console.cpp")
# The places below tools/ where the system's own design has a lower layer print.
PRINTING_ALLOWED = {
    "sync/frame.cpp": "the run frame every tool shares says its own steps and failures",
    "sync/requests.cpp": "the request catalogue prints the information blocks' lines, the same"
                         " for the two tools that read them",
    "sync/time_samples.cpp": "the sampling pass prints a progress dot for each sample it keeps",
}
# A call of a printing function (a declaration, "void Name(", is none), or a
# standard stream named at all.
PRINTING_CALL = re.compile(
    r"(?<!void )\b(Print(?:Banner|Failure|Cue|Result|Refusal|Note)|OsWriteStdout|OsWriteStderr"
    r"|v?printf|puts|putchar|perror)\s*\(")
PRINTING_STREAM = re.compile(
    r"\b(stdout|stderr|cout|cerr|clog|wcout|wcerr)\b|\bwrite\s*\(\s*(STDOUT_FILENO|STDERR_FILENO)")
WINDOWS_PROGRAM_FOLDERS = ("platform/win32/", "tests/e2e/windows_programs/", "bench/win/")
SKIPPED_FOLDERS = {".git", "build", "dist"}
COMMENT = re.compile(r"//.*?$|/\*.*?\*/", re.DOTALL | re.MULTILINE)
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"')


def sources(root, folder):
    for directory, subfolders, names in os.walk(os.path.join(root, folder)):
        subfolders[:] = sorted(name for name in subfolders if name not in SKIPPED_FOLDERS)
        for name in sorted(names):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.join(directory, name)


def read_lines(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        return source.read().splitlines()


def upward_includes(root):
    for layer, rank in sorted(RANKS.items()):
        for path in sources(root, layer):
            for number, line in enumerate(read_lines(path), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                target_layer = target.split("/", 1)[0] if "/" in target else None
                if target_layer not in RANKS:
                    yield path, number, '#include "%s" is not in a layer' % target
                elif RANKS[target_layer] > rank:
                    yield path, number, '#include "%s" points up from %s to %s' % (
                        target, layer, target_layer)


def code_without_comments(text):
    # Blank out comments and string literals but keep the line breaks, so that
    # line numbers stay true.
    blank = lambda match: re.sub(r"[^\n]", " ", match.group(0))
    return COMMENT.sub(blank, STRING.sub(blank, text))


def windows_calls_in_core(root):
    for layer in CORE_LAYERS:
        for path in sources(root, layer):
            with open(path, encoding="utf-8", errors="replace") as source:
                code = code_without_comments(source.read())
            for number, line in enumerate(code.splitlines(), 1):
                for match in WINDOWS_CALL.finditer(line):
                    yield path, number, "names the Windows call %s in the core (%s/)" % (
                        match.group(1), layer)


def printing_below_tools(root):
    for layer in PRINTING_LAYERS:
        for path in sources(root, layer):
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            if relative.startswith(CONSOLE_SEAM) or relative in PRINTING_ALLOWED:
                continue
            with open(path, encoding="utf-8", errors="replace") as source:
                code = code_without_comments(source.read())
            for number, line in enumerate(code.splitlines(), 1):
                for match in list(PRINTING_CALL.finditer(line)) + list(PRINTING_STREAM.finditer(line)):
                    yield path, number, "prints (%s) below tools/: return the reason in why" % (
                        match.group(1) or match.group(2))


def windows_headers_outside_win32(root):
    for path in sources(root, ""):
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        if relative.startswith(WINDOWS_PROGRAM_FOLDERS):
            continue
        for number, line in enumerate(read_lines(path), 1):
            match = SYSTEM_INCLUDE.match(line)
            if match and match.group(1).lower() in WINDOWS_HEADERS:
                yield path, number, "includes the Windows-only header <%s> outside platform/win32/" % (
                    match.group(1))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    offences = 0
    for check in (upward_includes, windows_calls_in_core, printing_below_tools,
                  windows_headers_outside_win32):
        for path, number, why in check(root):
            print("%s:%d: %s" % (os.path.relpath(path, root), number, why))
            offences += 1
    if offences:
        print("%d offence(s) against the layer order platform < link < sync < zones = rate = ntp < tools,"
              " the printing rule and the seam" % offences)
        return 1
    print("Includes follow the layer order platform < link < sync < zones = rate = ntp < tools;"
          " the core names no Windows call; nothing below tools/ prints outside the console seam"
          " and the named places; only platform/win32/ includes Windows headers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
