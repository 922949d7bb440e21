// The loops a machine word at a time, in ordinary registers, for processors
// without a vector path: the search of a whole word for an LF or an end mark
// at once, and a copy per line a word at a time. Words are loaded and
// stored only at addresses they are aligned to: some processors (RISC-V
// among them) trap on any other, and the compiler then goes byte by byte.
//
// LFs and end marks are the zero bytes of (word | 0x10..10) ^ 0x1A..1A: 0x0A
// and 0x1A differ only in bit 4, and OR-ing it in turns both, and no other
// byte, into 0x1A. A byte's top bit in ((x & 0x7F..) + 0x7F..) | x says it
// is not zero (the sum carries into bit 7 from any lower bit; x itself from
// bit 7), so ~(that | 0x7F..) flags exactly the zero bytes. The shorter
// (x - 0x01..) & ~x & 0x80.. flags every zero byte too, but a borrow can
// also flag the byte above one: exact for the lowest only, which on a
// little-endian processor is the first in memory, and all that is asked
// of it.
#include <cstring>

#include "textio/scan/lines/lines.hpp"

namespace zorezoru::textio::scan::lines::words {

namespace {  // NOLINT: internal linkage, as for every path's loops

using Word = std::uintptr_t;

constexpr std::size_t kBytes = sizeof(Word);
constexpr Word kOnes = ~Word{0} / 0xFF;  // 0x01 in every byte
constexpr Word kLow7 = kOnes * 0x7F;
constexpr Word kHigh = kOnes * 0x80;

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

inline Word load(const char* p) {
  Word word;
  __builtin_memcpy(&word, __builtin_assume_aligned(p, kBytes), kBytes);
  return word;
}

inline const char* aligned_down(const char* p) {
  return p - (reinterpret_cast<std::uintptr_t>(p) % kBytes);
}

// The top bit of the first zero byte in memory order set, and perhaps of
// later ones; none of earlier ones.
inline Word zero_bytes(Word x) {
  if constexpr (kLittleEndian) {
    return (x - kOnes) & ~x & kHigh;
  } else {
    return ~(((x & kLow7) + kLow7) | x | kLow7);
  }
}

// The memory index of the first byte that `flags` marks (not none).
inline std::size_t first_flagged(Word flags) {
  if constexpr (!kLittleEndian) {
    return static_cast<std::size_t>(__builtin_clzl(flags)) / 8;
  } else {
#if defined(__riscv) && !defined(__riscv_zbb)
    // No count of trailing zeros: the lowest flag alone, 1 << 8k once
    // shifted down, times a word whose byte 7 - k holds k, leaves k on top.
    constexpr Word kIndexes = kBytes == 8 ? Word(0x0001020304050607ull) : Word(0x00010203u);
    return static_cast<std::size_t>((((flags & (Word{0} - flags)) >> 7) * kIndexes) >>
                                    (8 * (kBytes - 1)));
#else
    return static_cast<std::size_t>(__builtin_ctzl(flags)) / 8;
#endif
  }
}

// The bytes of a word that lie at memory indexes from n on (n < kBytes).
inline Word from_index(std::size_t n) {
  const Word all = ~Word{0};
  return kLittleEndian ? all << (8 * n) : all >> (8 * n);
}

// Flags for the bytes of x, from memory index n on, that are zero.
inline Word zero_bytes_from(Word x, std::size_t n) { return zero_bytes(x | ~from_index(n)); }

inline void store(char* p, Word word) {
  __builtin_memcpy(__builtin_assume_aligned(p, kBytes), &word, kBytes);
}

// Lines from this long on are copied by the C library, whose loop over
// words does more per step than ours, and whose start costs less than
// the line.
constexpr std::size_t kLong = 256;

// Copies [from, from + size) to `to` with aligned loads and stores only: a
// byte at a time until `to` is aligned, then each word made of the two
// aligned source words it straddles. It stores whole words, up to a word
// less a byte past to + size (the output has room there, and what follows
// writes over it), and reads the aligned words around the source, which lie
// in the block's buffer and slack.
inline void copy_words(char* to, const char* from, std::size_t size) {
  if (size >= kLong) {
    std::memcpy(to, from, size);
    return;
  }
  for (; size > 0 && reinterpret_cast<std::uintptr_t>(to) % kBytes != 0; --size) *to++ = *from++;
  if (size == 0) return;
  const char* source = aligned_down(from);
  const unsigned shift = 8 * static_cast<unsigned>(from - source);  // 0 to 56
  const char* const end = to + size;
  Word low = load(source);
  do {
    source += kBytes;
    const Word high = load(source);
    // The word at `from`, in memory order, from the two around it (the
    // high one shifted by 64 - shift in two steps, so that a shift of 0
    // leaves none of it).
    store(to, kLittleEndian ? (low >> shift) | ((high << 1) << (63 - shift))
                            : (low << shift) | ((high >> 1) >> (63 - shift)));
    low = high;
    to += kBytes;
  } while (to < end);
}

inline Word ends_of(Word word) { return (word | kOnes * 0x10) ^ kOnes * kEndMark; }

// The first place in [p, end) whose byte `word_test` makes zero, or end.
template <class Test>
inline const char* first_zero(const char* p, const char* end, Test word_test) {
  if (p >= end) return end;
  const char* at = aligned_down(p);
  Word flags = zero_bytes_from(word_test(load(at)), static_cast<std::size_t>(p - at));
  while (flags == 0) {
    at += kBytes;
    if (at >= end) return end;
    flags = zero_bytes(word_test(load(at)));
  }
  const char* hit = at + first_flagged(flags);
  return hit < end ? hit : end;  // a hit in the slack is no hit
}

const char* words_find(const char* p, const char* end, char byte) {
  const Word needle = kOnes * static_cast<unsigned char>(byte);
  return first_zero(p, end, [needle](Word word) { return word ^ needle; });
}

Trimmed words_trim(const char* begin, const char* end, char* out, std::size_t& wanted) {
  return trim_line_by_line<true>(
      begin, end, out, wanted, [](const char* p, const char* to) { return first_zero(p, to, ends_of); },
      [](char* to, const char* from, std::size_t size) { copy_words(to, from, size); });
}

}  // namespace

// Ordinary registers: every processor runs it.
extern const Path kPath = {"words", {words_find, words_trim}, {}, nullptr};

}  // namespace zorezoru::textio::scan::lines::words
