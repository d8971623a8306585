#!/usr/bin/env python3
"""scripts/check_layers.py on small trees: each rule catches its offence and
lets the sound form through (comments, strings, the Windows programs)."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check_layers.py")

# (file, its text, the words an offence line must carry, or None when sound)
CASES = [
    ("link/up.cpp", '#include "tools/help.h"\n', "points up from link to tools"),
    ("tools/down.cpp", '#include "link/sync.h"\n', None),
    ("sync/outside.cpp", '#include "sim/x.h"\n', "is not in a layer"),
    ("zones/walk.cpp", "long s = OsRegOpenKeyExA(k, \"x\", &r);\n", "OsRegOpenKeyExA"),
    ("tools/ini.cpp", "OsGetPrivateProfileIntA(a, b, 0, p);\n", "OsGetPrivateProfileIntA"),
    ("sync/month.cpp", "int item = OS_LOCALE_SMONTHNAME1 + n;\n", "OS_LOCALE_SMONTHNAME1"),
    ("zones/names.cpp", "OsWideToAnsi(w, a, 10);\n", "OsWideToAnsi"),
    ("zones/said.cpp", "// the Windows side calls RegOpenKeyExA and GetLocaleInfoA\n"
                       "/* OsRegCloseKey */ const char* s = \"OsGetVersion\";\n", None),
    ("platform/win32/registry.cpp", "#include <windows.h>\nOsRegOpenKeyExA(k, s, &r);\n", None),
    ("platform/posix/sock.cpp", "#include <winsock2.h>\n", "Windows-only header <winsock2.h>"),
    ("tools/main.cpp", "#include <Windows.h>\n", "Windows-only header <Windows.h>"),
    ("tests/e2e/windows_programs/probe.cpp", "#include <windows.h>\n", None),
    ("tests/unit/probe.cpp", "#include <windows.h>\n", "Windows-only header"),
    # Below tools/ nothing prints; the reason goes up in `why`.
    ("link/port_choice.cpp", 'PrintNote("using %s\\n", path.c_str());\n', "prints (PrintNote)"),
    ("ntp/session.cpp", 'std::fprintf(stderr, "no reply\\n");\n', "prints (stderr)"),
    ("rate/log.cpp", "std::cerr << why;\n", "prints (cerr)"),
    ("zones/list.cpp", 'puts("zones");\n', "prints (puts)"),
    ("platform/posix/serial.cpp", 'write(STDERR_FILENO, "x", 1);\n', "prints (STDERR_FILENO)"),
    ("sync/samples_table.cpp", 'PrintCue(".");\n', "prints (PrintCue)"),
    ("tools/accuracy_reader.cpp", 'PrintResult("diff\\n");\n', None),
    ("link/said.cpp", '// PrintNote would print here\nstd::string s = "printf(x)";\n'
                      "int n = std::snprintf(b, 8, \"%d\", 1);\n", None),
    ("platform/os.h", "void OsWriteStderr(const char* text, size_t length);\n", None),
    ("platform/portable/output.cpp", "void PrintCue(const char* f, ...) { OsWriteStderr(f, 1); }\n",
     None),
    ("platform/stdio/console.cpp", "fwrite(text, 1, length, stdout);\n", None),
    ("sync/frame.cpp", 'PrintFailure("Error finding access point!\\n");\n', None),
]


def run_on(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files:
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as source:
                source.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True,
                              timeout=60)
        return done.returncode, done.stdout


class CheckLayersTest(unittest.TestCase):
    def test_each_case_alone(self):
        for name, text, offence in CASES:
            with self.subTest(name=name):
                status, output = run_on([(name, text)])
                if offence is None:
                    self.assertEqual(status, 0, output)
                else:
                    self.assertEqual(status, 1, output)
                    self.assertIn("%s:" % name, output)
                    self.assertIn(offence, output)

    def test_offences_keep_their_line_numbers(self):
        status, output = run_on([("zones/late.cpp", "/* one\n two */\nint a;\nOsGetVersion();\n")])
        self.assertEqual(status, 1)
        self.assertIn("zones/late.cpp:4:", output)


if __name__ == "__main__":
    unittest.main()
