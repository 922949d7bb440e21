// The loops of RISC-V's vector extension, a line at a time: a search for
// the line's LF (or an end mark) and its copy, each as many bytes a step as
// the processor's vectors hold, eight registers grouped into one (LMUL 8:
// 128 bytes where a register is 128 bits). Byte loads and stores have no
// alignment to keep, where the word loops must keep one.
//
// The compiler has no intrinsics for the extension, so the loops are
// written in assembly, in this file only: `.option arch, +v` lets the
// assembler take them in a program built for the baseline, and the chooser
// takes this path only where the kernel reports V (it then also saves the
// vector registers). The compiler itself uses no vector register, so no
// value lives in one from one statement to the next.
#include "textio/scan/lines/lines.hpp"

namespace zorezoru::textio::scan::lines::rvv {

namespace {  // NOLINT: internal linkage, as for every path's loops

// Each step sets the vector length to what is left, at most a register
// group, so the last step reads nothing past `end`. vfirst.m gives the index
// of the first set bit of a mask, or -1.
#define ZOREZORU_RVV_SEARCH(compare)                                   \
  ".option push\n\t"                                                   \
  ".option arch, +v\n"                                                 \
  "1:\n\t"                                                             \
  "beqz %[left], 2f\n\t"                                               \
  "vsetvli %[step], %[left], e8, m8, ta, ma\n\t"                       \
  "vle8.v v8, (%[p])\n\t" compare "vfirst.m %[index], v0\n\t"         \
  "bgez %[index], 3f\n\t"                                              \
  "add %[p], %[p], %[step]\n\t"                                        \
  "sub %[left], %[left], %[step]\n\t"                                  \
  "j 1b\n"                                                             \
  "2:\n\t"                                                             \
  "li %[index], 0\n"                                                   \
  "3:\n\t"                                                             \
  ".option pop"

// The first `byte` in [p, end), or end.
const char* find(const char* p, const char* end, char byte) {
  auto left = static_cast<std::size_t>(end - p);
  std::size_t step;
  long index;  // NOLINT(google-runtime-int): the register's width
  asm(ZOREZORU_RVV_SEARCH("vmseq.vx v0, v8, %[byte]\n\t")
      : [p] "+r"(p), [left] "+r"(left), [step] "=&r"(step), [index] "=&r"(index)
      : [byte] "r"(static_cast<unsigned char>(byte)), "m"(*p)  // (its start stands for the range)
      : "memory");
  return p + index;
}

// The first LF or end mark in [p, end), or end: each byte with 0x10 ORed in
// against 0x1A (the two differ only in bit 4, and no other byte becomes
// 0x1A).
inline const char* find_end(const char* p, const char* end) {
  auto left = static_cast<std::size_t>(end - p);
  std::size_t step;
  long index;  // NOLINT(google-runtime-int)
  asm(ZOREZORU_RVV_SEARCH("vor.vx v8, v8, %[bit4]\n\t"
                          "vmseq.vx v0, v8, %[mark]\n\t")
      : [p] "+r"(p), [left] "+r"(left), [step] "=&r"(step), [index] "=&r"(index)
      : [bit4] "r"(0x10), [mark] "r"(kEndMark), "m"(*p)
      : "memory");
  return p + index;
}

#undef ZOREZORU_RVV_SEARCH

// Copies size bytes, a register group a step. (Volatile: what it is for is
// what it stores, not its outputs, which are spent pointers.)
inline void copy(char* to, const char* from, std::size_t size) {
  std::size_t step;
  asm volatile(".option push\n\t"
      ".option arch, +v\n"
      "1:\n\t"
      "vsetvli %[step], %[size], e8, m8, ta, ma\n\t"
      "vle8.v v8, (%[from])\n\t"
      "vse8.v v8, (%[to])\n\t"
      "add %[from], %[from], %[step]\n\t"
      "add %[to], %[to], %[step]\n\t"
      "sub %[size], %[size], %[step]\n\t"
      "bnez %[size], 1b\n\t"
      ".option pop"
      : [to] "+r"(to), [from] "+r"(from), [size] "+r"(size), [step] "=&r"(step)
      :
      : "memory");
}

// LFs and end marks in one search; the block ends at the first mark.
Trimmed trim(const char* begin, const char* end, char* out, std::size_t& wanted) {
  return trim_line_by_line<true>(
      begin, end, out, wanted, [](const char* p, const char* to) { return find_end(p, to); },
      [](char* to, const char* from, std::size_t size) { copy(to, from, size); });
}

}  // namespace

// The kernel's AT_HWCAP has bit n for the letter 'A' + n, and sets V only
// where it saves the vector registers of every thread.
constexpr std::uint64_t kHwcapV = 1ull << ('V' - 'A');
extern const Path kPath = {"rvv", {find, trim}, {0, 0, 0, 0, 0, kHwcapV}, nullptr};

}  // namespace zorezoru::textio::scan::lines::rvv
