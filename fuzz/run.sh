#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers)
# and runs them.  Usage: fuzz/run.sh [TARGET...]   (targets: rtfreader versioninfo ziplisting picture)
#                        fuzz/run.sh --self-test   (shows that a run that went wrong fails)
# QV_FUZZ_SECONDS (default 600) is each target's run time; QV_FUZZ_JOBS (default 1) runs
# that many workers per target.  Crashes land in fuzz/work/<target>/artifacts/.
# A target passes only when its fuzzer exited with status 0, left no crash, leak, out-of-memory
# or timeout file, and said how it ended ("Done N runs in S second(s)", from every worker) with
# N > 0 and S at least the time asked for, while the clock around it agrees: a fuzzer that
# could not start (a bad dictionary line, a bad option) or stopped early fails.
# This build is separate from the CMake build on purpose: the sanitizer flags must not
# reach the program itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
work=${QV_FUZZ_WORK:-$here/work}
seconds=${QV_FUZZ_SECONDS:-600}
jobs=${QV_FUZZ_JOBS:-1}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "QV_FUZZ_SECONDS must be a whole number of seconds above 0" >&2; exit 2; }
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "QV_FUZZ_JOBS must be a whole number above 0" >&2; exit 2; }
self_test=0
[ "${1:-}" = --self-test ] && { self_test=1; shift; }
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(rtfreader versioninfo ziplisting picture)

# The readers open files through the path codec, so each target takes those two sources too.
fileopen="$root/src/core/fs/regularfile.cpp $root/src/core/fs/pathcodec.cpp"
declare -A sources=(
  [rtfreader]="$root/src/preview/engine/rtfreader.cpp $fileopen"
  [versioninfo]="$root/src/preview/engine/versioninfo.cpp $fileopen"
  [ziplisting]="$root/src/archive/engine/ziparchive.cpp $root/src/preview/engine/gridorder.cpp $root/src/archive/engine/zipnames.cpp $root/src/archive/engine/zipsplit.cpp $root/src/core/fs/pathcodec.cpp $root/src/core/fs/pathinfo.cpp $root/src/core/fs/pathparts.cpp $root/src/core/fs/safeoutputfile.cpp $root/src/core/fs/volumes.cpp $root/src/core/fs/partialname.cpp $root/src/core/text/errnotext.cpp"
  [picture]="$root/src/graphics/engine/pictureloader.cpp $root/src/graphics/engine/pictureformat.cpp $root/src/graphics/engine/magick.cpp $root/src/core/text/extension.cpp $fileopen"
)
declare -A qtmods=([rtfreader]="Qt6Core Qt6Gui" [versioninfo]="Qt6Core" [ziplisting]="Qt6Core Qt6Gui libzip" [picture]="Qt6Core Qt6Gui Magick++")

build() {
  local t=$1
  local out=$work/$t/fuzz_$t
  mkdir -p "$work/$t"
  # shellcheck disable=SC2086
  clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" "$here/fuzz_$t.cpp" ${sources[$t]} \
    $(pkg-config --cflags --libs ${qtmods[$t]}) -o "$out"
}

