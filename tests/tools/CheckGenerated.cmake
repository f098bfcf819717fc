# Runs both generators into a fresh folder and compares every output byte for
# byte with its checked-in copy. A generator that writes a file nobody checked
# in fails too, as does a bitmap whose header disagrees with the size the
# windows expect.

foreach(var MAKE_BITMAPS MAKE_EXAMPLES SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not set")
  endif()
endforeach()

# generator | output | checked-in folder
set(outputs
  "${MAKE_BITMAPS}|title.bmp|resources"
  "${MAKE_BITMAPS}|titlecard.bmp|resources"
  "${MAKE_BITMAPS}|librarian.bmp|resources"
  "${MAKE_BITMAPS}|semantic.bmp|resources"
  "${MAKE_BITMAPS}|sonafex.svg|resources"
  "${MAKE_BITMAPS}|sonafex.ico|resources"
  "${MAKE_EXAMPLES}|d20sem.hru|examples"
  "${MAKE_EXAMPLES}|demo.lib|examples"
  "${MAKE_EXAMPLES}|demo.sem|examples"
  "${MAKE_EXAMPLES}|odd-names.lib|examples"
  "${MAKE_EXAMPLES}|collection/d20sem.hru|examples"
  "${MAKE_EXAMPLES}|collection/studio/basses.lib|examples"
  "${MAKE_EXAMPLES}|collection/studio/pads.lib|examples"
  "${MAKE_EXAMPLES}|collection/live/leads.lib|examples"
  "${MAKE_EXAMPLES}|collection/live/gig-set.lib|examples"
  "${MAKE_EXAMPLES}|collection/archive/old-bank.lib|examples"
  "${MAKE_EXAMPLES}|collection/disks/floppy-7.msa|examples")

# bitmap | width | height
set(bitmap_sizes
  "title.bmp|640|400"
  "titlecard.bmp|84|119"
  "librarian.bmp|138|19"
  "semantic.bmp|72|24")

set(failures "")
foreach(generator IN ITEMS "${MAKE_BITMAPS}" "${MAKE_EXAMPLES}")
  get_filename_component(name "${generator}" NAME_WE)
  set(folder "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND "${generator}" "${folder}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(APPEND failures "${name} exited with ${result}")
    continue()
  endif()
  set(expected "")
  foreach(entry IN LISTS outputs)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 owner)
    list(GET fields 1 file)
    list(GET fields 2 checked_in)
    if(owner STREQUAL generator)
      list(APPEND expected "${file}")
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${folder}/${file}" "${SOURCE_DIR}/${checked_in}/${file}"
                      RESULT_VARIABLE differs)
      if(NOT differs EQUAL 0)
        list(APPEND failures "${checked_in}/${file} differs from what ${name} writes (rerun it into ${checked_in}/)")
      endif()
    endif()
  endforeach()
  file(GLOB_RECURSE written RELATIVE "${folder}" "${folder}/*")
  list(REMOVE_ITEM written ${expected})
  if(written)
    list(APPEND failures "${name} also writes ${written}, which is not checked against anything")
  endif()
endforeach()

function(little_endian hex offset bytes out)
  set(value 0)
  math(EXPR last "${offset} + ${bytes} - 1")
  foreach(i RANGE ${last} ${offset} -1)
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "${value} * 256 + 0x${byte}")
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

foreach(entry IN LISTS bitmap_sizes)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 file)
  list(GET fields 1 want_width)
  list(GET fields 2 want_height)
  if(NOT EXISTS "${SOURCE_DIR}/resources/${file}")
    continue()  # already reported as differing
  endif()
  file(READ "${SOURCE_DIR}/resources/${file}" header LIMIT 30 HEX)
  little_endian("${header}" 18 4 width)
  little_endian("${header}" 22 4 height)
  little_endian("${header}" 28 2 bits)
  if(NOT "${width}x${height} ${bits}bpp" STREQUAL "${want_width}x${want_height} 1bpp")
    list(APPEND failures "${file} is ${width}x${height} ${bits}bpp, want ${want_width}x${want_height} 1bpp")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "generated files out of step:\n  ${text}")
endif()
