#!/usr/bin/env bash
# One tolvane session per working directory: a second tolvane on the directory is refused with a
# message while the first runs, and leaves the first one's logger link alone; neither the suite's
# first program nor the logger simulator inherits the descriptor that holds the session's lock;
# the programs are told the session. The suite and the simulator are stand-ins that report what
# they were given and wait on a FIFO, so the test runs on handshakes, not on time.
#   session_test.sh <configured tolvane>
set -euo pipefail
tolvane_in=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A layout like an installation: bin/tolvane and the program folder it names.
rel=$(sed -n 's/^program_dir=\$bin_dir\/\(.*\)$/\1/p' "$tolvane_in")
mkdir -p "$scratch/bin"
cp "$tolvane_in" "$scratch/bin/tolvane"
chmod +x "$scratch/bin/tolvane"
programs=$scratch/bin/$rel
mkdir -p "$programs"
mkfifo "$scratch/started" "$scratch/release"
cat > "$programs/LAUNCHER" <<STANDIN
#!/usr/bin/env bash
ls -l /proc/\$\$/fd/ > "$scratch/launcher-fds"
printf '%s\n' "\${TOLVANE_SESSION:-}" > "$scratch/launcher-session"
echo started > "$scratch/started"
read -r _ < "$scratch/release"
STANDIN
cat > "$programs/digimatic-sim" <<STANDIN
#!/usr/bin/env bash
ls -l /proc/\$\$/fd/ > "$scratch/simulator-fds"
ln -s /dev/null "\$2"
exec sleep 600
STANDIN
chmod +x "$programs/LAUNCHER" "$programs/digimatic-sim"

work=$scratch/work
"$scratch/bin/tolvane" --setup-only "$work"
"$scratch/bin/tolvane" "$work" > "$scratch/first.out" 2>&1 &
first=$!
read -r _ < "$scratch/started"

# The second session on the directory is refused while the first runs.
status=0
"$scratch/bin/tolvane" "$work" > "$scratch/second.out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a second session in one working directory was started"
grep -q "already running in $work" "$scratch/second.out" || fail "no message: $(cat "$scratch/second.out")"
[ -L "$work/LOGGER.TTY" ] || fail "the second session removed the first one's logger link"

# Nothing the suite or the simulator was started with refers to the session file.
for who in launcher simulator; do
  [ -s "$scratch/$who-fds" ] || fail "the $who stand-in did not run"
  if grep -q "tolvane-session" "$scratch/$who-fds"; then
    fail "the $who inherited the session lock: $(grep tolvane-session "$scratch/$who-fds")"
  fi
done
session=$(cat "$scratch/launcher-session")
[ -n "$session" ] || fail "the programs were not told the session"
[ "$(cat "$work/.tolvane-session")" = "$session" ] || fail "the session file does not name the session"

echo go > "$scratch/release"
wait "$first" || fail "the first session ended with status $?"
[ ! -e "$work/LOGGER.TTY" ] || fail "the first session left its logger link"

# Once it has ended the directory takes a new session.
"$scratch/bin/tolvane" "$work" > "$scratch/third.out" 2>&1 &
third=$!
read -r _ < "$scratch/started"
echo go > "$scratch/release"
wait "$third" || fail "a session after the first one ended was refused: $(cat "$scratch/third.out")"
[ "$(cat "$scratch/launcher-session")" != "$session" ] || fail "two sessions had one name"

[ "$failures" -eq 0 ] && echo "session test passed"
exit "$failures"
