# The listing of a 100,000-entry archive: quorvane-cli zipinfo (the preview's reader and table)
# against `zipinfo -1`, wall time.
zl_dir="$QV_BENCH_DATA/zip-list"
mkdir -p "$zl_dir"
if [ ! -f "$zl_dir/100k.zip" ]; then
  python3 - "$zl_dir/100k.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    for i in range(100000):
        z.writestr('folder%03d/entry%06d.txt' % (i % 500, i), b'x' * (i % 50))
PY
fi
qv_report zip-list "$(qv_median "$QV_BENCH_BUILD/src/quorvane-cli" zipinfo "$zl_dir/100k.zip")" zipinfo \
  "$(qv_median zipinfo -1 "$zl_dir/100k.zip")"
# The same archive in the preview window (offscreen): the event loop's longest gap while the
# listing is read and shown, the median of the runs.
zl_stalls=()
for ((zl_i = 0; zl_i < QV_RUNS; zl_i++)); do
  zl_stalls+=("$(QT_QPA_PLATFORM=offscreen "$QV_BENCH_BUILD/bench/bench_ziplist" "$zl_dir/100k.zip" 2>/dev/null | awk '{print $2}')")
done
qv_figure zip-list max_stall_ms "$(printf '%s\n' "${zl_stalls[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
