// Text-mode standard streams, the same on every platform:
//  - input: CR LF reads as LF; a byte 0x1A ends input from a file or a pipe
//    (a console drops the rest of that block and goes on); the handle is read
//    in blocks of 4,096 bytes;
//  - output: every LF is written as CR LF; files and pipes receive 4,096-byte
//    pieces (and the rest at close or exit), a console each write call at its
//    end.
//
// Where each rule is kept. The streams read and write the handles in their
// blocks and pieces, and hold back a CR that ends a block until the next
// byte settles it. The rest of the translation happens where the bytes are
// looked at anyway, in the block loops (scan/): they read a CR before an
// LF as part of the line end, find the first 0x1A as they find line ends,
// and write each line end as CR LF, while they cut the lines. The streams
// then hear of the end mark (end_mark_met) and count what was written
// (advance).
//
// The input side hands out its blocks in place, and the output side lets the
// line loop write straight into its buffer: a byte is copied once, from the
// input block to the output buffer.
#pragma once

#include <cstddef>

#include "textio/os/os.hpp"
#include "textio/scan/scan.hpp"

namespace zorezoru::textio {

inline constexpr std::size_t kBlockSize = 4096;  // one read of the input handle
inline constexpr std::size_t kPieceSize = 4096;  // one write to a file or pipe

// Output gathers in a buffer of many pieces, so that a whole block's lines
// (at most twice the block, with the byte that settles a final CR) always
// fit after what waits there; what waits (less than a piece) is moved back
// to the front when the end nears, every thirty blocks or so: the fewer
// moves, the less work a block beyond its own lines.
inline constexpr std::size_t kStageSize = 32 * kPieceSize;
static_assert(kStageSize >= kPieceSize + 2 * (kBlockSize + 1), "a block's lines must fit");

struct Input {
  os::Handle handle;
  std::size_t filled;  // bytes in the block (a final CR settled)
  bool reads_over;     // 0x1A on a file or pipe, the end, or a failure was met
  bool at_end;         // end-of-file indicator
  bool failed;         // error indicator
  bool holding;        // a byte read past a final CR waits for the next block
  char held;
  bool closed;
  // A guard byte that is never a CR, then the block, one more byte for the
  // LF that settles a final CR, and room for the loops to read past the end.
  char buffer[1 + kBlockSize + 1 + scan::kSlack];
};

inline char* block(Input& in) { return in.buffer + 1; }

struct Output {
  os::Handle handle;
  std::size_t start;  // first byte of `stage` not yet passed on
  std::size_t used;   // end of the bytes in `stage`; never a piece past `start`
  bool collecting;    // a file or pipe in good order: writes gather in `stage`
  bool failed;        // error indicator
  bool broken_pipe;   // the failure was the reader leaving
  bool closed;
  char stage[kStageSize + scan::kSlack];
};

struct Streams {
  Input in;
  Output out;
  Output err;
};

// Binds the three streams to the process's standard handles.
void open(Streams& streams);

// Input bytes, in the input block: a guard or an input byte
// before `begin`; after `end` a byte that is no LF, so that a window may
// end at `end` and still look one byte past it (a CR last in a block is
// no CR LF's: the stream settles those), and scan::kSlack readable bytes.
struct Block {
  const char* begin;
  const char* end;
};

// The next block, read and its final CR settled, all of it the caller's
// until the next call. Empty at the end of the input (see Input::failed for why it
// ended). The block may hold end marks: its reader looks for the first one
// as it goes (the line loops do, in the compare that finds line ends),
// takes the block as ending there, and calls end_mark_met(). `loops` are
// the reader's: the search that settling a final CR needs is theirs.
Block take_block(Input& in, const scan::Loops& loops);

// The reader of the last block met an end mark at `mark`, and dropped it
// and the rest of the block.
void end_mark_met(Input& in, const char* mark);

// The rare ways of reserve() and advance(), out of line: the bytes that
// wait moved to the front of the stage, to make room for `size`; every
// full piece passed on.
void make_room(Output& out, std::size_t size);
void pass_on_pieces(Output& out);

// Room for `size` bytes (and scan::kSlack more) at the end of what a
// collecting stream holds, for the line loop to write into. (This and
// advance() are inline: each block pays for them.)
inline char* reserve(Output& out, std::size_t size) {
  if (kStageSize - out.used < size) make_room(out, size);
  return out.stage + out.used;
}

// Counts what was written into the room up to `end` as written, and passes
// every full piece on. False once the stream has failed.
inline bool advance(Output& out, const char* end) {
  out.used = static_cast<std::size_t>(end - out.stage);
  if (out.used - out.start >= kPieceSize) pass_on_pieces(out);
  return !out.failed;
}

// A line as one write call, which may take several of these: `data` (which
// holds no LF) is the start of the line, and the call goes on; a console
// gets each 4,096 bytes as they fill and the rest when the call ends.
// False once the stream has failed or is closed.
bool write_part(Output& out, const char* data, std::size_t size);

// The end of a line's write call: `data` (which holds no LF), then CR LF.
bool write_line(Output& out, const char* data, std::size_t size);

// One write call of text whose every LF goes out as CR LF.
bool write_text(Output& out, const char* text, std::size_t size);

template <std::size_t N>
bool write_text(Output& out, const char (&text)[N]) {
  return write_text(out, text, N - 1);
}

// Releases the input handle, unless an output stream shares it.
void close_input(Streams& streams);

// Writes out what standard output holds and releases its handle, unless the
// error stream shares that handle and still needs it.
void close_output(Streams& streams);

// At exit: writes out whatever any open stream still holds.
void finish(Streams& streams);

}  // namespace zorezoru::textio
