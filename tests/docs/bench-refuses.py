#!/usr/bin/env python3
"""bench.py must not count a path program that refuses to run (status 77:
the processor it sees lacks the path's instruction set) as if its start-up
were the path's cost: each counter stops the run with a message naming the
path, and so does bench.py --instructions where a path refuses natively.
Where valgrind runs, a path that refuses under valgrind alone is counted
by single steps instead.

    bench-refuses.py SOURCE_DIR

Counters whose tool this machine lacks are left out; without valgrind the
test says so and exits 77 (skipped), after what it could run.
"""
import os
import shutil
import subprocess
import sys
import tempfile

source = os.path.abspath(sys.argv[1])
bench = os.path.join(source, "bench", "bench.py")
sh = shutil.which("sh")
failures, skipped = [], []


def check(what, argv, wanted_stderr):
    run = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.returncode != 1 or run.stderr != wanted_stderr:
        failures.append("%s:\n  wanted: status 1, %r\n  got:    status %d, %r"
                        % (what, wanted_stderr, run.returncode, run.stderr))


def call(function, *arguments):
    """python3 running bench.FUNCTION(*arguments), as a program."""
    code = ("import sys; sys.path.insert(0, %r); import bench; bench.%s(*%r)"
            % (os.path.dirname(bench), function, arguments))
    return [sys.executable, "-c", code]


with tempfile.TemporaryDirectory() as work:
    refuses = os.path.join(work, "tests", "zorezoru-wide")  # a path program that refuses
    unit_tests = os.path.join(work, "tests", "unit_tests")  # which says the processor has it
    os.makedirs(os.path.dirname(refuses))
    for path, text in ((refuses, "#!/bin/sh\nexit 77\n"),
                       (unit_tests, "#!/bin/sh\necho 'wide yes'\necho 'chosen wide'\n")):
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
    empty = os.path.join(work, "empty")
    open(empty, "w").close()

    # Each counter, on the refusing program: (counter, tool it needs, call, how, who).
    counters = [
        ("callgrind", "valgrind", call("instructions", [refuses, "GO"], empty, "wide"),
         refuses, "under callgrind", "valgrind's processor"),
        ("single steps", "cc", call("stepped_instructions", [refuses, "GO"], empty, "wide"),
         refuses, "single-stepped", "this processor"),
        ("qemu", "qemu-x86_64-static",
         call("guest_instructions", ["qemu-x86_64-static"], [sh, refuses], empty, "wide"),
         sh, "under qemu-x86_64-static", "the emulated processor"),
    ]
    for counter, tool, argv, program, how, who in counters:
        if not shutil.which(tool):
            skipped.append("%s (no %s)" % (counter, tool))
            continue
        if counter == "single steps" and subprocess.run(
                call("stepped_instructions", ["true"], empty, "true"), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL).returncode != 0:
            skipped.append("single steps (no ptrace here)")
            continue
        check(counter, argv, "bench.py: the wide path (%s) refused to run %s: status 77, %s "
              "lacks its instruction set\n" % (program, how, who))

    # The whole command, where the path refuses natively: stopped before any corpus.
    check("bench.py --instructions",
          [sys.executable, bench, "--instructions", "--program", os.path.join(work, "zorezoru")],
          "bench.py: the wide path (%s) refused to run natively: status 77, this processor "
          "lacks its instruction set\n" % refuses)

    # A path that runs natively but refuses under valgrind is single-stepped.
    if shutil.which("valgrind"):
        picky = os.path.join(work, "picky")
        with open(picky, "w") as f:  # valgrind preloads its own libraries into the program
            f.write('#!/bin/sh\ncase "$LD_PRELOAD" in *vgpreload*) exit 77 ;; esac\n')
        os.chmod(picky, 0o755)
        code = ("import sys; sys.path.insert(0, %r); import bench; "
                "print(bench.choose_counters({'wide': %r}, [], False)['wide'][0])"
                % (os.path.dirname(bench), picky))
        got = subprocess.run([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True).stdout
        if got != "stepped\n":
            failures.append("a path valgrind cannot run: wanted 'stepped\\n', got %r" % got)

if failures:
    sys.exit("\n".join(failures))
if skipped:
    print("skipped: " + ", ".join(skipped))
    if not shutil.which("valgrind"):
        sys.exit(77)
