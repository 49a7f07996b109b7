#!/usr/bin/env bash
# The Debian package of a build: made with cpack, its contents and
# dependencies looked at, then (as root) installed with dpkg, its programs,
# manual pages and completions used, and removed again, leaving nothing.
#   package_test.sh BUILD_FOLDER SAMPLE.gif
# Exits 77 (skipped) where installing is not possible.
set -euo pipefail
build=$1
sample=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/trimwise-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/made") > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/made/trimwise_*.deb)
deb=${debs[0]}
[[ -f $deb ]] || fail "cpack made no package"

files=(
  /usr/bin/trimwise /usr/bin/trimwise-cli
  /usr/share/man/man1/trimwise-cli.1.gz /usr/share/man/man1/trimwise.1.gz
  /usr/share/bash-completion/completions/trimwise-cli
  /usr/share/zsh/vendor-completions/_trimwise-cli
  /usr/share/fish/vendor_completions.d/trimwise-cli.fish
  /usr/share/applications/trimwise.desktop
  /usr/share/icons/hicolor/scalable/apps/trimwise.svg
)
for size in 16 22 24 32 48 64 128 256; do
  files+=("/usr/share/icons/hicolor/${size}x${size}/apps/trimwise.png")
done
dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' > "$work/contents"
for file in "${files[@]}"; do
  grep -qx "$file" "$work/contents" || fail "$file is not in the package"
done
# The shared libraries the programs link are its dependencies (SQLite is
# linked into them).
depends=$(dpkg-deb -f "$deb" Depends)
for library in libwxgtk3.2 libstdc++6; do
  [[ $depends == *$library* ]] || fail "Depends lacks $library: $depends"
done

if [[ $(id -u) -ne 0 ]]; then
  echo "package_test: installing the package needs root; only its contents were checked"
  exit 77
fi
# One install at a time on this machine, whichever build it is from.
exec 9> "${TMPDIR:-/tmp}/trimwise-package-test.lock"
flock -w 900 9 || fail "another package test kept the machine's lock for 15 minutes"
# dpkg takes its own lock, which apt may hold for a while: tried for 2 minutes.
dpkg_do() {
  for _ in $(seq 120); do
    if dpkg "$@" > "$work/dpkg.log" 2>&1; then return 0; fi
    grep -q "lock" "$work/dpkg.log" || { cat "$work/dpkg.log"; return 1; }
    sleep 1
  done
  cat "$work/dpkg.log"
  return 1
}
dpkg_do -i "$deb" || fail "dpkg -i failed"
trap 'dpkg_do -r trimwise || true; rm -rf "$work"' EXIT

for file in "${files[@]}"; do [[ -f $file ]] || fail "$file was not installed"; done
ldd /usr/bin/trimwise /usr/bin/trimwise-cli > "$work/ldd"
if grep -q "not found" "$work/ldd"; then fail "libraries are missing: $(grep 'not found' "$work/ldd")"; fi
[[ $(/usr/bin/trimwise-cli --version) == "Trimwise "* ]] || fail "trimwise-cli --version"
# The installed program optimises a file, with settings and data of its own.
mkdir -p "$work/home" "$work/gifs"
cp "$sample" "$work/gifs/a.gif"
HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
  XDG_CONFIG_DIRS=$work/home/etc /usr/bin/trimwise-cli "$work/gifs" > "$work/run.log" ||
  fail "the installed trimwise-cli failed: $(cat "$work/run.log")"
[[ $(stat -c %s "$work/gifs/a.gif") -lt $(stat -c %s "$sample") ]] ||
  fail "the installed trimwise-cli left the sample as large as it was"
cmp -s "$sample" "$work/gifs/a.gif.BAK" || fail "the backup is not the sample"
# man finds both pages; they render without a warning.
for page in trimwise-cli trimwise; do
  [[ $(man -w "$page") == /usr/share/man/man1/$page.1.gz ]] || fail "man -w $page"
  warnings=$(zcat "/usr/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww 2>&1 > /dev/null)
  [[ -z $warnings ]] || fail "$page.1: $warnings"
done
# bash completes an option from the installed completion.
completed=$(bash -c 'source /usr/share/bash-completion/completions/trimwise-cli
  COMP_WORDS=(trimwise-cli --recur); COMP_CWORD=1; _trimwise_cli; echo "${COMPREPLY[*]}"')
[[ $completed == "--recursive" ]] || fail "bash completed --recur as '$completed'"

dpkg_do -r trimwise || fail "dpkg -r failed"
trap 'rm -rf "$work"' EXIT
for file in "${files[@]}"; do [[ ! -e $file ]] || fail "$file is left after removal"; done
echo "package_test: $(basename "$deb") installed, ran and was removed"
