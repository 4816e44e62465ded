#!/usr/bin/env bash
# Installs what is missing, builds when needed and runs the game: a window when there is a
# display, the headless battle otherwise. Extra arguments go to the game (see --help).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh" "$root/build" >&2
exec "$root/build/src/app/bulwark" "$@"
