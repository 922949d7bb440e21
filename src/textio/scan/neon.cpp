// The wide loops on NEON (Advanced SIMD): sixteen-byte vectors, four to a
// 64-byte window on aarch64, two to a 32-byte window on 32-bit ARM, and a
// byte shuffle for windows of many short lines. Every aarch64 processor has
// NEON; on 32-bit ARM the file is built with it enabled and chosen only
// where the kernel reports it.
#include <arm_neon.h>

#include "textio/scan/wide.hpp"

namespace zorezoru::textio::scan::neon {

namespace {

struct Neon {
  using Vector = uint8x16_t;
  using Mask = std::uintptr_t;
  static constexpr int kVector = 16;
  static constexpr int kWidth = 8 * sizeof(Mask);
  static constexpr bool kMoveMask = false;

  static Vector load(const char* p) { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)); }
  static void store(char* p, Vector v) { vst1q_u8(reinterpret_cast<std::uint8_t*>(p), v); }
  static Vector splat(char byte) { return vdupq_n_u8(static_cast<std::uint8_t>(byte)); }
  static Vector equal(Vector a, Vector b) { return vceqq_u8(a, b); }

  // LF or end mark: each lane with 0x10 OR-ed in, against 0x1A.
  static Vector is_end(Vector v) { return equal(vorrq_u8(v, splat(0x10)), splat(kEndMark)); }

  // Whether any lane of v is not zero.
  static bool any(Vector v) {
#if defined(__aarch64__)
    return vmaxvq_u8(v) != 0;
#else
    const uint64x1_t folded = vreinterpret_u64_u8(vorr_u8(vget_low_u8(v), vget_high_u8(v)));
    return vget_lane_u64(folded, 0) != 0;
#endif
  }

  // The window's mask without a byte-to-bit instruction. A de-interleaving
  // load deals the window's bytes to four vectors: byte 4i + k to lane i of
  // vector k. Tested, each lane is all ones or all zeros; call vector k's
  // c_k. Shift right and insert (SRI #n) keeps the top n bits of its first
  // operand and fills the rest with the second shifted right by n:
  //   t01 = SRI(c1, c0, 1)    bit 7: c1, bits 6..0: c0
  //   t23 = SRI(c3, c2, 1)    bit 7: c3, bits 6..0: c2
  //   t   = SRI(t23, t01, 2)  bits 7..4: c3 c2 c1 c0, bits 3..0: c0
  //   t   = SRI(t, t, 4)      both halves: c3 c2 c1 c0
  // so both halves of lane i hold the bits of bytes 4i..4i+3, lowest byte
  // lowest. Narrowing each pair of lanes (as one 16-bit lane) by a shift
  // of 4 keeps the high half of lane 2i and the low half of lane 2i + 1:
  // byte i of the result holds the bits of bytes 8i..8i+7, in order. Per
  // 64-byte window: one load, the tests, four shifts and a move, against
  // eight ANDs and pairwise adds for the weighted sum of each lane.
  //
  // 32-bit ARM has the same with 8-byte vectors (vld4_u8 deals 32 bytes);
  // the tests still run on 16-byte vectors, two 8-byte ones side by side.
  template <class Test>
  static Mask window_bits(const char* p, Test test) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
#if defined(__aarch64__)
    const uint8x16x4_t dealt = vld4q_u8(bytes);
    const uint8x16_t t01 = vsriq_n_u8(test(dealt.val[1]), test(dealt.val[0]), 1);
    const uint8x16_t t23 = vsriq_n_u8(test(dealt.val[3]), test(dealt.val[2]), 1);
    uint8x16_t t = vsriq_n_u8(t23, t01, 2);
    t = vsriq_n_u8(t, t, 4);
    const uint8x8_t narrowed = vshrn_n_u16(vreinterpretq_u16_u8(t), 4);
    return vget_lane_u64(vreinterpret_u64_u8(narrowed), 0);
#else
    const uint8x8x4_t dealt = vld4_u8(bytes);
    const uint8x16_t c01 = test(vcombine_u8(dealt.val[0], dealt.val[1]));
    const uint8x16_t c23 = test(vcombine_u8(dealt.val[2], dealt.val[3]));
    const uint8x8_t t01 = vsri_n_u8(vget_high_u8(c01), vget_low_u8(c01), 1);
    const uint8x8_t t23 = vsri_n_u8(vget_high_u8(c23), vget_low_u8(c23), 1);
    uint8x8_t t = vsri_n_u8(t23, t01, 2);
    t = vsri_n_u8(t, t, 4);
    const uint8x8_t narrowed = vshrn_n_u16(vreinterpretq_u16_u8(vcombine_u8(t, t)), 4);
    return vget_lane_u32(vreinterpret_u32_u8(narrowed), 0);
#endif
  }

  static bool none128(const char* p, Vector needle) {
    Vector found = equal(load(p), needle);
    for (int i = 16; i < 128; i += 16) found = vorrq_u8(found, equal(load(p + i), needle));
    return !any(found);
  }

  static void copy32(char* to, const char* from) {
    store(to, load(from));
    store(to + 16, load(from + 16));
  }

  static constexpr bool kGathers = true;

  // Eight bytes at a time: each shuffled by its keep bits (a table lookup
  // of eight indices into eight bytes) and stored whole, the next eight
  // stored where the kept ones end.
  static char* gather(const char* p, Mask keep, char* out) {
    for (int i = 0; i < kWidth; i += 8) {
      const unsigned bits = static_cast<unsigned>(keep >> i) & 0xFF;
      const uint8x8_t bytes = vld1_u8(reinterpret_cast<const std::uint8_t*>(p + i));
      const uint8x8_t order = vld1_u8(kGathering.order[bits]);
      vst1_u8(reinterpret_cast<std::uint8_t*>(out), vtbl1_u8(bytes, order));
      out += kGathering.count[bits];
    }
    return out;
  }

  // Copies 128 bytes and says whether none is an LF or an end mark. Both
  // are at most 0x1A, and text seldom has a byte that low (a tab is the
  // common one), so the least byte of the stretch, at one instruction a
  // vector, mostly settles it; only when it does not is each vector
  // compared.
  static bool copy128_clear(char* to, const char* from) {
    Vector least = load(from);
    store(to, least);
    for (int i = 16; i < 128; i += 16) {
      const Vector v = load(from + i);
      store(to + i, v);
      least = vminq_u8(least, v);
    }
#if defined(__aarch64__)
    if (vminvq_u8(least) > kEndMark) return true;
#else
    if (!any(vcleq_u8(least, splat(kEndMark)))) return true;
#endif
    Vector found = is_end(load(from));
    for (int i = 16; i < 128; i += 16) found = vorrq_u8(found, is_end(load(from + i)));
    return !any(found);
  }
};

}  // namespace

const Loops kLoops = {wide_find<Neon>, wide_trim<Neon>};

}  // namespace zorezoru::textio::scan::neon
