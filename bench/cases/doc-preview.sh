# doc-preview: ten .doc files previewed in a row through the kept office, against a cold
# `soffice --headless --convert-to rtf` of one of them with a fresh profile. Figures: the first
# document selected as the window opens (from the opening: the office starts with the window),
# the first selected once the office is ready (from the selection; with the seconds the office
# took to be ready), and each later one.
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
read -r doc_ready doc_settled < <("$QV_BENCH_BUILD/bench/bench_documents" docready "$docs/d05.doc")
cold() {
  local prof out
  prof=$(mktemp -d); out=$(mktemp -d)
  soffice --headless "-env:UserInstallation=file://$prof" --convert-to rtf --outdir "$out" "$docs/d05.doc"
  rm -rf "$prof" "$out"
}
doc_cold=$(qv_median cold)
qv_report doc-preview-first "$doc_first" soffice "$doc_cold"
qv_report doc-preview-first-ready "$doc_settled" soffice "$doc_cold"
qv_figure doc-preview-first-ready ready_s "$doc_ready"
qv_report doc-preview "$doc_each" soffice "$doc_cold"
