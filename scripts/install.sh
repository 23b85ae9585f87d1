#!/usr/bin/env bash
# Installs what is missing to build and run Vorthanex (and, with --test, to test it) on
# Debian 12. Idempotent: does nothing when everything is there.
set -euo pipefail
cd "$(dirname "$0")/.."

want_tests=0
[ "${1:-}" = "--test" ] && want_tests=1

build_packages=(
  build-essential cmake pkg-config
  libwebkit2gtk-4.1-dev nlohmann-json3-dev libspdlog-dev libfmt-dev libpcre2-dev libbrotli-dev
  libvips-dev libjpeg62-turbo-dev libimagequant-dev libdeflate-dev libspng-dev libwebp-dev
  libgif-dev libtiff-dev
)
runtime_packages=(
  ffmpeg xdg-utils libglib2.0-bin
  gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-plugins-bad gstreamer1.0-gl libgl1-mesa-dri
  fonts-noto-color-emoji
)
test_packages=(
  libgtest-dev libgmock-dev clang libclang-rt-14-dev clang-format
  xvfb xauth webkit2gtk-driver xdotool x11-utils imagemagick openbox wmctrl
)

packages=("${build_packages[@]}" "${runtime_packages[@]}")
[ "$want_tests" = 1 ] && packages+=("${test_packages[@]}")
# Debian's Node and npm only when there is none; an older Node is never replaced here, and a
# newer one is used as it is (scripts/node.sh).
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The interface's tools need Node 20.19 or newer: when the node on PATH is older, a pinned one
# goes into .tools/node of this project, once.
source scripts/node.sh
install_project_node
use_project_node

# The interface's packages, from the lock file; again only when the lock changed.
if [ -f ui/package-lock.json ]; then
  stamp=ui/node_modules/.vorthanex-lock.sha256
  sum=$(sha256sum ui/package-lock.json | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$sum" ]; then
    (cd ui && npm ci --no-audit --no-fund --loglevel=error)
    echo "$sum" > "$stamp"
  fi
fi
