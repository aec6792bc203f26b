#!/usr/bin/env bash
# Runs every benchmark executable already built in <build dir>/bench and prints its figures.
# Builds nothing and fails on no figure: speed is watched, not enforced.
set -uo pipefail

build="${1:-build}"
shopt -s nullglob
benches=("$build"/bench/*_bench)
if [ ${#benches[@]} -eq 0 ]; then
  echo "No benchmarks found in $build/bench (is libbenchmark-dev installed and the build done?)"
  exit 0
fi
for bench in "${benches[@]}"; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_color=false || echo "($(basename "$bench") exited with status $?)"
  echo
done
exit 0
