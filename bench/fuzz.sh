#!/bin/sh
# Runs every fuzz target (tests/fuzz) with libFuzzer for a given time, all
# targets at once, and prints per target the seconds it ran (a finding ends
# a target's run early), its executions, the corpus it grew to and what it
# found. The exit status is 1 when anything was found.
#
#   bench/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 120); the targets named (default: all). The
# build is build-fuzz (clang, -fsanitize=fuzzer,address,undefined). Each
# target starts from its seeds in tests/fuzz/corpus/<target> (the HP48 one
# also from the shared calculator files) and works in
# build-fuzz/runs/<target>/: the corpus it grows, its log, and the inputs
# behind its findings (crash-*, leak-*, timeout-*, oom-*), which are never
# written into the repository. Replay a finding with
#   QUOLAN_FUZZ_TARGET=<target> build-fuzz/fuzz/quolan_fuzz <file>
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
[ $# -gt 0 ] && shift
targets=${*:-"settings server block0 packet listing hp48 line_noise"}
build="$here/build-fuzz"

command -v clang++ >/dev/null || { echo "clang++ is needed (with libFuzzer: libclang-rt-dev)" >&2; exit 2; }
CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUOLAN_FUZZ=ON -DQUOLAN_TESTS=OFF >/dev/null
ninja -C "$build" quolan_fuzz >/dev/null
fuzzer="$build/fuzz/quolan_fuzz"

for t in $targets; do
  run="$build/runs/$t"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/findings"
  cp "$here/tests/fuzz/corpus/$t/"* "$run/corpus/"
  extra=""
  if [ "$t" = hp48 ] && [ -d "$here/../shared/fixtures/hp48" ]; then extra="$here/../shared/fixtures/hp48"; fi
  # -timeout: an input that runs this long (wall clock) is a hang;
  # -max_len: inputs up to 4 KiB, enough for a few blocks of every kind.
  # A finding ends the target's run (it is for mending first).
  (
    start=$(date +%s)
    QUOLAN_FUZZ_TARGET=$t "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$run/findings/" \
      "$run/corpus" $extra >"$run/log" 2>&1 || true
    echo $(( $(date +%s) - start )) >"$run/seconds"
  ) &
done
wait

printf '%-11s %8s %12s %10s %8s %9s  %s\n' target seconds executions "exec/s" corpus findings "first finding"
status=0
for t in $targets; do
  run="$build/runs/$t"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log" | tail -n 1)
  found=$(find "$run/findings" -type f | wc -l)
  first=$(grep -m 1 -E '^FINDING:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$run/log" | cut -c 1-70 || true)
  corpus=$(find "$run/corpus" -type f | wc -l)
  ran=$(cat "$run/seconds")
  rate=$(( ${execs:-0} / (ran > 0 ? ran : 1) ))
  printf '%-11s %8s %12s %10s %8s %9s  %s\n' "$t" "$ran" "${execs:-?}" "$rate" "$corpus" "$found" "${first:-}"
  [ "$found" -eq 0 ] || status=1
done
exit $status
