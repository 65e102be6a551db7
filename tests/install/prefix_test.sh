#!/usr/bin/env bash
# Installs the build under prefixes other than the configured one, as cmake --install --prefix
# does, directly and staged below DESTDIR, and checks that the installed files name the paths of
# the prefix they were installed under (check_installed_paths.sh), that the manual pages are
# valid, and that the installed tolvane finds its programs.
#   prefix_test.sh <build dir> <source dir>
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

direct=$scratch/opt/tolvane
cmake --install "$build" --prefix "$direct" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; echo "FAILED: cmake --install --prefix"; exit 1; }
"$source/tests/install/check_installed_paths.sh" "$direct" "$direct" "$source" || fail "paths of $direct"

DESTDIR=$scratch/stage cmake --install "$build" --prefix /opt/tolvane-staged >"$scratch/staged.log" 2>&1 ||
  { cat "$scratch/staged.log"; echo "FAILED: cmake --install with DESTDIR"; exit 1; }
"$source/tests/install/check_installed_paths.sh" "$scratch/stage/opt/tolvane-staged" /opt/tolvane-staged \
  "$source" || fail "paths of the staged installation"

# The manual pages are manual pages that groff takes without a warning.
for page in tolvane tvdb; do
  file=$direct/share/man/man1/$page.1.gz
  [ -f "$file" ] || { fail "no manual page $page"; continue; }
  warnings=$(gzip -dc "$file" | groff -man -ww -z 2>&1) || fail "groff refuses the page of $page"
  [ -z "$warnings" ] || fail "the page of $page: $warnings"
done

# The installed command finds the programs of its own installation.
"$direct/bin/tolvane" --setup-only "$scratch/work" >"$scratch/setup.log" 2>&1 ||
  { cat "$scratch/setup.log"; fail "tolvane --setup-only"; }
[ "$(readlink -f "$scratch/work/LAUNCHER")" = "$(readlink -f "$direct/libexec/tolvane/LAUNCHER")" ] ||
  fail "the working directory's LAUNCHER is not the installed one"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "installed under other prefixes: the paths, pages and command are right"
