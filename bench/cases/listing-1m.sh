# listing-1m: an explorer window navigating to a folder of 1,000,000 files and 1,000 folders;
# the figure is max_stall_ms, the longest the event loop went without turning from the
# navigation until the list was filled, laid out and painted (half a second after the fill).
# Also the time to the fill's end against the readdir + stat loop, one run each by default.
dir="$QV_BENCH_DATA/listing-1m"
if [ ! -f "$dir/.complete" ]; then
  rm -rf "$dir"; mkdir -p "$dir"
  ( cd "$dir" && seq -f "folder%05g" 1 1000 | xargs mkdir && seq -f "file%07g.txt" 1 1000000 | xargs touch )
  touch "$dir/.complete"
fi
sync
runs=${QV_RUNS_1M:-3}
read -r ours count bpe stall stallcpu < <("$QV_BENCH_BUILD/bench/bench_listing" ours "$dir" "$runs" 500)
readdir=$("$QV_BENCH_BUILD/bench/bench_listing" readdir "$dir" | awk '{print $2}')
qv_report listing-1m "$ours" readdir "$readdir"
qv_figure listing-1m items "$count"
qv_figure listing-1m bytes_per_entry "$bpe"
qv_figure listing-1m max_stall_ms "$stall"
# The UI thread's own CPU time in its longest turn: the stall without a loaded machine's waits.
qv_figure listing-1m max_stall_cpu_ms "$stallcpu"
