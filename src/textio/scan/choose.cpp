// The one place where the loops of the run are chosen: once, from what the
// processor says it has, and kept.
#include "textio/scan/scan.hpp"

#if (defined(ZOREZORU_SCAN_NEON) && !defined(__aarch64__)) || defined(ZOREZORU_SCAN_RVV)
#include <sys/auxv.h>
#endif
#if defined(ZOREZORU_SCAN_X86)
#include <cpuid.h>
#endif

namespace zorezoru::textio::scan {

namespace {

const Loops* in_use = nullptr;

#if defined(ZOREZORU_SCAN_X86)
// XCR0, where the system lets programs read it (CPUID leaf 1's OSXSAVE);
// else none of the state it would report is saved.
std::uint64_t xcr0() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return 0;
  std::uint32_t low = 0, high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));  // (no XSAVE needed to build)
  return std::uint64_t{high} << 32 | low;
}

bool avx512_here() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return __builtin_cpu_supports("popcnt") && avx512_in_cpuid(ebx, ecx, xcr0());
}
#endif

}  // namespace

const char* name(Path path) {
  switch (path) {
    case Path::words:
      return "words";
    case Path::sse2:
      return "sse2";
    case Path::avx2:
      return "avx2";
    case Path::avx512:
      return "avx512";
    case Path::neon:
      return "neon";
    case Path::vsx:
      return "vsx";
    case Path::zstring:
      return "zstring";
    case Path::rvv:
      return "rvv";
    case Path::plain:
      break;
  }
  return "plain";
}

bool available(Path path) {
  switch (path) {
    case Path::plain:
      return true;
#if defined(ZOREZORU_SCAN_WORDS)
    case Path::words:
      return true;
#else
    case Path::words:
      return false;
#endif
#if defined(ZOREZORU_SCAN_X86)
    case Path::sse2:
      return __builtin_cpu_supports("sse2");
    case Path::avx2:
      // AVX2 here includes the operating system saving its registers.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    case Path::avx512:
      return avx512_here();
#else
    case Path::sse2:
    case Path::avx2:
    case Path::avx512:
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
    case Path::vsx:
#if defined(ZOREZORU_SCAN_VSX)
      return true;  // in the ppc64el baseline (POWER8)
#else
      return false;
#endif
    case Path::zstring:
#if defined(ZOREZORU_SCAN_ZSTRING)
      return true;  // in every z/Architecture processor
#else
      return false;
#endif
    case Path::rvv:
#if defined(ZOREZORU_SCAN_RVV)
      return rvv_in_hwcap(getauxval(AT_HWCAP));
#else
      return false;
#endif
  }
  return false;
}

bool neon_in_hwcap(unsigned long hwcap) {
  constexpr unsigned long kHwcapNeon = 1ul << 12;  // HWCAP_NEON of 32-bit ARM Linux
  return (hwcap & kHwcapNeon) != 0;
}

bool rvv_in_hwcap(unsigned long hwcap) {
  // Bit n for the letter 'A' + n. The kernel sets V only where it saves the
  // vector registers of every thread.
  constexpr unsigned long kHwcapV = 1ul << ('V' - 'A');
  return (hwcap & kHwcapV) != 0;
}

bool avx512_in_cpuid(std::uint32_t leaf7_ebx, std::uint32_t leaf7_ecx, std::uint64_t xcr0) {
  constexpr std::uint32_t kF = 1u << 16, kBw = 1u << 30;      // in EBX
  constexpr std::uint32_t kVbmi = 1u << 1, kVbmi2 = 1u << 6;  // in ECX
  // SSE and YMM (bits 1, 2), then the mask registers, the upper halves of
  // ZMM0-15 and ZMM16-31 (bits 5, 6, 7).
  constexpr std::uint64_t kSaved = 0xE6;
  return (leaf7_ebx & (kF | kBw)) == (kF | kBw) && (leaf7_ecx & (kVbmi | kVbmi2)) == (kVbmi | kVbmi2) &&
         (xcr0 & kSaved) == kSaved;
}

const Loops& loops(Path path) {
  switch (path) {
#if defined(ZOREZORU_SCAN_WORDS)
    case Path::words:
      return words::kLoops;
#endif
#if defined(ZOREZORU_SCAN_X86)
    case Path::sse2:
      return sse2::kLoops;
    case Path::avx2:
      return avx2::kLoops;
    case Path::avx512:
      return avx512::kLoops;
#endif
#if defined(ZOREZORU_SCAN_NEON)
    case Path::neon:
      return neon::kLoops;
#endif
#if defined(ZOREZORU_SCAN_VSX)
    case Path::vsx:
      return vsx::kLoops;
#endif
#if defined(ZOREZORU_SCAN_ZSTRING)
    case Path::zstring:
      return zstring::kLoops;
#endif
#if defined(ZOREZORU_SCAN_RVV)
    case Path::rvv:
      return rvv::kLoops;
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
