// The wide loops on AVX2: 32-byte vectors, two to a window on 64-bit
// targets, and a byte shuffle for windows of many short lines. Built with
// AVX2, BMI, BMI2 and POPCNT enabled for this file alone, and chosen only
// where the processor has them.
#include <cpuid.h>
#include <immintrin.h>

#include "textio/scan/wide/wide.hpp"

namespace zorezoru::textio::scan::wide::avx2 {

namespace {

struct Avx2 : Pieces<Avx2> {
  using Vector = __m256i;
  static Vector load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const Vector*>(p)); }
  static void store(char* p, Vector v) { _mm256_storeu_si256(reinterpret_cast<Vector*>(p), v); }
  static Vector splat(char byte) { return _mm256_set1_epi8(byte); }
  static Vector equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static Vector either(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  static Vector least(Vector a, Vector b) { return _mm256_min_epu8(a, b); }
  static std::uint32_t bits(Vector v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }

  // vptest and the branch: one instruction fewer than a move-mask's test.
  static bool any(Vector v) { return _mm256_testz_si256(v, v) == 0; }

  static void shuffle8(char* to, const char* p, const unsigned char* order) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytes, index));
  }
  using Dense = Gathered<Avx2>;
};

}  // namespace

// AVX2, BMI1, BMI2 and POPCNT, and the system saving the YMM registers
// (XCR0's SSE and AVX state, readable where CPUID says OSXSAVE).
extern const Path kPath = {"avx2",
                    {wide_find<Avx2>, wide_trim<Avx2>},
                    {bit_AVX | bit_OSXSAVE | bit_POPCNT, 0, bit_AVX2 | bit_BMI | bit_BMI2, 0, 0x6, 0},
                    wide_count<Avx2>};

}  // namespace zorezoru::textio::scan::wide::avx2
