// The wide loops on NEON (Advanced SIMD): sixteen-byte vectors, four to a
// 64-byte window on aarch64, two to a 32-byte window on 32-bit ARM, and a
// byte shuffle for windows of many short lines. Every aarch64 processor has
// NEON; on 32-bit ARM the file is built with it enabled and chosen only
// where the kernel reports it.
//
// The two are two sets over what they share (NeonCommon): aarch64's has
// instructions 32-bit ARM lacks (table lookups of 32 bytes, the greatest
// and least lane, de-interleaving loads of 64 bytes), and 32-bit ARM's makes
// up for them in its own ways.
#include <arm_neon.h>

#include "textio/scan/wide/wide.hpp"

namespace zorezoru::textio::scan::wide::neon {

namespace {

// What both have, for the set `Set` that builds on it.
template <class Set>
struct NeonCommon : Pieces<Set> {
  using Vector = uint8x16_t;

  static Vector load(const char* p) { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)); }
  static void store(char* p, Vector v) { vst1q_u8(reinterpret_cast<std::uint8_t*>(p), v); }
  static Vector splat(char byte) { return vdupq_n_u8(static_cast<std::uint8_t>(byte)); }
  static Vector equal(Vector a, Vector b) { return vceqq_u8(a, b); }
  static Vector either(Vector a, Vector b) { return vorrq_u8(a, b); }
  static Vector least(Vector a, Vector b) { return vminq_u8(a, b); }

  // A table lookup of eight indices into eight bytes.
  static void shuffle8(char* to, const char* p, const unsigned char* order) {
    const uint8x8_t bytes = vld1_u8(reinterpret_cast<const std::uint8_t*>(p));
    vst1_u8(reinterpret_cast<std::uint8_t*>(to), vtbl1_u8(bytes, vld1_u8(order)));
  }
  using Dense = Gathered<Set>;
  // Without a move-mask, each mask is made apart, and the two AND-ed.
  static std::uintptr_t crlfs_in(const char* p) {
    return matches<Set>(p, splat('\n')) & matches<Set>(p - 1, splat('\r'));
  }

  // A bit for each byte of p[0..64) whose lane test() sets, lowest byte
  // first. Shift right and insert (SRI #n) keeps the top n bits of its first
  // operand and fills the rest with the second shifted right by n; a
  // narrowing shift (SHRN #n) keeps bits n..n+7 of each 16-bit lane, that
  // is, of two byte lanes side by side. A de-interleaving load deals byte
  // 4i + k of the 64 to lane i of vector k; call vector k, tested, c_k.
  //   t01 = SRI(c1, c0, 1)    bit 7: c1, bit 6: c0
  //   t23 = SRI(c3, c2, 1)    bit 7: c3, bit 6: c2
  //   t   = SRI(t23, t01, 2)  bits 7..4: c3 c2 c1 c0
  //   t   = SRI(t, t, 4)      bits 3..0: c3 c2 c1 c0 too
  //   SHRN(t, 4)              byte i: the high half of lane 2i (bytes
  //                           8i..8i+3) and the low half of lane 2i + 1
  //                           (bytes 8i+4..8i+7), lowest byte lowest
  // One load (two on 32-bit ARM), the tests, five instructions and a move,
  // against eight ANDs with bit weights and four pairwise adds for the sums
  // of the lanes.
  template <class Test>
  static uint8x8_t dealt_bits(const char* p, Test test) {
    const uint8x16x4_t dealt = vld4q_u8(reinterpret_cast<const std::uint8_t*>(p));
    const uint8x16_t t01 = vsriq_n_u8(test(dealt.val[1]), test(dealt.val[0]), 1);
    const uint8x16_t t23 = vsriq_n_u8(test(dealt.val[3]), test(dealt.val[2]), 1);
    uint8x16_t t = vsriq_n_u8(t23, t01, 2);
    t = vsriq_n_u8(t, t, 4);
    return vshrn_n_u16(vreinterpretq_u16_u8(t), 4);
  }
};

// What each set says its own way: any, with no move-mask; window_bits,
// the window's mask without a byte-to-bit instruction (tested, each lane
// is all ones or all zeros, or, by aarch64's is_end, has its top bit alone
// set; only the top bits are read); and where it pays, the copies, the
// long-line step (copy_clear, whose least byte mostly settles it, as
// wide.hpp's does) and the bit count.

#if defined(__aarch64__)
struct Neon64 : NeonCommon<Neon64> {
  // LF or end mark, by a lookup in a 32-byte table that marks 0x0A and
  // 0x1A: one instruction where the OR of 0x10 and a comparison take two.
  // A lane past the table gives zero. The mark is the top bit, all that the
  // masks read.
  static Vector is_end(Vector v) { return vqtbl2q_u8(kEndsTable, v); }

  // Whether any lane of v is not zero.
  static bool any(Vector v) { return vmaxvq_u8(v) != 0; }

