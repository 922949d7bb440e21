#!/usr/bin/env python3
"""Checks what installing and packaging a build gives, file by file.

    check-package.py install BUILD_DIR VERSION   the install tree and its manual page
    check-package.py archive BUILD_DIR VERSION   the archive cpack makes (and, for Windows,
                                                 the installer made with it), and checksums
    check-package.py deb BUILD_DIR VERSION --release N [--emulator CMD]
                                                 the Debian package of VERSION-N: its files,
                                                 lintian, and the program taken out of it
                                                 run on the sample (through CMD, if given)
    check-package.py rpm BUILD_DIR VERSION --release N [--emulator CMD]
                                                 the same for the RPM package, with rpmlint
"""
import argparse
import hashlib
import os
import shlex
import subprocess
import sys
import tarfile
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = os.path.join(HERE, "..", "..")
SAMPLES = os.path.join(SOURCES, "samples")
POSIX_FILES = ["bin/zorezoru", "share/doc/zorezoru/changelog.gz",
               "share/doc/zorezoru/copyright", "share/man/man1/zorezoru.1.gz",
               "share/zorezoru/zorezoru-array.sbatch"]


def fail(message):
    sys.exit("FAIL: " + message)


def expect(what, got, wanted):
    if got != wanted:
        fail("%s: got %r, wanted %r" % (what, got, wanted))


def tree(root):
    return sorted(os.path.relpath(os.path.join(d, f), root)
                  for d, _, names in os.walk(root) for f in names)


