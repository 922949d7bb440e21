#!/usr/bin/env python3
"""Throughput of zorezoru against the tools one would use instead.

    bench/bench.py [--program build/zorezoru] [--runs 7] [--size-mib 64]
    bench/bench.py --instructions [--size-kib 256] [--path NAME]
    bench/bench.py --instructions --stepped [--size-kib 256] [--path NAME]
    bench/bench.py --instructions --emulator qemu-ARCH-static --program build-linux-ARCH/zorezoru
    bench/bench.py --wine [--runs 7] [--size-mib 64]
    bench/bench.py --paths [--runs 31] [--size-mib 64]
    ... --write NAME    the same, its table also written into the docs

Corpora are generated from a fixed seed and cached in bench/cache/. Every
command reads a corpus file on standard input and writes into a pipe
(hyperfine's --output=pipe; never /dev/null: that is a character device,
where the tool rightly writes line by line). All commands on a corpus are
timed in one hyperfine run, after a warm-up run each; the table shows median
wall time and its spread for zorezoru, cut, mawk, sed and dd bs=4096 (the
floor: the same reads and writes, and no work), then peak memory and
start-up time.

--instructions counts instructions instead, for each scan path the build
has (the programs built for one path each, beside the unit tests), with a
run on empty input subtracted: with callgrind where valgrind can run the
path, else by single-stepping the program under ptrace on the real
processor (bench/stepcount.c, built on first use); --stepped counts every
path that way, so that they can be compared by one counter. Which counter a
path gets is decided by running it once on empty input under valgrind: a
path program says status 77 where the processor it sees lacks its
instruction set. A path that refuses natively, or under the counter it was
given, stops the run with a message naming it: a refusal's start-up is not
the path's cost. With --emulator, the guest instructions qemu-user executes
(-singlestep -d exec,nochain logs one line per instruction), the same
counter for every processor, and within 2% of callgrind on x86 (there with
-cpu max). --path NAME counts (or times) that path alone. The table says
which counter gave each figure.

--wine times the Windows programs (the win32 and win64 presets, built with
their tests, beside the folder of --program) under Wine against the Win32 floor built beside them
(bench/win32-floor.cpp: the same 4,096-byte ReadFile and WriteFile calls,
nothing else), on typical text into a pipe, in a Wine prefix of its own
with one Wine server for the whole run. --paths times the program of each
scan path this processor runs beside dd bs=4096, in interleaved runs (each
round runs every command once, in turn), with user and system time from the
kernel's accounting: medians and the spread of each.

--write NAME puts the table, headed by the command that made it, the
machine and the date, between the lines <!-- bench.py: NAME begin --> and
<!-- bench.py: NAME end --> of doc/performance.md. The timing against the
peers also writes its summary into the block of that name in README.md,
and draws doc/speed.svg (matplotlib, only then needed).
"""
import argparse
import glob
import json
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WORDS = ("the of and to in is was that for on as with by at from his it an were are which "
         "this be or has had not but been one new first their after who they two its also "
         "time into other more all year only over city when most some three school later "
         "world would such about there state between under during game made used while "
         "national where many each before through film since both known government").split()


def typical_lines(rng, size, end):
    out, total = [], 0
    while total < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(0, 14))).encode() + end
        out.append(line)
        total += len(line)
    return b"".join(out)[:size]


def short_lines(rng, size):
    letters = b"abcdefghijklmnopqrstuvwxyz"
    out, total = [], 0
    while total < size:
        line = bytes(rng.choice(letters) for _ in range(rng.randint(0, 4))) + b"\r\n"
        out.append(line)
        total += len(line)
    return b"".join(out)[:size]


