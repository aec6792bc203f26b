#!/usr/bin/env bash
# Browser test of the user interface: runs the real program from a temp folder, headless on a free
# port, and drives Debian's chromium through it with playwright-core (tests/ui/scenario.js).
# Usage: run.sh <program folder (build/app)> <build folder>; screenshots go to <build folder>/screens.
set -uo pipefail

app_dir="${1:?program folder}"
build_dir="${2:?build folder}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
chromium="${RMD_CHROMIUM:-/usr/bin/chromium}"

skip_all() {
  echo "skipped: $1"
  echo "0 passed, 0 failed"
  exit 0
}

command -v node >/dev/null 2>&1 || skip_all "node is not installed (make setup installs it)"
[ -d "$root/node_modules/playwright-core" ] || skip_all "node_modules/playwright-core is missing (make setup runs npm install)"
[ -x "$chromium" ] || skip_all "$chromium is missing (make setup installs Debian's chromium)"
[ -x "$app_dir/rental-management-desktop" ] || { echo "program not built: $app_dir/rental-management-desktop"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/rmd-ui-test.XXXXXX")"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/program"
cp "$app_dir/rental-management-desktop" "$work/program/"
[ -d "$app_dir/ui" ] && cp -r "$app_dir/ui" "$work/program/ui"

port="$(node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close();});')"
"$work/program/rental-management-desktop" --headless "--port=$port" >"$work/program.log" 2>&1 &
pid=$!

address=""
for _ in $(seq 1 150); do
  address="$(sed -n 's/^\[NyxoraCode\] Local engine listening at \(http:[^ ]*\).*/\1/p' "$work/program.log" | head -n 1)"
  [ -n "$address" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$address" ]; then
  echo "the program did not start; its output:"
  cat "$work/program.log"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "program listening at $address"

mkdir -p "$build_dir/screens"
RMD_CHROMIUM="$chromium" node "$here/scenario.js" "$address" "$build_dir/screens" "$work/browser"
status=$?

kill -TERM "$pid" 2>/dev/null
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not stop on SIGTERM within 10 s"
  status=1
else
  wait "$pid" 2>/dev/null
fi
pid=""
exit $status
