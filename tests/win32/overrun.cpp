// A program built as the released one is (hardened, the same entry) whose
// one function overruns its buffer, for the test of the stack guard:
//
//   overrun guard      writes the guard this run was given, in hex
//   overrun BYTES      writes "before", copies BYTES bytes into a 16-byte
//                      buffer, then writes "after"; past 16 bytes the
//                      guard check must end the process before "after"
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" std::uintptr_t __stack_chk_guard;

namespace {

void say(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written,
            nullptr);
}

// Through a volatile pointer, so that the compiler cannot see the copy's
// length and refuse or trim it.
void* (*volatile copy)(void*, const void*, std::size_t) = std::memcpy;

__attribute__((noinline)) int fill(std::size_t bytes) {
  char buffer[16];
  static const char source[256] = {};
  copy(buffer, source, bytes);
  return buffer[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "guard") == 0) {
    char text[32];
    const std::uint64_t guard = __stack_chk_guard;
    int at = 0;
    for (int shift = static_cast<int>(sizeof __stack_chk_guard) * 8 - 4; shift >= 0; shift -= 4) {
      text[at++] = "0123456789abcdef"[(guard >> shift) & 0xF];
    }
    text[at++] = '\r';
    text[at++] = '\n';
    text[at] = '\0';
    say(text);
    return 0;
  }
  if (argc != 2) return 2;
  say("before\r\n");
  fill(std::strtoul(argv[1], nullptr, 10));
  say("after\r\n");
  return 0;
}
