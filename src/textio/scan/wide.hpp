// The wide loops, written once over 32-byte windows for an instruction set
// V, which gives:
//   V::Needle, V::splat(byte)      a byte in every lane
//   V::matches(p, needle)          a bit for each of p[0..31] that equals it
//   V::none128(p, needle)          whether none of p[0..127] equals it
//   V::copy32(to, from)            32 bytes, unaligned
//   V::copy128_unless(to, from, needle)
//                                  copies from[0..127] and says true when
//                                  none of them equals the needle; else
//                                  copies nothing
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

template <class V>
const char* wide_find(const char* p, const char* end, char byte) {
  const typename V::Needle needle = V::splat(byte);
  while (end - p >= 256 && V::none128(p, needle) && V::none128(p + 128, needle)) p += 256;
  for (; p < end; p += 32) {
    const std::uint32_t hits = V::matches(p, needle);
    if (hits != 0) {
      const char* hit = p + __builtin_ctz(hits);
      return hit < end ? hit : end;  // a hit in the slack is no hit
    }
  }
  return end;
}

// Copies `size` bytes 32 at a time, the first 32 already done; kept apart
// from the line loop, which needs it only for lines longer than that.
template <class V>
__attribute__((noinline)) void copy_rest(char* to, const char* from, std::ptrdiff_t size) {
  for (std::ptrdiff_t done = 32; done < size; done += 32) V::copy32(to + done, from + done);
}

// The lines that end in one window: `feeds` holds their LFs, `crs` the CRs
// right before them. Each line's text is copied 32 bytes at a time from
// `kept`, its first byte to keep; the copy may run past the text, and CR LF
// then overwrites what it left. A line shorter than 32 bytes costs a
// handful of instructions and no branch that depends on the data.
template <class V>
inline void trim_lines(std::uint32_t feeds, std::uint32_t crs, const char* window,
                       const char*& kept, char*& out) {
  do {
    const std::uint64_t at = static_cast<std::uint64_t>(__builtin_ctzll(feeds));
    const char* lf = window + at;
    std::ptrdiff_t size = lf - static_cast<std::ptrdiff_t>((crs >> at) & 1) - kept;
    size = size < 0 ? 0 : size;  // a line of two bytes or fewer
    V::copy32(out, kept);
    if (__builtin_expect(size > 32, 0)) copy_rest<V>(out, kept, size);
    __builtin_memcpy(out + size, "\r\n", 2);
    out += size + 2;
    kept = lf + 1 + kDropped;
    feeds &= feeds - 1;
  } while (feeds != 0);
}

template <class V>
char* wide_trim(const char* begin, const char* end, char* out, std::size_t& wanted) {
  const typename V::Needle lf = V::splat('\n');
  const typename V::Needle cr = V::splat('\r');
  const char* kept = begin + wanted;
  const char* window = begin;
  while (end - window >= 32) {
    const std::uint32_t feeds = V::matches(window, lf);
    if (feeds != 0) {
      // window[-1] is the guard byte or an input byte.
      trim_lines<V>(feeds, feeds & V::matches(window - 1, cr), window, kept, out);
      window += 32;
    } else if (window - kept >= 64) {
      // Inside a line of 64 bytes and more, and no LF in sight: copy as
      // the scan goes, 64 bytes a step, sharing its loads, rather than
      // copying the whole line once its end is found. What the line has
      // before this window is less than 96 bytes.
      V::copy32(out, kept);
      V::copy32(out + 32, kept + 32);
      V::copy32(out + 64, kept + 64);
      char* to = out + (window - kept);
      V::copy32(to, window);
      window += 32;
      to += 32;
      while (end - window >= 128 && V::copy128_unless(to, window, lf)) {
        window += 128;
        to += 128;
      }
      // A CR last may be the first half of a CR LF: the line's end decides.
      const std::ptrdiff_t last_cr = window[-1] == '\r' ? 1 : 0;
      out = to - last_cr;
      kept = window - last_cr;
    } else {
      window += 32;
    }
  }
  if (window < end) {  // the last window reaches into the slack
    const std::uint32_t feeds =
        V::matches(window, lf) & ((std::uint32_t{1} << (end - window)) - 1);
    if (feeds != 0) trim_lines<V>(feeds, feeds & V::matches(window - 1, cr), window, kept, out);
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
