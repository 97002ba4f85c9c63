"""The video server's far side played by a browser's own WebRTC stack (`--peer browser`): each
link is an RTCPeerConnection in one headless Chromium that the sim starts with its first such
link and drives through the DevTools protocol. Same calls and the same record as peer.py's
aiortc peer, so the app meets what the real video server runs: the browser answers (DTLS as
the client, as it chooses for an offer that leaves the role open), sends a canvas pattern and
a tone, and its statistics (getStats) go into the record under "browser".

Chromium (Debian's package `chromium`) is not needed otherwise; without it the first offer is
refused with a line in the log saying so.
"""
import asyncio
import ctypes
import itertools
import json
import logging
import os
import shutil
import signal
import tempfile
from typing import Callable, Optional

import aiohttp

from .peer import Link, OfferError, has_media, parse_candidate  # noqa: F401 (the video server's)

log = logging.getLogger("kavoni_sim")

CHROMIUM = os.environ.get("KVN_CHROMIUM", "/usr/bin/chromium")
PAGE_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "browser_page.js")
# Headless as root on a machine without a network, a GPU or a desktop bus; real host
# candidates rather than mDNS names, which the app does not resolve.
FLAGS = ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--disable-features=WebRtcHideLocalIpsWithMdns", "--autoplay-policy=no-user-gesture-required",
         "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
         "--remote-debugging-port=0", "about:blank")
START_SECONDS = 20
CALL_SECONDS = 15
_MAX_CANDIDATES = 64
_MAX_SECTIONS = 8


class BrowserError(RuntimeError):
    pass


