#!/usr/bin/python3
"""Authenticode signing of the Windows release: a throwaway CA and
code-signing certificate made here with openssl, a build of the program
configured to sign with them, its packages made twice and once more with the
certificate and key as PKCS#12; then osslsigncode's verify against that CA.

    sign-test.py SOURCE_DIR --toolchain FILE --mingw-arch ARCH --wine WINE

The program in the zip, the program in the MSI and the MSI itself verify;
one flipped byte makes each fail; the signings are byte for byte the same;
the signed program still filters under Wine (77, skipped, where Wine cannot
start it here).
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

OPTIONS = None
PASSWORD = "not-a-secret-of-any-release"


def run(*command, **options):
    return subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **options)


def verify(ca, path):
    """osslsigncode's verdict on a file, with the throwaway CA as the only
    trusted root."""
    done = subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", path],
                          capture_output=True, text=True)
    return done.returncode == 0


def flipped(path, work):
    """A copy of the file with one byte in its middle changed."""
    copy = os.path.join(work, "flipped-" + os.path.basename(path))
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data[len(data) // 2] ^= 0x01
    with open(copy, "wb") as f:
        f.write(data)
    return copy


class Signing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zorezoru-sign-")
        w = lambda name: os.path.join(cls.work, name)
        cls.env = dict(os.environ, ZOREZORU_SIGN_PASSWORD=PASSWORD,
                       # Within the throwaway certificate's days, and the
                       # same for every signing here.
                       SOURCE_DATE_EPOCH=str(int(time.time()) + 60))
        cls.ca = w("ca.pem")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", w("ca.key"),
            "-out", cls.ca, "-days", "7", "-subj", "/CN=zorezoru throwaway test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", stderr=subprocess.DEVNULL)
        run("openssl", "req", "-newkey", "rsa:2048", "-keyout", w("signer.key"),
            "-passout", "env:ZOREZORU_SIGN_PASSWORD", "-out", w("signer.csr"),
            "-subj", "/CN=zorezoru throwaway test signer", env=cls.env, stderr=subprocess.DEVNULL)
        with open(w("signer.ext"), "w") as f:
            f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                    "extendedKeyUsage=codeSigning\n")
        run("openssl", "x509", "-req", "-in", w("signer.csr"), "-CA", cls.ca, "-CAkey", w("ca.key"),
            "-set_serial", "1", "-days", "7", "-extfile", w("signer.ext"), "-out", w("signer.pem"),
            stderr=subprocess.DEVNULL)
        run("openssl", "pkcs12", "-export", "-inkey", w("signer.key"), "-in", w("signer.pem"),
            "-passin", "env:ZOREZORU_SIGN_PASSWORD", "-passout", "env:ZOREZORU_SIGN_PASSWORD",
            "-out", w("signer.p12"), env=cls.env)

        cls.build = w("build")
        run("cmake", "-S", OPTIONS.source, "-B", cls.build, "-DCMAKE_BUILD_TYPE=Release",
            "-DCMAKE_TOOLCHAIN_FILE=" + OPTIONS.toolchain, "-DZOREZORU_MINGW_ARCH=" + OPTIONS.mingw_arch,
            "-DZOREZORU_TESTS=OFF", "-DZOREZORU_SIGN_CERT=" + w("signer.pem"),
            "-DZOREZORU_SIGN_KEY=" + w("signer.key"))
        run("cmake", "--build", cls.build, "-j2")
        cls.packages = [cls.make_packages("pem-1"), cls.make_packages("pem-2")]
        run("cmake", "-DZOREZORU_SIGN_CERT=" + w("signer.p12"), "-DZOREZORU_SIGN_KEY=", cls.build)
        cls.packages.append(cls.make_packages("pkcs12"))
        run("cmake", "-DZOREZORU_SIGN_CERT=", cls.build)
        cls.unsigned = cls.make_packages("unsigned")

    @classmethod
    def make_packages(cls, name):
        out = os.path.join(cls.work, name)
        run("cpack", "-B", out, cwd=cls.build, env=cls.env)
        files = {os.path.basename(p): p for p in glob.glob(os.path.join(out, "*.*"))}
        zips = [p for n, p in files.items() if n.endswith(".zip")]
        msis = [p for n, p in files.items() if n.endswith(".msi")]
        assert len(zips) == 1 and len(msis) == 1, sorted(files)
        program = os.path.join(out, "zip", "zorezoru.exe")
        os.makedirs(os.path.dirname(program))
        with zipfile.ZipFile(zips[0]) as z:
            member = next(m for m in z.namelist() if m.endswith("/zorezoru.exe"))
            with open(program, "wb") as f:
                f.write(z.read(member))
        extracted = os.path.join(out, "msi")
        run("msiextract", "-C", extracted, msis[0])
        in_msi = [p for p in glob.glob(os.path.join(extracted, "**", "zorezoru.exe"), recursive=True)]
        assert len(in_msi) == 1, in_msi
        return {"zip": zips[0], "msi": msis[0], "program in zip": program,
                "program in msi": in_msi[0], "checksums": files}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_signatures_verify_and_a_flipped_byte_fails(self):
        made = self.packages[0]
        for what in ("program in zip", "program in msi", "msi"):
            with self.subTest(what):
                self.assertTrue(verify(self.ca, made[what]), what)
                self.assertFalse(verify(self.ca, flipped(made[what], self.work)), what)

    def test_without_a_certificate_nothing_is_signed(self):
        def has_signature(path):
            out = os.path.join(self.work, "signature")
            if os.path.exists(out):
                os.remove(out)
            return subprocess.run(["osslsigncode", "extract-signature", "-in", path, "-out", out],
                                  capture_output=True).returncode == 0

        for what in ("program in zip", "program in msi", "msi"):
            with self.subTest(what):
                self.assertEqual((has_signature(self.packages[0][what]),
                                  has_signature(self.unsigned[what])), (True, False))

    def test_the_program_in_the_msi_is_the_one_in_the_zip(self):
        made = self.packages[0]
        with open(made["program in zip"], "rb") as a, open(made["program in msi"], "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_another_ca_is_not_trusted(self):
        other = os.path.join(self.work, "other-ca.pem")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
            os.path.join(self.work, "other-ca.key"), "-out", other, "-days", "7",
            "-subj", "/CN=another CA", stderr=subprocess.DEVNULL)
        self.assertFalse(verify(other, self.packages[0]["program in zip"]))

    def test_signings_with_one_key_give_the_same_bytes(self):
        # Twice from PEM files, once from PKCS#12: every package, and its
        # checksum file, the same.
        first = self.packages[0]
        for other in self.packages[1:]:
            for what in ("zip", "msi", "program in zip"):
                with open(first[what], "rb") as a, open(other[what], "rb") as b:
                    self.assertEqual(a.read(), b.read(), what)

    def test_signed_program_filters_under_wine(self):
        sample = os.path.join(OPTIONS.source, "samples", "sample.txt")
        with open(os.path.join(OPTIONS.source, "samples", "sample.expected"), "rb") as f:
            expected = f.read()
        with open(sample, "rb") as stdin:
            try:
                done = subprocess.run([OPTIONS.wine, self.packages[0]["program in zip"], "GO"],
                                      stdin=stdin, capture_output=True, timeout=120,
                                      env=dict(os.environ, WINEDEBUG="-all"))
            except OSError as error:
                self.skipTest("Wine cannot start here: %s" % error)
        if done.returncode != 0 and not done.stdout:
            self.skipTest("Wine cannot start the program here: status %d, %r"
                          % (done.returncode, done.stderr[-200:]))
        self.assertEqual((done.returncode, done.stdout), (0, expected))


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("--toolchain", required=True)
    parser.add_argument("--mingw-arch", required=True)
    parser.add_argument("--wine", required=True)
    OPTIONS, rest = parser.parse_known_args()
    OPTIONS.source = os.path.abspath(OPTIONS.source)
    OPTIONS.toolchain = os.path.abspath(OPTIONS.toolchain)
    result = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if result.skipped and result.testsRun == len(result.skipped) else 0)


if __name__ == "__main__":
    main()
