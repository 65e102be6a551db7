#!/usr/bin/env bash
# The suite from a user's seat, in a real terminal: tmux (a server of its own, never the user's)
# runs the installed command tolvane on a scratch working directory with the demo database, 80 x 25,
# and the keys a user types walk through LAUNCHER, FORMPLOT (a chart printed), SPREADSTAT (a
# capability screen and its hard copy), TRANSLATE (a CSV file imported) and LOGGERIN (readings
# saved from the logger simulator), and back out. Each step waits for the screen it expects
# (capture-pane, polled); afterwards the printed files and the database (tvdb) are checked. The
# date is fixed to 03-15-1991 10:30 (the setting date), so the logged samples carry it.
#   walkthrough.sh <build dir> [TERM]
# TERM is the terminal type the suite runs under inside tmux (default tmux-256color).
set -uo pipefail
build=$(cd "$1" && pwd)
term=${2:-tmux-256color}
scratch=$(mktemp -d)
socket=tolvane-walk-$$-$RANDOM
tmux=(tmux -L "$socket" -f "$scratch/tmux.conf")
failures=0

socket_path=""
cleanup() {
  # The pane's processes end with the server (the hang-up reaches tolvane and the simulator);
  # the server leaves its socket behind.
  "${tmux[@]}" kill-server 2>/dev/null || true
  [ -n "$socket_path" ] && rm -f "$socket_path"
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
screen() { "${tmux[@]}" capture-pane -p -t walk 2>/dev/null; }
# Stops the walk with the screen as it is.
stop() {
  fail "$*"
  echo "--- the screen:"
  screen
  exit 1
}

# Waits until the screen shows every text given (at most 30 s).
wait_for() {  # text...
  local deadline=$((SECONDS + 30)) now text missing
  while :; do
    now=$(screen)
    missing=""
    for text in "$@"; do
      grep -q -F -- "$text" <<< "$now" || { missing=$text; break; }
    done
    [ -z "$missing" ] && return 0
    [ "$SECONDS" -ge "$deadline" ] && stop "the screen never showed \"$missing\""
    sleep 0.05
  done
}
# Waits until a file exists (at most 30 s).
wait_file() {  # path
  local deadline=$((SECONDS + 30))
  until [ -s "$1" ]; do
    [ "$SECONDS" -ge "$deadline" ] && stop "no file $1"
    sleep 0.05
  done
}
keys() { "${tmux[@]}" send-keys -t walk "$@"; }
# Types text (and nothing else) literally.
type_text() { "${tmux[@]}" send-keys -t walk -l "$1"; }

# ---- the installation and the working directory -------------------------------------------------
cmake --install "$build" --prefix "$scratch/stage" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; echo "FAILED: cmake --install"; exit 1; }
work=$scratch/work
mkdir -p "$work"
printf '"03-16-1991","08:00","LOT 7",22.01,21.99\r\n"03-16-1991","09:00","LOT 7",22.02,22.00\r\n' \
  > "$work/LOT7.CSV"
tvdb=$scratch/stage/bin/tvdb

cat > "$scratch/tmux.conf" <<'CONF'
set -g status off
set -sg escape-time 10
set -g default-terminal tmux-256color
CONF
"${tmux[@]}" new-session -d -s walk -x 80 -y 25 \
  "env TERM=$term TOLVANE_DATE='03-15-1991 10:30' '$scratch/stage/bin/tolvane' --demo '$work'; \
   echo \$? > '$scratch/ended'; sleep 600" || { echo "FAILED: tmux did not start"; exit 1; }
socket_path=$("${tmux[@]}" display -p '#{socket_path}')
size=$("${tmux[@]}" display -p -t walk '#{pane_width}x#{pane_height}')
[ "$size" = 80x25 ] || stop "the pane is $size, not 80x25"

# ---- LAUNCHER and SPCHUB --------------------------------------------------------------------------
wait_for "OPTION SELECTION" "1. STATISTICAL PROCESS CONTROL" "TOLVANE Software System" "<Esc> To Exit"
# The whole menu as the terminal shows it is the screen the headless tests keep as golden.
golden=$(dirname "$0")/../golden/launcher/menu.txt
if ! diff <(screen | sed 's/ *$//') <(sed 's/ *$//' "$golden") >"$scratch/menu.diff"; then
  fail "LAUNCHER's menu in the terminal differs from $golden:"
  cat "$scratch/menu.diff"
fi
keys 1 Enter
wait_for "SPC MAIN MENU" "SPCHUB (STAND-IN)" "FOR A PROGRAM OUTSIDE" "1. BLANK CONTROL CHART FORMS"

# ---- FORMPLOT: SHAFT 40-118 charted, one printed page per characteristic ------------------------
keys 1 Enter
wait_for "PRODUCT SELECTION" "SHAFT 40-118" "ENTER ITEM:"
keys 1 Enter
wait_for "SELECTED PRODUCTS" "  1 SHAFT 40-118"
keys F4
wait_file "$work/PRINT/CHART-0003.png"
wait_for "ENTER ITEM:" "F4 Chart"
keys F2
wait_for "Are You Sure Y/N?"
keys Y
wait_for "SPC MAIN MENU"

# ---- SPREADSTAT: the capability of SHAFT 40-118's outer diameter, with its hard copy ----------
keys 2 Enter
wait_for "CONTROL CHARTS" "CHARTHUB (STAND-IN)" "3. CAPABILITY ANALYSIS"
keys 3 Enter
wait_for "ONE CHARACTERISTIC FOR SPREADSTAT" "ANALYSIS HIS/CAP/NORM: HIS"
keys Enter Enter Enter Enter Enter
type_text CAP
keys F4
wait_for "NORMALITY TEST" "<F1>  NORMAL CURVE"
keys F1
wait_for "CAP.RATIO :" "CP. INDEX :" "CPK       :" "P/N: SHAFT 40-118" "C/M: OUTER DIAMETER" \
  "** NORMAL CURVE **" "ESTIMATED LIMITS"