  template <class Test>
  static Mask window_bits(const char* p, Test test) {
    return vget_lane_u64(vreinterpret_u64_u8(NeonCommon::dealt_bits(p, test)), 0);
  }

  // 32 bytes as one pair of registers: GCC makes an LDP and an STP of a
  // 32-byte copy (of two vector loads and stores it makes one pair and two
  // stores).
  static void copy32(char* to, const char* from) { __builtin_memcpy(to, from, 32); }

  // All loaded before any is stored, so that they move in pairs of
  // registers; the end test then reads the registers, not memory again.
  static bool copy_clear(char* to, const char* from) {
    Vector v[8];
    for (int i = 0; i < 8; ++i) v[i] = load(from + 16 * i);
    for (int i = 0; i < 8; ++i) store(to + 16 * i, v[i]);
    Vector least = v[0];
    for (int i = 1; i < 8; ++i) least = vminq_u8(least, v[i]);
    if (vminvq_u8(least) > kEndMark) return true;
    Vector found = is_end(v[0]);
    for (int i = 1; i < 8; ++i) found = vorrq_u8(found, is_end(v[i]));
    return !any(found);
  }

  static constexpr uint8x16x2_t kEndsTable = {{
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0},
  }};
};
using Neon = Neon64;

// Every aarch64 processor has it: nothing to ask.
constexpr Features kNeeds = {};
#else
// One look of the line loop over two windows, for a set that makes the
// masks of two at once for less than two windows' work: as OneWindow
// (wide.hpp).
template <class V>
struct WindowPair {
  static constexpr int kWindows = 2;
  struct Ends {
    typename V::Mask first, second;
  };
  static Ends find(const char* p) {
    Ends found;
    V::pair_ends(p, found.first, found.second);
    return found;
  }
  // The first mask alone first: most looks have a line end in their first
  // window, and go on to its lines on the test trim makes of it anyway.
  // (Both OR-ed first cost a look two instructions more: 3% of typical
  // text, 2% of logs.)
  static bool none(const Ends& found) { return found.first == 0 && found.second == 0; }
  static Stop trim(const Ends& found, const char* window, const char*& kept, Shift& shift,
                   const char*& mark) {
    if (found.first != 0) {
      const Stop stop = trim_lines<V>(found.first, window, kept, shift, mark);
      if (__builtin_expect(stop != Stop::kDone, 0)) return stop;
    }
    if (found.second != 0) return trim_lines<V>(found.second, window + V::kWidth, kept, shift, mark);
    return Stop::kDone;
  }
};

// A line's first 64 bytes copied once its way is known, for a copy that
// moves its addresses on as it goes, using them up (which then spares a
// line of nothing kept the copy).
struct CopyOnceKnown {
  template <class V>
  static void ahead(char*, const char*) {}
  template <class V>
  static void once_known(char* to, const char* from) {
    V::copy64(to, from);
  }
};

struct Neon32 : NeonCommon<Neon32> {
  // Whether any lane of v is not zero: folded to 32 bits, which one move
  // takes to a core register (a 64-bit lane goes through the stack).
  static bool any(Vector v) {
    const uint32x2_t halves = vreinterpret_u32_u8(vorr_u8(vget_low_u8(v), vget_high_u8(v)));
    return vget_lane_u32(vpmax_u32(halves, halves), 0) != 0;
  }

