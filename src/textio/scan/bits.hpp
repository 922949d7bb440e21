// Bit helpers over the masks of a window (a bit for each byte), shared by
// the wide paths. Internal linkage, as for everything a path's file
// includes: each is compiled for its own instruction set.
#pragma once

#include <cstddef>

namespace zorezoru::textio::scan {
namespace {  // NOLINT: internal linkage on purpose, see above

// The lowest set bit's index (not of zero).
template <class Mask>
inline std::size_t lowest(Mask m) {
  if constexpr (sizeof(Mask) == 8) {
    return static_cast<std::size_t>(__builtin_ctzll(m));
  } else {
    return static_cast<std::size_t>(__builtin_ctz(m));
  }
}

// The highest set bit's index (not of zero).
template <class Mask>
inline std::size_t highest(Mask m) {
  if constexpr (sizeof(Mask) == 8) {
    return static_cast<std::size_t>(63 - __builtin_clzll(m));
  } else {
    return static_cast<std::size_t>(31 - __builtin_clz(m));
  }
}

// The n lowest bits: none for n of 0 or less, all from the width on (n is
// a place in a window, or a few bytes past it: below 256).
template <class Mask>
inline Mask below(std::ptrdiff_t n) {
  if (n <= 0) return 0;
#if defined(__arm__)
  // 32-bit ARM shifts by a register's lowest byte, and a shift by 32 or
  // more gives zero: one shift and a subtraction, with no test of the width.
  if constexpr (sizeof(Mask) == 4) {
    Mask bit;
    asm("lsl %0, %1, %2" : "=r"(bit) : "r"(Mask{1}), "r"(n));
    return bit - 1;
  }
#endif
  return n >= static_cast<std::ptrdiff_t>(8 * sizeof(Mask)) ? ~Mask{0} : (Mask{1} << n) - 1;
}

// How many bits are set (two counts of 32 bits for a 64-bit mask on a
// 32-bit target).
template <class Mask>
inline int count(Mask m) {
  if constexpr (sizeof(Mask) == 8) {
    return __builtin_popcountll(m);
  } else {
    return __builtin_popcount(m);
  }
}

}  // namespace
}  // namespace zorezoru::textio::scan
