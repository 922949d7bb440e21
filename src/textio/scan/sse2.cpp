// The wide loops on SSE2: sixteen-byte vectors, four to a window on 64-bit
// targets, two on 32-bit ones.
// Built with SSE2 enabled (the 32-bit x86 builds do not assume it), and
// chosen only where the processor has it.
#include <emmintrin.h>

#include "textio/scan/wide.hpp"

namespace zorezoru::textio::scan::sse2 {

namespace {

__m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

void store(char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

struct Sse2 {
  using Needle = __m128i;
  using Mask = std::uintptr_t;
  static constexpr int kWidth = 8 * sizeof(Mask);

  static Needle splat(char byte) { return _mm_set1_epi8(byte); }

  static Mask matches(const char* p, Needle needle) {
    Mask hits = 0;
    for (int i = 0; i < kWidth; i += 16) {
      const auto bits =
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p + i), needle)));
      hits |= static_cast<Mask>(bits) << i;
    }
    return hits;
  }

  static bool none128(const char* p, Needle needle) {
    __m128i any = _mm_cmpeq_epi8(load(p), needle);
    for (int i = 16; i < 128; i += 16) any = _mm_or_si128(any, _mm_cmpeq_epi8(load(p + i), needle));
    return _mm_movemask_epi8(any) == 0;
  }

  // LF or end mark: each lane with 0x10 OR-ed in, against 0x1A.
  static __m128i is_end(__m128i v) {
    return _mm_cmpeq_epi8(_mm_or_si128(v, splat(0x10)), splat(kEndMark));
  }

  static Mask ends(const char* p) {
    Mask hits = 0;
    for (int i = 0; i < kWidth; i += 16) {
      const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(is_end(load(p + i))));
      hits |= static_cast<Mask>(bits) << i;
    }
    return hits;
  }

  static constexpr bool kGathers = false;  // no byte shuffle before SSSE3

  static void copy32(char* to, const char* from) {
    store(to, load(from));
    store(to + 16, load(from + 16));
  }

  // Copies 128 bytes and says whether none is an LF or an end mark. Both
  // are at most 0x1A, and text seldom has a byte that low (a tab is the
  // common one), so the least byte of the stretch, at one instruction a
  // vector, mostly settles it; only when it does not is each vector
  // compared. Adding 0x80 - 0x1B, with saturation, sets a byte's top bit
  // exactly when the byte is 0x1B or more.
  static bool copy128_clear(char* to, const char* from) {
    __m128i least = load(from);
    store(to, least);
    for (int i = 16; i < 128; i += 16) {
      const __m128i v = load(from + i);
      store(to + i, v);
      least = _mm_min_epu8(least, v);
    }
    if (_mm_movemask_epi8(_mm_adds_epu8(least, splat(0x80 - 0x1B))) == 0xFFFF) return true;
    __m128i any = is_end(load(from));
    for (int i = 16; i < 128; i += 16) any = _mm_or_si128(any, is_end(load(from + i)));
    return _mm_movemask_epi8(any) == 0;
  }
};

}  // namespace

const Loops kLoops = {wide_find<Sse2>, wide_trim<Sse2>};

}  // namespace zorezoru::textio::scan::sse2
