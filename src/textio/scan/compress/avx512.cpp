// The line loop on AVX-512 (F, BW, VBMI, VBMI2): no loop over lines at all.
// Each window of 64 bytes gets a mask of the bytes to keep, and one
// compress instruction gathers them to the output, so a window costs the
// same whether it holds one line or twenty. Built with those sets enabled
// for this file alone, and chosen only where the processor has them and the
// system saves their registers.
//
// The masks of a window at p, bit i for byte p[i]:
//   lfs        p[i] is an LF
//   ends       p[i] ends a line: an LF, or a CR with an LF at p[i + 1]
//   starts     p[i] is one of its line's first two bytes: p[i - 1] or
//              p[i - 2] is an LF (in a block's first window, the bytes
//              still wanted of the line before stand in for these)
//   keep       ~starts | ends: a line's first two bytes go unless they end
//              it (a line of "a" CR LF keeps its CR LF, one of "" LF its LF)
//   lone       lfs whose p[i - 1] is no CR: each goes out as CR LF
// Comparing at p - 2, p - 1 and p + 1 reads the neighbours of every byte
// from memory, so nothing has to be carried from one window to the next.
//
// A lone LF needs a byte more than it takes. Mostly it lends itself: the
// byte after it starts the next line and is left out, so the LF's place
// takes a CR and the next byte's place the LF; a lone LF last in the window
// lends the same way, its LF written after the window's bytes. Where the
// next byte is not left out (an empty line after the LF), each byte is
// paired with a CR and the pairs compressed, the CR kept only before lone
// LFs.
//
// Vectors stay in registers but where the compiler aligns the frame to 64
// bytes (the 32-bit builds, short of registers): the Windows compilers
// align no frame of their own accord beyond 16 bytes, and a vector
// spilled there could be moved by an instruction that requires more. The
// Windows image test checks it.
#include <cpuid.h>
#include <immintrin.h>

#include <type_traits>

#include "textio/scan/cut.hpp"
#include "textio/scan/bits.hpp"
#include "textio/scan/scan.hpp"

