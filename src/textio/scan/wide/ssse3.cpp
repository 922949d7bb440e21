// The wide loops on SSSE3: SSE2's primitives (sse2.hpp) and a byte shuffle,
// which takes windows of many short lines the dense way. The processors
// that have SSSE3 and not AVX2 (Core 2, the first Atoms) mostly lack
// POPCNT too, where the compiler would count a mask's bits by a call: the
// shuffle counts them instead. Built with SSSE3 enabled for this file
// alone, and chosen only where the processor has it.
#include <cpuid.h>
#include <tmmintrin.h>

#include "textio/scan/wide/sse2.hpp"

namespace zorezoru::textio::scan::wide::ssse3 {

namespace {

struct CountedWhenNear;

struct Ssse3 : Sse2Primitives<Ssse3> {
  static void shuffle8(char* to, const char* p, const unsigned char* order) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytes, index));
  }
  using Dense = CountedWhenNear;

  // Each nibble's bits looked up in a shuffle, the bytes' sums added by
  // psadbw: thirteen instructions, with the copies the shuffles need, where
  // the compiler's own count, without POPCNT, is a call of some twenty.
  static int count(Mask m) {
    const __m128i nibble_bits = _mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m128i low_nibbles = splat(0x0F);
#if defined(__x86_64__)
    const __m128i v = _mm_cvtsi64_si128(static_cast<long long>(m));
#else
    const __m128i v = _mm_cvtsi32_si128(static_cast<int>(m));
#endif
    const __m128i low = _mm_and_si128(v, low_nibbles);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), low_nibbles);
    const __m128i sums = _mm_add_epi8(_mm_shuffle_epi8(nibble_bits, low),
                                      _mm_shuffle_epi8(nibble_bits, high));
    return _mm_cvtsi128_si32(_mm_sad_epu8(sums, _mm_setzero_si128()));
  }
};

// The dense way, whose test after a line that keeps nothing counts only
// where the next line end is near (within eight bytes), as it is in a
// window of many lines and seldom in common text: four or five
// instructions there, where the count of thirteen on every such line cost
// typical text 5%.
struct CountedWhenNear : Gathered<Ssse3> {
  static bool pays_after_line(Mask ends) {
    // The ends above this line's, shifted down to it: four instructions on
    // x86-64, and typical text 2% less than the product of this line's bit
    // and the eight above it. On i686 the shift keeps one register more in
    // the line loop, where the product keeps it 3% less.
#if defined(__x86_64__)
    const bool near = (ends >> lowest(ends) & 0x1FE) != 0;
#else
    const Mask line_end = ends & (0 - ends);  // this line's
    const bool near = (ends & line_end * 0x1FE) != 0;
#endif
    return near && Gathered::pays_after_line(ends);
  }

  // The window's line ends, its CR LFs and their count from the same
  // loads: a CR LF's lane is all ones, and psadbw sums each half's lanes
  // as 255 apiece. On i686 a window of many lines costs 7% less than with
  // the count of the mask and the CR LFs apart (2% on x86-64).
  static bool window_pays(const char* window, Mask& ends) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    Mask found = 0;
    Mask crlfs = 0;
    for (int i = 0; i < Ssse3::kWidth; i += 16) {
      const __m128i bytes = Ssse3::load(window + i);
      const __m128i crs_before = Ssse3::equal(Ssse3::load(window + i - 1), Ssse3::splat('\r'));
      const __m128i crlf = Ssse3::least(Ssse3::equal(bytes, Ssse3::splat('\n')), crs_before);
      found |= static_cast<Mask>(Ssse3::bits(Ssse3::is_end(bytes))) << (i % Ssse3::kWidth);
      crlfs |= static_cast<Mask>(Ssse3::bits(crlf)) << (i % Ssse3::kWidth);
      sums = _mm_add_epi64(sums, _mm_sad_epu8(crlf, zero));
    }
    ends = found;
    if (found != crlfs) return false;  // a lone LF or an end mark
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4) >= 0xFF * kManyLines;
  }
};

}  // namespace

// SSE2 (CPUID leaf 1's EDX) and SSSE3 (its ECX).
extern const Path kPath = {"ssse3",
                           {wide_find<Ssse3>, wide_trim<Ssse3>},
                           {bit_SSSE3, bit_SSE2, 0, 0, 0, 0},
                           wide_count<Ssse3>};

}  // namespace zorezoru::textio::scan::wide::ssse3