seed() {
  local t=$1
  local corpus=$work/$t/corpus
  mkdir -p "$corpus"
  case $t in
    rtfreader)
      cp "$here"/seeds/rtf/*.rtf "$corpus"/ ;;
    ziplisting)
      # Small archives made by Info-ZIP: names with folders, an empty file, a stored entry.
      if command -v zip >/dev/null; then
        local tmp; tmp=$(mktemp -d)
        mkdir -p "$tmp/d/sub" && printf 'hello hello hello\n' >"$tmp/d/sub/a.txt" && : >"$tmp/d/empty"
        (cd "$tmp/d" && zip -qr "$corpus/seed1.zip" . && zip -q0 "$corpus/seed2.zip" empty sub/a.txt)
        rm -rf "$tmp"
      fi ;;
    versioninfo)
      # Real program files made by the MinGW-w64 tools, when present.
      if command -v x86_64-w64-mingw32-windres >/dev/null && command -v x86_64-w64-mingw32-ld >/dev/null; then
        local tmp; tmp=$(mktemp -d)
        x86_64-w64-mingw32-windres --preprocessor=cat -i "$here/seeds/version.rc" -o "$tmp/v.o"
        x86_64-w64-mingw32-ld --dll -e 0 -o "$corpus/seed64.dll" "$tmp/v.o"
        x86_64-w64-mingw32-objcopy -O pei-i386 "$corpus/seed64.dll" "$corpus/seed32.dll"
        rm -rf "$tmp"
      fi ;;
    picture)
      # A small picture of each format the loader reads, made by ImageMagick.
      if command -v convert-im6.q16 >/dev/null; then
        local f
        for f in png jpg gif bmp pcx tif ico; do
          convert-im6.q16 -size 12x8 gradient:red-blue "$corpus/seed.$f" 2>/dev/null || true
        done
      fi ;;
  esac
}

# fuzz TARGET SECONDS DICTIONARY [OPTION...]: one run; its output goes to log.txt (and with
# several workers to fuzz-N.log), its exit status and wall-clock seconds to status.
fuzz() {
  local t=$1 secs=$2 dict=$3
  local dir=$work/$t
  shift 3
  local extra=("$@")
  [ -n "$dict" ] && extra+=(-dict="$dict")
  [ "$jobs" -gt 1 ] && extra+=(-jobs="$jobs" -workers="$jobs")
  mkdir -p "$dir/artifacts"
  rm -f "$dir/status" "$dir"/fuzz-*.log
  local start rc=0
  start=$(date +%s)
  (
    cd "$dir"
    QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$here/lsan.supp" nice -n 19 ./fuzz_"$t" "${extra[@]}" \
      -max_total_time="$secs" -timeout=60 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$dir/artifacts/" corpus
  ) >"$dir/log.txt" 2>&1 || rc=$?
  echo "$rc $(($(date +%s) - start))" >"$dir/status"
}

# verdict TARGET SECONDS: prints one line on the run and fails when it went wrong.
verdict() {
  local t=$1 secs=$2 rc took
  local dir=$work/$t
  read -r rc took <"$dir/status" 2>/dev/null || { echo "$t: FAILED: the run left no status"; return 1; }
  # Slow units are only reported: on a loaded machine they measure the load, not the code.
  if find "$dir/artifacts" \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' -o -name 'timeout-*' \) \
    | grep -q .; then
    echo "$t: FAILED: failures found in $dir/artifacts/"; return 1
  fi
  if [ "$rc" -ne 0 ]; then
    echo "$t: FAILED: the fuzzer exited with status $rc; the end of $dir/log.txt:"
    tail -n 5 "$dir/log.txt" | sed 's/^/    /'
    return 1
  fi
  local logs=("$dir/log.txt") i
  if [ "$jobs" -gt 1 ]; then
    logs=()
    for ((i = 0; i < jobs; i++)); do logs+=("$dir/fuzz-$i.log"); done
  fi
  local log line runs ran total=0
  for log in "${logs[@]}"; do
    line=$(grep -a -E '^Done [0-9]+ runs in [0-9]+ second' "$log" 2>/dev/null | tail -n 1 || true)
    if [ -z "$line" ]; then
      echo "$t: FAILED: $log does not say how the run ended"; return 1
    fi
    read -r _ runs _ _ ran _ <<<"$line"
    if [ "$runs" -eq 0 ]; then
      echo "$t: FAILED: no input was tried ($line)"; return 1
    fi
    if [ "$ran" -lt "$secs" ]; then
      echo "$t: FAILED: ran $ran of $secs seconds ($line)"; return 1
    fi
    total=$((total + runs))
  done
  if [ "$took" -lt "$secs" ]; then
    echo "$t: FAILED: ended after $took of $secs seconds by the clock"; return 1
  fi
  echo "$t: no failure; $total runs in $took seconds"
}

# Runs one target in ways that must pass or fail and checks that each does.
run_self_test() {
  local t=versioninfo secs=3 wrong=0
  work=$work/self-test
  rm -rf "$work"
  build "$t"
  seed "$t"
  local broken=$work/broken.dict
  printf 'word="no closing quote\n' >"$broken"
  # expect NAME pass|fail WORDS DICTIONARY [OPTION...]
  expect() {
    local name=$1 want=$2 words=$3 out got=pass
    shift 3
    fuzz "$t" "$secs" "$@"
    out=$(verdict "$t" "$secs") || got=fail
    if [ "$got" = "$want" ] && grep -qF -- "$words" <<<"$out"; then
      echo "ok: $name: $(head -n 1 <<<"$out")"
    else
      echo "WRONG: $name: expected to $want with \"$words\"; got:"
      sed 's/^/    /' <<<"$out"
      wrong=1
    fi
  }
  expect "a run for its full time" pass "no failure" ""
  expect "a dictionary with a broken line" fail "exited with status" "$broken"
  expect "an option that ends it early" fail "of $secs seconds" "" -runs=10
  touch "$work/$t/artifacts/crash-0"
  expect "a crash file in its artifacts" fail "failures found" ""
  rm -rf "$work"
  [ $wrong -eq 0 ] && echo "self-test: every verdict as expected" || echo "self-test: FAILED"
  return $wrong
}

if [ $self_test -eq 1 ]; then
  run_self_test
  exit
fi

for t in "${targets[@]}"; do
  [ -n "${sources[$t]:-}" ] || { echo "unknown target $t" >&2; exit 2; }
  build "$t"
  seed "$t"
done

for t in "${targets[@]}"; do
  dict=
  [ -f "$here/$t.dict" ] && dict=$here/$t.dict
  fuzz "$t" "$seconds" "$dict" &
done
wait
status=0
for t in "${targets[@]}"; do
  verdict "$t" "$seconds" || status=1
done
exit $status
