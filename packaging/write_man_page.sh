#!/usr/bin/env bash
# write_man_page.sh PROGRAM SECTION DATE INCLUDE OUTPUT.gz: the manual page of PROGRAM made by
# help2man from its own --help and --version, so that it lists every option the program has,
# with the sections of INCLUDE (help2man's include format) around them. Then, for man and
# mandoc alike: the usage line goes (the SYNOPSIS says it), the paragraph from "Exit status:"
# on becomes the EXIT STATUS section, the date is DATE (YYYY-MM-DD), text lines are wrapped
# at 79 columns; the page is compressed as Debian installs manual pages.
set -euo pipefail
program=$1 section=$2 date=$3 include=$4 output=$5
manual="User Commands"
[ "$section" = 6 ] && manual="Games"
page=$(help2man --no-info --section "$section" --manual "$manual" --include "$include" "$program")
awk -v date="$date" '
  # A paragraph break is held until a line follows that it separates: none before a section.
  function put(text) {
    if (text ~ /^\.PP$/) { held = 1; return }
    if (held && text !~ /^\.SH/) print ".PP"
    held = 0
    print text
  }
  # A text line breaks at any space; a piece that would read as a request is escaped.
  function emit(text,    cut) {
    while (length(text) > 79 && (cut = lastSpace(substr(text, 1, 79))) > 0) {
      putText(substr(text, 1, cut - 1))
      text = substr(text, cut + 1)
    }
    putText(text)
  }
  function putText(text) { if (text ~ /^[.\047]/) text = "\\&" text; put(text) }
  function lastSpace(text,    i) { for (i = length(text); i > 1; i--) if (substr(text, i, 1) == " ") return i; return 0 }
  /^\.TH / && !dated { sub(/"[A-Z][a-z]+ [0-9]+"/, "\"" date "\""); dated = 1; put($0); next }
  /^usage: / { dropPP = 1; next }
  dropPP && /^\.PP$/ { dropPP = 0; next }
  { dropPP = 0 }
  /^[.\047]/ { put($0); next }
  (at = index($0, "Exit status:")) > 0 {
    if (at > 1) emit(substr($0, 1, at - 2))
    put(".SH \"EXIT STATUS\"")
    emit(substr($0, at + length("Exit status: ")))
    next
  }
  { emit($0) }
  END { if (held) print ".PP" }
' <<<"$page" | gzip -9n >"$output.tmp"
mv "$output.tmp" "$output"
