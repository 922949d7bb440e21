#!/usr/bin/env bash
# Every test of the project, on a fresh Debian 12 machine or this one:
# installs what is missing, then configures, builds and tests each preset:
# the native build; the sanitizer build with a short fuzz run, and each
# emulated processor's loops under the sanitizers; the Windows program,
# 32-bit and 64-bit, under Wine (where the kernel cannot start 32-bit
# programs, those cases say skipped); the POSIX program for six other
# processors under qemu. Then the whole release, signed, checked as its
# users check it, its programs compared with the ones the presets tested,
# and cut once more to compare its bytes (tests/release.sh).
#
# Each phase's time is printed as it ends, and all of them in a table at
# the end, whether the run passed or not. A compiler cache (ccache, kept in
# the machine's cache folder) serves every build but the release cut again,
# which compiles everything anew.
set -euo pipefail
cd "$(dirname "$0")/.."

phases=()
phase() {  # phase NAME COMMAND...: runs the command, keeps its time
  local name=$1 start=$SECONDS
  shift
  echo "=== $name"
  "$@"
  phases+=("$(printf '%-26s %5d s' "$name" $((SECONDS - start)))")
  echo "=== $name: $((SECONDS - start)) s"
}
report() {
  local status=$?
  echo
  echo "phase                       time"
  printf '%s\n' "${phases[@]}"
  printf '%-26s %5d s%s\n' "all" "$SECONDS" "$([[ $status -eq 0 ]] || echo ", FAILED")"
}
trap report EXIT

phase prerequisites tools/prerequisites test
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
for preset in default sanitize \
    sanitize-aarch64 sanitize-armhf sanitize-i686 sanitize-ppc64el sanitize-s390x sanitize-riscv64 \
    win32 win64 linux-aarch64 linux-s390x linux-i686 linux-armhf linux-ppc64el linux-riscv64; do
  phase "$preset configure" cmake --preset "$preset"
  phase "$preset build" cmake --build --preset "$preset"
  phase "$preset test" ctest --preset "$preset"
done
phase release bash tests/release.sh
