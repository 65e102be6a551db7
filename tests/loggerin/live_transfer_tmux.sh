#!/usr/bin/env bash
# LOGGERIN's transfer watched in a real terminal: tmux (a server of its own) runs the installed
# programs on a scratch working directory with the demo database, 80 x 25, and the logger simulator
# (2400 baud pacing) holds the answer to channel 2's command until this script has seen
# "TRANSFERING CHAR.  1" on the screen and touches the file that lets it go. So the screen is shown
# while LOGGERIN reads from the line and no key is pressed; after the hold the transfer ends, the
# save question shows the count, and Enter saves into SHAFT 40-118's study 2.
# One upper bound for the whole run keeps a broken build from hanging; nothing else is timed.
#   live_transfer_tmux.sh <build dir>
set -uo pipefail
build=$(cd "$1" && pwd)
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
scratch=$(mktemp -d)
socket=tolvane-live-$$-$RANDOM
tmux=(tmux -L "$socket" -f "$scratch/tmux.conf")
deadline=$((SECONDS + 180))
simulator=""

socket_path=""
cleanup() {
  "${tmux[@]}" kill-server 2>/dev/null || true
  [ -n "$socket_path" ] && rm -f "$socket_path"
  if [ -n "$simulator" ]; then
    kill "$simulator" 2>/dev/null || true
    wait "$simulator" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

screen() { "${tmux[@]}" capture-pane -p -t live 2>/dev/null; }
stop() {
  echo "FAILED: $*"
  echo "--- the screen:"
  screen
  exit 1
}
# Waits until the screen shows every text given.
wait_for() {  # text...
  local now text missing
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
keys() { "${tmux[@]}" send-keys -t live "$@"; }

cmake --install "$build" --prefix "$scratch/stage" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; echo "FAILED: cmake --install"; exit 1; }
work=$scratch/work
"$scratch/stage/bin/tolvane" --setup-only --demo "$work" || stop "tolvane --setup-only"
# The programs talk to this script's simulator; the wait for the held answer is no time-out.
printf 'serial_device = %s\nserial_timeout_ms = 600000\n' "$scratch/SIM.TTY" >> "$work/platform.conf"
"$scratch/stage/libexec/tolvane/digimatic-sim" --link "$scratch/SIM.TTY" --pace --seed 3 --count 12 \
  --hold "2:$scratch/go" >/dev/null 2>"$scratch/sim.log" &
simulator=$!
until [ -L "$scratch/SIM.TTY" ]; do
  kill -0 "$simulator" 2>/dev/null || { cat "$scratch/sim.log"; stop "the simulator ended"; }
  [ "$SECONDS" -ge "$deadline" ] && stop "the simulator made no device"
  sleep 0.05
done

cat > "$scratch/tmux.conf" <<'CONF'
set -g status off
set -sg escape-time 10
set -g default-terminal tmux-256color
CONF
"${tmux[@]}" new-session -d -s live -x 80 -y 25 \
  "cd '$work' && env TERM=tmux-256color TOLVANE_DATE='03-15-1991 10:30' ./LAUNCHER; \
   echo \$? > '$scratch/ended'; sleep 600" || { echo "FAILED: tmux did not start"; exit 1; }
socket_path=$("${tmux[@]}" display -p '#{socket_path}')

wait_for "OPTION SELECTION"
keys 1 Enter
wait_for "SPC MAIN MENU"
keys 2 Enter
wait_for "CHARTHUB (STAND-IN)" "1. DATA LOGGER, CONTROL STUDY"
keys 1 Enter
wait_for "PRODUCT NO.: 1"
keys Enter
wait_for "STUDY NO.:   2"
keys Enter
wait_for "DIGIMATIC DATA TRANSMISSION" "OUTER DIAMETER" "NO. OF SAMPLES:  60"
keys 1 Enter 2 Enter 3 Enter
wait_for "MAKE  SURE  DATA  LOGGER"
keys Enter

# The transfer of channel 1 is on the screen while the logger sends and no key is pressed; the
# logger holds channel 2's answer until the file is there, so the transfer cannot be over yet.
wait_for "TRANSFERING CHAR.  1"
now=$(screen)
grep -q -F "ALL DATA TRANSFERED" <<< "$now" && stop "the transfer was over before channel 2 answered"
grep -q -F "PRESS <Enter>" <<< "$now" && stop "the readiness prompt is still on the screen"
touch "$scratch/go"
wait_for "ALL DATA TRANSFERED" "NOTE,   2 SAMPLES WILL BE SAVED"
# Channel 1 and 2 counted, in the "# SAMPLES" column.
now=$(screen)
sed -n 14,16p <<< "$now" | grep -c -E '^║ +[123] +[A-Z ]+ [123] +2 +║$' | grep -q '^3$' ||
  stop "the # SAMPLES column does not show 2 for each characteristic"
keys Enter
wait_for "KEYINCHART - DATA ENTRY" "SAMPLES:    62"
keys F2
wait_for "CHARTHUB (STAND-IN)" "BACK FROM LOGGERIN"
count=$(cd "$work" && "$scratch/stage/bin/tvdb" list-samples 1 2 | grep -c '03-15-1991')
[ "$count" = 2 ] || stop "tvdb lists $count samples of 03-15-1991, not 2"
echo "LOGGERIN's transfer was shown while the logger sent; 2 samples saved"
exit 0