namespace zorezoru::textio::scan::compress::avx512 {

namespace {  // NOLINT: internal linkage, as for every path's loops


using Mask = std::uint64_t;

constexpr int kWidth = 64;

inline __m512i load(const char* p) { return _mm512_loadu_si512(p); }

inline Mask equal(__m512i bytes, char byte) {
  return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(byte));
}

struct Window {
  __m512i bytes;
  __mmask64 ends;
  __mmask64 keep;
  __mmask64 lone;
};

// The masks of the window at p, the last of a block or the one before an
// end mark: its first `size` bytes are the block's, the rest ignored. In a
// block's first window (kFirst), `wanted` says how many of its bytes are
// the current line's first ones. (put_common's loop does every other
// window.)
//
// (Written with the mask registers' own operations, and compares under a
// mask for the ANDs they can take, so that the masks stay in those
// registers.)
template <bool kFirst>
inline Window window_at(const char* p, std::size_t size, std::size_t wanted) {
  static_assert(kDropped == 2, "a line's starts: the byte after an LF, and the one after it");
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i cr = _mm512_set1_epi8('\r');
  const __mmask64 valid = below<Mask>(static_cast<std::ptrdiff_t>(size));
  const __m512i bytes = load(p);
  const __m512i before = load(p - 1);
  const __mmask64 lfs = _mm512_mask_cmpeq_epi8_mask(valid, bytes, lf);
  // (A CR last in the block is no CR LF's: the stream settles those.)
  const __mmask64 crs =
      _mm512_mask_cmpeq_epi8_mask(below<Mask>(static_cast<std::ptrdiff_t>(size) - 1), bytes, cr);
  const __mmask64 ends = _kor_mask64(lfs, _mm512_mask_cmpeq_epi8_mask(crs, load(p + 1), lf));
  const __mmask64 lone = _mm512_mask_cmpneq_epi8_mask(lfs, before, cr);
  __mmask64 not_starts;  // ~starts
  if constexpr (kFirst) {
    const Mask line_starts = lfs << 1 | (wanted == kDropped ? 1 : 0);
    not_starts = ~(line_starts | line_starts << 1 | (wanted != 0 ? 1 : 0));
  } else {
    not_starts = _mm512_mask_cmpneq_epi8_mask(_mm512_cmpneq_epi8_mask(before, lf), load(p - 2), lf);
  }
  __mmask64 keep = _kor_mask64(not_starts, ends);
  keep = _kand_mask64(keep, valid);
  return {bytes, ends, keep, lone};
}

// Writes the kept bytes in order, and gives their end. (The whole vector is
// stored: the output has room past its end.)
inline char* put(__m512i bytes, Mask keep, char* out) {
  _mm512_storeu_si512(out, _mm512_mask_compress_epi8(bytes, keep, bytes));
  return out + count(keep);
}

// For each pair of bytes 2j, 2j + 1 of one half of a window's pairs: lane
// 64 + j of the second operand, then lane j of the first.
struct Pairing {
  alignas(64) unsigned char low[64];
  alignas(64) unsigned char high[64];
};

constexpr Pairing make_pairing() {
  Pairing table{};
  for (int j = 0; j < 32; ++j) {
    table.low[2 * j] = static_cast<unsigned char>(64 + j);
    table.low[2 * j + 1] = static_cast<unsigned char>(j);
    table.high[2 * j] = static_cast<unsigned char>(96 + j);
    table.high[2 * j + 1] = static_cast<unsigned char>(32 + j);
  }
  return table;
}

constexpr Pairing kPairing = make_pairing();

// The least byte of text: an LF, a CR and an end mark are all below it.
struct alignas(64) Lanes {
  unsigned char byte[64];
};
constexpr Lanes lanes_of(unsigned char byte) {
  Lanes lanes{};
  for (unsigned char& lane : lanes.byte) lane = byte;
  return lanes;
}
constexpr Lanes kLowestText = lanes_of(0x1B);

// The kept bytes with a CR before each lone LF: every byte paired with a CR
// before it, kept where the byte is kept, the CR where the byte is a lone
// LF; 128 pairs' bytes in two halves.
inline char* put_with_crs(const Window& w, char* out) {
  const __m512i crs = _mm512_set1_epi8('\r');
  const __m512i keep = _mm512_movm_epi8(w.keep);
  const __m512i lone = _mm512_movm_epi8(w.lone);
  const auto half = [&](const unsigned char* order, char* to) {
    const __m512i index = _mm512_load_si512(order);
    const __m512i pairs = _mm512_permutex2var_epi8(w.bytes, index, crs);
    const Mask kept = _mm512_movepi8_mask(_mm512_permutex2var_epi8(keep, index, lone));
    return put(pairs, kept, to);
  };
  out = half(kPairing.low, out);
  out = half(kPairing.high, out);
  return out;
}

// The first `size` bytes at p, the last of the block or those before an end
// mark.
template <bool kFirst>
inline char* put_part(const char* p, std::size_t size, std::size_t wanted, char* out) {
  const Window w = window_at<kFirst>(p, size, wanted);
  return _ktestz_mask64_u8(w.lone, w.lone) ? put(w.bytes, w.keep, out) : put_with_crs(w, out);
}

// The first byte to keep of the line that goes on at `stop`, in a block
// that began with `wanted` bytes still to leave out, or a byte at or
// before `stop` where none is left out past it: only an LF among the last
// kDropped bytes puts it past the end.
inline const char* kept_at_end(const char* begin, const char* stop, std::size_t wanted) {
  static_assert(kDropped == 2, "the last two bytes are looked at");
  const auto size = static_cast<std::size_t>(stop - begin);
  if (size >= 1 && stop[-1] == '\n') return stop + kDropped;
  if (size >= 2) return stop[-2] == '\n' ? stop - 1 + kDropped : stop;
  return begin + wanted;
}

const char* avx512_find(const char* p, const char* end, char byte) {
  const __m512i needle = _mm512_set1_epi8(byte);
  for (; p < end; p += kWidth) {
    const Mask hits = _mm512_cmpeq_epi8_mask(load(p), needle);
    if (hits != 0) {
      const char* hit = p + __builtin_ctzll(hits);
      return hit < end ? hit : end;  // a hit in the slack is no hit
    }
  }
  return end;
}

// Copies from p, 512 bytes a step (then the step that ends the block, or
// 64 bytes a step) while no byte of them can be an LF, a CR or an end mark
// (all below 0x1B), and gives where it stopped.
// Inside a long line every byte is kept as it is: bytes copied before one
// of those are found are written again, the same, by the window that
// holds it.
inline const char* copy_clear(const char* p, const char* end, char*& out) {
  constexpr int kStep = 8 * kWidth;
  const __m512i lowest_text = _mm512_set1_epi8(0x1B);
  // The line keeps its place relative to the input: one index serves
  // loads and stores.
  const std::uintptr_t shift = reinterpret_cast<std::uintptr_t>(out) - reinterpret_cast<std::uintptr_t>(p);
  const auto to = [shift](const char* from) {
    return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(from) + shift);
  };
  // The last step that ends before `end` (as a number: it may lie before p).
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) - kStep;
  const auto clear_step = [&to, lowest_text](const char* at) {
    __m512i least = load(at);
    _mm512_storeu_si512(to(at), least);
    for (int i = kWidth; i < kStep; i += kWidth) {
      const __m512i bytes = load(at + i);
      _mm512_storeu_si512(to(at + i), bytes);
      least = _mm512_min_epu8(least, bytes);
    }
    return _mm512_cmplt_epu8_mask(least, lowest_text) == 0;
  };
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(p);
  for (;;) {
    if (reinterpret_cast<std::uintptr_t>(p) > last) {
      // Out of whole steps: one more that ends at the block's end, over
      // bytes copied already (written again, the same), where the line
      // went on that far before p.
      if (p < end && first <= last && clear_step(end - kStep)) {
        out = to(end);
        return end;
      }
      break;
    }
    if (!clear_step(p)) break;
    p += kStep;
  }
  // Then a window at a time, up to the block's last whole one.
  while (end - p >= kWidth) {
    const __m512i bytes = load(p);
    _mm512_storeu_si512(to(p), bytes);
    if (_mm512_cmplt_epu8_mask(bytes, lowest_text) != 0) break;
    p += kWidth;
  }
  out = to(p);
  return p;
}

