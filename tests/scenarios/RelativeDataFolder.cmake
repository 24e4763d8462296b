# veln-sim with a relative --data folder: the stores land in that folder under the working
# directory. The program reads relative HOME and XDG values as unset and would otherwise write
# into the real home of whoever runs the tests.
# Run as: cmake -DVELN_SIM=<veln-sim> -DSCRIPT=<scenario> -DWORK=<scratch folder> -P RelativeDataFolder.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${VELN_SIM}" --data stores "${SCRIPT}"
                WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE status OUTPUT_VARIABLE transcript ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "veln-sim ended with ${status}: ${errors}")
endif()
file(GLOB_RECURSE stored RELATIVE "${WORK}/stores" "${WORK}/stores/data/*")
if(NOT stored)
  message(FATAL_ERROR "nothing was stored under ${WORK}/stores/data; the transcript:\n${transcript}")
endif()
file(REMOVE_RECURSE "${WORK}")
