# Set-up shared by the project's commands (scripts/test.sh, scripts/demo.sh):
# the Debian packages, then the Windows build and the native build.
# Source it from bash; it only defines variables and functions.
#
# Build directories: build/win, build/native, build/fuzz and build/demo beside
# this folder, unless ORV_WIN_BUILD_DIR / ORV_NATIVE_BUILD_DIR /
# ORV_FUZZ_BUILD_DIR / ORV_DEMO_BUILD_DIR name others.

ORV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ORV_WIN_BUILD_DIR="${ORV_WIN_BUILD_DIR:-$ORV_ROOT/build/win}"
export ORV_NATIVE_BUILD_DIR="${ORV_NATIVE_BUILD_DIR:-$ORV_ROOT/build/native}"
export ORV_FUZZ_BUILD_DIR="${ORV_FUZZ_BUILD_DIR:-$ORV_ROOT/build/fuzz}"
export ORV_DEMO_BUILD_DIR="${ORV_DEMO_BUILD_DIR:-$ORV_ROOT/build/demo}"

ORV_PACKAGES=(build-essential cmake ninja-build libgtest-dev libgmock-dev libicu-dev libserialport-dev pkgconf
  g++-mingw-w64-x86-64 wine wine64 python3 clang libclang-rt-14-dev faketime help2man clang-format-14
  libcap2 libgnutls30 libnettle8 libseccomp2)
# help2man makes the man pages the tests check (packaging.man_pages);
# clang-format-14 is the formatter the check 'format' pins. The last four are
# the libraries of chronyd, the real NTP server the client's tests talk to
# (orv_unpack_chronyd).
# What the release command (scripts/package.sh) and its test need beside them.
ORV_RELEASE_PACKAGES=(dpkg-dev lintian mmdebstrap)
# What the demo needs: the compilers of both builds, the libraries of the native
# programs, Wine and python3 (no GoogleTest, clang, faketime or chronyd).
ORV_DEMO_PACKAGES=(build-essential cmake ninja-build pkgconf libicu-dev libserialport-dev
  g++-mingw-w64-x86-64 wine wine64 python3)

orv_step() {
  printf '\n==> %s\n' "$*"
}

# Installs the packages that are missing (apt-get update once, only then):
# those named, else ORV_PACKAGES.
orv_install_packages() {
  local wanted=("$@") missing=() package
  [ ${#wanted[@]} -gt 0 ] || wanted=("${ORV_PACKAGES[@]}")
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "This needs a Debian machine (dpkg and apt-get)." >&2
    return 1
  fi
  for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    orv_step "Debian packages: all present"
    return 0
  fi
  orv_step "Installing Debian packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo=(sudo -n)
    else
      echo "Missing packages and not root: run as root, or install them: ${missing[*]}" >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q </dev/null
  "${sudo[@]}" apt-get install -y -q --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
    "${missing[@]}" </dev/null
}

# The four programs and the Windows test programs, cross-built with MinGW-w64.
orv_build_windows() {
  orv_step "Windows build (MinGW-w64) in $ORV_WIN_BUILD_DIR"
  cmake -S "$ORV_ROOT" -B "$ORV_WIN_BUILD_DIR" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ORV_ROOT/cmake/mingw-w64-x86_64.cmake" -DORV_WERROR=ON </dev/null
  cmake --build "$ORV_WIN_BUILD_DIR" </dev/null
}

# The four Windows programs alone (the demo runs them; orv_build_windows
# builds the rest of the same tree).
orv_build_windows_programs() {
  orv_step "Windows programs (MinGW-w64) in $ORV_WIN_BUILD_DIR"
  cmake -S "$ORV_ROOT" -B "$ORV_WIN_BUILD_DIR" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ORV_ROOT/cmake/mingw-w64-x86_64.cmake" </dev/null
  cmake --build "$ORV_WIN_BUILD_DIR" --target ORV2GET ORV2SET ORV2PARAM ORV2DUMP </dev/null
}

# What the demo runs natively, without the sanitizers and the tests: the four
# programs, the simulator and the Wine shim.
orv_build_demo() {
  orv_step "Native programs, simulator and Wine shim in $ORV_DEMO_BUILD_DIR"
  cmake -S "$ORV_ROOT" -B "$ORV_DEMO_BUILD_DIR" -G Ninja -DORV_SANITIZE=OFF -DORV_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=Release </dev/null
  cmake --build "$ORV_DEMO_BUILD_DIR" --target orv2get orv2set orv2param orv2dump orv2sim \
    orv_ptyshim </dev/null
}

# The programs, the unit tests (sanitizers on), the simulator, the Wine shim;
# registers the end-to-end tests against the Windows build, so build that first.
orv_build_native() {
  orv_step "Native build (AddressSanitizer and UBSan) in $ORV_NATIVE_BUILD_DIR"
  cmake -S "$ORV_ROOT" -B "$ORV_NATIVE_BUILD_DIR" -G Ninja -DORV_SANITIZE=ON -DORV_TESTS=ON \
    -DORV_WERROR=ON -DORV_WIN_BUILD_DIR="$ORV_WIN_BUILD_DIR" </dev/null
  cmake --build "$ORV_NATIVE_BUILD_DIR" </dev/null
}

# The fuzz targets of tests/fuzz (clang, libFuzzer, ASan and UBSan).
orv_build_fuzz() {
  orv_step "Fuzz build (clang, libFuzzer, AddressSanitizer and UBSan) in $ORV_FUZZ_BUILD_DIR"
  cmake -S "$ORV_ROOT" -B "$ORV_FUZZ_BUILD_DIR" -G Ninja -DORV_FUZZ=ON -DORV_WERROR=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang </dev/null
  cmake --build "$ORV_FUZZ_BUILD_DIR" </dev/null
}

# chronyd for the NTP client's tests, unpacked from Debian's chrony package into
# build/chrony rather than installed: installing chrony would also make it this
# machine's time service. Without it those tests skip with a note.
ORV_CHRONYD="$ORV_ROOT/build/chrony/usr/sbin/chronyd"
orv_unpack_chronyd() {
  [ -x "$ORV_CHRONYD" ] && return 0
  orv_step "chronyd for the NTP tests, from Debian's chrony package into $ORV_ROOT/build/chrony"
  local download
  download=$(mktemp -d)
  chmod 755 "$download"  # apt fetches as its own user where it can
  if ! (cd "$download" && apt-get download -q chrony </dev/null) && [ "$(id -u)" -eq 0 ]; then
    apt-get update -q </dev/null && (cd "$download" && apt-get download -q chrony </dev/null)
  fi
  local deb
  deb=$(find "$download" -name 'chrony_*.deb' | head -n 1)
  if [ -n "$deb" ]; then
    dpkg-deb -x "$deb" "$ORV_ROOT/build/chrony"
  else
    echo "Could not download the chrony package: the tests against chronyd will skip." >&2
  fi
  rm -rf "$download"
}

orv_setup() {
  orv_install_packages
  orv_build_windows
  orv_build_native
}