  // 32 bytes in two vectors, whose tests give whole lanes: each lane
  // AND-ed with its bit's weight (1, 2, 4 .. 128, twice a vector), then
  // three rounds of pairwise adds of neighbouring lanes sum each eight
  // lanes into one byte: the mask's four bytes, in order. Its loads and
  // adds work on 8-byte halves; here they beat aarch64's shifts, which
  // would need more steps to pack 32 bits.
  template <class Test>
  static Mask window_bits(const char* p, Test test) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16x2_t both = load32(p);
    const uint8x16_t low = vandq_u8(test(both.val[0]), weights);
    const uint8x16_t high = vandq_u8(test(both.val[1]), weights);
    const uint8x8_t quads = vpadd_u8(vpadd_u8(vget_low_u8(low), vget_high_u8(low)),
                                     vpadd_u8(vget_low_u8(high), vget_high_u8(high)));
    const uint8x8_t sums = vpadd_u8(quads, quads);
    return vget_lane_u32(vreinterpret_u32_u8(sums), 0);
  }

  // Two windows' masks are made together, as aarch64 makes its one of 64
  // bytes: sixteen instructions, where two windows' own take twenty-four.
  using Scan = WindowPair<Neon32>;
  // (Both halves move to core registers in one instruction, written out:
  // GCC takes them through the stack.)
  static void pair_ends(const char* p, Mask& first, Mask& second) {
    asm("vmov %0, %1, %P2" : "=r"(first), "=r"(second) : "w"(NeonCommon::dealt_bits(p, [](Vector v) { return is_end(v); })));
  }

  // As NeonCommon gathers (and in its stead), but from one load of the
  // whole window, whose four halves of vectors the table lookups take as
  // they are.
  static char* gather(const char* p, Mask keep, char* out) {
    const uint8x16x2_t both = load32(p);
    const uint8x8_t eights[4] = {vget_low_u8(both.val[0]), vget_high_u8(both.val[0]),
                                 vget_low_u8(both.val[1]), vget_high_u8(both.val[1])};
    for (int i = 0; i < 4; ++i) {
      const unsigned bits = keep >> 8 * i & 0xFF;
      const unsigned char* row = kGathering.row[bits];
      vst1_u8(reinterpret_cast<std::uint8_t*>(out), vtbl1_u8(eights[i], vld1_u8(row)));
      out += row[kCountAt];
    }
    return out;
  }

  // A line's first 64 bytes: two loads and two stores of 32, the first of
  // each moving its address on for the second, where a copy32 at each
  // would make both addresses anew.
  static void copy64(char* to, const char* from) {
    uint8x16x2_t low, high;
    asm("vld1.8 %h0, [%2]!\n\tvld1.8 %h1, [%2]\n\tvst1.8 %h0, [%3]!\n\tvst1.8 %h1, [%3]"
        : "=&w"(low), "=&w"(high), "+r"(from), "+r"(to), "=m"(*reinterpret_cast<char(*)[64]>(to))
        : "m"(*reinterpret_cast<const char(*)[64]>(from)));
  }
  using LineCopy = CopyOnceKnown;

  // A load and a store of 32 bytes in four registers, which GCC does not
  // make of anything: written out, with the memory each touches named, so
  // that nothing else need be reloaded around them.
  static uint8x16x2_t load32(const char* from) {
    uint8x16x2_t both;
    asm("vld1.8 %h0, [%1]" : "=w"(both) : "r"(from), "m"(*reinterpret_cast<const char(*)[32]>(from)));
    return both;
  }
  static void store32(char* to, uint8x16x2_t both) {
    asm("vst1.8 %h1, [%2]" : "=m"(*reinterpret_cast<char(*)[32]>(to)) : "w"(both), "r"(to));
  }
  static void copy32(char* to, const char* from) { store32(to, load32(from)); }

  // The compiler counts the bits of a core register by a call; the vector
  // unit counts each byte's, and two widening pairwise adds sum them.
  static int count(Mask m) {
    const uint8x8_t bytes = vcnt_u8(vreinterpret_u8_u32(vdup_n_u32(m)));
    return static_cast<int>(vget_lane_u32(vpaddl_u16(vpaddl_u8(bytes)), 0));
  }

  // 32 bytes a load and a store, each moving its address on (GCC would
  // compute every address of sixteen loads and stores anew).
  static bool copy_clear(char* to, const char* from) {
    const char* next_from = from;
    char* next_to = to;
    Vector least;
    for (int i = 0; i < 4; ++i) {
      uint8x16x2_t both;
      asm("vld1.8 %h0, [%1]!\n\tvst1.8 %h0, [%2]!"
          : "=&w"(both), "+r"(next_from), "+r"(next_to),
            "=m"(*reinterpret_cast<char(*)[32]>(to + 32 * i))
          : "m"(*reinterpret_cast<const char(*)[32]>(from + 32 * i)));
      const Vector lesser = vminq_u8(both.val[0], both.val[1]);
      least = i == 0 ? lesser : vminq_u8(least, lesser);
    }
    return !any(vcleq_u8(least, splat(kEndMark))) || !any_end_in(from);
  }

  // Its loads move an address of their own on, as the copy's do: loads
  // at offsets would have the compiler make their addresses ahead, in the
  // copying loop, where they are seldom wanted. (Not a call either: a call
  // in the line loop would cost the loop's vector constants their
  // registers.)
  static bool any_end_in(const char* from) {
    const char* next = from;
    Vector found;
    for (int i = 0; i < 4; ++i) {
      uint8x16x2_t both;
      asm("vld1.8 %h0, [%1]!"
          : "=w"(both), "+r"(next)
          : "m"(*reinterpret_cast<const char(*)[32]>(from + 32 * i)));
      const Vector ends = vorrq_u8(is_end(both.val[0]), is_end(both.val[1]));
      found = i == 0 ? ends : vorrq_u8(found, ends);
    }
    return any(found);
  }
};
using Neon = Neon32;

// HWCAP_NEON, bit 12 of 32-bit ARM Linux's AT_HWCAP.
constexpr Features kNeeds = {0, 0, 0, 0, 0, 1ull << 12};
#endif

}  // namespace

extern const Path kPath = {"neon", {wide_find<Neon>, wide_trim<Neon>}, kNeeds, wide_count<Neon>};

}  // namespace zorezoru::textio::scan::wide::neon
