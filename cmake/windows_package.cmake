# cmake/windows_package.cmake: the Windows zip, made with `cpack -G ZIP`:
# recgen.exe, the README, the licence and the manual page as HTML, side by
# side in one folder. Only these go in, not the POSIX install tree.
set(RECGEN_MANUAL_HTML ${CMAKE_CURRENT_BINARY_DIR}/recgen.1.html)
find_program(RECGEN_MANDOC mandoc)
if(RECGEN_MANDOC)
  add_custom_command(OUTPUT ${RECGEN_MANUAL_HTML}
                     COMMAND ${CMAKE_COMMAND} -DMANDOC=${RECGEN_MANDOC} -DPAGE=${CMAKE_CURRENT_BINARY_DIR}/recgen.1
                             -DHTML=${RECGEN_MANUAL_HTML} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/render_manual.cmake
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/recgen.1 ${CMAKE_CURRENT_SOURCE_DIR}/cmake/render_manual.cmake
                     VERBATIM)
  add_custom_target(recgen_manual_html ALL DEPENDS ${RECGEN_MANUAL_HTML})
  install(FILES ${RECGEN_MANUAL_HTML} DESTINATION . COMPONENT windows_zip)
else()
  message(WARNING "mandoc not found: the Windows zip has no manual page")
endif()
install(TARGETS recgen RUNTIME DESTINATION . COMPONENT windows_zip)
install(FILES README.md DESTINATION . COMPONENT windows_zip)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT windows_zip)

set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL windows_zip)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
