#!/usr/bin/env bash
# Installs what is missing, configures (once) and builds. Usage: scripts/build.sh [build-dir]
# BULWARK_SANITIZE=1 builds the Debug configuration with AddressSanitizer and UBSan.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
if [ "${BULWARK_SANITIZE:-0}" = 1 ]; then
  build="${1:-$root/build-asan}"
  config=(-DCMAKE_BUILD_TYPE=Debug -DBULWARK_SANITIZE=ON)
else
  build="${1:-$root/build}"
  config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja "${config[@]}"
fi
cmake --build "$build" --parallel "$(nproc)"