// Where put_common stopped, if a window stopped it: the window's bytes and
// masks, and its end marks.
struct Stopped {
  Window window;
  __mmask64 marks;
};

// The whole windows from p up to `last`, while each is a common one: no
// end mark, each lone LF followed by a byte left out (so that it lends
// it, as the head of this file says), and not the start of a long line (a window of bytes all kept,
// followed by one with no byte below text); stops at the first that is
// not, with p at it and nothing of it written, and gives it. A line of one
// to two windows' length (a log's, a paragraph's) so stays in the loop; a
// longer one goes to copy_clear. With kFirst, p is the block's first
// window: its starts are its LFs' next two bytes and `first_starts`, the
// bytes still wanted of the line before (the bytes before the block are
// not its own), and it is peeled off the loop. These are nearly all
// windows of text, and the compiler keeps neither the masks in their
// registers nor the loads in the compares, so the loop is written out:
// window_at's masks, the loan, then put. The windows are
// counted by an index that rises to zero, their addresses made from it.
template <bool kFirst>
inline Stopped put_common(const char*& p, char*& out, std::uintptr_t last, __mmask64 first_starts) {
  static_assert(kDropped == 2, "keep: no LF one or two bytes before (the loads at -1 and -2)");
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i mark = _mm512_set1_epi8(kEndMark);
  const __m512i lf_to_cr = _mm512_set1_epi8('\r' - '\n');
  const std::uintptr_t base = last + 1;
  std::intptr_t i = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(p) - base);
  __m512i bytes, before, kept;
  __mmask64 lfs, crs, odd, lone, keep, after;
  std::uintptr_t n;
  // A mask's count of bytes added to `out`.
#if defined(__x86_64__)
#define ZOREZORU_COUNT(mask) "kmovq %[" mask "], %[n]\n\t" \
                             "popcnt %[n], %[n]\n\t" \
                             "add %[n], %[out]\n\t"
#else  // no 64-bit moves from a mask register: two halves
#define ZOREZORU_COUNT(mask) "kmovd %[" mask "], %[n]\n\t" \
                             "popcnt %[n], %[n]\n\t" \
                             "add %[n], %[out]\n\t" \
                             "kshiftrq $32, %[" mask "], %[" mask "]\n\t" \
                             "kmovd %[" mask "], %[n]\n\t" \
                             "popcnt %[n], %[n]\n\t" \
                             "add %[n], %[out]\n\t"
#endif
  // The kept bytes out, and on to the next window while there is one.
