// The wide loops, written once over windows of kWidth bytes (one bit of a
// machine word each: 64 on 64-bit targets, 32 on 32-bit ones) for an
// instruction set. A set is a struct of its primitives, what differs from
// one set to another, over Pieces<Set> below, which builds the rest from
// them:
//   Vector                 a vector
//   load(p), store(p, v)   a vector's bytes, unaligned
//   splat(byte)            a byte in every lane
//   equal(a, b)            all ones in each lane where a and b agree
//   either(a, b)           a | b
//   least(a, b)            each lane's lesser, unsigned
//   bits(v)                each lane's top bit, lowest lane lowest (a
//                          move-mask); a set without one says window_bits
//                          instead
//   shuffle8(to, p, order) where the set has a byte shuffle: stores at `to`
//                          the eight bytes at p in the order of the eight
//                          indices at `order` (0x80: a zero byte); the set
//                          then takes the dense way (Dense = Gathered<Set>)
// What each costs on the hot path, and so where a set's own instructions
// pay (with the loop's constants in registers):
//   per window of the line loop: window_bits(is_end), a load, either, equal
//     and bits a vector (x86: four instructions), a shift and an OR to join
//     them; the main cost of text, whose lines span a window or two;
//   per line: copy64 (a load and a store a vector); and, where the set has
//     the dense way, count after each line that keeps nothing (a CR LF line
//     of two bytes or fewer: the sign of a window of many lines);
//   per window of many short lines: count, and gather, whose shuffle8 runs
//     once per eight bytes;
//   per 128 bytes of a line longer than a window or two: copy_clear (a
//     load, a store and a least a vector, then one test);
//   per block: none128, splat, and the tail's copies.
//
// The pieces, each written once here, which a set overrides only where its
// own instructions make it cheaper (and says by how much):
//   window_bits(p, test)   a bit for each byte of p[0..kWidth) whose lane
//                          test() sets: a move-mask a vector
//   is_end(v)              LFs and end marks: OR 0x10, compare with 0x1A
//   any(v)                 whether any lane is set
//   none128(p, needle)     whether none of p[0..127] equals the needle
//   copy32, copy64         32 and 64 bytes, a vector at a time
//   count(m)               how many bits of a mask are set: the dense way's
//                          test, once per window there and after each line
//                          that keeps nothing (without POPCNT, the compiler
//                          makes it a call)
//   crlfs_in(p)            a bit for each LF of p[0..kWidth) after a CR:
//                          the dense way's test of a window's line ends
//   gather(p, keep, out)   the bytes of p[0..kWidth) that `keep` has a bit
//                          for, in order, at `out`, giving their end (it may
//                          store a few bytes past it): shuffle8 a row of
//                          kGathering at a time
//   all_text(v)            whether every lane is above 0x1A (no line end)
//   copy_clear(to, from)   copies from[0..kClearStep) and says whether
//                          none of it is an LF or an end mark (when one is,
//                          the caller writes over what was copied)
// and the policies, whose defaults serve most sets; a policy that one set
// alone uses lives in that set's file, as its own type:
//   Scan       how many windows one look of the line loop takes in:
//              OneWindow<Set>, or a type of the same members (neon.cpp's
//              pair of windows, whose masks it makes together)
//   Dense      the way of windows of many short lines: Gathered<Set> with
//              a byte shuffle (or a type of the same members: ssse3.cpp's,
//              which counts only where the next line end is near, and
//              counts a window's CR LFs in its vectors), else NoDenseWay
//              (every window the common way)
//   LineCopy   when a line's first 64 bytes are copied: CopyAhead, or a type
//              of the same members (neon.cpp's copy once the line's way is
//              known, for a copy that uses up its addresses)
//   ClearSteps how the steps of the long-line copy are looped: ComparedSteps,
//              or a type of the same members (vsx.cpp's counted steps)
//   kClearStep bytes of a long-line copy's step, 128 or more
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
#include "textio/scan/cut.hpp"
#include "textio/scan/scan.hpp"

namespace zorezoru::textio::scan::wide {
namespace {  // NOLINT: internal linkage on purpose, see above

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

template <class Set>
struct OneWindow;
struct NoDenseWay;
struct CopyAhead;
struct ComparedSteps;

// What a set is built on: the pieces made of its primitives, and the
// policies' defaults. A set declares a member of the same name to stand in
// for one. (The pieces take the set's Vector as a parameter of their own:
// the set is not yet complete where it names this as its base.)
template <class Set>
struct Pieces {
  using Mask = std::uintptr_t;
  static constexpr int kWidth = 8 * sizeof(Mask);

