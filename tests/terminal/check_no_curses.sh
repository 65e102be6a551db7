#!/bin/sh
# Fails when any of the given executables needs the curses library or holds its symbols.
status=0
for exe in "$@"; do
  if readelf -d "$exe" | grep -qi 'ncurses\|tinfo'; then
    echo "$exe needs the curses library"
    status=1
  fi
  if nm -C "$exe" 2>/dev/null | grep -q ' T \(newterm\|get_wch\)$\| U \(newterm\|get_wch\)'; then
    echo "$exe holds curses calls"
    status=1
  fi
done
exit $status
