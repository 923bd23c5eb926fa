# cmake/hardening.cmake: the compile and link flags of a hardened build, each one tried on the
# target first, so that a cross build gets the flags that apply to it and none that break it.
# Included once from the top CMakeLists.txt, before any target; the flags apply to every target.
#
# The set is that of Debian's full hardening (stack protector, format checks, _FORTIFY_SOURCE,
# read-only relocations bound at start, PIE) plus stack clash and control-flow protection where
# the target has them. Off for sanitizer and fuzzing builds, whose instrumentation the stack
# protector and _FORTIFY_SOURCE would only blur; -DRECGEN_HARDENING=OFF turns it off elsewhere.

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

option(RECGEN_HARDENING "Compile and link with hardening flags" ON)

set(recgen_hardening_off_because "")
if(NOT RECGEN_HARDENING)
  set(recgen_hardening_off_because "RECGEN_HARDENING is OFF")
elseif(RECGEN_BUILD_FUZZER)
  set(recgen_hardening_off_because "a fuzzing build")
elseif(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(recgen_hardening_off_because "a sanitizer build")
endif()

if(recgen_hardening_off_because)
  message(STATUS "Hardening: off (${recgen_hardening_off_because})")
else()
  # Each flag is tried on a small program, compiled and linked with it, with warnings as errors:
  # a flag that the compiler takes with a warning only ("not supported for this target"), or that
  # needs a run-time library the target lacks, is left out.
  set(recgen_hardening_probe [[
    #include <cstdio>
    #include <cstring>
    int main(int argc, char** argv) {
      char text[16] = {};
      std::strncpy(text, argv[0], static_cast<std::size_t>(argc) % sizeof text);
      std::puts(text);
      return 0;
    }
  ]])
  function(recgen_try_flags result)
    list(JOIN ARGN " " flags)
    set(CMAKE_REQUIRED_FLAGS "-Werror -O2 ${flags}")
    check_cxx_source_compiles("${recgen_hardening_probe}" ${result})
  endfunction()
  set(recgen_hardening_taken "")

  # The stack protector goes to the link too: some targets (mingw) take its run-time library then.
  # Not -fstack-clash-protection for Windows: there every frame larger than a page probes the
  # stack already (___chkstk), and mingw-w64's GCC 12 crashes on the flag at -O3 (googletest).
  set(recgen_hardening_candidates -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  if(WIN32)
    list(REMOVE_ITEM recgen_hardening_candidates -fstack-clash-protection)
  endif()
  foreach(flag ${recgen_hardening_candidates})
    string(MAKE_C_IDENTIFIER "recgen_has${flag}" result)
    recgen_try_flags(${result} ${flag})
    if(${result})
      add_compile_options(${flag})
      if(flag STREQUAL "-fstack-protector-strong")
        add_link_options(${flag})
      endif()
      list(APPEND recgen_hardening_taken ${flag})
    endif()
  endforeach()
  recgen_try_flags(recgen_has_format_security -Wformat -Werror=format-security)
  if(recgen_has_format_security)
    add_compile_options(-Wformat -Werror=format-security)
    list(APPEND recgen_hardening_taken -Wformat -Werror=format-security)
  endif()

  # _FORTIFY_SOURCE needs optimisation (glibc warns without it, which a build with warnings as
  # errors does not survive), so only the optimised configurations get it; a compiler that defines
  # it already has it redefined rather than warned about.
  recgen_try_flags(recgen_has_fortify_source -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  if(recgen_has_fortify_source)
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    list(APPEND recgen_hardening_taken "-D_FORTIFY_SOURCE=2")
  endif()

  # Relocations read-only after start, all symbols bound at start. Only ELF linkers have -z.
  set(CMAKE_REQUIRED_LINK_OPTIONS "LINKER:--fatal-warnings")
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" recgen_has_relro_now)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(recgen_has_relro_now AND NOT WIN32)
    add_link_options("LINKER:-z,relro,-z,now")
    list(APPEND recgen_hardening_taken "-Wl,-z,relro,-z,now")
  endif()

  # PIE, where the target makes dynamic executables (not for a static link, not on Windows). The
  # code is compiled -fPIE rather than CMake's -fPIC for the libraries: they only ever go into
  # executables, and -fPIC would forbid inlining across their exported functions.
  if(NOT WIN32 AND NOT CMAKE_EXE_LINKER_FLAGS MATCHES "(^| )-static( |$)")
    set(CMAKE_REQUIRED_LINK_OPTIONS -pie)  # at the link only: Clang warns of -pie in a compilation
    recgen_try_flags(recgen_has_pie -fPIE)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(recgen_has_pie)
      add_compile_options(-fPIE)
      add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")
      list(APPEND recgen_hardening_taken "PIE")
    endif()
  endif()

  # Each program keeps only the code it calls: recgen leaves out the reading that reccheck shares
  # with it in the library, whose read() lintian would count as a function called unfortified.
  set(CMAKE_REQUIRED_LINK_OPTIONS "LINKER:--gc-sections")
  recgen_try_flags(recgen_has_gc_sections -ffunction-sections -fdata-sections)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(recgen_has_gc_sections)
    add_compile_options(-ffunction-sections -fdata-sections)
    add_link_options("LINKER:--gc-sections")
    list(APPEND recgen_hardening_taken "-Wl,--gc-sections")
  endif()

  list(JOIN recgen_hardening_taken " " recgen_hardening_taken)
  message(STATUS "Hardening: ${recgen_hardening_taken}")
endif()