def check_manual(page, version):
    shown = subprocess.run(["man", "-l", page], capture_output=True,
                           env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
    expect("man -l status", (shown.returncode, shown.stderr), (0, b""))
    footer = shown.stdout.decode().rstrip("\n").splitlines()[-1].split()
    expect("version in the manual page", footer[:2], ["ZOREZORU", version])


def check_install(build, version, options):
    lint = subprocess.run(["mandoc", "-Tlint", "-W", "warning", os.path.join(build, "zorezoru.1")],
                          capture_output=True)
    expect("mandoc -Tlint", (lint.returncode, lint.stdout + lint.stderr), (0, b""))
    with tempfile.TemporaryDirectory() as destdir:
        env = dict(os.environ, DESTDIR=destdir)
        subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        expect("installed files", tree(destdir), ["usr/" + f for f in POSIX_FILES])
        check_manual(os.path.join(destdir, "usr/share/man/man1/zorezoru.1.gz"), version)


def make_packages(build, out, generator, extensions):
    """Runs cpack with one generator; each package it must make (one per
    extension, in that order) and its checksum file, and nothing else."""
    subprocess.run(["cpack", "-G", generator, "-B", out], cwd=build, check=True,
                   stdout=subprocess.DEVNULL)
    made = sorted(f for f in os.listdir(out) if os.path.isfile(os.path.join(out, f)))
    packages = [f for f in made if not f.endswith(".sha256")]
    names = []
    for extension in extensions:
        found = [f for f in packages if f.endswith(extension)]
        if len(found) != 1:
            fail("packages made: %r" % made)
        names.append(found[0])
    expect("files made", made, sorted(names + [n + ".sha256" for n in names]))
    for name in names:
        with open(os.path.join(out, name), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        with open(os.path.join(out, name + ".sha256")) as f:
            expect("checksum file of " + name, f.read().split(), [digest, name])
    return [(name, os.path.join(out, name)) for name in names]


def check_archive(build, version, options):
    windows = os.path.exists(os.path.join(build, "zorezoru.exe"))
    with tempfile.TemporaryDirectory() as out:
        if windows:
            (name, path), (msi, _) = make_packages(build, out, "ZIP", [".zip", ".msi"])
            expect("installer name", msi, name[:-len(".zip")] + ".msi")
            top = name[:-len(".zip")]
            expect("archive name", top.rsplit("-", 1)[0], "zorezoru-" + version)
            with zipfile.ZipFile(path) as z:
                members = sorted(n for n in z.namelist() if not n.endswith("/"))
                manual = z.read(top + "/zorezoru.txt")
            expect("archive members", members,
                   [top + "/LICENSE", top + "/zorezoru.exe", top + "/zorezoru.txt"])
            expect("manual line ends", manual.count(b"\n"), manual.count(b"\r\n"))
            expect("manual overstrikes", manual.count(b"\b"), 0)
        else:
            ((name, path),) = make_packages(build, out, "TGZ", [".tar.gz"])
            top = name[:-len(".tar.gz")]
            expect("archive name", top.split("-")[:3], ["zorezoru", version, "Linux"])
            with tarfile.open(path) as t:
                members = sorted(m.name for m in t.getmembers() if m.isfile())
            expect("archive members", members, [top + "/" + f for f in POSIX_FILES])


def check_deb(build, version, options):
    with tempfile.TemporaryDirectory() as out:
        ((name, path),) = make_packages(build, out, "DEB", [".deb"])
        arch = subprocess.run(["dpkg-deb", "-f", path, "Architecture"], capture_output=True,
                              check=True).stdout.decode().strip()
        expect("package name", name, "zorezoru_%s-%s_%s.deb" % (version, options.release, arch))
        lint = subprocess.run(["lintian", "--fail-on", "error,warning", path],
                              capture_output=True)
        # As root, lintian says once that it would rather not be root.
        said = [line for line in (lint.stdout + lint.stderr).decode().splitlines()
                if line != "running with root privileges is not recommended!"]
        expect("lintian", (lint.returncode, said), (0, []))
        root = os.path.join(out, "root")
        subprocess.run(["dpkg-deb", "-x", path, root], check=True)
        # A packaging revision's changelog, as Debian names it.
        files = [f.replace("/changelog.gz", "/changelog.Debian.gz") for f in POSIX_FILES]
        expect("package files", tree(root),
               sorted(["usr/" + f for f in files] + ["usr/share/lintian/overrides/zorezoru"]))
        check_sample(os.path.join(root, "usr/bin/zorezoru"), options)


def check_rpm(build, version, options):
    with tempfile.TemporaryDirectory() as out:
        ((name, path),) = make_packages(build, out, "RPM", [".rpm"])
        arch = query_rpm(path, "%{ARCH}")
        expect("package name", name, "zorezoru-%s-%s.%s.rpm" % (version, options.release, arch))
        # Each file with its flags: l marks the licence, d documentation.
        expect("package files", query_rpm(path, "[%{FILEFLAGS:fflags} %{FILENAMES}\\n]").splitlines(),
               [" /usr/bin/zorezoru", " /usr/share/licenses/zorezoru",
                "l /usr/share/licenses/zorezoru/LICENSE", "d /usr/share/man/man1/zorezoru.1.gz",
                " /usr/share/zorezoru", " /usr/share/zorezoru/zorezoru-array.sbatch"])
        expect("package changelog", query_rpm(path, "%{CHANGELOGTEXT}"), "- Release %s." % version)
        expect("package release", query_rpm(path, "%{RELEASE}"), options.release)
        expect("build host", query_rpm(path, "%{BUILDHOST}"), "zorezoru")
        config = os.path.join(SOURCES, "packaging", "rpm", "rpmlint.toml")
        lint = subprocess.run(["rpmlint", "-c", config, path], capture_output=True)
        said = [line for line in (lint.stdout + lint.stderr).decode().splitlines()
                if line.startswith("zorezoru")]
        expect("rpmlint", (lint.returncode, said), (0, []))
        summary = lint.stdout.decode().strip().splitlines()[-1]
        expect("rpmlint summary", summary.split(";")[1].split(",")[:2], [" 0 errors", " 0 warnings"])
        root = os.path.join(out, "root")
        os.mkdir(root)
        cpio = subprocess.run("rpm2cpio %s | cpio -idm --quiet" % shlex.quote(path), shell=True,
                              cwd=root, capture_output=True)
        expect("rpm2cpio | cpio", (cpio.returncode, cpio.stderr), (0, b""))
        check_sample(os.path.join(root, "usr/bin/zorezoru"), options)


def query_rpm(path, query_format):
    return subprocess.run(["rpm", "-qp", "--qf", query_format, path], capture_output=True,
                          check=True).stdout.decode()


def check_sample(program, options):
    """The packaged program, run on the sample (through the emulator)."""
    with open(os.path.join(SAMPLES, "sample.txt"), "rb") as sample:
        run = subprocess.run(shlex.split(options.emulator) + [program, "GO"],
                             stdin=sample, capture_output=True, timeout=60)
    with open(os.path.join(SAMPLES, "sample.expected"), "rb") as f:
        expect("the packaged program on the sample", (run.returncode, run.stdout, run.stderr),
               (0, f.read(), b""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["install", "archive", "deb", "rpm"])
    parser.add_argument("build")
    parser.add_argument("version")
    parser.add_argument("--emulator", default="")
    parser.add_argument("--release", help="the packaging's revision of VERSION")
    options = parser.parse_args()
    globals()["check_" + options.what](options.build, options.version, options)
    print("ok")


if __name__ == "__main__":
    main()
