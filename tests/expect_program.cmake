# Runs PROGRAM with ARGS (joined by "|") and checks its exit code and its output.
#   cmake -DPROGRAM=... -DARGS=... -DEXIT_CODE=n -DSTDOUT=text -DSTDERR=text -P expect_program.cmake
# EXIT_CODE "running" expects a program that starts and keeps running: it is
# stopped (by RUN_UNTIL_STARTED) once it has printed its first log line or shown
# a window, at the latest after RUN_SECONDS, and what it printed until then must
# hold no error.
# The program's settings and data go to folders below WORK_DIR.
string(REPLACE "|" ";" ARGS "${ARGS}")
if(DEFINED WORK_DIR)
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}/config" "${WORK_DIR}/data")
  set(ENV{XDG_CONFIG_HOME} "${WORK_DIR}/config")
  set(ENV{XDG_DATA_HOME} "${WORK_DIR}/data")
endif()
if(EXIT_CODE STREQUAL "running")
  if(NOT DEFINED RUN_SECONDS)
    set(RUN_SECONDS 8)
  endif()
  # The watcher stops the program itself; the time-out only guards against a
  # watcher that hangs.
  math(EXPR limit "${RUN_SECONDS} + 30")
  execute_process(COMMAND ${RUN_UNTIL_STARTED} ${RUN_SECONDS} ${PROGRAM} ${ARGS} TIMEOUT ${limit}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code STREQUAL "0")
    message(FATAL_ERROR "the program ended (${code}) instead of running\nstdout: ${out}\nstderr: ${err}")
  endif()
  foreach(marker "Error: " "runtime error" "AddressSanitizer" "[error]" "[critical]")
    string(FIND "${err}" "${marker}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "stderr holds \"${marker}\":\n${err}")
    endif()
  endforeach()
  return()
endif()
execute_process(COMMAND ${PROGRAM} ${ARGS}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL EXIT_CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${EXIT_CODE}\nstdout: ${out}\nstderr: ${err}")
endif()
if(DEFINED STDOUT AND NOT out STREQUAL STDOUT)
  message(FATAL_ERROR "stdout was [${out}], expected [${STDOUT}]")
endif()
if(DEFINED STDERR AND NOT err STREQUAL STDERR)
  message(FATAL_ERROR "stderr was [${err}], expected [${STDERR}]")
endif()
