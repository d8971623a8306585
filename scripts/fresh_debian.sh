#!/usr/bin/env bash
# Shows that a fresh Debian builds and tests the suite from a clone: makes a
# minimal Debian root (mmdebstrap --variant=minbase) with the /etc/hosts a
# Debian installer writes (localhost and the machine's name; minbase has
# none), clones this repository into it, and there, as root in a chroot (/proc
# mounted, /dev bound recursively, which brings /dev/pts for the simulator's
# pseudo-terminals):
#   1. installs the packages docs/development.md names for the programs alone and builds the
#      programs alone, checking that configuring needs no GoogleTest and
#      prints no notice of the end-to-end tests;
#   2. runs the demo command (scripts/demo.sh), which installs what it needs;
#   3. runs the test command (scripts/test.sh), which installs the rest (about
#      40 minutes on two cores).
# Prints what each step installed and how long it took. Needs root, network
# access to the Debian mirror and the Debian package mmdebstrap.
#
# Usage: scripts/fresh_debian.sh [ROOT_DIR]   (default: build/fresh-debian)
# ORV_DEBIAN_SUITE (bookworm) and ORV_DEBIAN_MIRROR choose the Debian release;
# ORV_FRESH_TEST_COMMAND (scripts/test.sh) names the last step's command, run
# in the clone (e.g. a part of the tests).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TARGET=$(realpath -m "${1:-$ORV_ROOT/build/fresh-debian}")
SUITE="${ORV_DEBIAN_SUITE:-bookworm}"
MIRROR="${ORV_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
TEST_COMMAND="${ORV_FRESH_TEST_COMMAND:-scripts/test.sh}"
LINUX_PACKAGES=(build-essential cmake ninja-build pkgconf libicu-dev libserialport-dev)

if [ "$(id -u)" -ne 0 ]; then
  echo "This needs root (mmdebstrap, chroot, mount)." >&2
  exit 1
fi
if ! command -v mmdebstrap >/dev/null 2>&1; then
  echo "This needs mmdebstrap: apt-get install mmdebstrap" >&2
  exit 1
fi

unmount_root() {
  # Lazily, so that a process still holding a pseudo-terminal cannot keep the
  # host's /dev bound under a folder about to be removed.
  if mountpoint -q "$TARGET/dev"; then umount -R -l "$TARGET/dev"; fi
  if mountpoint -q "$TARGET/proc"; then umount -l "$TARGET/proc"; fi
}

if [ -e "$TARGET" ]; then
  unmount_root
  mounts=$(findmnt -rn -o TARGET)
  if grep -q "^$TARGET/" <<<"$mounts"; then
    echo "Something is still mounted under $TARGET; not removing it." >&2
    exit 1
  fi
  rm -rf --one-file-system "$TARGET"
fi
mkdir -p "$(dirname "$TARGET")"

elapsed() {
  echo "$(( $(date +%s) - $1 )) s"
}

orv_step "Minimal Debian root ($SUITE, minbase) in $TARGET"
start=$(date +%s)
mmdebstrap --variant=minbase --quiet "$SUITE" "$TARGET" "$MIRROR"
echo "Made in $(elapsed "$start"), $(du -sh --one-file-system "$TARGET" | cut -f1)"
# The hosts file a Debian installer writes: the tests reach their servers on
# this machine by the name localhost too.
host_name=$(cat "$TARGET/etc/hostname" 2>/dev/null || hostname)
cat > "$TARGET/etc/hosts" <<HOSTS
127.0.0.1	localhost
127.0.1.1	$host_name

# The following lines are desirable for IPv6 capable hosts
::1     localhost ip6-localhost ip6-loopback
ff02::1 ip6-allnodes
ff02::2 ip6-allrouters
HOSTS

orv_step "A fresh clone of $ORV_ROOT in /root/orv2"
git clone --quiet "$ORV_ROOT" "$TARGET/root/orv2"
git -C "$TARGET/root/orv2" log -1 --format='%h %s'
cp /etc/resolv.conf "$TARGET/etc/resolv.conf"

trap unmount_root EXIT
mount -t proc proc "$TARGET/proc"
mount --rbind /dev "$TARGET/dev"
mount --make-rslave "$TARGET/dev"

in_root() {
  chroot "$TARGET" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" </dev/null
}

installed_packages() {
  in_root dpkg-query -W -f='${Package}\n' | sort
}

installed_packages > "$TARGET/root/packages-minbase.txt"

orv_step "The programs alone, as docs/development.md builds them"
start=$(date +%s)
in_root bash -euc '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "$@"
  cd /root/orv2
  cmake -S . -B build/linux -G Ninja -DORV_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release \
    | tee /root/configure.txt
  if grep -q -i -E "gtest|end-to-end" /root/configure.txt; then
    echo "Configuring the programs alone mentions the tests." >&2
    exit 1
  fi
  cmake --build build/linux --target orv2get orv2set orv2param orv2dump orv2link
  ls -l build/linux/orv2get build/linux/orv2set build/linux/orv2param build/linux/orv2dump \
    build/linux/liborv2link.so*
' fresh-debian "${LINUX_PACKAGES[@]}"
echo "Programs built in $(elapsed "$start")"
installed_packages > "$TARGET/root/packages-linux.txt"
if grep -q -x -E 'libgtest-dev|googletest' "$TARGET/root/packages-linux.txt"; then
  echo "The programs' build pulled in GoogleTest." >&2
  exit 1
fi

orv_step "The demo command (scripts/demo.sh)"
start=$(date +%s)
in_root bash -euc 'cd /root/orv2 && scripts/demo.sh'
demo_time=$(elapsed "$start")
installed_packages > "$TARGET/root/packages-demo.txt"

orv_step "The test command ($TEST_COMMAND)"
start=$(date +%s)
test_status=0
in_root bash -euc 'cd /root/orv2 && eval "$1"' fresh-debian "$TEST_COMMAND" || test_status=$?
test_time=$(elapsed "$start")
installed_packages > "$TARGET/root/packages-test.txt"

orv_step "Summary"
echo "Linux section: the packages ${LINUX_PACKAGES[*]}, $(comm -13 "$TARGET/root/packages-minbase.txt" \
  "$TARGET/root/packages-linux.txt" | wc -l) packages in all"
echo "Demo: $(comm -13 "$TARGET/root/packages-linux.txt" "$TARGET/root/packages-demo.txt" | wc -l)" \
  "packages more, in $demo_time (installing, the builds it runs and the demo)"
echo "Test command: $(comm -13 "$TARGET/root/packages-demo.txt" "$TARGET/root/packages-test.txt" | wc -l)" \
  "packages more, in $test_time, exit status $test_status"
echo "Root: $(du -sh --one-file-system "$TARGET" | cut -f1) in $TARGET"
exit "$test_status"
