#!/usr/bin/env bash
# Every test of the project, on a fresh Debian 12 machine or this one:
# installs what is missing, then configures, builds and tests each preset:
# the native build; the sanitizer build with a short fuzz run, and each
# emulated processor's loops under the sanitizers; the Windows program,
# 32-bit and 64-bit, under Wine (where the kernel cannot start 32-bit
# programs, those cases say skipped); the POSIX program for six other
# processors under qemu. Beside them, the whole release, signed, checked as
# its users check it and cut once more to compare its bytes
# (tests/release.sh); at the end, each platform's program in the release's
# packages against the one its preset tested (tests/shipped.sh).
#
# Two of these jobs run at a time, the longest first: a preset's tests
# leave a processor idle while one long case ends, or while Wine's cases
# take their turn, and the other job takes it up. Each job's output goes to
# build-logs/JOB.log and is shown when the job ends. Each phase's time is
# printed as it ends, and a table of them all at the end, whether the run
# passed or not. A compiler cache (ccache, kept in the machine's cache
# folder) serves every build but the release cut again, which compiles
# everything anew.
set -euo pipefail
cd "$(dirname "$0")/.."

logs=build-logs
rm -rf "$logs"
mkdir -p "$logs"
SECONDS=0

# timed NAME COMMAND...: runs the command, adds its time to the job's file
# of phase times ($times).
timed() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  printf '%-28s %5d s%s\n' "$name" $((SECONDS - start)) "$([[ $status -eq 0 ]] || echo ", FAILED")" >>"$times"
  return $status
}
report() {
  local status=$?
  echo
  echo "phase                         time"
  cat "$logs"/*.times 2>/dev/null || true
  printf '%-28s %5d s%s\n' "all, from start to end" "$SECONDS" "$([[ $status -eq 0 ]] || echo ", FAILED")"
}
trap report EXIT

times=$logs/0-prerequisites.times
timed prerequisites tools/prerequisites test
# The cache serves every clone of the project on the machine, wherever it
# lies: paths within the checkout reach the compiler relative to it, and
# the folder it is in is no part of what a cached object is found by.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

preset_job() {  # preset_job PRESET: its workflow, phase by phase
  timed "$1 configure" cmake --preset "$1" &&
    timed "$1 build" cmake --build --preset "$1" &&
    timed "$1 test" ctest --preset "$1"
}
release_job() {
  timed "release" bash tests/release.sh "$logs/release"
}

# The jobs, the longest first, as a 2-core machine with a warm cache times
# them (linux-riscv64's large files take its vector loops minutes under
# qemu).
jobs=(release linux-riscv64 sanitize-aarch64 win32 win64 linux-i686 linux-s390x sanitize
      default sanitize-i686 linux-aarch64 linux-armhf sanitize-riscv64 linux-ppc64el
      sanitize-s390x sanitize-armhf sanitize-ppc64el)
declare -A running=()  # pid -> job
failed=()
finish() {  # finish PID STATUS: shows the job's output and its result
  local pid=$1 job=${running[$1]} status=$2
  unset "running[$pid]"
  echo "=== $job: $([[ $status -eq 0 ]] && echo passed || echo FAILED)"
  cat "$logs/$job.log"
  [[ $status -eq 0 ]] || failed+=("$job")
}
next() {  # waits for one running job to end, and finishes it
  local status=0 done_pid
  wait -n -p done_pid "${!running[@]}" || status=$?
  finish "$done_pid" "$status"
}
for job in "${jobs[@]}"; do
  while [[ ${#running[@]} -ge 2 ]]; do next; done
  echo "=== $job: started"
  times=$logs/$job.times
  if [[ $job == release ]]; then
    release_job >"$logs/$job.log" 2>&1 &
  else
    preset_job "$job" >"$logs/$job.log" 2>&1 &
  fi
  running[$!]=$job
done
while [[ ${#running[@]} -gt 0 ]]; do next; done

# The programs the release shipped against the ones the presets tested.
times=$logs/z-shipped.times
if [[ -d $logs/release ]]; then
  timed "shipped = tested" bash tests/shipped.sh "$logs/release" || failed+=(shipped)
else
  failed+=("shipped (no release to compare)")
fi

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "every job passed"
