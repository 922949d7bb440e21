// The wide loops, written once over windows of V::kWidth bytes (one bit of
// a machine word each: 64 on 64-bit targets, 32 on 32-bit ones) for an
// instruction set V, which gives:
//   V::Needle, V::splat(byte)      a byte in every lane
//   V::Mask                        an unsigned word of kWidth bits
//   V::matches(p, needle)          a bit for each of p[0..kWidth) that equals it
//   V::none128(p, needle)          whether none of p[0..127] equals it
//   V::ends(p)                     a bit for each of p[0..kWidth) that is an
//                                  LF or an end mark
//   V::copy32(to, from)            32 bytes, unaligned
//   V::copy128_clear(to, from)     copies from[0..127] and says whether none
//                                  of them is an LF or an end mark (when one
//                                  is, the caller writes over what was copied)
//
// LFs and end marks are found in one comparison: 0x0A and 0x1A differ only
// in bit 4, so OR-ing in 0x10 turns both, and no other byte, into 0x1A. The
// end mark then costs the line loop one instruction per vector, where a
// search of its own would read the block a second time.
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

// Where a kept input byte goes: its address plus `shift`. A line of common
// text moves to its place in one copy of 32 (or 64) bytes taken from its
// first kept byte: the copy brings the line's own CR LF along, and the copy
// of the next line overwrites whatever it brought past them. The line's
// output is two bytes shorter than its span in the input (it lacks the two
// bytes left out of the next line), so the shift falls by two. An LF
// without a CR gets CR LF written over it, and the shift falls by one. A
// line too short to keep any of its text, or longer than the copy, takes
// the general way.
//
// Addresses are moved as integers: `kept + shift` is a place in the output,
// while `shift` alone points nowhere.
using Shift = std::uintptr_t;

inline char* moved(const char* p, Shift shift) {
  return reinterpret_cast<char*>(reinterpret_cast<Shift>(p) + shift);
}

inline Shift shift_to(char* out, const char* from) {
  return reinterpret_cast<Shift>(out) - reinterpret_cast<Shift>(from);
}

// A value the compiler must keep in a register as it is, rather than make
// anew at each use inside the loop.
template <class T>
inline T in_register(T value) {
  asm("" : "+r"(value));
  return value;
}

inline std::uint16_t pair_at(const char* p) {
  std::uint16_t pair;
  __builtin_memcpy(&pair, p, 2);
  return pair;
}

// Copies from[32..size) to to[32..size), 32 bytes at a time, for a line
// whose first 32 bytes are copied already.
template <class V>
inline void copy_rest(char* to, const char* from, std::size_t size) {
  for (std::size_t done = 32; done < size; done += 32) V::copy32(to + done, from + done);
}

