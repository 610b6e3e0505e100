#!/usr/bin/env bash
# Checks the layering rules (what core, engines, windows and shared widgets may include; who
# may encode file names; no include circle between subsystems).  See scripts/check_rules.py.
# Prints each violation as FILE:LINE and fails when there is one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/check_rules.py" "${1:-$here/..}"