#define ZOREZORU_PUT_AND_NEXT "vpcompressb %[bytes], %[kept]%{%[keep]%}%{z%}\n\t" \
                              "vmovdqu64 %[kept], (%[out])\n\t" \
                              ZOREZORU_COUNT("keep") \
                              "add $64, %[i]\n\t" \
                              "js 1b\n\t" \
                              "jmp 9f\n"
  // A window whose lone LFs cannot all lend (an empty line after one) goes
  // the way of put_with_crs, where there are registers for it (x86-64);
  // else it stops the loop.
#if defined(__x86_64__)
  const __m512i pair_low = _mm512_load_si512(kPairing.low);
  const __m512i pair_high = _mm512_load_si512(kPairing.high);
  __m512i keep_lanes, lone_lanes, pairs, kept_pairs;
#define ZOREZORU_PAIR_HALF(order, from, keeps) \
  "vpermt2b %[cr], %[" order "], %[" from "]\n\t" \
  "vpermt2b %[lone_lanes], %[" order "], %[" keeps "]\n\t" \
  "vpmovb2m %[" keeps "], %[after]\n\t" \
  "vpcompressb %[" from "], %[kept]%{%[after]%}%{z%}\n\t" \
  "vmovdqu64 %[kept], (%[out])\n\t" \
  ZOREZORU_COUNT("after")
#define ZOREZORU_PUT_PAIRS "vpmovm2b %[keep], %[keep_lanes]\n\t" \
                           "vpmovm2b %[lone], %[lone_lanes]\n\t" \
                           "vmovdqa64 %[bytes], %[pairs]\n\t" \
                           "vmovdqa64 %[keep_lanes], %[kept_pairs]\n\t" \
                           ZOREZORU_PAIR_HALF("pair_low", "pairs", "kept_pairs") \
                           ZOREZORU_PAIR_HALF("pair_high", "bytes", "keep_lanes") \
                           "add $64, %[i]\n\t" \
                           "js 1b\n\t"
#define ZOREZORU_PAIR_OUTPUTS , [keep_lanes] "=&v"(keep_lanes), [lone_lanes] "=&v"(lone_lanes), \
                                [pairs] "=&v"(pairs), [kept_pairs] "=&v"(kept_pairs)
#define ZOREZORU_PAIR_INPUTS , [pair_low] "v"(pair_low), [pair_high] "v"(pair_high)
#else
#define ZOREZORU_PUT_PAIRS
#define ZOREZORU_PAIR_OUTPUTS
#define ZOREZORU_PAIR_INPUTS
#endif
  // The block's first window: window_at's masks, its starts made from its
  // LFs (as window_at<true> makes them), then on as any window.
#define ZOREZORU_FIRST_WINDOW "vmovdqu64 (%[base],%[i]), %[bytes]\n\t" \
                              "vmovdqu64 -1(%[base],%[i]), %[before]\n\t" \
                              "vpcmpeqb %[lf], %[bytes], %[lfs]\n\t" \
                              "vpcmpeqb %[mark], %[bytes], %[odd]\n\t" \
                              "vpcmpneqb %[cr], %[before], %[lone]%{%[lfs]%}\n\t" \
                              "vpcmpeqb %[cr], %[bytes], %[crs]\n\t" \
                              "vpcmpeqb 1(%[base],%[i]), %[lf], %[crs]%{%[crs]%}\n\t" \
                              "kshiftlq $1, %[lfs], %[keep]\n\t" \
                              "kshiftlq $2, %[lfs], %[after]\n\t" \
                              "korq %[after], %[keep], %[keep]\n\t" \
                              "korq %[first_starts], %[keep], %[keep]\n\t" \
                              "knotq %[keep], %[keep]\n\t" \
                              "korq %[crs], %[lfs], %[lfs]\n\t" \
                              "korq %[lfs], %[keep], %[keep]\n\t" \
                              "jmp 2f\n\t"
  // The bytes of the next window below text, into `after`: against a
  // register where there are enough of them (x86-64), else against memory.
#if defined(__x86_64__)
  const __m512i lowest = _mm512_load_si512(kLowestText.byte);
#define ZOREZORU_BELOW_TEXT_NEXT "vpcmpub $6, 64(%[base],%[i]), %[lowest], %[after]\n\t"
#define ZOREZORU_LOWEST_INPUT [lowest] "v"(lowest)
#else
#define ZOREZORU_BELOW_TEXT_NEXT "vmovdqu64 64(%[base],%[i]), %[kept]\n\t" \
                                 "vpcmpub $1, %[lowest], %[kept], %[after]\n\t"
