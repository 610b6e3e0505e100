# Copying a folder of 1 GiB in mixed files (many small, a few large) with the engine,
# against cp -r of the same folder in the same run.
source "$(dirname "${BASH_SOURCE[0]}")/copy-1g-tree.inc"
out="$QV_BENCH_DATA/copy-1g/out"
rm -rf "$out"; mkdir -p "$out"
qv_copy_ours() { local d; d=$(mktemp -d -p "$out"); "$QV_BENCH_BUILD/bench/bench_fileops" copy "$src" "$d"; }
qv_copy_cp() { local d; d=$(mktemp -d -p "$out"); cp -r "$src" "$d/"; }
sync
ours=$(qv_median qv_copy_ours)
anchor=$(qv_median qv_copy_cp)
qv_report copy-1g "$ours" cp "$anchor"
rm -rf "$out"
