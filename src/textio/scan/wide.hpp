// The wide loops, written once over windows of V::kWidth bytes (one bit of
// a machine word each: 64 on 64-bit targets, 32 on 32-bit ones) for an
// instruction set V. A set's file says only what differs, V's primitives:
//   V::Vector, V::kVector          a vector, and its bytes
//   V::Mask                        an unsigned word of kWidth bits
//   V::load(p), V::store(p, v)     unaligned
//   V::splat(byte)                 a byte in every lane
//   V::equal(a, b)                 all ones in each lane where a and b agree
//   V::is_end(v)                   the top bit set (all ones, on x86) in each
//                                  lane that is an LF or an end mark, and
//                                  none in any other
//   V::window_bits(p, test)        a bit for each byte of p[0..kWidth) whose
//                                  lane test() sets, lowest byte first: by
//                                  bits_by_move_mask() below where the set
//                                  has a move-mask, else the set's own way
//                                  (NEON, which has no byte-to-bit
//                                  instruction, lets a load that deals
//                                  bytes out to four vectors and a few
//                                  shifts do it for a whole window)
//   V::none128(p, needle)          whether none of p[0..127] equals it
//   V::copy32(to, from)            32 bytes
//   V::copy64(to, from)            64 bytes, a line's first
//   V::LineCopy                    when a line's first 64 bytes are copied:
//                                  CopyAhead, or CopyOnceKnown for a set
//                                  whose copy64 uses up its addresses
//   V::kClearStep                  bytes of the long-line copy's step, 128 or
//                                  more
//   V::copy_clear(to, from)        copies from[0..kClearStep) and says whether
//                                  none of them is an LF or an end mark (when
//                                  one is, the caller writes over what was
//                                  copied)
//   V::ClearSteps                  how the steps of the long-line copy are
//                                  looped: ComparedSteps (each compared with
//                                  the end) or CountedSteps (counted ahead,
//                                  where a count register closes the loop in
//                                  one branch)
//   V::Scan                        how many windows the line loop looks at
//                                  in one go: OneWindow<V>, or, for a set
//                                  that makes the masks of two windows at
//                                  once for less than two windows' work,
//                                  WindowPair<V>, with
//     V::pair_ends(p, first, second) the masks of the LFs and end marks of
//                                    p[0..kWidth) and p[kWidth..2 kWidth)
//   V::Dense                       the way of windows of many short lines:
//                                  Gathered<V> where the set has a byte
//                                  shuffle, with
//     V::count(m)                    how many bits of a mask are set
//     V::gather(p, keep, out)        writes the bytes of p[0..kWidth) that
//                                    `keep` has a bit for, in order, at
//                                    `out`, and gives their end (it may
//                                    store a few bytes past it); kGathering
//                                    below serves byte shuffles
//                                  else NoDenseWay, and every window goes
//                                  the common way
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

#include "textio/scan/bits.hpp"
#include "textio/scan/lines.hpp"

