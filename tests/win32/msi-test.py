#!/usr/bin/python3
"""The Windows installer, checked as a package and installed under Wine in
a prefix of its own: install, run from another folder, upgrade to a later
version built from the same sources, install that again, remove.

    msi-test.py BUILD_DIR SOURCE_DIR VERSION --wine WINE --wineserver WINESERVER
                --toolchain FILE --mingw-arch ARCH

Reads the tables with msitools' msiinfo, the installed program with
pefile (Debian's module for /usr/bin/python3). Where Wine cannot start the
program here (no Wine, or a kernel that cannot run 32-bit programs), says
so and exits with 77, which CTest shows as skipped.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import pefile

UPGRADE_CODE = "{6F7A2C4E-1B39-4D85-A0E6-3C58F1D92B47}"
ENVIRONMENT_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"
UNINSTALL_KEYS = (r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall",
                  r"HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall")
SKIPPED = 77
OPTIONS = None


def raised(version):
    """The same version with its last number one higher."""
    parts = version.split(".")
    return ".".join(parts[:-1] + [str(int(parts[-1]) + 1)])


def make_msi(build, out):
    """cpack's MSI of a build folder, made with the zip."""
    subprocess.run(["cpack", "-G", "ZIP", "-B", out], cwd=build, check=True,
                   stdout=subprocess.DEVNULL)
    made = [f for f in os.listdir(out) if f.endswith(".msi")]
    if len(made) != 1 or not os.path.exists(os.path.join(out, made[0] + ".sha256")):
        sys.exit("FAIL: packages made: %r" % sorted(os.listdir(out)))
    return os.path.join(out, made[0])


