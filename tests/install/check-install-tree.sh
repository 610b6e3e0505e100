#!/usr/bin/env bash
# Usage: check-install-tree.sh CMAKE BUILD-DIR
# Installs BUILD-DIR with prefix /usr into a temporary DESTDIR and checks what landed there.
set -euo pipefail
cmake=$1 build=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-install.XXXXXX")
trap 'rm -rf "$root"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

DESTDIR=$root "$cmake" --install "$build" --prefix /usr >/dev/null
usr=$root/usr
id=org.quorvane.Quorvane

for f in bin/quorvane bin/quorvane-cli share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/icons/hicolor/scalable/apps/$id.svg share/man/man1/quorvane.1.gz share/man/man1/quorvane-cli.1.gz \
  share/doc/quorvane/copyright share/doc/quorvane/changelog.Debian.gz share/dbus-1/services/$id.FileManager1.service; do
  [ -f "$usr/$f" ] || bad "missing /usr/$f"
done
[ -z "$(find "$root" -name '*.a' -o -name '*.h')" ] || bad "static libraries or headers installed"
outside=$(find "$root" -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || bad "installed outside /usr: $outside"

# desktop-file-validate reports nothing for a valid entry; its exit status alone lets hints pass.
out=$(desktop-file-validate "$usr/share/applications/$id.desktop" 2>&1) || true
[ -z "$out" ] || bad "desktop-file-validate: $out"

appstreamcli validate --strict --no-net "$usr/share/metainfo/$id.metainfo.xml" >/dev/null ||
  bad "appstreamcli validate: $(appstreamcli validate --strict --no-net "$usr/share/metainfo/$id.metainfo.xml" 2>&1)"
appstreamcli validate-tree --strict --no-net "$root" >/dev/null ||
  bad "appstreamcli validate-tree: $(appstreamcli validate-tree --strict --no-net "$root" 2>&1)"

# Each PNG has the pixel size its folder names; every folder of the theme's sizes has one.
pngs=0
for png in "$usr"/share/icons/hicolor/*/apps/$id.png; do
  dir=$(basename "$(dirname "$(dirname "$png")")")
  size=$(identify -format '%wx%h' "$png")
  [ "$size" = "$dir" ] || bad "$png is $size"
  pngs=$((pngs + 1))
done
[ "$pngs" -ge 8 ] || bad "only $pngs PNG icons installed"

# Manual pages and the changelog: gzip -9n (no name, no time stamp: the same page gives the same
# bytes); the pages readable by man, the changelog by dpkg.
for gz in "$usr"/share/man/man1/*.gz "$usr"/share/doc/quorvane/changelog.Debian.gz; do
  gzip -t "$gz" || bad "$gz is not gzip"
  # Header bytes 3..7: the flags (an embedded name sets bit 3) and the time stamp.
  header=$(od -An -tx1 -j3 -N5 "$gz" | tr -d ' \n')
  [ "$header" = 0000000000 ] || bad "$gz keeps a name or time stamp ($header)"
done
dpkg-parsechangelog -l "$usr/share/doc/quorvane/changelog.Debian.gz" -S Version >/dev/null ||
  bad "changelog.Debian.gz does not parse"
for page in "$usr"/share/man/man1/*.gz; do
  warnings=$(zcat "$page" | LC_ALL=C.UTF-8 MANWIDTH=80 groff -man -Tutf8 -ww -z 2>&1) || true
  [ -z "$warnings" ] || bad "$page: $warnings"
done

# D-Bus activation starts the installed program under the interface's name.
service=$usr/share/dbus-1/services/$id.FileManager1.service
grep -qx 'Name=org.freedesktop.FileManager1' "$service" || bad "activation file names another bus name"
exec=$(sed -n 's/^Exec=//p' "$service")
[ "$exec" = /usr/bin/quorvane ] && [ -x "$root$exec" ] || bad "activation file starts '$exec'"

for bin in "$usr"/bin/*; do
  ! readelf -d "$bin" | grep -Eq '\((RPATH|RUNPATH)\)' || bad "$bin has an RPATH"
done

exit $fail
