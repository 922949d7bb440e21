// Every scan path against the plain one: the same end marks found, and the
// same bytes, carried state and stopping place from trimming, for random
// blocks at every start alignment and many lengths, with line ends, CRs and
// marks also in the slack past the end, where nothing may be seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "textio/scan/scan.hpp"

namespace zorezoru::textio::scan {
namespace {

struct Outcome {
  std::string out;
  std::size_t wanted;
  const char* end;  // where reading stopped
  bool operator==(const Outcome& other) const {
    return out == other.out && wanted == other.wanted && end == other.end;
  }
};

// Shown with its control bytes spelled out, when two differ.
void PrintTo(const Outcome& outcome, std::ostream* os) {
  *os << "wanted " << outcome.wanted << ", \"";
  for (const char c : outcome.out) {
    if (c == '\n') {
      *os << "\\n";
    } else if (c == '\r') {
      *os << "\\r";
    } else {
      *os << c;
    }
  }
  *os << "\"";
}

Outcome trim(const Loops& loops, const char* begin, const char* end, std::size_t wanted) {
  std::vector<char> out(2 * static_cast<std::size_t>(end - begin) + kSlack, '#');
  const Trimmed trimmed = loops.trim(begin, end, out.data(), wanted);
  return {std::string(out.data(), trimmed.out), wanted, trimmed.end};
}

TEST(Scan, EveryPathFindsAndTrimsAsThePlainOne) {
  std::mt19937 random(7);
  // Line ends and marks, then text: letters and, now and then, a byte above
  // 0x7F or a tab (the loops compare without sign, and may rule out line
  // ends by the least byte of a stretch, which must then often be text).
  const char bytes[] = {'\n', '\r', '\x1A', 'a', 'b', '\xE9', '\t'};
  std::discrete_distribution<int> text({40, 40, 1, 1});
  std::vector<char> buffer(1 + 600 + kSlack);
  int compared = 0;
  for (Path path : kPaths) {
    if (path == Path::plain || !available(path)) continue;
    const Loops& wide = loops(path);
    for (int round = 0; round < 120; ++round) {
      // From one line end in a few bytes to one in hundreds; and end marks
      // among the line ends, now and then, or none, since the first one
      // ends what is trimmed.
      const unsigned density = 1 + random() % (round % 3 == 0 ? 300 : 12);
      const unsigned marks = (round / 3) % 3 == 0 ? 3 : (round / 3) % 3 == 1 ? 300 : 0;
      for (char& c : buffer) {
        c = random() % density != 0        ? bytes[3 + text(random)]
            : marks != 0 && random() % marks == 0 ? bytes[2]
                                                  : bytes[random() % 2];
      }
      // Half the rounds are CR LF text: every LF has a CR before it.
      if ((round / 9) % 2 == 1) {
        for (std::size_t i = 1; i < buffer.size(); ++i) {
          if (buffer[i] == '\n') buffer[i - 1] = '\r';
        }
      }
      buffer[0] = 'g';  // the guard before every block is never a CR
      for (std::size_t begin = 1; begin < 70; begin += 1 + random() % 3) {
        buffer[begin - 1] = 'g';
        for (std::size_t end = begin; end <= 600; end += 1 + random() % 23) {
          const char* b = buffer.data() + begin;
          const char* e = buffer.data() + end;
          ASSERT_EQ(wide.find(b, e, '\x1A'), plain::kLoops.find(b, e, '\x1A'))
              << name(path) << " " << begin << " " << end;
          for (std::size_t wanted = 0; wanted <= kDropped; ++wanted) {
            ASSERT_EQ(trim(wide, b, e, wanted), trim(plain::kLoops, b, e, wanted))
                << name(path) << " " << begin << " " << end << " " << wanted;
            ++compared;
          }
        }
      }
    }
  }
  if (compared == 0) GTEST_SKIP() << "this processor has no wide path";
}

TEST(Scan, EveryByteValueInEveryLaneBesideHitsAndNot) {
  // Paths that test many bytes in one register may take a byte for a hit
  // because of its neighbours (a borrow from a zero byte below it, a top
  // bit): each value in each lane of two words, among bytes that are hits
  // themselves and bytes that are not, against the plain path.
  const char fills[] = {'a', '\n', '\x1A', '\0', '\x8A', '\x0B', '\x09', '\xFF'};
  alignas(16) char buffer[16 + 32 + kSlack];
  int compared = 0;
  for (Path path : kPaths) {
    if (path == Path::plain || !available(path)) continue;
    const Loops& other = loops(path);
    for (const char fill : fills) {
      for (int lane = 0; lane < 16; ++lane) {
        for (int value = 0; value < 256; ++value) {
          std::fill(std::begin(buffer), std::end(buffer), fill);
          const char* b = buffer + 16;
          const char* e = b + 24;
          buffer[16 + lane] = static_cast<char>(value);
          buffer[15] = 'g';  // the guard before a block is never a CR
          for (const char needle : {'\n', '\x1A', static_cast<char>(value)}) {
            ASSERT_EQ(other.find(b, e, needle), plain::kLoops.find(b, e, needle))
                << name(path) << " fill " << int(fill) << " lane " << lane << " value " << value;
          }
          ASSERT_EQ(trim(other, b, e, 0), trim(plain::kLoops, b, e, 0))
              << name(path) << " fill " << int(fill) << " lane " << lane << " value " << value;
          ++compared;
        }
      }
    }
  }
  if (compared == 0) GTEST_SKIP() << "this processor has no path but the plain one";
}

TEST(Scan, SearchesAndCopiesLongerThanAnInstructionTakesAtOnce) {
  // Some searches stop after as many bytes as the processor likes, and are
  // taken up again (SEARCH STRING; qemu's after 8 KiB), and copies go in
  // steps: one LF, one end mark, or none, in 20 KiB of text, each path
  // against the plain one.
  constexpr std::size_t kSize = 20 << 10;
  std::vector<char> buffer(1 + kSize + kSlack, 'x');
  buffer[0] = 'g';  // the guard before a block is never a CR
  const char* b = buffer.data() + 1;
  const char* e = b + kSize;
  int compared = 0;
  for (Path path : kPaths) {
    if (path == Path::plain || !available(path)) continue;
    const Loops& other = loops(path);
    for (const std::size_t at : {std::size_t{0}, std::size_t{255}, std::size_t{256}, std::size_t{4095},
                                 std::size_t{8191}, std::size_t{8192}, std::size_t{8193},
                                 std::size_t{16385}, kSize - 1, kSize}) {
      for (const char hit : {'\n', '\x1A'}) {
        if (at < kSize) buffer[1 + at] = hit;
        for (const char needle : {'\n', '\x1A'}) {
          ASSERT_EQ(other.find(b, e, needle), plain::kLoops.find(b, e, needle))
              << name(path) << " at " << at << " hit " << int(hit) << " needle " << int(needle);
        }
        ASSERT_EQ(trim(other, b, e, 0), trim(plain::kLoops, b, e, 0))
            << name(path) << " at " << at << " hit " << int(hit);
        buffer[1 + at] = 'x';
        ++compared;
      }
    }
  }
  if (compared == 0) GTEST_SKIP() << "this processor has no path but the plain one";
}

TEST(Scan, NeonIsReadFromItsBitOfTheHardwareCapabilities) {
  // 32-bit ARM Linux reports NEON as HWCAP_NEON, bit 12; the bits around it
  // (VFPv3 and others) say nothing of it.
  EXPECT_TRUE(neon_in_hwcap(1ul << 12));
  EXPECT_TRUE(neon_in_hwcap(0x37B0D7ul));  // a Cortex-A7's
  EXPECT_FALSE(neon_in_hwcap(0));
  EXPECT_FALSE(neon_in_hwcap(~(1ul << 12)));
}

TEST(Scan, RiscvVectorsAreReadFromTheBitOfTheLetterV) {
  // RISC-V Linux sets bit n for the letter 'A' + n: V is bit 21. The others
  // (I, M, A, F, D, C: 0x112D) say nothing of it.
  EXPECT_TRUE(rvv_in_hwcap(1ul << 21));
  EXPECT_TRUE(rvv_in_hwcap(0x20112Dul));
  EXPECT_FALSE(rvv_in_hwcap(0x112Dul));
  EXPECT_FALSE(rvv_in_hwcap(~(1ul << 21)));
}

TEST(Scan, Avx512NeedsItsFourSetsAndTheSystemSavingTheirRegisters) {
  // CPUID leaf 7: F is EBX bit 16, BW bit 30; VBMI is ECX bit 1, VBMI2 bit
  // 6. XCR0: SSE, YMM, the mask registers and both halves of ZMM state.
  constexpr std::uint32_t kEbx = 1u << 16 | 1u << 30, kEcx = 1u << 1 | 1u << 6;
  constexpr std::uint64_t kXcr0 = 0xE7;  // with x87
  EXPECT_TRUE(avx512_in_cpuid(kEbx, kEcx, kXcr0));
  EXPECT_TRUE(avx512_in_cpuid(~0u, ~0u, ~std::uint64_t{0}));
  for (const std::uint32_t bit : {1u << 16, 1u << 30}) {
    EXPECT_FALSE(avx512_in_cpuid(kEbx & ~bit, kEcx, kXcr0)) << std::hex << bit;
  }
  for (const std::uint32_t bit : {1u << 1, 1u << 6}) {
    EXPECT_FALSE(avx512_in_cpuid(kEbx, kEcx & ~bit, kXcr0)) << std::hex << bit;
  }
  // A system that saves YMM but not the rest (as where AVX-512 is turned
  // off), or saves nothing it tells of (no XGETBV: zero).
  for (const std::uint64_t bit : {0x2, 0x4, 0x20, 0x40, 0x80}) {
    EXPECT_FALSE(avx512_in_cpuid(kEbx, kEcx, kXcr0 & ~bit)) << std::hex << bit;
  }
  EXPECT_FALSE(avx512_in_cpuid(kEbx, kEcx, 0x7));
  EXPECT_FALSE(avx512_in_cpuid(kEbx, kEcx, 0));
}

}  // namespace
}  // namespace zorezoru::textio::scan
