#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and the machine lacks, and
# fetches the source packages of the libraries the web page is built with (web/deps) into
# their download cache. A machine that has everything already is left alone (nothing is
# downloaded).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

packages=(
  g++ cmake make ninja-build pkg-config
  qt6-base-dev libpng-dev libjpeg-dev zlib1g-dev
  64tass
  cc1541
  libgtest-dev libgmock-dev libbenchmark-dev
  liblcms2-dev libexif-dev
  libvips-dev  # only the tests' reference for turning, profiles and scaling
  libcurl4-openssl-dev nlohmann-json3-dev
  xvfb xdotool imagemagick python3 python3-xlib dpkg-dev file desktop-file-utils
  emscripten node-acorn nodejs chromium patch ca-certificates
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# zlib, libjpeg-turbo, lcms2 and libexif for the page: Debian's sources of the packages above,
# checked by their SHA-256 sums (web/deps/sources.txt), into the user's cache
# (~/.cache/zavru-fli/sources, or $ZAVRU_SOURCE_CACHE); never into the source tree.
cmake -P "$here/../web/deps/sources.cmake"
