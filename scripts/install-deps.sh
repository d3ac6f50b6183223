#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run and test.
# As root it installs what is missing with apt-get; otherwise it prints the
# command to run and exits non-zero.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config git
  libsqlite3-dev
  nlohmann-json3-dev
  libglm-dev
  libbullet-dev
  libsdl2-dev libepoxy-dev libegl-dev libgl1-mesa-dri
  libfreetype-dev libfontconfig-dev fonts-wqy-microhei fonts-dejavu-core
  libpng-dev
  xvfb xauth
  libgtest-dev libgmock-dev
  libbenchmark-dev
  clang
  time
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# A fresh machine may have no package lists yet; refresh them once if an
# install cannot find what it needs.
if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
