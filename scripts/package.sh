#!/usr/bin/env bash
# The release command: builds the programs without sanitizers in
# build/package (linux/ and win/) and writes into dist/
#   orv2-tools_VERSION_ARCH.deb            the Linux programs, the simulator
#                                          orv2sim, liborv2link.so.1 with its
#                                          development files, man pages, udev
#                                          rule, bash completion and the user's docs
#   orv2-tools-VERSION-windows-x64.zip     the four .exe files, README.txt, the
#                                          sample ORV2PARAM.INI, LICENSE.txt
# then checks the package with lintian (packaging/deb/lintian-overrides holds
# the reasons for what it leaves). VERSION is the project's version in
# CMakeLists.txt. ORV_PACKAGE_BUILD_DIR, ORV_PACKAGE_WIN_BUILD_DIR and
# ORV_DIST_DIR name other folders; ORV_PACKAGE_ONLY=deb makes the Debian
# package alone.
#
# Two builds of the same sources give the same package: SOURCE_DATE_EPOCH, as
# Debian's package builds set it, is the newest changelog entry's date unless
# given, and it is every date the release holds (the programs' "built", the
# man pages', the files' times).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD="${ORV_PACKAGE_BUILD_DIR:-$ORV_ROOT/build/package}"
# The Windows programs build without sanitizers anyway: the test command hands
# over its own Windows tree (build/win) here.
WIN_BUILD="${ORV_PACKAGE_WIN_BUILD_DIR:-$BUILD/win}"
DIST="${ORV_DIST_DIR:-$ORV_ROOT/dist}"
PROGRAMS=(orv2get orv2set orv2param orv2dump)
PACKAGING="$ORV_ROOT/packaging"

orv_install_packages "${ORV_PACKAGES[@]}" "${ORV_RELEASE_PACKAGES[@]}"

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$PACKAGING/deb/changelog" -STimestamp)}
export SOURCE_DATE_EPOCH

orv_step "Linux build (no sanitizers) in $BUILD/linux"
cmake -S "$ORV_ROOT" -B "$BUILD/linux" -G Ninja -DORV_SANITIZE=OFF -DORV_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr </dev/null
cmake --build "$BUILD/linux" --target "${PROGRAMS[@]}" orv2sim orv2link orv2windowshelp \
  orv2zonerows </dev/null
VERSION=$(cat "$BUILD/linux/orv2-version.txt")
ARCH=$(dpkg --print-architecture)
MULTIARCH=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

changelog_version=$(sed -n '1s/^orv2-tools (\([^)]*\)).*/\1/p' "$PACKAGING/deb/changelog")
if [ "$changelog_version" != "$VERSION" ]; then
  echo "packaging/deb/changelog starts with $changelog_version, the project is $VERSION:" \
       "add a changelog entry." >&2
  exit 1
fi

if [ "${ORV_PACKAGE_ONLY:-}" != deb ]; then
  orv_step "Windows build in $WIN_BUILD"
  cmake -S "$ORV_ROOT" -B "$WIN_BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ORV_ROOT/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release </dev/null
  cmake --build "$WIN_BUILD" --target ORV2GET ORV2SET ORV2PARAM ORV2DUMP </dev/null
fi

mkdir -p "$DIST"
DEB="$DIST/orv2-tools_${VERSION}_${ARCH}.deb"
ZIP="$DIST/orv2-tools-${VERSION}-windows-x64.zip"

orv_step "Debian package $DEB"
STAGE="$BUILD/deb-root"
rm -rf "$STAGE"
DESTDIR="$STAGE" cmake --install "$BUILD/linux" </dev/null
DOC="$STAGE/usr/share/doc/orv2-tools"
LIBDIR="$STAGE/usr/lib/$MULTIARCH"

# Stripped as Debian strips: symbols and notes a user does not need.
for file in "${PROGRAMS[@]/#/$STAGE/usr/bin/}" "$STAGE/usr/bin/orv2sim" \
  "$LIBDIR/liborv2link.so.$VERSION"; do
  strip --remove-section=.comment --remove-section=.note --strip-unneeded "$file"
done

# Man pages from the programs' own --help and --version, so the two never
# disagree; a help request opens nothing. Each page also carries its program's
# part of the README's "Reading the output", and orv2set's the watch's zone
# rows from the program's own tables (packaging/doc_sections.py).
MAN="$STAGE/usr/share/man/man1"
mkdir -p "$MAN"
declare -A WHATIS=(
  [orv2get]="measure how far the watch's clock is from the PC's"
  [orv2set]="set the watch's time, zone and daylight-saving state, or its temperature offset"
  [orv2param]="show and write the watch's HEQ parameters"
  [orv2dump]="print the watch's configuration memory"
)
# The extra sections are shared; SEE ALSO names the other pages, not the page itself.
for program in "${PROGRAMS[@]}"; do
  sed "/^\.BR $program (1),\$/d" "$PACKAGING/man.h2m" > "$BUILD/$program.h2m"
  python3 "$PACKAGING/doc_sections.py" h2m "$program" "$ORV_ROOT/README.md" \
    "$BUILD/linux/orv2zonerows" > "$BUILD/$program-sections.h2m"
  timeout 60 help2man --no-info --section=1 --name="${WHATIS[$program]}" \
    --include="$BUILD/$program.h2m" --include="$BUILD/$program-sections.h2m" \
    --output="$MAN/$program.1" "$BUILD/linux/$program"
