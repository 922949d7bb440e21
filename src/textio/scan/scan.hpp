// The byte loops over one input block: finding the 0x1A end mark, and
// trimming the block's lines into the output. These are where the tool
// spends its time, so each comes once per instruction set (plain C++ with
// the C library's memchr, machine words, SSE2, AVX2, AVX-512, NEON, VSX,
// z/Architecture's string instructions, RISC-V vectors), all with one meaning, and one of them is chosen for the whole run (choose.cpp).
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

// Bytes left out at the start of every line.
inline constexpr std::size_t kDropped = 2;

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
  // out (kDropped at the start of a line); it is updated for the next
  // block. What is written is at most 2 * (end - begin) bytes. begin[-1]
  // must be readable and, if the first line ends in the block, not a CR of
  // that line.
  Trimmed (*trim)(const char* begin, const char* end, char* out, std::size_t& wanted);
};

// From the narrowest to the widest of each processor family.
enum class Path : std::uint8_t { plain, words, sse2, avx2, avx512, neon, vsx, zstring, rvv };

inline constexpr Path kPaths[] = {Path::plain, Path::words, Path::sse2, Path::avx2, Path::avx512,
                                  Path::neon,  Path::vsx,   Path::zstring, Path::rvv};

const char* name(Path path);

// Whether this build has the path and this processor can run it.
bool available(Path path);

// What a 32-bit ARM kernel reports of NEON in its hardware capabilities
// (getauxval(AT_HWCAP)), which the chooser reads there.
bool neon_in_hwcap(unsigned long hwcap);

// What a RISC-V kernel reports of the vector extension (getauxval(AT_HWCAP),
// a bit for each single-letter extension), which the chooser reads there.
bool rvv_in_hwcap(unsigned long hwcap);

// What an x86 processor and its system report of the AVX-512 that path
// uses: CPUID leaf 7's EBX and ECX, and XCR0 (zero where the system does
// not enable XGETBV), which must show the system saving the mask and ZMM
// registers.
bool avx512_in_cpuid(std::uint32_t leaf7_ebx, std::uint32_t leaf7_ecx, std::uint64_t xcr0);

// The loops of a path that is available.
const Loops& loops(Path path);

// The loops of the run: the widest path available, found once, unless
// use() has named one.
const Loops& chosen();

// Names the path of the run, for tests and for timing each path.
void use(Path path);

namespace plain {
extern const Loops kLoops;
}
namespace words {
extern const Loops kLoops;
}
namespace sse2 {
extern const Loops kLoops;
}
namespace avx2 {
extern const Loops kLoops;
}
namespace avx512 {
extern const Loops kLoops;
}
namespace neon {
extern const Loops kLoops;
}
namespace vsx {
extern const Loops kLoops;
}
namespace zstring {
extern const Loops kLoops;
}
namespace rvv {
extern const Loops kLoops;
}

}  // namespace zorezoru::textio::scan
