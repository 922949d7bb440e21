#!/usr/bin/env python3
"""Each scan path's object defines no external symbol but its row.

    check-exports.py NM --paths "ENGINE/NAME..." [--debug-build SOURCE_DIR] OBJECT...

Each path's file is compiled for its own instruction set. A function it
defines with external linkage (an inline one, say, which a build without
optimisation leaves out of line, as a weak symbol) could be taken by the
linker for every caller, a narrower path's and the filter's among them, and
run on a processor without that set. So the object of the path in
ENGINE/NAME.cpp (among OBJECT..., by its place ENGINE/NAME.cpp.o) must
define exactly one external symbol: zorezoru::textio::scan::ENGINE::NAME::kPath. With --debug-build, the same
holds of a build of SOURCE_DIR without optimisation (CMAKE_BUILD_TYPE=Debug),
made here with this machine's compiler.
"""
import argparse
import os
import subprocess
import sys
import tempfile


# What the compiler itself puts in every object that needs it, the same
# instructions whatever the set: i386's position-independent code reads its
# own address through these hidden helpers, of which the linker keeps one.
COMPILERS_OWN = ("__x86.get_pc_thunk.",)


def exported(nm, obj):
    listed = subprocess.run([nm, "-g", "-C", "--defined-only", obj], capture_output=True,
                            text=True, check=True).stdout
    names = (line.split(None, 2)[2] for line in listed.splitlines() if line.strip())
    return sorted(name for name in names if not name.startswith(COMPILERS_OWN))


def check(nm, paths, objects, build):
    faults = []
    for name in paths:
        found = [o for o in objects if o.replace(os.sep, "/").endswith("/%s.cpp.o" % name)]
        if len(found) != 1:
            faults.append("%s build: %d objects of the %s path among %s"
                          % (build, len(found), name, objects))
            continue
        obj = found[0]
        symbols = exported(nm, obj)
        wanted = ["zorezoru::textio::scan::%s::kPath" % name.replace("/", "::")]
        print("%s build, %s: %s" % (build, name, ", ".join(symbols)))
        if symbols != wanted:
            faults.append("%s build: the %s path's object defines %s, not its row alone"
                          % (build, name, symbols))
    return faults


def debug_objects(source, work):
    build = os.path.join(work, "debug")
    subprocess.run(["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Debug",
                    "-DZOREZORU_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "zorezoru_core", "--parallel"],
                   check=True, stdout=subprocess.DEVNULL)
    return [os.path.join(d, f) for d, _, names in os.walk(build) for f in names
            if f.endswith(".cpp.o")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("nm")
    parser.add_argument("--paths", required=True, type=str.split)
    parser.add_argument("--debug-build", metavar="SOURCE_DIR")
    parser.add_argument("objects", nargs="+")
    args = parser.parse_args()
    faults = check(args.nm, args.paths, args.objects, "this")
    if args.debug_build:
        with tempfile.TemporaryDirectory() as work:
            faults += check(args.nm, args.paths, debug_objects(args.debug_build, work), "Debug")
    for fault in faults:
        print("FAIL:", fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