done
timeout 60 help2man --no-info --section=1 \
  --name="simulate the watch's access point and the watch, to try the programs without them" \
  --include="$PACKAGING/orv2sim.h2m" --output="$MAN/orv2sim.1" "$BUILD/linux/orv2sim"
gzip -9n "$MAN"/*.1 "$STAGE/usr/share/man/man3/orv2link.3"

install -m 644 "$PACKAGING/deb/copyright" "$DOC/copyright"
gzip -9n -c "$PACKAGING/deb/changelog" > "$DOC/changelog.gz"
chmod 644 "$DOC/changelog.gz"

mkdir -p "$STAGE/DEBIAN"
install -m 755 "$PACKAGING/deb/postinst" "$PACKAGING/deb/postrm" "$STAGE/DEBIAN/"
install -m 644 "$PACKAGING/deb/triggers" "$STAGE/DEBIAN/triggers"
sed "s/@VERSION@/$VERSION/" "$PACKAGING/deb/shlibs.in" > "$STAGE/DEBIAN/shlibs"
mkdir -p "$STAGE/usr/share/lintian/overrides"
install -m 644 "$PACKAGING/deb/lintian-overrides" "$STAGE/usr/share/lintian/overrides/orv2-tools"

# The dependencies as Debian names them, from the libraries the files link.
SHLIBDEPS="$BUILD/shlibdeps"
rm -rf "$SHLIBDEPS" && mkdir -p "$SHLIBDEPS/debian"
: > "$SHLIBDEPS/debian/control"
depends=$(cd "$SHLIBDEPS" && dpkg-shlibdeps -O -l"$LIBDIR" \
  "${PROGRAMS[@]/#/$STAGE/usr/bin/}" "$STAGE/usr/bin/orv2sim" "$LIBDIR/liborv2link.so.$VERSION" \
  | sed -n 's/^shlibs:Depends=//p')

(cd "$STAGE" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$STAGE/DEBIAN/md5sums"
chmod 644 "$STAGE/DEBIAN/md5sums" "$STAGE/DEBIAN/shlibs"
installed_size=$(du -sk --exclude=DEBIAN "$STAGE" | cut -f1)
sed -e "s/@VERSION@/$VERSION/" -e "s/@ARCH@/$ARCH/" -e "s/@INSTALLED_SIZE@/$installed_size/" \
    -e "s/@DEPENDS@/$depends/" "$PACKAGING/deb/control.in" > "$STAGE/DEBIAN/control"
find "$STAGE" -type d -exec chmod 755 {} +
# Every file of the package dated as the release, whenever it was built.
find "$STAGE" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
rm -f "$DEB"
dpkg-deb --root-owner-group -Zxz --build "$STAGE" "$DEB"

# Errors fail the release; each warning left is either overridden with its
# reason (packaging/deb/lintian-overrides) or shown here to be mended.
orv_step "lintian"
lintian --fail-on error --info "$DEB"

if [ "${ORV_PACKAGE_ONLY:-}" = deb ]; then
  orv_step "Written"
  ls -l "$DEB"
  exit 0
fi

orv_step "Windows zip $ZIP"
ZIP_NAME="orv2-tools-${VERSION}-windows-x64"
ZIP_STAGE="$BUILD/zip/$ZIP_NAME"
rm -rf "$BUILD/zip" && mkdir -p "$ZIP_STAGE"
for program in ORV2GET ORV2SET ORV2PARAM ORV2DUMP; do
  cp "$WIN_BUILD/$program.exe" "$ZIP_STAGE/"
done
# Its lists of arguments and exit statuses come from the Windows programs' help
# texts, as the man pages come from the native programs'.
python3 "$PACKAGING/windows_readme.py" "$PACKAGING/README-windows.txt" \
  "$BUILD/linux/orv2windowshelp" "$VERSION" "$ORV_ROOT/README.md" "$BUILD/linux/orv2zonerows" \
  | sed -e 's/$/\r/' > "$ZIP_STAGE/README.txt"
sed -e 's/\r$//' -e 's/$/\r/' "$ORV_ROOT/docs/sample/ORV2PARAM.INI" > "$ZIP_STAGE/ORV2PARAM.INI"
sed -e 's/$/\r/' "$ORV_ROOT/LICENSE" > "$ZIP_STAGE/LICENSE.txt"
rm -f "$ZIP"
(cd "$BUILD/zip" && python3 -m zipfile -c "$ZIP" "$ZIP_NAME")

orv_step "Written"
ls -l "$DEB" "$ZIP"
