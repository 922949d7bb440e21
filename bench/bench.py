#!/usr/bin/env python3
"""Throughput of zorezoru against the tools one would use instead.

    bench/bench.py [--program build/zorezoru] [--runs 7] [--size-mib 64]
    bench/bench.py --instructions [--size-mib 16]
    bench/bench.py --instructions --stepped [--size-kib 256] [--path NAME]
    bench/bench.py --instructions --emulator qemu-ARCH-static [--program P] [--size-kib 256]
    bench/bench.py --wine [--runs 7] [--size-mib 64]
    bench/bench.py --paths [--runs 31] [--size-mib 64]

Corpora are generated from a fixed seed and cached in bench/cache/. Every
command reads a corpus file on standard input and writes into a pipe
(hyperfine's --output=pipe; never /dev/null: that is a character device,
where the tool rightly writes line by line). All commands on a corpus are
timed in one hyperfine run, after a warm-up run each; the table shows median
wall time, MiB/s, the ratio of zorezoru's time to each peer's, and peak
memory. --instructions counts instructions with callgrind instead, for each
scan path; with --emulator, the guest instructions qemu-user executes
(-singlestep -d exec,nochain logs one line per instruction; a run on empty
input is subtracted), the same counter for every processor, and within 2%
of callgrind on x86 (there with -cpu max). valgrind cannot run AVX-512:
the paths that use it are counted by single-stepping the program under
ptrace on the real processor (bench/stepcount.c, built on first use; a
run on empty input subtracted), and --stepped counts every path that way,
so that they can be compared by one counter. --path NAME counts (or
times) that path alone. The heading and the table say which counter gave
each figure. --wine times the Windows
programs (the win32 and win64 presets, built with their tests) under Wine against the Win32 floor built beside
them (bench/win32-floor.cpp: the same 4,096-byte ReadFile and WriteFile
calls, nothing else), on typical text into a pipe, in a Wine prefix of its
own with one Wine server for the whole run. --paths times the program of
each scan path this processor runs beside dd bs=4096, in interleaved runs
(each round runs every command once, in turn), with user and system time
from the kernel's accounting: medians and the spread of each.
"""
import argparse
import json
import os
import random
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


def instructions(cmd, path):
    """User-space instructions of `cmd < path`, output drained from a pipe,
    as callgrind counts them: the same on any machine, under any load."""
    with open(path, "rb") as src, tempfile.NamedTemporaryFile() as log:
        proc = subprocess.Popen(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                 "--log-file=" + log.name] + cmd,
                                stdin=src, stdout=subprocess.PIPE)
        while os.read(proc.stdout.fileno(), 1 << 20):
            pass
        proc.wait()
        proc.stdout.close()
        for line in open(log.name):
            if "Collected :" in line:
                return int(line.split(":")[-1])
    sys.exit("callgrind gave no count for %s" % cmd[0])


def stepped_instructions(cmd, path):
    """Instructions of `cmd < path`, output drained from a pipe, single-
    stepped on the real processor by bench/stepcount.c."""
    stepcount = os.path.join(HERE, "cache", "stepcount")
    source = os.path.join(HERE, "stepcount.c")
    if not os.path.exists(stepcount) or os.path.getmtime(stepcount) < os.path.getmtime(source):
        os.makedirs(os.path.dirname(stepcount), exist_ok=True)
        subprocess.run(["cc", "-O2", "-o", stepcount, source], check=True)
    with open(path, "rb") as src, tempfile.TemporaryFile() as log:
        proc = subprocess.Popen([stepcount] + cmd, stdin=src, stdout=subprocess.PIPE, stderr=log)
        while os.read(proc.stdout.fileno(), 1 << 20):
            pass
        proc.wait()
        proc.stdout.close()
        log.seek(0)
        for line in log.read().decode(errors="replace").splitlines():
            if line.startswith("steps "):
                return int(line.split()[1])
    sys.exit("stepcount gave no count for %s" % cmd[0])


def guest_instructions(emulator, cmd, path):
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
    with open(path, "rb") as src:
        proc = subprocess.Popen(emulator + ["-singlestep", "-d", "exec,nochain", "-D", fifo] + cmd,
                                stdin=src, stdout=subprocess.PIPE)
        while os.read(proc.stdout.fileno(), 1 << 20):
            pass
        proc.wait()
        proc.stdout.close()
    counter.join()
    shutil.rmtree(work)
    return counted[0]


