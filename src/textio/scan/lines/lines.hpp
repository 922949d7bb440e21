// The whole line loop of the paths that go a line at a time (plain, words
// and the others whose search and copy are their own), written once over a
// path's own search and copy, with the filter's cut of a line (cut.hpp).
//
// Everything here has internal linkage, as in cut.hpp: each path's file is
// built for its own instruction set, and a function compiled for a wider
// set must never stand in for a narrower one's at link time.
#pragma once

#include <cstddef>

#include "textio/scan/cut.hpp"
#include "textio/scan/scan.hpp"

namespace zorezoru::textio::scan::lines {
namespace {  // NOLINT: internal linkage on purpose, see above

// Trims [begin, end) a line at a time, as Loops::trim says: find_end and
// kFindsMarks as for cut_lines (cut.hpp), copy as for put_rest. Both are best
// lambdas, whose type names the function: a function's address, kept in
// the line's callback, may not be followed and inlined there.
template <bool kFindsMarks, class FindEnd, class Copy>
inline Trimmed trim_line_by_line(const char* begin, const char* end, char* out,
                                 std::size_t& wanted, FindEnd find_end, Copy copy) {
  const char* read_end = cut_lines<kFindsMarks>(
      begin, end, wanted, find_end,
      [&out, copy](const char* kept, const char* text_end) {
        if (text_end > kept) {
          const auto size = static_cast<std::size_t>(text_end - kept);
          copy(out, kept, size);
          out += size;
        }
        out[0] = '\r';
        out[1] = '\n';
        out += 2;
        return true;
      },
      [&out, copy](const char* kept, std::size_t size) {
        copy(out, kept, size);
        out += size;
        return true;
      });
  return {out, read_end};
}

}  // namespace
}  // namespace zorezoru::textio::scan::lines