def _die_with_parent() -> None:
    # A sim killed outright must not leave its browser behind.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Browser:
    """One Chromium process and the DevTools connection to its page."""

    def __init__(self) -> None:
        self._process: Optional[asyncio.subprocess.Process] = None
        self._profile: Optional[str] = None
        self._http: Optional[aiohttp.ClientSession] = None
        self._socket = None
        self._reader: Optional[asyncio.Task] = None
        self._replies: dict[int, asyncio.Future] = {}
        self._ids = itertools.count(1)
        self._starting = asyncio.Lock()
        self.reports: dict[int, Callable[[dict], None]] = {}  # link id -> its state handler

    @property
    def running(self) -> bool:
        return self._socket is not None and not self._socket.closed and self._process.returncode is None

    async def start(self) -> None:
        async with self._starting:
            if self.running:
                return
            await self.stop()
            try:
                await asyncio.wait_for(self._start(), START_SECONDS)
            except BaseException:
                await self.stop()
                raise

    async def _start(self) -> None:
        if not os.access(CHROMIUM, os.X_OK):
            raise BrowserError(f"{CHROMIUM} is not there (Debian's package chromium)")
        self._profile = tempfile.mkdtemp(prefix="kvn-sim-browser-")
        self._process = await asyncio.create_subprocess_exec(
            CHROMIUM, *FLAGS[:-1], f"--user-data-dir={self._profile}", FLAGS[-1],
            stdin=asyncio.subprocess.DEVNULL, stdout=asyncio.subprocess.DEVNULL,
            stderr=asyncio.subprocess.DEVNULL, preexec_fn=_die_with_parent)
        active = os.path.join(self._profile, "DevToolsActivePort")
        while True:
            if self._process.returncode is not None:
                raise BrowserError(f"chromium ended at start ({self._process.returncode})")
            try:
                with open(active) as file:
                    lines = file.read().split("\n")
                if len(lines) >= 2 and lines[0].isdigit():
                    break
            except FileNotFoundError:
                pass
            await asyncio.sleep(0.05)
        port = int(lines[0])
        self._http = aiohttp.ClientSession()
        async with self._http.get(f"http://127.0.0.1:{port}/json/list") as answer:
            targets = await answer.json()
        page = next((t for t in targets if t.get("type") == "page"), None)
        if page is None:
            raise BrowserError("chromium has no page")
        self._socket = await self._http.ws_connect(page["webSocketDebuggerUrl"], max_msg_size=0)
        self._reader = asyncio.ensure_future(self._read())
        await self._send("Runtime.enable")
        await self._send("Runtime.addBinding", name="kvnReport")
        with open(PAGE_SCRIPT) as file:
            await self.evaluate(file.read())
        if not await self.call("warmUp"):
            log.warning("video server: the browser's warm-up call did not connect")
        log.info("video server: browser peer in chromium (pid %d)", self._process.pid)

    async def stop(self) -> None:
        if self._reader is not None:
            self._reader.cancel()
            await asyncio.gather(self._reader, return_exceptions=True)
        if self._socket is not None:
            await self._socket.close()
        if self._http is not None:
            await self._http.close()
        if self._process is not None and self._process.returncode is None:
            self._process.terminate()
            try:
                await asyncio.wait_for(self._process.wait(), 5)
            except asyncio.TimeoutError:
                self._process.kill()
                await self._process.wait()
        if self._profile is not None:
            shutil.rmtree(self._profile, ignore_errors=True)
        self._process = self._profile = self._http = self._socket = self._reader = None
        for reply in self._replies.values():
            if not reply.done():
                reply.set_exception(BrowserError("the browser stopped"))
        self._replies.clear()

    async def evaluate(self, expression: str):
        """The value of a page expression (promises awaited); BrowserError on a page error."""
        answer = await self._send("Runtime.evaluate", expression=expression, awaitPromise=True,
                                  returnByValue=True)
        if "exceptionDetails" in answer:
            details = answer["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise BrowserError(str(text).split("\n")[0])
        return answer.get("result", {}).get("value")

    async def call(self, function: str, *arguments):
        """kvnLinks.<function>(arguments...) in the page."""
        text = ", ".join(json.dumps(a) for a in arguments)
        return await self.evaluate(f"kvnLinks.{function}({text})")

    async def _send(self, method: str, **params) -> dict:
        if self._socket is None or self._socket.closed:
            raise BrowserError("the browser is not running")
        number = next(self._ids)
        reply = asyncio.get_running_loop().create_future()
        self._replies[number] = reply
        try:
            await self._socket.send_json({"id": number, "method": method, "params": params})
            answer = await asyncio.wait_for(reply, CALL_SECONDS)
        except asyncio.TimeoutError:
            raise BrowserError(f"{method}: no answer from the browser in {CALL_SECONDS} s") from None
        finally:
            self._replies.pop(number, None)
        if "error" in answer:
            raise BrowserError(f"{method}: {answer['error'].get('message')}")
        return answer.get("result", {})

    async def _read(self) -> None:
        async for message in self._socket:
            if message.type != aiohttp.WSMsgType.TEXT:
                break
            data = json.loads(message.data)
            if "id" in data:
                reply = self._replies.get(data["id"])
                if reply is not None and not reply.done():
                    reply.set_result(data)
            elif data.get("method") == "Runtime.bindingCalled":
                try:
                    report = json.loads(data["params"]["payload"])
                    handler = self.reports.get(report["id"])
                except (KeyError, ValueError, TypeError):
                    continue
                if handler is not None:
                    handler(report)
        for reply in self._replies.values():
            if not reply.done():
                reply.set_exception(BrowserError("the browser's connection closed"))


_browser: Optional[Browser] = None


def browser() -> Browser:
    global _browser
    if _browser is None:
        _browser = Browser()
    return _browser


async def shutdown() -> None:
    if _browser is not None:
        await _browser.stop()


class Peer(Link):
    """One link of a conference in the browser; the record as peer.Peer keeps it, with what
    only the browser tells under "browser"."""

    def __init__(self, number: int, session: str, token: str, now) -> None:
        super().__init__(number, session, token, now)
        self._number = number
        self._opened = False
        self._answered_at: Optional[float] = None
        self.record["peer"] = "browser"
        self.record["browser"] = {"answerToIceConnectedMs": None, "answerToDtlsConnectedMs": None,
                                  "answerToConnectedMs": None, "timeline": [], "stats": {}}

    async def answer(self, offer: str) -> str:
        self.record["offer"] = offer
        sections = sum(1 for line in offer.split("\n") if line.startswith("m="))
        if sections > _MAX_SECTIONS:
            raise OfferError(f"{sections} media sections, more than {_MAX_SECTIONS}")
        the_browser = browser()
        try:
            await the_browser.start()
        except (BrowserError, OSError, aiohttp.ClientError, asyncio.TimeoutError) as error:
            log.error("video server: no browser peer: %s", error or type(error).__name__)
            raise OfferError(f"no browser: {error or type(error).__name__}") from None
        the_browser.reports[self._number] = self._reported
        self._opened = True
        try:
            answer = await the_browser.call("open", self._number, offer)
        except BrowserError as error:
            raise OfferError(f"the browser takes no such offer: {error}") from None
        self._answered_at = self.record["answeredAt"] = self._now()
        sdp = answer["sdp"]
        if not answer.get("gatheringComplete"):
            log.warning("video link %d: the browser's answer went before its gathering ended",
                        self._number)
        self.record["answer"] = sdp
        self.record["codecs"] = _negotiated_codecs(sdp)
        self.record["localFingerprint"] = _fingerprint(sdp)
        return sdp

    async def add_candidate(self, attribute: str, media_index: int) -> None:
        refused = self.record["candidates"]["refused"]
        text = attribute.strip()
        text = text[2:] if text.startswith("a=") else text
        try:
            parse_candidate(text)
            await browser().call("addCandidate", self._number, text, media_index)
        except (ValueError, BrowserError) as error:
            if len(refused) < _MAX_CANDIDATES:
                refused.append({"candidate": attribute, "reason": str(error)})
            raise ValueError(str(error)) from None
        self.record["candidates"]["added"] += 1

    def set_loss(self, percent: float) -> None:
        raise ValueError("the browser peer has no lossy path (the netns forwarder has one)")

    async def _close(self, end: str) -> None:
        await self.refresh_stats()
        self.record["end"] = end
        log.info("video link %d of %s closes: %s", self._number, self.session, end)
        the_browser = browser()
        if self._opened and the_browser.running:
            try:
                await the_browser.call("close", self._number)
            except BrowserError as error:
                log.info("video link %d: the browser did not close it: %s", self._number, error)
        the_browser.reports.pop(self._number, None)
        self.record["closedAt"] = self._now()
        if self.record["state"] not in ("closed", "failed"):
            self._set_state("closed")

    async def refresh_stats(self) -> None:
        if self.record["closedAt"] is not None or not self._opened or not browser().running:
            return
        try:
            seen = await browser().call("read", self._number)
        except BrowserError as error:
            log.info("video link %d: no statistics: %s", self._number, error)
            return
        if not seen:
            return
        stats = seen["stats"]
        record = self.record
        record["browser"]["stats"] = stats
        if stats.get("remoteFingerprint"):
            record["remoteFingerprint"] = stats.pop("remoteFingerprint")
        record["browser"]["timeline"] = seen["timeline"]
        for name, event, state in (("answerToIceConnectedMs", "iceTransport", "connected"),
                                   ("answerToDtlsConnectedMs", "dtls", "connected"),
                                   ("answerToConnectedMs", "connection", "connected")):
            record["browser"][name] = next((e["ms"] for e in seen["timeline"]
                                            if e["event"] == event and e["state"] == state), None)
        for kind, entry in seen["received"].items():
            mine = record["received"][kind]
            mine.update({k: entry[k] for k in ("frames", "width", "height", "sizes", "sampleRate",
                                               "samples", "longestGap", "freezes")})
            mine["firstFrameAt"] = self._at(entry["firstFrameMs"])
            mine["lastFrameAt"] = self._at(entry["lastFrameMs"])
        # The same fields as the aiortc peer's, then the browser's own.
        record["stats"] = {kind: {"packetsReceived": s.get("packetsReceived"), "packetsLost": s.get("packetsLost"),
                                  "jitter": s.get("jitter")} for kind, s in stats["inbound"].items()}
        for kind, s in stats["outbound"].items():
            record["stats"].setdefault(kind, {}).update(packetsSent=s.get("packetsSent"),
                                                        bytesSent=s.get("bytesSent"))
        video_out = stats["outbound"].get("video", {})
        record["sent"] = {"video": video_out.get("framesSent", seen["sentFrames"]),
                          "audio": stats["outbound"].get("audio", {}).get("packetsSent", 0)}

    def _at(self, ms: Optional[float]) -> Optional[float]:
        if ms is None or self._answered_at is None:
            return None
        return self._answered_at + ms / 1000

    def _reported(self, report: dict) -> None:
        kind, state = report.get("kind"), report.get("state")
        if kind == "connection":
            self._set_state(state)
        elif kind == "ice":
            self.record["iceState"] = state
        elif kind == "dtls":
            self.record["dtlsState"] = state
            if state == "closed" and self.record["connectedAt"] is not None:
                self._ended("closed by the app")


def _negotiated_codecs(answer: str) -> dict:
    codecs, kind = {}, None
    for line in answer.replace("\r\n", "\n").split("\n"):
        if line.startswith("m="):
            kind = line[2:].split(" ", 1)[0]
            formats = line.split()[3:]
            first = formats[0] if formats else None
        elif kind and kind not in codecs and first and line.startswith(f"a=rtpmap:{first} "):
            codecs[kind] = line.split(" ", 1)[1]
    return codecs


def _fingerprint(answer: str) -> Optional[dict]:
    for line in answer.replace("\r\n", "\n").split("\n"):
        if line.lower().startswith("a=fingerprint:sha-256 "):
            return {"algorithm": "sha-256", "value": line.split(" ", 1)[1].strip()}
    return None
