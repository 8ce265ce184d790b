# Writes the bash completion tarvex-cli prints for its own commands to OUTPUT.
#   cmake -DPROGRAM=<tarvex-cli> -DOUTPUT=<file> -P completion.cmake
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${PROGRAM} --completion bash OUTPUT_FILE ${OUTPUT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${PROGRAM} --completion bash failed: ${status}")
endif()
