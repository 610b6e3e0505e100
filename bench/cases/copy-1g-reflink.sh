# Copying the 1 GiB folder of copy-1g within an XFS volume that shares extents (reflink), with
# the engine against `cp -r --reflink=auto`. The volume is an image on a loop device, so the
# case needs root, loop devices and mkfs.xfs; elsewhere it says so and skips. After the runs,
# `filefrag -v` must show the engine's copies sharing their extents with the originals.
if [ "$(id -u)" -ne 0 ] || [ ! -e /dev/loop-control ] || ! command -v mkfs.xfs >/dev/null ||
  ! command -v losetup >/dev/null || ! command -v filefrag >/dev/null; then
  echo "copy-1g-reflink: skipped (needs root, loop devices, mkfs.xfs, losetup and filefrag)"
  return 0
fi
source "$(dirname "${BASH_SOURCE[0]}")/copy-1g-tree.inc"
rl_dir="$QV_BENCH_DATA/copy-1g-reflink"
rl_img="$rl_dir/xfs.img"
rl_mnt="$rl_dir/mnt"
rl_loop=""
rl_cleanup() {
  mountpoint -q "$rl_mnt" && umount "$rl_mnt"
  [ -n "$rl_loop" ] && losetup -d "$rl_loop"
  rm -rf "$rl_dir"
}
trap rl_cleanup EXIT
rm -rf "$rl_dir"; mkdir -p "$rl_mnt"
truncate -s 4G "$rl_img"
if ! mkfs.xfs -q -m reflink=1 "$rl_img" || ! rl_loop=$(losetup --find --show "$rl_img") ||
  ! mount "$rl_loop" "$rl_mnt"; then
  echo "copy-1g-reflink: skipped (the XFS image could not be made or mounted)"
  return 0
fi
cp -r "$src" "$rl_mnt/src"
mkdir -p "$rl_mnt/out"
qv_copy_ours() { local d; d=$(mktemp -d -p "$rl_mnt/out"); "$QV_BENCH_BUILD/bench/bench_fileops" copy "$rl_mnt/src" "$d"; }
qv_copy_cp() { local d; d=$(mktemp -d -p "$rl_mnt/out"); cp -r --reflink=auto "$rl_mnt/src" "$d/"; }
sync
ours=$(qv_median qv_copy_ours)
anchor=$(qv_median qv_copy_cp)
qv_report copy-1g-reflink "$ours" cp "$anchor"
# The engine's copy of a large and a small file: every extent shared with its original.
rl_check=$(mktemp -d -p "$rl_mnt/out")
"$QV_BENCH_BUILD/bench/bench_fileops" copy "$rl_mnt/src" "$rl_check"
rl_unshared=0
for f in large/part1.bin small/d1/f1.dat; do
  rl_extents=$(filefrag -v "$rl_check/src/$f" | awk '/^ *[0-9]+:/ {n++; if ($0 !~ /shared/) u++} END {print n + 0, u + 0}')
  read -r rl_n rl_u <<<"$rl_extents"
  if [ "$rl_n" -eq 0 ] || [ "$rl_u" -ne 0 ]; then
    echo "copy-1g-reflink: $f: $rl_u of $rl_n extents not shared" >&2
    rl_unshared=1
  fi
done
qv_figure copy-1g-reflink extents_shared "$([ "$rl_unshared" -eq 0 ] && echo yes || echo no)"
