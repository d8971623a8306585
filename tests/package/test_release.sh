#!/usr/bin/env bash
# Tests the releases scripts/package.sh wrote, as a user uses them:
# - the zip holds exactly its files, and each .exe exports the operations;
# - the .deb installs with apt-get (dependencies resolved) into a throwaway
#   minimal Debian root, never into this machine's /usr: `orv2get --version`
#   and the man pages work, the docs are the user's pages alone, a C and a C++
#   client build with pkg-config and with find_package(orv2link), the clients
#   and the installed programs talk to the installed simulator through port=,
#   and `dpkg -r` leaves none of the package's files;
# - a second build of the same sources, in another folder and without the
#   compiler cache, gives a package of the same contents.
# Needs root, mmdebstrap and the Debian mirror.
# Usage: tests/package/test_release.sh   (ORV_DIST_DIR, ORV_PACKAGE_BUILD_DIR as
# for scripts/package.sh)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

BUILD="${ORV_PACKAGE_BUILD_DIR:-$ORV_ROOT/build/package}"
DIST="${ORV_DIST_DIR:-$ORV_ROOT/dist}"
SUITE="${ORV_DEBIAN_SUITE:-bookworm}"
MIRROR="${ORV_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
VERSION=$(cat "$BUILD/linux/orv2-version.txt")
DEB="$DIST/orv2-tools_${VERSION}_$(dpkg --print-architecture).deb"
ZIP="$DIST/orv2-tools-${VERSION}-windows-x64.zip"
TARGET="$BUILD/test-root"

orv_step "The Windows zip"
PYTHONPATH="$ORV_ROOT/tests/harness" python3 "$ORV_ROOT/tests/package/check_zip.py" "$ZIP" "$ORV_ROOT/link/rux.h"

unmount_root() {
  if mountpoint -q "$TARGET/dev"; then umount -R -l "$TARGET/dev"; fi
  if mountpoint -q "$TARGET/proc"; then umount -l "$TARGET/proc"; fi
}
remove_root() {
  unmount_root
  local mounts
  mounts=$(findmnt -rn -o TARGET)
  if grep -q "^$TARGET/" <<<"$mounts"; then
    echo "Something is still mounted under $TARGET; not removing it." >&2
    return 1
  fi
  rm -rf --one-file-system "$TARGET"
}

orv_step "The Debian package in a minimal Debian root ($TARGET)"
remove_root
trap remove_root EXIT
mmdebstrap --variant=minbase --quiet --include=man-db,build-essential,cmake,pkgconf \
  "$SUITE" "$TARGET" "$MIRROR"
cp /etc/resolv.conf "$TARGET/etc/resolv.conf"
mount -t proc proc "$TARGET/proc"
mount --rbind /dev "$TARGET/dev"
mount --make-rslave "$TARGET/dev"

# What the root gets from here: the package and the clients' sources.
mkdir -p "$TARGET/root/release"
cp "$DEB" "$TARGET/root/release/"
cp "$ORV_ROOT/tests/e2e/native/c_client.c" "$ORV_ROOT/tests/package/cpp_client.cpp" \
   "$ORV_ROOT/tests/package/CMakeLists.txt" "$TARGET/root/release/"
cp "$ORV_ROOT/tests/package/in_root.sh" "$TARGET/root/release/"

chroot "$TARGET" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash /root/release/in_root.sh "$(basename "$DEB")" </dev/null

orv_step "A second build of the same sources gives the same package"
AGAIN="$BUILD/again"
rm -rf "$AGAIN"
mkdir -p "$AGAIN"
if ! CCACHE_DISABLE=1 ORV_PACKAGE_ONLY=deb ORV_PACKAGE_BUILD_DIR="$AGAIN" \
  ORV_DIST_DIR="$AGAIN/dist" "$ORV_ROOT/scripts/package.sh" </dev/null >"$AGAIN/package.log" 2>&1; then
  tail -n 40 "$AGAIN/package.log" >&2
  echo "The second build failed (log: $AGAIN/package.log)." >&2
  exit 1
fi
SECOND="$AGAIN/dist/$(basename "$DEB")"
# The control files and the files installed, with their names, modes,
# owners and times, as the two archives hold them.
for member in ctrl-tarfile fsys-tarfile; do
  if ! cmp -s <(dpkg-deb --$member "$DEB") <(dpkg-deb --$member "$SECOND"); then
    echo "The two builds' packages differ ($member): $DEB and $SECOND" >&2
    diff <(dpkg-deb --$member "$DEB" | tar -tv --full-time) \
         <(dpkg-deb --$member "$SECOND" | tar -tv --full-time) >&2 || true
    diff <(dpkg-deb -I "$DEB" md5sums) <(dpkg-deb -I "$SECOND" md5sums) >&2 || true
    exit 1
  fi
done
echo "the same contents: $(dpkg-deb --fsys-tarfile "$DEB" | tar -t | wc -l) entries"
rm -rf "$AGAIN"

orv_step "The releases pass"
