#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the game need.
# Idempotent: packages already present are skipped, apt runs only when something is missing.
#   scripts/setup.sh               the native build (what CI installs)
#   scripts/setup.sh --cross arm64 also the arm64 cross compiler, the arm64 libraries
#                                  (multiarch) and qemu-user to run the result
set -euo pipefail

cross=""
if [ "${1:-}" = "--cross" ]; then
  cross="${2:-}"
  if [ "$cross" != arm64 ]; then
    echo "usage: scripts/setup.sh [--cross arm64]" >&2
    exit 2
  fi
fi

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev
  libsdl2-dev libgles-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libbullet-dev librecast-dev libopenal-dev libsqlite3-dev
  nlohmann-json3-dev libspdlog-dev libstb-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
)

if [ -n "$cross" ]; then
  if ! dpkg --print-foreign-architectures | grep -qx "$cross"; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO dpkg --add-architecture "$cross"
    $SUDO apt-get update -qq
  fi
  # The libraries the game links, for the target CPU; the header-only ones are shared.
  PACKAGES+=(crossbuild-essential-"$cross" qemu-user
    libsdl2-dev:"$cross" libgles-dev:"$cross" libegl-dev:"$cross"
    libbullet-dev:"$cross" librecast-dev:"$cross" libopenal-dev:"$cross" libsqlite3-dev:"$cross"
    libspdlog-dev:"$cross" libfmt-dev:"$cross" libgtest-dev:"$cross" libgmock-dev:"$cross"
    libbenchmark-dev:"$cross")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
