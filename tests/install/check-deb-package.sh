#!/usr/bin/env bash
# Usage: check-deb-package.sh CPACK BUILD-DIR
# Packs BUILD-DIR into a Debian package in a temporary folder, as scripts/package.sh does with
# its release build, and checks the package with packaging/check-deb.sh. This build is not made
# with Debian's hardening flags (the release build is), so lintian's hardening notes are let pass.
set -euo pipefail
cpack=$1 build=$2
src=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-cpack.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"
  exit 1
}
debs=("$out"/quorvane_*.deb)
bash "$src/packaging/check-deb.sh" "${debs[0]}" hardening-no-bindnow hardening-no-fortify-functions
