#!/usr/bin/env bash
# Every test of the project, on a fresh Debian 12 machine or this one:
# installs what is missing, then runs each build's workflow (configure,
# build, test). The native build; the sanitizer build with a short fuzz run,
# and each emulated processor's loops under the sanitizers; the Windows
# program, 32-bit and 64-bit, under Wine (where the kernel cannot start
# 32-bit programs, those cases say skipped); the POSIX program for six other
# processors under qemu; the whole release, signed, checked as its users
# check it; and the check that two releases of one commit give the same
# bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/prerequisites test
for preset in default sanitize \
    sanitize-aarch64 sanitize-armhf sanitize-i686 sanitize-ppc64el sanitize-s390x sanitize-riscv64 \
    win32 win64 linux-aarch64 linux-s390x linux-i686 linux-armhf linux-ppc64el linux-riscv64; do
  echo "=== $preset"
  cmake --workflow --preset "$preset"
done
echo "=== the release, signed with a throwaway key, as its users check it"
bash tests/release.sh
echo "=== two releases, the same bytes"
bash tests/reproducible.sh