def log_lines(rng, size, end):
    """A service's log: a timestamp, a host, a process and its id, a level,
    and a message of words, numbers and key=value pairs; 60 to 160 bytes."""
    services = ["sshd", "cron", "dpkg", "nginx", "postgres", "kernel", "systemd", "backup"]
    levels = ["INFO", "INFO", "INFO", "WARN", "DEBUG", "ERROR"]
    out, total, seconds = [], 0, 0
    while total < size:
        seconds += rng.randint(0, 3)
        head = "2026-12-%02d %02d:%02d:%02d.%03d node%02d %s[%d]: %s " % (
            1 + seconds // 86400 % 28, seconds // 3600 % 24, seconds // 60 % 60, seconds % 60,
            rng.randint(0, 999), rng.randint(1, 40), rng.choice(services),
            rng.randint(100, 65000), rng.choice(levels))
        words = []
        while len(head) + len(" ".join(words)) < rng.randint(60, 160):
            pick = rng.random()
            if pick < 0.6:
                words.append(rng.choice(WORDS))
            elif pick < 0.8:
                words.append("%s=%d" % (rng.choice(WORDS), rng.randint(0, 99999)))
            else:
                words.append("/var/lib/%s/%s.%d" % (rng.choice(WORDS), rng.choice(WORDS),
                                                     rng.randint(0, 9)))
        line = (head + " ".join(words)).encode() + end
        out.append(line)
        total += len(line)
    return b"".join(out)[:size]


def source_lines(rng, size, end):
    """C-like source: nested blocks indented by four spaces, statements,
    comments, and an empty line about one line in five."""
    names = [w for w in WORDS if len(w) > 2]
    out, total, depth = [], 0, 0
    while total < size:
        pick = rng.random()
        name = lambda: "_".join(rng.choice(names) for _ in range(rng.randint(1, 4)))
        if pick < 0.2:
            text = ""
        elif pick < 0.3 and depth < 4:
            text = "    " * depth + "if (%s->%s %s %d) {" % (name(), name(), rng.choice("<>="), rng.randint(0, 64))
            depth += 1
        elif pick < 0.4 and depth > 0:
            depth -= 1
            text = "    " * depth + "}"
        elif pick < 0.5:
            text = "    " * depth + "// " + " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14)))
        else:
            text = "    " * depth + "%s = %s(%s);" % (name(), name(), ", ".join(name() for _ in range(rng.randint(0, 4))))
        line = text.encode() + end
        out.append(line)
        total += len(line)
    return b"".join(out)[:size]


def prose_lines(rng, size, end):
    """Prose wrapped at 72 columns, in paragraphs of a few sentences with an
    empty line between them."""
    out, total = [], 0
    while total < size:
        words = []
        for _ in range(rng.randint(2, 8)):
            sentence = [rng.choice(WORDS) for _ in range(rng.randint(5, 25))]
            sentence[0] = sentence[0].capitalize()
            sentence[-1] += rng.choice(".....?!")
            words += [w + "," if rng.random() < 0.08 else w for w in sentence[:-1]] + sentence[-1:]
        line = ""
        for word in words:
            if line and len(line) + 1 + len(word) > 72:
                out.append(line.encode() + end)
                total += len(line) + len(end)
                line = word
            else:
                line = line + " " + word if line else word
        out.append(line.encode() + end + end)
        total += len(line) + 2 * len(end)
    return b"".join(out)[:size]


