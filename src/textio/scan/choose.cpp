// The one place where the loops of the run are chosen: once, from what the
// processor says it has, and kept. The paths themselves are the rows of the
// build's table (scan_paths.inc, made from cmake/scan-paths.cmake), each
// defined in its own file with what it needs; nothing here knows one path
// from another.
#include <cstring>
#include <iterator>

#include "textio/scan/scan.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#elif (defined(__arm__) || defined(__riscv)) && defined(__linux__)
#include <sys/auxv.h>
#endif

namespace zorezoru::textio::scan {

// Each path's file defines its row as kPath in the namespace of its place,
// ENGINE::NAME for ENGINE/NAME.cpp.
#define ZOREZORU_SCAN_PATH(name) \
  namespace name {               \
  extern const Path kPath;       \
  }
#include "scan_paths.inc"
#undef ZOREZORU_SCAN_PATH

namespace {

const Path* const kTable[] = {
#define ZOREZORU_SCAN_PATH(name) &name::kPath,
#include "scan_paths.inc"
#undef ZOREZORU_SCAN_PATH
};

const Path* in_use = nullptr;
Features processor{};
bool processor_read = false;

Features read_processor() {
  Features has{};
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
    has.cpuid1_ecx = ecx;
    has.cpuid1_edx = edx;
  }
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    has.cpuid7_ebx = ebx;
    has.cpuid7_ecx = ecx;
  }
  // XCR0 only where the system lets programs read it (OSXSAVE); else none
  // of the state it would report is saved.
  if ((has.cpuid1_ecx & bit_OSXSAVE) != 0) {
    std::uint32_t low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));  // (no XSAVE needed to build)
    has.xcr0 = std::uint64_t{high} << 32 | low;
  }
#elif (defined(__arm__) || defined(__riscv)) && defined(__linux__)
  has.hwcap = getauxval(AT_HWCAP);
#endif
  return has;
}

}  // namespace

bool satisfies(const Features& has, const Features& needs) {
  return (has.cpuid1_ecx & needs.cpuid1_ecx) == needs.cpuid1_ecx &&
         (has.cpuid1_edx & needs.cpuid1_edx) == needs.cpuid1_edx &&
         (has.cpuid7_ebx & needs.cpuid7_ebx) == needs.cpuid7_ebx &&
         (has.cpuid7_ecx & needs.cpuid7_ecx) == needs.cpuid7_ecx &&
         (has.xcr0 & needs.xcr0) == needs.xcr0 && (has.hwcap & needs.hwcap) == needs.hwcap;
}

const Features& this_processor() {
  // Read on first use, as the path is chosen: once, by one thread. (A
  // function's own static would bring the run-time's guard, and with it
  // the exception machinery, into a program that has no exceptions.)
  if (!processor_read) {
    processor = read_processor();
    processor_read = true;
  }
  return processor;
}

PathList paths() { return {std::begin(kTable), std::end(kTable)}; }

const Path* find_path(const char* name) {
  for (const Path* path : kTable) {
    if (std::strcmp(path->name, name) == 0) return path;
  }
  return nullptr;
}

bool available(const Path& path) { return satisfies(this_processor(), path.needs); }

const Path& widest(const Features& has) {
  const Path* found = kTable[0];  // the plain loops, which need nothing
  for (const Path* path : kTable) {
    if (satisfies(has, path->needs)) found = path;
  }
  return *found;
}

const Path& chosen_path() {
  if (in_use == nullptr) in_use = &widest(this_processor());
  return *in_use;
}

const Loops& chosen() { return chosen_path().loops; }

void use(const Path& path) { in_use = &path; }

}  // namespace zorezoru::textio::scan