  template <class Test>
  static Mask window_bits(const char* p, Test test) {
    constexpr int kVector = sizeof(typename Set::Vector);
    Mask found = 0;
    for (int i = 0; i < kWidth; i += kVector) {
      found |= static_cast<Mask>(Set::bits(test(Set::load(p + i)))) << (i % kWidth);
    }
    return found;
  }

  template <class Vector>
  static Vector is_end(Vector v) {
    return Set::equal(Set::either(v, Set::splat(0x10)), Set::splat(kEndMark));
  }

  template <class Vector>
  static bool any(Vector v) {
    return Set::bits(v) != 0;
  }

  template <class Vector>
  static bool none128(const char* p, Vector needle) {
    constexpr int kVector = sizeof(Vector);
    Vector found = Set::equal(Set::load(p), needle);
    for (int i = kVector; i < 128; i += kVector) {
      found = Set::either(found, Set::equal(Set::load(p + i), needle));
    }
    return !Set::any(found);
  }

  // (Written out, not as a loop of one or two: the compiler, left a loop
  // here, keeps the line loop's registers worse on 32-bit x86, by 7%.)
  static void copy32(char* to, const char* from) {
    constexpr int kVector = sizeof(typename Set::Vector);
    static_assert(kVector == 16 || kVector == 32, "a copy of 32 bytes in one or two vectors");
    Set::store(to, Set::load(from));
    if constexpr (kVector == 16) Set::store(to + 16, Set::load(from + 16));
  }
  static void copy64(char* to, const char* from) {
    Set::copy32(to, from);
    Set::copy32(to + 32, from + 32);
  }

  static int count(Mask m) { return scan::count(m); }

  // (The two compares of a vector meet in it, the lesser of all ones and
  // zero being zero: one move-mask a vector, where a mask of each took two,
  // and the dense way's window 5% less on i686.)
  static Mask crlfs_in(const char* p) {
    constexpr int kVector = sizeof(typename Set::Vector);
    Mask found = 0;
    for (int i = 0; i < kWidth; i += kVector) {
      const auto lfs = Set::equal(Set::load(p + i), Set::splat('\n'));
      const auto crs_before = Set::equal(Set::load(p + i - 1), Set::splat('\r'));
      found |= static_cast<Mask>(Set::bits(Set::least(lfs, crs_before))) << (i % kWidth);
    }
    return found;
  }

  static char* gather(const char* p, Mask keep, char* out) {
    for (int i = 0; i < kWidth; i += 8) {
      const unsigned char* row = kGathering.row[static_cast<unsigned>(keep >> i) & 0xFF];
      Set::shuffle8(out, p + i, row);
      out += row[kCountAt];
    }
    return out;
  }

  // Whether every lane is above 0x1A, the greatest of the line ends: where
  // the lesser of a lane and 0x1A is the lane itself, it is not.
  template <class Vector>
  static bool all_text(Vector v) {
    return !Set::any(Set::equal(Set::least(v, Set::splat(kEndMark)), v));
  }

  // Both line ends are at most 0x1A, and text seldom has a byte that low
  // (a tab is the common one), so the least byte of the step, at one
  // instruction a vector, mostly settles it; only when it does not is each
  // vector compared.
  static bool copy_clear(char* to, const char* from) {
    using Vector = typename Set::Vector;
    constexpr int kVector = sizeof(Vector);
    Vector least = Set::load(from);
    Set::store(to, least);
    for (int i = kVector; i < Set::kClearStep; i += kVector) {
      const Vector v = Set::load(from + i);
      Set::store(to + i, v);
      least = Set::least(least, v);
    }
    if (Set::all_text(least)) return true;
    Vector found = Set::is_end(Set::load(from));
    for (int i = kVector; i < Set::kClearStep; i += kVector) {
      found = Set::either(found, Set::is_end(Set::load(from + i)));
    }
    return !Set::any(found);
  }