def corpora(size):
    cache = os.path.join(HERE, "cache")
    os.makedirs(cache, exist_ok=True)
    makers = {
        "typical CR LF": lambda rng: typical_lines(rng, size, b"\r\n"),
        "LF-only": lambda rng: typical_lines(rng, size, b"\n"),
        "short lines": lambda rng: short_lines(rng, size),
        "one long line": lambda rng: (b"0123456789abcdef" * (size // 16 + 1))[:size],
        # Shaped like real text: longer lines, less even, empty lines.
        "logs CR LF": lambda rng: log_lines(rng, size, b"\r\n"),
        "logs LF-only": lambda rng: log_lines(rng, size, b"\n"),
        "source CR LF": lambda rng: source_lines(rng, size, b"\r\n"),
        "source LF-only": lambda rng: source_lines(rng, size, b"\n"),
        "prose CR LF": lambda rng: prose_lines(rng, size, b"\r\n"),
        "prose LF-only": lambda rng: prose_lines(rng, size, b"\n"),
    }
    paths = {}
    for name, make in makers.items():
        path = os.path.join(cache, "%s-%d.txt" % (name.replace(" ", "-"), size))
        if not os.path.exists(path):
            data = make(random.Random(20261211))
            with open(path + ".tmp", "wb") as f:
                f.write(data)
            os.replace(path + ".tmp", path)
        paths[name] = path
    return paths


ROOT = os.path.normpath(os.path.join(HERE, ".."))
REFUSED = 77  # a path program's status where the processor lacks its set
# The corpora the summary in README.md and the chart show.
SUMMARY_CORPORA = ("typical CR LF", "short lines", "logs CR LF", "prose LF-only")


def hyperfine(commands, runs, env=None, full=False):
    """Median wall time of each (name, shell command), from one hyperfine
    run: output into a pipe, one warm-up run each. With `full`, hyperfine's
    whole result for each (median, min, max, stddev among them)."""
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        subprocess.run(["hyperfine", "--style", "none", "--warmup", "1", "--runs", str(runs),
                        "--output", "pipe", "--export-json", report.name]
                       + [arg for name, cmd in commands for arg in ("-n", name, cmd)],
                       check=True, stdout=subprocess.DEVNULL, env=env)
        results = json.load(open(report.name))["results"]
    return {r["command"]: r if full else r["median"] for r in results}


def peak_kib(cmd, path):
    with open(path, "rb") as src, tempfile.NamedTemporaryFile() as report:
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name] + cmd,
                                stdin=src, stdout=subprocess.PIPE)
        while os.read(proc.stdout.fileno(), 1 << 20):
            pass
        proc.wait()
        proc.stdout.close()
        return int(open(report.name).read().split()[-1])


def check_status(status, label, program, how, who):
    """Stops the run where the path program `label` did not run to its end:
    a refusal (status 77) would otherwise be counted as the path's cost."""
    if status == REFUSED:
        sys.exit("bench.py: the %s path (%s) refused to run %s: status 77, %s lacks its "
                 "instruction set" % (label, program, how, who))
    if status != 0:
        sys.exit("bench.py: the %s path (%s) failed %s: status %d" % (label, program, how, status))


def drained(argv, path, **options):
    """Runs `argv < path`, its output drained from a pipe; its status."""
    with open(path, "rb") as src:
        proc = subprocess.Popen(argv, stdin=src, stdout=subprocess.PIPE, **options)
        while os.read(proc.stdout.fileno(), 1 << 20):
            pass
        proc.stdout.close()
        return proc.wait()


def instructions(cmd, path, label):
    """User-space instructions of `cmd < path`, output drained from a pipe,
    as callgrind counts them: the same on any machine, under any load."""
    with tempfile.NamedTemporaryFile() as log:
        status = drained(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                          "--log-file=" + log.name] + cmd, path)
        check_status(status, label, cmd[0], "under callgrind", "valgrind's processor")
        for line in open(log.name):
            if "Collected :" in line:
                return int(line.split(":")[-1])
    sys.exit("bench.py: callgrind gave no count for %s" % cmd[0])


def stepped_instructions(cmd, path, label):
    """Instructions of `cmd < path`, output drained from a pipe, single-
    stepped on the real processor by bench/stepcount.c, which exits with
    the program's status."""
    stepcount = os.path.join(HERE, "cache", "stepcount")
    source = os.path.join(HERE, "stepcount.c")
    if not os.path.exists(stepcount) or os.path.getmtime(stepcount) < os.path.getmtime(source):
        os.makedirs(os.path.dirname(stepcount), exist_ok=True)
        subprocess.run(["cc", "-O2", "-o", stepcount, source], check=True)
    with tempfile.TemporaryFile() as log:
        status = drained([stepcount] + cmd, path, stderr=log)
        log.seek(0)
        said = log.read().decode(errors="replace").splitlines()
    check_status(status, label, cmd[0], "single-stepped", "this processor")
    for line in said:
        if line.startswith("steps "):
            return int(line.split()[1])
    sys.exit("bench.py: stepcount gave no count for %s" % cmd[0])


