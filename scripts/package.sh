#!/usr/bin/env bash
# Builds the Debian package: a release build of its own in build-package/ (or $QV_PACKAGE_BUILD_DIR)
# with Debian's hardening flags, then CPack, then packaging/check-deb.sh (lintian among others:
# an error fails, and so does any other finding not listed with its reason in
# packaging/lintian-allow.txt). Prints the package's path last.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh"
build=${QV_PACKAGE_BUILD_DIR:-$here/build-package}
cd "$here" # dpkg-buildflags maps the current folder out of the file names it records

# Debian's flags (stack protector, _FORTIFY_SOURCE, format checks, full RELRO, bind now) without
# debugging information, which stripping would throw away again.
flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g \
  dpkg-buildflags --export=sh)
eval "$flags"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Only the installed targets are built: the package needs neither the tests nor the benchmarks.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvane quorvane-cli gzipped-docs

rm -f "$build"/quorvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/quorvane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package.sh: expected one package, got: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
bash "$here/packaging/check-deb.sh" "$deb"
echo "$deb"
