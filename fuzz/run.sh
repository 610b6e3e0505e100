#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers)
# and runs them.  Usage: fuzz/run.sh [TARGET...]   (targets: rtfreader versioninfo)
# QV_FUZZ_SECONDS (default 600) is each target's run time; QV_FUZZ_JOBS (default 1) runs
# that many workers per target.  Crashes land in fuzz/work/<target>/artifacts/.
# This build is separate from the CMake build on purpose: the sanitizer flags must not
# reach the program itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
work=${QV_FUZZ_WORK:-$here/work}
seconds=${QV_FUZZ_SECONDS:-600}
jobs=${QV_FUZZ_JOBS:-1}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(rtfreader versioninfo)

# Each target's code and what it calls in core (files are opened through core's path codec).
corefs="$root/src/core/fs/regularfile.cpp $root/src/core/fs/pathcodec.cpp"
declare -A sources=(
  [rtfreader]="$root/src/preview/engine/rtfreader.cpp $corefs"
  [versioninfo]="$root/src/preview/engine/versioninfo.cpp $corefs"
)
declare -A qtmods=([rtfreader]="Qt6Core Qt6Gui" [versioninfo]="Qt6Core")

build() {
  local t=$1 out=$work/$t/fuzz_$t
  mkdir -p "$work/$t"
  # shellcheck disable=SC2086
  clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" "$here/fuzz_$t.cpp" ${sources[$t]} \
    $(pkg-config --cflags --libs ${qtmods[$t]}) -o "$out"
}

seed() {
  local t=$1 corpus=$work/$t/corpus
  mkdir -p "$corpus"
  case $t in
    rtfreader)
      cp "$here"/seeds/rtf/*.rtf "$corpus"/ ;;
    versioninfo)
      # Real program files made by the MinGW-w64 tools, when present.
      if command -v x86_64-w64-mingw32-windres >/dev/null && command -v x86_64-w64-mingw32-ld >/dev/null; then
        local tmp; tmp=$(mktemp -d)
        x86_64-w64-mingw32-windres --preprocessor=cat -i "$here/seeds/version.rc" -o "$tmp/v.o"
        x86_64-w64-mingw32-ld --dll -e 0 -o "$corpus/seed64.dll" "$tmp/v.o"
        x86_64-w64-mingw32-objcopy -O pei-i386 "$corpus/seed64.dll" "$corpus/seed32.dll"
        rm -rf "$tmp"
      fi ;;
  esac
}

for t in "${targets[@]}"; do
  [ -n "${sources[$t]:-}" ] || { echo "unknown target $t" >&2; exit 2; }
  build "$t"
  seed "$t"
done

declare -A pids=()
for t in "${targets[@]}"; do
  extra=()
  [ -f "$here/$t.dict" ] && extra+=(-dict="$here/$t.dict")
  [ "$jobs" -gt 1 ] && extra+=(-jobs="$jobs" -workers="$jobs")
  mkdir -p "$work/$t/artifacts"
  (
    cd "$work/$t"
    QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$here/lsan.supp" nice -n 19 ./fuzz_"$t" "${extra[@]}" -max_total_time="$seconds" \
      -timeout=60 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$work/$t/artifacts/" corpus
  ) > "$work/$t/log.txt" 2>&1 &
  pids[$t]=$!
done
status=0
for t in "${targets[@]}"; do
  rc=0
  wait "${pids[$t]}" || rc=$?
  # A unit that runs past -timeout is a hang, not a slow machine: it fails the run too.
  if find "$work/$t/artifacts" \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' -o -name 'timeout-*' \) \
    | grep -q .; then
    echo "$t: failures found in $work/$t/artifacts/"; status=1
    tail -n 60 "$work/$t/log.txt"
  elif ! grep -aq '^Done' "$work/$t/log.txt"; then
    # With -jobs the workers log apart; otherwise a run that never got going is a failure too.
    if [ "$jobs" -gt 1 ] && [ "$rc" -eq 0 ]; then
      echo "$t: no failure ($jobs workers)"
    else
      echo "$t: the fuzzer did not finish its run (exit $rc)"; status=1
      tail -n 60 "$work/$t/log.txt"
    fi
  else
    echo "$t: no failure; $(grep -a '^Done' "$work/$t/log.txt" | tail -1)"
  fi
done
exit $status
