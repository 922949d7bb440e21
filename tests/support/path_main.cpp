// GoogleTest's main for the tests of the whole tool, run on one scan path:
//   unit_tests --path=NAME [GoogleTest flags]
// A path this processor cannot run gives status 77: skipped, not passed.
//   unit_tests --paths
// lists every path of the build, narrowest first, each with "yes" or "no"
// for whether the chooser finds this processor able to run it, then the
// path the program would take: "chosen NAME".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "textio/scan/scan.hpp"

namespace {

namespace scan = zorezoru::textio::scan;

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s --path=NAME [GoogleTest flags] | --paths; NAME one of:", program);
  for (const scan::Path* path : scan::paths()) std::fprintf(stderr, " %s", path->name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--paths") == 0) {
      for (const scan::Path* path : scan::paths()) {
        std::printf("%s %s\n", path->name, scan::available(*path) ? "yes" : "no");
      }
      std::printf("chosen %s\n", scan::chosen_path().name);
      return 0;
    }
    if (std::strncmp(argv[i], "--path=", 7) != 0) continue;
    const scan::Path* path = scan::find_path(argv[i] + 7);
    if (path == nullptr) {
      std::fprintf(stderr, "no scan path named %s\n", argv[i] + 7);
      return usage(argv[0]);
    }
    if (!scan::available(*path)) {
      std::printf("SKIPPED: this processor cannot run the %s path\n", path->name);
      return 77;
    }
    scan::use(*path);
    std::printf("scan path: %s\n", path->name);
    return RUN_ALL_TESTS();
  }
  return usage(argv[0]);
}
