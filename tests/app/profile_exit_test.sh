#!/usr/bin/env bash
# The profile at exit: SIGTERM and SIGINT close it (the journal is folded into the main file
# and removed), and a profile path that is a FIFO neither hangs the start nor passes in
# silence. Usage: profile_exit_test.sh path/to/bulwark
set -uo pipefail
bulwark=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; cat "$dir/out" 2>/dev/null; exit 1; }

for sig in TERM INT; do
  rm -f "$dir"/p.db*
  "$bulwark" --headless --scene City --frames 100000000 --profile "$dir/p.db" > "$dir/out" 2>&1 &
  pid=$!
  for _ in $(seq 300); do [ -e "$dir/p.db-wal" ] && break; sleep 0.1; done
  [ -e "$dir/p.db-wal" ] || fail "the store never opened"
  kill -"$sig" "$pid"
  rc=0
  wait "$pid" || rc=$?
  if [ "$sig" = TERM ]; then want=143; else want=130; fi
  [ "$rc" = "$want" ] || fail "SIG$sig: exit $rc, expected $want"
  grep -q "Stopping on SIG$sig" "$dir/out" || fail "SIG$sig: no stop line"
  [ ! -e "$dir/p.db-wal" ] || fail "SIG$sig: the journal was left beside the profile"
  [ -s "$dir/p.db" ] || fail "SIG$sig: no profile"
done

mkfifo "$dir/fifo.db"
rc=0
timeout 120 "$bulwark" --headless --scene City --level 1 --waves 1 --seed 7 --autopilot --report "$dir/r.json" \
  --profile "$dir/fifo.db" > "$dir/out" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "a FIFO profile: exit $rc"
grep -q "\"$dir/fifo.db\" is a FIFO, not a settings file; running from defaults in memory" "$dir/out" ||
  fail "a FIFO profile: no error naming it"
grep -q "bulwark: progress could not be saved" "$dir/out" || fail "a FIFO profile: no note at exit"
echo "ok"
