/*
 * Carries one video stream of a link's media session in both directions. Outgoing pictures are
 * encoded, given a strictly rising 90 kHz timestamp, and sent through the StreamHost; once a REMB
 * arrives, a bit budget paces them. Incoming RTP is claimed for the latched far source, assembled
 * into VP8 frames, and decoded. Losses are asked for again by NACK, and lost or abandoned frames
 * by PLI with backoff. Incoming RTCP feeds the reporter, the codec, the send allowance and
 * resends, while tick() drives the time-based work; every step that can reach a callback checks
 * running() afterwards.
 */
#include "MediaStack/Session/VideoStream.h"

#include <algorithm>

#include "MediaStack/RTCPPliPacket.h"
#include "MediaStack/Rtp/RtcpNackPacket.h"
#include "MediaStack/Rtp/RtcpRembPacket.h"
#include "MediaStack/Rtp/Vp8PayloadDescriptor.h"
#include "MediaStack/Session/CodecCall.h"
#include "MediaStack/Session/ReportBlocksAbout.h"
#include "MediaStack/Session/StreamDirection.h"

namespace media {

using mediastack::rtp::MediaTime;

namespace {

// One clock rate for our stamps, our reports and the far side's packets.
constexpr int kVideoClockRate = 90000;

} // namespace

VideoStream::VideoStream(StreamHost& host, std::shared_ptr<VideoCodecBase> codec, const mediastack::sdp::NegotiatedSession::Media& media,
                         const MediaSessionOptions& options, MediaTime now, uint64_t ntpNow)
    : m_host(host), m_codec(std::move(codec)), m_sends(sendsIn(media.direction)), m_receives(receivesIn(media.direction)),
      m_sendsNacks(media.nack), m_sendsPlis(media.pli && !options.disablePLI), m_answersNacks(!options.disableNackBuffer),
      m_stamper(options.localVideoSsrc, media.codec.payloadType, kVideoClockRate), m_reporter({.localSsrc = options.localVideoSsrc,
                                                                                               .localClockRate = kVideoClockRate,
                                                                                               .cname = options.cname,
                                                                                               .seed = options.localVideoSsrc | 1},
                                                                                              now, ntpNow),
      m_source(media.remoteSsrc, media.codec.payloadType)
{
}

// A Replaced match means the far side switched sources. Receive state is reset before the packet
// is handled, so the old source's sequence numbers open no gaps for NACK or the assembler.
bool VideoStream::claims(const RTPPacket& packet, MediaTime now)
{
    if (!m_receives)
        return false;
    const auto match = m_source.match(packet, now);
    if (match == RemoteSourceLatch::Match::Replaced)
        resetReceiving();
    return match != RemoteSourceLatch::Match::No;
}

void VideoStream::resetReceiving()
{
    m_nacks = mediastack::rtp::NackGenerator();
    m_assembler = mediastack::rtp::Vp8FrameAssembler();
    m_framesAbandoned = 0;
    m_unansweredPlis = 0;
    // Sequence numbers given to the codec restart too, so the depacketizer sees no jump between
    // sources.
    m_depacketizerSequence.startOver();
}

void VideoStream::sendFrame(const std::shared_ptr<VideoFrame>& frame, double capturedAt, MediaTime now)
{
    if (!m_sends || !frame)
        return;
    // Checked before encoding, so a skipped picture costs no encoder work.
    if (!withinAllowance(now)) {
        m_host.counters().videoFramesSkipped++;
        return;
    }
    auto encoded = callCodec("encode", [&] { return m_codec->encodeWithFrame(frame); });
    if (!encoded || encoded->empty() || !m_host.running())
        return;
    m_host.counters().videoFramesEncoded++;
    auto packets = callCodec("packetize", [&] { return m_codec->packetizeWithEncodedFrame(*encoded); });
    // A receiver takes the packets of one timestamp for one picture: a picture captured within
    // a tick of the one before (a camera thread held up under load delivers its pictures back
    // to back) goes out a tick after it, not merged into it.
    uint32_t timestamp = m_stamper.timestampAt(capturedAt);
    // The signed difference keeps the order across the 32-bit wrap. For example, two pictures
    // stamped 1000 and 1000 leave as 1000 and 1001.
    if (m_lastTimestamp && static_cast<int32_t>(timestamp - *m_lastTimestamp) <= 0)
        timestamp = *m_lastTimestamp + 1;
    m_lastTimestamp = timestamp;
    m_stamper.stamp(packets, timestamp);
    for (const auto& packet : packets) {
        if (!m_host.sendRtp(*packet))
            continue;
        m_host.counters().videoPacketsSent++;
        // Charges the payload plus a 12-byte header, in bits: a 1188-byte payload costs 9600. The
        // budget may go negative, and the next picture then waits until it refills.
        if (m_sendAllowance)
            m_sendBudget -= 8.0 * static_cast<double>(packet->payload.size() + 12);
        m_reporter.packetSent(*packet, now);
        if (m_answersNacks)
            m_retransmissions.packetSent(packet, now);
    }
}

bool VideoStream::sendPadding(uint8_t bytes)
{
    // Padding reuses the last picture's timestamp, so it is refused until a picture has been sent.
    if (!m_sends || !m_lastTimestamp || bytes == 0)
        return false;
    auto packet = std::make_shared<RTPPacket>();
    m_stamper.stamp({packet}, *m_lastTimestamp);
    // Not told to the reporter: our sender reports take a packet's timestamp as of when it
    // left, and this one carries an older picture's.
    return m_host.sendRtp(*packet, bytes);
}

bool VideoStream::withinAllowance(MediaTime now)
{
    if (!m_sendAllowance)
        return true;
    // The budget fills at the allowance (never below minSendAllowance) for the time since the last
    // check, capped at allowanceBurstSeconds of it. For example, at 500 kbit/s with 40 ms elapsed,
    // a budget of -5000 gains 20000 to reach 15000, and the picture goes.
    const double rate = static_cast<double>(std::max(*m_sendAllowance, minSendAllowance));
    const double seconds = m_lastRefill ? std::chrono::duration<double>(now - *m_lastRefill).count() : 0.0;
    m_lastRefill = now;
    m_sendBudget = std::min(m_sendBudget + rate * std::max(seconds, 0.0), rate * allowanceBurstSeconds);
    return m_sendBudget >= 0;
}

void VideoStream::rtpReceived(const std::shared_ptr<const RTPPacket>& packet, MediaTime now)
{
    m_host.counters().videoPacketsReceived++;
    m_reporter.packetReceived(*packet, kVideoClockRate, now);
    const auto dropsBefore = m_host.drops().total();
    // The assembler returns the packets now ready to decode, in order; a rise in the drop total
    // shows it discarded this one.
    auto released = m_assembler.insert(packet, now, m_host.drops());
    // A packet the assembler threw away (unreadable, duplicate, too late) tells the NACK
    // side nothing: an unreadable one must not open a gap to ask for.
    if (m_sendsNacks && m_host.drops().total() == dropsBefore)
        m_nacks.packetReceived(packet->sequenceNumber);
    decode(released, now);
    repair(now);
}

void VideoStream::decode(const std::vector<std::shared_ptr<const RTPPacket>>& packets, MediaTime now)
{
    // Collected over the whole batch, so it yields at most one key frame request.
    bool keyFrameNeeded = false;
    for (const auto& held : packets) {
        // A frame callback may stop the session mid-batch.
        if (!m_host.running())
            return;
        if (const auto descriptor = mediastack::rtp::Vp8PayloadDescriptor::read(held->payload);
            descriptor && descriptor->startOfFrame && descriptor->keyFrame)
            m_unansweredPlis = 0;
        // The codec's interface takes packets it may change; the assembler's stay as they came.
        auto packet = std::make_shared<RTPPacket>(*held);
        packet->sequenceNumber = m_depacketizerSequence.map(held->sequenceNumber);
        auto encoded = callCodec("depacketize", [&] { return m_codec->depacketizeWithPacket(packet); });
        if (!encoded)
            continue;
        auto frame = callCodec("decode", [&] { return m_codec->decodeWithEncodedFrame(*encoded); });
        if (frame) {
            m_host.counters().videoFramesDecoded++;
            if (m_onFrame)
                m_onFrame(frame);
            if (!m_host.running())
                return;
        }
        keyFrameNeeded = keyFrameNeeded || m_codec->decoderNeedsKeyFrame();
    }
    if (keyFrameNeeded)
        requestKeyFrame(now);
}

void VideoStream::repair(MediaTime now)
{
    bool keyFrameNeeded = false;
    if (m_sendsNacks) {
        // Holes the assembler has already moved past are not asked for.
        if (const auto next = m_assembler.nextSequenceNumber())
            m_nacks.giveUpBefore(*next);
        // While inside minNackGap, due() is not consulted, so pending numbers wait for a later
        // call.
        const bool paced = m_lastNack && now - *m_lastNack < minNackGap;
        const auto due = paced ? std::vector<uint16_t>() : m_nacks.due(now, m_reporter.roundTripTime());
        // A NACK needs the far source's SSRC to address it.
        if (!due.empty() && m_source.ssrc()) {
            m_lastNack = now;
            auto nack = std::make_shared<mediastack::rtp::RtcpNackPacket>();
            nack->senderSsrc = m_stamper.ssrc();
            nack->mediaSsrc = *m_source.ssrc();
            nack->lostSequenceNumbers = due;
            if (m_host.sendRtcp({nack}))
                m_host.counters().nacksSent++;
        }
        keyFrameNeeded = m_nacks.takeKeyFrameRequest();
    }
    // Any frame abandoned since the last call leaves the decoder without a reference, so a key
    // frame is asked for.
    if (m_assembler.framesAbandoned() != m_framesAbandoned) {
        m_framesAbandoned = m_assembler.framesAbandoned();
        keyFrameNeeded = true;
    }
    if (keyFrameNeeded)
        requestKeyFrame(now);
}

void VideoStream::requestKeyFrame(MediaTime now)
{
    if (!m_sendsPlis || !m_source.ssrc())
        return;
    using mediastack::rtp::MediaDuration;
    // The base gap is the round trip or minPliGap, whichever is larger, doubled for each
    // unanswered PLI beyond the first and capped at maxPliGap. For example, with a 300 ms round
    // trip and three unanswered PLIs, the gap becomes 1200 ms unless the cap is lower.
    MediaDuration gap = std::max<MediaDuration>(minPliGap, m_reporter.roundTripTime().value_or(minPliGap));
    for (int i = 1; i < m_unansweredPlis && gap < maxPliGap; ++i)
        gap *= 2;
    gap = std::min<MediaDuration>(gap, maxPliGap);
    if (m_lastPli && now - *m_lastPli < gap)
        return;
    auto pli = std::make_shared<RTCPPliPacket>();
    pli->senderSsrc = m_stamper.ssrc();
    pli->mediaSsrc = *m_source.ssrc();
    // A PLI the link did not take does not count, so the next call may retry at once.
    if (!m_host.sendRtcp({pli}))
        return;
    m_lastPli = now;
    m_unansweredPlis++;
    m_host.counters().plisSent++;
}

void VideoStream::rtcpReceived(const std::vector<std::shared_ptr<RTCPPacket>>& packets, MediaTime now)
{
    m_reporter.rtcpReceived(packets, now);
    if (const auto roundTrip = m_reporter.roundTripTime())
        m_host.counters().roundTripMs = std::chrono::duration<double, std::milli>(*roundTrip).count();
    std::vector<std::shared_ptr<RTCPPacket>> forCodec;
    bool keyFrameRequested = false;
    for (const auto& packet : packets) {
        if (const auto* report = dynamic_cast<const RTCPReportPacket*>(packet.get())) {
            // Only report blocks about our SSRC reach the codec.
            if (auto ours = reportBlocksAbout(*report, m_stamper.ssrc())) {
                m_host.counters().reportBlocksReceived += ours->reportBlocks.size();
                forCodec.push_back(std::move(ours));
            }
        } else if (const auto* pli = dynamic_cast<const RTCPPliPacket*>(packet.get())) {
            if (pli->mediaSsrc != m_stamper.ssrc())
                continue;
            m_host.counters().plisReceived++;
            // Each PLI is counted, but the codec is asked for at most one key frame per batch, and
            // none within minKeyFrameGap of the last.
            if (keyFrameRequested || (m_lastKeyFrameAnswered && now - *m_lastKeyFrameAnswered < minKeyFrameGap))
                continue;
            m_lastKeyFrameAnswered = now;
            forCodec.push_back(packet);
            keyFrameRequested = true;
        } else if (const auto* remb = dynamic_cast<const mediastack::rtp::RtcpRembPacket*>(packet.get())) {
            const auto& listed = remb->mediaSsrcs;
            // A REMB applies to us when it lists our SSRC or lists none.
            if (!m_sends || (!listed.empty() && std::find(listed.begin(), listed.end(), m_stamper.ssrc()) == listed.end()))
                continue;
            m_host.counters().rembsReceived++;
            m_host.counters().sendAllowance = remb->bitrate;
            // The first allowance starts an empty budget refilling from now, so time before it
            // earns nothing.
            if (!m_sendAllowance) {
                m_lastRefill = now;
                m_sendBudget = 0;
            }
            m_sendAllowance = remb->bitrate;
        } else if (const auto* nack = dynamic_cast<const mediastack::rtp::RtcpNackPacket*>(packet.get())) {
            if (nack->mediaSsrc == m_stamper.ssrc() && m_answersNacks)
                resend(nack->lostSequenceNumbers, now);
        }
    }
    // The codec gets the whole batch in one call, after every packet has been sorted.
    if (!forCodec.empty() && m_host.running())
        callCodec("processRTCP", [&] { m_codec->processRTCPWithPackets(forCodec); });
    // The source is asked for a key frame only when this stream sends.
    if (keyFrameRequested && m_sends && m_onKeyFrameRequest)
        m_onKeyFrameRequest();
}

void VideoStream::resend(const std::vector<uint16_t>& sequenceNumbers, MediaTime now)
{
    // The retransmission buffer picks which of the asked-for packets go out again, given the round
    // trip.
    for (const auto& packet : m_retransmissions.packetsToResend(sequenceNumbers, now, m_reporter.roundTripTime())) {
        if (m_host.sendRtp(*packet))
            m_host.counters().retransmissionsSent++;
    }
}

void VideoStream::tick(MediaTime now)
{
    if (m_receives) {
        // How long the assembler waits on a hole follows the measured round trip.
        if (const auto roundTrip = m_reporter.roundTripTime())
            m_assembler.setMaxWait(holeWait(*roundTrip));
        // Frames whose wait has run out are released here, even when no packet arrives.
        decode(m_assembler.poll(now), now);
        if (!m_host.running())
            return;
        repair(now);
        // A request, or the key frame that answers it, may be lost: while the decoder still
        // waits, the request goes again once its gap is up, not only when a picture fails.
        if (m_unansweredPlis > 0 && m_codec->decoderNeedsKeyFrame())
            requestKeyFrame(now);
    }
    // Reports are due whether the stream sends, receives, or both.
    if (m_reporter.isDue(now))
        m_host.sendRtcp(m_reporter.makeReport(now));
}

void VideoStream::destroyCodec()
{
    callCodec("destroy", [&] { m_codec->destroy(); });
}

} // namespace media
