# Runs two commands (A and B, each a ;-list) and fails unless both succeed with the same
# standard output, which it prints.
#   cmake -DA=<command> -DB=<command> -P same_output.cmake
execute_process(COMMAND ${A} OUTPUT_VARIABLE out_a RESULT_VARIABLE rc_a)
execute_process(COMMAND ${B} OUTPUT_VARIABLE out_b RESULT_VARIABLE rc_b)
if(NOT rc_a EQUAL 0 OR NOT rc_b EQUAL 0)
  message(FATAL_ERROR "status ${rc_a} from ${A}, ${rc_b} from ${B}")
endif()
if(NOT out_a STREQUAL out_b)
  message(FATAL_ERROR "${A}:\n${out_a}\n${B}:\n${out_b}")
endif()
message("${out_a}")
