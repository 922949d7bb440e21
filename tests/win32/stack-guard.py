#!/usr/bin/env python3
"""The Windows stack guard at work, under Wine: a program built as the
released one is, whose function overruns its buffer, ends with status
0xC0000409 and writes nothing after the overrun; one that stays inside its
buffer runs to the end; and each run is given a guard of its own.

    stack-guard.py WINE LAUNCH OVERRUN

LAUNCH is tests/win32/launch.cpp, which reports a program's whole exit
status; OVERRUN is tests/win32/overrun.cpp. Exits with 77 (skipped) where
Wine cannot start the programs here.
"""
import os
import subprocess
import sys

UNSEEDED = {"2f6a3c81d5e9b047", "d5e9b047"}  # the guard before zorezoru_start seeds it


def main():
    wine, launch, overrun = sys.argv[1:4]
    program = "Z:" + os.path.abspath(overrun).replace("/", "\\")

    def run(*args):
        done = subprocess.run([wine, *args], stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=120)
        return done.returncode, done.stdout

    status, out = run(overrun, "guard")
    if status != 0 or not out.endswith(b"\r\n"):
        print("SKIPPED: %s cannot run %s here: status %d, %r" % (wine, overrun, status, out[-200:]))
        return 77

    faults = []
    for name, args, want in [
        ("overrun", [launch, "status", program, "200"], b"before\r\nstatus C0000409\r\n"),
        ("no overrun", [launch, "status", program, "16"], b"before\r\nafter\r\nstatus 00000000\r\n"),
    ]:
        got = run(*args)
        if got != (0, want):
            faults.append("%s: got %r, wanted %r" % (name, got, (0, want)))

    guards = [run(overrun, "guard")[1].strip().decode() for _ in range(3)]
    if len(set(guards)) != len(guards) or any(int(g, 16) == 0 or g in UNSEEDED for g in guards):
        faults.append("guards not seeded anew for each run: %r" % guards)

    for fault in faults:
        print("FAULT:", fault)
    print("guards of three runs:", " ".join(guards))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
