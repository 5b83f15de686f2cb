# Checks the test scripts share; source it. need_tools TOOL...: fails the test (exit 1) when
# one is missing, since tools/setup.sh installs them all. need_show_data BUILD_DIR: skips it
# (exit 77) when the build has not made the show's data files yet.
need_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (bash tools/setup.sh): failed"; exit 1; }
  done
}
need_show_data() {
  for f in TIDEPOOL.MOD OBJECTS.DAT; do
    [ -f "$1/$f" ] || { echo "no $1/$f yet: skipped"; exit 77; }
  done
}