  using Scan = OneWindow<Set>;
  using Dense = NoDenseWay;
  using LineCopy = CopyAhead;
  using ClearSteps = ComparedSteps;
  static constexpr std::ptrdiff_t kClearStep = 128;
};

// A bit for each byte of p[0..kWidth) that equals the needle's.
template <class V>
inline typename V::Mask matches(const char* p, typename V::Vector needle) {
  return V::window_bits(p, [needle](typename V::Vector v) { return V::equal(v, needle); });
}

// A bit for each LF and end mark of p[0..kWidth).
template <class V>
inline typename V::Mask ends_in(const char* p) {
  return V::window_bits(p, [](typename V::Vector v) { return V::is_end(v); });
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

// How the lines of a window left off: all of them done; stopped at an end
// mark, where the block is taken to end; or the rest of the window handed
// to the dense way, its lines turning out to be many.
enum class Stop { kDone, kEndMark, kDense };

// The line ends of a window still to do once the line before `kept` is:
// those from its first kept byte's line on.
template <class V>
inline typename V::Mask ends_from(typename V::Mask ends, const char* window, const char* kept) {
  return ends & ~below<typename V::Mask>(kept - kDropped - window);
}

// The lines of one window at once, for windows of many short lines: a bit
// for each byte to keep, then every kept byte gathered to `out`, in order.
// `ends` holds the window's line ends still to do (all of them, or those
// after a line the common way just did), every one an LF after a CR
// (Gathered::takes below); `first` is where the current line's first kept
// byte lies in the window (0 or more), and becomes where it lies in the
// next one.
//
// A CR last in the window is settled by the byte after it (in the block,
// or the one past its end, which is never an LF): before an LF, it is a
// line's end, and goes out with this window.
template <class V>
void trim_dense(typename V::Mask ends, const char* window, std::ptrdiff_t& first, char*& out) {
  static_assert(kDropped == 2, "the starts below: the two bytes after each line end");
  using Mask = typename V::Mask;
  constexpr int kWidth = V::kWidth;

  // Left out: what lies before the current line's first kept byte (the
  // lines done already, and its own first bytes) and the first two bytes
  // of each line after it, but for the CR LFs that end lines.
  const bool cr_lf_across = pair_at(window + kWidth - 1) == pair_at("\r\n");
  const Mask line_ends = ends | ends >> 1 | Mask{cr_lf_across} << (kWidth - 1);
  const Mask starts = below<Mask>(first) | ends << 1 | ends << 2;
  out = V::gather(window, ~starts | line_ends, out);

  // The last line's first bytes may reach into the next window.
  const auto past = static_cast<std::ptrdiff_t>(highest(ends)) + 1 +
                    static_cast<std::ptrdiff_t>(kDropped) - kWidth;
  first = past > 0 ? past : 0;
}

// The dense way costs a window about as much as six lines cost the common
// way, whatever the number of lines.
constexpr int kManyLines = 6;

// The dense way of a set with a byte shuffle (V::gather, V::count).
template <class V>
struct Gathered {
  using Mask = typename V::Mask;
  // Whether the window can be done densely from its line ends `ends` on:
  // every one an LF after a CR.
  static bool takes(Mask ends, const char* window) { return (ends & ~V::crlfs_in(window)) == 0; }
  // Whether the window at `window` is best done densely, and can be: its
  // line ends, set in `ends`, many, and taken.
  static bool window_pays(const char* window, Mask& ends) {
    ends = ends_in<V>(window);
    return V::count(ends) >= kManyLines && takes(ends, window);
  }
  // Whether a window's lines are many, asked after a short line with its
  // own end still in `ends`.
  static bool pays_after_line(Mask ends) { return V::count(ends) > kManyLines; }
  // Whether the common way handed its window over.
  static bool taken(Stop stop) { return stop == Stop::kDense; }
  static void trim(Mask ends, const char* window, std::ptrdiff_t& first, char*& out) {
    trim_dense<V>(ends, window, first, out);
  }
};

// The way of a set without one: every window goes the common way.
struct NoDenseWay {
  template <class Mask>
  static constexpr bool window_pays(const char*, Mask&) {
    return false;
  }
  template <class Mask>
  static constexpr bool pays_after_line(Mask) {
    return false;
  }
  static constexpr bool taken(Stop) { return false; }
  template <class Mask>
  static constexpr bool takes(Mask, const char*) {
    return false;
  }
  template <class Mask>
  static void trim(Mask, const char*, std::ptrdiff_t&, char*&) {}
};

// The loop of the long-line copy's steps, from `window` while each step
// lies wholly at or before `last_step` and is clear of line ends, each
// compared with the end; gives where it stopped.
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

// Copies from[64..size) to to[64..size), 32 bytes at a time (to the next
// 32 past it): a long line's bytes past its first 64.
template <class V>
inline void copy_rest(char* to, const char* from, std::size_t size) {
  for (std::size_t done = 64; done < size; done += 32) V::copy32(to + done, from + done);
}

// A line's first 64 bytes are copied ahead, before trim_lines asks
// anything of the line (once_known is the moment a set may copy instead).
struct CopyAhead {
  template <class V>
  static void ahead(char* to, const char* from) {
    V::copy64(to, from);
  }
  template <class V>
  static void once_known(char*, const char*) {}
};

// The lines that end in one window, at the LFs and end marks that `ends`
// holds; `kept` is the first byte of the current line to keep. Stops at an
// end mark (`mark`), or hands the rest of the window to the dense way when
// its lines turn out to be many (those after `kept` are left to do).
// window[-1] is the guard byte or an input byte, and may be the CR of a CR
// LF.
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
inline Stop trim_lines(typename V::Mask ends, const char* window, const char*& kept,
                       Shift& shift, const char*& mark) {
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
          return Stop::kDense;
        }
      }
    } else if (*lf != '\n') {
      mark = lf;
      return Stop::kEndMark;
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
  return Stop::kDone;
}

// One look of the line loop over one window: its line ends, whether there
// are none, and its lines; trim gives where they left off. (The window is
// taken as a value: the compiler keeps a value it is not lent better.)
template <class V>
struct OneWindow {
  static constexpr int kWindows = 1;
  using Ends = typename V::Mask;
  static Ends find(const char* p) { return ends_in<V>(p); }
  static bool none(Ends ends) { return ends == 0; }
  static Stop trim(Ends ends, const char* window, const char*& kept, Shift& shift,
                   const char*& mark) {
    return trim_lines<V>(ends, window, kept, shift, mark);
  }
};

// The dense way, from the lines after `kept` in `window` (where the common
// way handed them over) and on through the windows after it while it takes
// them and they have many lines, up to `last`. If it does not take the
// first, that one goes the common way here, and where that stops (at an
// end mark, or handing the window back) so does this; a later window it
// passes over is the common loop's. Gives kDone, with `window` where the
// common loop goes on, or how the common way stopped, with `window` the
// one it stopped in.
template <class V>
inline Stop trim_dense_windows(const char*& window, const char* last, const char*& kept,
                               Shift& shift, const char*& mark) {
  // The window of the line after which the common way handed over (a look
  // may take in more than one window).
  window += (kept - 1 - kDropped - window) / V::kWidth * V::kWidth;
  typename V::Mask ends = ends_from<V>(ends_in<V>(window), window, kept);
  if (V::Dense::takes(ends, window)) {
    // (Carried from window to window as what the gathers need, where the
    // output is and the first kept byte's place: as `kept` and `shift`,
    // i686's dense windows cost 4% more.)
    char* out = moved(kept, shift);
    std::ptrdiff_t first = kept - window;
    do {
      V::Dense::trim(ends, window, first, out);
      window += V::kWidth;
    } while (window <= last && V::Dense::window_pays(window, ends));
    // The common way writes a CR LF with its line: at a CR LF across the
    // last window and this one, it goes on from the CR, whose place in the
    // output is the last byte written. (Without a branch: with one, the
    // common loop's registers on i686 come out worse, 3% of typical text.)
    const bool cr_lf_back = pair_at(window - 1) == pair_at("\r\n");
    kept = cr_lf_back ? window - 1 : window + first;
    shift = shift_to(out - cr_lf_back, kept);
    return Stop::kDone;
  }
  const Stop stop = trim_lines<V>(ends, window, kept, shift, mark);
  if (stop == Stop::kDone) window += V::kWidth;
  return stop;
}

// The set's count of a mask's bits, as the path's table row offers it to
// the tests.
template <class V>
int wide_count(std::uintptr_t mask) {
  return V::count(static_cast<typename V::Mask>(mask));
}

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
  Stop stop = Stop::kDone;
  const char* mark = nullptr;  // where kEndMark stopped
  for (;;) {
    // The dense way, where the common way handed its window over, until it
    // hands back.
    if (V::Dense::taken(stop)) {
      stop = trim_dense_windows<V>(window, last, kept, shift, mark);
      if (stop != Stop::kDone) continue;
    }
    if (stop != Stop::kDone) break;
    // The common way.
    while (window <= last) {
      const typename Scan::Ends found = Scan::find(window);
      if (__builtin_expect(!Scan::none(found), 1)) {
        stop = Scan::trim(found, window, kept, shift, mark);
        if (stop != Stop::kDone) break;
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
  // of them reaching into the slack; no dense way here, a line at a time.
  for (int i = 0; i < Scan::kWindows && stop == Stop::kDone && window < end; ++i, window += kWidth) {
    Mask ends = ends_in<V>(window) & below<Mask>(end - window);
    while (ends != 0) {
      stop = trim_lines<V>(ends, window, kept, shift, mark);
      if (!V::Dense::taken(stop)) break;
      stop = Stop::kDone;
      ends = ends_from<V>(ends, window, kept);
    }
  }
  if (stop == Stop::kEndMark) end = mark;
  // (Through a register barrier: a compiler that sees this sum as the one
  // the line loop makes would keep it up to date there, line by line.)
  out = moved(in_register(kept), shift);
  out = put_rest(kept, end, out, wanted, [](char* to, const char* from, std::size_t size) {
    for (std::size_t done = 0; done < size; done += 32) V::copy32(to + done, from + done);
  });
  return {out, end};
}

}  // namespace
}  // namespace zorezoru::textio::scan::wide
