#!/bin/sh
# The layer check on scratch trees: a tree that keeps to the table passes (a row whose folder is not
# there is inert); an include from a higher layer, from a sibling program, up the tree by "..", and
# a folder with sources and no row each fail it, and the failure names the file.
#   check_layers_refuses.sh <check_layers.sh>
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

cat > "$scratch/table" <<'TABLE'
platform
foundation  platform
alpha       platform foundation
beta        platform foundation
outside     platform foundation alpha
absent      platform
tests       *
TABLE

tree() {
  rm -rf "$scratch/src"
  mkdir -p "$scratch/src/platform" "$scratch/src/foundation" "$scratch/src/alpha" \
           "$scratch/src/beta" "$scratch/src/outside/sub" "$scratch/src/tests"
  echo '#include <sys/stat.h>' > "$scratch/src/platform/screen.h"
  printf '#include "platform/screen.h"\n#include <vector>\n' > "$scratch/src/foundation/base.h"
  printf '#include "foundation/base.h"\n#include "alpha/alpha.h"\n' > "$scratch/src/alpha/alpha.cpp"
  echo '#include "platform/screen.h"' > "$scratch/src/beta/beta.cpp"
  echo '#include "alpha/alpha.h"' > "$scratch/src/outside/sub/use.cpp"
  echo '#include "beta/beta.h"' > "$scratch/src/tests/beta_test.cpp"
}

expect() {  # expect <pass|fail> <case> [text the output must hold]
  out=$("$check" "$scratch/src" "$scratch/table" 2>&1)
  rc=$?
  if [ "$1" = pass ] && [ $rc -ne 0 ]; then
    echo "FAIL $2: refused a tree that keeps to the table:"; echo "$out"; status=1
  elif [ "$1" = fail ] && [ $rc -eq 0 ]; then
    echo "FAIL $2: passed"; status=1
  elif [ -n "$3" ] && ! printf '%s\n' "$out" | grep -qF "$3"; then
    echo "FAIL $2: the output does not name $3:"; echo "$out"; status=1
  else
    echo "ok   $2"
  fi
}

tree
expect pass "a tree that keeps to the table"

tree
echo '#include "foundation/base.h"' >> "$scratch/src/platform/screen.h"
expect fail "the platform includes the foundation" "platform/screen.h"

tree
echo '#include "alpha/alpha.h"' >> "$scratch/src/foundation/base.h"
expect fail "the foundation includes a program" "foundation/base.h"

tree
echo '  #  include "beta/beta.h"' >> "$scratch/src/alpha/alpha.cpp"
expect fail "a program includes a sibling program" "alpha/alpha.cpp"

tree
echo '#include "beta/beta.h"' >> "$scratch/src/outside/sub/use.cpp"
expect fail "an outside program in a subfolder includes a program it may not" "outside/sub/use.cpp"

tree
echo '#include "../alpha/alpha.h"' >> "$scratch/src/beta/beta.cpp"
expect fail "an include up the tree" "beta/beta.cpp"

tree
echo '#include <alpha/alpha.h>' >> "$scratch/src/beta/beta.cpp"
expect fail "an include in angle brackets" "beta/beta.cpp"

tree
mkdir -p "$scratch/src/gamma"
echo '#include "platform/screen.h"' > "$scratch/src/gamma/gamma.cpp"
expect fail "a folder with sources and no row" "gamma/ has sources and no row"

exit $status
