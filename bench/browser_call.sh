#!/bin/bash
# The library's call against a browser's own WebRTC stack: the sim's video server answered by
# headless Chromium (sim --peer browser), N calls of the library's call handler one after the
# other (netns_call_bench, S seconds each), one table row per call and the medians: set-up,
# answer to the browser's ICE and DTLS connected, pictures decoded each way, freezes, NACKs,
# PLIs and key frames. It also captures the calls (tshark, when there) and reads our side of
# each DTLS handshake off the wire. With --netns SCENARIO the calls go through
# bench/netns_call.sh's namespaces and forwarder instead (root), a fresh sim each.
#
#   bash bench/browser_call.sh [runs] [seconds]                      (defaults: 10 10)
#   sudo bash bench/browser_call.sh --netns loss15 [runs] [seconds]
#   BROWSER_BUILD=build-rel BROWSER_RESULTS=/tmp/browser-results BROWSER_CAPTURE=0
#   BROWSER_PEER=aiortc       the same calls against the sim's default peer, for comparison (what
#                             only the browser's statistics tell is then left blank)
#
# Needs Debian's chromium (scripts/setup.sh --browser). Other work on the machine moves these
# figures: the load is printed with them.
set -euo pipefail
cd "$(dirname "$0")/.."
scenario=
if [ "${1:-}" = --netns ]; then
    scenario=${2:?--netns needs a scenario of bench/netns_call.sh}
    shift 2
fi
runs=${1:-10}
seconds=${2:-10}
build=${BROWSER_BUILD:-build-rel}
peer=${BROWSER_PEER:-browser}
[ "$peer" = aiortc ] || [ -x /usr/bin/chromium ] || { echo "browser_call.sh: needs /usr/bin/chromium (bash scripts/setup.sh --browser)" >&2; exit 1; }

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_DIR=${CCACHE_DIR:-$HOME/.ccache}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVN_SANITIZE=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j2 --target netns_call_bench netns_forwarder >/dev/null

results=${BROWSER_RESULTS:-$(mktemp -d /tmp/kvn-browser-call.XXXXXX)}
mkdir -p "$results"
python=(env -u PYTHONHOME -u PYTHONPATH /usr/bin/python3)
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $runs calls of $seconds s against the $peer peer${scenario:+ through netns scenario $scenario}; results in $results"

pids=()
sim_in=
cleanup() {
    [ -z "$sim_in" ] || eval "exec $sim_in>&-"
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    [ -n "${BROWSER_RESULTS:-}" ] || rm -rf "$results"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
calls=()
capturing=$([ "${BROWSER_CAPTURE:-1}" = 1 ] && command -v tshark >/dev/null && echo 1 || true)
if [ -n "$scenario" ]; then
    # One namespace pair, sim and forwarder a call (netns_call.sh's own), each with its seed;
    # the capture is the app's side of the forwarder (what it sent as it left, what reached it).
    captures=()
    for run in $(seq "$runs"); do
        NETNS_BUILD=$build NETNS_RESULTS=$results/call-$run NETNS_SEED=$run NETNS_SIM_ARGS="--peer $peer ${NETNS_SIM_ARGS:-}" \
            bash bench/netns_call.sh "$seconds" "$scenario" >"$results/call-$run.table" 2>"$results/call-$run.log" &
        netns=$!
        pids=("$netns")
        if [ -n "$capturing" ]; then
            for _ in $(seq 400); do ip -n "kvn-app-$netns" link show kvntun0 2>/dev/null | grep -q ',UP' && break; sleep 0.05; done
            ip netns exec "kvn-app-$netns" tshark -i kvntun0 -f udp -w "$results/call-$run.pcapng" >"$results/call-$run.tshark.log" 2>&1 &
            pids+=($!)
            captures+=("$results/call-$run.pcapng")
        fi
        wait "$netns" || { echo "browser_call.sh: call $run failed" >&2; tail -5 "$results/call-$run.log" >&2; }
        # The capture holds the gone namespace and would wait on its device for ever.
        if [ -n "$capturing" ]; then
            kill -INT "${pids[-1]}" 2>/dev/null || true
            wait "${pids[-1]}" 2>/dev/null || true
        fi
        pids=()
        calls+=("$results/call-$run/$scenario.call.json")
        echo "call $run done" >&2
    done
    capture=
    if [ ${#captures[@]} -gt 0 ]; then
        capture=$results/calls.pcapng
        mergecap -w "$capture" "${captures[@]}"
    fi
    "${python[@]}" bench/browser_call.py "${calls[@]}" ${capture:+--capture "$capture"} --json "$results/rows.json"
    echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi

bash sim/make-certs.sh >/dev/null
ca=$PWD/sim/certs/ca.pem
# The sim stops when its standard input closes; its browser goes with it.
coproc SIM { cd sim && exec "${python[@]}" -m kavoni_sim --port 0 --peer "$peer" --quiet --stop-on-stdin-eof 2>"$results/sim.log"; }
sim_in=${SIM[1]}
read -r word port <&"${SIM[0]}" || true
[ "${word:-}" = PORT ] || { echo "browser_call.sh: the sim did not start" >&2; tail -5 "$results/sim.log" >&2; exit 1; }
url=https://127.0.0.1:$port

capture=
if [ -n "$capturing" ]; then
    capture=$results/calls.pcapng
    tshark -i lo -f "udp and not port 53" -w "$capture" >"$results/tshark.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do grep -q "Capturing on" "$results/tshark.log" && break; sleep 0.2; done
fi

for run in $(seq "$runs"); do
    "$build/bench/netns_call_bench" --url "$url" --ca "$ca" --stun 127.0.0.1 --seconds "$seconds" \
        >"$results/call-$run.json" 2>"$results/call-$run.log" ||
        { echo "browser_call.sh: call $run failed" >&2; tail -5 "$results/call-$run.log" >&2; }
    calls+=("$results/call-$run.json")
    echo "call $run done" >&2
done
if [ -n "$capture" ]; then
    sleep 1
    kill -INT "${pids[-1]}"
    wait "${pids[-1]}" 2>/dev/null || true
fi
"${python[@]}" bench/browser_call.py "${calls[@]}" ${capture:+--capture "$capture"} --json "$results/rows.json"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