def guest_instructions(emulator, cmd, path, label):
    """Guest instructions of `cmd < path` under qemu-user, output drained
    from a pipe: qemu logs a "Trace" line for each one into a FIFO that a
    thread counts as it goes (a log file would take hundreds of MiB)."""
    work = tempfile.mkdtemp()
    fifo = os.path.join(work, "log")
    os.mkfifo(fifo)
    counted = []

    def count():
        total, tail = 0, b"\n"
        with open(fifo, "rb") as log:
            while chunk := log.read(1 << 20):
                total += (tail + chunk).count(b"\nTrace ")
                tail = chunk[-8:]
        counted.append(total)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        status = drained(emulator + ["-singlestep", "-d", "exec,nochain", "-D", fifo] + cmd, path)
    finally:
        try:  # where qemu never opened the log, the thread still waits for a writer
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            pass
        counter.join()
        shutil.rmtree(work)
    check_status(status, label, cmd[0], "under " + emulator[0], "the emulated processor")
    return counted[0]


def path_programs(program, wanted, runner=()):
    """The program built for each scan path beside `program`, where this
    processor (under `runner`, if any) has the path, narrowest first: the
    build's unit tests name its paths and say which the processor runs.
    With `wanted` (names), those paths alone."""
    tests = os.path.join(os.path.dirname(os.path.abspath(program)), "tests")
    unit_tests = os.path.join(tests, "unit_tests")
    if not os.path.exists(unit_tests):
        sys.exit("bench.py: no %s: the path programs come with a build of the tests "
                 "(cmake --workflow --preset default, or the processor's preset)" % unit_tests)
    listing = subprocess.run(list(runner) + [unit_tests, "--paths"],
                             stdout=subprocess.PIPE, text=True, check=True).stdout
    programs = {}
    for line in listing.splitlines():
        name, answer = line.split()
        if name != "chosen" and answer == "yes":
            programs[name] = os.path.join(tests, "zorezoru-" + name)
    if wanted:
        missing = [name for name in wanted if name not in programs]
        if missing:
            sys.exit("no %s path here: this build and processor run %s"
                     % (", ".join(missing), ", ".join(programs)))
        programs = {name: cmd for name, cmd in programs.items() if name in wanted}
    return programs


