// The wide loops on POWER's VSX: sixteen-byte vectors, four to a window.
// Every ppc64el processor has it (the ABI starts at POWER8), so it is
// always chosen there.
#include <altivec.h>

#include "textio/scan/wide.hpp"

#undef vector  // (altivec.h's context-sensitive keywords, unused here)
#undef pixel
#undef bool

namespace zorezoru::textio::scan::vsx {

namespace {

using Bytes = __vector unsigned char;

struct Vsx {
  using Vector = Bytes;
  using Mask = std::uintptr_t;
  static constexpr int kVector = 16;
  static constexpr int kWidth = 8 * sizeof(Mask);
  static constexpr bool kMoveMask = true;

  static Vector load(const char* p) { return vec_xl(0, reinterpret_cast<const unsigned char*>(p)); }
  static void store(char* p, Vector v) { vec_xst(v, 0, reinterpret_cast<unsigned char*>(p)); }
  static Vector splat(char byte) { return vec_splats(static_cast<unsigned char>(byte)); }
  static Vector equal(Vector a, Vector b) { return reinterpret_cast<Vector>(vec_cmpeq(a, b)); }

  // Each lane's top bit, lowest lane first, by one bit permute (vbpermq):
  // result bit 15 - i of its 16 is the bit of the vector that control byte
  // i numbers, counting from the top bit of the register. On a little-
  // endian processor lane k of a loaded vector is register byte 15 - k, so
  // its top bit is bit 8 * (15 - k): control byte i = 15 - k names 8 * i.
  // Written in lane order, that is 120 for lane 0 down to 0 for lane 15.
  // The 16 bits land at the bottom of the register's upper doubleword,
  // which is element 1 of a little-endian vector of two.
  static std::uint32_t bits(Vector v) {
    const Bytes order = {120, 112, 104, 96, 88, 80, 72, 64, 56, 48, 40, 32, 24, 16, 8, 0};
    const auto gathered = reinterpret_cast<__vector unsigned long long>(vec_vbpermq(v, order));
    return static_cast<std::uint32_t>(gathered[1]) & 0xFFFF;
  }

  // LF or end mark: each lane with 0x10 OR-ed in, against 0x1A.
  static Vector is_end(Vector v) { return equal(vec_or(v, splat(0x10)), splat(kEndMark)); }

  static bool none128(const char* p, Vector needle) {
    Vector any = equal(load(p), needle);
    for (int i = 16; i < 128; i += 16) any = vec_or(any, equal(load(p + i), needle));
    return vec_all_eq(any, splat(0));
  }

  static constexpr bool kGathers = false;

  static void copy32(char* to, const char* from) {
    store(to, load(from));
    store(to + 16, load(from + 16));
  }

  // Copies 128 bytes and says whether none is an LF or an end mark: both
  // are at most 0x1A, so the least byte of the stretch mostly settles it.
  static bool copy128_clear(char* to, const char* from) {
    Vector least = load(from);
    store(to, least);
    for (int i = 16; i < 128; i += 16) {
      const Vector v = load(from + i);
      store(to + i, v);
      least = vec_min(least, v);
    }
    if (vec_all_gt(least, splat(kEndMark))) return true;
    Vector any = is_end(load(from));
    for (int i = 16; i < 128; i += 16) any = vec_or(any, is_end(load(from + i)));
    return vec_all_eq(any, splat(0));
  }
};

}  // namespace

const Loops kLoops = {wide_find<Vsx>, wide_trim<Vsx>};

}  // namespace zorezoru::textio::scan::vsx
