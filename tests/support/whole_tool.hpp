// Runs the whole tool in this process, as main() does, on whatever OS layer
// the test has put in place; gives its exit status.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "cli.hpp"

namespace zorezoru::testing {

inline int run_whole_tool(std::initializer_list<const char*> arguments) {
  std::vector<const char*> argv{"zorezoru"};
  argv.insert(argv.end(), arguments);
  auto streams = std::make_unique<textio::Streams>();
  textio::open(*streams);
  const int status = cli::run(*streams, static_cast<int>(argv.size()), argv.data());
  textio::finish(*streams);
  return status;
}

}  // namespace zorezoru::testing
