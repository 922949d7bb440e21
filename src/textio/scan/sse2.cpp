// The wide loops on SSE2: sixteen-byte vectors, four to a window on 64-bit
// targets, two on 32-bit ones.
// Built with SSE2 enabled (the 32-bit x86 builds do not assume it), and
// chosen only where the processor has it.
#include <cpuid.h>
#include <emmintrin.h>

#include "textio/scan/wide.hpp"

namespace zorezoru::textio::scan::sse2 {

namespace {

struct Sse2 {
  using Vector = __m128i;
  using Mask = std::uintptr_t;
  static constexpr int kVector = 16;
  static constexpr int kWidth = 8 * sizeof(Mask);

  static Vector load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const Vector*>(p)); }
  static void store(char* p, Vector v) { _mm_storeu_si128(reinterpret_cast<Vector*>(p), v); }
  static Vector splat(char byte) { return _mm_set1_epi8(byte); }
  static Vector equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static std::uint32_t bits(Vector v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }

  template <class Test>
  static Mask window_bits(const char* p, Test test) {
    return bits_by_move_mask<Sse2>(p, test);
  }

  // LF or end mark: each lane with 0x10 OR-ed in, against 0x1A.
  static Vector is_end(Vector v) { return equal(_mm_or_si128(v, splat(0x10)), splat(kEndMark)); }

  static bool none128(const char* p, Vector needle) {
    __m128i any = _mm_cmpeq_epi8(load(p), needle);
    for (int i = 16; i < 128; i += 16) any = _mm_or_si128(any, _mm_cmpeq_epi8(load(p + i), needle));
    return _mm_movemask_epi8(any) == 0;
  }

  using Scan = OneWindow<Sse2>;
  using Dense = NoDenseWay;  // no byte shuffle before SSSE3

  static void copy32(char* to, const char* from) {
    store(to, load(from));
    store(to + 16, load(from + 16));
  }
  static void copy64(char* to, const char* from) {
    copy32(to, from);
    copy32(to + 32, from + 32);
  }
  using LineCopy = CopyAhead;

  static constexpr std::ptrdiff_t kClearStep = 128;
  using ClearSteps = ComparedSteps;

  // Copies 128 bytes and says whether none is an LF or an end mark. Both
  // are at most 0x1A, and text seldom has a byte that low (a tab is the
  // common one), so the least byte of the stretch, at one instruction a
  // vector, mostly settles it; only when it does not is each vector
  // compared. Adding 0x80 - 0x1B, with saturation, sets a byte's top bit
  // exactly when the byte is 0x1B or more.
  static bool copy_clear(char* to, const char* from) {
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

// SSE2: CPUID leaf 1's EDX.
extern const Path kPath = {"sse2", {wide_find<Sse2>, wide_trim<Sse2>}, {0, bit_SSE2, 0, 0, 0, 0}};

}  // namespace zorezoru::textio::scan::sse2
