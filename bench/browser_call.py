#!/usr/bin/python3
"""The report of bench/browser_call.sh: calls of the library's call handler against the sim's
browser peer (`--peer browser`), one JSON of netns_call_bench each, as a table of the calls and
their medians and ranges; with a capture of the calls (tshark, pcapng), also what crossed the
wire during each link's set-up: the ICE checks, the browser's ClientHellos and our DTLS flight.

  /usr/bin/python3 bench/browser_call.py CALL.json ... [--capture FILE] [--json OUT]
"""
import argparse
import json
import statistics
import subprocess
import sys


def median_range(values, scale=1.0, digits=0) -> str:
    values = [v * scale for v in values if v is not None]
    if not values:
        return "–"
    form = f"{{:.{digits}f}}"
    return f"{form.format(statistics.median(values))} ({form.format(min(values))}–{form.format(max(values))})"


def call_row(call: dict) -> dict:
    """One call's figures: the app's side from the bench, the far side's from the sim's record
    of the call's links (summed over a re-link). What only a browser tells (its getStats) is
    None against the aiortc peer."""
    app, agents = call["app"], call["agent"]
    browsers = [a["browser"] for a in agents if "browser" in a]
    inbound = [b.get("stats", {}).get("inbound", {}).get("video", {}) for b in browsers]
    outbound = [b.get("stats", {}).get("outbound", {}).get("video", {}) for b in browsers]
    first = browsers[0] if browsers else {}

    def total(entries, key):
        return sum(e.get(key, 0) or 0 for e in entries) if browsers else None

    return {
        "setup": call["setupSeconds"],
        "answerAfterOffer": (agents[0]["answeredAt"] - agents[0]["openedAt"]) * 1000
        if agents and agents[0].get("answeredAt") is not None else None,
        "iceAfterAnswer": first.get("answerToIceConnectedMs"),
        "dtlsAfterAnswer": first.get("answerToDtlsConnectedMs"),
        "appEncoded": app["videoFramesEncoded"],
        "browserDecoded": sum(a["received"]["video"]["frames"] for a in agents),
        "browserSent": sum(a["sent"]["video"] for a in agents),
        "appDecoded": app["videoFramesDecoded"],
        "appSkipped": app["videoFramesSkipped"],
        "browserFreezes": sum(a["received"]["video"].get("freezes", 0) for a in agents),
        "browserLongest": max((a["received"]["video"].get("longestGap", 0) for a in agents), default=0),
        "appFreezes": app["freezes"],
        "appLongest": app["longestFreezeSeconds"],
        "appLongestAfter5": app.get("longestFreezeAfter5Seconds"),
        "browserNacks": total(inbound, "nackCount"),
        "browserPlis": total(inbound, "pliCount"),
        "browserLost": total(inbound, "packetsLost"),
        "keyFramesFromApp": total(inbound, "keyFramesDecoded"),
        "appNacks": app["nacksSent"],
        "appPlis": app["plisSent"],
        "browserKeyFrames": total(outbound, "keyFramesEncoded"),
        "browserResent": total(outbound, "retransmittedPacketsSent"),
        "appResent": app["retransmissionsSent"],
        "allowance": app["sendAllowance"] // 1000,
        "links": call["links"]["up"],
        "errors": call["errors"],
        "pair": next((e["state"] for e in first.get("timeline", []) if e["event"] == "pair" and e["state"]), None),
    }


COLUMNS = (
    # title, key, scale, digits
    ("set-up s", "setup", 1, 2),
    ("offer→answer ms", "answerAfterOffer", 1, 0),
    ("answer→ICE ms", "iceAfterAnswer", 1, 1),
    ("answer→DTLS ms", "dtlsAfterAnswer", 1, 0),
    ("app→browser enc/dec (skipped)", ("appEncoded", "browserDecoded", "appSkipped"), None, None),
    ("browser→app sent/dec", ("browserSent", "appDecoded"), None, None),
    ("freezes at browser (longest s)", ("browserFreezes", "browserLongest"), None, None),
    ("freezes at app (longest s)", ("appFreezes", "appLongest"), None, None),
    ("NACK/PLI by browser", ("browserNacks", "browserPlis"), None, None),
    ("NACK/PLI by app", ("appNacks", "appPlis"), None, None),
    ("key frames app/browser", ("keyFramesFromApp", "browserKeyFrames"), None, None),
    ("lost at browser", "browserLost", 1, 0),
    ("resent app/browser", ("appResent", "browserResent"), None, None),
    ("browser's REMB for app kbit/s", "allowance", 1, 0),
)


