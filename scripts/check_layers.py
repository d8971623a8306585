#!/usr/bin/env python3
"""Fails when a product source breaks the shape of the code.

Three rules:
- Layers, bottom to top: platform < link < sync < zones = rate = ntp < tools. A
  file may include from its own layer or any layer below it. Includes are the
  quoted form "folder/file.h" relative to the repository root.
- The core folders (every layer above platform/) ask the operating-system seam
  in their own terms: they name no Windows call (the registry, the
  private-profile readers, locale item numbers, code-page conversion, the
  Windows version, the Windows zone record). Comments are not looked at.
- Only the Windows side of the seam, platform/win32/, includes a Windows-only
  system header; tests/e2e/windows_programs/ and bench/win/ are Windows programs themselves.
tests/, sim/ and bench/ are not layers; only the last rule looks at them.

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
    for check in (upward_includes, windows_calls_in_core, windows_headers_outside_win32):
        for path, number, why in check(root):
            print("%s:%d: %s" % (os.path.relpath(path, root), number, why))
            offences += 1
    if offences:
        print("%d offence(s) against the layer order platform < link < sync < zones = rate = ntp < tools"
              " and the seam" % offences)
        return 1
    print("Includes follow the layer order platform < link < sync < zones = rate = ntp < tools;"
          " the core names no Windows call; only platform/win32/ includes Windows headers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
