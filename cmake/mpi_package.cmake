# cmake/mpi_package.cmake: recgen-mpi's install rules and its Debian package, recgen-mpi, made by
# a CPack configuration of its own. Included from the top CMakeLists.txt where recgen-mpi is built,
# after cmake/packaging.cmake and before include(CPack).
#
# recgen-mpi's files are the install component "mpi". The recgen package takes the files of no
# named component, so it needs no MPI; `cmake --install` installs both. The recgen-mpi package is
# made with `cpack --config recgen-mpi-cpack.cmake` in the build directory, into
# recgen-mpi-package/: that configuration is recgen's (its version, maintainer, time stamps) with
# the name, the files, the description and Open MPI's run-time dependencies of recgen-mpi.

install(TARGETS recgen-mpi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT mpi)
recgen_install_compressed(${CMAKE_CURRENT_BINARY_DIR}/recgen-mpi.1 ${CMAKE_INSTALL_MANDIR}/man1 mpi)
install(FILES completion/recgen-mpi.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME recgen-mpi COMPONENT mpi)
# reccheck-mpi, where reccheck is built, checks what recgen-mpi writes.
if(TARGET reccheck-mpi)
  install(TARGETS reccheck-mpi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT mpi)
  recgen_install_compressed(${CMAKE_CURRENT_BINARY_DIR}/reccheck-mpi.1 ${CMAKE_INSTALL_MANDIR}/man1 mpi)
  install(FILES completion/reccheck-mpi.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME reccheck-mpi COMPONENT mpi)
endif()
set(recgen_mpi_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/recgen-mpi)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${recgen_mpi_docdir} COMPONENT mpi)
if(RECGEN_GZIP)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/compressed/changelog.gz DESTINATION ${recgen_mpi_docdir} COMPONENT mpi)
else()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog DESTINATION ${recgen_mpi_docdir} COMPONENT mpi)
endif()

set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

recgen_write_file("${CMAKE_CURRENT_BINARY_DIR}/recgen-mpi-cpack.cmake"
"# Written by cmake/mpi_package.cmake; read by cpack --config.
include(\"${CMAKE_CURRENT_BINARY_DIR}/CPackConfig.cmake\")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME recgen-mpi)
set(CPACK_DEBIAN_PACKAGE_NAME recgen-mpi)
set(CPACK_PACKAGE_FILE_NAME recgen-mpi-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}/recgen-mpi-package\")
set(CPACK_INSTALL_CMAKE_PROJECTS \"${CMAKE_BINARY_DIR};${PROJECT_NAME};mpi;/\")
set(CPACK_DEBIAN_PACKAGE_DEPENDS openmpi-bin)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY \"write and check recgen's test records from many MPI processes at once\")
set(CPACK_PACKAGE_DESCRIPTION \"recgen-mpi writes the file of fixed-length test records that a recgen
command line writes, byte for byte, from many processes started by mpirun,
on one machine or a cluster: each process writes its own range of the
records, into the one file through MPI-IO (for parallel file systems) or
into a part file of its own. A part can also be written alone, without
MPI, by any launcher.
.
reccheck-mpi makes reccheck's check of such a file, or of the parts where
they lie, with many processes, each reading its own range, and gives
reccheck's report.\")
")
