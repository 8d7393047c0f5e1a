#!/bin/sh
# Builds an optimised quolan (without sanitizers, in build-bench; GCC 12
# gives false -Wrestrict errors on string concatenation when optimising, so
# that warning is off there) and prints
# what it costs while idle in server and in terminal mode, and how fast
# terminal mode answers a byte from the peer and a typed key.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/deps.sh" test
cmake -S "$here" -B "$here/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOLAN_SANITIZE=OFF >/dev/null
ninja -C "$here/build-bench" quolan bench_idle_cost | grep -v "^\[" || true
[ -x "$here/build-bench/bench/bench_idle_cost" ] || exit 1
exec "$here/build-bench/bench/bench_idle_cost" "$here/build-bench/app/quolan"
