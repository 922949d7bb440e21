// The one place where the platform half of the OS layer is chosen.
#include "textio/os/os.hpp"

#if defined(_WIN32)
#include "textio/os/win32/os.inc"
#else
#include "textio/os/posix/os.inc"
#endif
