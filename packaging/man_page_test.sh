#!/usr/bin/env bash
# man_page_test.sh BUILD_DIR: the manual pages of the build name every option of their
# program's --help and every exit status it gives, carry a date mandoc reads, and pass
# `mandoc -Tlint` without a message.
set -euo pipefail
build=$(cd "$1" && pwd)
status=0
check() {  # PROGRAM PAGE.gz
  local help page lint
  help=$("$1" --help)
  page=$(zcat "$2")
  for option in $(grep -oE '^  --[a-z0-9-]+' <<<"$help"); do
    escaped=$(sed 's/-/\\-/g' <<<"$option")
    grep -qF -- "$escaped" <<<"$page" || { echo "man page test: $2 lacks $option" >&2; status=1; }
  done
  # The exit statuses: the numbers of --help's "Exit status:" paragraph, in the page's section.
  local codes section
  codes=$(awk '/Exit status:/ {on = 1} on {print} on && /^$/ {exit}' <<<"$help" | sed 's/.*Exit status://' |
          grep -oE '(^|[ /])[0-9]+' | tr -d ' /' | sort -u)
  section=$(awk '/^\.SH "EXIT STATUS"/ {on = 1; next} /^\.SH/ {on = 0} on' <<<"$page")
  [ -n "$codes" ] || { echo "man page test: $1 --help gives no exit status" >&2; status=1; }
  for code in $codes; do
    grep -qE "(^|[^0-9])$code([^0-9]|$)" <<<"$section" ||
      { echo "man page test: $2 lacks exit status $code in EXIT STATUS" >&2; status=1; }
  done
  grep -qE '^\.TH [^ ]+ "?[0-9]"? "[0-9]{4}-[0-9]{2}-[0-9]{2}"' <<<"$page" ||
    { echo "man page test: $2 has no YYYY-MM-DD date: $(grep '^\.TH' <<<"$page")" >&2; status=1; }
  lint=$(zcat "$2" | mandoc -Tlint 2>&1) || true
  [ -z "$lint" ] || { echo "man page test: mandoc -Tlint on $2:" >&2; echo "$lint" >&2; status=1; }
}
check "$build/tidepool" "$build/packaging/tidepool.6.gz"
check "$build/packaging/tidepool-modrender" "$build/packaging/tidepool-modrender.6.gz"
[ $status = 0 ] && echo "man page test: both pages list every option and exit status, mandoc -Tlint is clean"
exit $status
