// The path each real processor must run, from a table of processors kept
// here apart from the build's table of paths: what each reports (CPUID and
// XCR0 on x86, AT_HWCAP on 32-bit ARM and RISC-V), written from the
// processor manuals' feature lists with this file's own bit numbers. A row
// of the paths' table out of order, or a path that asks too much or too
// little, sends some processor here down another path than its own. And
// each path's count of a mask's bits, which decides only speed, against a
// plain count.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "textio/scan/scan.hpp"

namespace zorezoru::textio::scan {
namespace {

// CPUID leaf 1, ECX.
constexpr std::uint32_t kSse3 = 1u << 0, kSsse3 = 1u << 9, kSse41 = 1u << 19, kSse42 = 1u << 20,
                        kPopcnt = 1u << 23, kXsave = 1u << 26, kOsxsave = 1u << 27, kAvx = 1u << 28;
// CPUID leaf 1, EDX.
constexpr std::uint32_t kMmx = 1u << 23, kFxsr = 1u << 24, kSse = 1u << 25, kSse2 = 1u << 26;
// CPUID leaf 7, EBX.
constexpr std::uint32_t kBmi1 = 1u << 3, kAvx2 = 1u << 5, kBmi2 = 1u << 8, kAvx512F = 1u << 16,
                        kAvx512Dq = 1u << 17, kAvx512Cd = 1u << 28, kAvx512Bw = 1u << 30,
                        kAvx512Vl = 1u << 31;
// CPUID leaf 7, ECX.
constexpr std::uint32_t kAvx512Vbmi = 1u << 1, kAvx512Vbmi2 = 1u << 6, kAvx512Bitalg = 1u << 12;
// XCR0: x87 and SSE state; then AVX's; then AVX-512's opmask and ZMM state.
constexpr std::uint64_t kSseSaved = 0x3, kAvxSaved = 0x7, kAvx512Saved = 0xE7;
// 32-bit ARM's AT_HWCAP: VFP, VFPv3, NEON.
constexpr std::uint64_t kArmVfp = 1u << 6, kArmNeon = 1u << 12, kArmVfpv3 = 1u << 13;
// RISC-V's AT_HWCAP: a bit for each single-letter extension.
constexpr std::uint64_t kRiscvImafdc = (1u << ('I' - 'A')) | (1u << ('M' - 'A')) |
                                       (1u << ('A' - 'A')) | (1u << ('F' - 'A')) |
                                       (1u << ('D' - 'A')) | (1u << ('C' - 'A'));
constexpr std::uint64_t kRiscvV = 1u << ('V' - 'A');

// Every x86 processor since the Pentium II has these.
constexpr std::uint32_t kP6 = kMmx | kFxsr;
constexpr std::uint32_t kSse2Era = kP6 | kSse | kSse2;
constexpr std::uint32_t kNehalemEcx = kSse3 | kSsse3 | kSse41 | kSse42 | kPopcnt;
constexpr std::uint32_t kAvxEcx = kNehalemEcx | kXsave | kOsxsave | kAvx;
constexpr std::uint32_t kHaswellEbx = kBmi1 | kAvx2 | kBmi2;
constexpr std::uint32_t kSkylakeSpEbx = kHaswellEbx | kAvx512F | kAvx512Dq | kAvx512Cd | kAvx512Bw | kAvx512Vl;

// Which builds a row is for.
enum Builds { kX86 = 1, kX86_64Only = 2, kI686Only = 4, kAarch64 = 8, kArmhf = 16, kPpc64le = 32,
              kS390x = 64, kRiscv64 = 128 };

struct Processor {
  const char* name;
  int builds;
  Features has;
  const char* path;  // the one it must run
};

const Processor kProcessors[] = {
    {"Pentium III", kI686Only, {0, kP6 | kSse, 0, 0, 0, 0}, "plain"},
    {"Pentium 4 (Northwood)", kI686Only, {0, kSse2Era, 0, 0, 0, 0}, "sse2"},
    {"Pentium 4 (Prescott, 64-bit)", kX86, {kSse3, kSse2Era, 0, 0, 0, 0}, "sse2"},
    {"Core 2 (Merom), no POPCNT", kX86, {kSse3 | kSsse3, kSse2Era, 0, 0, 0, 0}, "ssse3"},
    {"Nehalem", kX86, {kNehalemEcx, kSse2Era, 0, 0, 0, 0}, "ssse3"},
    {"Sandy Bridge, AVX without AVX2", kX86, {kAvxEcx, kSse2Era, 0, 0, kAvxSaved, 0}, "ssse3"},
    {"Haswell", kX86, {kAvxEcx, kSse2Era, kHaswellEbx, 0, kAvxSaved, 0}, "avx2"},
    {"Haswell, system saving no AVX state", kX86, {kAvxEcx, kSse2Era, kHaswellEbx, 0, kSseSaved, 0}, "ssse3"},
    {"Zen 2", kX86, {kAvxEcx, kSse2Era, kHaswellEbx, 0, kAvxSaved, 0}, "avx2"},
    {"Skylake-SP, AVX-512 without VBMI", kX86, {kAvxEcx, kSse2Era, kSkylakeSpEbx, 0, kAvx512Saved, 0}, "avx2"},
    {"Ice Lake", kX86,
     {kAvxEcx, kSse2Era, kSkylakeSpEbx, kAvx512Vbmi | kAvx512Vbmi2 | kAvx512Bitalg, kAvx512Saved, 0},
     "avx512"},
    {"Ice Lake, system saving no AVX-512 state", kX86,
     {kAvxEcx, kSse2Era, kSkylakeSpEbx, kAvx512Vbmi | kAvx512Vbmi2 | kAvx512Bitalg, kAvxSaved, 0},
     "avx2"},
    {"Zen 4", kX86,
     {kAvxEcx, kSse2Era, kSkylakeSpEbx, kAvx512Vbmi | kAvx512Vbmi2 | kAvx512Bitalg, kAvx512Saved, 0},
     "avx512"},
    {"Cortex-A72", kAarch64, {}, "neon"},
    {"Cortex-A9 with NEON", kArmhf, {0, 0, 0, 0, 0, kArmVfp | kArmVfpv3 | kArmNeon}, "neon"},
    {"Tegra 2 (Cortex-A9, VFPv3-D16, no NEON)", kArmhf, {0, 0, 0, 0, 0, kArmVfp | kArmVfpv3}, "plain"},
    {"POWER9", kPpc64le, {}, "vsx"},
    {"z15", kS390x, {}, "zstring"},
    {"RISC-V with V (RVA23)", kRiscv64, {0, 0, 0, 0, 0, kRiscvImafdc | kRiscvV}, "rvv"},
    {"RISC-V without V (RVA20)", kRiscv64, {0, 0, 0, 0, 0, kRiscvImafdc}, "words"},
};

// The rows for the processor this build is for.
constexpr int kThisBuild =
#if defined(__x86_64__)
    kX86 | kX86_64Only;
#elif defined(__i386__)
    kX86 | kI686Only;
#elif defined(__aarch64__)
    kAarch64;
#elif defined(__arm__)
    kArmhf;
#elif defined(__powerpc64__)
    kPpc64le;
#elif defined(__s390x__)
    kS390x;
#elif defined(__riscv)
    kRiscv64;
#else
    0;
#endif

TEST(Processors, EachRunsItsOwnPath) {
  int rows = 0;
  for (const Processor& processor : kProcessors) {
    if ((processor.builds & kThisBuild) == 0) continue;
    ++rows;
    EXPECT_STREQ(widest(processor.has).name, processor.path) << processor.name;
  }
  EXPECT_GT(rows, 0) << "no processor of this build's kind in the table";
}

// A plain count: one bit at a time.
int plain_count(std::uint64_t mask) {
  int bits = 0;
  for (; mask != 0; mask >>= 1) bits += static_cast<int>(mask & 1);
  return bits;
}

TEST(Processors, EachPathCountsBitsAsAPlainCountDoes) {
  // Every single bit, every run of low and of high bits, alternations, and
  // random masks, in the path's own width.
  constexpr int kWidth = 8 * sizeof(std::uintptr_t);
  std::vector<std::uintptr_t> masks = {0, ~std::uintptr_t{0}, static_cast<std::uintptr_t>(0x5555555555555555),
                                       static_cast<std::uintptr_t>(0xAAAAAAAAAAAAAAAA),
                                       static_cast<std::uintptr_t>(0x0F0F0F0F0F0F0F0F),
                                       static_cast<std::uintptr_t>(0xF0F0F0F0F0F0F0F0)};
  for (int bit = 0; bit < kWidth; ++bit) {
    const std::uintptr_t one = std::uintptr_t{1} << bit;
    masks.push_back(one);
    masks.push_back(~one);
    masks.push_back(one | (one - 1));  // the bits from this one down
  }
  std::mt19937_64 random(20261214);
  for (int i = 0; i < 4096; ++i) masks.push_back(static_cast<std::uintptr_t>(random()));
  for (const Path* path : paths()) {
    if (path->count == nullptr || !available(*path)) continue;
    for (const std::uintptr_t mask : masks) {
      ASSERT_EQ(path->count(mask), plain_count(mask)) << path->name << " counting " << std::hex << mask;
    }
  }
}

}  // namespace
}  // namespace zorezoru::textio::scan
