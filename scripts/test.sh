#!/usr/bin/env bash
# Installs what is missing, builds, and runs the test suite (soak tests excluded; run them
# with `ctest --test-dir build -L soak`). BULWARK_SANITIZE=1 runs it on the ASan/UBSan build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${BULWARK_SANITIZE:-0}" = 1 ]; then build="$root/build-asan"; else build="$root/build"; fi
"$root/scripts/build.sh" "$build"
export ALSOFT_DRIVERS=null BULWARK_TEST=1 BULWARK_DATA="$root/data"
cd "$build"
if [ "${BULWARK_SANITIZE:-0}" = 1 ]; then
  # Mesa's driver and libdbus leak a few KB per GL context: the GL tests run without the
  # leak check, everything else with it.
  ctest --output-on-failure --parallel "$(nproc)" --label-exclude "soak|render" "$@"
  ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure --parallel "$(nproc)" --label-regex render "$@"
else
  ctest --output-on-failure --parallel "$(nproc)" --label-exclude soak "$@"
fi
