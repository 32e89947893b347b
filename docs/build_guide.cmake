# Builds DBKMAKE.NG with the built tools, as a user would by hand:
#   cmake -DDBKC=<dbkc> -DDBKL=<dbkl> -DSOURCE_DIR=<docs/dbkmake>
#         -DGUIDE_DIR=<directory to build in> -P build_guide.cmake
# Every *.txt of SOURCE_DIR is compiled with /D into GUIDE_DIR, where a
# copy of the link file dbkmake.lnk is linked. Any message of the user's input (a warning included) or
# a non-zero exit code fails the build and shows what the tool said.

foreach(variable DBKC DBKL SOURCE_DIR GUIDE_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "build_guide.cmake needs -D${variable}=...")
  endif()
endforeach()

file(GLOB sources ${SOURCE_DIR}/*.txt)
list(SORT sources)
file(MAKE_DIRECTORY ${GUIDE_DIR})
configure_file(${SOURCE_DIR}/dbkmake.lnk ${GUIDE_DIR}/dbkmake.lnk COPYONLY)

function(run_tool what)
  execute_process(COMMAND ${ARGN}
    WORKING_DIRECTORY ${GUIDE_DIR}
    RESULT_VARIABLE exit_code
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  string(REPLACE "\r" "" output "${output}")
  if(NOT exit_code STREQUAL "0" OR output MATCHES "Warning:|Error|File not found|Couldn't")
    message(FATAL_ERROR "${what} did not run clean (exit code ${exit_code}):\n${output}")
  endif()
  set(tool_output "${output}" PARENT_SCOPE)
endfunction()

# "--" ends the switches: the absolute source paths begin with "/".
run_tool("dbkc" ${DBKC} /D /S -- ${sources})
run_tool("dbkl" ${DBKL} dbkmake.lnk)
string(REGEX MATCH "Linked:[^\n]*" statistics "${tool_output}")
message(STATUS "dbkmake.ng: ${statistics}")
