#!/usr/bin/env bash
# Installs every Debian package Quorvane needs to build, run, test, check, fuzz and benchmark.
# Only packages that are missing are installed; sudo is used when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang-format python3
  clang libclang-rt-14-dev llvm
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-tools-dev qt6-tools-dev-tools
  qt6-webengine-dev qt6-webengine-dev-tools qt6-pdf-dev
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  qt6-image-formats-plugins qt6-svg-dev qt6-qpa-plugins libgl-dev libxkbcommon-dev
  libzip-dev zipcmp zipmerge ziptool
  libmagick++-6.q16-dev libmagickcore-6.q16-6-extra imagemagick
  libfreexl-dev libicu-dev poppler-utils zip unzip
  binutils-mingw-w64-x86-64 openssl
  shared-mime-info xdg-utils desktop-file-utils appstream groff-base hicolor-icon-theme adwaita-icon-theme
  lintian dpkg-dev file libxcb1-dev
  fonts-dejavu-core
  xvfb xauth time procps util-linux dbus-daemon dbus-bin
  p7zip-full libdeflate-dev
  libtiff-tools libvips-tools
  libreoffice-writer-nogui python3-uno python3-xlwt catdoc qpdf
  gstreamer1.0-plugins-bad gstreamer1.0-tools fluidsynth fluid-soundfont-gm
  trash-cli xfsprogs
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
