#!/usr/bin/env python3
"""Runs the examples of README.md as they are written, with the program of
the build first on PATH:

    run-examples.py PROGRAM SOURCE_DIR

- every ```console block: each "$ " line runs under sh in a folder holding
  a copy of samples/, and what it writes (output and error stream
  together) must be the lines that follow it, byte for byte;
- the ```sh block that begins "find in -type f": the many-files line, on a
  tree with two files of one name in two folders and one file whose output
  cannot be written; each output must be its input filtered, byte for
  byte, and the failing file alone must be named on the error stream.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

program, source = sys.argv[1], sys.argv[2]
env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(program)) + os.pathsep
           + os.environ.get("PATH", ""), LC_ALL="C")
readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
blocks = re.findall(r"^```(\w+)\n(.*?)^```$", readme, re.M | re.S)
failures = []


def fail(what, wanted, got):
    failures.append("%s\n  wanted: %r\n  got:    %r" % (what, wanted, got))


def console(block):
    """Each command of a console block, with what it must write."""
    steps = []
    for line in block.splitlines(keepends=True):
        if line.startswith("$ "):
            steps.append([line[2:].rstrip("\n"), ""])
        else:
            steps[-1][1] += line
    return steps


consoles = [console(text) for kind, text in blocks if kind == "console"]
if not consoles:
    failures.append("README.md has no console block")
for steps in consoles:
    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(os.path.join(source, "samples"), os.path.join(work, "samples"))
        for command, wanted in steps:
            got = subprocess.run(["sh", "-c", command], cwd=work, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True).stdout
            if got != wanted:
                fail("$ " + command, wanted, got)

# The many-files line: (input, its bytes, the output's bytes).
FILES = [
    ("in/a/x.txt", b"ABfirst\r\nCDsecond\n", b"first\r\nsecond\r\n"),
    ("in/b/x.txt", b"XYother\nZ", b"other\r\n\r\n"),
    ("in/b/with space.txt", b"12three\x1aignored\r\n", b"three\r\n"),
    ("in/top.txt", b"", b""),
]
FAILING = "in/c/bad.txt"  # its output's name is taken by a folder
many = [text for kind, text in blocks if kind == "sh" and text.startswith("find in -type f")]
if len(many) != 1:
    failures.append("README.md has %d sh blocks that begin 'find in -type f', not one" % len(many))
else:
    line = many[0].rstrip("\n")
    with tempfile.TemporaryDirectory() as work:
        for name, data, _ in FILES + [(FAILING, b"ABfails\n", None)]:
            os.makedirs(os.path.join(work, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        os.makedirs(os.path.join(work, "out", FAILING))
        run = subprocess.run(["sh", "-c", line], cwd=work, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        if run.returncode == 0:
            fail("the many-files line's status", "not 0", 0)
        if run.stdout != b"":
            fail("the many-files line's output", b"", run.stdout)
        if run.stderr != b"zorezoru failed: %s\n" % FAILING.encode():
            fail("the many-files line's error stream", b"zorezoru failed: %s\n" % FAILING.encode(),
                 run.stderr)
        found = sorted(os.path.relpath(os.path.join(top, name), work)
                       for top, _, names in os.walk(os.path.join(work, "out")) for name in names)
        wanted = sorted(os.path.join("out", name) for name, _, _ in FILES)
        if found != wanted:
            fail("the files under out/", wanted, found)
        for name, _, output in FILES:
            path = os.path.join(work, "out", name)
            if os.path.isfile(path):
                got = open(path, "rb").read()
                if got != output:
                    fail("out/" + name, output, got)

if failures:
    sys.exit("\n".join(failures))
