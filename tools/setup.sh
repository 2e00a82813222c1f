#!/usr/bin/env bash
# Installs every Debian package the build and the tests need and makes the
# de_DE.UTF-8 locale the locale tests switch to. Idempotent: it only calls
# apt-get when something is missing and localedef when the locale is. When
# another install holds the package manager's lock, it waits for it.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libfreetype-dev libpng-dev zlib1g-dev
  libasound2-dev libxtst-dev libxext-dev libx11-dev libxrandr-dev libdbus-1-dev libgl-dev libgl1-mesa-dri libglx-mesa0
  fonts-dejavu-core xvfb xauth openbox clang libclang-rt-14-dev
  xclip zenity dbus-daemon
  iproute2 util-linux locales cppcheck libexpat1-dev libpugixml-dev libcairo2-dev liblua5.4-dev liblo-tools
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
has_locale() { locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; }
[[ ${#missing[@]} -eq 0 ]] && has_locale && exit 0

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "setup: need root to install: ${missing[*]} de_DE.UTF-8" >&2; exit 1; }
  SUDO=sudo
fi

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another apt-get may be running (several builds share a machine): wait up
  # to ten minutes for its lock instead of failing.
  APT=(apt-get -o DPkg::Lock::Timeout=600)
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    $SUDO "${APT[@]}" update -q && break
    [[ $attempt -eq 10 ]] && exit 1
    sleep 30  # the package lists' lock may be held by another update
  done
  # Without a sync after every file it unpacks: on a fresh machine dpkg
  # spends most of the install waiting for them (a third of the time here),
  # and an install cut short by a power loss is made again from the start.
  $SUDO "${APT[@]}" -o Dpkg::Options::=--force-unsafe-io install -y -q --no-install-recommends "${missing[@]}"
fi

if ! has_locale; then
  echo "setup: making the de_DE.UTF-8 locale"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
