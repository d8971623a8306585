#!/usr/bin/env bash
# The demo command: installs what it needs when missing (Debian packages),
# builds what it runs (the four Windows programs in build/win; the native
# programs, the simulator and the Wine shim without sanitizers or tests in
# build/demo), starts the simulated access point and watch, registers it in a
# Wine prefix as the access point's serial port, and runs the programs under
# Wine and natively against it, showing what they print. The test command
# (scripts/test.sh) builds the rest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

orv_install_packages "${ORV_DEMO_PACKAGES[@]}"
orv_build_windows_programs
orv_build_demo
orv_step "Demo"
ORV_NATIVE_BUILD_DIR="$ORV_DEMO_BUILD_DIR" exec python3 "$ORV_ROOT/scripts/demo.py"
