# group-rename-10k: 10,000 files given a new extension by the group rename job; anchor: a bare
# loop of renameat2(RENAME_NOREPLACE) over the same names, made the same way, same run.
dir="$QV_BENCH_DATA/group-rename-10k"
mkdir -p "$dir"
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
o=(); a=()
for ((i = 0; i < QV_RUNS; i++)); do
  o+=("$("$QV_BENCH_BUILD/bench/bench_grouprename" ours "$dir")")
  a+=("$("$QV_BENCH_BUILD/bench/bench_grouprename" renameat2 "$dir")")
done
ours=$(printf '%s\n' "${o[@]}" | median)
anchor=$(printf '%s\n' "${a[@]}" | median)
qv_report group-rename-10k "$ours" renameat2 "$anchor"