def cell(row: dict, key, scale, digits) -> str:
    def show(value):
        return "–" if value is None else f"{value:.1f}" if isinstance(value, float) else str(value)

    if isinstance(key, tuple):
        text = f"{show(row[key[0]])} / {show(row[key[1]])}"
        return text + (f" ({show(row[key[2]])})" if len(key) > 2 else "")
    value = row[key]
    return "–" if value is None else f"{value * scale:.{digits}f}"


def path_losses(call_path: str):
    """What netns_call.sh's forwarder lost of the call, from its counts beside the call's JSON
    (down, then up: lost, and dropped from the queue, of the packets), or None on loopback."""
    try:
        link = json.load(open(call_path.replace(".call.json", ".link.json")))
        return " / ".join(f"{d['lost'] + d.get('queueDrops', 0)} of {d['packets']}" for d in (link["down"], link["up"]))
    except (OSError, ValueError, KeyError):
        return None


def print_table(rows: list) -> None:
    path = any(row["path"] for row in rows)
    print("| call | " + " | ".join(c[0] for c in COLUMNS) + " | links up |" + (" path lost or queue-dropped, down / up |" if path else ""))
    print("|" + "---|" * (len(COLUMNS) + 2 + path))
    for row in rows:
        print(f"| {row['number']} | " + " | ".join(cell(row, *c[1:]) for c in COLUMNS) + f" | {row['links']} |"
              + (f" {row['path'] or '–'} |" if path else ""))
    print()
    print("median (min–max) over the calls:")
    singles = [("set-up (s)", "setup", 1, 2), ("the browser's answer, from the offer (ms)", "answerAfterOffer", 1, 0),
               ("answer → browser's ICE connected (ms)", "iceAfterAnswer", 1, 1),
               ("answer → browser's DTLS connected (ms)", "dtlsAfterAnswer", 1, 0),
               ("app's pictures decoded by the browser", "browserDecoded", 1, 0),
               ("app's camera pictures skipped (over the allowance)", "appSkipped", 1, 0),
               ("browser's pictures decoded by the app", "appDecoded", 1, 0),
               ("freezes at the browser (≥ 0.5 s)", "browserFreezes", 1, 0),
               ("freezes at the app (≥ 0.5 s)", "appFreezes", 1, 0),
               ("longest freeze at the app after 5 s (s)", "appLongestAfter5", 1, 2),
               ("NACKs / PLIs sent by the browser", None, None, None),
               ("NACKs / PLIs sent by the app", None, None, None),
               ("key frames the browser decoded from the app", "keyFramesFromApp", 1, 0),
               ("key frames the browser encoded", "browserKeyFrames", 1, 0),
               ("the browser's last REMB for the app's video (kbit/s)", "allowance", 1, 0)]
    for title, key, scale, digits in singles:
        if key is None:
            a, b = ("browserNacks", "browserPlis") if "browser" in title else ("appNacks", "appPlis")
            text = f"{median_range([r[a] for r in rows])} / {median_range([r[b] for r in rows])}"
        else:
            text = median_range([r[key] for r in rows], scale, digits)
        print(f"  {title:54} {text}")


# -- the capture ---------------------------------------------------------------------------------

STUN_REQUEST, STUN_SUCCESS = 0x0001, 0x0101
USE_CANDIDATE = 0x0025
HANDSHAKE_NAMES = {1: "ClientHello", 2: "ServerHello", 3: "HelloVerifyRequest", 11: "Certificate",
                   12: "ServerKeyExchange", 13: "CertificateRequest", 14: "ServerHelloDone",
                   15: "CertificateVerify", 16: "ClientKeyExchange", 20: "Finished"}


