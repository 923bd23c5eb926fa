# cmake/windows_package.cmake: the Windows zip, made with `cpack -G ZIP`:
# recgen.exe and reccheck.exe (where it is built), their manual pages as
# HTML, the README and the licence, side by side. Only these go in, not the
# POSIX install tree.
set(recgen_zip_programs recgen)
if(TARGET reccheck)
  list(APPEND recgen_zip_programs reccheck)
endif()
find_program(RECGEN_MANDOC mandoc)
foreach(program ${recgen_zip_programs})
  if(RECGEN_MANDOC)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${program}.1)
    set(html ${CMAKE_CURRENT_BINARY_DIR}/${program}.1.html)
    add_custom_command(OUTPUT ${html}
                       COMMAND ${CMAKE_COMMAND} -DMANDOC=${RECGEN_MANDOC} -DPAGE=${page} -DHTML=${html} -P
                               ${CMAKE_CURRENT_SOURCE_DIR}/cmake/render_manual.cmake
                       DEPENDS ${page} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/render_manual.cmake
                       VERBATIM)
    add_custom_target(${program}_manual_html ALL DEPENDS ${html})
    install(FILES ${html} DESTINATION . COMPONENT windows_zip)
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION . COMPONENT windows_zip)
endforeach()
if(NOT RECGEN_MANDOC)
  message(WARNING "mandoc not found: the Windows zip has no manual pages")
endif()
install(FILES README.md DESTINATION . COMPONENT windows_zip)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT windows_zip)

set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL windows_zip)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
