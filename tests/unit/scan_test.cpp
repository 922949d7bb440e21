// The scan path of the run (every path in turn, the plain one too, a run
// each) against a byte-at-a-time model of its two loops written here: the same end marks found, and the same bytes,
// carried state and stopping place from trimming, for random blocks at
// every start alignment and many lengths, with line ends, CRs and marks
// also in the slack past the end, where nothing may be seen. And what each
// path needs of a processor, bit by bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "textio/scan/cut.hpp"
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

// A block as the streams hand it over: the byte after it is no LF (an LF
// there becomes text for the call; CRs and marks stay, unseen).
Outcome trim(const Loops& loops, const char* begin, const char* end, std::size_t wanted) {
  std::vector<char> out(2 * static_cast<std::size_t>(end - begin) + kSlack, '#');
  char& after = const_cast<char&>(*end);
  const char held = after;
  if (after == '\n') after = 'g';
  const Trimmed trimmed = loops.trim(begin, end, out.data(), wanted);
  after = held;
  return {std::string(out.data(), trimmed.out), wanted, trimmed.end};
}

// The model of the search: one byte at a time.
const char* model_find(const char* begin, const char* end, char byte) {
  const char* p = begin;
  while (p < end && *p != byte) ++p;
  return p;
}

// The model of trimming: the block up to its first end mark, a line at a
// time, each line's bytes gathered, less the CR of a CR LF, then less the
// bytes still to leave out of it.
Outcome model_trim(const char* begin, const char* end, std::size_t wanted) {
  const char* stop = model_find(begin, end, '\x1A');
  std::string out, line;
  std::size_t drop = wanted;
  for (const char* p = begin; p < stop; ++p) {
    if (*p != '\n') {
      line += *p;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > drop) out += line.substr(drop);
    out += "\r\n";
    line.clear();
    drop = kDropped;
  }
  if (line.size() > drop) out += line.substr(drop);
  return {out, line.size() >= drop ? 0 : drop - line.size(), stop};
}

// The path of the run: each path's own run of these tests (--path=NAME)
// holds that path to the model.
std::vector<const Path*> runnable() { return {&chosen_path()}; }

TEST(Scan, ThePathFindsAndTrimsAsTheModel) {
  std::mt19937 random(7);
  // Line ends and marks, then text: letters and, now and then, a byte above
  // 0x7F or a tab (the loops compare without sign, and may rule out line
  // ends by the least byte of a stretch, which must then often be text).
  const char bytes[] = {'\n', '\r', '\x1A', 'a', 'b', '\xE9', '\t'};
  std::discrete_distribution<int> text({40, 40, 1, 1});
  std::vector<char> buffer(1 + 600 + kSlack);
  for (const Path* path : runnable()) {
    const Loops& loops = path->loops;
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
          ASSERT_EQ(loops.find(b, e, '\x1A'), model_find(b, e, '\x1A'))
              << path->name << " " << begin << " " << end;
          for (std::size_t wanted = 0; wanted <= kDropped; ++wanted) {
            ASSERT_EQ(trim(loops, b, e, wanted), model_trim(b, e, wanted))
                << path->name << " " << begin << " " << end << " " << wanted;
          }
        }
      }
    }
  }
}

TEST(Scan, EveryByteValueInEveryLaneBesideHitsAndNot) {
  // Paths that test many bytes in one register may take a byte for a hit
  // because of its neighbours (a borrow from a zero byte below it, a top
  // bit, a lane dealt to another register): each value in each lane of two
  // words, and of a block of 64 bytes and more, which the line loop takes
  // whole, among bytes that are hits themselves and bytes that are not,
  // against the model.
  const char fills[] = {'a', '\n', '\x1A', '\0', '\x8A', '\x0B', '\x09', '\xFF'};
  alignas(16) char buffer[16 + 80 + kSlack];
  for (const Path* path : runnable()) {
    const Loops& loops = path->loops;
    for (const std::size_t size : {24, 72}) {
      for (const char fill : fills) {
        for (std::size_t lane = 0; lane < size - 8; ++lane) {
          for (int value = 0; value < 256; ++value) {
            std::fill(std::begin(buffer), std::end(buffer), fill);
            const char* b = buffer + 16;
            const char* e = b + size;
            buffer[16 + lane] = static_cast<char>(value);
            buffer[15] = 'g';  // the guard before a block is never a CR
            for (const char needle : {'\n', '\x1A', static_cast<char>(value)}) {
              ASSERT_EQ(loops.find(b, e, needle), model_find(b, e, needle))
                  << path->name << " size " << size << " fill " << int(fill) << " lane " << lane
                  << " value " << value;
            }
            ASSERT_EQ(trim(loops, b, e, 0), model_trim(b, e, 0))
                << path->name << " size " << size << " fill " << int(fill) << " lane " << lane
                << " value " << value;
          }
        }
      }
    }
  }
}

