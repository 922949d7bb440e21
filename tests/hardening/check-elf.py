#!/usr/bin/env python3
"""Reads Linux programs as built and checks their hardening, with the
target's readelf and objdump (not hardening-check, which takes a static PIE
for a shared library):

    check-elf.py READELF OBJDUMP LINK [--x86] PROGRAM...

LINK is static-pie or static, as the platform list says. Every program must
have: no interpreter; ELF type DYN for a static PIE, EXEC otherwise; a
GNU_RELRO segment; BIND_NOW where there is a dynamic section (a static PIE);
a GNU_STACK that is not executable; and a function of the program's own
that checks a stack canary. With --x86, the program's own functions start
with ENDBR instructions (-fcf-protection); whether the linked program
also carries the property note that makes the kernel enforce it depends on
the C library linked in, and is only reported.
"""
import re
import subprocess
import sys


def run(*command):
    return subprocess.run(command, capture_output=True, check=True, text=True).stdout


def check(program, readelf, objdump, link, x86):
    faults = []
    header = run(readelf, "-hlW", program)
    elf_type = re.search(r"^\s*Type:\s+(\w+)", header, re.M).group(1)
    wanted_type = "DYN" if link == "static-pie" else "EXEC"
    if elf_type != wanted_type:
        faults.append("ELF type %s, wanted %s" % (elf_type, wanted_type))
    segments = re.findall(r"^\s+([A-Z_]+)\s+0x\S+\s+0x\S+\s+0x\S+\s+0x\S+\s+0x\S+\s+([RWE ]+?)\s+0x",
                          header, re.M)
    kinds = {kind for kind, _ in segments}
    if "INTERP" in kinds:
        faults.append("has an interpreter: not static")
    if "GNU_RELRO" not in kinds:
        faults.append("no GNU_RELRO segment")
    stack = [flags for kind, flags in segments if kind == "GNU_STACK"]
    if not stack or "E" in stack[0]:
        faults.append("stack executable or unmarked: %r" % stack)
    if "DYNAMIC" in kinds:
        dynamic = run(readelf, "-dW", program)
        if not re.search(r"\(FLAGS\)\s.*BIND_NOW|\(FLAGS_1\)\s.*\bNOW\b", dynamic):
            faults.append("dynamic section without BIND_NOW")
    elif link == "static-pie":
        faults.append("a static PIE without a dynamic section")

    code = run(objdump, "-d", "-C", "--no-show-raw-insn", program)
    functions = re.split(r"\n(?=[0-9a-f]+ <)", code)
    own = [f for f in functions if re.match(r"[0-9a-f]+ <zorezoru::", f)]
    if not any("__stack_chk_fail" in f for f in own):
        faults.append("no function of the program checks a stack canary")
    if x86:
        # An entry that can be reached indirectly starts with ENDBR; the
        # compiler leaves it out of local functions whose address is never
        # taken.
        marked = [f for f in own if re.match(r"\s+[0-9a-f]+:\s+endbr(64|32)", f.split("\n")[1])]
        if not marked:
            faults.append("no function of the program starts with ENDBR")
        notes = run(readelf, "-nW", program)
        kept = re.search(r"x86 feature: (.*)", notes)
        print("%s: x86 control-flow property note: %s" % (
            program, kept.group(1) if kept else "none (the static C library lacks it)"))
    for fault in faults:
        print("FAIL: %s: %s" % (program, fault))
    if not faults:
        print("ok: %s: %s, RELRO%s, NX stack, canary" % (
            program, elf_type, ", BIND_NOW" if "DYNAMIC" in kinds else ""))
    return not faults


def main():
    readelf, objdump, link = sys.argv[1:4]
    rest = sys.argv[4:]
    x86 = "--x86" in rest
    programs = [p for p in rest if p != "--x86"]
    results = [check(p, readelf, objdump, link, x86) for p in programs]
    sys.exit(0 if programs and all(results) else 1)


if __name__ == "__main__":
    main()
