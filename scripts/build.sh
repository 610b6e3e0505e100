#!/usr/bin/env bash
# Installs what is missing, then configures and builds Quorvane into build/ (or $QV_BUILD_DIR).
# QV_BUILD_TYPE picks the CMake build type (RelWithDebInfo); QV_WERROR=1 turns warnings into
# errors (CI); QV_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer.
# The common Qt headers are precompiled and debugging information is line tables only; for a
# debugger session configure with -DQV_FULL_DEBUG_INFO=ON (and -DQV_PCH=OFF to check includes).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh"
build=${QV_BUILD_DIR:-$here/build}
onoff() { [ "${1:-0}" = 1 ] && echo ON || echo OFF; }
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${QV_BUILD_TYPE:-RelWithDebInfo} \
  -DQV_WERROR="$(onoff "${QV_WERROR:-0}")" -DQV_SANITIZE="$(onoff "${QV_SANITIZE:-0}")" >/dev/null
cmake --build "$build" -j "$(nproc)"
