// The portable loops: the C library's memchr, which is already wide where
// the C library is (glibc on every processor), and memcpy per line.
#include <cstring>

#include "textio/scan/lines/lines.hpp"

namespace zorezoru::textio::scan::lines::plain {

namespace {

const char* find(const char* p, const char* end, char byte) {
  const void* hit = std::memchr(p, byte, static_cast<std::size_t>(end - p));
  return hit != nullptr ? static_cast<const char*>(hit) : end;
}

// The end mark first, in one search of the block: every line end found
// after it is an LF.
Trimmed trim(const char* begin, const char* end, char* out, std::size_t& wanted) {
  return trim_line_by_line<false>(
      begin, find(begin, end, kEndMark), out, wanted,
      [](const char* p, const char* to) { return find(p, to, '\n'); },
      [](char* to, const char* from, std::size_t size) { std::memcpy(to, from, size); });
}

}  // namespace

// Every processor runs it.
extern const Path kPath = {"plain", {find, trim}, {}, nullptr};

}  // namespace zorezoru::textio::scan::lines::plain
