#!/usr/bin/env bash
# Installs every missing package, builds Quorvane and runs the whole test suite.
# As root (CI) the tests run as an unprivileged user, so that permission failures are real.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
build=${QV_BUILD_DIR:-$here/build}
jobs=${QV_TEST_JOBS:-2}

if [ "$(id -u)" -ne 0 ]; then
  cd "$build" && exec ctest --output-on-failure -j "$jobs" "$@"
fi

user=quorvane-test
id -u "$user" >/dev/null 2>&1 || useradd --system --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
runtime=$(mktemp -d /tmp/quorvane-test-run.XXXXXX)
chown "$user" "$runtime"; chmod 700 "$runtime"
chown -R "$user" "$build"
# Every folder above the build must be passable for the test user.
d=$build
while [ "$d" != "/" ]; do d=$(dirname "$d"); chmod o+x "$d" 2>/dev/null || true; done
cd "$build"
# The sanitizer run (scripts/test-sanitized.sh) hands its options through.
pass=()
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -n "${!v:-}" ] && pass+=("$v=${!v}")
done
set +e
runuser -u "$user" -- env -i PATH="$PATH" HOME="$home" USER="$user" LANG=C.UTF-8 \
  XDG_RUNTIME_DIR="$runtime" TMPDIR=/tmp "${pass[@]}" \
  ctest --output-on-failure -j "$jobs" "$@"
rc=$?
rm -rf "$runtime"
exit $rc
