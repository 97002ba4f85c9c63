#!/usr/bin/env bash
# The main job: on a fresh Debian 12 machine, installs what is needed, builds the app, starts the
# simulated identification service on https://localhost:47443 (the development environment's
# host), runs the app headless against it and prints what happens: start-up, the script, the
# identification's initialisation, every screen, every step the app's user takes and the
# statuses of the video identification as the agent's commands set them. The app ends by itself
# once the outcome shows (or after a time-out); pictures of the screens it passed through are
# written to $BUILD_DIR/main-job/.
#
#   bash scripts/run.sh [TRANSACTION_TOKEN]     default DEVAGENTIDENT0001 (the development
#                                               environment; the sim's agent runs the whole
#                                               video identification)
#   bash scripts/run.sh --help                  says this and does nothing else
#
# Before anything else it says what the token will do (sim/kavoni_sim/tokens.py): a token no
# agent plays waits for the time-out, a token that does not start with "DEV" goes to hosts this
# machine cannot reach, a token longer than the service takes is refused.
#
# Exit status: 0 the host was told the identification succeeded, 1 it failed (or the
# initialisation failed: the "Error" alert), 2 time-out, 3 cancelled, 4 the user joined the
# waiting list (the library reports a success, but no identification took place), 64 not a
# token (a word starting with "-", a character a token does not have, longer than the service
# takes), 69 the service's port is taken by another program, 75 another main job is running on
# this machine (the port is the development environment's, one run at a time), 130 stopped by
# Ctrl-C, anything else a set-up or build failure.
# Settings: BUILD_DIR (default build-run), JOBS, KVN_MAIN_JOB_TIMEOUT (seconds, default 60),
# KVN_MAIN_JOB_SCREEN (the phone's screen in points, "375x667" by default or "320x480").
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

usage() {
  cat <<'EOF'
usage: bash scripts/run.sh [TRANSACTION_TOKEN]
Builds the app and runs it headless against the simulated service, as a user going through the
identification the token opens (DEVAGENTIDENT0001 by default; sim/README.md lists the tokens).
Exit status: 0 succeeded, 1 failed, 2 time-out, 3 cancelled, 4 on the waiting list, 64 not a
token, 69 the service's port is taken, 75 another main job is running, 130 Ctrl-C.
EOF
}

# A word that starts with "-" is an option, never a token: only --help (or -h) is one.
for word in "$@"; do
  case $word in
    -h | --help) usage; exit 0 ;;
    -*) echo "run: \"$word\" is not a transaction token, and no option but --help (or -h) is known" >&2
        usage >&2
        exit 64 ;;
  esac
