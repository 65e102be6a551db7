#!/usr/bin/env bash
# tools/test --help prints its usage and runs nothing; an unknown argument gets the usage and exit
# status 2. The script runs from a scratch copy of the tools folder without install-deps, so a
# tools/test that ignored its argument would fail at once instead of starting a full run.
#   check_test_usage.sh <source dir>
set -uo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tools"
cp "$1/tools/test" "$scratch/tools/test"
status=0
out=$("$scratch/tools/test" --help 2>&1); rc=$?
[ "$rc" -eq 0 ] || { echo "tools/test --help: exit status $rc"; status=1; }
grep -q '^usage: tools/test' <<< "$out" || { echo "tools/test --help printed no usage:"; echo "$out"; status=1; }
out=$("$scratch/tools/test" --bogus 2>&1); rc=$?
[ "$rc" -eq 2 ] || { echo "tools/test --bogus: exit status $rc, not 2"; status=1; }
grep -q '^usage: tools/test' <<< "$out" || { echo "tools/test --bogus printed no usage"; status=1; }
exit $status
