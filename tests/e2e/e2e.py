#!/usr/bin/env python3
"""End-to-end cases against the built program: real files, pipes, a
pseudo-terminal, /dev/full, closed descriptors.

    e2e.py PROGRAM [--runner CMD [--emulated]] [--sanitized] [unittest arguments...]

--runner runs the program through another command: Wine for the Windows
build, where cases that only a POSIX build can show are skipped; or, with
--emulated, a user-mode emulator for a POSIX build of another processor,
where every case runs. When the runner cannot start the program at all,
every case is skipped and the exit status is 77. --launcher names the
Windows launcher for the handle set-ups that only a Windows parent can
make.
"""
import argparse
import functools
import hashlib
import os
import pty
import random
import select
import shlex
import signal
import subprocess
import sys
import tempfile
import time
import tty
import unittest

PROGRAM = None
RUNNER = []
EMULATED = False  # RUNNER emulates a processor, not an operating system
LAUNCHER = None
SANITIZED = False
SKIPPED = 77


def limit(seconds):
    """How long to wait for what must come, `seconds` on an idle machine
    running the program natively: under a runner (an emulator or Wine) tens
    of times more, under the sanitizers some times more again, and all of it
    times ZOREZORU_TIMEOUT_SCALE, for a slower or busier machine. (A wait
    for what must not come stays as it is.)"""
    scale = float(os.environ.get("ZOREZORU_TIMEOUT_SCALE", "1"))
    return seconds * scale * (20 if RUNNER else 1) * (4 if SANITIZED else 1)

USAGE_ROWS = (b"Usage: ZOREZORU GO\r\n"
         b"   This utility reads an ASCII file from stdin, removes the first two\r\n"
         b"   characters, and sends the results to stdout.\r\n"
         b"   Options are:\r\n"
         b"       /D    Turn on Debugging Messages.\r\n"
         b"\r\n")
USAGE = None  # the version row, then USAGE_ROWS: set in main()
DEBUG = b"Debug Mode On\r\n"
CANNOT_READ = b"ZOREZORU: cannot read standard input\r\n"
CANNOT_WRITE = b"ZOREZORU: cannot write standard output\r\n"


def model(data):
    """The byte rule for file and pipe input, as plainly as it can be said."""
    data = data.split(b"\x1a", 1)[0].replace(b"\r\n", b"\n")
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    return b"".join(line[2:] + b"\r\n" for line in lines)


def command(args):
    return RUNNER + [PROGRAM] + list(args)


def own(stream):
    """What the program wrote on a stream, less the lines an emulator
    writes there of its own (qemu's warnings about a processor model, say),
    which begin with its name."""
    if not EMULATED:
        return stream
    names = (os.path.basename(RUNNER[0]).encode() + b": ", b"qemu: ")
    lines = stream.split(b"\n")
    kept = [line for line in lines[:-1] if not line.startswith(names)]
    return b"".join(line + b"\n" for line in kept) + lines[-1]


def posix():
    """Whether the program is a POSIX one, natively or under an emulator."""
    return not RUNNER or EMULATED


def windows_path(path):
    """A path of this machine as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def cannot_start():
    """Why the program cannot start here, or None. A runner may not start it
    at all; a program built for one scan path gives status 77 where the
    processor lacks that path. Natively, any other fault is for the cases to
    show, not a reason to skip them."""
    try:
        done = subprocess.run(command([]), stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=limit(120))
    except (OSError, subprocess.TimeoutExpired) as error:
        return str(error)
    if done.returncode == SKIPPED or (RUNNER and (done.returncode, own(done.stderr)) != (1, USAGE)):
        return "status %d, errors %r" % (done.returncode, done.stderr)
    return None


class Files:
    """Temporary files for one case."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory()

    def path(self, name, content=None):
        p = os.path.join(self.dir.name, name)
        if content is not None:
            with open(p, "wb") as f:
                f.write(content)
        return p

    def close(self):
        self.dir.cleanup()


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def posix_only(reason):
    """Skips a case when the program runs under a runner. Decided when the
    case runs, since the runner is known only then."""
    def wrap(case):
        @functools.wraps(case)
        def run(self, *args):
            if not posix():
                self.skipTest(reason)
            return case(self, *args)
        return run
    return wrap


