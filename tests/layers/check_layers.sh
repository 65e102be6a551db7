#!/bin/sh
# Fails when a source file includes a header from a folder its folder may not use, by the table of
# layers (one row per folder, see layers.txt).
#   check_layers.sh <source root> <layer table>
root=$1
table=$2
status=0

rows=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$table")
folders=$(printf '%s\n' "$rows" | awk '{print $1}')

# Every folder of the tree holding sources has a row.
for dir in "$root"/*/; do
  name=$(basename "$dir")
  # A build folder inside the tree is not a layer.
  [ "$name" = build ] || [ -f "$dir/CMakeCache.txt" ] && continue
  if find "$dir" \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) -print -quit | grep -q .; then
    if ! printf '%s\n' "$folders" | grep -qx "$name"; then
      echo "$name/ has sources and no row in $table"
      status=1
    fi
  fi
done

printf '%s\n' "$rows" | {
  result=0
  while read -r folder allowed; do
    [ -d "$root/$folder" ] || continue
    case " $allowed " in *" * "*) continue ;; esac
    list=$(find "$root/$folder" \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) \
                -exec grep -H -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' {} +)
    [ -n "$list" ] || continue
    bad=$(printf '%s\n' "$list" | awk -v own="$folder" -v allowed="$allowed" -v root="$root" '
      BEGIN { n = split(allowed, a, " "); ok[own] = 1; for (i = 1; i <= n; i++) ok[a[i]] = 1 }
      {
        line = $0
        if (match(line, /#[[:space:]]*include[[:space:]]*["<][^">]*[">]/) == 0) next
        inc = substr(line, RSTART, RLENGTH)
        sub(/^#[[:space:]]*include[[:space:]]*["<]/, "", inc)
        sub(/[">]$/, "", inc)
        if (inc ~ /(^|\/)\.\.\//) { print line "  (a path up the tree)"; next }
        if (index(inc, "/") == 0) next
        top = inc; sub(/\/.*/, "", top)
        if (top in ok) next
        # Only folders of this tree are layers; <sys/stat.h> and the like are not.
        if (system("test -d \"" root "/" top "\"") == 0) print line
      }')
    if [ -n "$bad" ]; then
      echo "$folder/ may include only from: $folder $allowed"
      printf '%s\n' "$bad" | sed "s#^$root/#  #"
      result=1
    fi
  done
  exit $result
} || status=1
exit $status
