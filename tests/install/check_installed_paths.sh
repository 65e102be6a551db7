#!/usr/bin/env bash
# Checks every path of the installation that an installed file names: the paths of the table
# installed-paths.txt must be named, and every path a file names in the installation's folders
# (the documents, the programs, the manual pages, the commands) must lie under the prefix the
# files were installed for and be there.
#   check_installed_paths.sh <tree> <prefix> <source dir> [--with-docs]
# <tree> holds the files installed for <prefix> (the prefix itself, or where a package was
# unpacked with its prefix below). The documents copied unchanged from the source tree (README.md,
# docs/) describe the Debian package; with --with-docs (the package) they are checked too.
set -euo pipefail
tree=${1%/}
prefix=${2%/}
source=$3
with_docs=0
[ "${4:-}" = --with-docs ] && with_docs=1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The text of an installed file; nothing for programs and pictures.
text_of() {
  case $1 in
    *.gz) gzip -dc "$1" ;;
    *.png) ;;
    *) if [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" != 177ELF ]; then cat "$1"; fi ;;
  esac
}

# A path of this installation: one that names a folder or file the suite installs, wherever it
# lies (a path below another prefix is a fault).
is_installation_path() {
  case $1 in
    */share/doc/tolvane | */share/doc/tolvane/* | */libexec/tolvane | */libexec/tolvane/*) return 0 ;;
    */share/man/man1/tolvane.1* | */share/man/man1/tvdb.1* | */bin/tolvane | */bin/tvdb) return 0 ;;
  esac
  return 1
}

[ -d "$tree" ] || { echo "FAILED: no installation at $tree"; exit 1; }
checked=0
named=$(mktemp)
trap 'rm -f "$named"' EXIT
while IFS= read -r -d '' file; do
  relative=${file#"$tree"/}
  case $relative in
    README.md | share/doc/tolvane/README.md | share/doc/tolvane/docs/*) [ "$with_docs" -eq 1 ] || continue ;;
  esac
  while IFS= read -r path; do
    is_installation_path "$path" || continue
    checked=$((checked + 1))
    echo "$relative ${path#"$prefix"/}" >> "$named"
    case $path in
      "$prefix"/*) [ -e "$tree/${path#"$prefix"/}" ] || fail "$relative names $path, which is not installed" ;;
      *) fail "$relative names $path, outside the installation at $prefix" ;;
    esac
  done < <(text_of "$file" | grep -oE '(^|[^A-Za-z0-9._~$}/-])(/[A-Za-z0-9._+@-]+)+/?' |
           sed -E 's#^[^/]##' | sort -u)
done < <(find "$tree" -type f -print0)

# Every path of the table is among those named.
while read -r file path; do
  case $file in '' | '#'*) continue ;; esac
  grep -q -x -F "$file $path" "$named" || fail "$file does not name $prefix/$path"
done < "$source/tests/install/installed-paths.txt"

echo "$checked paths named by the installed files checked"
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