def table(msi, name):
    """The rows of one table, each a tuple of strings, without the three
    header lines of msiinfo's export."""
    text = subprocess.run(["msiinfo", "export", msi, name], capture_output=True, text=True,
                          check=True).stdout
    return sorted(tuple(line.split("\t")) for line in text.splitlines()[3:])


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zorezoru-msi-")
        cls.wide = OPTIONS.mingw_arch == "x86_64"
        cls.platform = "win64" if cls.wide else "win32"
        cls.msi = make_msi(OPTIONS.build, os.path.join(cls.work, "packages"))
        cls.env = dict(os.environ, WINEDEBUG="-all", WINEPREFIX=os.path.join(cls.work, "prefix"))

    @classmethod
    def tearDownClass(cls):
        subprocess.run([OPTIONS.wineserver, "-k"], env=cls.env, stderr=subprocess.DEVNULL)
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_tables(self):
        self.assertEqual(os.path.basename(self.msi),
                         "zorezoru-%s-%s.msi" % (OPTIONS.version, self.platform))
        msi, version = self.msi, OPTIONS.version
        win64 = 256 if self.wide else 0  # msidbComponentAttributes64bit
        components = [(c[0], c[2], c[3]) for c in table(msi, "Component")]
        self.assertEqual(components, [("Licence", "INSTALLDIR", str(win64)),
                                      ("Manual", "INSTALLDIR", str(win64)),
                                      ("Program", "INSTALLDIR", str(win64))])
        files = [(f[0], f[1], f[2]) for f in table(msi, "File")]
        self.assertEqual(files, [("LICENSE", "Licence", "LICENSE"),
                                 ("zorezoru.exe", "Program", "zorezoru.exe"),
                                 ("zorezoru.txt", "Manual", "zorezoru.txt")])
        folder = "ProgramFiles64Folder" if self.wide else "ProgramFilesFolder"
        self.assertIn(("INSTALLDIR", folder, "zorezoru"), table(msi, "Directory"))
        self.assertEqual(table(msi, "Environment"),
                         [("PATH", "=-*PATH", "[~];[INSTALLDIR]", "Program")])
        sequence = {row[0]: row[-1] for row in table(msi, "InstallExecuteSequence")}
        self.assertEqual((sequence.get("RemoveEnvironmentStrings"),
                          sequence.get("WriteEnvironmentStrings")), ("3300", "5200"))
        self.assertEqual(table(msi, "Upgrade"), sorted([
            (UPGRADE_CODE, "", version, "", "513", "", "WIX_UPGRADE_DETECTED"),
            (UPGRADE_CODE, version, "", "", "2", "", "WIX_DOWNGRADE_DETECTED")]))
        properties = dict(table(msi, "Property"))
        for name, value in (("ALLUSERS", "1"), ("ARPNOMODIFY", "1"), ("ARPNOREPAIR", "1"),
                            ("ProductName", "ZOREZORU"), ("ProductVersion", version),
                            ("Manufacturer", "ZOREZORU developers")):
            self.assertEqual(properties.get(name), value, name)
        self.assertEqual(properties["UpgradeCode"].upper(), UPGRADE_CODE)
        summary = subprocess.run(["msiinfo", "suminfo", msi], capture_output=True, text=True,
                                 check=True).stdout
        self.assertIn("Template: %s;1033\n" % ("x64" if self.wide else "Intel"), summary)

    # --- Wine: one prefix for the whole story, told in order.

    def wine(self, *args, cwd=None):
        return subprocess.run([OPTIONS.wine] + list(args), env=self.env, cwd=cwd,
                              capture_output=True, timeout=300)

    def msiexec(self, *args):
        done = self.wine("msiexec", *args)
        self.assertEqual(done.returncode, 0, "msiexec %s: %r" % (" ".join(args), done.stderr[-300:]))

    def system_path(self):
        done = self.wine("reg", "query", ENVIRONMENT_KEY, "/v", "PATH")
        return re.search(r"PATH[ \t]+REG_\w+[ \t]+(.*?)\r?$", done.stdout.decode(), re.M).group(1)

    def entries(self):
        """DisplayName, DisplayVersion, Publisher, NoModify, NoRepair of each
        Programs and Features entry named ZOREZORU, in either registry view
        (one product's entry counts once, by its key)."""
        found = {}
        for key in UNINSTALL_KEYS:
            text = self.wine("reg", "query", key, "/s").stdout.decode(errors="replace")
            for block in re.split(r"\r?\n(?=HKEY_)", text):
                name = block.strip().split("\n", 1)[0].rsplit("\\", 1)[-1].strip()
                values = dict(re.findall(r"^[ \t]+(\w+)[ \t]+REG_\w+[ \t]*(.*?)\r?$", block, re.M))
                if values.get("DisplayName") == "ZOREZORU":
                    found[name] = tuple(values.get(k) for k in (
                        "DisplayName", "DisplayVersion", "Publisher", "NoModify", "NoRepair"))
        return list(found.values())

    def assert_path(self, before, folder=""):
        """The system PATH is `before`, then `folder` if given, joined by
        ';'. Wine's RemoveEnvironmentStrings takes the folder away but leaves
        the ';' that joined it on (Windows takes both), so each removal under
        Wine leaves one ';' at the end: those, and nothing else, are let
        through. Every entry of PATH is exactly as it was."""
        path = self.system_path()
        self.assertTrue(path.startswith(before), path)
        self.assertRegex(path[len(before):], r"^;*%s$" % re.escape(folder), path)
        if folder:
            self.assertTrue(path.endswith(";" + folder), path)

    def install_dir(self):
        program_files = "Program Files" if self.wide else "Program Files (x86)"
        return (os.path.join(self.env["WINEPREFIX"], "drive_c", program_files, "zorezoru"),
                "C:\\%s\\zorezoru\\" % program_files)

    def installed_version(self):
        image = pefile.PE(os.path.join(self.install_dir()[0], "zorezoru.exe"))
        strings = {}
        for info in image.FileInfo[0]:
            for t in getattr(info, "StringTable", []):
                strings.update(t.entries)
        return strings[b"ProductVersion"].decode()

    def test_install_upgrade_remove(self):
        later = raised(OPTIONS.version)
        next_build = os.path.join(self.work, "build-" + later)
        subprocess.run(["cmake", "-S", OPTIONS.source, "-B", next_build, "-DCMAKE_BUILD_TYPE=Release",
                        "-DCMAKE_TOOLCHAIN_FILE=" + OPTIONS.toolchain,
                        "-DZOREZORU_MINGW_ARCH=" + OPTIONS.mingw_arch,
                        "-DZOREZORU_VERSION=" + later, "-DZOREZORU_TESTS=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", next_build, "-j2"], check=True, stdout=subprocess.DEVNULL)
        later_msi = make_msi(next_build, os.path.join(self.work, "later"))

        folder, windows_folder = self.install_dir()
        before = self.system_path()
        self.assertNotIn("zorezoru", before.lower())

        # Silent install: the files, the entry, the folder at the end of PATH.
        self.msiexec("/i", self.msi, "/qn")
        self.assertEqual(sorted(os.listdir(folder)), ["LICENSE", "zorezoru.exe", "zorezoru.txt"])
        entry = ("ZOREZORU", OPTIONS.version, "ZOREZORU developers", "0x1", "0x1")
        self.assertEqual(self.entries(), [entry])
        self.assertEqual(self.system_path(), before + ";" + windows_folder)  # the first: exact

        # From another folder, by name alone.
        elsewhere = os.path.join(self.work, "elsewhere")
        os.mkdir(elsewhere)
        shutil.copy(os.path.join(OPTIONS.source, "samples", "sample.txt"),
                    os.path.join(elsewhere, "in.txt"))
        done = self.wine("cmd", "/c", "zorezoru GO < in.txt", cwd=elsewhere)
        with open(os.path.join(OPTIONS.source, "samples", "sample.expected"), "rb") as f:
            self.assertEqual((done.returncode, done.stdout), (0, f.read()))

        # A later version over it: one entry, the new version, the new program.
        self.msiexec("/i", later_msi, "/qn")
        self.assertEqual(self.entries(), [("ZOREZORU", later) + entry[2:]])
        self.assertEqual(self.installed_version(), later)
        self.assert_path(before, windows_folder)
        # The same package again: still one entry.
        self.msiexec("/i", later_msi, "/qn")
        self.assertEqual(self.entries(), [("ZOREZORU", later) + entry[2:]])

        # Silent removal: nothing left, PATH as it was.
        self.msiexec("/x", later_msi, "/qn")
        self.assertFalse(os.path.exists(folder))
        self.assertEqual(self.entries(), [])
        self.assert_path(before)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("source")
    parser.add_argument("version")
    parser.add_argument("--wine", required=True)
    parser.add_argument("--wineserver", required=True)
    parser.add_argument("--toolchain", required=True)
    parser.add_argument("--mingw-arch", required=True)
    OPTIONS, rest = parser.parse_known_args()
    program = os.path.join(OPTIONS.build, "zorezoru.exe")
    with tempfile.TemporaryDirectory() as prefix:
        try:
            done = subprocess.run([OPTIONS.wine, program], stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=120,
                                  env=dict(os.environ, WINEDEBUG="-all", WINEPREFIX=prefix))
            why = None if done.returncode == 1 else "status %d, %r" % (done.returncode, done.stderr[-200:])
        except OSError as error:
            why = str(error)
        subprocess.run([OPTIONS.wineserver, "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                       stderr=subprocess.DEVNULL)
    if why:
        print("SKIPPED: %s cannot run %s here: %s" % (OPTIONS.wine, program, why))
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
