# Runs the same actions on the demo files with the Linux sonafex-list and,
# under Wine, with sonafex-list.exe, each in its own copy of examples/, and
# compares standard output, standard error, exit status and export file byte
# for byte. The demo floppy and a zip of it are what both builds open inside:
# there the paths inside a container differ only by the system's separator.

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
  # Arranging: the library afterwards, and a usage error's words and status
  # (a refusal names the library's absolute path, which differs by system).
  "copy|demo.lib 5-7,2 demo.lib --at 3|demo.lib"
  "copy|demo.lib 1-3 demo.lib --over 70|demo.lib"
  "move|demo.lib 9,1 demo.lib --at 4|demo.lib"
  "delete|demo.lib 2-3|demo.lib.bak"
  "move|demo.lib 2-1 demo.lib|"
  # Inside the demo floppy and a zip holding it and demo.lib.
  "catalog|--format csv floppy-7.msa disks.zip|"
  "check|disks.zip|"
  "twins|disks.zip demo.lib floppy-7.msa|"
  "build|-o best.lib --category 1 disks.zip|best.lib"
  "rename|floppy-7.msa/EFFECTS.LIB 1 Renamed|floppy-7.msa"
  "set-category|disks.zip 1 1 1|disks.zip")

set(failures "")
foreach(row IN LISTS actions)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 action)
  list(GET fields 1 file)
  list(GET fields 2 export)
  string(MAKE_C_IDENTIFIER "${action}-${file}" case)
  separate_arguments(arguments UNIX_COMMAND "${file}")
  # A disk image written stamps its changed entry with the clock, in
  # two-second steps, and Wine starts slower than Linux: so Windows runs first
  # and Linux runs at the instant the Windows image was written.
  set(builds linux windows)
  set(stamped FALSE)
  if(export MATCHES "\\.(st|msa)$")
    find_program(FAKETIME faketime REQUIRED)
    set(builds windows linux)
    set(stamped TRUE)
  endif()
  foreach(build IN LISTS builds)
    set(dir "${WORK_DIR}/${case}-${build}")
    file(REMOVE_RECURSE "${dir}")
    file(COPY "${EXAMPLES}/d20sem.hru" "${EXAMPLES}/demo.lib" "${EXAMPLES}/demo.sem"
              "${EXAMPLES}/collection/disks/floppy-7.msa" DESTINATION "${dir}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf disks.zip --format=zip floppy-7.msa demo.lib
                    WORKING_DIRECTORY "${dir}")
    if(build STREQUAL "linux" AND stamped)
      file(TIMESTAMP "${dir_windows}/${export}" written "%s" UTC)
      set(command "${FAKETIME}" "@${written}" "${LINUX_LIST}")
    elseif(build STREQUAL "linux")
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
    file(READ "${dir_linux}${part}" linux_bytes HEX)
    file(READ "${dir_windows}${part}" windows_bytes HEX)
    set(differ FALSE)
    if(NOT linux_bytes STREQUAL windows_bytes)
      set(differ TRUE)
      if(file MATCHES "floppy|disks")
        # Separators inside a container's path are the system's own.
        set(same_but_separators TRUE)
        string(LENGTH "${linux_bytes}" size)
        string(LENGTH "${windows_bytes}" windows_size)
        if(NOT size EQUAL windows_size)
          set(same_but_separators FALSE)
        else()
          set(at 0)
          while(at LESS size AND same_but_separators)
            string(SUBSTRING "${linux_bytes}" ${at} 2 l)
            string(SUBSTRING "${windows_bytes}" ${at} 2 w)
            if(NOT l STREQUAL w AND NOT (l STREQUAL "2f" AND w STREQUAL "5c"))
              set(same_but_separators FALSE)
            endif()
            math(EXPR at "${at} + 2")
          endwhile()
        endif()
        if(same_but_separators)
          set(differ FALSE)
        endif()
      endif()
    endif()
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
