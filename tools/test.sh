#!/bin/sh
# Builds Quolan with AddressSanitizer and UBSan in build-test and runs every
# test. Installs what is missing first (tools/deps.sh test).
# Extra arguments go to ctest, for example: tools/test.sh -R Paths
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/deps.sh" test
cmake -S "$here" -B "$here/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUOLAN_SANITIZE=ON
ninja -C "$here/build-test"
ctest --test-dir "$here/build-test" --output-on-failure --parallel 2 "$@"
