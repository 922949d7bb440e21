#!/usr/bin/python3
"""The Windows program as an image: a console program of the expected
machine that imports nothing beyond the system's own DLLs, with ASLR and
DEP (and high-entropy ASLR on x86-64), stack protector checks in the
program's own code and the entry that seeds their guard, no link time, a
version resource that names it, a manifest that asks for no elevation, and
no 32- or 64-byte vector kept in a stack frame that is not aligned for it.
Reads the image with pefile, which Debian has for its own /usr/bin/python3,
and its code with the target's objdump.

    check-image.py PROGRAM MACHINE VERSION OBJDUMP [SYMBOLS]   (MACHINE: i386 or x86-64)

SYMBOLS is the program's twin with symbols, where PROGRAM is stripped: its
code is PROGRAM's, and the checks of the program's own functions, which
find them by name, read it.
"""
import re
import subprocess
import sys

import pefile

MACHINES = {0x14C: "i386", 0x8664: "x86-64"}
SUPPORTED_OS = {  # the compatibility ids of Windows versions the program names
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}


def protected_functions(objdump, program):
    """The functions of the program's own code (namespace zorezoru) that
    call __stack_chk_fail, and the symbol of the entry point."""
    listing = subprocess.run([objdump, "-d", "-f", "--no-show-raw-insn", program],
                             capture_output=True, text=True, check=True).stdout
    protected, function = set(), None
    for line in listing.splitlines():
        start = re.match(r"^([0-9a-f]+) <(.+)>:$", line)
        if start:
            function = start.group(2)
        elif re.search(r"\bcall\b.*<_*_stack_chk_fail>", line) and "8zorezoru" in (function or ""):
            protected.add(function)
    entry = re.search(r"start address 0x0*([0-9a-f]+)", listing).group(1)
    entry_name = re.search(r"^0*%s <(.+)>:$" % entry, listing, re.M)
    return sorted(protected), entry_name and entry_name.group(1)


def unaligned_vector_frames(objdump, program):
    """Functions that store or load a YMM or ZMM register in their stack
    frame without first aligning the stack to 64 bytes. The compiler
    aligns the frame of no Windows program beyond 16 bytes by itself (on
    x86-64 it cannot), so such a slot may lie across any boundary, and an
    instruction that requires alignment would fault there."""
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", program],
                             capture_output=True, text=True, check=True).stdout
    faulty, function, aligned = set(), None, False
    for line in listing.splitlines():
        start = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if start:
            function, aligned = start.group(1), False
        elif re.search(r"\band\s+\$0xffffffc0,%[er]sp", line):
            aligned = True
        elif (re.search(r"%[yz]mm", line) and re.search(r"\(%[er][sb]p\b", line)
              and "broadcast" not in line and not aligned):  # (a broadcast reads one element)
            faulty.add(function)
    return sorted(faulty)


def main():
    program, wanted_machine, version, objdump = sys.argv[1:5]
    symbols = sys.argv[5] if len(sys.argv) > 5 else program
    image = pefile.PE(program)
    faults = []

    def expect(what, got, wanted):
        if got != wanted:
            faults.append("%s: got %r, wanted %r" % (what, got, wanted))

    machine = MACHINES.get(image.FILE_HEADER.Machine, hex(image.FILE_HEADER.Machine))
    expect("machine", machine, wanted_machine)
    wide = machine == "x86-64"
    expect("subsystem", image.OPTIONAL_HEADER.Subsystem,
           pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"])
    dlls = sorted({entry.dll.decode() for entry in image.DIRECTORY_ENTRY_IMPORT})
    expect("imported DLLs", dlls, ["KERNEL32.dll", "msvcrt.dll"])

    # No link time: two links of the same objects give the same image.
    expect("TimeDateStamp", image.FILE_HEADER.TimeDateStamp, 0)
    protected, entry = protected_functions(objdump, symbols)
    if not protected:
        faults.append("no stack protector check in the program's own code")
    expect("entry point", entry, "_zorezoru_start" if not wide else "zorezoru_start")

    expect("functions with YMM or ZMM slots in an unaligned frame",
           unaligned_vector_frames(objdump, symbols), [])

    flags = image.OPTIONAL_HEADER.DllCharacteristics
    wanted = ["DYNAMIC_BASE", "NX_COMPAT"] + (["HIGH_ENTROPY_VA"] if wide else [])
    have = [name for name in wanted
            if flags & pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_" + name]]
    expect("DllCharacteristics", have, wanted)

    strings = {}
    for info in getattr(image, "FileInfo", [[]])[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    expect("FileVersion", strings.get("FileVersion"), version)
    expect("ProductVersion", strings.get("ProductVersion"), version)
    expect("ProductName", strings.get("ProductName"), "ZOREZORU")
    expect("OriginalFilename", strings.get("OriginalFilename"), "zorezoru.exe")
    for key in ("FileDescription", "LegalCopyright"):
        if not strings.get(key):
            faults.append("no %s" % key)
    numbers = [int(n) for n in version.split(".")] + [0]
    fixed = image.VS_FIXEDFILEINFO[0] if hasattr(image, "VS_FIXEDFILEINFO") else None
    if fixed is None:
        faults.append("no fixed file information")
    else:
        got = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
               fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF]
        expect("binary FileVersion", got, numbers)

    manifest = None
    resources = image.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(image, "DIRECTORY_ENTRY_RESOURCE") else []
    for kind in resources:
        if kind.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
            entry = kind.directory.entries[0]
            expect("manifest id", entry.id, 1)
            data = entry.directory.entries[0].data.struct
            manifest = image.get_data(data.OffsetToData, data.Size).decode("utf-8")
    if manifest is None:
        faults.append("no manifest")
    else:
        level = re.findall(r'requestedExecutionLevel\s+level="(\w+)"', manifest)
        expect("requested execution level", level, ["asInvoker"])
        named = [SUPPORTED_OS.get(i, i) for i in re.findall(r'supportedOS\s+Id="([^"]+)"', manifest)]
        expect("supported Windows versions", named, list(SUPPORTED_OS.values()))
        arch = re.search(r'processorArchitecture="(\w+)"', manifest)
        expect("manifest processor", arch and arch.group(1), "amd64" if wide else "x86")

    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        sys.exit(1)
    print("ok: %s console program, imports %s, %s, %d protected functions of ours, "
          "version %s, asInvoker" % (machine, " ".join(dlls), " ".join(have), len(protected),
                                     version))


if __name__ == "__main__":
    main()
