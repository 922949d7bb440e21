// The loops of z/Architecture (s390x) on its storage-to-storage string
// instructions, which every z processor has: SEARCH STRING finds a byte in
// a range in one instruction, and MOVE (MVC) copies up to 256 bytes in
// one. The C library's memchr and memcpy use them too, but behind a call,
// a length test and a loop each per line; here each is written in line.
//
// The vector facility does not pay here: a 16-byte vector search costs a
// load, a compare and a branch for every 16 bytes, more than one SEARCH
// STRING costs for a whole line, and its masks then have to be walked.
#include <cstdint>

#include "textio/scan/lines/lines.hpp"

namespace zorezoru::textio::scan::lines::zstring {

namespace {  // NOLINT: internal linkage, as for every path's loops

// The first `byte` in [p, end), or end. SEARCH STRING takes the byte in
// register 0, the end in its first operand and the start in its second. It
// leaves the address of the byte found in the first (condition code 1), or
// both as they were where there is none (2). It may stop after a number of
// bytes the processor chooses (3), with the second operand moved on, so it
// is run again until it does not.
inline const char* find(const char* p, const char* end, char byte) {
  register std::uintptr_t searched asm("0") = static_cast<unsigned char>(byte);
  auto found = reinterpret_cast<std::uintptr_t>(end);
  auto from = reinterpret_cast<std::uintptr_t>(p);
  asm("0: srst %[found],%[from]\n\t"
      "jo 0b"
      : [found] "+a"(found), [from] "+a"(from)
      : "d"(searched), "m"(*p)  // the range is read; its start stands for it
      : "cc");
  return reinterpret_cast<const char*>(found);
}

// Copies size bytes, and up to one more, which the caller has room for and
// writes over next. MVC moves its length field plus one bytes; EXECUTE
// RELATIVE runs the MVC held out of line with the low byte of `size` ORed
// into that field (0), so the tail of 1 to 256 bytes takes no loop and no
// branch, whatever its length, even none.
inline void copy(char* to, const char* from, std::size_t size) {
  for (; size >= 256; size -= 256, to += 256, from += 256) {
    asm("mvc 0(256,%[to]),0(%[from])" : : [to] "a"(to), [from] "a"(from) : "memory");
  }
  asm(".pushsection .text.zorezoru_mvc,\"ax\",@progbits\n"
      "1: mvc 0(1,%[to]),0(%[from])\n\t"
      ".popsection\n\t"
      "exrl %[size],1b"
      :
      : [size] "a"(size), [to] "a"(to), [from] "a"(from)
      : "memory");
}

// The end mark first, in one search of the block: every line end found
// after it is an LF.
Trimmed trim(const char* begin, const char* end, char* out, std::size_t& wanted) {
  return trim_line_by_line<false>(
      begin, find(begin, end, kEndMark), out, wanted,
      [](const char* p, const char* to) { return find(p, to, '\n'); },
      [](char* to, const char* from, std::size_t size) { copy(to, from, size); });
}

}  // namespace

// SEARCH STRING and MVC are z/Architecture's base, EXRL z10's; Debian's
// baseline is z196: nothing to ask.
extern const Path kPath = {"zstring", {find, trim}, {}, nullptr};

}  // namespace zorezoru::textio::scan::lines::zstring
