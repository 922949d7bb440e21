// The one place where the loops of the run are chosen: once, from what the
// processor says it has, and kept.
#include "textio/scan/scan.hpp"

#if defined(ZOREZORU_SCAN_NEON) && !defined(__aarch64__)
#include <sys/auxv.h>
#endif

namespace zorezoru::textio::scan {

namespace {

const Loops* in_use = nullptr;

}  // namespace

const char* name(Path path) {
  switch (path) {
    case Path::sse2:
      return "sse2";
    case Path::avx2:
      return "avx2";
    case Path::neon:
      return "neon";
    case Path::plain:
      break;
  }
  return "plain";
}

bool available(Path path) {
  switch (path) {
    case Path::plain:
      return true;
#if defined(ZOREZORU_SCAN_X86)
    case Path::sse2:
      return __builtin_cpu_supports("sse2");
    case Path::avx2:
      // AVX2 here includes the operating system saving its registers.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
    case Path::sse2:
    case Path::avx2:
      return false;
#endif
#if defined(ZOREZORU_SCAN_NEON) && defined(__aarch64__)
    case Path::neon:
      return true;  // every aarch64 processor has it
#elif defined(ZOREZORU_SCAN_NEON)
    case Path::neon:
      return neon_in_hwcap(getauxval(AT_HWCAP));
#else
    case Path::neon:
      return false;
#endif
  }
  return false;
}

bool neon_in_hwcap(unsigned long hwcap) {
  constexpr unsigned long kHwcapNeon = 1ul << 12;  // HWCAP_NEON of 32-bit ARM Linux
  return (hwcap & kHwcapNeon) != 0;
}

const Loops& loops(Path path) {
  switch (path) {
#if defined(ZOREZORU_SCAN_X86)
    case Path::sse2:
      return sse2::kLoops;
    case Path::avx2:
      return avx2::kLoops;
#endif
#if defined(ZOREZORU_SCAN_NEON)
    case Path::neon:
      return neon::kLoops;
#endif
    default:
      return plain::kLoops;
  }
}

const Loops& chosen() {
  if (in_use == nullptr) {
    Path best = Path::plain;
    for (Path path : kPaths) {
      if (available(path)) best = path;
    }
    in_use = &loops(best);
  }
  return *in_use;
}

void use(Path path) { in_use = &loops(path); }

}  // namespace zorezoru::textio::scan