namespace zorezoru::textio::scan {
namespace {  // NOLINT: internal linkage on purpose, see above

// A window's mask a vector at a time, for a set whose move-mask V::bits(v)
// gives each lane's top bit, lowest lane first.
template <class V, class Test>
inline typename V::Mask bits_by_move_mask(const char* p, Test test) {
  typename V::Mask found = 0;
  for (int i = 0; i < V::kWidth; i += V::kVector) {
    found |= static_cast<typename V::Mask>(V::bits(test(V::load(p + i)))) << (i % V::kWidth);
  }
  return found;
}

// For each byte of eight keep bits, a row of sixteen bytes: the byte
// shuffle that gathers the kept ones of eight bytes to the front (index
// 0x80 gives a zero byte, to the x86 and the ARM shuffles alike), then, in
// byte kCountAt, how many they are. The count shares the shuffle's row, so
// that one address reaches both; the shuffles store only their first eight
// bytes, which the row's last eight do not touch.
constexpr int kCountAt = 8;

struct Gathering {
  alignas(16) unsigned char row[256][16];
};

constexpr Gathering make_gathering() {
  Gathering table{};
  for (int keep = 0; keep < 256; ++keep) {
    int count = 0;
    for (int i = 0; i < 8; ++i) {
      if ((keep >> i & 1) != 0) table.row[keep][count++] = static_cast<unsigned char>(i);
    }
    for (int i = count; i < 16; ++i) table.row[keep][i] = 0x80;
    table.row[keep][kCountAt] = static_cast<unsigned char>(count);
  }
  return table;
}

constexpr Gathering kGathering = make_gathering();

// A bit for each byte of p[0..kWidth) that equals the needle's.
template <class V>
inline typename V::Mask matches(const char* p, typename V::Vector needle) {
  return V::window_bits(p, [needle](typename V::Vector v) { return V::equal(v, needle); });
}

// A bit for each LF and end mark of p[0..kWidth).
template <class V>
inline typename V::Mask ends_in(const char* p) {
  return V::window_bits(p, V::is_end);
}

template <class V>
const char* wide_find(const char* p, const char* end, char byte) {
  const typename V::Vector needle = V::splat(byte);
  while (end - p >= 256 && V::none128(p, needle) && V::none128(p + 128, needle)) p += 256;
  for (; p < end; p += V::kWidth) {
    const typename V::Mask hits = matches<V>(p, needle);
    if (hits != 0) {
      const char* hit = p + lowest(hits);
      return hit < end ? hit : end;  // a hit in the slack is no hit
    }
  }
  return end;
}

// Where a kept input byte goes: its address plus `shift`. A line of common
// text moves to its place in one copy of 64 bytes taken from its first
// kept byte: the copy brings the line's own CR LF along, and the copy of
// the next line overwrites whatever it brought past them. The line's
// output is two bytes shorter than its span in the input (it lacks the two
// bytes left out of the next line), so the shift falls by two. An LF
// without a CR gets CR LF written over it, and the shift falls by one.
// Lines too short to keep any text, or longer than the copy, are rarer,
// and cost more (see trim_lines).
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

// What trim_lines gives to say that the rest of its window is best done
// the dense way; never an address in a block.
constexpr char kDenseTag = 0;
inline const char* go_dense() { return &kDenseTag; }

// The lines of one window at once, for windows of many short lines: a bit
// for each byte to keep, then every kept byte gathered to the output in
// order. `ends` holds the window's line ends still to do (all of them, or
// those after a line the common way just did); `kept` and `shift` are as
// in trim_lines, and kept - window is at least -1. Gives false, having
// done nothing, unless every one of those ends is an LF after a CR.
//
// A CR last in the window is held back, as the common way holds it, since
// what it means lies in the next window: the next line state starts at it.
// An LF first in the window whose CR (last in the window before) was held
// back but fell among its line's first bytes gets that CR written here.
template <class V>
bool trim_dense(typename V::Mask ends, const char* window, const char*& kept, Shift& shift) {
  static_assert(kDropped == 2, "the starts below: the two bytes after each line end");
  using Mask = typename V::Mask;
  constexpr int kWidth = V::kWidth;
  const Mask lfs = matches<V>(window, V::splat('\n'));
  const Mask cr_before = matches<V>(window - 1, V::splat('\r'));  // a bit for each byte after a CR
  if ((ends & ~(lfs & cr_before)) != 0) return false;

  const std::ptrdiff_t first = kept - window;  // the current line's first kept byte
  char* out = moved(kept, shift);
  if (first < 0) {  // a CR held back: written now, with what follows it
    for (const char* from = kept; from < window; from += 32) V::copy32(moved(from, shift), from);
    out = moved(window, shift);
  } else {
    *out = '\r';
    out += ends & 1;
  }
  // Left out: what lies before the current line's first kept byte (the
  // lines done already, and its own first bytes) and the first two bytes
  // of each line after it, but for the CR LFs that end lines.
  const Mask line_ends = ends | ends >> 1;
  const Mask starts = below<Mask>(first) | ends << 1 | ends << 2;
  const bool cr_last = window[kWidth - 1] == '\r';
  const Mask last_cr = Mask{cr_last} << (kWidth - 1);
  const Mask keep = ~((starts & ~line_ends) | last_cr);
  out = V::gather(window, keep, out);

  const std::ptrdiff_t last_lf = 63 - __builtin_clzll(ends);
  const std::ptrdiff_t next = kWidth - cr_last;
  kept = window + (last_lf + 1 + static_cast<std::ptrdiff_t>(kDropped) > next
                       ? last_lf + 1 + static_cast<std::ptrdiff_t>(kDropped)
                       : next);
  shift = shift_to(out, kept);
  return true;
}

// The dense way costs a window about as much as six lines cost the common
// way, whatever the number of lines.
constexpr int kManyLines = 6;

// The dense way of a set with a byte shuffle (V::gather, V::count).
template <class V>
struct Gathered {
  using Mask = typename V::Mask;
  // Whether a window whose line ends are `ends` is best done densely.
  static bool pays(Mask ends) { return V::count(ends) >= kManyLines; }
  // The same, asked after a short line with its own end still in `ends`.
  static bool pays_after_line(Mask ends) { return V::count(ends) > kManyLines; }
  // Whether trim_lines stopped (`stop`) to hand its window to this way.
  static bool taken(const char* stop) { return stop == go_dense(); }
  static bool trim(Mask ends, const char* window, const char*& kept, Shift& shift) {
    return trim_dense<V>(ends, window, kept, shift);
  }
};

// The way of a set without one: every window goes the common way.
struct NoDenseWay {
  template <class Mask>
  static constexpr bool pays(Mask) {
    return false;
  }
  template <class Mask>
  static constexpr bool pays_after_line(Mask) {
    return false;
  }
  static constexpr bool taken(const char*) { return false; }
  template <class Mask>
  static constexpr bool trim(Mask, const char*, const char*&, Shift&) {
    return false;
  }
};

// The loops of the long-line copy's steps, from `window` while each step
// lies wholly at or before `last_step` and is clear of line ends; each
// gives where it stopped. The steps are either each compared with the end,
// or counted ahead, where a count register closes the loop in one branch.
struct ComparedSteps {
  template <class V>
  static const char* run(const char* window, Shift shift, std::uintptr_t last_step) {
    while (reinterpret_cast<std::uintptr_t>(window) <= last_step &&
           V::copy_clear(moved(window, shift), window)) {
      window += V::kClearStep;
    }
    return window;
  }
};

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

// Copies from[64..size) to to[64..size), 32 bytes at a time (to the next
// 32 past it): a long line's bytes past its first 64.
template <class V>
inline void copy_rest(char* to, const char* from, std::size_t size) {
  for (std::size_t done = 64; done < size; done += 32) V::copy32(to + done, from + done);
}

// When trim_lines copies a line's first 64 bytes: ahead, before it asks
// anything of the line, or once the line's way is known, for a set whose
// copy moves its addresses on as it goes, using them up (and which then
// spares a line of nothing kept the copy).
struct CopyAhead {
  template <class V>
  static void ahead(char* to, const char* from) {
    V::copy64(to, from);
  }
  template <class V>
  static void once_known(char*, const char*) {}
};

struct CopyOnceKnown {
  template <class V>
  static void ahead(char*, const char*) {}
  template <class V>
  static void once_known(char* to, const char* from) {
    V::copy64(to, from);
  }
};

// The lines that end in one window, at the LFs and end marks that `ends`
// holds; `kept` is the first byte of the current line to keep. Gives the
// end mark that stopped it, or go_dense() when the window's lines turn out
// to be many (those after `kept` are left to do), or null. window[-1] is the
// guard byte or an input byte, and may be the CR of a CR LF.
//
// A line's first 64 bytes from `kept` are copied in one go: most lines
// need no more. (Copying 64 where 32 would do costs a short line one more
// load and store, and spares every line a branch on its length, which the
// lengths of common text make a poor guess.) By the line's end and length:
//   - CR LF, text kept, up to 62 bytes of it: the copy brings the CR LF,
//     and the shift falls by two (the bytes left out of the next line);
//   - LF alone, the same: CR LF goes over the LF, and the shift falls by
//     one;
//   - longer: the bytes past the first 64 follow, 32 at a time;
//   - nothing kept (a line of two bytes or fewer): CR LF goes where the
//     line's output starts, and the next line's output follows it.
// The copy comes where V::LineCopy says.
template <class V>
inline const char* trim_lines(typename V::Mask ends, const char* window, const char*& kept,
                              Shift& shift) {
  static_assert(kDropped == 2, "a line's shift falls by two, by one for an LF alone");
  const std::uint16_t cr_lf = in_register(pair_at("\r\n"));
  do {
    const char* lf = window + lowest(ends);
    // The line's bytes from its first kept one to the one before the LF (a
    // CR LF's CR): below zero when it keeps nothing, and then, as an
    // unsigned number, too many for any copy, so one comparison asks both.
    const auto text = static_cast<std::size_t>(lf - 1 - kept);
    char* out = moved(kept, shift);
    using Copy = typename V::LineCopy;
    Copy::template ahead<V>(out, kept);
    if (pair_at(lf - 1) == cr_lf) {
      if (text < 63) {
        Copy::template once_known<V>(out, kept);
        shift -= 2;
      } else if (static_cast<std::ptrdiff_t>(text) > 0) {
        copy_rest<V>(out, kept, text + 2);
        Copy::template once_known<V>(out, kept);
        shift -= 2;
      } else {
        __builtin_memcpy(out, &cr_lf, 2);
        shift -= text + 2;  // 2 bytes out for text + 4 in, the next line's dropped two with them
        // Lines this short are a sign of many in a window: if so many are
        // left in this one after this line, the rest go the dense way.
        // (Counted with this line's own end still among them, so that
        // clearing it stays the loop's last step.)
        if (V::Dense::pays_after_line(ends)) {
          kept = lf + 1 + kDropped;
          return go_dense();
        }
      }
    } else if (*lf != '\n') {
      return lf;
    } else if (text < 63) {
      Copy::template once_known<V>(out, kept);
      __builtin_memcpy(moved(lf, shift), &cr_lf, 2);  // out + text + 1
      shift -= 1;
    } else if (static_cast<std::ptrdiff_t>(text) > 0) {
      copy_rest<V>(out, kept, text + 1);
      Copy::template once_known<V>(out, kept);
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

// One look of the line loop, over one window or two: the line ends of
// each window it takes in, whether there are none at all, and the lines
// of each window that has any, in order. trim gives what trim_lines gave
// where it stopped, with `window` moved to the window it stopped in, or
// null, with `window` as it was. (A look of one window never moves it, and
// takes it as a value: the compiler keeps a value it is not lent better.)
template <class V>
struct OneWindow {
  static constexpr int kWindows = 1;
  using Ends = typename V::Mask;
  static Ends find(const char* p) { return ends_in<V>(p); }
  static bool none(Ends ends) { return ends == 0; }
  static const char* trim(Ends ends, const char* window, const char*& kept, Shift& shift) {
    return trim_lines<V>(ends, window, kept, shift);
  }
};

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
  static bool none(const Ends& found) { return (found.first | found.second) == 0; }
  static const char* trim(const Ends& found, const char*& window, const char*& kept,
                          Shift& shift) {
    if (found.first != 0) {
      const char* stop = trim_lines<V>(found.first, window, kept, shift);
      if (stop != nullptr) return stop;
    }
    if (found.second != 0) {
      const char* second = window + V::kWidth;
      const char* stop = trim_lines<V>(found.second, second, kept, shift);
      if (stop != nullptr) {
        window = second;
        return stop;
      }
    }
    return nullptr;
  }
};

template <class V>
Trimmed wide_trim(const char* begin, const char* end, char* out, std::size_t& wanted) {
  using Mask = typename V::Mask;
  constexpr std::ptrdiff_t kWidth = V::kWidth;
  const char* kept = begin + wanted;
  Shift shift = shift_to(out, kept);
  using Scan = typename V::Scan;
  // The bytes one look of the line loop takes in.
  constexpr std::ptrdiff_t kLook = kWidth * Scan::kWindows;
  const char* window = begin;
  // The last place where a look lies wholly before `end`, if any.
  const char* last = end - (end - begin >= kLook ? kLook : end - begin + 1);
  // The last place where a step of the long-line copy lies wholly before
  // `end` (as a number: it may lie before `begin`).
  const std::uintptr_t last_step = reinterpret_cast<std::uintptr_t>(end) - V::kClearStep;
  const char* stop = nullptr;  // an end mark, or go_dense()
  Mask ends = 0;
  for (;;) {
    if (V::Dense::taken(stop)) {
      // The rest of this window, and the windows after it while they have
      // many lines, the dense way. A window it refuses goes the common way;
      // a window of few lines, back to the common loop.
      stop = nullptr;
      ends = ends_in<V>(window) & ~below<Mask>(kept - kDropped - window);
      bool refused = false;
      for (;;) {
        if (!V::Dense::trim(ends, window, kept, shift)) {
          refused = true;
          break;
        }
        window += kWidth;
        if (window > last) break;
        ends = ends_in<V>(window);
        if (!V::Dense::pays(ends)) break;
      }
      if (refused) {
        stop = trim_lines<V>(ends, window, kept, shift);
        if (stop != nullptr) continue;
        window += kWidth;
      }
    }
    if (stop != nullptr) break;
    while (window <= last) {
      const typename Scan::Ends found = Scan::find(window);
      if (__builtin_expect(!Scan::none(found), 1)) {
        stop = Scan::trim(found, window, kept, shift);
        if (stop != nullptr) break;
        window += kLook;
      } else if (window - kept >= 64) {
        // Inside a line of 64 bytes and more, and no LF in sight: copy as
        // the scan goes, a step of 128 bytes or more at a time, sharing its
        // loads, rather than copying the whole line once its end is found.
        // The line keeps its shift to the end. Copying a step ahead stays
        // in the room reserved: the output is at most twice the input
        // before `window`, and window + step <= end.
        for (const char* from = kept; from < window + kLook; from += 32) {
          V::copy32(moved(from, shift), from);
        }
        window += kLook;
        window = V::ClearSteps::template run<V>(window, shift, last_step);
        // A CR last may be the first half of a CR LF: the line's end decides.
        kept = window - (window[-1] == '\r' ? 1 : 0);
      } else {
        window += kLook;
      }
    }
    if (!V::Dense::taken(stop)) break;
  }
  // The windows after the last whole look (fewer than a look's), the last
  // of them reaching into the slack.
  for (int i = 0; i < Scan::kWindows && stop == nullptr && window < end; ++i, window += kWidth) {
    ends = ends_in<V>(window) & below<Mask>(end - window);
    while (ends != 0) {
      stop = trim_lines<V>(ends, window, kept, shift);
      if (!V::Dense::taken(stop)) break;
      stop = nullptr;  // no dense way here: on with the rest
      ends &= ~below<Mask>(kept - kDropped - window);
    }
  }
  if (stop != nullptr) end = stop;  // an end mark
  // (Through a register barrier: a compiler that sees this sum as the one
  // the line loop makes would keep it up to date there, line by line.)
  out = moved(in_register(kept), shift);
  out = put_rest(kept, end, out, wanted, [](char* to, const char* from, std::size_t size) {
    for (std::size_t done = 0; done < size; done += 32) V::copy32(to + done, from + done);
  });
  return {out, end};
}

}  // namespace
}  // namespace zorezoru::textio::scan