TEST(Scan, SearchesAndCopiesLongerThanAnInstructionTakesAtOnce) {
  // Some searches stop after as many bytes as the processor likes, and are
  // taken up again (SEARCH STRING; qemu's after 8 KiB), and copies go in
  // steps: one LF, one end mark, or none, in 20 KiB of text, each path
  // against the model.
  constexpr std::size_t kSize = 20 << 10;
  std::vector<char> buffer(1 + kSize + kSlack, 'x');
  buffer[0] = 'g';  // the guard before a block is never a CR
  const char* b = buffer.data() + 1;
  const char* e = b + kSize;
  for (const Path* path : runnable()) {
    const Loops& loops = path->loops;
    for (const std::size_t at : {std::size_t{0}, std::size_t{255}, std::size_t{256}, std::size_t{4095},
                                 std::size_t{8191}, std::size_t{8192}, std::size_t{8193},
                                 std::size_t{16385}, kSize - 1, kSize}) {
      for (const char hit : {'\n', '\x1A'}) {
        if (at < kSize) buffer[1 + at] = hit;
        for (const char needle : {'\n', '\x1A'}) {
          ASSERT_EQ(loops.find(b, e, needle), model_find(b, e, needle))
              << path->name << " at " << at << " hit " << int(hit) << " needle " << int(needle);
        }
        ASSERT_EQ(trim(loops, b, e, 0), model_trim(b, e, 0)) << path->name << " at " << at << " hit " << int(hit);
        buffer[1 + at] = 'x';
      }
    }
  }
}

TEST(Scan, EachPathNeedsWhatItsInstructionsNeedBitByBit) {
  // What a processor reports, bit by bit, against each path of the build
  // that asks anything of it: with every bit it needs, and with each one of
  // them taken away. Named by what the processor manuals and the kernel
  // call them, apart from the paths' own constants.
  struct Case {
    const char* path;
    Features has;  // all that the path needs, and not a bit more
  };
  constexpr std::uint32_t kAvx = 1u << 28, kOsxsave = 1u << 27, kPopcnt = 1u << 23;  // leaf 1 ECX
  constexpr std::uint32_t kSsse3 = 1u << 9;                                         // leaf 1 ECX
  constexpr std::uint32_t kSse2 = 1u << 26;                                         // leaf 1 EDX
  constexpr std::uint32_t kAvx2 = 1u << 5, kBmi1 = 1u << 3, kBmi2 = 1u << 8;         // leaf 7 EBX
  constexpr std::uint32_t kAvx512F = 1u << 16, kAvx512Bw = 1u << 30;                // leaf 7 EBX
  constexpr std::uint32_t kVbmi = 1u << 1, kVbmi2 = 1u << 6;                        // leaf 7 ECX
  // XCR0: SSE and YMM state; then the mask registers and both halves of
  // the upper ZMM state.
  constexpr std::uint64_t kYmmSaved = 0x6, kZmmSaved = 0xE6;
  const Case cases[] = {
      {"sse2", {0, kSse2, 0, 0, 0, 0}},
      {"ssse3", {kSsse3, kSse2, 0, 0, 0, 0}},
      {"avx2", {kAvx | kOsxsave | kPopcnt, 0, kAvx2 | kBmi1 | kBmi2, 0, kYmmSaved, 0}},
      {"avx512", {kOsxsave | kPopcnt, 0, kAvx512F | kAvx512Bw, kVbmi | kVbmi2, kZmmSaved, 0}},
      {"rvv", {0, 0, 0, 0, 0, 1u << ('V' - 'A')}},
#if defined(__arm__)
      {"neon", {0, 0, 0, 0, 0, 1u << 12}},  // HWCAP_NEON
#endif
  };
  for (const Case& c : cases) {
    const Path* path = find_path(c.path);
    if (path == nullptr) continue;
    EXPECT_TRUE(satisfies(c.has, path->needs)) << c.path;
    Features all{};
    all.cpuid1_ecx = all.cpuid1_edx = all.cpuid7_ebx = all.cpuid7_ecx = ~std::uint32_t{0};
    all.xcr0 = all.hwcap = ~std::uint64_t{0};
    EXPECT_TRUE(satisfies(all, path->needs)) << c.path;
    EXPECT_FALSE(satisfies(Features{}, path->needs)) << c.path;
    // Each bit the path needs, taken away alone.
    const auto each_bit = [&](auto Features::*field) {
      for (int bit = 0; bit < 64 && bit < static_cast<int>(8 * sizeof(c.has.*field)); ++bit) {
        const auto one = static_cast<std::remove_reference_t<decltype(c.has.*field)>>(1) << bit;
        if ((c.has.*field & one) == 0) continue;
        Features lacking = c.has;
        lacking.*field &= ~one;
        EXPECT_FALSE(satisfies(lacking, path->needs)) << c.path << " without bit " << bit;
      }
    };
    each_bit(&Features::cpuid1_ecx);
    each_bit(&Features::cpuid1_edx);
    each_bit(&Features::cpuid7_ebx);
    each_bit(&Features::cpuid7_ecx);
    each_bit(&Features::xcr0);
    each_bit(&Features::hwcap);
  }
}

TEST(Scan, PathsNeedingNothingRunAnywhere) {
  // The plain loops, first in every build, are what the chooser falls back
  // to; they and the paths of a processor's baseline ask nothing.
  ASSERT_NE(paths().begin(), paths().end());
  EXPECT_STREQ((*paths().begin())->name, "plain");
  for (const char* name : {"plain", "words", "vsx", "zstring"}) {
    if (const Path* path = find_path(name)) {
      EXPECT_TRUE(satisfies(Features{}, path->needs)) << name;
    }
  }
#if defined(__aarch64__)
  EXPECT_TRUE(satisfies(Features{}, find_path("neon")->needs));
#endif
}

}  // namespace
}  // namespace zorezoru::textio::scan
