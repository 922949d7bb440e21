// The wide loops on SSE2: sixteen-byte vectors, four to a window on 64-bit
// targets, two on 32-bit ones. No byte shuffle before SSSE3, so no dense
// way. Built with SSE2 enabled (the 32-bit x86 builds do not assume it),
// and chosen only where the processor has it.
#include <cpuid.h>
#include <emmintrin.h>

#include "textio/scan/wide/wide.hpp"

namespace zorezoru::textio::scan::wide::sse2 {

namespace {

struct Sse2 : Pieces<Sse2> {
  using Vector = __m128i;
  static Vector load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const Vector*>(p)); }
  static void store(char* p, Vector v) { _mm_storeu_si128(reinterpret_cast<Vector*>(p), v); }
  static Vector splat(char byte) { return _mm_set1_epi8(byte); }
  static Vector equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static Vector least(Vector a, Vector b) { return _mm_min_epu8(a, b); }
  static std::uint32_t bits(Vector v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
};

}  // namespace

// SSE2: CPUID leaf 1's EDX.
extern const Path kPath = {"sse2", {wide_find<Sse2>, wide_trim<Sse2>}, {0, bit_SSE2, 0, 0, 0, 0}};

}  // namespace zorezoru::textio::scan::wide::sse2
