# cmake -DPAGE=page.1 -DMODE=lint|render|html [-DMANDOC=...] [-DMAN=...] [-DOUT=...] -P check_page.cmake
#   lint:   mandoc -T lint at the style level; any message fails.
#   render: man -l with groff's warnings on; an empty page or any message fails.
#   html:   mandoc -T html into OUT.
if(MODE STREQUAL "lint")
  execute_process(COMMAND ${MANDOC} -T lint -W style ${PAGE}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "mandoc -T lint ${PAGE} (status ${status}):\n${out}${err}")
  endif()
elseif(MODE STREQUAL "render")
  # A fixed width and no pager, so that the run is the same everywhere.
  set(ENV{MANWIDTH} 80)
  set(ENV{MANPAGER} cat)
  execute_process(COMMAND ${MAN} --warnings -l ${PAGE}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "man -l ${PAGE} (status ${status}):\n${err}")
  endif()
elseif(MODE STREQUAL "html")
  execute_process(COMMAND ${MANDOC} -T html -O man=%N.html ${PAGE}
                  OUTPUT_FILE ${OUT} ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    file(REMOVE ${OUT})
    message(FATAL_ERROR "mandoc -T html ${PAGE} (status ${status}):\n${err}")
  endif()
else()
  message(FATAL_ERROR "check_page.cmake: unknown MODE '${MODE}'")
endif()
