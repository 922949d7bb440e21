// The portable loops: the C library's memchr, which is already wide where
// the C library is (glibc on every processor), and memcpy per line.
#include <cstring>

#include "textio/scan/scan.hpp"

namespace zorezoru::textio::scan::plain {

namespace {

const char* find(const char* p, const char* end, char byte) {
  const void* hit = std::memchr(p, byte, static_cast<std::size_t>(end - p));
  return hit != nullptr ? static_cast<const char*>(hit) : end;
}

Trimmed trim(const char* begin, const char* end, char* out, std::size_t& wanted) {
  end = find(begin, end, kEndMark);
  const char* line = begin;
  const char* kept = begin + wanted;  // the first byte of the line to keep
  for (;;) {
    const char* lf = find(line, end, '\n');
    if (lf == end) break;
    const char* text_end = lf - (lf[-1] == '\r' ? 1 : 0);
    if (text_end > kept) {
      const std::size_t size = static_cast<std::size_t>(text_end - kept);
      std::memcpy(out, kept, size);
      out += size;
    }
    out[0] = '\r';
    out[1] = '\n';
    out += 2;
    line = lf + 1;
    kept = line + kDropped;
  }
  if (end > kept) {
    const std::size_t size = static_cast<std::size_t>(end - kept);
    std::memcpy(out, kept, size);
    out += size;
    wanted = 0;
  } else {
    wanted = static_cast<std::size_t>(kept - end);
  }
  return {out, end};
}

}  // namespace

const Loops kLoops = {find, trim};

}  // namespace zorezoru::textio::scan::plain
