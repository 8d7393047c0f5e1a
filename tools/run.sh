#!/bin/sh
# Builds Quolan (optimised, in build/) and starts it on this terminal.
# (GCC 12 gives false -Wrestrict errors on string concatenation when
# optimising, so that warning is off in this build.)
# Installs what is missing first (tools/deps.sh build). Arguments go to
# quolan, for example: QUOLAN_COM1=/dev/ttyUSB0 tools/run.sh 1 N
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/deps.sh" build
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOLAN_TESTS=OFF >/dev/null
ninja -C "$here/build" quolan
exec "$here/build/app/quolan" "$@"
