# xls-preview: a 65,536 x 20 sheet from selection to its grid shown, against xls2csv (catdoc)
# printing the same workbook.
book="$QV_BENCH_DATA/xls-preview/big.xls"
if [ ! -f "$book" ]; then
  mkdir -p "$(dirname "$book")"
  /usr/bin/python3 - "$book" <<'PY'
import random, sys, xlwt
rnd = random.Random(3)
words = "alpha beta gamma delta north south east west".split()
wb = xlwt.Workbook()
s = wb.add_sheet("Data")
for r in range(65536):
    for c in range(20):
        if c % 4 == 0:
            s.write(r, c, rnd.choice(words) + str(r))
        elif c % 4 == 1:
            s.write(r, c, r * 20 + c)
        else:
            s.write(r, c, rnd.random() * 1000)
wb.save(sys.argv[1])
PY
fi
cat "$book" >/dev/null
xls_ours=$(for ((i = 0; i < QV_RUNS; i++)); do "$QV_BENCH_BUILD/bench/bench_documents" xls "$book"; done |
  sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.4f\n", m}')
xls_anchor=$(qv_median xls2csv "$book")
qv_report xls-preview "$xls_ours" xls2csv "$xls_anchor"
