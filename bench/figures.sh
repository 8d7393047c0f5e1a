#!/bin/sh
# Builds an optimised quolan and the benchmarks (without sanitizers, in
# build-bench; GCC 12 gives false -Wrestrict errors on string concatenation
# when optimising, so that warning is off there) and prints their figures:
# the transfer benchmark (quolan full screen against lrzsz and itself), then
# what quolan costs while idle and how fast terminal mode answers.
#
# Usage: bench/figures.sh [--quick] [xfer|idle]
#   --quick  smaller payloads and 10 s of idle instead of 60 s
#   xfer, idle: only that benchmark (default: both)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
quick=""
which="xfer idle"
for arg in "$@"; do
  case "$arg" in
    --quick) quick="--quick" ;;
    xfer|idle) which="$arg" ;;
    *) echo "usage: $0 [--quick] [xfer|idle]" >&2; exit 2 ;;
  esac
done
"$here/tools/deps.sh" test
cmake -S "$here" -B "$here/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOLAN_SANITIZE=OFF >/dev/null
ninja -C "$here/build-bench" quolan bench_xfer bench_line_relay bench_idle_cost | grep -v "^\[" || true
bench="$here/build-bench/bench"
for b in $which; do
  case "$b" in
    xfer) "$bench/bench_xfer" $quick ;;
    idle) if [ -n "$quick" ]; then "$bench/bench_idle_cost" --seconds 10; else "$bench/bench_idle_cost"; fi ;;
  esac
done
