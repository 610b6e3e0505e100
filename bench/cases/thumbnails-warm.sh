# The same 100 thumbnails taken from the shared cache (fresh entries), against vipsthumbnail
# --size 160 making them from the files.
source "$QV_ROOT/bench/pictures.sh"
thw_dir=$(qv_pictures)
thw_cache="$QV_BENCH_DATA/thumbnail-cache-warm"
thw_vips="$QV_BENCH_DATA/vips-thumbs"
mkdir -p "$thw_cache" "$thw_vips"
XDG_CACHE_HOME="$thw_cache" "$QV_BENCH_BUILD/src/quorvane-cli" thumbnail --size 128 "$thw_dir"/*.jpg >/dev/null
thw_ours=$(XDG_CACHE_HOME="$thw_cache" qv_median "$QV_BENCH_BUILD/src/quorvane-cli" thumbnail --size 128 "$thw_dir"/*.jpg)
thw_theirs=$(qv_median vipsthumbnail --size 160 -o "$thw_vips/%s.jpg" "$thw_dir"/*.jpg)
qv_report thumbnails-warm "$thw_ours" vipsthumbnail "$thw_theirs"
