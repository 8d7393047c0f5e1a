#!/usr/bin/python3
"""A session with real peers against Quolan in server mode, as users have it.

Quolan runs full screen under tmux (80 x 25), its COM1 on one end of a fresh
socat pty pair; the peer's programs run with the other end as their standard
input and output, as a user runs them: lrzsz (rx, sx, rb, sb) and Debian's
python3-xmodem (tests/xymodem/xmodem_peer.py). Every check is on the
files that arrive, on both sides, and on Quolan's screen; nothing is taken on
trust.

Scenarios (--scenario):
  session   gets and puts in every protocol, listings, CD, deletes, refused
            gets, gets whose receiver is killed, puts that are cancelled,
            gets stopped with Esc, the handshake; after each, what must hold
            (nothing lost, nothing misread, the server still serving), for
            --minutes minutes. Prints a table of what was done and how long
            it took.
  stray     after a refused get, a failed get (receiver killed) and a
            cancelled put, each against python3-xmodem and lrzsz, the next
            command is written at once when the peer's side gave up:
            --repeat times each; how many succeeded, and how long it took.
  startup   --repeat starts with "X D L" and with "X T name" written at a
            random moment of the first 2 s, a key pressed on the About
            screen at another: whether a file was deleted, the program
            ended, and whether each line was carried out whole or answered
            as a bad command.
  batch     Quolan Y -> rb and sb -> rb, 5 files on the same pair,
            interleaved, --repeat rounds: rb's time to its end, and the
            names, modes and times rb stored.

Exit status 0 when every check held. Needs lrzsz, socat, tmux and
python3-xmodem; run it with /usr/bin/python3 (the Debian one, which has
python3-xmodem).
"""

import argparse
import os
import random
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_QUOLAN = os.path.join(HERE, "..", "build", "app", "quolan")
XMODEM_PEER = os.path.join(HERE, "..", "tests", "xymodem", "xmodem_peer.py")
PAD = b"\x1a"


# ---- the line, the program under tmux, the peer's programs ------------------

class PtyPair:
    def __init__(self, root):
        self.a = os.path.join(root, "com1")
        self.b = os.path.join(root, "peer-line")
        self.proc = subprocess.Popen(
            ["socat", "pty,raw,echo=0,link=" + self.a, "pty,raw,echo=0,link=" + self.b],
            stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5
        while not (os.path.exists(self.a) and os.path.exists(self.b)):
            if time.monotonic() > deadline:
                raise RuntimeError("socat did not make its ptys")
            time.sleep(0.01)
        self.fd = os.open(self.b, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)

    def write(self, data):
        os.write(self.fd, data)

    def read(self, seconds, until=None):
        got = b""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return got
            try:
                got += os.read(self.fd, 4096)
            except BlockingIOError:
                continue
            if until is not None and until in got:
                return got

    def drain(self):
        while select.select([self.fd], [], [], 0)[0]:
            try:
                if not os.read(self.fd, 4096):
                    return
            except BlockingIOError:
                return

    def close(self):
        os.close(self.fd)
        self.proc.terminate()
        self.proc.wait()


class Quolan:
    def __init__(self, binary, work, com, name):
        self.sock = name
        command = ("cd '%s' && exec env QUOLAN_COM1='%s' TERM=xterm TZ=UTC '%s' 2>/dev/null"
                   % (work, com, binary))
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "q", command)
        self.tmux("set", "-g", "remain-on-exit", "on")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.sock, "-f", "/dev/null"] + list(args),
                              capture_output=True, text=True).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "q")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "q", *keys)

    def ended(self):
        return self.tmux("display", "-p", "-t", "q", "#{pane_dead}").strip() == "1"

    def wait_for(self, text, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.screen():
                return True
            time.sleep(0.05)
        return False

    def pass_about(self):
        if not self.wait_for("Press any key", 10):
            raise RuntimeError("no About screen:\n" + self.screen())
        for _ in range(4):
            if "Press any key" not in self.screen():
                break
            self.keys("Space")
            time.sleep(0.3)
        if not self.wait_for("ESC for menu", 5):
            raise RuntimeError("no main screen:\n" + self.screen())

    def stop(self):
        self.tmux("kill-server")


class Peer:
    """One program of the peer's with the line as standard input and output."""

    def __init__(self, line, argv, cwd):
        fd = os.open(line.b, os.O_RDWR | os.O_NOCTTY)
        self.proc = subprocess.Popen(argv, stdin=fd, stdout=fd, stderr=subprocess.DEVNULL, cwd=cwd)
        os.close(fd)

    def wait(self, seconds):
        try:
            return self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None

    def signal(self, sig):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)


