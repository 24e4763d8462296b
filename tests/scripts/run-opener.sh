#!/usr/bin/env bash
# How scripts/run opens the printed address: the commands BROWSER names (with "%s" or the address
# appended, the first that succeeds), xdg-open when BROWSER is unset, and nothing without a display
# or when veln opens its page itself (--show).
# Each case runs the opener against fake browsers that write down how they were called.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../../scripts/run
source "$root/scripts/run"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for name in xdg-open viewer other; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$name" "$work/calls" >"$work/bin/$name"
done
printf '#!/bin/sh\necho "broken $*" >>"%s"\nexit 1\n' "$work/calls" >"$work/bin/broken"
chmod +x "$work/bin"/*
PATH="$work/bin:$PATH"

url='http://127.0.0.1:40123/?token=5f0c'
failures=0

# check <name> <display> <wayland display> <BROWSER, or "-" for unset> <expected calls, one a line>
check() {
  local name=$1 display=$2 wayland=$3 browser=$4 expected=$5 actual
  : >"$work/calls"
  (
    if [ -n "$display" ]; then export DISPLAY=$display; else unset DISPLAY; fi
    if [ -n "$wayland" ]; then export WAYLAND_DISPLAY=$wayland; else unset WAYLAND_DISPLAY; fi
    if [ "$browser" = - ]; then unset BROWSER; else export BROWSER=$browser; fi
    open_address "$url"
  )
  actual=$(cat "$work/calls")
  if [ "$actual" != "$expected" ]; then
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$name" "${expected:-(nothing)}" "${actual:-(nothing)}"
    failures=$((failures + 1))
  fi
}

check "unset BROWSER opens with xdg-open" :0 "" - "xdg-open $url"
check "a Wayland display alone counts" "" wayland-0 - "xdg-open $url"
check "the address is appended" :0 "" "viewer --new-window" "viewer --new-window $url"
check "%s stands for the address" :0 "" "viewer --url=%s --new-window" "viewer --url=$url --new-window"
check "the first command that succeeds ends the list" :0 "" "broken:viewer:other" \
  "broken $url
viewer $url"
check "empty entries are skipped" :0 "" ":: viewer :" "viewer $url"
check "BROWSER=true opens nothing, not even xdg-open" :0 "" true ""
check "an empty BROWSER opens nothing" :0 "" "" ""
check "no display opens nothing" "" "" "viewer" ""
check "no display with BROWSER unset opens nothing" "" "" - ""

# Asked to open its page itself (--show), veln does it: scripts/run then opens nothing.
opens() {
  local name=$1 expected=$2
  shift 2
  local actual=no
  if opens_printed_address "$@"; then actual=yes; fi
  if [ "$actual" != "$expected" ]; then
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$name" "$expected" "$actual"
    failures=$((failures + 1))
  fi
}
opens "no arguments: scripts/run opens the page" yes
opens "another argument: scripts/run opens the page" yes --version
opens "--show: veln opens it" no --show
opens "--show among others: veln opens it" no --help --show

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "all opener cases passed"
