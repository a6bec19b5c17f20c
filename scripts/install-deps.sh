#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need. Safe to run again.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config git
  qtbase5-dev qtwebengine5-dev libqt5webchannel5-dev libqt5svg5-dev qttools5-dev qttools5-dev-tools
  libzmq3-dev cppzmq-dev libzip-dev zlib1g-dev libtinyxml2-dev liblog4cplus-dev libxml2-dev
  libssl-dev libmpv-dev libqpdf-dev libmupdf-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev
  libmujs-dev libharfbuzz-dev libbrotli-dev libudev-dev libsystemd-dev libgtest-dev libgmock-dev
  dosfstools
  xvfb xauth curl openssl zip iproute2 python3 python3-zmq python3-serial qpdf mupdf-tools
  nginx-light mpv
  xdg-utils
  ffmpeg
  fonts-wqy-microhei
  xdg-utils
  qt5-image-formats-plugins kimageformat-plugins
  clang-format
)
# Office documents are converted with LibreOffice; a suite already installed (soffice) is kept, as
# the packages without a user interface would replace it.
if ! command -v soffice >/dev/null 2>&1; then
  PACKAGES+=(libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui)
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
