// The wide loops, written once over windows of V::kWidth bytes (one bit of
// a machine word each: 64 on 64-bit targets, 32 on 32-bit ones) for an
// instruction set V, which gives:
//   V::Needle, V::splat(byte)      a byte in every lane
//   V::Mask                        an unsigned word of kWidth bits
//   V::matches(p, needle)          a bit for each of p[0..kWidth) that equals it
//   V::none128(p, needle)          whether none of p[0..127] equals it
//   V::copy32(to, from)            32 bytes, unaligned
//   V::copy128_clear(to, from, needle)
//                                  copies from[0..127] and says whether none
//                                  of them equals the needle (when one does,
//                                  the caller writes over what was copied)
//
// Only the file of one instruction set includes this, compiled for that set.
// Everything here has internal linkage, so that a function compiled for a
// wider set can never stand in for a narrower one's at link time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "textio/scan/scan.hpp"

namespace zorezoru::textio::scan {
namespace {  // NOLINT: internal linkage on purpose, see above

// The lowest set bit's index, and the word without it.
template <class Mask>
inline unsigned lowest(Mask m) {
  if constexpr (sizeof(Mask) == 8) {
    return static_cast<unsigned>(__builtin_ctzll(m));
  } else {
    return static_cast<unsigned>(__builtin_ctz(m));
  }
}

template <class V>
const char* wide_find(const char* p, const char* end, char byte) {
  const typename V::Needle needle = V::splat(byte);
  while (end - p >= 256 && V::none128(p, needle) && V::none128(p + 128, needle)) p += 256;
  for (; p < end; p += V::kWidth) {
    const typename V::Mask hits = V::matches(p, needle);
    if (hits != 0) {
      const char* hit = p + lowest(hits);
      return hit < end ? hit : end;  // a hit in the slack is no hit
    }
  }
  return end;
}

// A value the compiler must keep in a register as it is, rather than make
// anew inside a loop; for the constants of the line loop, where a few
// instructions per line are a good part of the whole.
template <class T>
inline T in_register(T value) {
  asm("" : "+r"(value));
  return value;
}

// 1 for a CR, 0 for every other byte: a line's size less its CR is then two
// loads and a subtraction, where comparing takes a clear, a compare and a
// set before the subtraction.
struct CrTable {
  unsigned char is_cr[256];
};
constexpr CrTable make_cr_table() {
  CrTable table{};
  table.is_cr[static_cast<unsigned char>('\r')] = 1;
  return table;
}
constexpr CrTable kCrTable = make_cr_table();

// The lines that end in one window, whose LFs `feeds` holds. Positions are
// offsets from the window (window[-1] is the guard byte or an input byte,
// and may be the CR of a CR LF); `kept` is the first byte of the current
// line to keep. Each line's text is copied 32 bytes at a time from there;
// the copy may run past the text, and CR LF then overwrites what it left.
// A line shorter than 32 bytes costs under twenty instructions and no
// branch that depends on the data. The CR before an LF is looked up per
// line: cheaper than a mask per window unless lines are very short.
template <class V>
inline void trim_lines(typename V::Mask feeds, const char* window,
                       const char*& kept_at, char*& out) {
  std::uint16_t crlf;
  __builtin_memcpy(&crlf, "\r\n", 2);
  crlf = in_register(crlf);
  const std::ptrdiff_t zero = in_register<std::ptrdiff_t>(0);
  std::ptrdiff_t kept = kept_at - window;
  do {
    const auto at = static_cast<std::ptrdiff_t>(lowest(feeds));
    std::ptrdiff_t size = at - kept - kCrTable.is_cr[static_cast<unsigned char>(window[at - 1])];
    size = size < 0 ? zero : size;  // a line of two bytes or fewer
    V::copy32(out, window + kept);
    if (size > 32) {  // a line of common text: one more copy, seldom more
      V::copy32(out + 32, window + kept + 32);
      for (std::ptrdiff_t done = 64; done < size; done += 32) {
        V::copy32(out + done, window + kept + done);
      }
    }
    __builtin_memcpy(out + size, &crlf, 2);
    out += size + 2;
    kept = at + 1 + kDropped;
    feeds &= feeds - 1;
  } while (feeds != 0);
  kept_at = window + kept;
}

template <class V>
char* wide_trim(const char* begin, const char* end, char* out, std::size_t& wanted) {
  using Mask = typename V::Mask;
  constexpr std::ptrdiff_t kWidth = V::kWidth;
  const typename V::Needle lf = V::splat('\n');
  const char* kept = begin + wanted;
  const char* window = begin;
  // The last window that lies wholly before `end`, if any.
  const char* last = end - (end - begin >= kWidth ? kWidth : end - begin + 1);
  while (window <= last) {
    const Mask feeds = V::matches(window, lf);
    if (feeds != 0) {
      trim_lines<V>(feeds, window, kept, out);
      window += kWidth;
    } else if (window - kept >= 64) {
      // Inside a line of 64 bytes and more, and no LF in sight: copy as
      // the scan goes, 128 bytes a step, sharing its loads, rather than
      // copying the whole line once its end is found. What the line has
      // before this window is less than 64 + kWidth bytes.
      for (std::ptrdiff_t done = 0; done < 64 + kWidth; done += 32) V::copy32(out + done, kept + done);
      char* to = out + (window - kept);
      for (std::ptrdiff_t done = 0; done < kWidth; done += 32) V::copy32(to + done, window + done);
      window += kWidth;
      to += kWidth;
      // Copying 128 bytes ahead stays in the room reserved: the output is
      // at most twice the input before `window`, and window + 128 <= end.
      while (end - window >= 128 && V::copy128_clear(to, window, lf)) {
        window += 128;
        to += 128;
      }
      // A CR last may be the first half of a CR LF: the line's end decides.
      const std::ptrdiff_t last_cr = window[-1] == '\r' ? 1 : 0;
      out = to - last_cr;
      kept = window - last_cr;
    } else {
      window += kWidth;
    }
  }
  if (window < end) {  // the last window reaches into the slack
    const Mask feeds = V::matches(window, lf) & ((Mask{1} << (end - window)) - 1);
    if (feeds != 0) trim_lines<V>(feeds, window, kept, out);
  }
  // The start of a line that goes on in the next block.
  if (end > kept) {
    const std::ptrdiff_t size = end - kept;
    for (std::ptrdiff_t done = 0; done < size; done += 32) V::copy32(out + done, kept + done);
    out += size;
    wanted = 0;
  } else {
    wanted = static_cast<std::size_t>(kept - end);
  }
  return out;
}

}  // namespace
}  // namespace zorezoru::textio::scan
