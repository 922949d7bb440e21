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
// Every mask is stated once, in window_at, for the block's first window,
// the common ones and its last alike, in intrinsics alone.
//
// Vectors stay in registers but where the compiler aligns the frame to 64
// bytes (the 32-bit builds, short of registers): the Windows compilers
// align no frame of their own accord beyond 16 bytes, and a vector
// spilled there could be moved by an instruction that requires more. The
// Windows image test checks it.
#include <cpuid.h>
#include <immintrin.h>

#include "textio/scan/bits.hpp"
#include "textio/scan/cut.hpp"
#include "textio/scan/scan.hpp"

namespace zorezoru::textio::scan::compress::avx512 {

namespace {  // NOLINT: internal linkage, as for every path's loops

using Mask = std::uint64_t;

constexpr int kWidth = 64;
constexpr Mask kAll = ~Mask{0};

inline __m512i load(const char* p) { return _mm512_loadu_si512(p); }

// A window's bytes and its masks.
struct Window {
  __m512i bytes;
  __mmask64 ends;
  __mmask64 keep;
  __mmask64 lone;
  __mmask64 marks;  // end marks
};

// The masks of the window at p. In a block's first window (kFirst), its
// starts are made from its LFs and `first_starts`, the bytes still wanted
// of the line before (the bytes before the block are not its own); in any
// other, from the bytes one and two before. A window not wholly the
// block's (kPart) has its bytes where `valid` has a bit (the first `size`
// of the last one), and its CRs may end a line where `cr_valid` has one (a
// CR last in the block is no CR LF's: the stream settles those).
//
// (Written with the mask registers' own operations, and compares under a
// mask for the ANDs they can take, so that the masks stay in those
// registers; a compare's second operand may be its load.)
template <bool kFirst, bool kPart = false>
inline Window window_at(const char* p, Mask first_starts, Mask valid = kAll,
                        Mask cr_valid = kAll) {
  static_assert(kDropped == 2, "a line's starts: the byte after an LF, and the one after it");
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i mark = _mm512_set1_epi8(kEndMark);
  Window w;
  w.bytes = load(p);
  const __m512i before = load(p - 1);
  __mmask64 lfs, crs;
  if constexpr (kPart) {
    lfs = _mm512_mask_cmpeq_epi8_mask(valid, w.bytes, lf);
    w.marks = _mm512_mask_cmpeq_epi8_mask(valid, w.bytes, mark);
    crs = _mm512_mask_cmpeq_epi8_mask(cr_valid, w.bytes, cr);
  } else {
    lfs = _mm512_cmpeq_epi8_mask(w.bytes, lf);
    w.marks = _mm512_cmpeq_epi8_mask(w.bytes, mark);
    crs = _mm512_cmpeq_epi8_mask(w.bytes, cr);
  }
  w.ends = _kor_mask64(lfs, _mm512_mask_cmpeq_epi8_mask(crs, lf, load(p + 1)));
  w.lone = _mm512_mask_cmpneq_epi8_mask(lfs, cr, before);
  __mmask64 not_starts;  // ~starts
  if constexpr (kFirst) {
    not_starts = _knot_mask64(_kor_mask64(
        _kor_mask64(_kshiftli_mask64(lfs, 1), _kshiftli_mask64(lfs, 2)), first_starts));
  } else {
    not_starts = _mm512_mask_cmpneq_epi8_mask(_mm512_cmpneq_epi8_mask(lf, before), lf, load(p - 2));
  }
  w.keep = _kor_mask64(not_starts, w.ends);
  if constexpr (kPart) w.keep = _kand_mask64(w.keep, valid);
  return w;
}

// Writes the kept bytes in order, and gives their end. (The whole vector is
// stored: the output has room past its end.)
inline char* put(__m512i bytes, Mask keep, char* out) {
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, bytes));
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

// The kept bytes of a window with lone LFs. Mostly each lends: the byte
// after it starts the next line and is left out, so the LF's place takes a
// CR and the next byte's place the LF; a lone LF last in the window lends
// the same way, its LF written after the window's bytes. Where one cannot
// (an empty line after it), every byte goes paired with a CR.
inline char* put_lending(const Window& w, char* out) {
  constexpr Mask kLast = Mask{1} << (kWidth - 1);
  const Mask next_kept = _kshiftri_mask64(w.keep, 1);
  bool last_lf_after = false;
  if (!_ktestz_mask64_u8(w.lone, _kor_mask64(next_kept, kLast))) {
    if (!_ktestz_mask64_u8(w.lone, next_kept)) return put_with_crs(w, out);
    last_lf_after = true;
  }
  const Mask lent = _kshiftli_mask64(w.lone, 1);
  const __m512i bytes = _mm512_mask_mov_epi8(_mm512_mask_blend_epi8(w.lone, w.bytes, _mm512_set1_epi8('\r')), lent, _mm512_set1_epi8('\n'));
  const Mask kept = _kor_mask64(w.keep, lent);
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, bytes));
  // Each lone LF adds a byte, its CR: the one it lends was left out, or
  // its LF goes after the window's bytes, the last. The 32-bit program
  // counts from the window's masks as they came, which the compiler
  // already holds where it counts them: `kept` would go to memory and back
  // (three instructions more a window, 10% on logs with LF alone). The
  // 64-bit one counts `kept`, one count, not two (9% on text with LF
  // alone).
