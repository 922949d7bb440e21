// zorezoru: drops the first two bytes of every line of standard input.
#include "cli.hpp"

namespace {

// Three streams with their blocks and pieces, for the life of the process.
zorezoru::textio::Streams streams;

}  // namespace

int main(int argc, char** argv) {
#if defined(ZOREZORU_FORCED_PATH)
  // A build for testing and timing one scan path, whatever the processor
  // would pick; status 77 where the processor cannot run it.
  namespace scan = zorezoru::textio::scan;
  const scan::Path* path = scan::find_path(ZOREZORU_FORCED_PATH);
  if (path == nullptr || !scan::available(*path)) return 77;
  scan::use(*path);
#endif
  zorezoru::textio::open(streams);
  const int status = zorezoru::cli::run(streams, argc, argv);
  zorezoru::textio::finish(streams);
  return status;
}