// The lines that end in one window, at the LFs and end marks that `ends`
// holds; `kept` is the first byte of the current line to keep. Gives the
// end mark that stopped it, or null. window[-1] is the guard byte or an
// input byte, and may be the CR of a CR LF.
//
// The first 32 bytes from `kept` are copied before anything is asked:
// most lines need no more. Then, by the line's end and length:
//   - CR LF, text kept: the copy brought the CR LF, and the shift falls by
//     two (the bytes left out of the next line);
//   - LF alone, text kept: CR LF goes over the LF, and the shift falls by
//     one;
//   - nothing kept (a line of two bytes or fewer): CR LF goes where the
//     line's output starts, and the next line's output follows it.
template <class V>
inline const char* trim_lines(typename V::Mask ends, const char* window, const char*& kept,
                              Shift& shift) {
  const std::uint16_t cr_lf = in_register(pair_at("\r\n"));
  do {
    const char* lf = window + lowest(ends);
    // The line's kept bytes before the one before the LF: below zero for a
    // line of two bytes or fewer, and then, as an unsigned number, too many
    // for the copy, so that one comparison asks both.
    const auto text = static_cast<std::size_t>(lf - 1 - kept);
    char* out = moved(kept, shift);
    V::copy32(out, kept);
    if (pair_at(lf - 1) == cr_lf) {
      if (text < 31) {
        shift -= 2;
      } else if (text < 63) {
        V::copy32(out + 32, kept + 32);
        shift -= 2;
      } else if (static_cast<std::ptrdiff_t>(text) > 0) {
        copy_rest<V>(out, kept, text + 2);
        shift -= 2;
      } else {
        __builtin_memcpy(out, &cr_lf, 2);
        shift -= text + 2;  // 2 bytes of output for the 3 - text of input that end
      }
    } else if (*lf != '\n') {
      return lf;
    } else if (text + 1 < 32) {
      __builtin_memcpy(out + (text + 1), &cr_lf, 2);
      shift -= 1;
    } else if (text + 1 < 64) {
      V::copy32(out + 32, kept + 32);
      __builtin_memcpy(out + (text + 1), &cr_lf, 2);
      shift -= 1;
    } else if (static_cast<std::ptrdiff_t>(text) > 0) {
      copy_rest<V>(out, kept, text + 1);
      __builtin_memcpy(out + (text + 1), &cr_lf, 2);
      shift -= 1;
    } else {
      __builtin_memcpy(out, &cr_lf, 2);
      shift -= text + 2;
    }
    kept = lf + 1 + kDropped;
    ends &= ends - 1;
  } while (ends != 0);
  return nullptr;
}

template <class V>
Trimmed wide_trim(const char* begin, const char* end, char* out, std::size_t& wanted) {
  using Mask = typename V::Mask;
  constexpr std::ptrdiff_t kWidth = V::kWidth;
  const char* kept = begin + wanted;
  Shift shift = shift_to(out, kept);
  const char* mark = nullptr;
  const char* window = begin;
  // The last window that lies wholly before `end`, if any.
  const char* last = end - (end - begin >= kWidth ? kWidth : end - begin + 1);
  // The last place where 128 bytes lie wholly before `end` (as a number: it
  // may lie before `begin`).
  const std::uintptr_t last128 = reinterpret_cast<std::uintptr_t>(end) - 128;
  while (window <= last) {
    const Mask ends = V::ends(window);
    if (ends != 0) {
      mark = trim_lines<V>(ends, window, kept, shift);
      if (mark != nullptr) break;
      window += kWidth;
    } else if (window - kept >= 64) {
      // Inside a line of 64 bytes and more, and no LF in sight: copy as
      // the scan goes, 128 bytes a step, sharing its loads, rather than
      // copying the whole line once its end is found. The line keeps its
      // shift to the end. Copying 128 bytes ahead stays in the room
      // reserved: the output is at most twice the input before `window`,
      // and window + 128 <= end.
      for (const char* from = kept; from < window + kWidth; from += 32) {
        V::copy32(moved(from, shift), from);
      }
      window += kWidth;
      while (reinterpret_cast<std::uintptr_t>(window) <= last128 &&
             V::copy128_clear(moved(window, shift), window)) {
        window += 128;
      }
      // A CR last may be the first half of a CR LF: the line's end decides.
      kept = window - (window[-1] == '\r' ? 1 : 0);
    } else {
      window += kWidth;
    }
  }
  if (mark == nullptr && window < end) {  // the last window reaches into the slack
    const Mask ends = V::ends(window) & ((Mask{1} << (end - window)) - 1);
    if (ends != 0) mark = trim_lines<V>(ends, window, kept, shift);
  }
  if (mark != nullptr) end = mark;
  // (Through a register barrier: a compiler that sees this sum as the one
  // the line loop makes would keep it up to date there, line by line.)
  out = moved(in_register(kept), shift);
  // The start of a line that goes on in the next block.
  if (end > kept) {
    const std::ptrdiff_t size = end - kept;
    for (std::ptrdiff_t done = 0; done < size; done += 32) V::copy32(out + done, kept + done);
    out += size;
    wanted = 0;
  } else {
    wanted = static_cast<std::size_t>(kept - end);
  }
  return {out, end};
}

}  // namespace
}  // namespace zorezoru::textio::scan
