#!/bin/sh
# Counts the machinery of a folder (default platform/pc): lines, and the
# concurrency primitives declared or used in it: atomics (std::atomic
# variables and members), fences (call sites of a fence), locks (mutexes
# and condition variables declared) and threads (std::thread declared).
# Comment lines and extern declarations are left out of the primitive counts.
#
# Usage: tools/count_machinery.sh [FOLDER]   (from the top of the tree)
set -eu
dir=${1:-platform/pc}
files=$(ls "$dir"/*.h "$dir"/*.cpp)
code() { grep -hv -e '^[[:space:]]*//' -e '^[[:space:]]*extern ' $files; }
lines=$(cat $files | wc -l)
atomics=$(code | grep -cE 'std::atomic<[^;(]*>[[:space:]]+[A-Za-z_][A-Za-z_0-9]*[[:space:]]*(\{|;|=)' || true)
fences=$(code | grep -oE '(LightFence|HeavyFence)\(\);|atomic_(thread|signal)_fence\(' | wc -l)
locks=$(code | grep -cE '^[[:space:]]*(static[[:space:]]+)?(inline[[:space:]]+)?std::(recursive_)?(mutex|condition_variable)[[:space:]]+[A-Za-z_]' || true)
threads=$(code | grep -cE '^[[:space:]]*std::thread[[:space:]]+[A-Za-z_]' || true)
echo "$dir: $lines lines; atomics $atomics, fences $fences, locks $locks, threads $threads"
