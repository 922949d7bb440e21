# The scan loops beyond the plain ones, by processor: each vector file is
# built for its own instruction set, and the program picks one at run time
# from what the processor has; the word loops serve where no vector path
# always does. Nothing else is built for more than the target's baseline.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  set(ZOREZORU_SCAN_PATHS plain sse2 avx2 avx512)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|armv7l)$")
  set(ZOREZORU_SCAN_PATHS plain neon)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "ppc64le")
  set(ZOREZORU_SCAN_PATHS plain vsx)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "riscv64")
  set(ZOREZORU_SCAN_PATHS plain words rvv)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "s390x")
  set(ZOREZORU_SCAN_PATHS plain zstring)
else()
  # Words count more than the plain loops on one long line on 32-bit ARM
  # without NEON, whose C library copies with wider loads and stores.
  set(ZOREZORU_SCAN_PATHS plain)
endif()

function(zorezoru_add_wide_scan_paths target)
  set(scan ${PROJECT_SOURCE_DIR}/src/textio/scan)
  # One file each, and a definition that tells the chooser it is there.
  foreach(path IN ITEMS words rvv zstring vsx neon)
    if(path IN_LIST ZOREZORU_SCAN_PATHS)
      string(TOUPPER ${path} name)
      target_sources(${target} PRIVATE ${scan}/${path}.cpp)
      target_compile_definitions(${target} PRIVATE ZOREZORU_SCAN_${name})
    endif()
  endforeach()
  # aarch64 has NEON in its baseline; Debian's armhf baseline (VFPv3-D16)
  # does not promise it, so the file alone is built for it there.
  if("neon" IN_LIST ZOREZORU_SCAN_PATHS AND CMAKE_SYSTEM_PROCESSOR STREQUAL "armv7l")
    set_source_files_properties(${scan}/neon.cpp PROPERTIES COMPILE_OPTIONS "-mfpu=neon")
  endif()
  if(NOT "avx2" IN_LIST ZOREZORU_SCAN_PATHS)
    return()
  endif()
  target_sources(${target} PRIVATE ${scan}/sse2.cpp ${scan}/avx2.cpp ${scan}/avx512.cpp)
  # GCC clears the target of every tzcnt against a false dependency that
  # the line loop never has (the register was just written in the same
  # iteration): one instruction per line saved.
  set(line_loop_tuning "$<$<CXX_COMPILER_ID:GNU>:-mtune-ctrl=^avoid_false_dep_for_bmi>")
  set_source_files_properties(${scan}/sse2.cpp PROPERTIES COMPILE_OPTIONS
    "-msse2;${line_loop_tuning}")
  set_source_files_properties(${scan}/avx2.cpp PROPERTIES COMPILE_OPTIONS
    "-mavx2;-mbmi;-mbmi2;-mpopcnt;${line_loop_tuning}")
  set_source_files_properties(${scan}/avx512.cpp PROPERTIES COMPILE_OPTIONS
    "-mavx512f;-mavx512bw;-mavx512vbmi;-mavx512vbmi2;-mpopcnt;${line_loop_tuning}")
  target_compile_definitions(${target} PRIVATE ZOREZORU_SCAN_X86)
endfunction()
