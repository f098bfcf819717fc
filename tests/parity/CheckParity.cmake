# Runs the same actions on the demo files with the Linux sonafex-list and,
# under Wine, with sonafex-list.exe, each in its own copy of examples/, and
# compares standard output, standard error, exit status and export file byte
# for byte.

cmake_minimum_required(VERSION 3.25)

foreach(var LINUX_LIST WINDOWS_LIST WINE_RUN WINE_PREFIX EXAMPLES WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not set")
  endif()
endforeach()
if(NOT EXISTS "${LINUX_LIST}")
  # ctest shows this run as skipped (SKIP_REGULAR_EXPRESSION).
  message("No Linux build to compare with: ${LINUX_LIST} is missing (cmake --workflow --preset default makes it)")
  return()
endif()

# action | arguments | a file the run writes (none for the collection actions that write only to standard output)
set(actions
  "library|demo.lib|spisok.lbr"
  "semantic|demo.sem|semspi.hru"
  "names||spisem.hru"
  # Text read as records: CR, LF and letters in names and numbers, a short last record.
  "library|d20sem.hru|spisok.lbr"
  "catalog|--format csv demo.lib|"
  "catalog|--format json --charset atari-st demo.lib|"
  "usage|demo.lib d20sem.hru|"
  "check|demo.lib demo.sem|"
  "twins|--format csv demo.lib|"
  "build|-o best.lib --category 103 --unique demo.lib|best.lib"
  # The edits: the whole library afterwards, and its backup.
  "rename|demo.lib 3 Warm-Pad|demo.lib"
  "rename|--hex 00ff0a0d demo.lib 4|demo.lib.bak"
  "set-category|demo.lib 3 1 bass|demo.lib"
  # Arranging: the library afterwards; a refusal's words and status.
  "copy|demo.lib 5-7,2 demo.lib --at 3|demo.lib"
  "move|demo.lib 9,1 demo.lib --at 4|demo.lib"
  "delete|demo.lib 2-3|demo.lib.bak"
  "copy|demo.lib 1 demo.lib --over 999|"
  "move|demo.lib 2-1 demo.lib|")

set(failures "")
foreach(row IN LISTS actions)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 action)
  list(GET fields 1 file)
  list(GET fields 2 export)
  string(MAKE_C_IDENTIFIER "${action}-${file}" case)
  separate_arguments(arguments UNIX_COMMAND "${file}")
  foreach(build linux windows)
    set(dir "${WORK_DIR}/${case}-${build}")
    file(REMOVE_RECURSE "${dir}")
    file(COPY "${EXAMPLES}/d20sem.hru" "${EXAMPLES}/demo.lib" "${EXAMPLES}/demo.sem" DESTINATION "${dir}")
    if(build STREQUAL "linux")
      set(command "${LINUX_LIST}")
    else()
      set(command "${WINE_RUN}" --prefix "${WINE_PREFIX}" "${WINDOWS_LIST}")
    endif()
    execute_process(COMMAND ${command} ${action} ${arguments}
                    WORKING_DIRECTORY "${dir}"
                    OUTPUT_FILE "${dir}.out"
                    ERROR_FILE "${dir}.err"
                    RESULT_VARIABLE status_${build})
    set(dir_${build} "${dir}")
  endforeach()
  if(NOT status_linux STREQUAL status_windows)
    list(APPEND failures "${action} ${file}: exit status ${status_linux} on Linux, ${status_windows} on Windows")
  endif()
  set(parts .out .err)
  if(export)
    list(APPEND parts /${export})
  endif()
  foreach(part IN LISTS parts)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${dir_linux}${part}" "${dir_windows}${part}"
                    RESULT_VARIABLE differ)
    if(differ)
      list(APPEND failures "${action} ${file}: ${part} differs (${dir_linux}${part}, ${dir_windows}${part})")
    endif()
  endforeach()
  file(SIZE "${dir_linux}.out" shown)
  message(STATUS "${action} ${file}: exit ${status_linux}, ${shown} bytes shown, same on both")
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The two builds differ:\n  ${text}")
endif()
