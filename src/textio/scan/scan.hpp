// The byte loops over one input block: finding the 0x1A end mark, and
// trimming the block's lines into the output (the text-mode reading of CR
// LF and of the end mark, and the filter's cut of each line, in one pass).
// These are where the tool spends its time, so they come once per
// instruction set, each a path of its own file with one meaning, and one
// path is chosen for the whole run (choose.cpp) from the table of the
// paths this build has (cmake/scan-paths.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorezoru::textio::scan {

// Bytes that a loop may load past the end of its input, and store past the
// end of what it writes. Buffers handed to these loops must have them; what
// they hold is ignored, and what is stored there is never counted as output.
// (The line loop loads 64 bytes from a line's first kept byte, which may
// lie one past the end.)
inline constexpr std::size_t kSlack = 128;

// The byte that ends input from a file or a pipe.
inline constexpr char kEndMark = 0x1A;

// Where trimming a block stopped: the end of what was written, and the end
// of what was read (the block's end, or its first end mark).
struct Trimmed {
  char* out;
  const char* end;
};

struct Loops {
  // The first `byte` in [p, end), or end.
  const char* (*find)(const char* p, const char* end, char byte);

  // Writes the lines of [begin, end) at `out`, up to the first end mark if
  // there is one, as if the block ended there: each line that ends (at an
  // LF, after a CR if there is one) as its text less its first bytes, then
  // CR LF; then the start of a line that goes on, less its first bytes.
  // `wanted` is how many bytes of the current line are still to be left
  // out (kDropped, cut.hpp, at the start of a line); it is updated for the
  // next block. What is written is at most 2 * (end - begin) bytes.
  // begin[-1] must be readable and, if the first line ends in the block,
  // not a CR of that line; *end must be no LF (a CR last in the block is
  // no CR LF's: the reader settles those).
  Trimmed (*trim)(const char* begin, const char* end, char* out, std::size_t& wanted);
};

// What a processor and its system report of what they can run, in the
// words the paths say what they need in; a field that does not apply to a
// processor is zero there.
struct Features {
  std::uint32_t cpuid1_ecx;  // x86: CPUID leaf 1
  std::uint32_t cpuid1_edx;
  std::uint32_t cpuid7_ebx;  // x86: CPUID leaf 7, subleaf 0
  std::uint32_t cpuid7_ecx;
  std::uint64_t xcr0;        // x86: the register state the system saves
  std::uint64_t hwcap;       // the kernel's AT_HWCAP (32-bit ARM, RISC-V)
};

// A path: its name (for tests and timing), its loops, what a processor
// must report for it to run them, and, for tests, its own count of a
// mask's bits. That count decides only when the dense way is taken, so a
// wrong one leaves every output right and only costs time: the tests hold
// it against a plain count. Null where a path counts no masks of its own.
struct Path {
  const char* name;
  Loops loops;
  Features needs;
  int (*count)(std::uintptr_t mask);
};

// Whether a processor that reports `has` can run a path that needs `needs`:
// every bit needed is there.
bool satisfies(const Features& has, const Features& needs);

// What this processor reports, read once.
const Features& this_processor();

// The paths this build has, narrowest first.
struct PathList {
  const Path* const* begin_;
  const Path* const* end_;
  const Path* const* begin() const { return begin_; }
  const Path* const* end() const { return end_; }
};
PathList paths();

// The path of that name that this build has, or null.
const Path* find_path(const char* name);

// Whether this processor can run the path.
bool available(const Path& path);

// The widest path of this build that a processor reporting `has` can run:
// the last such in the table's order (the plain loops need nothing).
const Path& widest(const Features& has);

// The loops of the run: those of the widest path available, found once,
// unless use() has named a path.
const Loops& chosen();

// The path that chosen() gives.
const Path& chosen_path();

// Names the path of the run, for tests and for timing each path.
void use(const Path& path);

}  // namespace zorezoru::textio::scan