def read_capture(path: str) -> list:
    """(time, source port, destination port, payload bytes) of every UDP datagram on loopback."""
    out = subprocess.run(["tshark", "-r", path, "-Y", "udp", "-T", "fields", "-e", "frame.time_epoch",
                          "-e", "udp.srcport", "-e", "udp.dstport", "-e", "udp.payload"],
                         capture_output=True, text=True, check=True).stdout
    datagrams = []
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) == 4 and parts[3]:
            datagrams.append((float(parts[0]), int(parts[1]), int(parts[2]), bytes.fromhex(parts[3].replace(":", ""))))
    return datagrams


def stun(payload: bytes):
    """(type, transaction, use-candidate) of a STUN message, else None."""
    if len(payload) < 20 or payload[0] > 3 or payload[4:8] != b"\x21\x12\xa4\x42":
        return None
    kind = int.from_bytes(payload[0:2], "big")
    position, nominates = 20, False
    while position + 4 <= len(payload):
        attribute = int.from_bytes(payload[position:position + 2], "big")
        length = int.from_bytes(payload[position + 2:position + 4], "big")
        nominates |= attribute == USE_CANDIDATE
        position += 4 + (length + 3) // 4 * 4
    return kind, payload[8:20], nominates


def dtls_records(payload: bytes):
    """[(content type, epoch, handshake type or None, (message length, fragment offset,
    fragment length) or None)] of a DTLS datagram, else None."""
    if not payload or not 20 <= payload[0] <= 63:
        return None
    records, position = [], 0
    while position + 13 <= len(payload):
        content, epoch = payload[position], int.from_bytes(payload[position + 3:position + 5], "big")
        length = int.from_bytes(payload[position + 11:position + 13], "big")
        body = payload[position + 13:position + 13 + length]
        plain = content == 22 and epoch == 0 and len(body) >= 12
        fragment = (int.from_bytes(body[1:4], "big"), int.from_bytes(body[6:9], "big"),
                    int.from_bytes(body[9:12], "big")) if plain else None
        records.append((content, epoch, body[0] if plain else None, fragment))
        position += 13 + length
    return records


def link_setup(datagrams: list, browser_port: int, app_port: int) -> dict:
    """What crossed between the two ports from the first check to the first SRTP packet."""
    between = [d for d in datagrams if {d[1], d[2]} == {browser_port, app_port}]
    if not between:
        return {}
    start = between[0][0]
    requests, nominations = {}, set()
    events = {"appChecks": [], "appChecked": None, "appNominated": None, "browserChecked": None, "clientHellos": [],
              "clientHelloWhole": None, "serverHello": None, "flight": [], "browserFlight": None,
              "ours": None, "media": None}
    hello = set()  # the bytes of the ClientHello seen so far (a long one comes in fragments)
    for at, source, _, payload in between:
        ms = (at - start) * 1000
        message = stun(payload)
        from_app = source == app_port
        if message is not None:
            kind, transaction, nominates = message
            if kind == STUN_REQUEST:
                requests[transaction] = from_app
                if from_app and events["appChecked"] is None:
                    events["appChecks"].append(round(ms, 1))
                if nominates:
                    nominations.add(transaction)
            elif kind == STUN_SUCCESS and transaction in requests:
                if requests[transaction] and not from_app:  # the browser answered our check
                    events["appChecked"] = events["appChecked"] or ms
                    if transaction in nominations and events["appNominated"] is None:
                        events["appNominated"] = ms
                elif not requests[transaction] and from_app:
                    events["browserChecked"] = events["browserChecked"] or ms
            continue
        records = dtls_records(payload)
        if records is not None:
            types = [HANDSHAKE_NAMES.get(h, h) for _, _, h, _ in records if h is not None]
            if not from_app and "ClientHello" in types:
                events["clientHellos"].append(round(ms, 1))
                for _, _, kind, (length, offset, size) in (r for r in records if r[2] == 1):
                    hello.update(range(offset, offset + size))
                    if events["clientHelloWhole"] is None and len(hello) >= length:
                        events["clientHelloWhole"] = ms
            if from_app and events["browserFlight"] is None and any(r[0] == 22 for r in records):
                if "ServerHello" in types and events["serverHello"] is None:
                    events["serverHello"] = ms
                events["flight"].append({"ms": round(ms, 1), "bytes": len(payload), "records": len(records), "types": types})
            if not from_app and events["browserFlight"] is None and "ClientKeyExchange" in types:
                events["browserFlight"] = ms
            if from_app and events["browserFlight"] is not None and events["ours"] is None and any(r[1] for r in records):
                events["ours"] = ms  # our ChangeCipherSpec and Finished
        elif payload and 128 <= payload[0] <= 191 and events["media"] is None and events["ours"] is not None:
            events["media"] = ms
    return events


