#!/bin/bash
# The call on a bad network, for real: two network namespaces joined by a TUN device each and
# a user-space forwarder (bench/netns_forwarder.cpp: loss, delay, a rate cap with a drop-tail
# queue, a timed outage; this kernel has no netem), the sim with its aiortc video server (the
# agent) in one, the library's call handler (bench/netns_call_bench.cpp) in the other, one call
# of N seconds per scenario. Prints one table row per scenario; the raw figures (JSON) go to
# the results folder. Needs root (ip netns, /dev/net/tun).
#
#   sudo bash bench/netns_call.sh [seconds] [scenario ...]     (default: 30, every scenario)
#   NETNS_BUILD=build-rel NETNS_RESULTS=/tmp/netns-results NETNS_SEED=1 NETNS_SIM_ARGS=...
#
# Scenarios: clean loss1 loss5 loss15 cap250 cap250-noabs outage outage-loss5 (see below).
# Everything it made (namespaces, TUN devices, processes, certificates) goes on exit, also on
# failure and Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(clean loss1 loss5 loss15 cap250 cap250-noabs outage outage-loss5)
build=${NETNS_BUILD:-build-rel}
seed=${NETNS_SEED:-1}
[ "$(id -u)" = 0 ] || { echo "netns_call.sh: needs root (network namespaces, TUN devices)" >&2; exit 1; }

# Per scenario: forwarder options (up: app to agent, down: agent to app) and sim options.
declare -A link sim_options
link[clean]="--up-delay 20 --down-delay 20"
link[loss1]="--up-loss 1 --down-loss 1 --up-delay 20 --down-delay 20"
link[loss5]="--up-loss 5 --down-loss 5 --up-delay 35 --down-delay 35"
link[loss15]="--up-loss 15 --down-loss 15 --up-delay 50 --down-delay 50"
link[cap250]="--up-delay 30 --down-delay 30 --down-rate 250 --down-queue 250"
link[cap250-noabs]=${link[cap250]}
link[outage]="--up-delay 20 --down-delay 20 --outage-at 10 --outage-for 4"
link[outage-loss5]="--up-loss 5 --down-loss 5 --up-delay 35 --down-delay 35 --outage-at 10 --outage-for 4"
declare -A title=([clean]="clean, 20 ms" [loss1]="1 % loss, 20 ms" [loss5]="5 % loss, 35 ms" [loss15]="15 % loss, 50 ms"
    [cap250]="down 250 kbit/s, 30 ms" [cap250-noabs]="down 250 kbit/s, no send times" [outage]="4 s outage at 10 s, 20 ms"
    [outage-loss5]="4 s outage, 5 % loss, 35 ms")
for s in "${scenarios[@]}"; do
    [ -n "${link[$s]:-}" ] || { echo "netns_call.sh: no scenario $s" >&2; exit 2; }
    # The send times both sides' estimators read (left out as the sim does by default in one),
    # and the agent's encoder following a REMB down as a browser's does, below aiortc's floor.
    sim_options[$s]="--video-min-kbits 30$([ "$s" = cap250-noabs ] || echo " --keep-abs-send-time")"
done

for binary in netns_forwarder netns_call_bench; do
    [ -x "$build/bench/$binary" ] || { echo "netns_call.sh: build $build/bench/$binary first (Release, see bench/README.md)" >&2; exit 1; }
done

agent_ns=kvn-agent-$$ app_ns=kvn-app-$$ tun=kvntun0
agent_ip=198.18.0.1 app_ip=198.18.0.2 # the benchmarking range: neither private nor loopback
work=$(mktemp -d /tmp/kvn-netns.XXXXXX)
results=${NETNS_RESULTS:-$work/results}
mkdir -p "$results"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    sleep 1
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    ip netns del "$agent_ns" 2>/dev/null || true
    ip netns del "$app_ns" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The namespaces, each with its TUN device, addressed point to point.
ip netns add "$agent_ns"
ip netns add "$app_ns"
for side in agent app; do
    ns=${side}_ns ip=${side}_ip other=$([ $side = agent ] && echo "$app_ip" || echo "$agent_ip")
    ip -n "${!ns}" link set lo up
    ip -n "${!ns}" tuntap add dev "$tun" mode tun
    ip -n "${!ns}" addr add "${!ip}" peer "$other" dev "$tun"
    ip -n "${!ns}" link set "$tun" up
done

# A server certificate for the agent's address under the sim's test authority.
bash sim/make-certs.sh >/dev/null
mkdir "$work/certs"
cp sim/certs/ca.pem "$work/certs/ca.pem"
printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:%s\n' \
    "$agent_ip" >"$work/certs/server.ext"
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/certs/server.key" \
    -out "$work/certs/server.csr" -subj "/CN=$agent_ip" 2>/dev/null
openssl x509 -req -in "$work/certs/server.csr" -CA sim/certs/ca.pem -CAkey sim/certs/ca.key -set_serial "0x$(openssl rand -hex 16)" \
    -days 2 -sha256 -extfile "$work/certs/server.ext" -out "$work/certs/server.pem" 2>/dev/null

