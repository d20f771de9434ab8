# Runs one command and checks its exit status and output. -D variables:
#   COMMAND  the program and its arguments, separated by "|"
#   STATUS   "zero" or "nonzero"
#   EXPECT   regular expressions, separated by "|", each of which the output must match
#   REJECT   (optional) a regular expression the output must not match
string(REPLACE "|" ";" command "${COMMAND}")
execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
set(all "${out}${err}")
message("${all}")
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
