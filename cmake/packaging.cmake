# cmake/packaging.cmake: what the packages carry beside the programs (the compressed manual
# pages, the Debian changelog made from NEWS.md, the machine-readable copyright file made from
# LICENSE) and the CPack settings of the Debian package and the tarball. Included once from the
# top CMakeLists.txt after GNUInstallDirs.
#
# Everything here is made from the sources alone, with no clock and no build path in it, so that
# two builds with the same SOURCE_DATE_EPOCH give byte-identical packages.

find_program(RECGEN_GZIP gzip)

# recgen_write_file(FILE CONTENT): write CONTENT to FILE, leaving FILE untouched when it holds that.
function(recgen_write_file file content)
  file(WRITE "${file}.new" "${content}")
  configure_file("${file}.new" "${file}" COPYONLY)
  file(REMOVE "${file}.new")
endfunction()

# recgen_install_compressed(FILE DESTINATION [COMPONENT]): install FILE (a path in the build tree)
# into DESTINATION compressed with `gzip -9n` (no name, no time stamp), as Debian wants manual pages
# and changelogs; without gzip, uncompressed. COMPONENT names an install component of its own.
function(recgen_install_compressed file destination)
  set(component "")
  if(ARGC GREATER 2)
    set(component COMPONENT "${ARGV2}")
  endif()
  if(NOT RECGEN_GZIP)
    install(FILES "${file}" DESTINATION "${destination}" ${component})
    return()
  endif()
  get_filename_component(name "${file}" NAME)
  set(compressed "${CMAKE_CURRENT_BINARY_DIR}/compressed/${name}.gz")
  add_custom_command(
    OUTPUT "${compressed}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${file}" "${CMAKE_CURRENT_BINARY_DIR}/compressed/${name}"
    COMMAND "${RECGEN_GZIP}" -9nf "${CMAKE_CURRENT_BINARY_DIR}/compressed/${name}"
    DEPENDS "${file}"
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "compress_${name}" target)
  add_custom_target(${target} ALL DEPENDS "${compressed}")
  install(FILES "${compressed}" DESTINATION "${destination}" ${component})
endfunction()

# --- The Debian changelog, made from NEWS.md ------------------------------------------------------
# NEWS.md holds a "## VERSION (YYYY-MM-DD HH:MM UTC)" heading per release, newest first, each with
# "- " items continued on lines indented by two spaces. The changelog has an entry per heading.

set(RECGEN_PACKAGE_MAINTAINER "recgen maintainers <maintainers@recgen.invalid>"
    CACHE STRING "Maintainer named in the packages and their changelog")

