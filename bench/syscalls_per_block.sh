#!/bin/bash
# System calls and context switches per 1 KiB block of an XMODEM-1k CRC
# transfer, each way: the real program full screen under tmux (80 x 25) on
# one end of a socat pty pair, lrzsz (rx -c, sx -k) on the other, counted by
# perf stat over the whole Quolan process (every thread; start-up and Alt-X
# included, which a file of 16 MiB makes small).
#
#   bench/syscalls_per_block.sh [--instructions] [QUOLAN] [MiB] [REPS]
#
# QUOLAN defaults to build-bench/app/quolan, MiB to 16, REPS to 1 (runs of
# each way, one after the other, each printed). Needs perf (with the
# syscalls tracepoints readable), tmux, socat and lrzsz.
#
# --instructions: instead, the instructions Quolan runs for a 1 KiB block
# (every thread), counted by callgrind, which load does not move: each way
# one transfer of MiB (default 1) and one of 3 x MiB under valgrind, the
# difference divided by the blocks between them (start-up and the end
# cancel out), with the functions that take most of it. Needs valgrind.
set -u
count=calls
if [ "${1:-}" = --instructions ]; then
  count=instructions
  shift
fi
here=$(cd "$(dirname "$0")/.." && pwd)
quolan=$(realpath "${1:-$here/build-bench/app/quolan}")
mib=${2:-$([ $count = calls ] && echo 16 || echo 1)}
reps=${3:-1}
blocks=$((mib * 1024))
events=raw_syscalls:sys_enter,syscalls:sys_enter_epoll_wait,syscalls:sys_enter_poll,syscalls:sys_enter_read
events=$events,syscalls:sys_enter_write,syscalls:sys_enter_futex,context-switches
for tool in $([ $count = calls ] && echo perf || echo valgrind) tmux socat rx sx; do
  command -v $tool > /dev/null || { echo "$tool is needed" >&2; exit 2; }
done
[ -x "$quolan" ] || { echo "no program at $quolan" >&2; exit 2; }

run() {  # run WAY [MiB]: one transfer, then the counts per block on one line
  local way=$1 mib=${2:-$mib} w socat_pid server wrap settle=1.5
  w=$(mktemp -d /tmp/quolan-calls.XXXXXX)
  wrap="perf stat -x, -o '$w/counts' -e $events"
  if [ $count = instructions ]; then
    wrap="valgrind -q --tool=callgrind --callgrind-out-file='$w/counts'"
    settle=4  # the program starts slowly under valgrind
  fi
  server=calls$$
  mkdir -p "$w/q" "$w/p"
  socat pty,raw,echo=0,link="$w/a" pty,raw,echo=0,link="$w/b" & socat_pid=$!
  for _ in $(seq 50); do [ -e "$w/a" ] && [ -e "$w/b" ] && break; sleep 0.1; done
  head -c $((mib * 1024 * 1024)) /dev/urandom > "$w/$([ "$way" = send ] && echo q || echo p)/big.dat"
  tmux -L "$server" -f /dev/null new-session -d -x 80 -y 25 \
    "cd '$w/q' && QUOLAN_COM1='$w/a' $wrap '$quolan'; sleep 1"
  sleep $settle
  tmux -L "$server" send-keys Space
  sleep $settle  # the About screen, then start-up's end
  if [ "$way" = send ]; then
    (cd "$w/p" && (printf 'X1C T big.dat\r'; exec rx -c big.dat) < "$w/b" > "$w/b" 2> /dev/null)
  else
    (cd "$w/p" && (printf 'X1C R big.dat\r'; sleep 0.3; exec sx -k big.dat) < "$w/b" > "$w/b" 2> /dev/null)
  fi
  sleep 1.5
  tmux -L "$server" send-keys M-x
  for _ in $(seq 100); do [ -s "$w/counts" ] && break; sleep 0.2; done
  tmux -L "$server" kill-server 2> /dev/null
  kill "$socat_pid" 2> /dev/null
  wait "$socat_pid" 2> /dev/null
  local same=no
  cmp -s "$w/q/big.dat" "$w/p/big.dat" && same=yes
  if [ $count = instructions ]; then
    callgrind_annotate "$w/counts" 2> /dev/null |
      sed -n -e 's/^ *\([0-9,]*\) ([ 0-9.]*%) *PROGRAM TOTALS.*/\1 PROGRAM/p' \
        -e 's/^ *\([0-9,]*\) ([ 0-9.]*%) *[^:]*:\([^ (]*\).*/\1 \2/p' |
      tr -d , | awk -v same="$same" '{ print } END { print "intact", same }' > "$totals/$way.$mib"
    rm -rf "$w"
    return
  fi
  awk -F, -v way="$way" -v blocks="$blocks" -v same="$same" '
    $3 ~ /raw_syscalls/ { all = $1 } $3 ~ /epoll_wait/ { ep = $1 } $3 ~ /enter_poll/ { po = $1 }
    $3 ~ /enter_read/ { rd = $1 } $3 ~ /enter_write/ { wr = $1 } $3 ~ /futex/ { fu = $1 }
    $3 ~ /context-switches/ { cs = $1 }
    END { printf "%-8s %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f   %s\n", way, all / blocks, ep / blocks,
          po / blocks, rd / blocks, wr / blocks, fu / blocks, cs / blocks, same }' "$w/counts"
  rm -rf "$w"
}

if [ $count = instructions ]; then
  totals=$(mktemp -d /tmp/quolan-instructions.XXXXXX)  # each run's totals by function
  trap 'rm -rf "$totals"' EXIT
  echo "Instructions per 1 KiB block, XMODEM-1k CRC, 3 x $mib MiB less $mib MiB under callgrind, $quolan"
  for way in send receive; do
    for _ in $(seq "$reps"); do
      run $way "$mib"
      run $way $((3 * mib))
      a=$totals/$way.$mib b=$totals/$way.$((3 * mib))
      awk -v way=$way -v blocks=$((2 * mib * 1024)) '
        $1 == "intact" { intact = intact " " $2; next }
        FNR == NR { before[$2] = $1; next }
        { n = ($1 - before[$2]) / blocks; if ($2 == "PROGRAM") total = n; else if (n >= 500) top = top sprintf("  %s %.0f", $2, n) }
        END { printf "%-8s %8.0f   files intact:%s\n        %s\n", way, total, intact, top }' "$a" "$b"
      rm -f "$a" "$b"
    done
  done
  exit 0
fi
echo "System calls per 1 KiB block, XMODEM-1k CRC of $mib MiB, $quolan, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-8s %7s %7s %7s %7s %7s %7s %7s   %s\n" way all epoll poll read write futex ctxsw "file intact"
for _ in $(seq "$reps"); do
  run send
  run receive
done