def print_capture(rows: list, calls: list, path: str) -> None:
    datagrams = read_capture(path)
    print()
    print(f"the wire during set-up ({path}), ms from the link's first datagram:")
    print("| call | our checks until one was answered | our check answered | our nomination answered | browser's check answered | ClientHellos "
          "| our ServerHello | after the first ClientHello / after our ICE and the whole ClientHello | our flight: datagrams (bytes) | browser's 2nd flight | our Finished | first RTP |")
    print("|" + "---|" * 12)
    summary = []
    for row, call in zip(rows, calls):
        number = row["number"]
        pair = row["pair"]
        if not pair:
            print(f"| {number} | no pair in the record (only the browser's tells it) |")
            continue
        local, remote = pair.split()
        events = link_setup(datagrams, int(local.rsplit(":", 1)[1]), int(remote.rsplit(":", 1)[1]))
        if not events:
            print(f"| {number} | not in the capture |")
            continue
        hello = events["clientHellos"][0] if events["clientHellos"] else None
        whole = events["clientHelloWhole"]
        server = events["serverHello"]
        ice = events["appNominated"] or events["appChecked"]
        waits = (None if server is None or hello is None else server - hello,
                 None if server is None or ice is None or whole is None else server - max(ice, whole))
        summary.append((waits, len(events["flight"])))
        flight = ", ".join(str(f["bytes"]) for f in events["flight"])

        def show(value):
            return "–" if value is None else f"{value:.1f}"

        print(f"| {number} | {', '.join(str(c) for c in events['appChecks'][:6])} | {show(events['appChecked'])} | {show(events['appNominated'])} | {show(events['browserChecked'])} "
              f"| {', '.join(str(h) for h in events['clientHellos'][:6])} | {show(server)} | {show(waits[0])} / {show(waits[1])} "
              f"| {len(events['flight'])} ({flight}) | {show(events['browserFlight'])} | {show(events['ours'])} | {show(events['media'])} |")
    if summary:
        print()
        print(f"  our ServerHello after the first ClientHello (ms): {median_range([w[0][0] for w in summary], 1, 1)}")
        print(f"  our ServerHello after our ICE was up and the whole ClientHello in (ms): {median_range([w[0][1] for w in summary], 1, 1)}")
        print(f"  datagrams of our first flight (retransmissions included): {median_range([w[1] for w in summary])}")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("calls", nargs="+", help="netns_call_bench's JSON, one a call")
    parser.add_argument("--capture", help="a capture of the calls on loopback (pcapng)")
    parser.add_argument("--json", help="also write the rows to this file")
    arguments = parser.parse_args()
    calls, rows = [], []
    for number, path in enumerate(arguments.calls, 1):
        try:
            call = json.load(open(path))
            row = call_row(call)
            row["path"] = path_losses(path)
            row["number"] = number
            rows.append(row)
            calls.append(call)
        except (OSError, ValueError, KeyError) as error:
            print(f"call {number}: failed, no figures ({path}: {error}); its log is beside it", file=sys.stderr)
    if not rows:
        sys.exit("no call to report")
    if len(rows) < len(arguments.calls):
        print(f"{len(arguments.calls) - len(rows)} of {len(arguments.calls)} calls failed")
    print_table(rows)
    if arguments.capture:
        print_capture(rows, calls, arguments.capture)
    if arguments.json:
        with open(arguments.json, "w") as out:
            json.dump(rows, out)


if __name__ == "__main__":
    main()
