# The hardening Debian builds its packages with, from dpkg-buildflags (all of it: fortified
# libc calls, stack protector, read-only relocations bound at start), for every optimised
# build of the programs. The build type keeps the say over optimisation and debug information,
# so -O and -g are left out; the sanitizer and fuzzing builds keep their own instrumentation.
option(TIDEPOOL_HARDENING "Compile and link with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(TIDEPOOL_HARDENING AND DPKG_BUILDFLAGS AND NOT TIDEPOOL_SANITIZE AND NOT TIDEPOOL_TSAN
   AND NOT TIDEPOOL_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(TIDEPOOL_HARDENED ON)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9s]?|ffile-prefix-map=.*)$")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()
