#!/bin/bash
# System calls and context switches per 1 KiB block of an XMODEM-1k CRC
# transfer, each way: the real program full screen under tmux (80 x 25) on
# one end of a socat pty pair, lrzsz (rx -c, sx -k) on the other, counted by
# perf stat over the whole Quolan process (every thread; start-up and Alt-X
# included, which a file of 16 MiB makes small).
#
#   bench/syscalls_per_block.sh [QUOLAN] [MiB] [REPS]
#
# QUOLAN defaults to build-bench/app/quolan, MiB to 16, REPS to 1 (runs of
# each way, one after the other, each printed). Needs perf (with the
# syscalls tracepoints readable), tmux, socat and lrzsz.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
quolan=$(realpath "${1:-$here/build-bench/app/quolan}")
mib=${2:-16}
reps=${3:-1}
blocks=$((mib * 1024))
events=raw_syscalls:sys_enter,syscalls:sys_enter_epoll_wait,syscalls:sys_enter_poll,syscalls:sys_enter_read
events=$events,syscalls:sys_enter_write,syscalls:sys_enter_futex,context-switches
for tool in perf tmux socat rx sx; do
  command -v $tool > /dev/null || { echo "$tool is needed" >&2; exit 2; }
done
[ -x "$quolan" ] || { echo "no program at $quolan" >&2; exit 2; }

run() {  # run WAY: one transfer, then the counts per block on one line
  local way=$1 w socat_pid server
  w=$(mktemp -d /tmp/quolan-calls.XXXXXX)
  server=calls$$
  mkdir -p "$w/q" "$w/p"
  socat pty,raw,echo=0,link="$w/a" pty,raw,echo=0,link="$w/b" & socat_pid=$!
  for _ in $(seq 50); do [ -e "$w/a" ] && [ -e "$w/b" ] && break; sleep 0.1; done
  head -c $((mib * 1024 * 1024)) /dev/urandom > "$w/$([ "$way" = send ] && echo q || echo p)/big.dat"
  tmux -L "$server" -f /dev/null new-session -d -x 80 -y 25 \
    "cd '$w/q' && QUOLAN_COM1='$w/a' perf stat -x, -o '$w/counts' -e $events '$quolan'; sleep 1"
  sleep 1.5
  tmux -L "$server" send-keys Space
  sleep 1.5  # the About screen, then start-up's end
  if [ "$way" = send ]; then
    (cd "$w/p" && (printf 'X1C T big.dat\r'; exec rx -c big.dat) < "$w/b" > "$w/b" 2> /dev/null)
  else
    (cd "$w/p" && (printf 'X1C R big.dat\r'; sleep 0.3; exec sx -k big.dat) < "$w/b" > "$w/b" 2> /dev/null)
  fi
  sleep 1.5
  tmux -L "$server" send-keys M-x
  for _ in $(seq 50); do [ -s "$w/counts" ] && break; sleep 0.2; done
  tmux -L "$server" kill-server 2> /dev/null
  kill "$socat_pid" 2> /dev/null
  wait "$socat_pid" 2> /dev/null
  local same=no
  cmp -s "$w/q/big.dat" "$w/p/big.dat" && same=yes
  awk -F, -v way="$way" -v blocks="$blocks" -v same="$same" '
    $3 ~ /raw_syscalls/ { all = $1 } $3 ~ /epoll_wait/ { ep = $1 } $3 ~ /enter_poll/ { po = $1 }
    $3 ~ /enter_read/ { rd = $1 } $3 ~ /enter_write/ { wr = $1 } $3 ~ /futex/ { fu = $1 }
    $3 ~ /context-switches/ { cs = $1 }
    END { printf "%-8s %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f   %s\n", way, all / blocks, ep / blocks,
          po / blocks, rd / blocks, wr / blocks, fu / blocks, cs / blocks, same }' "$w/counts"
  rm -rf "$w"
}

echo "System calls per 1 KiB block, XMODEM-1k CRC of $mib MiB, $quolan, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-8s %7s %7s %7s %7s %7s %7s %7s   %s\n" way all epoll poll read write futex ctxsw "file intact"
for _ in $(seq "$reps"); do
  run send
  run receive
done
