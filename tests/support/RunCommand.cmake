# Runs one command and checks its exit status and output. With SCRATCH, the temporary folder is an
# empty folder of the command's own, and the command must leave nothing there (or, with KEEP, exactly
# one kept folder whose path it printed). -D variables:
#   COMMAND  the program and its arguments, separated by "|"
#   STATUS   "zero" or "nonzero"
#   EXPECT   regular expressions, separated by "|", each of which the output must match
#   REJECT   (optional) a regular expression the output must not match
#   ENV      (optional) VARIABLE=value set for the command
#   KEEP     (optional) the prefix of the one folder the command keeps
#   SCRATCH  (optional) the folder to use as the temporary folder (made empty first, removed after)
string(REPLACE "|" ";" command "${COMMAND}")
set(env)
if(DEFINED SCRATCH)
  file(REMOVE_RECURSE "${SCRATCH}")
  file(MAKE_DIRECTORY "${SCRATCH}")
  list(APPEND env TMPDIR=${SCRATCH})
endif()
if(DEFINED ENV)
  list(APPEND env "${ENV}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${command}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
set(all "${out}${err}")
message("${all}")
if(DEFINED SCRATCH)
  file(GLOB left RELATIVE "${SCRATCH}" "${SCRATCH}/*")
  file(REMOVE_RECURSE "${SCRATCH}")
endif()
if(STATUS STREQUAL "zero" AND NOT rc STREQUAL "0")
  message(FATAL_ERROR "exit status ${rc}, expected 0")
elseif(STATUS STREQUAL "nonzero" AND (rc STREQUAL "0" OR NOT rc MATCHES "^[0-9]+$"))
  message(FATAL_ERROR "exit status ${rc}, expected a failure status")
endif()
string(REPLACE "|" ";" expected "${EXPECT}")
foreach(pattern ${expected})
  if(NOT all MATCHES "${pattern}")
    message(FATAL_ERROR "output does not match: ${pattern}")
  endif()
endforeach()
if(DEFINED REJECT AND all MATCHES "${REJECT}")
  message(FATAL_ERROR "output matches: ${REJECT}")
endif()
if(DEFINED KEEP)
  list(LENGTH left count)
  if(NOT count EQUAL 1 OR NOT left MATCHES "^${KEEP}")
    message(FATAL_ERROR "expected one kept ${KEEP} folder, found: ${left}")
  endif()
  if(NOT all MATCHES "kept: ${SCRATCH}/${left}\n")
    message(FATAL_ERROR "the kept folder ${left} was not named")
  endif()
elseif(left)
  message(FATAL_ERROR "left behind in the temporary folder: ${left}")
endif()
