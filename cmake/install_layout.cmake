# Where the installed programs find their data: share/games/tidepool under the prefix, found
# relative to the installed executable so that any prefix (a package, a test's scratch prefix)
# works, with the configured absolute path as the last resort. The programs go to games/, as
# Debian installs games. The prefix is /usr unless one is given, as Debian configures the
# builds of its packages: the package is made from this build, and the manual page and the
# built-in data path say where the package puts the data.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install path prefix" FORCE)
endif()
include(GNUInstallDirs)
set(TIDEPOOL_GAMES_DIR games)
set(TIDEPOOL_DATA_SUBDIR ${CMAKE_INSTALL_DATADIR}/games/tidepool)
set(TIDEPOOL_FULL_DATA_DIR ${CMAKE_INSTALL_PREFIX}/${TIDEPOOL_DATA_SUBDIR})
file(RELATIVE_PATH TIDEPOOL_DATA_FROM_BIN ${CMAKE_INSTALL_PREFIX}/${TIDEPOOL_GAMES_DIR}
     ${CMAKE_INSTALL_PREFIX}/${TIDEPOOL_DATA_SUBDIR})

# The desktop entry's id, which the window takes as its class so that the desktop ties the two.
set(TIDEPOOL_APP_ID io.github.tidepool_demo.tidepool)
target_compile_definitions(tidepool_app PRIVATE TIDEPOOL_APP_ID="${TIDEPOOL_APP_ID}")
