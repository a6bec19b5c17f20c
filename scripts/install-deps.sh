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
  stress-ng
  libdeflate-dev
  librsvg2-bin desktop-file-utils dpkg-dev file lintian x11-utils
  libsecret-1-dev gnome-keyring dbus-daemon libglib2.0-bin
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

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Ruffle, the Flash player of the player page (npm @ruffle-rs/ruffle 0.6.0, MIT/Apache-2.0), packed
# into third_party/ruffle/ when missing (npm pack, else the registry's tarball by curl, installed
# above) and checked against its published digest; CMake checks it again and unpacks it into the
# program folder.
RUFFLE_DIR="$(cd "$(dirname "$0")/.." && pwd)/third_party/ruffle"
RUFFLE_TGZ="$RUFFLE_DIR/ruffle-rs-ruffle-0.6.0.tgz"
RUFFLE_SHA512="P2X1zDENBoiLt2ZjPcsUzaDxoR7fVF2e1U/bi7hbIAQEjkykxljSoG8AgbywHvlVVzL9Y5tIZMRqDwIm31jgPA=="
if [ ! -f "$RUFFLE_TGZ" ]; then
  mkdir -p "$RUFFLE_DIR"
  if command -v npm >/dev/null 2>&1; then
    (cd "$RUFFLE_DIR" && npm pack --silent @ruffle-rs/ruffle@0.6.0 >/dev/null)
  else
    curl -fsSL -o "$RUFFLE_TGZ.part" https://registry.npmjs.org/@ruffle-rs/ruffle/-/ruffle-0.6.0.tgz
    mv "$RUFFLE_TGZ.part" "$RUFFLE_TGZ"
  fi
fi
ruffle_hex="$(sha512sum "$RUFFLE_TGZ" | cut -d' ' -f1)"
if [ "$(printf "$(echo "$ruffle_hex" | sed 's/../\\x&/g')" | base64 -w0)" != "$RUFFLE_SHA512" ]; then
  echo "install-deps: $RUFFLE_TGZ does not match the published digest; removed" >&2
  rm -f "$RUFFLE_TGZ"
  exit 1
fi
