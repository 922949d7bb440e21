#include "filter.hpp"

#include "textio/scan/cut.hpp"

namespace zorezoru::filter {

namespace {

using textio::scan::cut_lines;
using textio::scan::kDropped;

// The lines of a block as one write call each, for a stream that does not
// collect its output: a console, which shows each line as it comes, or a
// missing handle. A line that goes on past the block stays one call: its
// start is written here and the call ends in a later block.
bool write_line_by_line(textio::Output& out, textio::Block block, std::size_t& wanted,
                        const textio::scan::Loops& loops) {
  return cut_lines<false>(
             block.begin, block.end, wanted,
             [&loops](const char* p, const char* end) { return loops.find(p, end, '\n'); },
             [&out](const char* kept, const char* text_end) {
               const auto size = text_end > kept ? static_cast<std::size_t>(text_end - kept) : 0;
               return textio::write_line(out, kept, size);
             },
             [&out](const char* kept, std::size_t size) {
               return textio::write_part(out, kept, size);
             }) != nullptr;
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
    textio::Block block = textio::take_block(streams.in, loops);
    if (block.begin == nullptr) break;
    const char* const end = block.end;
    if (out.collecting) {
      char* room = textio::reserve(out, 2 * static_cast<std::size_t>(end - block.begin));
      const textio::scan::Trimmed trimmed = loops.trim(block.begin, end, room, wanted);
      writing = textio::advance(out, trimmed.out);
      block.end = trimmed.end;
    } else {
      block.end = loops.find(block.begin, end, textio::scan::kEndMark);
      writing = write_line_by_line(out, block, wanted, loops);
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
