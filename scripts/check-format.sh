#!/usr/bin/env bash
# Lists every C++ file under src, tests, bench and fuzz that clang-format (.clang-format at the
# root) would change, and fails when there is one.  Changes nothing.
# Usage: scripts/check-format.sh [ROOT]   (ROOT defaults to this checkout)
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cf=${CLANG_FORMAT:-clang-format}
command -v "$cf" >/dev/null || { echo "check-format: $cf not found (scripts/deps.sh installs it)" >&2; exit 2; }
[ -f "$root/.clang-format" ] || { echo "check-format: no .clang-format in $root" >&2; exit 2; }

cd "$root"
mapfile -d '' files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) \
    -not -path 'fuzz/work/*' -print0 2>/dev/null | sort -z)
[ ${#files[@]} -gt 0 ] || { echo "check-format: no source files found under $root" >&2; exit 2; }

# --dry-run -Werror reports each spot as "FILE:LINE:COL: error: ... [-Wclang-format-violations]"
# and changes nothing; batches keep it to a few processes.
out=$(printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P 2 "$cf" --style=file --dry-run -Werror 2>&1) && rc=0 || rc=$?
bad=$(printf '%s\n' "$out" | grep -- '-Wclang-format-violations' | cut -d: -f1 | sort -u || true)
if [ -z "$bad" ] && [ "$rc" -ne 0 ]; then
    printf '%s\n' "$out" >&2
    echo "check-format: $cf failed" >&2
    exit 2
fi
if [ -n "$bad" ]; then
    printf '%s\n' "$bad" | sed 's/^/not formatted: /'
    echo "check-format: $(printf '%s\n' "$bad" | wc -l) of ${#files[@]} files are not formatted;" \
        "fix with: $cf -i --style=file FILE..."
    exit 1
fi
echo "check-format: all ${#files[@]} files formatted"