# Seconds since 1970-01-01 00:00 UTC of a civil date and time (proleptic Gregorian calendar).
function(recgen_epoch_seconds year month day hour minute out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month_from_march "${month} + 9")
  else()
    math(EXPR month_from_march "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR seconds "${days} * 86400 + ${hour} * 3600 + ${minute} * 60")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

file(READ "${CMAKE_CURRENT_SOURCE_DIR}/NEWS.md" recgen_news)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/NEWS.md")
# Lines as a list: the characters that a CMake list treats specially are stood in for first.
string(REPLACE ";" "<semicolon>" recgen_news "${recgen_news}")
string(REPLACE "[" "<open>" recgen_news "${recgen_news}")
string(REPLACE "]" "<close>" recgen_news "${recgen_news}")
string(REPLACE "\n" ";" recgen_news_lines "${recgen_news}")

set(recgen_changelog "")
set(recgen_entry_trailer "")
set(recgen_latest_release_epoch "")
set(recgen_in_release FALSE)
foreach(line IN LISTS recgen_news_lines)
  if(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9]+)-([0-9]+)-([0-9]+) ([0-9]+):([0-9]+) UTC\\)$")
    set(version "${CMAKE_MATCH_1}")
    set(date_text "${CMAKE_MATCH_4} @month@ ${CMAKE_MATCH_2} ${CMAKE_MATCH_5}:${CMAKE_MATCH_6}:00")
    set(year "${CMAKE_MATCH_2}")
    set(month "${CMAKE_MATCH_3}")
    set(day "${CMAKE_MATCH_4}")
    set(hour "${CMAKE_MATCH_5}")
    set(minute "${CMAKE_MATCH_6}")
    foreach(part year month day hour minute)  # math() reads "08" as a mistake
      string(REGEX REPLACE "^0+([0-9])" "\\1" ${part} "${${part}}")
    endforeach()
    recgen_epoch_seconds(${year} ${month} ${day} ${hour} ${minute} epoch)
    if(recgen_latest_release_epoch STREQUAL "")
      set(recgen_latest_release_epoch ${epoch})
    endif()
    math(EXPR weekday "(${epoch} / 86400 + 4) % 7")  # 1970-01-01 was a Thursday
    set(weekdays Sun Mon Tue Wed Thu Fri Sat)
    list(GET weekdays ${weekday} weekday)
    math(EXPR month_index "${month} - 1")
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET months ${month_index} month_name)
    string(APPEND recgen_changelog "${recgen_entry_trailer}")
    string(APPEND recgen_changelog "recgen (${version}) unstable; urgency=medium\n\n")
    string(REPLACE "@month@" "${month_name}" date_text "${date_text}")
    set(recgen_entry_trailer "\n -- ${RECGEN_PACKAGE_MAINTAINER}  ${weekday}, ${date_text} +0000\n\n")
    set(recgen_in_release TRUE)
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "NEWS.md: a release heading is \"## VERSION (YYYY-MM-DD HH:MM UTC)\", not: ${line}")
  elseif(recgen_in_release AND line MATCHES "^- (.*)$")
    string(APPEND recgen_changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(recgen_in_release AND line MATCHES "^  (.*)$")
    string(APPEND recgen_changelog "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n\n$" "\n" recgen_changelog "${recgen_changelog}${recgen_entry_trailer}")
string(REPLACE "<semicolon>" ";" recgen_changelog "${recgen_changelog}")
string(REPLACE "<open>" "[" recgen_changelog "${recgen_changelog}")
string(REPLACE "<close>" "]" recgen_changelog "${recgen_changelog}")
if(NOT recgen_changelog MATCHES "^recgen \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "NEWS.md: the newest release is not ${PROJECT_VERSION}, the project's version")
endif()
recgen_write_file("${CMAKE_CURRENT_BINARY_DIR}/changelog" "${recgen_changelog}")
recgen_install_compressed("${CMAKE_CURRENT_BINARY_DIR}/changelog" "${CMAKE_INSTALL_DOCDIR}")

# --- The copyright file, made from LICENSE --------------------------------------------------------
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE" recgen_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
if(NOT recgen_license MATCHES "Copyright \\(c\\) ([^\n]*)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the licence text")
endif()
set(recgen_copyright_holder "${CMAKE_MATCH_1}")
# In the Debian format the text is indented by one space, an empty line written " ."
string(REGEX REPLACE "\n+$" "" recgen_license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " recgen_license_text " ${recgen_license_text}")
string(REPLACE "\n \n" "\n .\n" recgen_license_text "${recgen_license_text}")
string(REPLACE "\n \n" "\n .\n" recgen_license_text "${recgen_license_text}")
recgen_write_file("${CMAKE_CURRENT_BINARY_DIR}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: recgen
Upstream-Contact: ${RECGEN_PACKAGE_MAINTAINER}

Files: *
Copyright: ${recgen_copyright_holder}
License: Expat

License: Expat
${recgen_license_text}
")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# --- CPack: the Debian package and the tarball ----------------------------------------------------
# CPack stamps every file in the packages with SOURCE_DATE_EPOCH from its environment. Where that is
# not set, cpack sets it to the time of the newest release in NEWS.md, so that the packages of one
# release are the same whoever builds them.
recgen_write_file("${CMAKE_CURRENT_BINARY_DIR}/cpack_project_config.cmake"
"# Written by cmake/packaging.cmake; read by cpack.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${recgen_latest_release_epoch})
endif()
")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_BINARY_DIR}/cpack_project_config.cmake")

set(CPACK_PACKAGE_NAME recgen)
set(CPACK_PACKAGE_VENDOR "The recgen project")
set(CPACK_PACKAGE_CONTACT "${RECGEN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write and check files of fixed-length test records")
set(CPACK_PACKAGE_DESCRIPTION "recgen writes text files of fixed-length records, one record per line
with CR LF line ends, to feed sort programs, loaders, record processors and
file transfers with data of an exact shape and size. Records are numbered,
or hold columns of letter and number fields taken from the record number or
from a fixed pseudo-random sequence, so one command line always gives the
same file.
.
reccheck checks such files after they went through a program: the shape of
every line, the order of a key, a checksum, and whether they still hold the
records of a recgen command line.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RECGEN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The completions in share/bash-completion/completions are loaded by bash-completion.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
# include(CPack) comes last in the top CMakeLists.txt, once every install rule is known.
