# The scan paths: the one table of them. A row is a path's file under
# src/textio/scan/ (ENGINE/NAME.cpp: the engine's folder, then the path's
# name; its namespace is the same, and it says what the path needs of a
# processor), the processors it is built for, and the compile options of its
# file alone: a vector file is built for its own instruction set, and the
# program picks a path at run time from what the processor has. Nothing else
# is built for more than the target's baseline. The engines: lines/ go a
# line at a time over a path's own search and copy, wide/ is one template
# over a set's primitives, compress/ gathers each window's kept bytes in one
# instruction. Rows go from the narrowest to the widest; the program takes
# the last one the processor can run. Adding an instruction set: its file,
# and a row.
#
# zorezoru_add_scan_paths(TARGET) builds the rows for this processor into
# TARGET and sets ZOREZORU_SCAN_PATHS to their names and
# ZOREZORU_SCAN_PATH_FILES to their files (ENGINE/NAME).

# GCC clears the target of every tzcnt against a false dependency that the
# line loop never has (the register was just written in the same
# iteration): one instruction per line saved.
set(line_loop_tuning "$<$<CXX_COMPILER_ID:GNU>:-mtune-ctrl=^avoid_false_dep_for_bmi>")
# The wide loops' inner loops (the copies of a long line's rest) run a step
# or two each time a line enters them: padding that aligns their first
# instruction runs on every entry and buys a loop that short nothing.
set(short_loops "$<$<CXX_COMPILER_ID:GNU>:-fno-align-loops>")
set(x86_processors "x86_64|AMD64|amd64|i.86")

set(ZOREZORU_SCAN_TABLE
  # file            processors (a pattern)  compile options
  "lines/plain      .*"
  # Words count more than the plain loops on one long line on 32-bit ARM
  # without NEON, whose C library copies with wider loads and stores: they
  # serve where no vector path always does.
  "lines/words      riscv64"
  "wide/sse2        ${x86_processors}       -msse2 ${line_loop_tuning} ${short_loops}"
  "wide/ssse3       ${x86_processors}       -mssse3 ${line_loop_tuning} ${short_loops}"
  "wide/avx2        ${x86_processors}       -mavx2 -mbmi -mbmi2 -mpopcnt ${line_loop_tuning} ${short_loops}"
  "compress/avx512  ${x86_processors}       -mavx512f -mavx512bw -mavx512vbmi -mavx512vbmi2 -mpopcnt ${line_loop_tuning}"
  # aarch64 has NEON in its baseline; Debian's armhf baseline (VFPv3-D16)
  # does not promise it, so the file alone is built for it there.
  "wide/neon        aarch64                 ${short_loops}"
  "wide/neon        armv7l                  -mfpu=neon ${short_loops}"
  "wide/vsx         ppc64le                 ${short_loops}"
  "lines/zstring    s390x"
  "lines/rvv        riscv64")

function(zorezoru_add_scan_paths target)
  set(names)
  set(files)
  set(rows)
  foreach(row IN LISTS ZOREZORU_SCAN_TABLE)
    string(REGEX REPLACE "[ ]+" ";" fields "${row}")
    list(POP_FRONT fields path processors)
    if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(${processors})$")
      continue()
    endif()
    get_filename_component(engine ${path} DIRECTORY)
    get_filename_component(name ${path} NAME)
    set(file ${PROJECT_SOURCE_DIR}/src/textio/scan/${path}.cpp)
    target_sources(${target} PRIVATE ${file})
    if(fields)
      set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS "${fields}")
    endif()
    list(APPEND names ${name})
    list(APPEND files ${path})
    string(APPEND rows "ZOREZORU_SCAN_PATH(${engine}::${name})\n")
  endforeach()
  # The chooser's table, in the rows' order.
  set(generated ${PROJECT_BINARY_DIR}/scan)
  file(CONFIGURE OUTPUT ${generated}/scan_paths.inc
       CONTENT "// Made by cmake/scan-paths.cmake: the scan paths of this build.\n${rows}")
  target_include_directories(${target} PRIVATE ${generated})
  set(ZOREZORU_SCAN_PATHS ${names} PARENT_SCOPE)
  set(ZOREZORU_SCAN_PATH_FILES ${files} PARENT_SCOPE)
endfunction()
