#!/usr/bin/env bash
# Usage: check-deb.sh DEB [TAG...]
# Checks a built Debian package as the archive's tools would: its version is the changelog's,
# the dependencies name the libraries and the plugins no linker sees, there are no maintainer
# scripts, control files and folders have Debian's modes, the programs are stripped and start,
# the documents are in place, the entry is offered for folders, and lintian finds no error and nothing that packaging/lintian-allow.txt
# (or a TAG given here) does not allow.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$1
shift
fail=0
bad() { echo "FAIL: $*"; fail=1; }

version=$(dpkg-deb -f "$deb" Version)
changelog=$(dpkg-parsechangelog -l "$here/changelog" -S Version)
[ "$version" = "$changelog" ] || bad "package version $version, changelog $changelog"

# Each named package must be a dependency, with or without a version.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for p in libqt6core6 libqt6widgets6 libzip4 qt6-image-formats-plugins; do
  grep -qx "$p" <<<"$depends" || bad "Depends lacks $p: $(dpkg-deb -f "$deb" Depends)"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in gstreamer1.0-plugins-base gstreamer1.0-plugins-good; do
  [[ ", $recommends," == *", $p,"* ]] || bad "Recommends lacks $p: $recommends"
done

control=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-deb.XXXXXX")
trap 'rm -rf "$control"' EXIT
dpkg-deb -e "$deb" "$control/DEBIAN"
for f in "$control"/DEBIAN/*; do
  case $(basename "$f") in
    control | md5sums) [ "$(stat -c %a "$f")" = 644 ] || bad "$(basename "$f") has mode $(stat -c %a "$f")" ;;
    *) bad "unexpected control file $(basename "$f") (maintainer scripts are dpkg triggers' job)" ;;
  esac
done

listing=$(dpkg-deb -c "$deb")
for f in usr/bin/quorvane usr/bin/quorvane-cli usr/share/doc/quorvane/copyright \
  usr/share/doc/quorvane/changelog.Debian.gz; do
  grep -q " \./$f$" <<<"$listing" || bad "missing /$f"
done
! grep -v '^-rw-r--r-- root/root\|^-rwxr-xr-x root/root\|^drwxr-xr-x root/root' <<<"$listing" |
  grep -q . || bad "modes or owners not Debian's: $(grep -v '^-rw-r--r-- root/root\|^-rwxr-xr-x root/root\|^drwxr-xr-x root/root' <<<"$listing")"
dpkg-deb -x "$deb" "$control/data"
for bin in "$control"/data/usr/bin/*; do
  [ -z "$(readelf -S "$bin" | grep -E '\.(symtab|debug_[a-z]+|comment)\b')" ] || bad "$bin is not stripped"
done

# What dpkg's trigger does on install: the entry is offered for folders (gio and xdg-open read
# this cache), and it is the only file the trigger writes, so a purge leaves nothing behind.
apps=$control/data/usr/share/applications
update-desktop-database "$apps"
grep -qx 'inode/directory=org.quorvane.Quorvane.desktop;' "$apps/mimeinfo.cache" ||
  bad "not offered for folders: $(cat "$apps/mimeinfo.cache")"

# The packaged program starts and lists a folder (no session bus: no running copy takes over).
mkdir "$control/home"
env -u DBUS_SESSION_BUS_ADDRESS HOME="$control/home" QT_QPA_PLATFORM=offscreen QUORVANE_QUIT_WHEN_READY=1 \
  timeout 120 "$control/data/usr/bin/quorvane" "$control/home" >"$control/start.log" 2>&1 ||
  bad "the packaged program did not start: $(cat "$control/start.log")"

# lintian: errors fail; every other finding must be allowed, by tag.
out=$(lintian --fail-on error --display-info --tag-display-limit 0 "$deb" 2>/dev/null) || {
  echo "$out"
  bad "lintian found errors"
}
allowed=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/lintian-allow.txt" | awk '{print $1}'; printf '%s\n' "$@")
unlisted=$(awk '/^[EWIPX]: /{print $3}' <<<"$out" | sort -u | grep -vxF -f <(echo "$allowed") || true)
[ -z "$unlisted" ] || {
  echo "$out"
  bad "lintian findings not allowed:" $unlisted
}
exit $fail
