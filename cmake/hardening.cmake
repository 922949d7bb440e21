# What Debian and Fedora build their packages with (dpkg-buildflags with
# hardening=+all), for a program that reads files it did not write: a fault
# in it should not become a foothold. zorezoru_hardening carries the flags;
# zorezoru_link_program() links a program statically, as a static PIE
# where the platform allows.
#
# Windows images have ASLR and DEP as MinGW makes them, and the same stack
# protector, with the program's own guard, seeded by its own entry (src/win32_entry.cpp):
# MinGW's libssp would seed it through ADVAPI32.dll, one more DLL than the
# program imports. They carry no link time, so that two builds of one
# commit give the same bytes wherever and whenever they are made.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

option(ZOREZORU_HARDEN "Build the programs hardened" ON)
add_library(zorezoru_hardening INTERFACE)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  zorezoru_linux_platform(processor "${CMAKE_SYSTEM_PROCESSOR}" ZOREZORU_PLATFORM)
endif()

if(ZOREZORU_HARDEN AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # Level 3 where the compiler can size objects at run time, else 2.
  set(CMAKE_REQUIRED_FLAGS "-O2 -D_FORTIFY_SOURCE=3")
  check_cxx_source_compiles([[
    #include <cstring>
    #if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 3
    #error no level 3
    #endif
    int main() { return 0; }]] ZOREZORU_FORTIFY_3)
  unset(CMAKE_REQUIRED_FLAGS)
  if(ZOREZORU_FORTIFY_3)
    set(fortify 3)
  else()
    set(fortify 2)
  endif()
  # Not every compiler has stack clash protection (clang before 11 lacks it).
  check_cxx_compiler_flag(-fstack-clash-protection ZOREZORU_STACK_CLASH)
  target_compile_options(zorezoru_hardening INTERFACE
    -fstack-protector-strong
    $<$<BOOL:${ZOREZORU_STACK_CLASH}>:-fstack-clash-protection>
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify}>)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|i.86)$")
    target_compile_options(zorezoru_hardening INTERFACE -fcf-protection)
  endif()
  target_link_options(zorezoru_hardening INTERFACE
    -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
endif()

if(ZOREZORU_HARDEN AND WIN32)
  # The guard is built without the protector: it is set while the first
  # frames are live. Every target with the protector links it.
  add_library(zorezoru_win32_entry STATIC ${PROJECT_SOURCE_DIR}/src/win32_entry.cpp)
  target_compile_options(zorezoru_win32_entry PRIVATE -fno-stack-protector)
  target_compile_options(zorezoru_hardening INTERFACE -fstack-protector-strong)
  target_link_libraries(zorezoru_hardening INTERFACE zorezoru_win32_entry)
endif()

# A static PIE needs every object position-independent.
if(ZOREZORU_STATIC AND ZOREZORU_PLATFORM_link STREQUAL "static-pie")
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

# zorezoru_link_program(TARGET): a program as released: hardened, and
# linked statically (batch jobs start it once per file; with no library to
# load it starts faster), a static PIE where the platform has one.
function(zorezoru_link_program target)
  target_link_libraries(${target} PRIVATE zorezoru_hardening)
  if(WIN32)
    target_link_options(${target} PRIVATE -static -Wl,--no-insert-timestamp)
    if(ZOREZORU_HARDEN)
      # The entry that seeds the stack guard, then starts the C run-time;
      # C names carry a leading underscore on 32-bit Windows.
      if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        target_link_options(${target} PRIVATE -Wl,-e,_zorezoru_start)
      else()
        target_link_options(${target} PRIVATE -Wl,-e,zorezoru_start)
      endif()
    endif()
  elseif(ZOREZORU_STATIC AND ZOREZORU_PLATFORM_link STREQUAL "static-pie")
    target_link_options(${target} PRIVATE -static-pie)
  elseif(ZOREZORU_STATIC)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
