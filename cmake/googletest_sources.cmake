# cmake/googletest_sources.cmake: GoogleTest for a cross build, built from the
# sources that Debian's googletest package installs; nothing is fetched. Sets
# GTest_FOUND and the GTest:: targets when the sources are there.
set(RECGEN_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
if(EXISTS ${RECGEN_GOOGLETEST_SOURCES}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${RECGEN_GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its code is not ours to keep free of warnings: its headers are taken as
  # the system's, as those of an installed GoogleTest are.
  foreach(target gtest gtest_main gmock gmock_main)
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
    target_compile_options(${target} PRIVATE -w)
    get_target_property(directories ${target} INTERFACE_INCLUDE_DIRECTORIES)
    set_target_properties(${target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${directories}")
  endforeach()
  set(GTest_FOUND TRUE)
endif()
