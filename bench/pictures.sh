# The 100 JPEG pictures of 12 megapixels (4000 x 3000) the picture benchmarks share: one
# picture made by ImageMagick, then 99 others rolled from it so that no two files are alike.
qv_pictures() {
  local dir="$QV_BENCH_DATA/pictures-12mp" i
  mkdir -p "$dir"
  if [ "$(ls "$dir"/*.jpg 2>/dev/null | wc -l)" -ne 100 ]; then
    convert-im6.q16 -size 4000x3000 plasma:fractal -seed 7 -quality 90 "$dir/base.ppm"
    for ((i = 0; i < 100; i++)); do
      convert-im6.q16 "$dir/base.ppm" -roll "+$((i * 37))+$((i * 23))" -quality 90 "$dir/$(printf 'p%03d' "$i").jpg"
    done
    rm -f "$dir/base.ppm"
  fi
  echo "$dir"
}
