// The Win32 calls beneath the Windows half of the OS layer, gathered in one
// table so that tests can put failing, short or odd calls in their place and
// watch the layer cope. The program never changes it.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace zorezoru::textio::os::win32 {

struct Calls {
  HANDLE(WINAPI* GetStdHandle)(DWORD which);
  DWORD(WINAPI* GetFileType)(HANDLE handle);
  BOOL(WINAPI* ReadFile)(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED);
  BOOL(WINAPI* WriteFile)(HANDLE handle, LPCVOID data, DWORD size, LPDWORD put, LPOVERLAPPED);
  DWORD(WINAPI* SetFilePointer)(HANDLE handle, LONG distance, PLONG high, DWORD method);
  BOOL(WINAPI* CloseHandle)(HANDLE handle);
  DWORD(WINAPI* GetLastError)();
  void(WINAPI* SetLastError)(DWORD error);
};

extern Calls calls;

}  // namespace zorezoru::textio::os::win32
