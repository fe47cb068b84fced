#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the tools need.
# Quick when everything is already present: apt-get runs only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-image-formats-plugins
  qt6-qpa-plugins libgl-dev qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  libsodium-dev nlohmann-json3-dev
  libsqlite3-dev libpq-dev postgresql sqlite3
  libxml2-dev
  qt6-httpserver-dev qt6-websockets-dev libssl-dev curl libqrencode-dev
  libavahi-client-dev avahi-daemon dbus-daemon
  libwmf-dev libwmf-bin libemf2svg-dev
  fonts-urw-base35
  xvfb xauth fonts-dejavu-core
  libxcb1-dev openbox xdotool x11-utils wmctrl
  cage xwayland grim qt6-wayland
  fonts-liberation
  clang-14 libclang-rt-14-dev clang-format-14
  time locales python3 poppler-utils
  chromium
  dpkg-dev file desktop-file-utils appstream libxml2-utils man-db shared-mime-info
  # xdg-mime asks shared-mime-info through it, as desktops do (not libmagic).
  libfile-mimeinfo-perl
)

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The browser page's tests drive chromium from node; a machine that has node
# from elsewhere keeps it.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The students' desktops run ru_RU.UTF-8, and so do the window tests: a fault
# that only its decimal comma shows must show here too. Enabled in
# /etc/locale.gen (once) and generated only when it is not there yet.
if ! env -u LOCPATH locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  if [ -f /etc/locale.gen ] && grep -qE '^#[[:space:]]*ru_RU.UTF-8 UTF-8' /etc/locale.gen; then
    $sudo sed -i -E 's/^#[[:space:]]*(ru_RU.UTF-8 UTF-8)/\1/' /etc/locale.gen
  elif ! grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  echo "Generating the locale ru_RU.UTF-8" >&2
  $sudo locale-gen >/dev/null
fi