def status_on_empty_input(runner, program):
    return subprocess.run(list(runner) + [program, "GO"], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def choose_counters(programs, emulator, stepped):
    """The counter of each path: qemu's under an emulator; else callgrind
    where valgrind runs the path, single steps where it refuses under
    valgrind (whose processor lacks what the real one has: AVX-512) or
    with `stepped`. Each path runs once on empty input first, natively or
    under the emulator: one that refuses there cannot be counted at all."""
    how = "under " + emulator[0] if emulator else "natively"
    who = "the emulated processor" if emulator else "this processor"
    counters = {}
    for name, program in programs.items():
        check_status(status_on_empty_input(emulator, program), name, program, how, who)
        if emulator:
            counters[name] = ("qemu", lambda cmd, path, label: guest_instructions(
                emulator, cmd, path, label))
        elif stepped:
            counters[name] = ("stepped", stepped_instructions)
        else:
            status = status_on_empty_input(["valgrind", "--tool=none", "-q"], program)
            if status == REFUSED:
                counters[name] = ("stepped", stepped_instructions)
            else:
                check_status(status, name, program, "under valgrind", "valgrind's processor")
                counters[name] = ("callgrind", instructions)
    return counters


def library_root(program):
    """Where qemu-user finds the C library of a cross build's dynamically
    linked unit tests, as the build's own emulator has it: /usr/TRIPLE."""
    pattern = os.path.join(os.path.dirname(os.path.abspath(program)), "CMakeFiles", "*",
                           "CMakeCXXCompiler.cmake")
    for found in glob.glob(pattern):
        triple = re.search(r'CMAKE_CXX_LIBRARY_ARCHITECTURE "([^"]+)"', open(found).read())
        if triple and os.path.isdir(os.path.join("/usr", triple.group(1))):
            return os.path.join("/usr", triple.group(1))
    return None


def count_instructions(args):
    """Instructions per input byte, for every corpus and every scan path
    the build has (the programs built for one path each), start-up (a run
    on empty input) subtracted."""
    emulator = shlex.split(args.emulator) if args.emulator else []
    if emulator and (emulator[0].startswith("qemu-x86_64") or emulator[0].startswith("qemu-i386")):
        emulator += ["-cpu", "max"]
    if emulator and emulator[0].startswith("qemu-riscv64") and "-cpu" not in emulator:
        emulator += ["-cpu", "rv64,v=true,vext_spec=v1.0"]  # with the vector extension
    described = list(emulator)  # the libraries' folder is no part of the counter
    if emulator and "-L" not in emulator and "QEMU_LD_PREFIX" not in os.environ:
        root = library_root(args.program)
        if root:
            emulator += ["-L", root]
    programs = path_programs(args.program, args.path, emulator)
    counters = choose_counters(programs, emulator, args.stepped)
    size = args.size_kib << 10 if args.size_kib else args.size_mib << 20
    paths = corpora(size)
    if args.corpus:
        paths = {name: path for name, path in paths.items() if name in args.corpus}
    about = {"qemu": "guest instructions under `%s -singlestep`" % " ".join(described),
             "stepped": "single steps on this processor (bench/stepcount.c)",
             "callgrind": "callgrind"}
    by_counter = {}
    for name, (counter, _) in counters.items():
        by_counter.setdefault(counter, []).append(name)
    counted_by = "; ".join("%s: %s" % (", ".join(names), about[counter])
                           for counter, names in by_counter.items())
    start_up = {}
    with tempfile.NamedTemporaryFile() as empty:  # a file, as the corpora are
        for name, program in programs.items():
            start_up[name] = counters[name][1]([program, "GO"], empty.name, name)
    widest = list(programs)[-1]
    out = ["Instructions per input byte, %d KiB corpora, start-up (a run on empty input) "
           "subtracted; the last column is the %s path's instructions per line. Counted by "
           "%s." % (size >> 10, widest, counted_by), "",
           "| corpus | %s | %s per line |" % (" | ".join(programs), widest),
           "|---|%s---:|" % ("---:|" * len(programs))]
    for corpus, path in paths.items():
        size = os.path.getsize(path)
        with open(path, "rb") as f:
            lines = f.read().count(b"\n")
        cells = []
        for name, program in programs.items():
            n = counters[name][1]([program, "GO"], path, name) - start_up[name]
            cells.append("%.3f" % (n / size))
        per_line = "%.1f" % (n / lines) if lines > 1 else "-"
        out.append("| %s | %s | %s |" % (corpus, " | ".join(cells), per_line))
        print(out[-1], file=sys.stderr)
    return {"doc": out}


def timed_run(cmd, path):
    """Wall, user and system seconds of `cmd < path`, output drained from a
    pipe."""
    with open(path, "rb") as src:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdin=src, stdout=subprocess.PIPE)
        while os.read(proc.stdout.fileno(), 1 << 20):
            pass
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.stdout.close()
    if status != 0:
        sys.exit("%s failed" % cmd[0])
    return wall, usage.ru_utime, usage.ru_stime


