# sort-100k: re-sorting a shown list of 100,000 files and 1,000 folders by each of the
# five orders (size, type, date, extension, name); anchor: sort(1) of the same names, as
# many times. The view must stay responsive: max_stall_ms is the longest event-loop stall;
# bytes_per_entry is what the sorted list holds, its collation keys included.
dir="$QV_BENCH_DATA/sort-100k"
if [ ! -f "$dir/.complete" ]; then
  rm -rf "$dir"; mkdir -p "$dir"
  # Names, extensions, sizes and dates that differ, so that every order has work to do.
  ( cd "$dir" &&
    seq -f "Folder%g" 1 1000 | xargs mkdir &&
    awk 'BEGIN { srand(7); split("report photo Data notes archive IMG song backup", w, " ");
                 split("txt TXT jpg pdf tar.gz doc mp3 c", e, " ");
                 for (i = 1; i <= 100000; i++)
                   printf "%s%d_%d.%s\n", w[int(rand()*8)+1], int(rand()*100000), i, e[int(rand()*8)+1] }' > ../sort-100k.names &&
    xargs touch < ../sort-100k.names &&
    for g in 0 1 2 3 4 5 6 7 8 9; do
      grep "_[0-9]*$g\." ../sort-100k.names | xargs truncate -s $((g * 4099 + 7))
      grep "_[0-9]*$g[0-9]\." ../sort-100k.names | xargs touch -d "@$((1500000000 + g * 86400 * 37))"
    done )
  touch "$dir/.complete"
fi
names="$QV_BENCH_DATA/sort-100k.list"
ls -f "$dir" > "$names"
read -r ours count stall bpe < <("$QV_BENCH_BUILD/bench/bench_sortlist" sort "$dir" "$QV_RUNS")
anchor=$(qv_median bash -c 'for i in 1 2 3 4 5; do sort "$0" > /dev/null; done' "$names")
qv_report sort-100k "$ours" sort "$anchor"
qv_figure sort-100k items "$count"
qv_figure sort-100k max_stall_ms "$stall"
qv_figure sort-100k bytes_per_entry "$bpe"
