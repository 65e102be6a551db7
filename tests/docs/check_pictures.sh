#!/bin/sh
# Fails when the user guide shows a picture that docs/pictures/ lacks, or docs/pictures/ holds a
# picture that the guide does not show or that tools/make-pictures does not make.
# Usage: check_pictures.sh <source dir>
cd "$1" || exit 1
status=0
for picture in $(grep -o 'pictures/[A-Za-z0-9_-]*\.png' docs/USER-GUIDE.md | sort -u); do
  if [ ! -f "docs/$picture" ]; then
    echo "docs/USER-GUIDE.md shows docs/$picture, which does not exist"
    status=1
  fi
done
for file in docs/pictures/*.png; do
  name=$(basename "$file" .png)
  if ! grep -q "pictures/$name\.png" docs/USER-GUIDE.md; then
    echo "docs/USER-GUIDE.md does not show $file"
    status=1
  fi
  if ! grep -q -E "^([a-z]+=[^ ]+ )?(screen|page) $name " tools/make-pictures; then
    echo "tools/make-pictures does not make $file"
    status=1
  fi
done
exit $status
