// The video server's far side in a headless Chromium page: one RTCPeerConnection a link,
// driven by browser.py through the DevTools protocol. Each link sends a canvas pattern (the
// aiortc peer's: 640x480 at 15 frames a second, colour bars moving 8 pixels a frame, the frame
// number in the top left corner) and a 440 Hz tone, and counts the pictures and the sound it
// decodes. State changes go to the sim at once through the binding `kvnReport`; everything
// else is read when the sim asks.
(() => {
    const WIDTH = 640, HEIGHT = 480, FRAMES_PER_SECOND = 15, TONE_HZ = 440;
    const FREEZE_MS = 500;
    const SIZES_KEPT = 16;
    const GATHERING_MS = 3000;
    const COLOURS = ["#c0c0c0", "#c0c000", "#00c0c0", "#00c000", "#c000c0", "#c00000", "#0000c0", "#000000"];
    const links = new Map();

    function pattern() {
        const canvas = document.createElement("canvas");
        canvas.width = WIDTH;
        canvas.height = HEIGHT;
        const context = canvas.getContext("2d");
        let frames = 0;
        const draw = () => {
            const bar = WIDTH / COLOURS.length;
            const shift = (frames * 8) % WIDTH;
            COLOURS.forEach((colour, i) => {
                context.fillStyle = colour;
                const x = (i * bar + shift) % WIDTH;
                context.fillRect(x, 0, bar, HEIGHT);
                if (x + bar > WIDTH)
                    context.fillRect(x - WIDTH, 0, bar, HEIGHT);
            });
            context.fillStyle = "#ffffff";
            context.fillRect(0, 0, 120, 40);
            context.fillStyle = "#000000";
            context.font = "32px monospace";
            context.fillText(String(frames), 4, 32);
            frames++;
        };
        draw();
        const video = canvas.captureStream(FRAMES_PER_SECOND).getVideoTracks()[0];
        const timer = setInterval(draw, 1000 / FRAMES_PER_SECOND);
        const audio = new AudioContext({sampleRate: 48000});
        const tone = audio.createOscillator();
        tone.frequency.value = TONE_HZ;
        const gain = audio.createGain();
        gain.gain.value = 0.25;
        const sink = audio.createMediaStreamDestination();
        tone.connect(gain).connect(sink);
        tone.start();
        return {
            video,
            audio: sink.stream.getAudioTracks()[0],
            stream: new MediaStream([video, sink.stream.getAudioTracks()[0]]),
            frames: () => frames,
            stop() {
                clearInterval(timer);
                video.stop();
                tone.stop();
                audio.close();
            },
        };
    }

    function received() {
        return {frames: 0, firstFrameMs: null, lastFrameMs: null, width: null, height: null, sizes: {},
                sampleRate: null, samples: 0, longestGap: 0, freezes: 0};
    }

    function note(id, kind, state) {
        const link = links.get(id);
        if (!link)
            return;
        link.timeline.push({event: kind, state, at: performance.now()});
        kvnReport(JSON.stringify({id, kind, state}));
    }

    // Every decoded picture and piece of sound, as the aiortc peer's reader counts them.
    async function read(link, track) {
        const entry = link.received[track.kind];
        if (!entry || typeof MediaStreamTrackProcessor === "undefined")
            return;
        if (track.kind === "audio") {
            // The browser plays a remote sound out (and so decodes it) only into an element.
            link.player = new Audio();
            link.player.srcObject = new MediaStream([track]);
            link.player.play().catch(() => {});
        }
        const reader = new MediaStreamTrackProcessor({track}).readable.getReader();
        link.readers.push(reader);
        for (;;) {
            let chunk;
            try {
                chunk = await reader.read();
            } catch (error) {
                return;
            }
            if (chunk.done)
                return;
            const frame = chunk.value;
            const now = performance.now();
            entry.frames++;
            if (entry.firstFrameMs === null)
                entry.firstFrameMs = now;
            if (track.kind === "video") {
                if (entry.lastFrameMs !== null) {
                    const gap = (now - entry.lastFrameMs) / 1000;
                    entry.longestGap = Math.max(entry.longestGap, gap);
                    entry.freezes += gap >= FREEZE_MS / 1000 ? 1 : 0;
                }
                entry.width = frame.displayWidth;
                entry.height = frame.displayHeight;
                const size = `${frame.displayWidth}x${frame.displayHeight}`;
                if (size in entry.sizes || Object.keys(entry.sizes).length < SIZES_KEPT)
                    entry.sizes[size] = (entry.sizes[size] || 0) + 1;
            } else {
                entry.sampleRate = frame.sampleRate;
                entry.samples += frame.numberOfFrames;
            }
            entry.lastFrameMs = now;
            frame.close();
        }
    }

    function gathered(pc) {
        if (pc.iceGatheringState === "complete")
            return Promise.resolve(true);
        return new Promise(resolve => {
            const timer = setTimeout(() => resolve(false), GATHERING_MS);
            pc.addEventListener("icegatheringstatechange", () => {
                if (pc.iceGatheringState === "complete") {
                    clearTimeout(timer);
                    resolve(true);
                }
            });
        });
    }

    const PICKED = {
        "inbound-rtp": ["kind", "packetsReceived", "packetsLost", "bytesReceived", "jitter", "nackCount", "pliCount", "firCount",
                        "framesReceived", "framesDecoded", "framesDropped", "keyFramesDecoded", "freezeCount",
                        "totalFreezesDuration", "pauseCount", "frameWidth", "frameHeight", "totalSamplesReceived",
                        "concealedSamples", "jitterBufferDelay", "jitterBufferEmittedCount", "retransmittedPacketsReceived"],
        "outbound-rtp": ["kind", "packetsSent", "bytesSent", "framesEncoded", "framesSent", "keyFramesEncoded", "nackCount",
                         "pliCount", "firCount", "retransmittedPacketsSent", "targetBitrate", "qualityLimitationReason",
                         "frameWidth", "frameHeight", "framesPerSecond"],
        "remote-inbound-rtp": ["kind", "packetsLost", "fractionLost", "roundTripTime", "jitter"],
        "candidate-pair": ["state", "nominated", "currentRoundTripTime", "availableOutgoingBitrate", "requestsSent",
                           "responsesReceived", "requestsReceived", "responsesSent", "packetsSent", "packetsReceived"],
        "transport": ["dtlsState", "dtlsRole", "iceRole", "iceState", "tlsVersion", "dtlsCipher", "srtpCipher",
                      "selectedCandidatePairChanges", "packetsSent", "packetsReceived"],
    };

    function pick(entry) {
        const out = {};
        for (const key of PICKED[entry.type])
            if (entry[key] !== undefined)
                out[key] = entry[key];
        return out;
    }

    window.kvnLinks = {
        async open(id, offer) {
            const pc = new RTCPeerConnection({iceServers: [], bundlePolicy: "max-bundle", rtcpMuxPolicy: "require"});
            const link = {pc, source: pattern(), timeline: [], received: {audio: received(), video: received()}, readers: [],
                          answeredAt: null};
            links.set(id, link);
            pc.addEventListener("connectionstatechange", () => note(id, "connection", pc.connectionState));
            pc.addEventListener("iceconnectionstatechange", () => note(id, "ice", pc.iceConnectionState));
            pc.addEventListener("track", event => read(link, event.track));
            await pc.setRemoteDescription({type: "offer", sdp: offer});
            const given = new Set();
            for (const transceiver of pc.getTransceivers()) {
                const kind = transceiver.receiver.track.kind;
                if (given.has(kind))
                    continue;
                given.add(kind);
                await transceiver.sender.replaceTrack(kind === "video" ? link.source.video : link.source.audio);
                transceiver.sender.setStreams(link.source.stream);
                transceiver.direction = "sendrecv";
            }
            await pc.setLocalDescription(await pc.createAnswer());
            const transport = pc.getTransceivers().map(t => t.sender.transport).find(t => t);
            if (transport) {
                transport.addEventListener("statechange", () => note(id, "dtls", transport.state));
                transport.iceTransport.addEventListener("statechange", () => note(id, "iceTransport", transport.iceTransport.state));
                transport.iceTransport.addEventListener("selectedcandidatepairchange", () => {
                    const pair = transport.iceTransport.getSelectedCandidatePair();
                    note(id, "pair", pair ? `${pair.local.address}:${pair.local.port} ${pair.remote.address}:${pair.remote.port}` : null);
                });
            }
            const complete = await gathered(pc);
            link.answeredAt = performance.now();
            return {sdp: pc.localDescription.sdp, gatheringComplete: complete};
        },

        async addCandidate(id, candidate, index) {
            const link = links.get(id);
            if (!link)
                throw new Error("no such link");
            await link.pc.addIceCandidate({candidate, sdpMLineIndex: index});
        },

        async read(id) {
            const link = links.get(id);
            if (!link)
                return null;
            const report = await link.pc.getStats();
            const stats = {inbound: {}, outbound: {}, remoteInbound: {}, pair: null, transport: null};
            report.forEach(entry => {
                if (entry.type === "inbound-rtp")
                    stats.inbound[entry.kind] = pick(entry);
                else if (entry.type === "outbound-rtp")
                    stats.outbound[entry.kind] = pick(entry);
                else if (entry.type === "remote-inbound-rtp")
                    stats.remoteInbound[entry.kind] = pick(entry);
                else if (entry.type === "transport") {
                    stats.transport = pick(entry);
                    const pair = report.get(entry.selectedCandidatePairId);
                    if (pair)
                        stats.pair = pick(pair);
                    const certificate = report.get(entry.remoteCertificateId);
                    if (certificate)
                        stats.remoteFingerprint = {algorithm: certificate.fingerprintAlgorithm, value: certificate.fingerprint};
                }
            });
            // Times in ms from the answer, which the sim turns into its own clock.
            const from = link.answeredAt ?? performance.now();
            const since = at => (at === null ? null : at - from);
            const seen = {};
            for (const [kind, entry] of Object.entries(link.received))
                seen[kind] = {...entry, firstFrameMs: since(entry.firstFrameMs), lastFrameMs: since(entry.lastFrameMs)};
            return {stats, received: seen, sentFrames: link.source.frames(),
                    timeline: link.timeline.map(e => ({event: e.event, state: e.state, ms: since(e.at)}))};
        },

        // A first link costs the browser about a second (its media, codecs, keys and network
        // set up for the first time): paid once at start, with a call between two connections of
        // its own, so that no answer to the app waits for it.
        async warmUp() {
            const source = pattern();
            const caller = new RTCPeerConnection({iceServers: []});
            const callee = new RTCPeerConnection({iceServers: []});
            caller.addEventListener("icecandidate", e => e.candidate && callee.addIceCandidate(e.candidate).catch(() => {}));
            callee.addEventListener("icecandidate", e => e.candidate && caller.addIceCandidate(e.candidate).catch(() => {}));
            caller.addTrack(source.video, source.stream);
            caller.addTrack(source.audio, source.stream);
            await caller.setLocalDescription(await caller.createOffer());
            await callee.setRemoteDescription(caller.localDescription);
            await callee.setLocalDescription(await callee.createAnswer());
            await caller.setRemoteDescription(callee.localDescription);
            const connected = await new Promise(resolve => {
                const timer = setTimeout(() => resolve(false), GATHERING_MS);
                callee.addEventListener("connectionstatechange", () => {
                    if (callee.connectionState === "connected") {
                        clearTimeout(timer);
                        resolve(true);
                    }
                });
            });
            caller.close();
            callee.close();
            source.stop();
            return connected;
        },

        close(id) {
            const link = links.get(id);
            if (!link)
                return false;
            links.delete(id);
            for (const reader of link.readers)
                reader.cancel().catch(() => {});
            link.pc.close();
            link.source.stop();
            if (link.player)
                link.player.srcObject = null;
            return true;
        },
    };
})();
