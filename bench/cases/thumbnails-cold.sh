# The shared thumbnail cache filled from nothing for 100 JPEG pictures of 12 megapixels
# (quorvane-cli thumbnail --size 160, large entries), against vipsthumbnail --size 160 over the
# same files in one process: both make pictures of the same size.
source "$QV_ROOT/bench/pictures.sh"
thc_dir=$(qv_pictures)
thc_cache="$QV_BENCH_DATA/thumbnail-cache"
thc_vips="$QV_BENCH_DATA/vips-thumbs"
thc_t_ours=() thc_t_theirs=()
for ((thc_i = 0; thc_i < QV_RUNS; thc_i++)); do
  rm -rf "$thc_cache" "$thc_vips"
  mkdir -p "$thc_cache" "$thc_vips"
  thc_t_ours+=("$(XDG_CACHE_HOME="$thc_cache" qv_time "$QV_BENCH_BUILD/src/quorvane-cli" thumbnail --size 160 "$thc_dir"/*.jpg)")
  thc_t_theirs+=("$(qv_time vipsthumbnail --size 160 -o "$thc_vips/%s.jpg" "$thc_dir"/*.jpg)")
done
thc_med() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.4f\n", m}'; }
qv_report thumbnails-cold "$(printf '%s\n' "${thc_t_ours[@]}" | thc_med)" vipsthumbnail \
  "$(printf '%s\n' "${thc_t_theirs[@]}" | thc_med)"
# The Thumbnails window making them (empty cache, offscreen): the event loop's longest gap, the
# median of the runs.
thc_stalls=()
for ((thc_i = 0; thc_i < QV_RUNS; thc_i++)); do
  thc_stalls+=("$("$QV_BENCH_BUILD/bench/bench_thumbnailwindow" "$thc_dir" 2>/dev/null | awk '{print $2}')")
done
qv_figure thumbnails-cold max_stall_ms "$(printf '%s\n' "${thc_stalls[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
