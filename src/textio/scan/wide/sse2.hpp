// SSE2's primitives, for the sets built on them: SSE2's own (sse2.cpp),
// and SSSE3's (ssse3.cpp), which adds a byte shuffle. Sixteen-byte
// vectors, four to a window on 64-bit targets, two on 32-bit ones.
// Internal linkage, as for everything a path's file includes: each file
// builds these for its own set.
#pragma once

#include <emmintrin.h>

#include "textio/scan/wide/wide.hpp"

namespace zorezoru::textio::scan::wide {
namespace {  // NOLINT: internal linkage on purpose, see above

template <class Set>
struct Sse2Primitives : Pieces<Set> {
  using Vector = __m128i;
  static Vector load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const Vector*>(p)); }
  static void store(char* p, Vector v) { _mm_storeu_si128(reinterpret_cast<Vector*>(p), v); }
  static Vector splat(char byte) { return _mm_set1_epi8(byte); }
  static Vector equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static Vector least(Vector a, Vector b) { return _mm_min_epu8(a, b); }
  static std::uint32_t bits(Vector v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }

  // Adding 0x80 - 0x1B, with saturation, sets a lane's top bit exactly when
  // it is 0x1B or more: one instruction fewer a long-line step than the
  // shared test, 3% of a long line's count.
  static bool all_text(Vector v) {
    return _mm_movemask_epi8(_mm_adds_epu8(v, splat(0x80 - 0x1B))) == 0xFFFF;
  }
};

}  // namespace
}  // namespace zorezoru::textio::scan::wide