def time_paths(args):
    """Each scan path's program beside dd, interleaved."""
    commands = {p: [cmd, "GO"] for p, cmd in path_programs(args.program, args.path).items()}
    commands["dd bs=4096"] = ["dd", "bs=4096", "status=none"]
    paths = corpora(args.size_mib << 20)
    if args.corpus:
        paths = {name: path for name, path in paths.items() if name in args.corpus}
    out = ["%d interleaved runs of each command, %d MiB corpora, output into a pipe; medians, "
           "and the spread of wall time (user and system time count in whole ticks)."
           % (args.runs, args.size_mib), "",
           "| corpus | command | median wall s | min-max wall s | median user s | "
           "median system s | wall / dd |",
           "|---|---|---:|---:|---:|---:|---:|"]
    for corpus, path in paths.items():
        runs = {name: [] for name in commands}
        for _ in range(args.runs):
            for name, cmd in commands.items():
                runs[name].append(timed_run(cmd, path))
        median = lambda values: sorted(values)[len(values) // 2]
        floor = median([r[0] for r in runs["dd bs=4096"]])
        for name, measured in runs.items():
            wall = [r[0] for r in measured]
            out.append("| %s | %s | %.4f | %.4f-%.4f | %.3f | %.3f | %.2f |"
                       % (corpus, name, median(wall), min(wall), max(wall),
                          median([r[1] for r in measured]), median([r[2] for r in measured]),
                          median(wall) / floor))
    return {"doc": out}


def time_under_wine(args):
    """The Windows programs against the Win32 floor, under Wine."""
    top = os.path.dirname(os.path.dirname(os.path.abspath(args.program)))  # beside build/
    builds = {"win32": ("wine", os.path.join(top, "build-win32")),
              "win64": ("/usr/lib/wine/wine64", os.path.join(top, "build-win64"))}
    path = corpora(args.size_mib << 20)["typical CR LF"]
    out = ["Wine, hyperfine, %d runs after a warm-up, %d MiB of typical text, output into a "
           "pipe; the floor is bench/win32-floor.cpp built by the same compiler."
           % (args.runs, args.size_mib), "",
           "| program | median s | min-max s | floor median s | floor min-max s | ratio |",
           "|---|---:|---:|---:|---:|---:|"]
    with tempfile.TemporaryDirectory() as prefix:
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
        subprocess.run(["wineserver", "-p"], env=env, check=True)
        try:
            for name, (wine, build) in builds.items():
                program = os.path.join(build, "zorezoru.exe")
                floor = os.path.join(build, "bench", "win32-floor.exe")
                if not (os.path.exists(program) and os.path.exists(floor)):
                    out.append("| %s | not built: cmake --workflow --preset %s | | | | |"
                               % (name, name))
                    continue
                subprocess.run([wine, floor], stdin=subprocess.DEVNULL, env=env,
                               stdout=subprocess.DEVNULL)  # boots the prefix
                quoted = shlex.quote(path)
                times = hyperfine([("zorezoru", "%s %s GO < %s" % (wine, shlex.quote(program), quoted)),
                                   ("floor", "%s %s < %s" % (wine, shlex.quote(floor), quoted))],
                                  args.runs, env=env, full=True)
                ours, base = times["zorezoru"], times["floor"]
                out.append("| %s | %.3f | %.3f-%.3f | %.3f | %.3f-%.3f | %.2f |" % (
                    name, ours["median"], ours["min"], ours["max"], base["median"], base["min"],
                    base["max"], ours["median"] / base["median"]))
        finally:
            subprocess.run(["wineserver", "-k"], env=env)
    return {"doc": out}


def first_line(argv):
    try:
        said = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True).stdout
    except OSError:
        return None
    return said.splitlines()[0].strip() if said.strip() else None


