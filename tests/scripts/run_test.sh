#!/usr/bin/env bash
# `make run` without a display: every start prints the demo keys (kept for this user only in
# the data folder) and the page's address once.
set -euo pipefail
build=$1
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tindrel-run-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TINDREL_RUN_DATA=$work/data
unset DISPLAY WAYLAND_DISPLAY

start() {
  local log=$1
  "$repo/scripts/run" "$build" >"$log" 2>&1 &
  local pid=$!
  for _ in $(seq 200); do
    grep -q 'in a browser' "$log" && break
    kill -0 "$pid" 2>/dev/null || { cat "$log"; echo "FAIL: make run ended early" >&2; exit 1; }
    sleep 0.1
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

fail() { echo "FAIL: $*" >&2; cat "$work"/*.log >&2; exit 1; }

start "$work/first.log"
start "$work/second.log"
for log in "$work/first.log" "$work/second.log"; do
  [ "$(grep -c 'td_[0-9a-f]\{48\}' "$log")" = 3 ] || fail "$(basename "$log") does not show the three demo keys"
  [ "$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$log" | wc -l)" = 1 ] || fail "$(basename "$log") does not show the address exactly once"
done
diff <(grep -o 'td_[0-9a-f]*' "$work/first.log") <(grep -o 'td_[0-9a-f]*' "$work/second.log") ||
  fail "the second start shows other keys than the first"
for f in "$TINDREL_RUN_DATA" "$TINDREL_RUN_DATA/demo-keys.txt" "$TINDREL_RUN_DATA/service.out"; do
  mode=$(stat -c %a "$f")
  [ "$mode" = 700 ] || [ "$mode" = 600 ] || fail "$f is readable by others ($mode)"
done
echo "make run: keys at every start, address once, owner-only files"
