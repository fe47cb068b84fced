#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the tools need.
# Quick when everything is already present: apt-get runs only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-image-formats-plugins
  qt6-qpa-plugins libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsodium-dev nlohmann-json3-dev
  libsqlite3-dev libpq-dev postgresql
  libxml2-dev
  libwmf-dev libwmf-bin libemf2svg-dev
  fonts-urw-base35
  xvfb xauth fonts-dejavu-core
  fonts-liberation
  clang-14 libclang-rt-14-dev
  time
  dpkg-dev file desktop-file-utils appstream libxml2-utils man-db shared-mime-info
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