class Case(unittest.TestCase):
    needs_posix = None     # a reason: the whole group needs a POSIX build
    needs_windows = None   # a reason: the whole group needs the Windows build

    def setUp(self):
        if self.needs_posix and not posix():
            self.skipTest(self.needs_posix)
        if self.needs_windows and (posix() or not LAUNCHER):
            self.skipTest(self.needs_windows)
        self.files = Files()

    def tearDown(self):
        if hasattr(self, "files"):
            self.files.close()

    def assertSameRun(self, got, want):
        """(status, out, err) alike; where long outputs differ, says where,
        rather than have unittest diff them (minutes, at these sizes)."""
        if got != want:
            at = next((i for i, (a, b) in enumerate(zip(got[1], want[1])) if a != b),
                      min(len(got[1]), len(want[1])))
            self.fail("status %d (want %d), %d bytes out (want %d), first difference at %d: "
                      "%r (want %r); errors %r (want %r)"
                      % (got[0], want[0], len(got[1]), len(want[1]), at,
                         got[1][at:at + 24], want[1][at:at + 24], got[2], want[2]))

    def run_tool(self, args, data, stdin="file", stdout="file", timeout=60):
        """Runs the tool with its input from a file or a pipe and its output
        to a file or a pipe; gives (status, out, err)."""
        err_path = self.files.path("err")
        with open(err_path, "wb") as err:
            if stdin == "file":
                in_path = self.files.path("in", data)
                in_file = open(in_path, "rb")
            else:
                in_file = subprocess.PIPE
            out_file = open(self.files.path("out"), "wb") if stdout == "file" else subprocess.PIPE
            proc = subprocess.Popen(command(args), stdin=in_file, stdout=out_file, stderr=err)
            if stdin == "file":
                in_file.close()
            if stdout == "file":
                out_file.close()
            out, _ = proc.communicate(data if stdin == "pipe" else None, timeout=limit(timeout))
            if stdout == "file":
                out = read_file(self.files.path("out"))
        return proc.returncode, out, own(read_file(err_path))


# The table: arguments, input, expected output, error stream, status.
CASES = [
    ("crlf lines", ["GO"], b"ABCD\r\nEFGH\r\n", b"CD\r\nGH\r\n", b"", 0),
    ("lf lines", ["GO"], b"ABCDEF\nAB\nA\n\n", b"CDEF\r\n\r\n\r\n\r\n", b"", 0),
    ("empty input", ["GO"], b"", b"", b"", 0),
    ("last line without lf", ["GO"], b"ABCD\r\nXYZ", b"CD\r\nZ\r\n", b"", 0),
    ("lone cr kept", ["GO"], b"ABC\rDEF\nABCD\r", b"C\rDEF\r\nCD\r\r\n", b"", 0),
    ("nul kept", ["GO"], b"ABCD\0EF\n", b"CD\0EF\r\n", b"", 0),
    ("end mark", ["GO"], b"ABCD\r\n\x1aEFGH\r\n", b"CD\r\n", b"", 0),
    ("cr lf across blocks", ["GO"], b"x" * 4095 + b"\r\nABC\r\n",
     b"x" * 4093 + b"\r\nC\r\n", b"", 0),
    ("cr then text across blocks", ["GO"], b"x" * 4095 + b"\rABC\r\n",
     b"x" * 4093 + b"\rABC\r\n", b"", 0),
    ("long line", ["GO"], b"AB" + b"0123456789" * 20000 + b"\r\nABCD\r\n",
     b"0123456789" * 20000 + b"\r\nCD\r\n", b"", 0),
    ("line of 56999", ["GO"], b"y" * 56999 + b"\n", b"y" * 56997 + b"\r\n", b"", 0),
    ("no arguments", [], b"ABCD\n", b"", "usage", 1),
    ("five arguments", ["/D"] * 5, b"ABCD\n", b"", "usage", 1),
    ("four arguments", ["A", "B", "C", "D"], b"ABCD\n", b"CD\r\n", b"", 0),
    ("debug switches", ["-D", "/d", "/DEBUG", "--D"], b"ABCD\n", b"CD\r\n", DEBUG * 2, 0),
    ("debug with empty argument", ["/D", ""], b"ABCD\n", b"CD\r\n", DEBUG, 0),
]