python=(env -u PYTHONHOME -u PYTHONPATH /usr/bin/python3)
run_scenario() {
    local name=$1 forwarder sim_pid sim_in port word call
    # shellcheck disable=SC2086
    ip netns exec "$agent_ns" "$build/bench/netns_forwarder" --tun "$tun" --other-netns "$app_ns" --seed "$seed" \
        ${link[$name]} --stats "$results/$name.link.json" 2>"$results/$name.forwarder.log" &
    forwarder=$!
    pids+=("$forwarder")
    # The sim stops when its standard input closes.
    # shellcheck disable=SC2086
    coproc SIM { cd sim && exec ip netns exec "$agent_ns" "${python[@]}" -m kavoni_sim --address "$agent_ip" --port 0 \
        --certs "$work/certs" --quiet --stop-on-stdin-eof ${sim_options[$name]} ${NETNS_SIM_ARGS:-} 2>"$results/$name.sim.log"; }
    sim_pid=$SIM_PID sim_in=${SIM[1]}
    pids+=("$sim_pid")
    read -r word port <&"${SIM[0]}"
    [ "$word" = PORT ] || { echo "netns_call.sh: the sim did not start" >&2; cat "$results/$name.sim.log" >&2; return 1; }
    # In the background, so that Ctrl-C reaches the traps at once rather than after the call.
    ip netns exec "$app_ns" "$build/bench/netns_call_bench" --url "https://$agent_ip:$port" --ca "$work/certs/ca.pem" \
        --stun "$agent_ip" --seconds "$seconds" >"$results/$name.call.json" 2>"$results/$name.call.log" &
    call=$!
    pids+=("$call")
    wait "$call" || { echo "netns_call.sh: $name: the call failed" >&2; tail -5 "$results/$name.call.log" >&2; }
    eval "exec $sim_in>&-"
    wait "$sim_pid" 2>/dev/null || true
    kill -TERM "$forwarder"
    wait "$forwarder" 2>/dev/null || true
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; calls of $seconds s, seed $seed; results in $results"
for name in "${scenarios[@]}"; do
    run_scenario "$name"
    # The machine's load over the call (the one-minute average at its end), for its row.
    cut -d' ' -f1 /proc/loadavg >"$results/$name.load"
    echo "$name done" >&2
done

"${python[@]}" - "$results" "$(declare -p title)" "${scenarios[@]}" <<'EOF'
import json, os, re, sys
folder, titles, names = sys.argv[1], sys.argv[2], sys.argv[3:]
title = dict(re.findall(r'\[([^]]+)\]="([^"]*)"', titles))
print("| scenario | frames sent app→agent / agent→app | decoded at agent / at app | freezes at agent / at app (longest s) "
      "| app's longest freeze after 5 s | NACKs sent by app | resent by app | PLIs sent / received by app | RTT ms (mean / max) "
      "| REMB: app's estimate / agent's for app (kbit/s) | app's REMB from 10 s, low–high | skipped by app "
      "| down link: packets; lost / queue (after 5 s) / outage drops | links up, 2021 | load |")
print("|" + "---|" * 15)
for name in names:
    try:
        call = json.load(open(os.path.join(folder, name + ".call.json")))
        net = json.load(open(os.path.join(folder, name + ".link.json")))
    except (OSError, ValueError) as error:
        print(f"| {title.get(name, name)} | failed: {error} |")
        continue
    app, agents = call["app"], call["agent"]
    try:
        load = open(os.path.join(folder, name + ".load")).read().strip()
    except OSError:
        load = "?"
    sent_agent = sum(a["sent"]["video"] for a in agents)
    decoded_agent = sum(a["received"]["video"]["frames"] for a in agents)
    freezes_agent = sum(a["received"]["video"].get("freezes", 0) for a in agents)
    gap_agent = max((a["received"]["video"].get("longestGap", 0) for a in agents), default=0)
    down = net["down"]
    errors = call["errors"].count(2021)
    # The REMB we sent, second by second, once the estimate had 10 s to settle.
    settled = [t["receiveEstimate"] // 1000 for t in call.get("timeline", []) if t["at"] >= 10 and t["receiveEstimate"] > 0]
    remb_range = f"{min(settled)}–{max(settled)}" if settled else "–"
    print(f"| {title.get(name, name)} | {app['videoFramesEncoded']} / {sent_agent} | {decoded_agent} / {app['videoFramesDecoded']} "
          f"| {freezes_agent} / {app['freezes']} ({gap_agent:.1f} / {app['longestFreezeSeconds']:.1f}) "
          f"| {app.get('longestFreezeAfter5Seconds', float('nan')):.1f} "
          f"| {app['nacksSent']} | {app['retransmissionsSent']} | {app['plisSent']} / {app['plisReceived']} "
          f"| {app['roundTripMs']:.0f} / {app['maxRoundTripMs']:.0f} "
          f"| {app['receiveEstimate'] // 1000} / {app['sendAllowance'] // 1000} | {remb_range} | {app['videoFramesSkipped']} "
          f"| {down['packets']}; {down['lost']} / {down['queueDrops']} ({down.get('queueDropsAfter5s', '?')}) / {down['outageDrops']} "
          f"| {call['links']['up']}, {errors}{' (re-linked)' if call['links']['up'] > 1 else ''} | {load} |")
EOF