done
if [ $# -gt 1 ]; then
  echo "run: one transaction token at most ($# words given)" >&2
  usage >&2
  exit 64
fi

default_token=DEVAGENTIDENT0001
if [ $# -gt 0 ] && [ -z "$1" ]; then
  echo "run: the transaction token given is empty: running the default, $default_token"
fi
token=${1:-$default_token}
if [[ ! "$token" =~ ^[A-Za-z0-9._-]+$ ]]; then
  echo "run: a transaction token is made of letters, digits, '.', '_' and '-'" >&2
  exit 64
fi

# What the token will do, before the set-up and the build take their time; a token the service
# cannot take is refused here, before anything starts. The tokens' own lines show a long token
# shortened.
sim_python=(env -u PYTHONHOME -u PYTHONPATH /usr/bin/python3)
verdict=0
said=$(cd sim && "${sim_python[@]}" -m kavoni_sim.tokens "$token") || verdict=$?
if [ "$verdict" = 64 ]; then
  sed 's/^/run: /' <<<"$said" >&2
  exit 64
fi
sed 's/^/run: /' <<<"$said"

# A long token is printed shortened wherever the run shows it (the app's log, the requests).
shown_token=$token
if [ ${#token} -gt 64 ]; then
  shown_token="${token:0:24}...${token: -8}"
fi
show() {
  if [ "$shown_token" = "$token" ]; then
    cat
  else
    awk -v t="$token" -v s="$shown_token" \
      '{ while ((i = index($0, t)) > 0) $0 = substr($0, 1, i - 1) s substr($0, i + length(t)); print; fflush() }'
  fi
}

# One run at a time on this machine: the service's port is fixed, and a second run would
# also clear the first one's pictures. The lock's path is as fixed as the port (no TMPDIR, no
# clone of its own), so every run on the machine meets it; it is made readable to all, and
# opening it for reading is all flock needs. The lock goes with this shell (and is closed for
# the sim and the app, so that neither keeps it if left behind).
port=47443
lock=/tmp/kvn-main-job-$port.lock
if [ ! -e "$lock" ]; then
  (umask 000 && : >>"$lock") 2>/dev/null || true
fi
if [ ! -r "$lock" ]; then
  echo "run: cannot open the main job's lock $lock: another user's run may hold it" >&2
  exit 75
fi
exec 9<"$lock"
if ! flock -n 9; then
  echo "run: another main job is running on this machine (it holds $lock and port $port); try again once it has ended" >&2
  exit 75
fi

interrupted() {
  trap - INT
  echo "run: stopped by Ctrl-C (status 130)${out_ready:+; what the run wrote so far is in $out}" >&2
  exit 130
}
trap interrupted INT

# Whatever listens on the port is not this run's service: say so before the set-up and the
# build. The service holding the port is checked again when it starts.
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
if port_taken; then
  echo "run: port $port is taken by another program: the simulated service cannot listen there" >&2
  exit 69
fi

bash scripts/setup.sh 9<&-

BUILD_DIR=${BUILD_DIR:-build-run}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DKVN_SANITIZE=OFF -DKVN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null 9<&-
cmake --build "$BUILD_DIR" -j "$JOBS" --target VellumBank 9<&-

app="$root/$BUILD_DIR/host/VellumBank.app/VellumBank"
out="$root/$BUILD_DIR/main-job"
out_ready=""

# The service's log starts beside the output folder: the folder, with the last run's pictures,
# is cleared only once this run holds the port as well as the lock.
sim_log="$root/$BUILD_DIR/main-job-sim.log"
sim_pid=""
stop_sim() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
}
trap stop_sim EXIT

echo "run: starting the simulated service on https://localhost:$port"
sim/run.sh "$port" >"$sim_log" 2>&1 9<&- &
sim_pid=$!
# It prints "PORT <n>" once it listens.
for _ in $(seq 1 300); do
  if grep -q "^PORT $port\$" "$sim_log" 2>/dev/null; then break; fi
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "run: the simulated service did not start (is port $port taken?):" >&2
    tail -n 20 "$sim_log" >&2
    exit 69
  fi
  sleep 0.1
done
if ! grep -q "^PORT $port\$" "$sim_log"; then
  echo "run: the simulated service did not listen on port $port within 30 s" >&2
  exit 69
fi

rm -rf "$out"
mkdir -p "$out"
mv "$sim_log" "$out/sim.log"
sim_log="$out/sim.log"
out_ready=1
echo "run: the service's log: $sim_log"

echo "run: starting VellumBank headless (main-job mode)"
echo "----------------------------------------------------------------------------------------"
# The service is on this machine's loopback, which the reachability check does not count as a
# network: the run says there is one. Its certificate is trusted through the test authority
# alone; every check stays on. The user defaults live with the run, so a second run starts
# with the device token the first one stored. Web views need an X display: a private Xvfb
# stands in when none is set.
status=0
env KVN_MAIN_JOB=1 \
    KVN_MAIN_JOB_OUTPUT="$out" \
    KVN_EXTRA_CA_FILE="$root/sim/certs/ca.pem" \
    KVN_DEFAULTS_PATH="$root/$BUILD_DIR/defaults.json" \
    KVN_REACHABILITY_FLAGS=2 \
    KVN_LAUNCH_OPTIONS="{\"transactionToken\": \"$token\"}" \
    ${KVN_MAIN_JOB_SCREEN:+KVN_MAIN_JOB_SCREEN="$KVN_MAIN_JOB_SCREEN"} \
    bash scripts/with-display.sh "$app" 2>&1 9<&- | tee "$out/app.log" 9<&- | show 9<&- || status=${PIPESTATUS[0]}
echo "----------------------------------------------------------------------------------------"

case $status in
  0) echo "run: the identification succeeded" ;;
  1) echo "run: the identification failed (the app's log above says how)" ;;
  2) echo "run: time-out: no outcome came (the app's log above says what its user was waiting for)" ;;
  3) echo "run: the identification was cancelled" ;;
  4) echo "run: the user joined the waiting list and will be called back: no identification took place (the library reports it to the app as a success)" ;;
  *) echo "run: the app ended with status $status" ;;
esac
if [ "$status" = 2 ] && [ "$verdict" = 1 ]; then
  echo "run: as said at the start, no agent plays $shown_token: the time-out is this token's expected end"
fi
echo "run: the statuses of the video identification, in order (the agent's action commands chatMessage, takeScreenshot and showHelp set none):"
grep -oE "new status - KVNIdentificationStatus[A-Za-z]+ - [0-9]+ \([A-Za-z]+\)" "$out/app.log" |
  grep -v "StatusNotDefined" | sed 's/^new status - KVNIdentificationStatus/  /' || echo "  (none)"
if grep -q "Unlink invoked by the application" "$out/app.log"; then
  echo "run: the video call was hung up by the app itself at the end (the media stack logs that as \"Exception: Unlink invoked by the application\"; it is no error)"
fi
echo "run: service requests:"
grep -E " -> [0-9]{3}" "$sim_log" | sed 's/^kavoni_sim INFO: /  /' | show || echo "  (none)"
echo "run: pictures of the screens:"
ls -1 "$out"/*.png 2>/dev/null | sed 's/^/  /' || echo "  (none)"
exit "$status"
