# quorvane-cli zip --recurse --paths of the mixed tree against `zip -9 -r -q`, wall time, and
# the archive sizes (size_ratio = ours / zip's).
source "$(dirname "${BASH_SOURCE[0]}")/zip-tree.inc"
zc_out="$QV_BENCH_DATA/zip-create"
mkdir -p "$zc_out"
zc_t_ours=() zc_t_theirs=()
for ((zc_i = 0; zc_i < QV_RUNS; zc_i++)); do
  rm -f "$zc_out/ours.zip" "$zc_out/zip.zip"
  zc_t_ours+=("$(cd "$zt_dir" && qv_time "$QV_BENCH_BUILD/src/quorvane-cli" zip --recurse --paths "$zc_out/ours.zip" .)")
  zc_t_theirs+=("$(cd "$zt_dir" && qv_time zip -9 -r -q "$zc_out/zip.zip" .)")
done
zc_med() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.4f\n", m}'; }
qv_report zip-create "$(printf '%s\n' "${zc_t_ours[@]}" | zc_med)" zip "$(printf '%s\n' "${zc_t_theirs[@]}" | zc_med)"
qv_figure zip-create size_ratio "$(echo "scale=4; $(stat -c %s "$zc_out/ours.zip") / $(stat -c %s "$zc_out/zip.zip")" | bc -l)"
