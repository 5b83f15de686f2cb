# What `cmake --install` puts where, and the .deb that CPack builds from it. Included after the
# programs and the generated data are defined.
set(TIDEPOOL_HOMEPAGE https://github.com/tidepool-demo/tidepool)
# Where the web site publishes build/screenshots/ (tools/screenshots), which the metainfo names.
set(TIDEPOOL_HOMEPAGE_SCREENSHOTS https://tidepool-demo.github.io/tidepool/screenshots)
set(TIDEPOOL_MAINTAINER "The tidepool developers <tidepool-demo@users.noreply.github.com>")
set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(configured ${CMAKE_BINARY_DIR}/packaging)

# The release, from the changelog's newest entry: its version must be the project's, and its
# date dates the manual pages and the metadata.
file(STRINGS ${packaging}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tidepool \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}")
endif()
file(STRINGS ${packaging}/changelog changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH ", ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) " _ "${changelog_trailer}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
if(month LESS 0)
  message(FATAL_ERROR "packaging/changelog: no date in \"${changelog_trailer}\"")
endif()
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
string(LENGTH "${month}" digits)
if(digits EQUAL 1)
  set(month 0${month})
endif()
set(TIDEPOOL_RELEASE_DATE ${CMAKE_MATCH_3}-${month}-${CMAKE_MATCH_1})

configure_file(${packaging}/${TIDEPOOL_APP_ID}.metainfo.xml.in ${configured}/${TIDEPOOL_APP_ID}.metainfo.xml @ONLY)
configure_file(${packaging}/tidepool.h2m.in ${configured}/tidepool.h2m @ONLY)

# The manual pages, made from the programs' --help by help2man, compressed, and the changelog
# compressed the same way (gzip -9n: no name or time stamp, the same bytes on every build).
# modrender's page is made under its installed name, which its --version and --help then say.
set(man_pages ${configured}/tidepool.6.gz ${configured}/tidepool-modrender.6.gz)
add_custom_command(
  OUTPUT ${man_pages}
  COMMAND bash ${packaging}/write_man_page.sh $<TARGET_FILE:tidepool> 6 ${TIDEPOOL_RELEASE_DATE}
          ${configured}/tidepool.h2m ${configured}/tidepool.6.gz
  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:modrender> ${configured}/tidepool-modrender
  COMMAND bash ${packaging}/write_man_page.sh ${configured}/tidepool-modrender 6 ${TIDEPOOL_RELEASE_DATE}
          ${packaging}/tidepool-modrender.h2m ${configured}/tidepool-modrender.6.gz
  DEPENDS tidepool modrender ${packaging}/write_man_page.sh ${configured}/tidepool.h2m ${packaging}/tidepool-modrender.h2m
  COMMENT "Writing the manual pages")
add_custom_command(
  OUTPUT ${configured}/changelog.gz
  COMMAND gzip -9n -c ${packaging}/changelog > ${configured}/changelog.gz
  DEPENDS ${packaging}/changelog)
add_custom_target(tidepool_docs ALL DEPENDS ${man_pages} ${configured}/changelog.gz)

# Everything the install below takes from the build: tools/run.sh builds this, so that
# `cmake --install build` and the package work after it without building the tests.
add_custom_target(installed_files DEPENDS tidepool modrender tidepool_mod objects_dat tidepool_icons tidepool_docs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
install(TARGETS tidepool RUNTIME DESTINATION ${TIDEPOOL_GAMES_DIR})
# "modrender" alone would be a generic name among the system's commands.
install(PROGRAMS $<TARGET_FILE:modrender> DESTINATION ${TIDEPOOL_GAMES_DIR} RENAME tidepool-modrender)
# Stripped as Debian strips programs (`--strip`, and the package): without the symbols, and
# without the compiler's comment and note sections either.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  foreach(program tidepool tidepool-modrender)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${TIDEPOOL_GAMES_DIR}/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()")
install(FILES ${CMAKE_BINARY_DIR}/TIDEPOOL.MOD ${CMAKE_BINARY_DIR}/OBJECTS.DAT DESTINATION ${TIDEPOOL_DATA_SUBDIR})
install(FILES ${packaging}/${TIDEPOOL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${configured}/${TIDEPOOL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The licences of the programs and of the font in one machine-readable copyright file.
install(FILES ${packaging}/copyright ${configured}/changelog.gz ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tidepool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TIDEPOOL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-running 1990s VGA demonstration on an emulated PC")
# Lines of at most 80 columns, as the control file's extended description wants them.
set(CPACK_PACKAGE_DESCRIPTION "Seven real-time VGA scenes paced by a tracker module that plays on an emulated
wavetable sound card, in a window with sound, or headless for screenshots,
sound files and video recordings. With tidepool-modrender, which plays any MOD
file through the same player and sound card.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TIDEPOOL_HOMEPAGE})
# Depends from the libraries the programs link (dpkg-shlibdeps), as Debian's own builds do.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package is made from this build: a build configured for another prefix would say the
# wrong data directory in its manual page and its built-in fallback.
configure_file(${packaging}/cpack_checks.cmake.in ${configured}/cpack_checks.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${configured}/cpack_checks.cmake)
include(CPack)

if(BUILD_TESTING)
  add_test(NAME installed_show_runs_from_another_directory COMMAND bash ${packaging}/install_test.sh ${CMAKE_BINARY_DIR})
  # The package of a build as Debian builds it: a sanitizer or debug build is never shipped.
  if(TIDEPOOL_HARDENED)
    add_test(NAME deb_package_passes_lintian COMMAND bash ${packaging}/deb_test.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(deb_package_passes_lintian PROPERTIES TIMEOUT 600)
  endif()
  add_test(NAME man_pages_list_every_option COMMAND bash ${packaging}/man_page_test.sh ${CMAKE_BINARY_DIR})
  # The sanitizers' own memory would make the resident size meaningless.
  if(TIDEPOOL_SANITIZE OR TIDEPOOL_TSAN)
    set(window_memory_limit_kb 0)
  else()
    set(window_memory_limit_kb 30720)  # 30 MiB
  endif()
  add_test(NAME desktop_entry_starts_the_window_it_names
           COMMAND bash ${packaging}/desktop_entry_test.sh ${CMAKE_BINARY_DIR} ${window_memory_limit_kb})
  set_tests_properties(installed_show_runs_from_another_directory
                       man_pages_list_every_option desktop_entry_starts_the_window_it_names PROPERTIES TIMEOUT 600)
endif()