capability=$(screen)
keys P
wait_for "CHARTSUM  X-BAR AND R CHART" "PART SHAFT 40-118" "LIMITS FROM SAMPLES" "<F2>"
wait_file "$work/PRINT/SCREEN-0001.png"
wait_file "$work/PRINT/JOB-0001.pdf"
keys F2
wait_for "CHARTHUB (STAND-IN)" "BACK FROM SPREADSTAT"

# ---- TRANSLATE: LOT7.CSV into PISTON PIN 22's study --------------------------------------------
keys 4 Enter
wait_for "PRODUCT NO.:"
type_text 5
keys Enter
wait_for "STUDY NO.:"
keys Enter
wait_for "VOLUME:"
keys Enter
wait_for "ROUTINE SELECTION" "PROCESS: PISTON PIN 22" "5. ASCII DELIMITED to TOLVANE"
keys 5 Enter
wait_for "FILE NAME:"
type_text LOT7.CSV
keys Enter
wait_for "N 4│22.01" "PRESS <Enter> TO CONTINUE"
keys Enter
wait_for "<= DATE: Text"
keys 1 Enter
wait_for "<= TIME: Text"
keys 2 Enter
wait_for "<= COMMENT: Text"
keys 3 Enter
wait_for "<= CHAR  1: Transfer Data?"
keys F10
wait_for "<= VALUE, CHAR  1, READING 1: Numeric"
keys 4 Enter
wait_for "<= VALUE, CHAR  1, READING 2: Numeric"
keys 5 Enter
wait_for "2 SAMPLES TRANSFERRED SUCCESSFULLY"
keys Enter
wait_for "ROUTINE SELECTION"
keys F2
wait_for "CHARTHUB (STAND-IN)" "BACK FROM TRANSLATE"

# ---- LOGGERIN: readings of the logger simulator into SHAFT 40-118's latest study --------------
keys 1 Enter
wait_for "PRODUCT NO.: 5"
type_text 1
keys Enter
wait_for "STUDY NO.:   2"
keys Enter
wait_for "DIGIMATIC DATA TRANSMISSION" "OUTER DIAMETER" "NO. OF SAMPLES:  60"
keys 1 Enter 2 Enter 3 Enter
wait_for "MAKE  SURE  DATA  LOGGER" "PRESS <Enter>"
keys Enter
wait_for "ALL DATA TRANSFERED" "NOTE,   5 SAMPLES WILL BE SAVED"
keys Enter
wait_for "KEYINCHART - DATA ENTRY" "SAMPLES:    65"
keys F2
wait_for "CHARTHUB (STAND-IN)" "BACK FROM LOGGERIN"

# ---- back out: SPCHUB, LAUNCHER, the end of tolvane --------------------------------------------
keys 9 Enter
wait_for "SPC MAIN MENU"
keys 9 Enter
wait_for "OPTION SELECTION"
keys Escape
wait_file "$scratch/ended"
[ "$(cat "$scratch/ended")" = 0 ] || fail "tolvane ended with status $(cat "$scratch/ended")"
# tolvane lists what was printed once the suite has ended.
wait_for "Printed in this run" "CHART-0001.png" "SCREEN-0001.png"

# ---- what the walk left ---------------------------------------------------------------------------
# The capability figures on the screen agree with each other: Cpk is at most Cp.
cp=$(sed -n 's/^CP\. INDEX : *\([0-9.]*\).*/\1/p' <<< "$capability")
cpk=$(sed -n 's/^CPK       : *\([0-9.]*\).*/\1/p' <<< "$capability")
[ -n "$cp" ] && [ -n "$cpk" ] && awk -v a="$cpk" -v b="$cp" 'BEGIN { exit !(a <= b && a > 0) }' ||
  fail "Cp $cp and Cpk $cpk from the capability screen"
for page in CHART-0001.png CHART-0002.png CHART-0003.png SCREEN-0001.png; do
  [ "$(head -c 8 "$work/PRINT/$page" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "PRINT/$page is no PNG picture"
done
[ -e "$work/PRINT/CHART-0004.png" ] && fail "more than the three charts of SHAFT 40-118 printed"
pdfinfo "$work/PRINT/JOB-0001.pdf" 2>/dev/null | grep -q -E '^Pages: +1$' ||
  fail "the hard copy JOB-0001.pdf is not one page"
# The database: two samples imported, five saved from the logger.
studies=$("$tvdb" -d "$work/" list-studies 5)
grep -q -E '^1 +samples 47 ' <<< "$studies" || fail "PISTON PIN 22's study: $studies"
imported=$("$tvdb" -d "$work/" show sample 5 1 47)
grep -q -F '"T" 22.02 22' <<< "$imported" || fail "the last imported sample: $imported"
studies=$("$tvdb" -d "$work/" list-studies 1)
grep -q -E '^2 +samples 65 ' <<< "$studies" || fail "SHAFT 40-118's study 2: $studies"
logged=$("$tvdb" -d "$work/" show sample 1 2 65)
grep -q -F 'sampleDate: "03-15-1991"' <<< "$logged" && grep -q -F 'sampleTime: "10:30"' <<< "$logged" ||
  fail "the date and time of the last logged sample: $logged"
grep -q -E '^ +1: "T" [0-9.]+ [0-9.]+ [0-9.]+ [0-9.]+ [0-9.]+$' <<< "$logged" ||
  fail "the last logged sample's readings: $logged"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "walkthrough passed (TERM=$term)"
