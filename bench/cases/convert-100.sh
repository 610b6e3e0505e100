# JPEG pictures of 12 megapixels to 24-bit PNG: quorvane-cli convert (both cores) against a
# loop of ImageMagick's convert over the same files. ImageMagick takes about 6 s a picture here,
# so the case takes 20 of the shared 100 pictures, times ours three times and the anchor once:
# the whole case stays within a few minutes (CV_PICTURES and CV_ANCHOR_RUNS change that).
source "$QV_ROOT/bench/pictures.sh"
cv_all=$(qv_pictures)
cv_dir="$QV_BENCH_DATA/convert-sources"
rm -rf "$cv_dir"; mkdir -p "$cv_dir"
for cv_f in $(ls "$cv_all"/*.jpg | head -n "${CV_PICTURES:-20}"); do ln "$cv_f" "$cv_dir/" 2>/dev/null || cp "$cv_f" "$cv_dir/"; done
cv_ours_out="$QV_BENCH_DATA/convert-ours" cv_theirs_out="$QV_BENCH_DATA/convert-theirs"
cv_loop() {
  local f
  for f in "$cv_dir"/*.jpg; do convert-im6.q16 "$f" -type TrueColor "PNG24:$cv_theirs_out/$(basename "$f" .jpg).PNG"; done
}
cv_t_ours=() cv_t_theirs=()
for ((cv_i = 0; cv_i < 3; cv_i++)); do
  rm -rf "$cv_ours_out"; mkdir -p "$cv_ours_out"
  cv_t_ours+=("$(qv_time "$QV_BENCH_BUILD/src/quorvane-cli" convert --format PNG "$cv_ours_out" "$cv_dir"/*.jpg)")
done
for ((cv_i = 0; cv_i < ${CV_ANCHOR_RUNS:-1}; cv_i++)); do
  rm -rf "$cv_theirs_out"; mkdir -p "$cv_theirs_out"
  cv_t_theirs+=("$(qv_time cv_loop)")
done
cv_med() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.4f\n", m}'; }
qv_report convert-100 "$(printf '%s\n' "${cv_t_ours[@]}" | cv_med)" convert "$(printf '%s\n' "${cv_t_theirs[@]}" | cv_med)"
rm -rf "$cv_ours_out" "$cv_theirs_out" "$cv_dir"
