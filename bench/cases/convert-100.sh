# 100 JPEG pictures of 12 megapixels to 24-bit PNG: quorvane-cli convert (both cores) against a
# loop of ImageMagick's convert over the same files.
source "$QV_ROOT/bench/pictures.sh"
cv_dir=$(qv_pictures)
cv_ours_out="$QV_BENCH_DATA/convert-ours" cv_theirs_out="$QV_BENCH_DATA/convert-theirs"
cv_loop() {
  local f
  for f in "$cv_dir"/*.jpg; do convert-im6.q16 "$f" -type TrueColor "PNG24:$cv_theirs_out/$(basename "$f" .jpg).PNG"; done
}
cv_t_ours=() cv_t_theirs=()
for ((cv_i = 0; cv_i < QV_RUNS; cv_i++)); do
  rm -rf "$cv_ours_out" "$cv_theirs_out"
  mkdir -p "$cv_ours_out" "$cv_theirs_out"
  cv_t_ours+=("$(qv_time "$QV_BENCH_BUILD/src/quorvane-cli" convert --format PNG "$cv_ours_out" "$cv_dir"/*.jpg)")
  cv_t_theirs+=("$(qv_time cv_loop)")
done
cv_med() { sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.4f\n", m}'; }
qv_report convert-100 "$(printf '%s\n' "${cv_t_ours[@]}" | cv_med)" convert "$(printf '%s\n' "${cv_t_theirs[@]}" | cv_med)"
rm -rf "$cv_ours_out" "$cv_theirs_out"
