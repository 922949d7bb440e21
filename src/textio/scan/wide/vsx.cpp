// The wide loops on POWER's VSX: sixteen-byte vectors, four to a window.
// Every ppc64el processor has it (the ABI starts at POWER8), so it is
// always chosen there.
#include <altivec.h>

#include "textio/scan/wide/wide.hpp"

#undef vector  // (altivec.h's context-sensitive keywords, unused here)
#undef pixel
#undef bool

namespace zorezoru::textio::scan::wide::vsx {

namespace {

using Bytes = __vector unsigned char;

// The long-line copy's steps counted ahead, where the count register
// closes the loop in one branch (bdnz), rather than each compared with the
// end.
struct CountedSteps {
  template <class V>
  static const char* run(const char* window, Shift shift, std::uintptr_t last_step) {
    const auto at = reinterpret_cast<std::uintptr_t>(window);
    for (std::uintptr_t steps = at <= last_step ? (last_step - at) / V::kClearStep + 1 : 0;
         steps != 0 && V::copy_clear(moved(window, shift), window); --steps) {
      window += V::kClearStep;
    }
    return window;
  }
};

struct Vsx : Pieces<Vsx> {
  using Vector = Bytes;
  static Vector load(const char* p) { return vec_xl(0, reinterpret_cast<const unsigned char*>(p)); }
  static void store(char* p, Vector v) { vec_xst(v, 0, reinterpret_cast<unsigned char*>(p)); }
  static Vector splat(char byte) { return vec_splats(static_cast<unsigned char>(byte)); }
  static Vector equal(Vector a, Vector b) { return reinterpret_cast<Vector>(vec_cmpeq(a, b)); }
  static Vector either(Vector a, Vector b) { return vec_or(a, b); }
  static Vector least(Vector a, Vector b) { return vec_min(a, b); }
  // No move-mask: whether any lane is set by one compare that sets the
  // condition register, and the window's bits by window_bits below.
  static bool any(Vector v) { return !vec_all_eq(v, splat(0)); }

  // The 16 bytes at base + offset as the processor moves doublewords
  // (lxvd2x, stxvd2x): on this little-endian processor the two halves then
  // lie swapped against lane order, which vec_xl and vec_xst mend with a
  // swap each. A copy, and a test of each lane, need no mending, and
  // window_bits takes the halves as they come. (The offset in a register,
  // as the indexed forms take it. A block does not change while a loop
  // reads it, so a load names no memory; a store says it writes some.)
  static Vector load_halves(const char* base, std::uintptr_t offset) {
    Vector v;
    asm("lxvd2x %x0, %1, %2" : "=wa"(v) : "b"(base), "r"(offset));
    return v;
  }

  static void store_halves(const char* base, std::uintptr_t offset, Vector v) {
    asm volatile("stxvd2x %x0, %1, %2" : : "wa"(v), "b"(base), "r"(offset) : "memory");
  }

  // A window's 64 bits from its four vectors' lanes (all ones or none) in
  // one transpose. Lane j takes bit i from vector i (the selects), so each
  // doubleword holds an 8 x 8 matrix of bits whose row is a lane and whose
  // column is a vector; vgbbd transposes it. Counting bits from the least,
  // byte i of a doubleword's result then holds bit i of its eight lanes,
  // lowest lane lowest. As loaded (halves swapped), elements 0-7 hold
  // lanes 8-15 and elements 8-15 lanes 0-7: result element i is vector i's
  // mask of lanes 8-15, element 8 + i of lanes 0-7. One permute puts the
  // eight bytes in window order (0-7, 8-15, 16-23, ... of the window) in
  // elements 8-15, the doubleword that moves to a register as it is.
  template <class Test>
  static Mask window_bits(const char* p, Test test) {
    const Vector lanes =
        vec_sel(vec_sel(vec_sel(test(load_halves(p, 0)), test(load_halves(p, 16)), splat(0x02)),
                        test(load_halves(p, 32)), splat(0x04)),
                test(load_halves(p, 48)), splat(0x08));
    const Vector order = {0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 9, 1, 10, 2, 11, 3};
    const Vector bytes = vec_perm(vec_gb(lanes), lanes, order);
    return static_cast<Mask>(reinterpret_cast<__vector unsigned long long>(bytes)[1]);
  }

  // Copies 128 bytes and says whether none is an LF or an end mark: both
  // are at most 0x1A, so the least byte of the stretch mostly settles it.
  // (Each lane alike: the halves need no mending.) Loads and stores take
  // their offsets in registers; the stores', apart + i, are the source's
  // base plus a constant of the loop, so only the source moves. A step is
  // 27 instructions, the count register closing the loop (CountedSteps).
  using ClearSteps = CountedSteps;

  static bool copy_clear(char* to, const char* from) {
    const std::uintptr_t apart =
        reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from);
    Vector least = load_halves(from, 0);
    store_halves(from, apart, least);
    for (int i = 16; i < kClearStep; i += 16) {
      const Vector v = load_halves(from, i);
      store_halves(from, apart + i, v);
      least = vec_min(least, v);
    }
    if (__builtin_expect(vec_all_gt(least, splat(kEndMark)), 1)) return true;
    Vector found = is_end(load_halves(from, 0));
    for (int i = 16; i < kClearStep; i += 16) found = vec_or(found, is_end(load_halves(from, i)));
    return vec_all_eq(found, splat(0));
  }
};

}  // namespace

// In the ppc64el baseline (POWER8): nothing to ask.
extern const Path kPath = {"vsx", {wide_find<Vsx>, wide_trim<Vsx>}, {}, wide_count<Vsx>};

}  // namespace zorezoru::textio::scan::wide::vsx