#define ZOREZORU_LOWEST_INPUT [lowest] "m"(kLowestText)
#endif
  asm volatile(
      "test %[i], %[i]\n\t"
      "jns 9f\n\t"
      ".if %c[first]\n\t"
      ZOREZORU_FIRST_WINDOW
      ".endif\n\t"
      ".p2align 4\n"
      "1:\n\t"
      "vmovdqu64 (%[base],%[i]), %[bytes]\n\t"
      "vmovdqu64 -1(%[base],%[i]), %[before]\n\t"
      "vpcmpeqb %[lf], %[bytes], %[lfs]\n\t"
      "vpcmpeqb %[mark], %[bytes], %[odd]\n\t"
      // lone: LFs after no CR (mirrors window_at's lone)
      "vpcmpneqb %[cr], %[before], %[lone]%{%[lfs]%}\n\t"
      // ends: LFs, and CRs with an LF after them (mirrors window_at's ends)
      "vpcmpeqb %[cr], %[bytes], %[crs]\n\t"
      "vpcmpeqb 1(%[base],%[i]), %[lf], %[crs]%{%[crs]%}\n\t"
      "korq %[crs], %[lfs], %[lfs]\n\t"
      // keep: no LF one or two bytes before, or an end (mirrors window_at's
      // keep, past a block's first window)
      "vpcmpneqb %[lf], %[before], %[keep]\n\t"
      "vpcmpneqb -2(%[base],%[i]), %[lf], %[keep]%{%[keep]%}\n\t"
      "korq %[lfs], %[keep], %[keep]\n\t"
      "2:\n\t"
      "kortestq %[lone], %[odd]\n\t"
      "jnz 3f\n\t"
      "kortestq %[keep], %[keep]\n\t"
      "jc 4f\n\t"
      ZOREZORU_PUT_AND_NEXT
      // Every byte kept: the window goes out as it is, unless the next
      // window holds no byte below text (a long line's, likely: copy_clear
      // takes it, if this one has no line end either). (A block has slack
      // after it.)
      "4:\n\t"
      ZOREZORU_BELOW_TEXT_NEXT
      "kortestq %[after], %[after]\n\t"
      "jz 9f\n\t"
      "vmovdqu64 %[bytes], (%[out])\n\t"
      "add $64, %[out]\n\t"
      "add $64, %[i]\n\t"
      "js 1b\n\t"
      "jmp 9f\n"
      // Lone LFs, or an end mark
      "3:\n\t"
      "ktestq %[odd], %[odd]\n\t"
      "jnz 9f\n\t"
      // each lone LF's next byte in the window, and left out: the loan,
      // in this and the next two steps
      "knotq %[keep], %[after]\n\t"
      "kshiftrq $1, %[after], %[after]\n\t"
      "ktestq %[lone], %[after]\n\t"  // CF: no lone LF outside `after`
      "jnc 5f\n\t"
      // the LF's place takes a CR, the next one the LF (from `before`)
      "kshiftlq $1, %[lone], %[after]\n\t"
      "korq %[after], %[keep], %[keep]\n\t"
      "vpaddb %[lf_to_cr], %[bytes], %[bytes]%{%[lone]%}\n\t"
      "vmovdqu8 %[before], %[bytes]%{%[after]%}\n\t"
      ZOREZORU_PUT_AND_NEXT
      // A lone LF that cannot lend: if it is only the window's last byte,
      // it lends as the others, and its LF is written after them.
      "5:\n\t"
      "kandnq %[lone], %[after], %[after]\n\t"
      "kshiftlq $1, %[after], %[after]\n\t"
      "kortestq %[after], %[after]\n\t"
      "jnz 6f\n\t"
      "kshiftlq $1, %[lone], %[after]\n\t"
      "korq %[after], %[keep], %[keep]\n\t"
      "vpaddb %[lf_to_cr], %[bytes], %[bytes]%{%[lone]%}\n\t"
      "vmovdqu8 %[before], %[bytes]%{%[after]%}\n\t"
      "vpcompressb %[bytes], %[kept]%{%[keep]%}%{z%}\n\t"
      "vmovdqu64 %[kept], (%[out])\n\t"
      ZOREZORU_COUNT("keep")
      "movb $10, (%[out])\n\t"
      "add $1, %[out]\n\t"
      "add $64, %[i]\n\t"
      "js 1b\n\t"
      "jmp 9f\n"
      "6:\n\t"
      ZOREZORU_PUT_PAIRS
      "9:"
      : [i] "+r"(i), [out] "+r"(out), [n] "=&r"(n), [bytes] "=&v"(bytes),
        [before] "=&v"(before), [kept] "=&v"(kept), [lfs] "=&Yk"(lfs), [crs] "=&Yk"(crs),
        [odd] "=&k"(odd), [lone] "=&Yk"(lone), [keep] "=&Yk"(keep), [after] "=&Yk"(after)
        ZOREZORU_PAIR_OUTPUTS
      : [base] "r"(base), [lf] "v"(lf), [cr] "v"(cr), [mark] "v"(mark), [lf_to_cr] "v"(lf_to_cr),
        ZOREZORU_LOWEST_INPUT, [first] "i"(kFirst ? 1 : 0), [first_starts] "k"(first_starts)
        ZOREZORU_PAIR_INPUTS
      : "cc", "memory");
