# Folder size treemap of 1,000,000 sparse files of mixed sizes in 20,000 folders: layout plus
# cushion shading to 1920x1080 after one scan, against `du -s` of the same tree.
# Figures: the map's and a zoom's drawing time, the longest event loop stall while the view
# draws, and the peak memory of a scan that records every file.
tree="$QV_BENCH_DATA/treemap-1m"
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(11)
folders = [root]
os.makedirs(root)
while len(folders) < 20000:
    if rnd.random() < 0.6:
        parent = folders[max(0, len(folders) - 1 - rnd.randrange(30))]
    else:
        parent = rnd.choice(folders)
    if parent.count('/') - root.count('/') > 20:
        parent = rnd.choice(folders[:100])
    p = os.path.join(parent, "d%05d" % len(folders))
    os.mkdir(p)
    folders.append(p)
exts = [".jpg", ".mp4", ".mp3", ".pdf", ".zip", ".txt", ".cpp", ".so", ".dat", ""]
wide = rnd.sample(folders, 10)
n = 0
def make(folder, i):
    # Mostly small files, some large ones: sizes spread over six orders of magnitude.
    size = int(10 ** rnd.uniform(0, 6)) if rnd.random() < 0.98 else rnd.randrange(10**7, 10**9)
    with open(os.path.join(folder, "f%07d%s" % (i, rnd.choice(exts))), "wb") as f:
        f.truncate(size)
for w in wide:  # a few folders of 20,000 files each
    for _ in range(20000):
        make(w, n); n += 1
while n < 1000000:
    make(rnd.choice(folders), n); n += 1
open(os.path.join(root, ".complete"), "w").close()
PY
fi

du -s "$tree" >/dev/null 2>&1
du_s=$(qv_median du -s "$tree")
read -r treemap_s zoom_s stall_ms < <("$QV_BENCH_BUILD/bench/bench_treemap" "$tree" 2>/dev/null)
qv_report treemap-1m "$treemap_s" du "$du_s"
qv_figure treemap-1m treemap_ms "$(echo "$treemap_s * 1000" | bc -l | xargs printf '%.0f')"
qv_figure treemap-1m zoom_ms "$(echo "$zoom_s * 1000" | bc -l | xargs printf '%.0f')"
qv_figure treemap-1m max_stall_ms "$stall_ms"
if [ -x /usr/bin/time ]; then
  qv_figure treemap-1m max_rss_kb "$(/usr/bin/time -f %M "$QV_BENCH_BUILD/src/quorvane-cli" treemap --size 1920x1080 \
    --tiles "$QV_BENCH_DATA/treemap-1m.tsv" "$tree" 2>&1 >/dev/null | tail -1)"
fi