def path_programs(program, wanted, runner=()):
    """The program built for each scan path beside `program`, where this
    processor (under `runner`, if any) has the path, narrowest first: the
    build's unit tests name its paths and say which the processor runs.
    With `wanted` (names), those paths alone."""
    tests = os.path.join(os.path.dirname(os.path.abspath(program)), "tests")
    listing = subprocess.run(list(runner) + [os.path.join(tests, "unit_tests"), "--paths"],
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


def count_instructions(args):
    """Instructions per input byte and per line, for every corpus and every
    scan path the build has (the programs built for one path each)."""
    emulator = shlex.split(args.emulator) if args.emulator else []
    if emulator and (emulator[0].startswith("qemu-x86_64") or emulator[0].startswith("qemu-i386")):
        emulator += ["-cpu", "max"]
    if emulator and emulator[0].startswith("qemu-riscv64") and "-cpu" not in emulator:
        emulator += ["-cpu", "rv64,v=true,vext_spec=v1.0"]  # with the vector extension
    programs = path_programs(args.program, args.path, emulator)
    size = args.size_kib << 10 if args.size_kib else args.size_mib << 20
    paths = corpora(size)
    if args.corpus:
        paths = {name: path for name, path in paths.items() if name in args.corpus}
    if emulator:
        guest = ("qemu", lambda cmd, path: guest_instructions(emulator, cmd, path))
        counters = dict.fromkeys(programs, guest)
    else:
        stepped = ("stepped", stepped_instructions)
        counters = {p: stepped if args.stepped or p == "avx512" else ("callgrind", instructions)
                    for p in programs}
    about = {"qemu": "%s guest instruction counts, start-up subtracted" % " ".join(emulator),
             "stepped": "single-step counts on this processor (bench/stepcount.c), start-up "
                        "subtracted",
             "callgrind": "callgrind counts"}
    counter = "; ".join("%s: %s" % (name, about[name])
                        for name in sorted({c[0] for c in counters.values()}))
    # Start-up is subtracted where the counter is meant for small corpora.
    start_up = dict.fromkeys(programs, 0)
    with tempfile.NamedTemporaryFile() as empty:  # a file, as the corpora are
        for p, cmd in programs.items():
            if counters[p][0] != "callgrind":
                start_up[p] = counters[p][1]([cmd, "GO"], empty.name)
    count = lambda p, cmd, path: counters[p][1]([cmd, "GO"], path) - start_up[p]
    print("program: %s; %s, %d KiB corpora\n" % (args.program, counter, size >> 10))
    print("| corpus | path | instructions / byte | instructions / line | counter |")
    print("|---|---|---:|---:|---|")
    for corpus, path in paths.items():
        size = os.path.getsize(path)
        with open(path, "rb") as f:
            lines = f.read().count(b"\n")
        for name, program in programs.items():
            n = count(name, program, path)
            per_line = "%.1f" % (n / lines) if lines > 1 else "-"
            print("| %s | %s | %.3f | %s | %s |" % (corpus, name, n / size, per_line,
                                                   counters[name][0]))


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
    print("machine: %s, %d cores; %d interleaved runs of each command, %d MiB corpora; output "
          "into a pipe\n" % (os.uname().machine, os.cpu_count(), args.runs, args.size_mib))
    print("| corpus | command | median wall s | min-max wall s | median user s | "
          "median system s | wall / dd |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for corpus, path in paths.items():
        runs = {name: [] for name in commands}
        for _ in range(args.runs):
            for name, cmd in commands.items():
                runs[name].append(timed_run(cmd, path))
        median = lambda values: sorted(values)[len(values) // 2]
        floor = median([r[0] for r in runs["dd bs=4096"]])
        for name, measured in runs.items():
            wall = [r[0] for r in measured]
            print("| %s | %s | %.4f | %.4f-%.4f | %.3f | %.3f | %.2f |"
                  % (corpus, name, median(wall), min(wall), max(wall),
                     median([r[1] for r in measured]), median([r[2] for r in measured]),
                     median(wall) / floor))


def time_under_wine(args):
    """The Windows programs against the Win32 floor, under Wine."""
    root = os.path.join(HERE, "..")
    builds = {"win32": ("wine", os.path.join(root, "build-win32")),
              "win64": ("/usr/lib/wine/wine64", os.path.join(root, "build-win64"))}
    path = corpora(args.size_mib << 20)["typical CR LF"]
    print("machine: %s, %d cores; Wine, hyperfine, %d runs after a warm-up, %d MiB of typical "
          "text; output into a pipe\n" % (os.uname().machine, os.cpu_count(), args.runs,
                                          args.size_mib))
    print("| program | median s | min-max s | floor median s | floor min-max s | ratio |")
    print("|---|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as prefix:
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
        subprocess.run(["wineserver", "-p"], env=env, check=True)
        try:
            for name, (wine, build) in builds.items():
                program = os.path.join(build, "zorezoru.exe")
                floor = os.path.join(build, "bench", "win32-floor.exe")
                if not (os.path.exists(program) and os.path.exists(floor)):
                    print("| %s | not built: cmake --workflow --preset %s | | | | |" % (name, name))
                    continue
                subprocess.run([wine, floor], stdin=subprocess.DEVNULL, env=env,
                               stdout=subprocess.DEVNULL)  # boots the prefix
                quoted = shlex.quote(path)
                times = hyperfine([("zorezoru", "%s %s GO < %s" % (wine, shlex.quote(program), quoted)),
                                   ("floor", "%s %s < %s" % (wine, shlex.quote(floor), quoted))],
                                  args.runs, env=env, full=True)
                ours, base = times["zorezoru"], times["floor"]
                print("| %s | %.3f | %.3f-%.3f | %.3f | %.3f-%.3f | %.2f |" % (
                    name, ours["median"], ours["min"], ours["max"], base["median"], base["min"],
                    base["max"], ours["median"] / base["median"]))
        finally:
            subprocess.run(["wineserver", "-k"], env=env)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(HERE, "..", "build", "zorezoru"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--size-mib", type=int, default=64)
    parser.add_argument("--startup-runs", type=int, default=300)
    parser.add_argument("--corpus", action="append",
                        help="only this corpus (by name; may be given again)")
    parser.add_argument("--peer", action="append",
                        help="only this peer besides zorezoru (may be given again)")
    parser.add_argument("--instructions", action="store_true",
                        help="count instructions with callgrind instead of timing")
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
    args = parser.parse_args()
    if args.paths:
        time_paths(args)
        return
    if args.instructions:
        count_instructions(args)
        return
    if args.wine:
        time_under_wine(args)
        return
    program = os.path.abspath(args.program)
    awk = shutil.which("mawk") or shutil.which("awk")
    peers = {
        "zorezoru": [program, "GO"],
        "cut": ["cut", "-b3-"],
        "awk": [awk, "{print substr($0,3)}"],
        "sed": ["sed", "s/^..//"],
        "dd": ["dd", "bs=4096", "status=none"],
    }
    if args.peer:
        peers = {name: cmd for name, cmd in peers.items()
                 if name == "zorezoru" or name in args.peer}
    paths = corpora(args.size_mib << 20)
    if args.corpus:
        paths = {name: path for name, path in paths.items() if name in args.corpus}
    mib = args.size_mib

    print("machine: %s, %d cores; hyperfine, %d runs after a warm-up, %d MiB corpora; "
          "output into a pipe\n" % (os.uname().machine, os.cpu_count(), args.runs, mib))
    print("| corpus | command | median s | min-max s | MiB/s | zorezoru / command | peak KiB |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for corpus, path in paths.items():
        quoted = shlex.quote(path)
        times = hyperfine([(name, " ".join(map(shlex.quote, cmd)) + " < " + quoted)
                           for name, cmd in peers.items()], args.runs, full=True)
        ours = times["zorezoru"]["median"]
        for name, cmd in peers.items():
            t = times[name]
            print("| %s | %s | %.4f | %.4f-%.4f | %.0f | %.2f | %d |"
                  % (corpus, name, t["median"], t["min"], t["max"], mib / t["median"],
                     ours / t["median"], peak_kib(cmd, path)))

    with tempfile.NamedTemporaryFile(delete=False) as tiny:
        tiny.write(b"AB\r\n")
    times = hyperfine([("zorezoru", shlex.quote(program) + " GO < " + tiny.name),
                       ("cat", "cat < " + tiny.name)], args.startup_runs)
    os.unlink(tiny.name)
    print("\nstart-up on a 4-byte input: zorezoru %.2f ms, cat %.2f ms, ratio %.2f"
          % (times["zorezoru"] * 1e3, times["cat"] * 1e3, times["zorezoru"] / times["cat"]))

if __name__ == "__main__":
    main()
