#include "filter.hpp"

namespace zorezoru::filter {

namespace {

using textio::scan::kDropped;

// The lines of a block as one write call each, for a stream that does not
// collect its output: a console, which shows each line as it comes, or a
// missing handle. A line that goes on past the block stays one call: its
// start is written here and the call ends in a later block. The same cut
// as the block loops make.
bool trim_line_by_line(textio::Output& out, textio::Block block, std::size_t& wanted,
                       const textio::scan::Loops& loops) {
  const char* line = block.begin;
  const char* kept = line + wanted;
  for (;;) {
    const char* lf = loops.find(line, block.end, '\n');
    if (lf == block.end) break;
    const char* text_end = lf - (lf[-1] == '\r' ? 1 : 0);
    const std::size_t size = text_end > kept ? static_cast<std::size_t>(text_end - kept) : 0;
    if (!textio::write_line(out, kept, size)) return false;
    line = lf + 1;
    kept = line + kDropped;
  }
  if (block.end > kept) {
    wanted = 0;
    return textio::write_part(out, kept, static_cast<std::size_t>(block.end - kept));
  }
  wanted = static_cast<std::size_t>(kept - block.end);
  return true;
}

Outcome outcome_of(const textio::Streams& streams) {
  if (streams.in.failed) return Outcome::read_failed;
  if (streams.out.broken_pipe) return Outcome::reader_left;
  if (streams.out.failed) return Outcome::write_failed;
  return Outcome::done;
}

}  // namespace

Outcome run(textio::Streams& streams) {
  const textio::scan::Loops& loops = textio::scan::chosen();
  textio::Output& out = streams.out;
  // Bytes still to leave out at the start of the current line, which may
  // come in pieces across blocks.
  std::size_t wanted = kDropped;
  bool line_open = false;  // some of the current line has been read
  bool writing = true;
  while (writing) {
    textio::Block block = textio::take_block(streams.in);
    if (block.begin == nullptr) break;
    const char* const end = block.end;
    if (out.collecting) {
      char* room = textio::reserve(out, 2 * static_cast<std::size_t>(end - block.begin));
      const textio::scan::Trimmed trimmed = loops.trim(block.begin, end, room, wanted);
      writing = textio::advance(out, trimmed.out);
      block.end = trimmed.end;
    } else {
      block.end = loops.find(block.begin, end, textio::scan::kEndMark);
      writing = trim_line_by_line(out, block, wanted, loops);
    }
    if (block.end < end) textio::end_mark_met(streams.in, block.end);
    if (block.end > block.begin) line_open = block.end[-1] != '\n';
  }
  // A last line without a line feed still gets one.
  if (writing && line_open) textio::write_line(out, nullptr, 0);

  textio::close_input(streams);
  textio::close_output(streams);
  return outcome_of(streams);
}

}  // namespace zorezoru::filter
