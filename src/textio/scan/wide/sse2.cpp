// The wide loops on SSE2 (sse2.hpp): no byte shuffle before SSSE3, so no
// dense way. Built with SSE2 enabled (the 32-bit x86 builds do not assume
// it), and chosen only where the processor has it.
#include <cpuid.h>

#include "textio/scan/wide/sse2.hpp"

namespace zorezoru::textio::scan::wide::sse2 {

namespace {

struct Sse2 : Sse2Primitives<Sse2> {};

}  // namespace

// SSE2: CPUID leaf 1's EDX.
extern const Path kPath = {"sse2", {wide_find<Sse2>, wide_trim<Sse2>}, {0, bit_SSE2, 0, 0, 0, 0}, wide_count<Sse2>};

}  // namespace zorezoru::textio::scan::wide::sse2
