// The floor for the Windows program's speed: copies standard input to
// standard output in 4,096-byte ReadFile and WriteFile calls and does
// nothing else; the same reads and writes as zorezoru's, none of its work.
// Built by the same MinGW compiler as the program (the win32 and win64
// presets); timed against it by bench/bench.py --wine.
#include <windows.h>

int main() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  static char block[4096];
  DWORD got = 0;
  while (ReadFile(in, block, sizeof block, &got, nullptr) && got > 0) {
    DWORD put = 0;
    for (DWORD done = 0; done < got; done += put) {
      if (!WriteFile(out, block + done, got - done, &put, nullptr) || put == 0) return 2;
    }
  }
  return 0;
}