def receiver_argv(kind, name, crc=True):
    if kind == "rx":
        return ["rx", "-q"] + (["-c"] if crc else []) + [name]
    return ["/usr/bin/python3", XMODEM_PEER, name, "crc" if crc else "checksum"]


def sender_argv(kind, name, use1k):
    if kind == "sx":
        return ["sx", "-q"] + (["-k"] if use1k else []) + [name]
    return ["/usr/bin/python3", XMODEM_PEER, "--send", name, "1k" if use1k else "128"]


def random_data(rng, size):
    data = bytearray(rng.randbytes(size))
    if data and data[-1] == 0x1A:
        data[-1] = 0x7A
    return bytes(data)


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def wait_until(done, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if done():
            return True
        time.sleep(0.02)
    return done()


# ---- the session: what is done, and what must hold after it -------------------

class Session:
    """Quolan's directory and the peer's, the files each must hold, the line."""

    def __init__(self, args, root, rng):
        self.args, self.rng = args, rng
        self.work = os.path.join(root, "work")
        self.peer = os.path.join(root, "peer")
        os.makedirs(os.path.join(self.work, "sub"))
        os.makedirs(self.peer)
        self.model = {}  # path relative to work -> bytes, for every file of Quolan's
        self.cwd = ""    # Quolan's current directory, relative to work
        for i in range(6):
            self.place("FILE%d.DAT" % i, random_data(rng, rng.randint(0, 40000)))
        self.place("BIG.BIN", random_data(rng, 16 << 20))  # long enough to be cut short
        self.place("sub/INSUB.TXT", b"only in sub\n" * 50)
        self.line = PtyPair(root)
        self.quolan = Quolan(args.quolan, self.work, self.line.a, "soak%d" % os.getpid())
        self.quolan.pass_about()
        self.failures = []
        self.times = {}

    def place(self, rel, data):
        with open(os.path.join(self.work, rel), "wb") as f:
            f.write(data)
        self.model[rel] = data

    def here(self, name):
        return os.path.join(self.cwd, name) if self.cwd else name

    def fail(self, what, detail=""):
        self.failures.append(what)
        print("FAILED: %s %s\n%s" % (what, detail, self.quolan.screen()), flush=True)

    def note(self, kind, seconds):
        self.times.setdefault(kind, []).append(seconds)

    def command(self, text):
        self.line.write(text.encode() + b"\r")

    def fresh_peer_dir(self):
        d = tempfile.mkdtemp(dir=self.peer)
        return d

    # -- transfers that must succeed --

    def get(self, kind=None, name=None, proto=None):
        """An XMODEM get; True when the peer got the file whole."""
        kind = kind or self.rng.choice(["rx", "py"])
        proto = proto or self.rng.choice(["X", "XC", "X1", "X1C"])
        names = [n for n in self.model if os.path.dirname(n) == self.cwd and not n.endswith("BIG.BIN")]
        name = name or self.rng.choice(names)
        base = os.path.basename(name)
        d = self.fresh_peer_dir()
        start = time.monotonic()
        self.command("%s T %s" % (proto, base))
        rc = Peer(self.line, receiver_argv(kind, base, crc=self.rng.random() < 0.7), d).wait(60)
        got = read_file(os.path.join(d, base))
        ok = rc == 0 and got is not None and got.rstrip(PAD) == self.model[name].rstrip(PAD)
        if ok:
            self.note("get %s" % kind, time.monotonic() - start)
        else:
            self.fail("get %s %s %s" % (kind, proto, base), "rc=%s size=%s" % (rc, None if got is None else len(got)))
        return ok

    def get_batch(self):
        """"Y T *.DAT" to rb: names, sizes and modification times as sent."""
        d = self.fresh_peer_dir()
        start = time.monotonic()
        self.command("%s T *.DAT" % self.rng.choice(["Y", "Y1"]))
        rc = Peer(self.line, ["rb", "-q"], d).wait(90)
        if not any(os.path.dirname(n) == self.cwd and n.endswith(".DAT") for n in self.model):
            # Nothing matches here: refused, and rb told so.
            if rc == 0:
                self.fail("a batch of nothing succeeded")
            return self.next_command("a batch of nothing", "rx")
        ok = rc == 0
        for rel, data in self.model.items():
            if os.path.dirname(rel) != self.cwd or not rel.endswith(".DAT"):
                continue
            base = os.path.basename(rel)
            path = os.path.join(d, base)
            if read_file(path) != data:
                ok = False
                self.fail("batch lost or changed " + base)
                continue
            if int(os.stat(path).st_mtime) != int(os.stat(os.path.join(self.work, rel)).st_mtime):
                ok = False
                self.fail("batch gave %s another time" % base)
        if rc != 0:
            self.fail("batch to rb", "rc=%s" % rc)
        if ok:
            self.note("get batch rb", time.monotonic() - start)
        return ok

    def put(self, kind=None):
        kind = kind or self.rng.choice(["sx", "py"])
        proto = self.rng.choice(["X", "XC", "X1", "X1C"])
        base = "UP%d.BIN" % self.rng.randint(0, 3)
        data = random_data(self.rng, self.rng.randint(1, 30000))
        d = self.fresh_peer_dir()
        with open(os.path.join(d, base), "wb") as f:
            f.write(data)
        start = time.monotonic()
        self.command("%s R %s" % (proto, base))
        rc = Peer(self.line, sender_argv(kind, base, proto.startswith("X1")), d).wait(60)
        path = os.path.join(self.work, self.here(base))
        arrived = wait_until(lambda: (read_file(path) or b"").rstrip(PAD) == data, 5)
        if rc == 0 and arrived:
            self.model[self.here(base)] = read_file(path)
            self.note("put %s" % kind, time.monotonic() - start)
            return True
        self.fail("put %s %s %s" % (kind, proto, base), "rc=%s" % rc)
        return False

    def put_batch(self):
        d = self.fresh_peer_dir()
        files = {}
        for i in range(self.rng.randint(1, 3)):
            files["BATCH%d.DAT" % i] = random_data(self.rng, self.rng.randint(0, 20000))
        stamp = 1600000000 + self.rng.randint(0, 10**7)
        for n, data in files.items():
            with open(os.path.join(d, n), "wb") as f:
                f.write(data)
            os.utime(os.path.join(d, n), (stamp, stamp))
        start = time.monotonic()
        self.command(self.rng.choice(["Y", "Y1"]) + " R")
        rc = Peer(self.line, ["sb", "-q"] + (["-k"] if self.rng.random() < 0.5 else []) + sorted(files), d).wait(60)
        ok = rc == 0
        for n, data in files.items():
            path = os.path.join(self.work, self.here(n))
            if not wait_until(lambda: read_file(path) == data, 5):
                ok = False
                self.fail("sb batch lost " + n)
            elif int(os.stat(path).st_mtime) != stamp:
                ok = False
                self.fail("sb batch: %s without the time of its block 0" % n)
            else:
                self.model[self.here(n)] = data
        if rc != 0:
            self.fail("sb batch", "rc=%s" % rc)
        if ok:
            self.note("put batch sb", time.monotonic() - start)
        return ok

    def listing(self, what="listing"):
        """"X D L": the listing of the directory the server is in, whole."""
        d = self.fresh_peer_dir()
        start = time.monotonic()
        self.command("X D L")
        rc = Peer(self.line, receiver_argv(self.rng.choice(["rx", "py"]), "DIR.LST"), d).wait(60)
        text = (read_file(os.path.join(d, "DIR.LST")) or b"").decode("latin-1")
        want = [os.path.basename(n) for n in self.model if os.path.dirname(n) == self.cwd]
        missing = [n for n in want if n.split(".")[0] not in text]
        here = os.path.realpath(os.path.join(self.work, self.cwd))
        if rc != 0 or missing or "Directory of  " + here + "\n" not in text:
            self.fail(what, "rc=%s missing=%s" % (rc, missing))
            return False
        self.note(what, time.monotonic() - start)
        return True

    def change_dir(self):
        """CD into sub or back, and a listing that shows where the server is."""
        target = "sub" if self.cwd == "" else ".."
        self.command("C " + target)
        self.cwd = "sub" if self.cwd == "" else ""
        return self.listing("listing after CD")

    def resync(self):
        """After a failure: the server serving again, in the directory the
        model says, and the model what the disk holds, so that one failure
        is counted once and not again in every check after it."""
        deadline = time.monotonic() + 150
        while time.monotonic() < deadline:
            self.line.drain()
            self.command("H E")
            if b"\x04" in self.line.read(5, until=b"\x04"):
                break
        self.command("H O")
        self.command("C " + os.path.realpath(os.path.join(self.work, self.cwd)))
        time.sleep(0.5)
        self.line.drain()
        self.model = {}
        for dirpath, _, files in os.walk(self.work):
            for n in files:
                rel = os.path.relpath(os.path.join(dirpath, n), self.work)
                if not n.startswith(".QLN") and rel not in ("DIR.LST", "FREE.SPC"):
                    self.model[rel] = read_file(os.path.join(dirpath, n))

    def delete(self):
        names = [n for n in self.model if os.path.dirname(n) == self.cwd and "UP" in n]
        if not names:
            return True
        rel = self.rng.choice(names)
        self.command("D " + os.path.basename(rel))
        gone = wait_until(lambda: not os.path.exists(os.path.join(self.work, rel)), 5)
        del self.model[rel]
        if not gone:
            self.fail("delete " + rel)
        return gone and self.handshake_ping("DELETE")

    def handshake_ping(self, after):
        """HANDSHAKE E is answered with EOT, and HANDSHAKE O switches it off."""
        start = time.monotonic()
        self.command("H E")
        eot = b"\x04" in self.line.read(8, until=b"\x04")
        self.command("H O")
        time.sleep(0.25)
        self.line.drain()
        if not eot:
            self.fail("no answer to H E after " + after)
            return False
        self.note("answered after " + after, time.monotonic() - start)
        return True

    # -- transfers that fail, then the next command at once --

    def refused_get(self, kind):
        d = self.fresh_peer_dir()
        self.command("X T NOSUCH.BIN")
        rc = Peer(self.line, receiver_argv(kind, "NOSUCH.BIN"), d).wait(60)
        if rc == 0:
            self.fail("a refused get succeeded")
        return self.next_command("refused get " + kind, kind)

    def failed_get(self, kind):
        d = self.fresh_peer_dir()
        self.command("X1C T BIG.BIN" if self.cwd == "" else "X1C T INSUB.TXT")
        p = Peer(self.line, receiver_argv(kind, "BIG.BIN"), d)
        time.sleep(self.rng.uniform(0.1, 0.4))
        p.proc.kill()
        p.wait(5)
        if kind == "py":
            # What the killed receiver left unread stays on the tty, and
            # python3-xmodem's next receiver (unlike rx, which purges as it
            # starts) would read it first and give up: the client drops it.
            termios.tcflush(self.line.fd, termios.TCIFLUSH)
        return self.next_command("failed get " + kind, kind)

    def cancelled_put(self, kind):
        d = self.fresh_peer_dir()
        data = random_data(self.rng, 16 << 20)
        with open(os.path.join(d, "CANCEL.BIN"), "wb") as f:
            f.write(data)
        self.command("X1C R CANCEL.BIN")
        p = Peer(self.line, sender_argv(kind, "CANCEL.BIN", True), d)
        time.sleep(self.rng.uniform(0.1, 0.4))
        p.signal(signal.SIGINT)
        if p.wait(10) is None:
            self.fail("cancelled put: sender did not end")
        ok = self.next_command("cancelled put " + kind, "rx" if kind == "sx" else "py")
        if os.path.exists(os.path.join(self.work, self.here("CANCEL.BIN"))):
            self.fail("a cancelled put left a file")
            os.remove(os.path.join(self.work, self.here("CANCEL.BIN")))
            ok = False
        return ok

    def esc_get(self):
        """Esc while the server sends BIG.BIN: the get fails, the next works."""
        if self.cwd != "":
            return self.get()
        d = self.fresh_peer_dir()
        self.command("X1C T BIG.BIN")
        p = Peer(self.line, receiver_argv("rx", "BIG.BIN"), d)
        if not self.quolan.wait_for("Packet ", 10):
            self.fail("the get to stop with Esc did not start")
        self.quolan.keys("Escape")
        rc = p.wait(30)
        if rc == 0:
            self.fail("a get stopped with Esc ended well")
        if "Receive       Alt-R" in self.quolan.screen():
            self.fail("Esc came after the get and opened the menu")
            self.quolan.keys("Escape")
        return self.next_command("Esc in a get", "rx")

    def next_command(self, what, kind):
        """The next command, written at once: a get of a file that is there."""
        start = time.monotonic()
        names = [n for n in self.model if os.path.dirname(n) == self.cwd and not n.endswith("BIG.BIN")]
        ok = self.get(kind if kind in ("rx", "py") else None, self.rng.choice(names), "X1C")
        if ok:
            self.note("next command after " + what, time.monotonic() - start)
        else:
            self.fail("next command after " + what)
        return ok

    # -- what must hold all the time --

    def check_disk(self):
        """Quolan's files are the model's: nothing deleted, changed or made by a misread line."""
        found = {}
        for dirpath, _, files in os.walk(self.work):
            for n in files:
                rel = os.path.relpath(os.path.join(dirpath, n), self.work)
                if n.startswith(".QLN") or rel in ("DIR.LST", "FREE.SPC"):
                    continue
                found[rel] = read_file(os.path.join(dirpath, n))
        ok = True
        for rel, data in self.model.items():
            if found.get(rel) is None:
                self.fail("file gone: " + rel)
                ok = False
            elif found[rel].rstrip(PAD) != data.rstrip(PAD):
                self.fail("file changed: " + rel)
                ok = False
        for rel in found:
            if rel not in self.model:
                self.fail("file made: " + rel)
                self.model[rel] = found[rel]
                ok = False
        if self.quolan.ended():
            raise RuntimeError("Quolan ended")
        return ok

    def close(self):
        self.quolan.stop()
        self.line.close()


def run_session(args):
    rng = random.Random(args.seed)
    root = tempfile.mkdtemp(prefix="quolan-soak-")
    s = Session(args, root, rng)
    actions = [
        (8, s.get), (2, s.get_batch), (5, s.put), (2, s.put_batch), (3, s.listing),
        (2, s.change_dir), (2, s.delete),
        (2, lambda: s.refused_get(rng.choice(["rx", "py"]))),
        (2, lambda: s.failed_get(rng.choice(["rx", "py"]))),
        (2, lambda: s.cancelled_put(rng.choice(["sx", "py"]))),
        (1, s.esc_get),
    ]
    names = ["get", "get batch", "put", "put batch", "listing", "cd", "delete",
             "refused get", "failed get", "cancelled put", "esc"]
    counts = {}
    end = time.monotonic() + args.minutes * 60
    started = time.monotonic()
    try:
        while time.monotonic() < end:
            i = rng.choices(range(len(actions)), weights=[w for w, _ in actions])[0]
            counts[names[i]] = counts.get(names[i], 0) + 1
            failed = len(s.failures)
            actions[i][1]()
            s.check_disk()
            if len(s.failures) > failed:
                s.resync()
    finally:
        s.close()
    elapsed = time.monotonic() - started
    print("session of %.1f min, seed %d: %d actions, %d failures"
          % (elapsed / 60, args.seed, sum(counts.values()), len(s.failures)))
    for f in s.failures:
        print("  failed: " + f)
    for n in names:
        print("  %-14s %4d" % (n, counts.get(n, 0)))
    print_times(s.times)
    if not args.keep:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if s.failures else 0


def print_times(times):
    print("  %-44s %5s %7s %7s %7s" % ("what", "n", "median", "max", "min"))
    for kind in sorted(times):
        t = times[kind]
        print("  %-44s %5d %6.2fs %6.2fs %6.2fs" % (kind, len(t), statistics.median(t), max(t), min(t)))


def run_stray(args):
    rng = random.Random(args.seed)
    failures = 0
    times = {}
    for what, kinds in (("refused_get", ("py", "rx")), ("failed_get", ("py", "rx")), ("cancelled_put", ("py", "sx"))):
        for kind in kinds:
            root = tempfile.mkdtemp(prefix="quolan-stray-")
            s = Session(args, root, rng)
            good = 0
            try:
                for _ in range(args.repeat):
                    if getattr(s, what)(kind) and s.check_disk():
                        good += 1
            finally:
                s.close()
            failures += len(s.failures)
            key = [k for k in s.times if k.startswith("next command")]
            t = s.times[key[0]] if key else [float("nan")]
            times[what, kind] = t
            print("%-14s %-3s %2d of %d next commands succeeded; time to it: median %.2f s, max %.2f s"
                  % (what, kind, good, args.repeat, statistics.median(t), max(t)), flush=True)
            if not args.keep:
                shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


def run_startup(args):
    rng = random.Random(args.seed)
    failures = 0
    outcomes = {}
    for i in range(args.repeat * 2):
        line_text = "X D L" if i % 2 == 0 else "X T NAME.BIN"
        root = tempfile.mkdtemp(prefix="quolan-start-")
        work, peer = os.path.join(root, "work"), os.path.join(root, "peer")
        os.makedirs(work)
        os.makedirs(peer)
        for n in ("L", "NAME.BIN"):
            with open(os.path.join(work, n), "wb") as f:
                f.write(b"keep " + n.encode())
        line = PtyPair(root)
        write_at, key_at = rng.uniform(0, 2), rng.uniform(0.3, 2.3)
        q = Quolan(args.quolan, work, line.a, "start%d-%d" % (os.getpid(), i))
        t0 = time.monotonic()
        done = {"write": False, "key": False}
        answered = False
        while time.monotonic() - t0 < 2.5:
            now = time.monotonic() - t0
            if not done["write"] and now >= write_at:
                line.write(line_text.encode() + b"\r")
                done["write"] = True
            if not done["key"] and now >= key_at:
                q.keys("Space")
                done["key"] = True
            time.sleep(0.01)
        # A second key for the report window, if one came; then a receiver
        # for what the line asked, had it been carried out.
        for _ in range(3):
            if "Press any key" in q.screen():
                q.keys("Space")
                time.sleep(0.3)
        name = "DIR.LST" if line_text == "X D L" else "NAME.BIN"
        p = Peer(line, receiver_argv("py", name), peer)
        deadline = time.monotonic() + 20
        while p.proc.poll() is None and time.monotonic() < deadline:
            if "Incomplete Command Line" in q.screen():
                answered = True
            time.sleep(0.05)
        rc = p.wait(1)
        got = read_file(os.path.join(peer, name)) or b""
        carried = rc == 0 and (b"$QUOLAN$" in got if name == "DIR.LST" else got.rstrip(PAD) == b"keep NAME.BIN")
        ended = q.ended()
        deleted = not os.path.exists(os.path.join(work, "L"))
        outcome = "carried out whole" if carried else ("answered as a bad command" if answered else "neither")
        outcomes[line_text, outcome] = outcomes.get((line_text, outcome), 0) + 1
        bad = ended or deleted or outcome == "neither"
        failures += bad
        print("%2d %-13s written at %.2f s, key at %.2f s: %s%s%s" % (
            i, '"%s"' % line_text, write_at, key_at, outcome, ", ENDED" if ended else "",
            ", L DELETED" if deleted else ""), flush=True)
        q.stop()
        line.close()
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)
    for (text, outcome), n in sorted(outcomes.items()):
        print('  "%s": %s %d times' % (text, outcome, n))
    return 1 if failures else 0


