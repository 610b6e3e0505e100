# listing-100k: an explorer window navigating to a folder of 100,000 files and 1,000
# folders, until its list is filled; anchors: a readdir + stat loop and ls -l.
dir="$QV_BENCH_DATA/listing-100k"
if [ ! -f "$dir/.complete" ]; then
  rm -rf "$dir"; mkdir -p "$dir"
  ( cd "$dir" && seq -f "folder%05g" 1 1000 | xargs mkdir && seq -f "file%06g.txt" 1 100000 | xargs touch ) 
  touch "$dir/.complete"
fi
sync
read -r ours count bpe stall _ < <("$QV_BENCH_BUILD/bench/bench_listing" ours "$dir" "$QV_RUNS")
rd=()
for ((i = 0; i < QV_RUNS; i++)); do rd+=("$("$QV_BENCH_BUILD/bench/bench_listing" readdir "$dir" | awk '{print $2}')"); done
readdir=$(printf '%s\n' "${rd[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
ls=$(qv_median ls -l "$dir")
qv_report listing-100k "$ours" readdir "$readdir"
qv_report listing-100k "$ours" ls "$ls"
qv_figure listing-100k items "$count"
qv_figure listing-100k bytes_per_entry "$bpe"
qv_figure listing-100k max_stall_ms "$stall"
