// The wide loops on AVX2: 32-byte vectors, two to a window on 64-bit
// targets, and a byte shuffle for windows of many short lines. Built with
// AVX2, BMI, BMI2 and POPCNT enabled for this file alone, and chosen only
// where the processor has them.
#include <cpuid.h>
#include <immintrin.h>

#include "textio/scan/wide.hpp"

namespace zorezoru::textio::scan::avx2 {

namespace {

struct Avx2 {
  using Vector = __m256i;
  using Mask = std::uintptr_t;
  static constexpr int kVector = 32;
  static constexpr int kWidth = 8 * sizeof(Mask);

  static Vector load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const Vector*>(p)); }
  static void store(char* p, Vector v) { _mm256_storeu_si256(reinterpret_cast<Vector*>(p), v); }
  static Vector splat(char byte) { return _mm256_set1_epi8(byte); }
  static Vector equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static std::uint32_t bits(Vector v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }

  template <class Test>
  static Mask window_bits(const char* p, Test test) {
    return bits_by_move_mask<Avx2>(p, test);
  }

  // LF or end mark: each lane with 0x10 OR-ed in, against 0x1A.
  static Vector is_end(Vector v) { return equal(_mm256_or_si256(v, splat(0x10)), splat(kEndMark)); }

  static bool none128(const char* p, Vector needle) {
    const __m256i any = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(load(p), needle), _mm256_cmpeq_epi8(load(p + 32), needle)),
        _mm256_or_si256(_mm256_cmpeq_epi8(load(p + 64), needle),
                        _mm256_cmpeq_epi8(load(p + 96), needle)));
    return _mm256_testz_si256(any, any) != 0;
  }

  static void copy32(char* to, const char* from) { store(to, load(from)); }
  static void copy64(char* to, const char* from) {
    copy32(to, from);
    copy32(to + 32, from + 32);
  }
  using LineCopy = CopyAhead;

  using Scan = OneWindow<Avx2>;
  using Dense = Gathered<Avx2>;

  static int count(Mask m) { return scan::count(m); }

  // Eight bytes at a time: each shuffled by its keep bits and stored whole,
  // the next eight stored where the kept ones end.
  static char* gather(const char* p, Mask keep, char* out) {
    for (int i = 0; i < kWidth; i += 8) {
      const unsigned bits = static_cast<unsigned>(keep >> i) & 0xFF;
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i));
      const unsigned char* row = kGathering.row[bits];
      const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(row));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, order));
      out += row[kCountAt];
    }
    return out;
  }

  static constexpr std::ptrdiff_t kClearStep = 128;
  using ClearSteps = ComparedSteps;

  // Copies 128 bytes and says whether none is an LF or an end mark. Both
  // are at most 0x1A, and text seldom has a byte that low (a tab is the
  // common one), so the least byte of the stretch, at one instruction a
  // vector, mostly settles it; only when it does not is each vector
  // compared. Adding 0x80 - 0x1B, with saturation, sets a byte's top bit
  // exactly when the byte is 0x1B or more.
  static bool copy_clear(char* to, const char* from) {
    __m256i least = load(from);
    store(to, least);
    for (int i = 32; i < 128; i += 32) {
      const __m256i v = load(from + i);
      store(to + i, v);
      least = _mm256_min_epu8(least, v);
    }
    if (_mm256_movemask_epi8(_mm256_adds_epu8(least, splat(0x80 - 0x1B))) == -1) return true;
    const __m256i any = _mm256_or_si256(
        _mm256_or_si256(is_end(load(from)), is_end(load(from + 32))),
        _mm256_or_si256(is_end(load(from + 64)), is_end(load(from + 96))));
    return _mm256_testz_si256(any, any) != 0;
  }
};

}  // namespace

// AVX2, BMI1, BMI2 and POPCNT, and the system saving the YMM registers
// (XCR0's SSE and AVX state, readable where CPUID says OSXSAVE).
extern const Path kPath = {"avx2",
                    {wide_find<Avx2>, wide_trim<Avx2>},
                    {bit_AVX | bit_OSXSAVE | bit_POPCNT, 0, bit_AVX2 | bit_BMI | bit_BMI2, 0, 0x6, 0}};

}  // namespace zorezoru::textio::scan::avx2
