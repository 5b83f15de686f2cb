# What `cmake --install` puts where (GNUInstallDirs), and the .deb that CPack builds from it.
# Included after the programs and the generated data are defined.
set(TIDEPOOL_APP_ID io.github.tidepool_demo.tidepool)
set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(configured ${CMAKE_BINARY_DIR}/packaging)
configure_file(${packaging}/${TIDEPOOL_APP_ID}.metainfo.xml.in ${configured}/${TIDEPOOL_APP_ID}.metainfo.xml @ONLY)
configure_file(${packaging}/tidepool.6 ${configured}/tidepool.6 @ONLY)
configure_file(${packaging}/tidepool-modrender.1 ${configured}/tidepool-modrender.1 @ONLY)

install(TARGETS tidepool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# "modrender" alone would be a generic name among the system's commands.
install(PROGRAMS $<TARGET_FILE:modrender> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME tidepool-modrender)
# A renamed program is no installed target: strip it as `--strip` (and the package) strips those.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tidepool-modrender\")
endif()")
install(FILES ${CMAKE_BINARY_DIR}/TIDEPOOL.MOD ${CMAKE_BINARY_DIR}/OBJECTS.DAT DESTINATION ${TIDEPOOL_DATA_SUBDIR})
install(FILES ${packaging}/${TIDEPOOL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${configured}/${TIDEPOOL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${configured}/tidepool.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${configured}/tidepool-modrender.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${packaging}/FONT-NOTICE ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tidepool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The tidepool developers <tidepool@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-running 1990s VGA demonstration on an emulated PC")
set(CPACK_PACKAGE_DESCRIPTION "Seven real-time VGA scenes paced by a tracker module that plays on an emulated \
wavetable sound card, in a window with sound or headless for screenshots, sound files and recordings. \
With tidepool-modrender, which plays any MOD file through the same player and card.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries the programs link, by their Debian runtime packages: SDL2, libsamplerate and
# libsoxr, libpng and zlib, and the C and C++ runtimes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.12), libsamplerate0 (>= 0.1.9), libsoxr0, libpng16-16 | libpng16-16t64, zlib1g, libc6, libstdc++6, libgcc-s1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
include(CPack)

if(BUILD_TESTING)
  add_test(NAME installed_show_runs_from_another_directory COMMAND bash ${packaging}/install_test.sh ${CMAKE_BINARY_DIR})
  add_test(NAME deb_package_holds_the_programs_and_their_files COMMAND bash ${packaging}/deb_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(installed_show_runs_from_another_directory deb_package_holds_the_programs_and_their_files
                       PROPERTIES TIMEOUT 600)
endif()
