# quorvane-cli unzip (test, then extract everything with its durability syncs) against
# `unzip -tq` + `unzip -q` + `sync` of the same archive, wall time.
source "$(dirname "${BASH_SOURCE[0]}")/zip-tree.inc"
ze_dir="$QV_BENCH_DATA/zip-extract"
mkdir -p "$ze_dir"
[ -f "$ze_dir/tree.zip" ] || (cd "$zt_dir" && zip -6 -r -q "$ze_dir/tree.zip" .)
ze_t_ours=() ze_t_theirs=()
for ((ze_i = 0; ze_i < QV_RUNS; ze_i++)); do
  rm -rf "$ze_dir/ours" "$ze_dir/unzip" && mkdir -p "$ze_dir/ours" "$ze_dir/unzip"
  ze_t_ours+=("$(qv_time "$QV_BENCH_BUILD/src/quorvane-cli" unzip --dest "$ze_dir/ours" "$ze_dir/tree.zip")")
  ze_t_theirs+=("$(qv_time sh -c "unzip -tq '$ze_dir/tree.zip' && unzip -q '$ze_dir/tree.zip' -d '$ze_dir/unzip' && sync")")
done
ze_med() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.4f\n", m}'; }
qv_report zip-extract "$(printf '%s\n' "${ze_t_ours[@]}" | ze_med)" unzip "$(printf '%s\n' "${ze_t_theirs[@]}" | ze_med)"
rm -rf "$ze_dir/ours" "$ze_dir/unzip"
