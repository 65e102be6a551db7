#!/bin/sh
# Fails when README.md leaves out a document under docs/ or names a document that does not exist.
# Usage: check_readme.sh <source dir>
cd "$1" || exit 1
status=0
for doc in docs/*.md; do
  if ! grep -q "\`$doc\`" README.md; then
    echo "README.md does not name $doc"
    status=1
  fi
done
for doc in $(grep -o '`docs/[^`]*`' README.md | tr -d '`' | sort -u); do
  if [ ! -f "$doc" ]; then
    echo "README.md names $doc, which does not exist"
    status=1
  fi
done
exit $status
