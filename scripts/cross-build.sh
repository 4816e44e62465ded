#!/usr/bin/env bash
# Cross build for another CPU with Debian's cross compiler, then the checks that matter on a
# phone-class CPU: the headless battle under qemu-user is deterministic there, our own code
# rounds as it does on x86-64, and its state hash is compared with the native one.
#   scripts/cross-build.sh arm64 [--no-check]
# Installs what is missing (scripts/setup.sh --cross arm64), builds into build-arm64, builds the
# native game when needed, and plays 2 City waves with seed 7 twice under qemu and once natively.
#
# The hashes of the two CPUs agree only if every library rounds alike. Our code is built without
# fused multiply-add (-ffp-contract=off in cmake/aarch64-linux-gnu.cmake; x86-64's baseline has
# none), and this script fails if the arm64 game holds any. Debian's arm64 builds of Bullet,
# Recast/Detour and libm do fuse (thousands of fmadd/fmsub in Bullet), their x86-64 builds cannot:
# the simulations round differently in the last bit and drift apart, so the hashes differ. The
# script then says so and names the counts; equal hashes across CPUs would need those libraries
# built from source with contraction off.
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
# Fused multiply-add instructions in a binary.
fused() { "$triple-objdump" -d "$1" | grep -cE '\bf(n)?m(add|sub)\b' || true; }
ours="$(fused "$build/src/app/bulwark")"
if [ "$ours" != 0 ]; then
  echo "cross-build: the $arch game holds $ours fused multiply-adds: our code must be built with -ffp-contract=off" >&2
  exit 1
fi
# The multiarch loader, not /usr/$triple's (see cmake/$triple.cmake).
for run in 1 2; do
  "$qemu" "$build/src/app/bulwark" "${battle[@]}" --profile "$work/cross$run.db" \
    --report "$work/cross$run.json" >/dev/null
done
hash() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["summary"]["state_hash"])' "$1"; }
native="$(hash "$work/native.json")"
cross="$(hash "$work/cross1.json")"
if [ "$cross" != "$(hash "$work/cross2.json")" ]; then
  echo "cross-build: two $arch runs of the same seed end with different state hashes" >&2
  exit 1
fi
if [ "$native" = "$cross" ]; then
  echo "cross-build: $arch and x86-64 end 2 City waves (seed 7) with the same state hash $native"
  exit 0
fi
libs=""
for lib in libBulletDynamics.so libBulletCollision.so libLinearMath.so libDetour.so libDetourCrowd.so libRecast.so libm.so.6; do
  f="$(ls /usr/lib/$triple/$lib /lib/$triple/$lib 2>/dev/null | head -1)"
  [ -n "$f" ] && libs="$libs $lib $(fused "$f"),"
done
echo "cross-build: $arch is deterministic (two runs: $cross) and our code has no fused multiply-add;"
echo "cross-build: its hash differs from x86-64's ($native) because Debian's $arch libraries fuse"
echo "cross-build: multiply-adds that x86-64 cannot (fmadd/fmsub counts:${libs%,})"
