# filter-100k: applying the include filter *.txt and the exclude masks a* and *7.txt to the
# folder of sort-100k (its list refilled through the filters), against find(1) with the
# same patterns; also quorvane-cli ls over the same engine.
dir="$QV_BENCH_DATA/sort-100k"
if [ ! -f "$dir/.complete" ]; then
  echo "filter-100k: run the sort-100k benchmark first to make its folder" >&2
  ( source "$QV_ROOT/bench/cases/sort-100k.sh" ) > /dev/null
fi
read -r ours count stall _ < <("$QV_BENCH_BUILD/bench/bench_sortlist" filter "$dir" "$QV_RUNS" '*.txt' 'a*; *7.txt')
# Folders pass the include filter, so find keeps them too.
anchor=$(qv_median find "$dir" -mindepth 1 -maxdepth 1 \( -type d -o -iname '*.txt' \) ! -iname 'a*' ! -iname '*7.txt')
cli=$(qv_median "$QV_BENCH_BUILD/src/quorvane-cli" ls --include '*.txt' --exclude 'a*; *7.txt' "$dir")
qv_report filter-100k "$ours" find "$anchor"
qv_report filter-100k-cli "$cli" find "$anchor"
qv_figure filter-100k items "$count"
qv_figure filter-100k max_stall_ms "$stall"
