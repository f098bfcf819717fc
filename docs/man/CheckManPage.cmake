# Renders one manual page as man would, with every groff warning on; any
# warning, error or empty rendering fails.
execute_process(COMMAND ${GROFF} -man -ww -Tutf8 -P-cbou -rLL=80n "${PAGE}"
                RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE} exited with ${result}:\n${warnings}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES)
  if(NOT text MATCHES "\n${section}\n")
    message(FATAL_ERROR "${PAGE} has no ${section} section")
  endif()
endforeach()
