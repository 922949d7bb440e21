#!/usr/bin/env python3
"""The scan path the program chooses, against what the processor has.

    check-choice.py --processor P --paths "NAME..." [--runner CMD] [--emulated]
                    [--skip-unstartable]
                    UNIT_TESTS PROCESSOR_REPORT

Learns what the processor has apart from the program's own detection: on a
native x86 processor from the flags the kernel lists in /proc/cpuinfo;
elsewhere, and under an emulator, from the raw words PROCESSOR_REPORT prints
(CPUID and XCR0 on x86, the kernel's or the emulator's AT_HWCAP otherwise),
read here with this script's own knowledge of the bits. Then asks the
program (UNIT_TESTS --paths) which of the build's paths it finds this
processor able to run and which it takes, and fails where it denies a path
the processor has, offers one it lacks, or takes any but the widest.
"""
import argparse
import shlex
import subprocess
import sys

# What each optional path needs, in the words of each source.
CPUINFO = {
    "sse2": {"sse2"},
    "ssse3": {"sse2", "ssse3"},
    "avx2": {"avx", "avx2", "bmi1", "bmi2", "popcnt"},
    "avx512": {"avx512f", "avx512bw", "avx512vbmi", "avx512_vbmi2", "popcnt"},
}
# (leaf 1 ECX, leaf 1 EDX, leaf 7 EBX, leaf 7 ECX, XCR0)
CPUID = {
    "sse2": (0, 1 << 26, 0, 0, 0),
    "ssse3": (1 << 9, 1 << 26, 0, 0, 0),
    "avx2": ((1 << 28) | (1 << 27) | (1 << 23), 0, (1 << 5) | (1 << 3) | (1 << 8), 0, 0x6),
    "avx512": ((1 << 27) | (1 << 23), 0, (1 << 16) | (1 << 30), (1 << 1) | (1 << 6), 0xE6),
}
HWCAP = {
    ("armv7l", "neon"): 1 << 12,           # HWCAP_NEON
    ("riscv64", "rvv"): 1 << (ord("V") - ord("A")),
}
# Paths every processor of a kind has.
ALWAYS = {"plain", "words", "vsx", "zstring"}
ALWAYS_ON = {("aarch64", "neon")}


def run(runner, cmd, skip_unstartable=False):
    done = subprocess.run(runner + cmd, capture_output=True, text=True)
    if done.returncode != 0:
        if skip_unstartable:
            # Wine on a kernel that cannot start 32-bit programs, say.
            print("SKIPPED: %s cannot run %s here: %s" % (" ".join(runner), cmd[0], done.stderr[:600]))
            sys.exit(77)
        sys.exit("%s failed (%d): %s" % (" ".join(cmd), done.returncode, done.stderr))
    return done.stdout


def has_paths(args, report):
    x86 = args.processor in ("x86_64", "i686", "i386", "AMD64")
    words = dict(line.split(None, 1) for line in report.splitlines() if line.strip())
    has = set()
    for name in args.paths:
        if name in ALWAYS or (args.processor, name) in ALWAYS_ON:
            has.add(name)
        elif x86 and name in CPUINFO:
            if not args.emulated:
                flags = set()
                for line in open("/proc/cpuinfo"):
                    if line.startswith("flags"):
                        flags = set(line.split(":", 1)[1].split())
                        break
                if CPUINFO[name] <= flags:
                    has.add(name)
            else:
                ecx1, edx1 = (int(w, 16) for w in words["cpuid1"].split())
                ebx7, ecx7 = (int(w, 16) for w in words["cpuid7"].split())
                xcr0 = int(words["xcr0"], 16)
                got = (ecx1, edx1, ebx7, ecx7, xcr0)
                if all(g & n == n for g, n in zip(got, CPUID[name])):
                    has.add(name)
        elif (args.processor, name) in HWCAP:
            bit = HWCAP[(args.processor, name)]
            if int(words["hwcap"], 16) & bit:
                has.add(name)
        else:
            sys.exit("no knowledge here of what the %s path needs on %s" % (name, args.processor))
    return has


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--processor", required=True)
    parser.add_argument("--paths", required=True, type=str.split)
    parser.add_argument("--runner", default="")
    parser.add_argument("--emulated", action="store_true")
    parser.add_argument("--skip-unstartable", action="store_true",
                        help="status 77 (skipped) where the runner cannot start the report")
    parser.add_argument("unit_tests")
    parser.add_argument("report")
    args = parser.parse_args()
    runner = shlex.split(args.runner)

    report = run(runner, [args.report], args.skip_unstartable)
    has = has_paths(args, report)
    said = run(runner, [args.unit_tests, "--paths"]).split("\n")
    offered, chosen, listed = set(), None, []
    for line in filter(None, said):
        name, answer = line.split()
        if name == "chosen":
            chosen = answer
            continue
        listed.append(name)
        if answer == "yes":
            offered.add(name)
    print("processor report:", report.replace("\n", "; "))
    print("has:", " ".join(p for p in args.paths if p in has))
    print("program:", " ".join(said))
    faults = []
    if listed != args.paths:
        faults.append("the program lists paths %s, the build %s" % (listed, args.paths))
    for name in args.paths:
        if name in has and name not in offered:
            faults.append("the program denies the %s path, which this processor has" % name)
        if name in offered and name not in has:
            faults.append("the program offers the %s path, which this processor lacks" % name)
    widest = [p for p in args.paths if p in has][-1]
    if chosen != widest:
        faults.append("the program takes the %s path, not the widest it has, %s" % (chosen, widest))
    for fault in faults:
        print("FAIL:", fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
