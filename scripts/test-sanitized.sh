#!/usr/bin/env bash
# Builds Quorvane with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (or
# $QV_ASAN_BUILD_DIR) and runs the whole test suite once more, the way scripts/test.sh does
# (as the unprivileged user when root).  Any memory error, leak or undefined behaviour in our
# code fails the run; findings inside other libraries are suppressed in scripts/sanitizers/,
# each with its reason.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
supp=$here/scripts/sanitizers

export QV_BUILD_DIR=${QV_ASAN_BUILD_DIR:-$here/build-asan}
# Unoptimised keeps this second build quick; the sanitizers do not need the optimiser.
export QV_BUILD_TYPE=${QV_ASAN_BUILD_TYPE:-Debug}
export QV_SANITIZE=1
export QV_WERROR=${QV_WERROR:-0}

# halt_on_error: the first finding ends the test with a non-zero exit, so CTest fails it.
# new_delete_type_mismatch=0: Qt WebEngine (Chromium, not built with ASan) frees objects through
# a base of another size inside the library when a web view goes; ASan cannot limit this check
# to one library, so it is off for the run (UBSan's vptr checks still cover our own classes).
export ASAN_OPTIONS="halt_on_error=1:new_delete_type_mismatch=0:detect_leaks=1:check_initialization_order=1:strict_string_checks=1:detect_stack_use_after_return=0:print_suppressions=0${ASAN_EXTRA_OPTIONS:+:$ASAN_EXTRA_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
exec bash "$here/scripts/test.sh" "$@"
