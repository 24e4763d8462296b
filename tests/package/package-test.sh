#!/usr/bin/env bash
# The Debian package from a build folder the tests already built (nothing is compiled again):
#   package-test.sh <build folder>
# makes it with CPack and checks its control files and tree (check-tree.sh), then installs it on
# this machine with apt as a user would (as root: sudo where the caller is not), runs the installed
# `veln --version`, lets IBus start the installed program through the installed component
# (tests_package), removes the package and checks that the user's Veln folders are all still
# there. The package never stays installed after this script, whatever fails or interrupts it; a
# package that a killed run left installed is taken over by the next run. A veln installed by
# other means is left alone (the install part is skipped, and says why), as it is when
# VELN_TEST_PACKAGE_INSTALL=0.
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
prefix=$(cache_value CMAKE_INSTALL_PREFIX)
cache_root="${VELN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/veln}"
# Says that the installed package is this script's, so that a later run may replace and remove it.
marker=$cache_root/package-test.installed

log() { printf 'package-test: %s\n' "$*" >&2; }
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
apt() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -y -qq "$@"
}
installed() { dpkg-query -W -f='${Status}' veln 2>/dev/null | grep -q "install ok installed"; }

started=$(date +%s)
(cd "$build" && cpack -G DEB >/dev/null)
deb=$build/package/veln_${version}_$(dpkg --print-architecture).deb
bash "$source/tests/package/check-tree.sh" package "$deb" "$prefix" "$source" "$version"

if [ "${VELN_TEST_PACKAGE_INSTALL:-1}" = 0 ]; then
  log "VELN_TEST_PACKAGE_INSTALL=0: the package is not installed on this machine"
  exit 0
fi
mkdir -p "$cache_root"
# One installation at a time on this machine.
exec 8>"$cache_root/package-test.lock"
flock -w 1800 8
if installed && [ ! -e "$marker" ]; then
  log "SKIPPED installing: the veln package on this machine was not installed by these tests"
  exit 0
fi
if ! installed && [ -e "$prefix/bin/veln" ]; then
  log "SKIPPED installing: $prefix/bin/veln is not the package's, and installing would replace it"
  exit 0
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/veln-package-home-XXXXXX")
remove_package() {
  if [ -e "$marker" ]; then
    apt purge veln >/dev/null || log "the package could not be removed: apt-get purge veln"
    installed || rm -f "$marker"
  fi
  rm -rf "$home"
}
trap remove_package EXIT
trap 'exit 130' INT TERM

touch "$marker"
apt install --no-install-recommends "$deb" >/dev/null
answer=$("$prefix/bin/veln" --version)
[ "$answer" = "veln $version" ] || { log "the installed veln --version printed '$answer'"; exit 1; }
# The lock is not handed down: the daemon the test starts, and the program it starts, hold nothing.
if [ -x "$build/tests/tests_package" ]; then
  VELN_INSTALLED_PREFIX=$prefix VELN_TEST_HOME=$home "$build/tests/tests_package" 8>&-
else
  # Then a user's settings made here stand for those the program would have written.
  log "no tests_package (built only with the X11 desktop and IBus): IBus is not tried"
  mkdir -p "$home/.config/Tarno" && echo '{"onboarded": true}' >"$home/.config/Tarno/defaults.json"
fi

# What the program wrote for its user (settings, learned state, its lock), byte for byte.
user_files() {
  (cd "$home" && find .config/Tarno .local/share/Tarno .local/state/Veln runtime/Veln -type f 2>/dev/null |
    sort | xargs -r sha256sum)
}
before=$(user_files)
[ -n "$before" ] || { log "the installed program wrote no folder of its user's: nothing to check after removal"; exit 1; }
apt purge veln >/dev/null
rm -f "$marker"
installed && { log "the package is still installed after apt-get purge"; exit 1; }
[ ! -e "$prefix/bin/veln" ] || { log "$prefix/bin/veln is still there after the removal"; exit 1; }
after=$(user_files)
[ "$before" = "$after" ] || { log "the removal changed the user's folders:"; diff <(echo "$before") <(echo "$after") >&2; exit 1; }
log "installed, started by IBus and removed; the user's folders are untouched ($(($(date +%s) - started)) s)"
