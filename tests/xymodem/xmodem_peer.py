#!/usr/bin/python3
"""Receives or sends one file by XMODEM with python3-xmodem over standard
input and output: a second XMODEM peer for the engine's interop tests and
for tools/session_soak.py.

Usage: xmodem_peer.py FILE crc|checksum      receives FILE
       xmodem_peer.py --send FILE 1k|128     sends FILE in 1k or 128-byte blocks
Exits 0 when the file went whole (a received size goes to standard error),
1 when not.
"""
import os
import select
import sys
import time

import xmodem


def getc(size, timeout=1):
    deadline = time.monotonic() + timeout
    data = b""
    while len(data) < size:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([0], [], [], left)[0]:
            return None
        chunk = os.read(0, size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def putc(data, timeout=1):
    return os.write(1, data)


def main():
    if sys.argv[1] == "--send":
        path, blocks = sys.argv[2], sys.argv[3]
        modem = xmodem.XMODEM(getc, putc, mode="xmodem1k" if blocks == "1k" else "xmodem")
        with open(path, "rb") as stream:
            return 0 if modem.send(stream, retry=8, timeout=3, quiet=True) else 1
    path, mode = sys.argv[1], sys.argv[2]
    with open(path, "wb") as stream:
        got = xmodem.XMODEM(getc, putc).recv(stream, crc_mode=1 if mode == "crc" else 0,
                                             retry=8, timeout=3, quiet=1)
    print("received", got, file=sys.stderr)
    return 0 if got is not None else 1


if __name__ == "__main__":
    sys.exit(main())
