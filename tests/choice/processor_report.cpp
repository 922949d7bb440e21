// What this processor and its system report of themselves, raw, for the
// test of the scan path choice to read with its own knowledge of the bits
// (check-choice.py): x86's CPUID words and XCR0; elsewhere the kernel's
// AT_HWCAP, as /proc/self/auxv holds it. Nothing of the program's own
// detection is used.
#include <cstdint>
#include <cstdio>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

int main() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  unsigned max = __get_cpuid_max(0, nullptr);
  if (max >= 1) __cpuid(1, eax, ebx, ecx, edx);
  std::printf("cpuid1 %08x %08x\n", ecx, edx);
  eax = ebx = ecx = edx = 0;
  if (max >= 7) __cpuid_count(7, 0, eax, ebx, ecx, edx);
  std::printf("cpuid7 %08x %08x\n", ebx, ecx);
  std::uint64_t xcr0 = 0;
  if (max >= 1) {
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx >> 27 & 1) != 0) {  // OSXSAVE: the system lets programs read XCR0
      std::uint32_t low = 0, high = 0;
      asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
      xcr0 = std::uint64_t{high} << 32 | low;
    }
  }
  std::printf("xcr0 %llx\n", static_cast<unsigned long long>(xcr0));
  return 0;
}
#else
int main() {
  unsigned long hwcap = 0;  // NOLINT(google-runtime-int): the vector's word
  if (std::FILE* auxv = std::fopen("/proc/self/auxv", "rb")) {
    unsigned long pair[2];  // NOLINT(google-runtime-int)
    while (std::fread(pair, sizeof pair, 1, auxv) == 1 && pair[0] != 0) {
      if (pair[0] == 16) hwcap = pair[1];  // AT_HWCAP
    }
    std::fclose(auxv);
  }
  std::printf("hwcap %lx\n", hwcap);
  return 0;
}
#endif
