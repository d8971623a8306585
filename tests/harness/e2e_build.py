"""The build a test file of tests/e2e/both/ runs: CTest registers each such file twice, as
e2e.<name> with ORV_E2E_BUILD=wine (the .exe files under Wine, wine_e2e.py) and as
native-e2e.<name> with ORV_E2E_BUILD=native (the native programs, native_e2e.py).

  TestCase          WineTestCase or NativeTestCase, with run_tool()
  run_tool(name, args=(), sim=None, **kwargs) -> Result
      name: the native name ("orv2get", "ntpprobe"); under Wine the .exe of that name
      ("ORV2GET.exe", "ntpprobe.exe"). An argument PORT stands for the simulator's port:
      "port=<its pseudo-terminal>" natively, left out under Wine (where the programs find
      the simulator's COM port themselves). kwargs go to run_exe or run_program.
  only_on(build, why)   a decorator: the test or class runs on that build alone
  run_dir()             the test file's run folder of this build
  next_name(stem, suffix="")   a new file name in it
  main()
"""

import os
import unittest

from e2e_run import HarnessError

WINE = "wine"
NATIVE = "native"
BUILD = os.environ.get("ORV_E2E_BUILD", "")
if BUILD not in (WINE, NATIVE):
    raise HarnessError("ORV_E2E_BUILD=%r: a test of tests/e2e/both/ runs with ORV_E2E_BUILD=wine "
                       "or native (ctest sets it: e2e.<name> and native-e2e.<name>)" % BUILD)

PORT = object()  # the simulator's port among a program's arguments

# The programs' names in the Windows build where they differ from the native ones.
WINDOWS_NAMES = {"orv2get": "ORV2GET", "orv2set": "ORV2SET", "orv2param": "ORV2PARAM",
                 "orv2dump": "ORV2DUMP"}

if BUILD == WINE:
    import wine_e2e as _front
    from e2e_run import next_name as _next_name

    class _BuildCase(_front.WineTestCase):
        def run_tool(self, name, args=(), sim=None, **kwargs):
            del sim  # the simulator holds the prefix's COM port, which the programs find
            return self.run_exe(WINDOWS_NAMES.get(name, name) + ".exe",
                                [a for a in args if a is not PORT], **kwargs)
else:
    import native_e2e as _front
    from native_e2e import next_name as _next_name

    class _BuildCase(_front.NativeTestCase):
        def run_tool(self, name, args=(), sim=None, **kwargs):
            return self.run_program(name, [("port=" + sim.link) if a is PORT else a
                                           for a in args], **kwargs)


class TestCase(_BuildCase):
    """The base class of the tests of tests/e2e/both/."""


def only_on(build, why):
    return unittest.skipUnless(BUILD == build, "%s build only: %s" % (build, why))


def run_dir():
    return _front.run_dir()


def next_name(stem, suffix=""):
    return _next_name(stem, suffix)


def main():
    _front.main()
