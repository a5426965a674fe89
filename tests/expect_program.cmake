# Runs PROGRAM with ARGS (joined by "|") and checks its exit code and its output.
#   cmake -DPROGRAM=... -DARGS=... -DEXIT_CODE=n -DSTDOUT=text -DSTDERR=text -P expect_program.cmake
string(REPLACE "|" ";" ARGS "${ARGS}")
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
