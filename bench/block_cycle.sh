#!/bin/bash
# Where a sender's time goes in one block's round trip: an XMODEM-1k CRC
# send to rx -c over one socat pty pair, once by Quolan (full screen under
# tmux, 80 x 25) and once by sx -k, each traced by perf record on three
# system-call tracepoints of the sender alone (its wake-up, its reads, its
# writes). Per 1 KiB block, medians and quartiles:
#   - "ACK to block": from the end of the wait that brought the receiver's
#     ACK (Quolan's epoll_wait, sx's read of it) to the start of the write
#     of the next block: the sender's own work between two blocks, which
#     the receiver waits through;
#   - "block to block": from one block's write to the next, the whole round
#     trip (the relay, the receiver, the wake-ups).
# The tracepoints cost each side about a microsecond a system call, and sx
# makes more calls between ACK and block than Quolan does; so compare the
# first figure between builds of Quolan, and take sx's as an upper bound.
#
#   bench/block_cycle.sh [QUOLAN] [MiB]
#
# QUOLAN defaults to build-bench/app/quolan, MiB to 4. Needs perf (with the
# syscalls tracepoints readable), tmux, socat and lrzsz.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
quolan=$(realpath "${1:-$here/build-bench/app/quolan}")
mib=${2:-4}
events=syscalls:sys_exit_epoll_wait,syscalls:sys_exit_read,syscalls:sys_enter_write
for tool in perf tmux socat rx sx; do
  command -v $tool > /dev/null || { echo "$tool is needed" >&2; exit 2; }
done
[ -x "$quolan" ] || { echo "no program at $quolan" >&2; exit 2; }

run() {  # run SENDER: one transfer to rx, traced; the figures on one line
  local sender=$1 w socat_pid server=cycle$$ same=no
  w=$(mktemp -d /tmp/quolan-cycle.XXXXXX)
  mkdir -p "$w/q" "$w/p"
  socat pty,raw,echo=0,link="$w/a" pty,raw,echo=0,link="$w/b" & socat_pid=$!
  for _ in $(seq 50); do [ -e "$w/a" ] && [ -e "$w/b" ] && break; sleep 0.1; done
  head -c $((mib * 1024 * 1024)) /dev/urandom > "$w/q/big.dat"
  if [ "$sender" = quolan ]; then
    tmux -L "$server" -f /dev/null new-session -d -x 80 -y 25 \
      "cd '$w/q' && QUOLAN_COM1='$w/a' perf record -q -e $events -o '$w/trace' '$quolan'; sleep 1"
    sleep 1.5
    tmux -L "$server" send-keys Space
    sleep 1.5  # the About screen, then start-up's end
    (cd "$w/p" && (printf 'X1C T big.dat\r'; exec rx -c big.dat) < "$w/b" > "$w/b" 2> /dev/null)
    sleep 1.5
    tmux -L "$server" send-keys M-x
    for _ in $(seq 60); do tmux -L "$server" has-session 2> /dev/null || break; sleep 0.1; done
    sleep 1
    tmux -L "$server" kill-server 2> /dev/null
  else
    (cd "$w/p" && exec rx -c big.dat < "$w/b" > "$w/b" 2> /dev/null) &
    local rx_pid=$!
    (cd "$w/q" && exec perf record -q -e $events -o "$w/trace" sx -k big.dat < "$w/a" > "$w/a" 2> /dev/null)
    wait $rx_pid
  fi
  kill "$socat_pid" 2> /dev/null
  wait "$socat_pid" 2> /dev/null
  cmp -s "$w/q/big.dat" "$w/p/big.dat" && same=yes
  perf script -i "$w/trace" 2> /dev/null | awk -v who="$sender" -v same=$same '
    { t = $4; sub(/:$/, "", t); t = t * 1e6 }
    /sys_exit_epoll_wait/ { wake = t; next }
    /sys_exit_read: 0x1$/ { if (who != "quolan") wake = t; next }
    /sys_enter_write/ && /count=1029/ {
      if (wake > 0) work[nw++] = t - wake
      if (last > 0) trip[nt++] = t - last
      last = t; wake = 0
    }
    function sort(a, n,   i, j, x) {
      for (i = 1; i < n; i++) { x = a[i]; for (j = i - 1; j >= 0 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    }
    function q(a, n, f) { return a[int((n - 1) * f)] }
    END {
      sort(work, nw); sort(trip, nt)
      printf "%-8s %6d   %5.1f [%5.1f-%5.1f]   %6.1f [%6.1f-%6.1f]   %s\n", who, nw,
             q(work, nw, 0.5), q(work, nw, 0.25), q(work, nw, 0.75),
             q(trip, nt, 0.5), q(trip, nt, 0.25), q(trip, nt, 0.75), same
    }'
  rm -rf "$w"
}

echo "A block's round trip, XMODEM-1k CRC of $mib MiB to rx -c, $quolan, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "us a 1 KiB block, median [quartiles]"
printf "%-8s %6s   %-21s   %-24s   %s\n" sender blocks "ACK to block" "block to block" "file intact"
run quolan
run sx
