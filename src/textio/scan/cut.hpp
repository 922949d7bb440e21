// The filter's one rule, the cut of a line: its first kDropped bytes are
// left out, and its text ends before its LF, or before the CR of a CR LF.
// A line may come in pieces across blocks, so the bytes still to leave out
// of the current line are carried from one block to the next (`wanted`).
//
// Written once here, beneath the loops that bake it in, and used wherever
// lines are cut a line at a time: by the filter for a stream that takes
// each line as a call of its own, and by the scan loops that go a line at
// a time (lines/); the wide ones end a block with it too (put_rest). The
// wide and compress loops make the same cut a window at a time, each place
// that counts on kDropped being two asserting it; their tests hold them to
// a byte-at-a-time model of it.
//
// The functions have internal linkage, as everything the paths' files
// include does: each path's file is built for its own instruction set, and
// a function compiled for a wider set must never stand in for a narrower
// one's at link time.
#pragma once

#include <cstddef>

#include "textio/scan/scan.hpp"

namespace zorezoru::textio::scan {

// Bytes left out at the start of every line.
inline constexpr std::size_t kDropped = 2;

namespace {  // NOLINT: internal linkage on purpose, see above

// How many bytes of the current line are still to leave out after a block
// that ends at `end`, where `kept` is its first byte to keep.
inline std::size_t wanted_after(const char* kept, const char* end) {
  return kept > end ? static_cast<std::size_t>(kept - end) : 0;
}

// The start of a line that goes on past the block's end, written at `out`,
// and nothing more of it is wanted; or, for a line whose first bytes run
// past the end, how many of them are still to leave out. Gives the end of
// what was written. copy(to, from, size) may write past to + size, where
// the output has room.
template <class Copy>
inline char* put_rest(const char* kept, const char* end, char* out, std::size_t& wanted,
                      Copy copy) {
  // (wanted_after, each branch knowing which way it goes.)
  if (end > kept) {
    const auto size = static_cast<std::size_t>(end - kept);
    copy(out, kept, size);
    wanted = 0;
    return out + size;
  }
  wanted = static_cast<std::size_t>(kept - end);
  return out;
}

// Cuts the lines of [begin, end), with `wanted` bytes of the current line
// still to leave out at begin (kDropped at the start of a line):
//   find_end(p, end)  the first line end in [p, end), or end: an LF, or,
//                     where the search finds both at once (kFindsMarks), an
//                     end mark, at which the block is taken to end;
//   line(kept, text_end)  a line that ends in the block: its text kept is
//                     [kept, text_end), none where text_end <= kept (a line
//                     of kDropped bytes or fewer); its CR LF is the
//                     caller's to add;
//   rest(kept, size)  the start of a line that goes on past the block's end.
// Each gives false to stop there. begin[-1] must be readable and not a CR
// of the first line. Gives where the block was taken to end (end, or an
// end mark), with `wanted` set for the next block; or null, stopped.
template <bool kFindsMarks, class FindEnd, class Line, class Rest>
inline const char* cut_lines(const char* begin, const char* end, std::size_t& wanted,
                             FindEnd find_end, Line line, Rest rest) {
  const char* kept = begin + wanted;  // the first byte of the line to keep
  for (const char* at = begin;;) {
    const char* lf = find_end(at, end);
    if (lf == end) break;
    if constexpr (kFindsMarks) {
      if (*lf != '\n') {
        end = lf;
        break;
      }
    }
    const char* text_end = lf - (lf[-1] == '\r' ? 1 : 0);
    if (!line(kept, text_end)) return nullptr;
    at = lf + 1;
    kept = at + kDropped;
  }
  wanted = wanted_after(kept, end);
  if (end > kept && !rest(kept, static_cast<std::size_t>(end - kept))) return nullptr;
  return end;
}

}  // namespace
}  // namespace zorezoru::textio::scan
