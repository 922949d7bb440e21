# The wide scan loops, on x86 only: each file is built for its own
# instruction set, and the program picks one at run time from what the
# processor has. Nothing else is built for more than the target's baseline.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  set(ZOREZORU_SCAN_PATHS plain sse2 avx2)
else()
  set(ZOREZORU_SCAN_PATHS plain)
endif()

function(zorezoru_add_wide_scan_paths target)
  if(NOT "avx2" IN_LIST ZOREZORU_SCAN_PATHS)
    return()
  endif()
  set(scan ${PROJECT_SOURCE_DIR}/src/textio/scan)
  target_sources(${target} PRIVATE ${scan}/sse2.cpp ${scan}/avx2.cpp)
  # GCC clears the target of every tzcnt against a false dependency that
  # the line loop never has (the register was just written in the same
  # iteration): one instruction per line saved.
  set(line_loop_tuning "$<$<CXX_COMPILER_ID:GNU>:-mtune-ctrl=^avoid_false_dep_for_bmi>")
  set_source_files_properties(${scan}/sse2.cpp PROPERTIES COMPILE_OPTIONS
    "-msse2;${line_loop_tuning}")
  set_source_files_properties(${scan}/avx2.cpp PROPERTIES COMPILE_OPTIONS
    "-mavx2;-mbmi;-mbmi2;-mpopcnt;${line_loop_tuning}")
  target_compile_definitions(${target} PRIVATE ZOREZORU_SCAN_X86)
endfunction()
