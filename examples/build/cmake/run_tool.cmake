# cmake -DREMOVE=paths [-DWORKING_DIRECTORY=dir] [-DREQUIRE_ELF32=file] -P run_tool.cmake -- program args...
# Runs one conversion with its console output shown; when it fails, removes
# the paths in REMOVE (files or folders): segdrop's directory, whose files of
# the program headers before a failure are complete but not the whole set.
# REQUIRE_ELF32 refuses a file that is not a 32-bit ELF file before the run:
# segdrop checks only the magic and reads any other class with the 32-bit layout.
set(command)
set(after_separator FALSE)
foreach(i RANGE 1 ${CMAKE_ARGC})
  if(i EQUAL CMAKE_ARGC)
    break()
  endif()
  if(after_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator TRUE)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "run_tool.cmake: no command after --")
endif()

if(REQUIRE_ELF32)
  file(READ ${REQUIRE_ELF32} ident LIMIT 5 HEX)
  if(NOT ident STREQUAL "7f454c4601")
    file(REMOVE_RECURSE ${REMOVE})
    message(FATAL_ERROR "${REQUIRE_ELF32}: not a 32-bit ELF file")
  endif()
endif()

if(NOT WORKING_DIRECTORY)
  set(WORKING_DIRECTORY .)
endif()
execute_process(COMMAND ${command} WORKING_DIRECTORY ${WORKING_DIRECTORY} RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  file(REMOVE_RECURSE ${REMOVE})
  list(JOIN command " " shown)
  message(FATAL_ERROR "${shown}: exit status ${status}; its outputs are removed")
endif()
