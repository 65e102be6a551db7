#!/usr/bin/env bash
# Builds the Debian package with cpack, unpacks it into a scratch root with dpkg -x and starts the
# suite from there with the installed command tolvane, headless: LAUNCHER's first screen, SPCHUB,
# FORMPLOT printing a chart of the demo database through the print utility, and back to the end.
# Also checks the package's dependencies and where tolvane puts the working directory.
#   package_test.sh <build dir> <source dir> [runtime linked in: ON|OFF] [libraries linked in: ON|OFF]
# The sanitizer and fuzzing builds link the C++ runtime as a shared library, so their package
# depends on it.
set -euo pipefail
build=$1
source=$2
runtime_linked_in=${3:-ON}
libraries_linked_in=${4:-ON}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAILED: cpack"; exit 1; }
debs=("$scratch"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAILED: cpack made no one .deb"; exit 1; }
deb=${debs[0]}

# The run-time dependencies: the shared libraries of the programs and the packages of the tools
# and fonts they use.
depends=$(dpkg-deb -f "$deb" Depends)
depend_names=$(sed -e 's/ ([^)]*)//g' -e 's/, /\n/g' <<< "$depends")
for package in libc6 libcairo2 fonts-dejavu-core; do
  grep -q -x -F "$package" <<< "$depend_names" || fail "Depends lacks $package: $depends"
done
# Linked into the programs (TOLVANE_STATIC_RUNTIME and TOLVANE_STATIC_LIBS, on by default): the
# C++ runtime, png, zlib and ncurses. The screen fonts are built into the programs, so the console
# fonts are needed at build time only. The print utility draws its chart pages itself: no HP-GL or
# PostScript converter is needed.
linked_in=()
[ "$runtime_linked_in" = ON ] && linked_in+=(libstdc++6)
[ "$libraries_linked_in" = ON ] && linked_in+=(libncursesw6 libpng16-16 zlib1g)
for package in "${linked_in[@]}" console-setup-linux hp2xx ghostscript; do
  if grep -q -x -F "$package" <<< "$depend_names"; then fail "Depends names $package: $depends"; fi
done
[ "$(dpkg-deb -f "$deb" Package)" = tolvane ] || fail "the package is not named tolvane"

root=$scratch/root
dpkg -x "$deb" "$root"
program_dir=$root/usr/libexec/tolvane
for file in usr/bin/tolvane usr/bin/tvdb usr/share/doc/tolvane/README.md \
            usr/share/doc/tolvane/copyright usr/libexec/tolvane/digimatic-sim \
            usr/share/man/man1/tolvane.1.gz usr/share/man/man1/tvdb.1.gz; do
  [ -f "$root/$file" ] || fail "the package has no $file"
done
for page in tolvane tvdb; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q '^\.SH SYNOPSIS' ||
    fail "the manual page of $page is no compressed manual page"
done
# Every path the package's files name is in the package: the manual pages lead to the guide.
"$source/tests/install/check_installed_paths.sh" "$root/usr" /usr "$source" --with-docs ||
  fail "the package's files name paths it does not have"
# The copyright file in the machine-readable form, with the licence of every file stated.
copyright=$root/usr/share/doc/tolvane/copyright
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file has no Format line"
grep -q '^Files: \*$' "$copyright" && grep -q '^License: ' "$copyright" ||
  fail "the copyright file states no licence for the files"
while read -r program; do
  [ -z "$program" ] || [ -x "$program_dir/$program" ] || fail "the package has no program $program"
done < "$build/programs.txt"
for standin in SPCHUB RZ RZHERC CHARTHUB MOVEHUB CHARTSUM MOVESUM KEYINCHART KEYINSPREAD; do
  [ "$(readlink "$program_dir/$standin")" = tv-standin ] || fail "$standin is no link to tv-standin"
done
for doc in "$source"/docs/*.md "$source"/docs/pictures/*.png; do
  [ -f "$root/usr/share/doc/tolvane/${doc#"$source"/}" ] || fail "the package has no ${doc#"$source"/}"
done

# The suite from the package, headless, in the default working directory.
home=$scratch/home
mkdir -p "$home"
printf '1<Enter>1<Enter>1<Enter><F4><F2>Y9<Enter><Esc>' > "$scratch/keys"
status=0
env -u XDG_DATA_HOME HOME="$home" TOLVANE_HEADLESS=1 TOLVANE_KEYS="$scratch/keys" \
    TOLVANE_SNAPSHOTS="$scratch/snaps" TOLVANE_DATE="03-15-1991 10:30" \
    "$root/usr/bin/tolvane" --demo >"$scratch/run.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/run.log"; fail "tolvane ended with status $status"; }
work=$home/.local/share/tolvane
for file in SP.DAT platform.conf CTLDATA/CTL-LIB.A CAPDATA/CAP-LIB.A MVGDATA/MVG-LIB.A; do
  [ -f "$work/$file" ] || fail "the working directory has no $file"
done
[ "$(readlink "$work/LAUNCHER")" = "$(readlink -f "$program_dir")/LAUNCHER" ] ||
  fail "LAUNCHER in the working directory does not lead to the installed program"
cmp -s "$scratch/snaps/0001.txt" "$source/tests/golden/launcher/menu.txt" ||
  fail "LAUNCHER's first screen differs: $(diff "$scratch/snaps/0001.txt" "$source/tests/golden/launcher/menu.txt" | head -5)"
cmp -s "$scratch/snaps/0001.colours" "$source/tests/golden/launcher/menu.colours" ||
  fail "LAUNCHER's first screen has other colours"
# The chain's screens in order: SPCHUB, FORMPLOT's product selection, SPCHUB again, LAUNCHER.
order=$(for snap in "$scratch"/snaps/*.txt; do
          case $(head -n 1 "$snap") in
            *'OPTION SELECTION'*) echo LAUNCHER ;;
            *'SPC MAIN MENU'*) echo SPCHUB ;;
            *'PRODUCT SELECTION'*) echo FORMPLOT ;;
          esac
        done | uniq | paste -sd ' ' -)
[ "$order" = "LAUNCHER SPCHUB FORMPLOT SPCHUB LAUNCHER" ] || fail "the screens ran $order"
chart=$work/PRINT/CHART-0001.png
[ "$(head -c 8 "$chart" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
  fail "FORMPLOT's chart was not printed to PRINT/CHART-0001.png"
grep -q 'CHART-0001.png' "$scratch/run.log" || fail "tolvane did not list the printed chart"

# Run again: the settings and the database stay as the user left them.
echo 'paper = letter' >> "$work/platform.conf"
library=$(md5sum < "$work/CTLDATA/CTL-LIB.A")
HOME="$home" XDG_DATA_HOME="" "$root/usr/bin/tolvane" --demo --setup-only 2>"$scratch/again.log" ||
  fail "the second set-up failed"
grep -q 'paper = letter' "$work/platform.conf" || fail "the second set-up replaced platform.conf"
[ "$(md5sum < "$work/CTLDATA/CTL-LIB.A")" = "$library" ] || fail "the second set-up changed the database"
grep -q 'keeping the database in' "$scratch/again.log" || fail "no word that the demo was not written again"

# XDG_DATA_HOME is used when it is absolute, ignored when relative; a directory given wins.
HOME="$home" XDG_DATA_HOME="$scratch/xdg" "$root/usr/bin/tolvane" --setup-only
[ -f "$scratch/xdg/tolvane/SP.DAT" ] && [ -L "$scratch/xdg/tolvane/SPCHUB" ] ||
  fail "the working directory is not under an absolute XDG_DATA_HOME"
rm -rf "$home/.local"
(cd "$scratch" && HOME="$home" XDG_DATA_HOME=relative "$root/usr/bin/tolvane" --setup-only)
[ -f "$home/.local/share/tolvane/SP.DAT" ] && [ ! -e "$scratch/relative" ] ||
  fail "a relative XDG_DATA_HOME was not ignored"
HOME="$home" "$root/usr/bin/tolvane" --setup-only "$scratch/given"
[ -f "$scratch/given/SP.DAT" ] && [ ! -e "$scratch/given/CTLDATA" ] ||
  fail "the directory given is not set up (without the demo database)"

# A wrong command line changes nothing.
for args in "--bogus" "one two"; do
  status=0
  # shellcheck disable=SC2086 # the words of $args are the arguments
  (cd "$scratch" && HOME="$scratch/wrong" "$root/usr/bin/tolvane" $args >/dev/null 2>&1) || status=$?
  [ "$status" -eq 2 ] || fail "tolvane $args ended with status $status, not 2"
  [ ! -e "$scratch/wrong" ] && [ ! -e "$scratch/one" ] || fail "tolvane $args laid out a directory"
done

[ "$failures" -eq 0 ] || exit 1
echo "the package installs and starts the suite"
