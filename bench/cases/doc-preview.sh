# doc-preview: ten .doc files previewed in a row through the kept office. Figures: the first
# preview (the office starts), and each later one against a cold
# `soffice --headless --convert-to rtf` of the same file with a fresh profile.
docs="$QV_BENCH_DATA/doc-preview"
if [ ! -f "$docs/.complete" ]; then
  rm -rf "$docs"; mkdir -p "$docs/rtf"
  python3 - "$docs/rtf" <<'PY'
import random, sys
rnd = random.Random(5)
words = "alpha beta gamma delta preview window document letter report paragraph".split()
for i in range(10):
    paras = []
    for _ in range(60):
        paras.append(" ".join(rnd.choice(words) for _ in range(rnd.randrange(20, 60))))
    body = "\\par\n".join(("{\\b %s} " % p) if j % 7 == 0 else p for j, p in enumerate(paras))
    open("%s/d%02d.rtf" % (sys.argv[1], i), "w").write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs22 " + body + "}")
PY
  soffice --headless "-env:UserInstallation=file://$docs/make-profile" --convert-to doc --outdir "$docs" "$docs"/rtf/*.rtf >/dev/null 2>&1
  rm -rf "$docs/make-profile"
  touch "$docs/.complete"
fi
read -r doc_first doc_each < <("$QV_BENCH_BUILD/bench/bench_documents" doc "$docs"/d*.doc)
qv_figure doc-preview first_s "$doc_first"
cold() {
  local prof out
  prof=$(mktemp -d); out=$(mktemp -d)
  soffice --headless "-env:UserInstallation=file://$prof" --convert-to rtf --outdir "$out" "$docs/d05.doc"
  rm -rf "$prof" "$out"
}
doc_cold=$(qv_median cold)
qv_report doc-preview "$doc_each" soffice "$doc_cold"