def time_peers(args):
    """zorezoru beside cut, mawk, sed and dd bs=4096, on every corpus."""
    program = os.path.abspath(args.program)
    awk = shutil.which("mawk") or shutil.which("awk")
    peers = {  # name: (label in the tables, command)
        "zorezoru": ("zorezoru", [program, "GO"]),
        "cut": ("cut -b3-", ["cut", "-b3-"]),
        "awk": (os.path.basename(awk), [awk, "{print substr($0,3)}"]),
        "sed": ("sed", ["sed", "s/^..//"]),
        "dd": ("dd bs=4096", ["dd", "bs=4096", "status=none"]),
    }
    if args.peer:
        peers = {name: peer for name, peer in peers.items()
                 if name == "zorezoru" or name in args.peer}
    paths = corpora(args.size_mib << 20)
    if args.corpus:
        paths = {name: path for name, path in paths.items() if name in args.corpus}
    mib = args.size_mib

    labels = [label for label, _ in peers.values()]
    versions = [v for v in (first_line(["cut", "--version"]), first_line(["sed", "--version"]),
                            first_line([awk, "-W", "version"])) if v]
    out = ["Median wall time in seconds (min-max) of %d runs after a warm-up, %d MiB corpora, "
           "output into a pipe; the last columns are zorezoru's time over each peer's "
           "(below 1: zorezoru is faster). Peers: %s." % (args.runs, mib, "; ".join(versions)),
           "",
           "| corpus | %s | %s |" % (" | ".join(labels),
                                     " | ".join("÷ " + l for l in labels[1:])),
           "|---|%s%s" % ("---:|" * len(labels), "---:|" * (len(labels) - 1))]
    speeds, peak = {}, {label: [] for label in labels}
    for corpus, path in paths.items():
        quoted = shlex.quote(path)
        times = hyperfine([(name, " ".join(map(shlex.quote, cmd)) + " < " + quoted)
                           for name, (label, cmd) in peers.items()], args.runs, full=True)
        ours = times["zorezoru"]["median"]
        cells, ratios = [], []
        for name, (label, cmd) in peers.items():
            t = times[name]
            cells.append("%.4f (%.4f-%.4f)" % (t["median"], t["min"], t["max"]))
            if name != "zorezoru":
                ratios.append("%.2f" % (ours / t["median"]))
            speeds.setdefault(corpus, {})[label] = mib / t["median"]
            peak[label].append(peak_kib(cmd, path))
        out.append("| %s | %s | %s |" % (corpus, " | ".join(cells), " | ".join(ratios)))
        print(out[-1], file=sys.stderr)

    with tempfile.NamedTemporaryFile(delete=False) as tiny:
        tiny.write(b"AB\r\n")
    start = hyperfine([("zorezoru", shlex.quote(program) + " GO < " + tiny.name),
                       ("cat", "cat < " + tiny.name)], args.startup_runs)
    os.unlink(tiny.name)
    out += ["", "Peak memory (KiB, least-most over the corpora): %s." % ", ".join(
                "%s %d-%d" % (label, min(k), max(k)) for label, k in peak.items()),
            "Start-up on a 4-byte input (median of %d runs): zorezoru %.2f ms, cat %.2f ms."
            % (args.startup_runs, start["zorezoru"] * 1e3, start["cat"] * 1e3)]

    shown = [c for c in SUMMARY_CORPORA if c in speeds] or list(speeds)
    summary = ["MiB/s, higher is better: the median of %d runs on %d MiB corpora, output into "
               "a pipe." % (args.runs, mib), "",
               "| command | %s |" % " | ".join(shown),
               "|---|%s" % ("---:|" * len(shown))]
    for label in labels:
        summary.append("| %s | %s |" % (label, " | ".join("%.0f" % speeds[c][label]
                                                         for c in shown)))
    return {"doc": out, "readme": summary, "chart": (shown, labels, speeds)}


def machine():
    """The processor's model, its cores and, on x86, its widest vectors."""
    model, flags = os.uname().machine, set()
    try:
        for line in open("/proc/cpuinfo"):
            key, _, value = line.partition(":")
            key = key.strip()
            if key in ("model name", "cpu model", "uarch", "cpu") and model == os.uname().machine:
                model = value.strip()
            elif key == "flags" and not flags:
                flags = set(value.split())
    except OSError:
        pass
    sets = [name for flag, name in (("avx512f", "AVX-512"), ("avx2", "AVX2"), ("ssse3", "SSSE3"),
                                    ("sse2", "SSE2")) if flag in flags][:1]
    return "%s (%s, %d cores%s)" % (model, os.uname().machine, os.cpu_count(),
                                     ", " + sets[0] if sets else "")


def recorded_command(argv):
    """The command line as a developer types it in a checkout: bench.py by
    its relative path, the program by its build folder's name."""
    words, rest = ["bench/bench.py"], list(argv)
    while rest:
        word = rest.pop(0)
        if word == "--program" and rest:
            program = rest.pop(0)
            words += [word, os.path.join(os.path.basename(os.path.dirname(os.path.abspath(
                program))), os.path.basename(program))]
        elif word.startswith("--program="):
            program = word.split("=", 1)[1]
            words.append("--program=" + os.path.join(os.path.basename(os.path.dirname(
                os.path.abspath(program))), os.path.basename(program)))
        else:
            words.append(word)
    return " ".join(map(shlex.quote, words))


def replace_block(file, name, lines):
    begin, end = "<!-- bench.py: %s begin -->" % name, "<!-- bench.py: %s end -->" % name
    with open(file, encoding="utf-8") as f:
        text = f.read()
    head, found, rest = text.partition(begin + "\n")
    old, found_end, tail = rest.partition(end)
    if not found or not found_end:
        sys.exit("bench.py: %s has no block %s: add the lines %s and %s"
                 % (os.path.relpath(file, ROOT), name, begin, end))
    with open(file + ".tmp", "w", encoding="utf-8") as f:
        f.write(head + begin + "\n" + "\n".join(lines) + "\n" + end + tail)
    os.replace(file + ".tmp", file)