#undef ZOREZORU_FIRST_WINDOW
#undef ZOREZORU_LOWEST_INPUT
#undef ZOREZORU_BELOW_TEXT_NEXT
#undef ZOREZORU_PAIR_INPUTS
#undef ZOREZORU_PAIR_OUTPUTS
#undef ZOREZORU_PUT_PAIRS
#undef ZOREZORU_PAIR_HALF
#undef ZOREZORU_PUT_AND_NEXT
#undef ZOREZORU_COUNT
  p = reinterpret_cast<const char*>(base + static_cast<std::uintptr_t>(i));
  return {{bytes, lfs, keep, lone}, odd};  // (by then lfs holds the ends)
}

Trimmed avx512_trim(const char* begin, const char* end, char* out, std::size_t& wanted) {
  const char* p = begin;
  const char* stop = end;  // the end of what is read: `end`, or an end mark
  // The last whole window (as a number: it may lie before `begin`).
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) - kWidth;
  auto part = [&](auto first) {
    std::size_t size = static_cast<std::size_t>(end - p);
    if (size == 0) return;  // (a long line's copy may have reached the end)
    const Mask marks = equal(load(p), kEndMark) & below<Mask>(static_cast<std::ptrdiff_t>(size));
    if (marks != 0) {
      size = static_cast<std::size_t>(__builtin_ctzll(marks));
      stop = p + size;
    }
    out = put_part<decltype(first)::value>(p, size, wanted, out);
  };
  if (reinterpret_cast<std::uintptr_t>(p) > last) {
    part(std::true_type{});
  } else {
    // The first window's bytes still wanted of the line before: the first
    // `wanted` of them.
    Stopped at = put_common<true>(p, out, last, static_cast<__mmask64>((Mask{1} << wanted) - 1));
    for (;;) {
      if (reinterpret_cast<std::uintptr_t>(p) > last || !_ktestz_mask64_u8(at.marks, at.marks)) {
        break;
      }
      const Window& w = at.window;
      if (!_ktestz_mask64_u8(w.lone, w.lone)) {  // a lone LF that cannot lend
        out = put_with_crs(w, out);
      } else {  // every byte kept
        out = put(w.bytes, w.keep, out);
        if (_kortestz_mask64_u8(w.ends, w.ends)) p = copy_clear(p + kWidth, end, out) - kWidth;
      }
      p += kWidth;
      at = put_common<false>(p, out, last, 0);
    }
    if (p == begin) {
      part(std::true_type{});
    } else {
      part(std::false_type{});
    }
  }
  // The block ends as every path's does (wanted_after).
  wanted = wanted_after(kept_at_end(begin, stop, wanted), stop);
  return {out, stop};
}

}  // namespace

// AVX-512 F, BW, VBMI and VBMI2 (CPUID leaf 7), POPCNT, and the system
// saving the state they use: XCR0's SSE and YMM state (bits 1, 2), the mask
// registers and the upper halves of ZMM0-15 and ZMM16-31 (bits 5, 6, 7).
extern const Path kPath = {"avx512",
                    {avx512_find, avx512_trim},
                    {bit_OSXSAVE | bit_POPCNT, 0, bit_AVX512F | bit_AVX512BW,
                     bit_AVX512VBMI | bit_AVX512VBMI2, 0xE6, 0}};

}  // namespace zorezoru::textio::scan::compress::avx512
