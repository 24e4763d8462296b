#!/usr/bin/env bash
# Checks what an installation puts in place, as a user's machine receives it:
#   check-tree.sh staged  <build folder> <prefix> <source folder> <version>
#     installs the build with DESTDIR into a folder of its own and checks that tree;
#   check-tree.sh package <veln_….deb> <prefix> <source folder> <version>
#     unpacks the Debian package, checks its control files (version, dependencies, no maintainer
#     scripts) and its tree the same way.
# The tree: exactly the expected files with their modes, the IBus component and the desktop entry
# naming the installed program by its absolute path, the validators' verdicts on the desktop entry
# and the metainfo, and a program that finds all it links on the machine (no RPATH, nothing of the
# build machine) and answers --version.
set -euo pipefail

mode=$1 input=$2 prefix=$3 source=$4 version=$5
app_id=app.tarno.Tarno
failures=0
fail() {
  printf 'check-tree: %s\n' "$*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/veln-tree-XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root

check_control() {
  local control=$1
  local listed
  listed=$(cd "$control" && ls | sort | tr '\n' ' ')
  # Anything else (preinst, postinst, prerm, postrm, conffiles, triggers) would run or keep
  # something at installation or removal; removing Veln must leave every user's folders alone.
  [ "$listed" = "control md5sums " ] || fail "control files: $listed(expected only control and md5sums)"
  field() { sed -n "s/^$1: //p" "$control/control"; }
  [ "$(field Package)" = veln ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the project is $version"
  [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
  local depends
  depends=$(field Depends)
  # Computed by dpkg-shlibdeps from what the program links, and the data it reads named by hand.
  for wanted in 'libc6 (>=' 'libstdc++6 (>=' 'libibus-1.0-5 (>=' 'hunspell-en-us' 'scowl' 'libpresage-data'; do
    [[ "$depends" == *"$wanted"* ]] || fail "Depends lacks $wanted: $depends"
  done
  printf 'package: %s, %s bytes, Installed-Size %s KiB\nDepends: %s\nRecommends: %s\n' \
    "$(basename "$input")" "$(stat -c %s "$input")" "$(field Installed-Size)" "$depends" "$(field Recommends)"
}

check_tree() {
  local doc=$prefix/share/doc/veln
  local expected=(
    "$prefix/bin/veln 755"
    "$prefix/share/applications/$app_id.desktop 644"
    "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg 644"
    "$prefix/share/metainfo/$app_id.metainfo.xml 644"
    "$prefix/share/ibus/component/veln.xml 644"
    "$doc/README.md 644"
    "$doc/copyright 644"
  )
  local page
  for page in "$source"/docs/*.md; do
    [ -e "$page" ] && expected+=("$doc/docs/$(basename "$page") 644")
  done
  local want have
  want=$(printf '%s\n' "${expected[@]}" | sed 's|^/||' | sort)
  have=$(cd "$root" && find . -path ./DEBIAN -prune -o ! -type d -printf '%P %m\n' | sort)
  [ "$want" = "$have" ] || fail "installed files differ from the expected ones:
$(diff <(echo "$want") <(echo "$have") || true)"
  local folders
  folders=$(cd "$root" && find . -path ./DEBIAN -prune -o -type d ! -perm 755 -printf '%P %m\n')
  [ -z "$folders" ] || fail "folders not 755: $folders"

  # IBus starts the program its component names without searching the PATH.
  local component=$root$prefix/share/ibus/component/veln.xml
  local exec icon
  exec=$(sed -n 's|.*<exec>\(.*\)</exec>.*|\1|p' "$component")
  [ "$exec" = "$prefix/bin/veln" ] || fail "the component's exec is '$exec', not $prefix/bin/veln"
  icon=$(sed -n 's|.*<icon>\(.*\)</icon>.*|\1|p' "$component")
  [ -f "$root$icon" ] || fail "the component's icon $icon is not installed"

  local entry=$root$prefix/share/applications/$app_id.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
  [ "$(sed -n 's/^Exec=//p' "$entry")" = "$prefix/bin/veln --show" ] || fail "the desktop entry's Exec: $(grep '^Exec=' "$entry")"
  [ "$(sed -n 's/^Icon=//p' "$entry")" = "$app_id" ] || fail "the desktop entry's Icon: $(grep '^Icon=' "$entry")"
  appstreamcli validate --no-net --strict "$root$prefix/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli rejects the metainfo: $(cat "$work/appstream.log")"

  local program=$root$prefix/bin/veln
  if readelf -d "$program" | grep -E 'RPATH|RUNPATH'; then
    fail "the program carries a library path"
  fi
  local libraries
  libraries=$(ldd "$program")
  if grep -q 'not found' <<<"$libraries"; then
    fail "libraries not found: $(grep 'not found' <<<"$libraries")"
  fi
  # Every library it loads is one of the machine's (llama.cpp is linked in).
  local foreign
  foreign=$(awk '/=>/ { print $3 }' <<<"$libraries" | grep -v -E '^/(usr/)?lib(64|32|x32)?/' || true)
  [ -z "$foreign" ] || fail "libraries from outside the system's folders: $foreign"
  local answer
  answer=$(env -i PATH=/usr/bin:/bin "$program" --version) || fail "$program --version failed"
  [ "$answer" = "veln $version" ] || fail "--version printed '$answer'"

  grep -q '^llama.cpp and ggml$' "$root$doc/copyright" || fail "the copyright file lacks llama.cpp's licence"
  # The README's links into docs/ lead to installed pages.
  local link
  for link in $(grep -o 'docs/[A-Za-z0-9._-]*\.md' "$root$doc/README.md" | sort -u); do
    [ -f "$root$doc/$link" ] || fail "the README links to $link, which is not installed"
  done
}

case "$mode" in
  staged)
    DESTDIR=$root cmake --install "$input" >/dev/null
    check_tree
    ;;
  package)
    dpkg-deb -R "$input" "$root"
    check_control "$root/DEBIAN"
    check_tree
    ;;
  *)
    echo "usage: check-tree.sh staged|package <build folder|package> <prefix> <source> <version>" >&2
    exit 2
    ;;
esac

if [ "$failures" -gt 0 ]; then
  echo "check-tree: $failures check(s) failed ($mode $input)" >&2
  exit 1
fi
echo "check-tree: $mode tree as expected"
