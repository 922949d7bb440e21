#!/usr/bin/python3
"""Builds the Windows installer from an install tree, with msitools:

    make-msi.py SOURCE_DIR TREE VERSION PLATFORM OUTPUT.msi

PLATFORM is x86 (the 32-bit program, into Program Files (x86) on 64-bit
Windows) or x64. wixl builds the database from zorezoru.wxs; msibuild adds
what wixl cannot express (environment.idt, tables.sql), then settles the
summary information, so that the package depends on its contents alone.

environment.idt appends the install folder to the system PATH: its row's
name says set (=), take away on removal (-), system wide (*); its value
[~];[INSTALLDIR] puts the folder after what PATH holds. upgrade.idt.in
replaces wixl's Upgrade rows by the same with one difference: the row of
earlier versions includes its upper bound (attribute 512 beside 1, migrate
features), so that another build of the same version replaces the installed
one too, and the same version installed twice never gives two entries.


- the UpgradeCode is fixed, one for every version and both platforms, so
  that any later package replaces any earlier one;
- the component codes are fixed per platform (a component keeps its code
  for as long as it installs the same file to the same place);
- the ProductCode and the package code are derived from the version, the
  platform and the bytes of every file, never drawn at random;
- the times of the summary information are SOURCE_DATE_EPOCH's, written
  over the stream in place with olefile (msibuild would stamp the time of
  its own run again). olefile is Debian's module for /usr/bin/python3.
"""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import uuid

import olefile

UPGRADE_CODE = "6F7A2C4E-1B39-4D85-A0E6-3C58F1D92B47"
# The namespace of every code derived here.
NAMESPACE = uuid.UUID("0C5F3D1A-8E27-4B64-9A93-D2E7B4C61F08")
FILES = ("zorezoru.exe", "zorezoru.txt", "LICENSE")

# Summary information: the property set stream and the ids of its times.
SUMMARY_STREAM = "\x05SummaryInformation"
PID_CREATE_DTM, PID_LASTSAVE_DTM = 12, 13
VT_FILETIME = 64
FILETIME_EPOCH = 116444736000000000  # 1601-01-01 to 1970-01-01 in 100 ns


def code(*parts):
    return str(uuid.uuid5(NAMESPACE, "/".join(parts))).upper()


def run(*command):
    subprocess.run(command, check=True)


def settle_times(msi, epoch):
    """Sets the creation and last-saved times of the summary information."""
    with olefile.OleFileIO(msi, write_mode=True) as ole:
        data = bytearray(ole.openstream(SUMMARY_STREAM).read())
        # Header (28 bytes), one format id and the offset of its section;
        # the section: its size, its property count, then (id, offset) pairs.
        (section,) = struct.unpack_from("<I", data, 44)
        _, count = struct.unpack_from("<II", data, section)
        filetime = FILETIME_EPOCH + epoch * 10_000_000
        settled = 0
        for i in range(count):
            pid, offset = struct.unpack_from("<II", data, section + 8 + 8 * i)
            if pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
                at = section + offset
                if struct.unpack_from("<I", data, at)[0] != VT_FILETIME:
                    sys.exit("make-msi: summary property %d is not a time" % pid)
                struct.pack_into("<Q", data, at + 4, filetime)
                settled += 1
        if settled != 2:
            sys.exit("make-msi: the summary information has %d of its two times" % settled)
        ole.write_stream(SUMMARY_STREAM, bytes(data))


def main():
    source, tree, version, platform, output = sys.argv[1:6]
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    here = os.path.join(source, "packaging", "windows")
    contents = hashlib.sha256()
    for name in FILES:
        with open(os.path.join(tree, name), "rb") as f:
            contents.update(name.encode() + b"\0" + hashlib.sha256(f.read()).digest())
    digest = contents.hexdigest()
    wide = platform == "x64"
    defines = {
        "Version": version,
        "Win64": "yes" if wide else "no",
        "ProgramFilesFolder": "ProgramFiles64Folder" if wide else "ProgramFilesFolder",
        "UpgradeCode": UPGRADE_CODE,
        "ProductCode": code("product", version, platform, digest),
        "ProgramGuid": code("component", platform, "Program"),
        "ManualGuid": code("component", platform, "Manual"),
        "LicenceGuid": code("component", platform, "Licence"),
    }
    with tempfile.TemporaryDirectory() as work:
        msi = os.path.join(work, "zorezoru.msi")
        # wixl finds the files named in the package in its working folder.
        subprocess.run(["wixl", "-a", platform, "-o", msi]
                       + [arg for key, value in defines.items() for arg in ("-D", "%s=%s" % (key, value))]
                       + [os.path.join(here, "zorezoru.wxs")], cwd=tree, check=True)
        run("msibuild", msi, "-i", os.path.join(here, "environment.idt"))
        upgrade = os.path.join(work, "Upgrade.idt")
        with open(os.path.join(here, "upgrade.idt.in")) as f, open(upgrade, "w") as out:
            out.write(f.read().replace("@UPGRADE_CODE@", UPGRADE_CODE).replace("@VERSION@", version))
        run("msibuild", msi, "-i", upgrade)
        with open(os.path.join(here, "tables.sql")) as f:
            for statement in f:
                if statement.strip() and not statement.startswith("--"):
                    run("msibuild", msi, "-q", statement.strip())
        template = ("x64" if wide else "Intel") + ";1033"
        run("msibuild", msi, "-s", "ZOREZORU " + version, "ZOREZORU developers", template,
            "{%s}" % code("package", version, platform, digest))
        settle_times(msi, epoch)
        os.replace(msi, output)


if __name__ == "__main__":
    main()
