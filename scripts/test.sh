#!/usr/bin/env bash
# Installs what is missing, builds, and runs the test suite (soak tests excluded; run them
# with `ctest --test-dir build -L soak`).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${BULWARK_SANITIZE:-0}" = 1 ]; then build="$root/build-asan"; else build="$root/build"; fi
"$root/scripts/build.sh" "$build"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --label-exclude soak "$@"
