// The Windows programs' entry point, which seeds the stack protector's
// guard before main's C run-time starts; and the guard's failure path.
// GCC's -fstack-protector-strong on MinGW compares each protected
// frame's copy with the global __stack_chk_guard and calls __stack_chk_fail
// on a mismatch. MinGW's own libssp provides both but seeds the guard
// through ADVAPI32.dll; these take what they need from KERNEL32 alone, and
// the linker then takes nothing from libssp.
//
// The guard is seeded by the program's entry point, zorezoru_start, before
// the C run-time starts and so before any protected frame exists: a frame
// entered before the seeding would find a different guard on its way out.
// Nothing here may be protected itself; the file is built without the
// protector, and the attribute says so where it matters.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>

extern "C" {

// Not zero before it is seeded: programs with another entry (the tests)
// keep this value, and their checks still work.
std::uintptr_t __stack_chk_guard = static_cast<std::uintptr_t>(0x2F6A3C81D5E9B047ull);

// A failed check: the stack of this thread is not to be trusted, so nothing
// more runs in the process, no buffer is written out and no handler is
// called. The status is the one the platform's own compilers end with.
[[noreturn]] void __stack_chk_fail() {
  constexpr UINT kStackBufferOverrun = 0xC0000409;  // STATUS_STACK_BUFFER_OVERRUN
  TerminateProcess(GetCurrentProcess(), kStackBufferOverrun);
  __builtin_trap();
}

// MinGW's entry point for console programs: the C run-time's start-up,
// then main.
int mainCRTStartup();

}  // extern "C"

namespace {

// splitmix64's finalizer: every bit of the input moves about half of the
// output's, so inputs that differ in their low bits only still give
// unrelated guards.
std::uint64_t mix(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// What KERNEL32 gives that differs from run to run: the high-resolution
// counter, the time, the process and thread ids, and addresses, which ASLR
// moves (the image's base, and the stack's).
__attribute__((no_stack_protector)) void seed_stack_guard() {
  LARGE_INTEGER counter = {};
  QueryPerformanceCounter(&counter);
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  std::uint64_t seed = mix(static_cast<std::uint64_t>(counter.QuadPart));
  seed = mix(seed ^ ((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime));
  seed = mix(seed ^ ((std::uint64_t{GetCurrentProcessId()} << 32) | GetCurrentThreadId()));
  seed = mix(seed ^ reinterpret_cast<std::uintptr_t>(&__stack_chk_guard));
  seed = mix(seed ^ reinterpret_cast<std::uintptr_t>(&counter));
  std::uintptr_t guard = static_cast<std::uintptr_t>(seed ^ (seed >> 32));
  if (guard == 0) guard = static_cast<std::uintptr_t>(0x5A3E9D17C4B28F61ull);
  __stack_chk_guard = guard;
}

}  // namespace

extern "C" __attribute__((no_stack_protector)) int zorezoru_start() {
  seed_stack_guard();
  return mainCRTStartup();
}
