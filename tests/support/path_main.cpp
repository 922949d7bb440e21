// GoogleTest's main for the tests of the whole tool, run on one scan path:
//   unit_tests --path=plain|words|sse2|avx2|avx512|neon|vsx|zstring|rvv [GoogleTest flags]
// A path this processor cannot run gives status 77: skipped, not passed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "textio/scan/scan.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  namespace scan = zorezoru::textio::scan;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--path=", 7) != 0) continue;
    for (scan::Path path : scan::kPaths) {
      if (std::strcmp(argv[i] + 7, scan::name(path)) != 0) continue;
      if (!scan::available(path)) {
        std::printf("SKIPPED: this processor cannot run the %s path\n", scan::name(path));
        return 77;
      }
      scan::use(path);
      std::printf("scan path: %s\n", scan::name(path));
      return RUN_ALL_TESTS();
    }
    std::fprintf(stderr, "no scan path named %s\n", argv[i] + 7);
    return 2;
  }
  std::fprintf(stderr, "usage: %s --path=plain|words|sse2|avx2|avx512|neon|vsx|zstring|rvv\n", argv[0]);
  return 2;
}