def draw_chart(file, shown, labels, speeds, title):
    """Horizontal bars of MiB/s, one group per corpus, as an SVG that is the
    same bytes for the same figures."""
    try:
        import matplotlib
    except ImportError:
        sys.exit("bench.py: drawing the chart needs matplotlib (Debian: python3-matplotlib)")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    matplotlib.rcParams["svg.hashsalt"] = "zorezoru"
    matplotlib.rcParams["svg.fonttype"] = "none"
    colours = ["#c0392b", "#7f8c8d", "#95a5a6", "#bdc3c7", "#2c3e50"]
    height = 0.8 / len(labels)
    fig, ax = plt.subplots(figsize=(8, 1.4 + 1.1 * len(shown)))
    for i, label in enumerate(labels):
        ys = [g + i * height for g in range(len(shown))]  # zorezoru first, on top
        values = [speeds[c][label] for c in shown]
        bars = ax.barh(ys, values, height=height * 0.9, label=label,
                       color=colours[i % len(colours)])
        for bar, value in zip(bars, values):
            ax.text(bar.get_width(), bar.get_y() + bar.get_height() / 2, " %.0f" % value,
                    va="center", fontsize=7)
    ax.set_yticks([g + (len(labels) - 1) * height / 2 for g in range(len(shown))])
    ax.set_yticklabels(shown)
    ax.invert_yaxis()
    ax.set_xlabel("MiB/s (higher is better)")
    ax.set_xlim(0, max(v for c in shown for v in speeds[c].values()) * 1.15)
    ax.set_title(title, fontsize=9)
    fig.legend(loc="lower center", ncol=len(labels), fontsize=8, frameon=False)
    ax.spines[["top", "right"]].set_visible(False)
    fig.tight_layout(rect=(0, 0.05, 1, 1))
    fig.savefig(file, format="svg", metadata={"Date": None})
    plt.close(fig)


def write_docs(name, made, argv):
    """Each table into its block, headed by how, where and when it was made."""
    when = time.strftime("%Y-%m-%d")
    where = machine()
    head = "Made by `%s` on %s, %s." % (recorded_command(argv), where, when)
    replace_block(os.path.join(ROOT, "doc", "performance.md"), name, [head, ""] + made["doc"])
    if "readme" in made:
        replace_block(os.path.join(ROOT, "README.md"), name, [head, ""] + made["readme"])
    if "chart" in made:
        draw_chart(os.path.join(ROOT, "doc", "speed.svg"), *made["chart"],
                   title="zorezoru against its peers, %s, %s" % (where, when))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "zorezoru"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--size-mib", type=int, default=64)
    parser.add_argument("--startup-runs", type=int, default=300)
    parser.add_argument("--corpus", action="append",
                        help="only this corpus (by name; may be given again)")
    parser.add_argument("--peer", action="append",
                        help="only this peer besides zorezoru (may be given again)")
    parser.add_argument("--instructions", action="store_true",
                        help="count instructions instead of timing")
    parser.add_argument("--emulator",
                        help="with --instructions: count guest instructions under this qemu-user")
    parser.add_argument("--stepped", action="store_true",
                        help="with --instructions: single-step every path on this processor")
    parser.add_argument("--size-kib", type=int, help="corpus size in KiB, over --size-mib")
    parser.add_argument("--wine", action="store_true",
                        help="time the Windows programs under Wine against the Win32 floor")
    parser.add_argument("--paths", action="store_true",
                        help="time each scan path's program beside dd, interleaved")
    parser.add_argument("--path", action="append",
                        help="with --instructions or --paths: only this scan path (by name; may be "
                             "given again)")
    parser.add_argument("--write", metavar="NAME",
                        help="also write the table into the block NAME of doc/performance.md "
                             "(and of README.md, and the chart, for the timing against the peers)")
    args = parser.parse_args()
    if args.paths:
        made = time_paths(args)
    elif args.instructions:
        made = count_instructions(args)
    elif args.wine:
        made = time_under_wine(args)
    else:
        made = time_peers(args)
    print("\n".join(made["doc"]))
    if args.write:
        write_docs(args.write, made, sys.argv[1:])


if __name__ == "__main__":
    main()
