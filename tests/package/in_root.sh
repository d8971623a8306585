#!/usr/bin/env bash
# Run by tests/package/test_release.sh inside the throwaway Debian root, in
# /root/release with the package and the clients' sources.
# Usage: in_root.sh PACKAGE_FILE
set -euo pipefail
cd /root/release
DEB=$1
export DEBIAN_FRONTEND=noninteractive
VERSION=$(dpkg-deb -f "$DEB" Version)
SIMS=()

step() { printf '\n--> %s\n' "$*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
stop_sims() {
  local pid
  for pid in "${SIMS[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_sims EXIT

# Starts the simulator on a pseudo-terminal linked at $1; waits until ready.
start_sim() {
  rm -f "$1" "$1.ready"
  orv2sim --pty-link "$1" --ready "$1.ready" --max-seconds 300 --log "$1.log" \
    </dev/null >"$1.out" 2>&1 &
  SIMS+=($!)
  local tries=0
  until [ -e "$1.ready" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 150 ] || fail "the simulator was not ready: $(cat "$1.out")"
    sleep 0.1
  done
}

# A run against the simulator, bounded.
bounded() {
  timeout 300 "$@"
}

step "apt-get install ./$DEB"
apt-get update -q
apt-get install -y -q --no-install-recommends "./$DEB"
dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}' > files.txt

step "orv2get --version, the man pages"
# Wide enough that no path the pages name is broken across lines.
export MANWIDTH=300
for program in orv2get orv2sim; do
  version_text=$($program --version)
  grep -q "^$program (ORV2 watch tools) $VERSION$" <<<"$version_text" ||
    fail "$program --version says: $version_text"
  echo "$version_text"
done
for program in orv2get orv2set orv2param orv2dump orv2sim; do
  grep -q "/usr/share/man/man1/$program.1.gz" files.txt || fail "no man page for $program"
  page=$(man -P cat "$program")
  # A page names the others under SEE ALSO, not itself, and files by their
  # installed paths; there is no place to report bugs to name.
  see_also=$(sed -n '/^SEE ALSO/,$p' <<<"$page")
  [ -n "$see_also" ] || fail "man $program has no SEE ALSO"
  ! grep -q "$program(1)" <<<"$see_also" || fail "man $program lists itself under SEE ALSO"
  ! grep -q -i 'report.* bugs' <<<"$page" || fail "man $program names no place for bugs"
  ! grep -q -E '(^|[^/a-z])docs/' <<<"$page" || fail "man $program names docs/ relative to nothing"
done
page=$(man -P cat orv2get)
grep -q 'port=' <<<"$page" || fail "man orv2get does not name port="
grep -q 'ntp=' <<<"$page" || fail "man orv2get does not name ntp="
grep -q '/usr/share/doc/orv2-tools/docs/ntp.md' <<<"$page" || fail "man orv2get does not name ntp.md"
echo "man orv2get: $(wc -l <<<"$page") lines"
for program in orv2get orv2set orv2param orv2dump; do
  grep -q '^READING THE OUTPUT' <<<"$(man -P cat "$program")" ||
    fail "man $program does not explain its output"
done
page=$(man -P cat orv2set)
grep -q 'WATCH ZONE ROWS' <<<"$page" || fail "man orv2set lists no zone rows"
grep -q -E '^ +20 +PARI +UTC\+01:00 +DST 1 +Romance Standard Time$' <<<"$page" ||
  fail "man orv2set does not list row 20 of table 2"
# The library's page describes each operation the header declares.
page=$(man -P cat 3 orv2link)
for operation in $(grep -o -E '(bool|void) RUX_[A-Za-z0-9_]+\(' /usr/include/orv2/rux.h | sed -E 's/^(bool|void) //; s/\($//'); do
  grep -q "$operation" <<<"$page" || fail "man 3 orv2link does not describe $operation"
done
echo "man 3 orv2link: $(wc -l <<<"$page") lines"

step "The documentation: the user's pages alone"
DOC=/usr/share/doc/orv2-tools
shipped=$(cd "$DOC" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
expected="ORV2PARAM.INI README.md changelog.gz copyright docs/ntp.md docs/rate.md docs/safety.md "
[ "$shipped" = "$expected" ] || fail "$DOC holds $shipped, not $expected"
# The README shows the installed programs, not a build tree's.
! grep -n 'build/' "$DOC/README.md" || fail "the installed README names programs in a build tree"
# Every link between the pages leads to a page that is there.
for page in "$DOC"/README.md "$DOC"/docs/*.md; do
  for link in $(grep -o -E '\]\([^)#: ]+' "$page" | sed 's/^](//'); do
    [ -e "$(dirname "$page")/$link" ] || fail "$page links $link, which is not installed"
  done
done
grep -q '^License: Expat' "$DOC/copyright" || fail "the copyright file names no Expat licence"
echo "$shipped"

step "bash completion"
# Each case: the words typed so far, the completions expected.
touch watch.csv
while IFS='|' read -r words expected; do
  program=${words%% *}
  function=_orv2_tools
  [ "$program" != orv2sim ] || function=_orv2sim
  got=$(bash -c 'source /usr/share/bash-completion/completions/$2
    COMP_WORDS=($1); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); $3; echo "${COMPREPLY[*]}"' \
    completion "$words" "$program" "$function")
  [ "$got" = "$expected" ] || fail "completing '$words' gave '$got', not '$expected'"
done <<'CASES'
orv2set t|tzoff= tz= tempoff=
orv2get t|
orv2dump p|port=
orv2dump l|
orv2param l|log=
orv2get log = watch.c|watch.csv
orv2get n|ntp=
orv2dump n|
orv2set ntp = pool|pool.ntp.org
orv2sim --off|--offset-ms --offset-hours
orv2sim --no|--no-sync --no-sample --no-readback
orv2sim --log watch.c|watch.csv
orv2sim --write-ack a|auto all
orv2sim --offset-ms 2|
orv2param i|ini=
orv2param ini = watch.c|watch.csv
orv2get --r|--report
orv2param --r|
CASES
echo "the arguments, the simulator's options and log= files complete"

step "Clients built with pkg-config and with find_package(orv2link)"
gcc -std=c99 -pedantic-errors -Wall -Wextra -Werror -o c_client_pc c_client.c \
  $(pkg-config --cflags --libs orv2link)
g++ -Wall -Wextra -Werror -o cpp_client_pc cpp_client.cpp $(pkg-config --cflags --libs orv2link)
cmake -S . -B clients -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build clients
linked=$(ldd c_client_pc)
grep -q 'liborv2link.so.1 => /' <<<"$linked" || fail "c_client_pc does not use liborv2link.so.1"

step "The clients and the installed programs against the installed simulator"
[ "$(command -v orv2sim)" = /usr/bin/orv2sim ] || fail "orv2sim is not installed in /usr/bin"
for client in ./c_client_pc ./cpp_client_pc clients/c_client_cmake clients/cpp_client_cmake; do
  start_sim /tmp/ap.tty
  bounded "$client" /tmp/ap.tty || fail "$client against the simulator"
done
for program in orv2get orv2dump; do
  start_sim /tmp/ap.tty
  bounded "$program" port=/tmp/ap.tty || fail "$program port=/tmp/ap.tty against the simulator"
done

step "An ordinary user: the simulator, a second one refused, the port after a failed run"
useradd --create-home owner
as_owner() { (cd /home/owner && runuser -u owner -- "$@"); }
OWNER_AP=/home/owner/ap.tty
as_owner orv2sim --pty-link "$OWNER_AP" --ready "$OWNER_AP.ready" --no-sync --max-seconds 300 \
  </dev/null >"$OWNER_AP.out" 2>&1 &
tries=0
until [ -e "$OWNER_AP.ready" ]; do
  tries=$((tries + 1))
  [ "$tries" -lt 150 ] || fail "the user's simulator was not ready: $(cat "$OWNER_AP.out")"
  sleep 0.1
done
SIMS+=("$(head -n 1 "$OWNER_AP.ready")")
grep -q "^orv2sim: it stops by itself after 300 s" "$OWNER_AP.out" ||
  fail "the simulator did not say when it stops: $(cat "$OWNER_AP.out")"
! second=$(as_owner orv2sim --pty-link "$OWNER_AP" --max-seconds 5 2>&1) ||
  fail "a second simulator on the link of a running one started"
grep -q "is the link of another orv2sim, still running" <<<"$second" ||
  fail "the second simulator said: $second"
# The watch never answers: "Communication error!", which leaves the port to the
# program's end; the next run must still open it.
for run in first second; do
  status=0
  output=$(as_owner timeout 120 orv2get port="$OWNER_AP" 2>&1) || status=$?
  [ "$status" -eq 255 ] && grep -q "^Communication error!" <<<"$output" ||
    fail "the $run run of orv2get against the silent watch ended with $status: $output"
done
echo "a second simulator refused; two runs after each other opened the port"
# root's simulator: its port is not the user's, and the package's rule did not give it.
start_sim /tmp/ap.tty
output=$(as_owner timeout 60 orv2get port=/tmp/ap.tty 2>&1) && fail "orv2get opened root's port"
grep -q "Permission denied. .*the access point's udev rule (70-orv2-access-point.rules) is installed but did not apply" <<<"$output" ||
  fail "a port the user may not open: $output"
echo "a port the user may not open: the installed rule did not apply"

step "A user's mistakes: a mistyped argument, a file that is no parameter file; the rate asked for"
start_sim /tmp/ap.tty
status=0
bounded orv2get port=/tmp/ap.tty lgo=watch.csv >typo.out 2>&1 || status=$?
[ "$status" -eq 250 ] || fail "orv2get lgo=watch.csv ended $status, not 250 (-6): $(cat typo.out)"
grep -q 'looks like a mistyped log=' typo.out || fail "orv2get lgo= said: $(cat typo.out)"
mkdir -p cal && printf '[heq_inf]\r\nheq_a=7\r\n' > cal/ORV2PARAM.INI
status=0
# On a terminal, as a user runs it: the tool refuses redirected output.
(cd cal && bounded script -qec "orv2param port=/tmp/ap.tty" /dev/null </dev/null >../param.out 2>&1) ||
  status=$?
[ "$status" -eq 253 ] || fail "orv2param with [heq_inf] ended $status, not 253 (-3): $(cat param.out)"
grep -q 'it has no section \[heq_info\], only \[heq_inf\]' param.out ||
  fail "orv2param with [heq_inf] said: $(cat param.out)"
! grep -q 'Do you want' param.out || fail "orv2param asked a question about a file it refused"
! grep -q '^RX ' /tmp/ap.tty.log || fail "the simulator heard something: $(cat /tmp/ap.tty.log)"
printf '%s\n' 'time,kind,offset_ms,stddev_ms,delay_ms,samples,firmware,detail' \
  '2026-12-14T07:58:03.412Z,reading,250.3,0.4,4.1,18,standard,' \
  '2026-12-15T08:01:40.877Z,reading,1753.9,0.4,4.0,18,standard,' > week.csv
report=$(bounded orv2get --report log=week.csv 2>&1) || fail "orv2get --report: $report"
grep -q '^rate = +1.50 s/day (+17.4 ppm) over 2 readings in 1.0 days' <<<"$report" ||
  fail "orv2get --report said: $report"
[ -s week.csv.svg ] || fail "orv2get --report drew no plot"
echo "refused before the port opened; the rate reported from the log alone"

step "dpkg -r orv2-tools"
dpkg -r orv2-tools
left=$(while read -r file; do [ ! -e "$file" ] && [ ! -L "$file" ] || echo "$file"; done < files.txt)
[ -z "$left" ] || fail "left behind: $left"
cache=$(ldconfig -p)
! grep -q liborv2link <<<"$cache" || fail "ldconfig still lists liborv2link"
echo "removed; none of its $(wc -l < files.txt) files left"
