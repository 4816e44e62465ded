#!/usr/bin/env bash
# Cross build for another CPU with Debian's cross compiler, then the check that matters on a
# phone-class CPU: the headless battle under qemu-user ends with the same state hash as the
# native build for the same seed.
#   scripts/cross-build.sh arm64 [--no-check]
# Installs what is missing (scripts/setup.sh --cross arm64), builds into build-arm64, builds the
# native game when needed, and compares the two reports of 2 City waves with seed 7.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
arch="${1:-}"
case "$arch" in
  arm64) triple=aarch64-linux-gnu; qemu=qemu-aarch64 ;;
  *) echo "usage: scripts/cross-build.sh arm64 [--no-check]" >&2; exit 2 ;;
esac
"$root/scripts/setup.sh" --cross "$arch"
build="$root/build-$arch"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triple.cmake"
fi
cmake --build "$build" --parallel "$(nproc)" --target bulwark
[ "${2:-}" = "--no-check" ] && exit 0

"$root/scripts/build.sh" "$root/build" >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ALSOFT_DRIVERS=null SDL_VIDEODRIVER=dummy BULWARK_DATA="$root/data"
battle=(--headless --scene City --level 1 --waves 2 --seed 7 --autopilot)
"$root/build/src/app/bulwark" "${battle[@]}" --profile "$work/native.db" --report "$work/native.json" >/dev/null
# The multiarch loader, not /usr/$triple's (see cmake/$triple.cmake).
"$qemu" "$build/src/app/bulwark" "${battle[@]}" --profile "$work/cross.db" \
  --report "$work/cross.json" >/dev/null
hash() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["summary"]["state_hash"])' "$1"; }
native="$(hash "$work/native.json")"
cross="$(hash "$work/cross.json")"
if [ "$native" != "$cross" ]; then
  echo "cross-build: state hash differs: x86-64 $native, $arch $cross" >&2
  exit 1
fi
echo "cross-build: $arch and x86-64 end 2 City waves (seed 7) with the same state hash $native"
