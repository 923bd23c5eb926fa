# cmake/render_manual.cmake: the manual page as HTML, for systems without man.
# Run as cmake -DMANDOC=... -DPAGE=recgen.1 -DHTML=recgen.1.html -P render_manual.cmake.
execute_process(COMMAND ${MANDOC} -Thtml ${PAGE} OUTPUT_FILE ${HTML} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${HTML})
  message(FATAL_ERROR "mandoc could not render ${PAGE}")
endif()