def set_usage_cases():
    for i, (name, args, data, out, err, status) in enumerate(CASES):
        if err == "usage":
            CASES[i] = (name, args, data, out, USAGE, status)


class Table(Case):
    def test_cases_over_files_and_pipes(self):
        for name, args, data, out, err, status in CASES:
            for stdin in ("file", "pipe"):
                for stdout in ("file", "pipe"):
                    with self.subTest(name, stdin=stdin, stdout=stdout):
                        got = self.run_tool(args, data, stdin, stdout)
                        self.assertEqual(got, (status, out, err))

    def test_binary_input_matches_the_model(self):
        rng = random.Random(20261211)
        for size in (1, 4095, 4096, 4097, 70000):
            data = bytes(rng.choice(b"AB\r\n\0\xff\x1a") if rng.random() < 0.2
                         else rng.randrange(256) for _ in range(size))
            for stdin in ("file", "pipe"):
                with self.subTest(size=size, stdin=stdin):
                    self.assertSameRun(self.run_tool(["GO"], data, stdin, "pipe"),
                                       (0, model(data), b""))

    def test_lines_of_every_length_match_the_model(self):
        # Lines of a few letters (which the wide loops do many at a time),
        # of common text and of thousands, mostly CR LF, some LF alone.
        rng = random.Random(20261212)
        for longest in (6, 80, 5000):
            data = b"".join(bytes(rng.choice(b"abc ") for _ in range(rng.randrange(longest + 1)))
                            + (b"\r\n" if rng.random() < 0.95 else b"\n")
                            for _ in range(400000 // (longest + 4)))
            for stdin in ("file", "pipe"):
                with self.subTest(longest=longest, stdin=stdin):
                    self.assertSameRun(self.run_tool(["GO"], data, stdin, "pipe"),
                                       (0, model(data), b""))

    def test_lines_around_the_window_sizes(self):
        # LF, CR, NUL, end marks and letters, in lines of every length
        # around the wide loops' vectors and windows (16, 32 and 64 bytes),
        # ended by CR LF, LF alone or nothing; now and then an end mark.
        rng = random.Random(20261213)
        for round in range(16):
            lines = []
            for _ in range(400):
                size = rng.randrange(140)
                text = bytes(rng.choice(b"abc\0\r") if rng.random() < 0.9 else 0x1A
                             if round % 4 == 0 and rng.random() < 0.02 else rng.choice(b"xyz")
                             for _ in range(size))
                lines.append(text + rng.choice((b"\r\n", b"\r\n", b"\n", b"")))
            data = b"".join(lines)
            with self.subTest(round=round):
                self.assertSameRun(self.run_tool(["GO"], data, "file", "pipe"),
                                   (0, model(data), b""))

    def test_usage_reads_no_input(self):
        path = self.files.path("in", b"ABCD\n")
        with open(path, "rb") as f:
            status = subprocess.run(command([]), stdin=f, stderr=subprocess.DEVNULL).returncode
            self.assertEqual(status, 1)
            self.assertEqual(os.lseek(f.fileno(), 0, os.SEEK_CUR), 0)

    def test_one_file_for_output_and_errors(self):
        in_path = self.files.path("in", b"ABCD\r\nEFGH\r\n")
        both = self.files.path("both")
        with open(in_path, "rb") as i, open(both, "wb") as o:
            status = subprocess.run(command(["/D"]), stdin=i, stdout=o, stderr=o).returncode
        self.assertEqual(status, 0)
        self.assertEqual(own(read_file(both)), b"CD\r\nGH\r\n" + DEBUG)


class Pipes(Case):
    def test_output_to_a_pipe_leaves_in_full_pieces(self):
        proc = subprocess.Popen(command(["GO"]), stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        os.set_blocking(proc.stdout.fileno(), False)
        line = b"AB" + b"z" * 98 + b"\n"  # 100 bytes out per line
        proc.stdin.write(line * 40)
        proc.stdin.flush()
        time.sleep(1.0)
        self.assertFalse(self.ready(proc), "output left before a piece was full")
        # 96 bytes more make exactly one piece: it leaves at once, while the
        # input stays open and nothing more comes.
        proc.stdin.write(b"AB" + b"y" * 94 + b"\n")
        proc.stdin.flush()
        self.assertTrue(self.ready(proc, 20), "a full piece was held back")
        self.assertEqual(self.read_some(proc, 4096), (b"z" * 98 + b"\r\n") * 40
                         + b"y" * 94 + b"\r\n")
        time.sleep(0.5)
        self.assertFalse(self.ready(proc), "more than a piece left")
        proc.stdin.write(line)
        proc.stdin.close()
        self.assertEqual(self.read_some(proc, 100, limit(20)), b"z" * 98 + b"\r\n")
        self.assertEqual(proc.wait(limit(20)), 0)
        self.assertEqual(self.read_some(proc, 1, 1), b"")
        proc.stdout.close()

    @staticmethod
    def ready(proc, timeout=0.0):
        return bool(select.select([proc.stdout], [], [], timeout)[0])

    @staticmethod
    def read_some(proc, count, timeout=None):
        got = b""
        deadline = time.time() + (limit(5) if timeout is None else timeout)
        while len(got) < count and time.time() < deadline:
            if select.select([proc.stdout], [], [], 0.2)[0]:
                chunk = os.read(proc.stdout.fileno(), count - len(got))
                if not chunk:
                    break
                got += chunk
        return got

    def test_reader_leaving_stops_endless_input(self):
        err_path = self.files.path("err")
        yes = subprocess.Popen(["yes", "ABCDEFGH"], stdout=subprocess.PIPE)
        with open(err_path, "wb") as err:
            proc = subprocess.Popen(command(["GO"]), stdin=yes.stdout, stdout=subprocess.PIPE,
                                    stderr=err)
        yes.stdout.close()
        self.assertEqual(proc.stdout.read(10000)[:8], b"CDEFGH\r\n")
        proc.stdout.close()  # the reader leaves
        status = proc.wait(timeout=limit(10))
        yes.kill()
        yes.wait()
        self.assertEqual((status, own(read_file(err_path))), (2, b""))

    @posix_only("a non-blocking descriptor is a POSIX matter")
    def test_non_blocking_pipe_as_input(self):
        r, w = os.pipe()
        os.set_blocking(r, False)
        proc = subprocess.Popen(command(["GO"]), stdin=r, stdout=subprocess.PIPE)
        os.close(r)
        for i in range(5):
            time.sleep(0.1)
            os.write(w, b"AB%d\r\n" % i)
        os.close(w)
        out, _ = proc.communicate(timeout=limit(20))
        self.assertEqual((proc.returncode, out), (0, b"0\r\n1\r\n2\r\n3\r\n4\r\n"))

    def peak_kib(self, data):
        """The peak resident set of one run on `data`, as GNU time reports it:
        that of the program (with its emulator, if any), not of this process."""
        peak_path = self.files.path("peak-short")
        with open(self.files.path("short", data), "rb") as stdin:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_path] + command(["GO"]),
                           stdin=stdin, stdout=subprocess.DEVNULL, check=True, timeout=limit(60))
        return int(read_file(peak_path).split()[-1])

    def test_long_line_in_constant_memory(self):
        size = 300_000_000 if not RUNNER and not SANITIZED else 30_000_000
        # The input comes from a pipe, the output goes to one; neither side
        # holds the line in memory, the tool least of all.
        source = subprocess.Popen(
            ["sh", "-c", "head -c %d /dev/zero | tr '\\0' x; printf '\\r\\n'" % size],
            stdout=subprocess.PIPE)
        # GNU time reports the peak of the program itself, not of the Python
        # process it was forked from.
        measure = posix() and not SANITIZED and os.path.exists("/usr/bin/time")
        peak_path = self.files.path("peak")
        timer = ["/usr/bin/time", "-f", "%M", "-o", peak_path] if measure else []
        proc = subprocess.Popen(timer + command(["GO"]), stdin=source.stdout,
                                stdout=subprocess.PIPE)
        source.stdout.close()
        digest, count = hashlib.sha256(), 0
        while True:
            chunk = proc.stdout.read(1 << 20)
            if not chunk:
                break
            digest.update(chunk)
            count += len(chunk)
        proc.stdout.close()
        proc.wait()
        source.wait()
        expected = hashlib.sha256()
        for _ in range((size - 2) // 10_000_000):
            expected.update(b"x" * 10_000_000)
        expected.update(b"x" * ((size - 2) % 10_000_000) + b"\r\n")
        self.assertEqual((proc.returncode, count), (0, size))
        self.assertEqual(digest.hexdigest(), expected.hexdigest())
        if measure:
            peak_kib = int(read_file(peak_path).split()[-1])
            # An emulator brings memory of its own; what the line may add is
            # measured against a run on one short line.
            baseline = self.peak_kib(b"ABCD\r\n") if EMULATED else 0
            self.assertLess(peak_kib - baseline, 8 * 1024, "peak resident set in KiB")


def prose(size):
    """`size` bytes of CR LF lines of text, ending in a letter."""
    text = b"The quick brown fox jumps over the lazy dog.\r\n" * (size // 46 + 1)
    return text[:size - 1] + b"." if size else b""


class LineModel:
    """model() over input that comes in pieces, too large to hold: the
    length and digest of the output. Knows no end mark."""

    def __init__(self):
        self.digest, self.length = hashlib.sha256(), 0
        self.column = 0         # bytes of the current line so far
        self.cr_held = False    # a CR last in the previous piece

    def emit(self, data):
        self.digest.update(data)
        self.length += len(data)

    def feed(self, piece):
        if self.cr_held:
            piece, self.cr_held = b"\r" + piece, False
        if piece.endswith(b"\r"):
            piece, self.cr_held = piece[:-1], True
        for i, part in enumerate(piece.replace(b"\r\n", b"\n").split(b"\n")):
            if i:
                self.emit(b"\r\n")
                self.column = 0
            self.emit(part[max(0, 2 - self.column):])
            self.column += len(part)

    def finish(self):
        if self.cr_held:
            self.feed(b"")
            self.emit(b"\r"[max(0, 2 - self.column):])
            self.column += 1
        if self.column:
            self.emit(b"\r\n")
        return self.length, self.digest.hexdigest()


class Large(Case):
    """Files past 2^31 and 2^32 bytes, sparse: holes of NUL between islands
    of text. Input blocks are 4,096 bytes from the start of the file, so an
    island can put a CR last in a block: one followed by a letter (the file
    is sought back one byte, to past the boundary) and one followed by its
    LF (which moves every later block one byte on)."""

    @staticmethod
    def islands(boundaries, tail):
        """The islands of a file that crosses each boundary, and its size."""
        islands = [(0, b"ABCD\r\nEFGH\r\nIJ")]  # the hole goes on IJ's line
        shift = 0  # how far block ends lie past multiples of 4,096
        for boundary in boundaries:
            lone_cr = boundary - 1 + shift  # the last byte of a block
            islands.append((lone_cr - 199, b"\r\n" + prose(197) + b"\rX" + prose(4094)
                            + b"\r\nAB" + prose(100) + b"\r\nGH"))
            shift += 1
        size = boundaries[-1] + 3 * 4096 + shift
        islands.append((size - tail - 3, b"\r\n" + prose(tail) + b"\r"))  # CR last in the file
        return islands, size

    def sparse_input(self, boundaries):
        islands, size = self.islands(boundaries, 300)
        path = self.files.path("in")
        with open(path, "wb") as f:
            f.truncate(size)
            for offset, data in islands:
                f.seek(offset)
                f.write(data)
        expected, at = LineModel(), 0
        zeros = bytes(1 << 24)
        for offset, data in islands:
            while at < offset:
                expected.feed(zeros[:min(len(zeros), offset - at)])
                at += min(len(zeros), offset - at)
            expected.feed(data)
            at += len(data)
        return path, expected.finish()

    @staticmethod
    def length_and_digest(stream):
        digest, length = hashlib.sha256(), 0
        while chunk := stream.read(1 << 20):
            digest.update(chunk)
            length += len(chunk)
        return length, digest.hexdigest()

    def test_line_model_in_pieces(self):
        rng = random.Random(20261212)
        for _ in range(300):
            data = bytes(rng.choice(b"AB\r\n\0") for _ in range(rng.randrange(40)))
            expected = LineModel()
            cuts = sorted(rng.randrange(len(data) + 1) for _ in range(3))
            for a, b in zip([0] + cuts, cuts + [len(data)]):
                expected.feed(data[a:b])
            want = model(data)
            self.assertEqual(expected.finish(), (len(want), hashlib.sha256(want).hexdigest()),
                             data)

    def test_input_past_2_31_into_a_file(self):
        path, expected = self.sparse_input([1 << 31])
        out_path = self.files.path("out")
        with open(path, "rb") as stdin, open(out_path, "wb") as stdout:
            status = subprocess.run(command(["GO"]), stdin=stdin, stdout=stdout,
                                    stderr=subprocess.PIPE, timeout=limit(1800))
        with open(out_path, "rb") as out:
            got = self.length_and_digest(out)
        self.assertEqual((status.returncode, got, own(status.stderr)), (0, expected, b""))

    def test_input_past_2_32_into_a_pipe(self):
        path, expected = self.sparse_input([1 << 31, 1 << 32])
        with open(path, "rb") as stdin, subprocess.Popen(
                command(["GO"]), stdin=stdin, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE) as proc:
            got = self.length_and_digest(proc.stdout)
            err = own(proc.stderr.read())
            proc.wait(timeout=limit(60))
        self.assertEqual((proc.returncode, got, err), (0, expected, b""))

    def test_output_appended_past_2_31_and_2_32(self):
        in_path = self.files.path("in", b"ABCD\r\nEFGH\r\n")
        for size in ((1 << 31) + 5, (1 << 32) + 5):
            with self.subTest(size=size):
                out_path = self.files.path("log")
                with open(out_path, "wb") as log:
                    log.truncate(size - 4)
                    log.seek(size - 4)
                    log.write(b"OLD\n")
                with open(in_path, "rb") as stdin, open(out_path, "ab") as stdout:
                    status = subprocess.run(command(["GO"]), stdin=stdin, stdout=stdout,
                                            stderr=subprocess.PIPE, timeout=limit(120))
                with open(out_path, "rb") as log:
                    log.seek(size - 4)
                    tail = log.read()
                self.assertEqual((status.returncode, tail, own(status.stderr)),
                                 (0, b"OLD\nCD\r\nGH\r\n", b""))
                os.remove(out_path)


class Faults(Case):
    def run_with(self, args, stdin, stdout, stderr=None):
        err_path = self.files.path("err")
        with open(err_path, "wb") as err:
            status = subprocess.run(command(args), stdin=stdin, stdout=stdout,
                                    stderr=err if stderr is None else stderr,
                                    timeout=limit(60)).returncode
        return status, own(read_file(err_path))

    def test_full_disk(self):
        path = self.files.path("in", b"ABCD\n" * 10000)
        with open(path, "rb") as i, open("/dev/full", "wb") as full:
            self.assertEqual(self.run_with(["GO"], i, full), (2, CANNOT_WRITE))

    def test_full_disk_at_close(self):
        path = self.files.path("in", b"ABCD\n")
        with open(path, "rb") as i, open("/dev/full", "wb") as full:
            self.assertEqual(self.run_with(["GO"], i, full), (2, CANNOT_WRITE))

    def test_directory_as_input(self):
        fd = os.open(self.files.dir.name, os.O_RDONLY)
        try:
            self.assertEqual(self.run_with(["GO"], fd, subprocess.DEVNULL), (2, CANNOT_READ))
        finally:
            os.close(fd)

    def closed(self, fd, args, data=b"ABCD\n"):
        """Runs the tool with descriptor `fd` closed; gives (status, out, err)."""
        in_path = self.files.path("in", data)
        out_path, err_path = self.files.path("out"), self.files.path("err")
        script = 'exec {fd}>&- ; exec "$@"'.format(fd=fd)
        with open(in_path, "rb") as i, open(out_path, "wb") as o, open(err_path, "wb") as e:
            status = subprocess.run(["sh", "-c", script, "sh"] + command(args),
                                    stdin=i, stdout=o, stderr=e, timeout=limit(60)).returncode
        return status, read_file(out_path), own(read_file(err_path))

    @posix_only("closed descriptors are a POSIX matter")
    def test_closed_descriptors(self):
        self.assertEqual(self.closed(0, ["/D"]), (0, b"", DEBUG))
        self.assertEqual(self.closed(1, ["/D"]), (0, b"", DEBUG))
        self.assertEqual(self.closed(2, ["/D"]), (0, b"CD\r\n", b""))
        self.assertEqual(self.closed(2, []), (1, b"", b""))


class Console(Case):
    needs_posix = "the pseudo-terminal cases need a POSIX build"

    def spawn(self, args, stdin, stdout, stderr):
        return subprocess.Popen(command(args), stdin=stdin, stdout=stdout, stderr=stderr)

    @staticmethod
    def terminal():
        master, slave = pty.openpty()
        tty.setraw(slave)  # no echo, no translation: the bytes as written
        return master, slave

    @staticmethod
    def read_until(fd, wanted):
        got = b""
        deadline = time.time() + limit(10)
        while not got.endswith(wanted) and time.time() < deadline:
            if select.select([fd], [], [], 0.1)[0]:
                try:
                    got += os.read(fd, 4096)
                except OSError:
                    break
        return own(got)

    @staticmethod
    def read_rest(fd):
        """What the terminal still holds once the program has gone."""
        got = b""
        while select.select([fd], [], [], 0.2)[0]:
            try:
                chunk = os.read(fd, 4096)
            except OSError:  # the other side is closed: all has been read
                break
            if not chunk:
                break
            got += chunk
        return own(got)

    def test_each_line_at_once_and_debug_message_first(self):
        master, slave = self.terminal()
        proc = self.spawn(["/D"], subprocess.PIPE, slave, slave)
        os.close(slave)
        # The input stays open: each line must show before the next is sent.
        proc.stdin.write(b"ABCD\r\n")
        proc.stdin.flush()
        self.assertEqual(self.read_until(master, b"CD\r\n"), DEBUG + b"CD\r\n")
        proc.stdin.write(b"EFGH\n")
        proc.stdin.flush()
        self.assertEqual(self.read_until(master, b"GH\r\n"), b"GH\r\n")
        proc.stdin.close()
        self.assertEqual(proc.wait(limit(10)), 0)
        os.close(master)

    def test_long_lines_on_the_console(self):
        # Lines that span many input blocks, one of them filling the lent
        # 4,096 bytes exactly with its line end, one by a byte more.
        master, slave = self.terminal()
        proc = self.spawn(["GO"], subprocess.PIPE, slave, slave)
        os.close(slave)
        for size in (10000, 4094, 4095):
            text = bytes(b"abcdefghijklmnopqrstuvwxyz"[i % 26] for i in range(size))
            proc.stdin.write(b"AB" + text + b"\r\n")
            proc.stdin.flush()
            with self.subTest(size=size):
                self.assertEqual(self.read_until(master, text[-20:] + b"\r\n"), text + b"\r\n")
        proc.stdin.close()
        self.assertEqual(proc.wait(limit(10)), 0)
        os.close(master)

    def test_usage_on_the_console(self):
        master, slave = self.terminal()
        proc = self.spawn([], subprocess.DEVNULL, slave, slave)
        os.close(slave)
        self.assertEqual(self.read_until(master, b"Messages.\r\n\r\n"), USAGE)
        self.assertEqual(proc.wait(limit(10)), 1)
        os.close(master)

    def test_console_input_reads_on_past_an_end_mark(self):
        keyboard, keyboard_slave = self.terminal()
        screen, screen_slave = self.terminal()
        proc = self.spawn(["GO"], keyboard_slave, screen_slave, subprocess.DEVNULL)
        os.close(keyboard_slave)
        os.close(screen_slave)
        # One block with a mark inside: the rest of that block goes, reading
        # goes on. A block that starts with the mark ends the input. Each
        # block waits for the line of the last on the screen, so that no two
        # are read as one.
        os.write(keyboard, b"ABCD\n\x1aZZ\n")
        self.assertEqual(self.read_until(screen, b"CD\r\n"), b"CD\r\n")
        os.write(keyboard, b"EFGH\n")
        self.assertEqual(self.read_until(screen, b"GH\r\n"), b"GH\r\n")
        os.write(keyboard, b"\x1aIJKL\n")
        self.assertEqual(proc.wait(limit(10)), 0)
        self.assertEqual(self.read_rest(screen), b"")  # nothing after the mark
        os.close(keyboard)
        os.close(screen)


class Launcher(Case):
    needs_windows = "the launcher is a Windows program"

    def launch(self, *args):
        done = subprocess.run(RUNNER + [LAUNCHER] + list(args), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=limit(120))
        return done.returncode

    def test_one_handle_for_output_and_errors(self):
        in_path = self.files.path("in", b"ABCD\r\nEFGH\r\n")
        out_path = self.files.path("out")
        status = self.launch("shared", windows_path(in_path), windows_path(out_path),
                             windows_path(PROGRAM), "/D")
        # Closing standard output left the shared handle to the error stream.
        self.assertEqual((status, read_file(out_path)), (0, b"CD\r\nGH\r\n" + DEBUG))

    def test_no_standard_handles(self):
        program = windows_path(PROGRAM)
        self.assertEqual(self.launch("none", program, "/D"), 0)
        self.assertEqual(self.launch("none", program), 1)


def main():
    global PROGRAM, RUNNER, EMULATED, LAUNCHER, SANITIZED, USAGE
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--runner", default="")
    parser.add_argument("--emulated", action="store_true")
    parser.add_argument("--launcher")
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("--version", required=True, help="the project version")
    options, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(options.program)
    RUNNER = shlex.split(options.runner)
    EMULATED = options.emulated
    LAUNCHER = options.launcher and os.path.abspath(options.launcher)
    SANITIZED = options.sanitized
    USAGE = b"ZOREZORU version %s\r\n" % options.version.encode() + USAGE_ROWS
    set_usage_cases()
    why = cannot_start()
    if why:
        print("SKIPPED: %s cannot run here: %s" % (" ".join(command([])), why))
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
