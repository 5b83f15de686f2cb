# Where the installed programs find their data: share/games/tidepool under the prefix, found
# relative to the installed executable so that any prefix (a package, a test's scratch prefix)
# works, with the configured absolute path as the last resort.
include(GNUInstallDirs)
set(TIDEPOOL_DATA_SUBDIR ${CMAKE_INSTALL_DATADIR}/games/tidepool)
set(TIDEPOOL_FULL_DATA_DIR ${CMAKE_INSTALL_PREFIX}/${TIDEPOOL_DATA_SUBDIR})
file(RELATIVE_PATH TIDEPOOL_DATA_FROM_BIN ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${TIDEPOOL_DATA_SUBDIR})
