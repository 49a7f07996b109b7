# The Windows build's trimwise-cli.exe (under wine) and the Linux build's
# trimwise-cli optimise copies of the sample corpora: every file must come out
# as the same bytes, and both runs must end with the same status.
#   cmake -DLINUX_CLI=... -DWINE=... -DWINDOWS_CLI=... -DCORPUS=... -DWORK=... -P compare_outputs.cmake
foreach(side linux windows)
  file(REMOVE_RECURSE ${WORK}/${side})
  file(MAKE_DIRECTORY ${WORK}/${side})
  file(COPY ${CORPUS}/conformance ${CORPUS}/malformed DESTINATION ${WORK}/${side}
       FILES_MATCHING PATTERN "*.gif")
endforeach()
set(options --no-backup --no-log --quiet --jobs 2)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${WORK}/config XDG_CONFIG_DIRS=${WORK}/etc
          XDG_DATA_HOME=${WORK}/data
          ${LINUX_CLI} ${options} ${WORK}/linux/conformance ${WORK}/linux/malformed
  RESULT_VARIABLE linux_status OUTPUT_QUIET ERROR_QUIET)
execute_process(
  COMMAND ${WINE} ${WINDOWS_CLI} ${options} Z:${WORK}/windows/conformance Z:${WORK}/windows/malformed
  RESULT_VARIABLE windows_status OUTPUT_QUIET ERROR_QUIET)
if(NOT linux_status STREQUAL windows_status)
  message(FATAL_ERROR "exit status ${linux_status} on Linux, ${windows_status} on Windows")
endif()
file(GLOB_RECURSE files RELATIVE ${WORK}/linux ${WORK}/linux/*)
set(differing "")
set(changed 0)
foreach(name ${files})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/linux/${name}
                          ${WORK}/windows/${name} RESULT_VARIABLE different)
  if(different)
    list(APPEND differing ${name})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${CORPUS}/${name} ${WORK}/linux/${name}
                  RESULT_VARIABLE optimised)
  if(optimised)
    math(EXPR changed "${changed} + 1")
  endif()
endforeach()
list(LENGTH files count)
file(GLOB_RECURSE windows_files RELATIVE ${WORK}/windows ${WORK}/windows/*)
list(LENGTH windows_files windows_count)
if(differing OR NOT count EQUAL windows_count OR count EQUAL 0)
  message(FATAL_ERROR "of ${count} files (${windows_count} on Windows) these differ: ${differing}")
endif()
message(STATUS "${count} files, ${changed} of them optimised, the same bytes on both")