def run_batch(args):
    rng = random.Random(args.seed)
    rows = []
    for r in range(args.repeat):
        for who in ("quolan", "sb") if r % 2 == 0 else ("sb", "quolan"):
            root = tempfile.mkdtemp(prefix="quolan-batch-")
            src, dst = os.path.join(root, "src"), os.path.join(root, "dst")
            os.makedirs(src)
            os.makedirs(dst)
            names = ["FILE%d.DAT" % i for i in range(1, 6)]
            for i, n in enumerate(names):
                with open(os.path.join(src, n), "wb") as f:
                    f.write(random_data(rng, 20000 + 777 * i))
                os.chmod(os.path.join(src, n), 0o640)
                os.utime(os.path.join(src, n), (1614834367, 1614834367))  # 2021-03-04 05:06:07
            line = PtyPair(root)
            q = sender = None
            if who == "quolan":
                q = Quolan(args.quolan, src, line.a, "batch%d-%d" % (os.getpid(), r))
                q.pass_about()
                t0 = time.monotonic()
                line.write(b"Y T *.DAT\r")
            else:
                fd = os.open(line.a, os.O_RDWR | os.O_NOCTTY)
                t0 = time.monotonic()
                sender = subprocess.Popen(["sb", "-q"] + names, stdin=fd, stdout=fd,
                                          stderr=subprocess.DEVNULL, cwd=src)
                os.close(fd)
            rc = Peer(line, ["rb", "-q"], dst).wait(120)
            took = time.monotonic() - t0
            stored = []
            for n in sorted(os.listdir(dst)):
                st = os.stat(os.path.join(dst, n))
                stored.append("%s %o %s" % (n, st.st_mode & 0o777,
                                            time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(st.st_mtime))))
            same = all(read_file(os.path.join(src, n)) == read_file(os.path.join(dst, n)) for n in names)
            serving = None
            if q is not None:
                # The server is back once it answers H E with EOT, the end of
                # the batch included (rb may have lost its last ACK).
                t1 = time.monotonic()
                line.write(b"H E\r")
                serving = (time.monotonic() - t1) if b"\x04" in line.read(15, until=b"\x04") else None
                q.stop()
            if sender is not None:
                sender.kill()
                sender.wait()
            line.close()
            rows.append((r, who, rc, took, same, stored, serving))
            print("round %d %-6s rb rc=%s %.2f s, files %s%s" % (
                r, who, rc, took, "identical" if same else "DIFFER",
                "" if serving is None else ", serving again %.2f s after rb ended" % serving), flush=True)
            for line_text in stored:
                print("    " + line_text)
            if not args.keep:
                shutil.rmtree(root, ignore_errors=True)
    for who in ("quolan", "sb"):
        t = [row[3] for row in rows if row[1] == who]
        print("%-6s -> rb: median %.2f s, min %.2f s, max %.2f s over %d runs" % (
            who, statistics.median(t), min(t), max(t), len(t)))
    return 0 if all(row[2] == 0 and row[4] for row in rows) else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--scenario", choices=["session", "stray", "startup", "batch"], default="session")
    parser.add_argument("--quolan", default=DEFAULT_QUOLAN, help="the program (default: build/app/quolan)")
    parser.add_argument("--minutes", type=float, default=30, help="length of the session")
    parser.add_argument("--repeat", type=int, default=20, help="tries of each stray, startup or batch case")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", action="store_true", help="keep the directories")
    args = parser.parse_args()
    args.quolan = os.path.abspath(args.quolan)
    # Started in the background by a shell without job control, this script
    # and every peer program would ignore SIGINT, and sx would go on with a
    # put that is meant to be cancelled.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    for tool in ("rx", "sx", "rb", "sb", "socat", "tmux"):
        if shutil.which(tool) is None:
            sys.exit(tool + " is missing: tools/deps.sh test installs it")
    return {"session": run_session, "stray": run_stray, "startup": run_startup, "batch": run_batch}[args.scenario](args)


if __name__ == "__main__":
    sys.exit(main())
