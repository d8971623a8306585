#!/usr/bin/env bash
# The demo command: installs what is missing (Debian packages), builds both
# trees, starts the simulated access point and watch, registers it in a Wine
# prefix as the access point's serial port, and runs the programs under Wine
# against it, showing what they print.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

orv_setup
orv_step "Demo"
exec python3 "$ORV_ROOT/scripts/demo.py"