#if defined(__x86_64__)
  out += count(kept);
  if (last_lf_after) *out++ = '\n';
#else
  out += count(w.keep) + count(w.lone);
  if (last_lf_after) out[-1] = '\n';
#endif
  return out;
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

// The least byte of text: an LF, a CR and an end mark are all below it.
constexpr char kLowestText = 0x1B;

// Copies from p, 512 bytes a step (then the step that ends the block, or
// 64 bytes a step) while no byte of them can be an LF, a CR or an end mark,
// and gives where it stopped.
// Inside a long line every byte is kept as it is: bytes copied before one
// of those are found are written again, the same, by the window that
// holds it.
inline const char* copy_clear(const char* p, const char* end, char*& out) {
  constexpr int kStep = 8 * kWidth;
  const __m512i lowest_text = _mm512_set1_epi8(kLowestText);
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

Trimmed avx512_trim(const char* begin, const char* end, char* out, std::size_t& wanted) {
  const char* p = begin;
  const char* stop = end;  // the end of what is read: `end`, or an end mark
  // The last whole window (as a number: it may lie before `begin`).
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) - kWidth;
  // The block's first bytes still wanted of the line before.
  const Mask first_starts = below<Mask>(static_cast<std::ptrdiff_t>(wanted));
  if (reinterpret_cast<std::uintptr_t>(p) <= last) {
    // The whole windows, up to the first with an end mark. A window of
    // bytes all kept, no line end among them, followed by one with no
    // byte below text, starts a line too long for the windows (a line of
    // one to two windows' length, a log's or a paragraph's, stays here):
    // copy_clear takes it on.
    const __m512i lowest_text = _mm512_set1_epi8(kLowestText);
    const char* const last_window = end - kWidth;
    // Writes a window, unless it holds an end mark; says what follows it.
    enum class Next { kWindow, kEndMark, kLongLine };
    const auto put_window = [&](const Window& w) {
      if (_kortestz_mask64_u8(w.lone, w.marks) == 0) {
        if (!_kortestz_mask64_u8(w.marks, w.marks)) return Next::kEndMark;
        out = put_lending(w, out);
      } else if (!_kortestc_mask64_u8(w.keep, w.keep)) {
        out = put(w.bytes, w.keep, out);
      } else {
        _mm512_storeu_si512(out, w.bytes);
        out += kWidth;
        // (The next window may reach past `end`: a block has slack after it.)
        const __mmask64 next_below_text = _mm512_cmpgt_epu8_mask(lowest_text, load(p + kWidth));
        if (_kortestz_mask64_u8(next_below_text, w.ends)) return Next::kLongLine;
      }
      return Next::kWindow;
    };
    // (A long line is taken on outside the windows' loop, which then only
    // steps: with copy_clear inside it, the compiler made each window's
    // step in two registers, two instructions more a common window.)
    Next next = put_window(window_at<true>(p, first_starts));
    while (next != Next::kEndMark) {
      if (next == Next::kLongLine) p = copy_clear(p + kWidth, end, out) - kWidth;
      for (p += kWidth; p <= last_window; p += kWidth) {
        next = put_window(window_at<false>(p, 0));
        if (next != Next::kWindow) break;
      }
      if (p > last_window) break;
    }
  }
  // The last window, the bytes after the last whole one, or the window
  // with the end mark: those of the block, up to its first end mark.
  auto size = static_cast<std::size_t>(end - p);
  if (size != 0) {  // (a long line's copy may have reached the end)
    const Mask marks = _mm512_cmpeq_epi8_mask(load(p), _mm512_set1_epi8(kEndMark)) &
                       below<Mask>(static_cast<std::ptrdiff_t>(size));
    if (marks != 0) {
      size = static_cast<std::size_t>(__builtin_ctzll(marks));
      stop = p + size;
    }
    const Mask valid = below<Mask>(static_cast<std::ptrdiff_t>(size));
    const Mask cr_valid = below<Mask>(static_cast<std::ptrdiff_t>(size) - 1);
    const Window w = p == begin ? window_at<true, true>(p, first_starts, valid, cr_valid)
                                : window_at<false, true>(p, 0, valid, cr_valid);
    out = w.lone == 0 ? put(w.bytes, w.keep, out) : put_with_crs(w, out);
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
                     bit_AVX512VBMI | bit_AVX512VBMI2, 0xE6, 0},
                    nullptr};

}  // namespace zorezoru::textio::scan::compress::avx512
