#!/bin/sh
# Fails when any of the given executables loads cairo, or a library of cairo's, at its start: the
# printer loads cairo only when it composes a print job.
status=0
for exe in "$@"; do
  needed=$(ldd "$exe") || { echo "$exe: ldd failed"; status=1; continue; }
  if echo "$needed" | grep -E 'lib(cairo|pixman|fontconfig|freetype|X11|xcb)'; then
    echo "$exe loads cairo's libraries at its start"
    status=1
  fi
done
exit $status
