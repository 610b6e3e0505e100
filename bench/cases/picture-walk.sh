# picture-walk: the preview walked through 100 JPEG pictures of 12 megapixels at Fit in an
# 800 x 600 view, as a held arrow key would. ratio = our median time to the picture shown,
# over vipsthumbnail --size 800's mean time per picture over the same files in one process;
# the worst time is its own figure.
source "$QV_ROOT/bench/pictures.sh"
pw_dir=$(qv_pictures)
pw_out="$QV_BENCH_DATA/vips-800"
mkdir -p "$pw_out"
cat "$pw_dir"/*.jpg >/dev/null # both sides read from the page cache
read -r pw_median pw_worst pw_count < <("$QV_BENCH_BUILD/bench/bench_picturewalk" "$pw_dir")
pw_vips=$(qv_median vipsthumbnail --size 800 -o "$pw_out/%s.jpg" "$pw_dir"/*.jpg)
pw_vips_each=$(echo "scale=6; $pw_vips / $pw_count" | bc -l)
qv_figure picture-walk worst_ms "$pw_worst"
qv_report picture-walk "$(echo "scale=6; $pw_median / 1000" | bc -l)" vipsthumbnail "$pw_vips_each"
