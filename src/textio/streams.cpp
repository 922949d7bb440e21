#include "textio/streams.hpp"

#include <cstring>

namespace zorezoru::textio {

namespace {

using scan::kEndMark;

// The state is set field by field: assigning a whole Output{} would build
// and copy a zeroed stage (kStageSize bytes), a good part of a short run's
// start-up.
// What the buffers hold before they are written is never read.
void bind(Output& out, os::Standard which) {
  out.handle = os::standard_handle(which);
  out.start = out.used = 0;
  out.collecting = out.handle.kind == os::Kind::disk || out.handle.kind == os::Kind::pipe;
  out.failed = out.broken_pipe = out.closed = false;
}

// Settles a CR that is the last byte of a block by the byte after it.
// (Out of line: the byte it reads into keeps a stack guard, which the
// reading of every block need not pay for.)
[[gnu::noinline]] void settle_final_cr(Input& in) {
  char next = 0;
  const os::Transfer peek = os::read(in.handle, &next, 1);
  if (peek.result == os::Result::ok) {
    if (next == '\n') {
      block(in)[in.filled++] = '\n';  // CR LF, as if the block had held both
    } else if (!(in.handle.kind == os::Kind::disk && os::seek_back_one(in.handle))) {
      in.holding = true;  // pipe or console: no way back, keep it aside
      in.held = next;
    }
    return;
  }
  // No next byte: the CR stays as it is, and the input is over.
  in.reads_over = true;
  in.failed = peek.result == os::Result::failed;
}

// Counts a block that yields no bytes: the end of the input.
bool end_of_input(Input& in) {
  in.at_end = true;
  in.filled = 0;
  return false;
}

// Passes the first `size` waiting bytes on. After a failure nothing that
// waits is passed on, then or later: a later piece must not land after a
// lost one.
void pass_on(Output& out, std::size_t size) {
  const os::Result result = os::write(out.handle, out.stage + out.start, size);
  out.start += size;
  if (result != os::Result::ok) {
    out.failed = true;
    out.collecting = false;
    out.broken_pipe = result == os::Result::broken_pipe;
    out.start = out.used;
  }
  if (out.start == out.used) out.start = out.used = 0;
}

void pass_on_all(Output& out) {
  if (out.used > out.start) pass_on(out, out.used - out.start);
}

}  // namespace

void pass_on_pieces(Output& out) {
  while (out.used - out.start >= kPieceSize) pass_on(out, kPieceSize);
}

// Makes room for `size` bytes after the waiting ones, which are fewer than
// a piece, by moving them to the front when the end is near.
//
// The move is a loop of 64-byte copies: the waiting bytes then lie more
// than a piece past the front, so the two places never meet, and reading
// up to 63 bytes past them stays in the stage's slack. (The C library may
// do it in one string instruction that steps a byte at a time, a step a
// counted instruction: here a few per 64 bytes.)
void make_room(Output& out, std::size_t size) {
  if (kStageSize - out.used >= size) return;
  const std::size_t waiting = out.used - out.start;
  static_assert(kStageSize - 2 * (kBlockSize + 1) - kPieceSize >= kPieceSize + 64,
                "the waiting bytes must lie clear of the front");
  for (std::size_t done = 0; done < waiting; done += 64) {
    __builtin_memcpy(out.stage + done, out.stage + out.start + done, 64);
    asm("" : "+r"(done));  // a loop of copies, not one call of the library's
  }
  out.start = 0;
  out.used = waiting;
}

namespace {

// Adds bytes, passing each full piece on.
void append(Output& out, const char* data, std::size_t size) {
  while (size > 0 && !out.failed) {
    const std::size_t room = kPieceSize - (out.used - out.start);
    const std::size_t n = size < room ? size : room;
    make_room(out, n);
    std::memcpy(out.stage + out.used, data, n);
    out.used += n;
    data += n;
    size -= n;
    pass_on_pieces(out);
  }
}

bool writable(const Output& out) { return !out.closed && !out.failed; }

// The end of a write call: a console gets at once what the call wrote.
bool end_call(Output& out) {
  if (out.handle.kind == os::Kind::character) pass_on_all(out);
  return !out.failed;
}

}  // namespace

void open(Streams& streams) {
  Input& in = streams.in;
  in.handle = os::standard_handle(os::Standard::input);
  in.filled = 0;
  in.reads_over = in.at_end = in.failed = in.holding = in.closed = false;
  in.held = 0;
  in.buffer[0] = '\0';  // the guard before the block: never a CR
  bind(streams.out, os::Standard::output);
  bind(streams.err, os::Standard::error);
}

namespace {

// Reads the next block and settles a final CR; false at the end of the input.
bool fill(Input& in, const scan::Loops& loops) {
  if (in.closed || in.at_end || in.reads_over || in.handle.kind == os::Kind::missing) {
    return end_of_input(in);
  }
  std::size_t count = 0;
  if (in.holding) {
    block(in)[count++] = in.held;
    in.holding = false;
  }
  const os::Transfer got = os::read(in.handle, block(in) + count, kBlockSize - count);
  count += got.count;
  if (got.result != os::Result::ok) {
    in.reads_over = true;
    in.failed = got.result == os::Result::failed;
  }

  if (count == 0) return end_of_input(in);
  in.filled = count;
  // End marks are left to the reader of the block (see end_mark_met), but
  // for one case: a final CR is settled by reading on, which must not
  // happen past an end mark.
  if (!in.reads_over && block(in)[count - 1] == '\r') {
    const char* mark = loops.find(block(in), block(in) + count, kEndMark);
    if (mark < block(in) + count) {
      end_mark_met(in, mark);
      if (mark == block(in)) return end_of_input(in);
      in.filled = static_cast<std::size_t>(mark - block(in));
    } else {
      settle_final_cr(in);
    }
  }
  return true;
}

}  // namespace

void end_mark_met(Input& in, const char* mark) {
  if (mark == block(in)) {
    in.at_end = true;  // the block yields nothing: the end of the file
  } else if (in.handle.kind != os::Kind::character) {
    in.reads_over = true;  // a console is read on after the rest of its block
  }
}

Block take_block(Input& in, const scan::Loops& loops) {
  if (!fill(in, loops)) return {nullptr, nullptr};
  block(in)[in.filled] = '\0';  // no LF after the block
  return {block(in), block(in) + in.filled};
}

bool write_part(Output& out, const char* data, std::size_t size) {
  if (!writable(out)) return false;
  if (out.handle.kind == os::Kind::missing) return true;  // written into nothing
  append(out, data, size);
  return !out.failed;
}

bool write_line(Output& out, const char* data, std::size_t size) {
  return write_part(out, data, size) && write_part(out, "\r\n", 2) && end_call(out);
}

bool write_text(Output& out, const char* text, std::size_t size) {
  if (!writable(out)) return false;
  if (out.handle.kind == os::Kind::missing) return true;
  const char* end = text + size;
  while (text < end && !out.failed) {
    const char* lf = static_cast<const char*>(std::memchr(text, '\n', end - text));
    const char* stop = lf != nullptr ? lf : end;
    append(out, text, static_cast<std::size_t>(stop - text));
    if (lf != nullptr) append(out, "\r\n", 2);
    text = lf != nullptr ? lf + 1 : end;
  }
  return end_call(out);
}

void close_input(Streams& streams) {
  Input& in = streams.in;
  if (in.closed) return;
  // One handle may serve more than one stream (a console opened for both
  // reading and writing); it stays for the streams that still write to it.
  if (in.handle.kind != os::Kind::missing && !os::same_handle(in.handle, streams.out.handle) &&
      !os::same_handle(in.handle, streams.err.handle)) {
    os::close(in.handle);
  }
  in.closed = true;
}

void close_output(Streams& streams) {
  Output& out = streams.out;
  if (out.closed) return;
  if (!out.failed) pass_on_all(out);
  out.start = out.used = 0;
  out.collecting = false;
  if (out.handle.kind != os::Kind::missing && !os::same_handle(out.handle, streams.err.handle)) {
    os::close(out.handle);
  }
  out.closed = true;
}

void finish(Streams& streams) {
  if (writable(streams.out)) pass_on_all(streams.out);
  if (writable(streams.err)) pass_on_all(streams.err);
}

}  // namespace zorezoru::textio
