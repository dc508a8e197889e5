# cmake -DMODE=... -P page.cmake, for the manual pages of man/:
#   build:  PAGE to OUT with its empty .Os line set to OS.
#   lint:   mandoc -T lint (style level included) on PAGES; any message fails.
#   render: man -l with groff's warnings on; an empty page or any message fails.
#   html:   mandoc -T html of PAGE into OUT, references linked as NAME.html.
if(MODE STREQUAL "build")
  file(READ ${PAGE} text)
  string(REGEX REPLACE "(^|\n)\\.Os\n" "\\1.Os ${OS}\n" text "${text}")
  file(WRITE ${OUT} "${text}")
elseif(MODE STREQUAL "lint")
  execute_process(COMMAND ${MANDOC} -T lint ${PAGES}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "mandoc -T lint (status ${status}):\n${out}${err}")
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
  message(FATAL_ERROR "page.cmake: unknown MODE '${MODE}'")
endif()
