/*
 * Joins a datagram transport to an optional video stream and an optional audio stream on one media
 * thread. Incoming datagrams are classed as RTCP or RTP: RTP goes to the first stream that claims
 * it, RTCP to both, with the video side seeing any REMB about our audio less what the audio sends.
 * A self-rearming tick drives playout, reports, our own REMB and the dead-stream watch. Captured
 * frames come in through mailboxes filled on capture threads and drained by posts to the media
 * thread; the first picture sent starts padding probes when abs-send-time was negotiated. Handlers
 * recheck m_stopped after each step, since a callback may stop the session midway.
 */
#include "MediaStack/Session/LinkMediaSession.h"

#include <algorithm>
#include <chrono>

#include "MediaStack/AudioStreamDescription.h"
#include "MediaStack/MediaStackLog.h"
#include "MediaStack/Net/DatagramTransport.h"
#include "MediaStack/Net/MediaThread.h"
#include "MediaStack/Rtp/AbsSendTime.h"
#include "MediaStack/Rtp/RtcpReader.h"
#include "MediaStack/Rtp/RtcpRembPacket.h"
#include "MediaStack/Rtp/RtcpWriter.h"
#include "MediaStack/Rtp/RtpDemux.h"
#include "MediaStack/Rtp/RtpReader.h"
#include "MediaStack/Rtp/RtpWriter.h"
#include "MediaStack/Session/AudioSource.h"
#include "MediaStack/Session/VideoSource.h"
#include "MediaStack/VideoStreamDescription.h"

namespace media {

using mediastack::rtp::MediaTime;

namespace {

// The least our REMB gives the far side's video, whatever its sound takes: it keeps moving.
constexpr uint64_t kMinVideoRemb = 30000;

// Our NTP time for the reports' round-trip measurement: the far side only echoes it back,
// so the wall clock at start-up is a good enough origin.
uint64_t ntpNow()
{
    using namespace std::chrono;
    // Seconds between the NTP epoch (1900) and the Unix epoch (1970).
    constexpr uint64_t kSecondsFrom1900To1970 = 2208988800ull;
    const auto sinceEpoch = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const auto seconds = static_cast<uint64_t>(sinceEpoch / 1000000) + kSecondsFrom1900To1970;
    // Microseconds into a 32-bit binary fraction: 500000 µs gives 2^31, half a second.
    const auto fraction = (static_cast<uint64_t>(sinceEpoch % 1000000) << 32) / 1000000;
    // NTP's 32.32 fixed-point form: whole seconds in the high word, fraction in the low one.
    return (seconds << 32) | fraction;
}

} // namespace

LinkMediaSession::LinkMediaSession(std::shared_ptr<MediaThread> thread, std::shared_ptr<DatagramTransport> transport,
                                   const mediastack::sdp::NegotiatedSession& negotiated, const MediaSessionOptions& options)
    : m_thread(std::move(thread)), m_transport(std::move(transport)), m_options(options),
      m_videoMailbox(std::make_shared<FrameMailbox<VideoFrame>>(1)),
      m_audioMailbox(std::make_shared<FrameMailbox<AudioFrame>>(audioMailboxFrames))
{
    const auto now = mediaNow();
    const auto ntp = ntpNow();
    // A medium runs only when negotiated and not inactive.
    const auto runs = [](const auto& media) { return media && media->direction != mediastack::sdp::MediaDirection::Inactive; };
    if (runs(negotiated.video)) {
        // With no codec for the name, the stream is left unset and every later path skips it.
        if (auto codec = VideoStreamDescription::createCodec(negotiated.video->codec.name)) {
            m_video = std::make_unique<VideoStream>(*this, std::move(codec), *negotiated.video, m_options, now, ntp);
            m_video->onFrame([this](const std::shared_ptr<VideoFrame>& frame) {
                // A copy: the callback may stop the session, which lets go of it.
                if (auto callback = m_onRemoteVideoFrame)
                    callback(frame);
            });
            m_video->onKeyFrameRequest([this] {
                if (m_videoSource)
                    m_videoSource->requestKeyFrame();
            });
        } else {
            MediaStackLog::error("Media session: no codec registered for video \"" + negotiated.video->codec.name + "\"; video not run.");
        }
    }
    // REMB and abs-send-time are taken from the video SDP even when no video codec was found; ids
    // 1 to 255 qualify, and the last matching one wins.
    if (runs(negotiated.video)) {
        m_sendsRemb = negotiated.video->remb;
        for (const auto& extension : negotiated.video->headerExtensions)
            if (extension.uri == mediastack::rtp::AbsSendTime::uri && extension.id > 0 && extension.id < 256)
                m_absSendTimeId = static_cast<uint8_t>(extension.id);
    }
    if (runs(negotiated.audio)) {
        const auto& sdp = negotiated.audio->codec;
        // No channel count in the SDP means mono.
        const int channels = sdp.channels > 0 ? static_cast<int>(sdp.channels) : 1;
        if (auto codec = AudioStreamDescription::createCodec(sdp.name, static_cast<int>(sdp.clockRate), channels)) {
            m_audio = std::make_unique<AudioStream>(*this, std::move(codec), *negotiated.audio, m_options, now, ntp);
            m_audio->onFrame([this](const std::shared_ptr<AudioFrame>& frame) {
                if (auto callback = m_onRemoteAudioFrame)
                    callback(frame);
            });
        } else {
            MediaStackLog::error("Media session: no codec registered for audio \"" + sdp.name + "\"; audio not run.");
        }
    }
}

LinkMediaSession::~LinkMediaSession() { stop(); }

void LinkMediaSession::start()
{
    // Needs the session owned by a shared_ptr already, for shared_from_this.
    m_transport->attach(shared_from_this(), &LinkMediaSession::datagramReceived, &LinkMediaSession::transportStateChanged);
    // armTick adds one period to this, so the first tick comes one period after start.
    m_nextTick = m_thread->now();
    armTick();
}

MediaTime LinkMediaSession::mediaNow() const
{
    return MediaTime(std::chrono::duration_cast<mediastack::rtp::MediaDuration>(std::chrono::duration<double>(m_thread->now())));
}

// The deadline steps on from the last deadline, not from now, so ticks do not drift. With a 0.02 s
// period, a deadline of 1.00 and now at 1.005, the next is 1.02, 0.015 s away; with now at 1.5 it
// is 1.52. The weak pointer lets a pending timer outlive the session without keeping it alive.
void LinkMediaSession::armTick()
{
    const double now = m_thread->now();
    m_nextTick += tickSeconds;
    // A clock that jumped (a stalled thread, a test's big step) is not made up tick by tick.
    if (m_nextTick <= now)
        m_nextTick = now + tickSeconds;
    std::weak_ptr<LinkMediaSession> weak = weak_from_this();
    m_tickTimer = m_thread->scheduleAfter(m_nextTick - now, [weak] {
        if (auto self = weak.lock())
            self->tick();
    });
}

void LinkMediaSession::tick()
{
    // The timer has fired; its handle no longer needs cancelling.
    m_tickTimer.reset();
    if (m_stopped)
        return;
    const auto now = mediaNow();
    if (m_audio)
        m_audio->tick(now);
    // Each later step rechecks m_stopped, since an earlier step's callbacks may have stopped the
    // session.
    if (m_video && !m_stopped)
        m_video->tick(now);
    if (!m_stopped)
        sendRembIfDue(now);
    if (!m_stopped)
        watchForDeadStream(m_thread->now());
    if (!m_stopped)
        armTick();
}

void LinkMediaSession::sendRembIfDue(MediaTime now)
{
    // Needs REMB negotiated and a video SSRC heard from the far side.
    if (!m_sendsRemb || !m_remoteVideoSsrc)
        return;
    if (const auto roundTrip = m_video ? m_video->roundTripTime() : std::nullopt)
        m_estimator.setRoundTripTime(*roundTrip);
    const auto estimate = m_estimator.rembDue(now);
    if (!estimate)
        return;
    const uint64_t audio = bitrateOverLastSecond(m_audioReceived, now);
    auto remb = std::make_shared<mediastack::rtp::RtcpRembPacket>();
    remb->senderSsrc = m_options.localVideoSsrc;
    // Our estimate less the audio received in the last second, floored at kMinVideoRemb: 100000
    // less 80000 is 20000, raised to 30000; an audio rate above the estimate gives 0, also raised
    // to 30000.
    remb->bitrate = std::max(*estimate > audio ? *estimate - audio : 0, kMinVideoRemb);
    remb->mediaSsrcs = {*m_remoteVideoSsrc};
    // Statistics change only when the REMB was sent.
    if (sendRtcp({remb})) {
        m_statistics.rembsSent++;
        m_statistics.receiveEstimate = remb->bitrate;
    }
}

void LinkMediaSession::watchForDeadStream(double now)
{
    // Reported at most once, and only once something set m_lastHeard.
    if (m_deadStreamReported || !m_lastHeard || now - *m_lastHeard < m_options.deadStreamTimeout)
        return;
    m_deadStreamReported = true;
    MediaStackLog::warn("Media session: nothing received from the far side for " + std::to_string(m_options.deadStreamTimeout) + " s.");
    if (auto callback = m_onDeadStream)
        callback();
}

void LinkMediaSession::transportStateChanged(TransportState state)
{
    if (m_stopped)
        return;
    // Connection starts the silence clock when nothing was heard yet, so a far side that never
    // sends is still reported.
    if (state == TransportState::Connected && !m_lastHeard)
        m_lastHeard = m_thread->now();
    if (auto callback = m_onTransportState)
        callback(state);
}

void LinkMediaSession::datagramReceived(std::span<const uint8_t> datagram)
{
    if (m_stopped)
        return;
    const auto now = mediaNow();
    if (mediastack::rtp::RtpDemux::classify(datagram) == mediastack::rtp::RtpDemux::Kind::Rtcp) {
        const auto dropsBefore = m_drops.total();
        const auto packets = mediastack::rtp::RtcpReader::read(datagram, m_drops);
        // An RTCP datagram that added any drop is ignored whole and does not count as heard.
        if (m_drops.total() != dropsBefore)
            return;
        m_lastHeard = m_thread->now();
        // Video gets REMBs with our audio's share taken off; audio gets the packets as they came.
        if (m_video)
            m_video->rtcpReceived(videoShareOfRemb(packets, now), now);
        if (m_audio && !m_stopped)
            m_audio->rtcpReceived(packets, now);
        return;
    }
    auto read = mediastack::rtp::RtpReader::read(datagram, m_drops);
    if (!read)
        return;
    std::optional<uint32_t> sendTime;
    // The last extension with our abs-send-time id wins; without that id negotiated none is read.
    for (const auto& extension : read->extensions)
        if (m_absSendTimeId && extension.id == *m_absSendTimeId)
            sendTime = mediastack::rtp::AbsSendTime::read(extension.data);
    auto packet = std::make_shared<const RTPPacket>(std::move(read->packet));
    // Only packets a stream claims count as heard and reach the estimator.
    const auto heard = [&] {
        m_lastHeard = m_thread->now();
        m_estimator.packetReceived(now, sendTime, datagram.size(), packet->ssrc, packet->sequenceNumber);
    };
    // Video is asked first: a packet both streams would claim goes to video.
    if (m_video && m_video->claims(*packet, now)) {
        heard();
        m_remoteVideoSsrc = packet->ssrc;
        m_video->rtpReceived(packet, now);
    } else if (m_audio && m_audio->claims(*packet, now)) {
        heard();
        // Received audio bytes, whole datagrams, are what sendRembIfDue later takes off our
        // estimate.
        bitrateOverLastSecond(m_audioReceived, now, datagram.size());
        m_audio->rtpReceived(packet, now);
    } else {
        m_drops.add(mediastack::rtp::DropReason::UnknownSource);
    }
}

uint64_t LinkMediaSession::bitrateOverLastSecond(ByteWindow& window, MediaTime now, size_t bytes)
{
    // Zero bytes only reads the window without adding to it.
    if (bytes > 0)
        window.emplace_back(now, bytes);
    // Entries more than one second older than now leave the window.
    while (!window.empty() && now - window.front().first > std::chrono::seconds(1))
        window.pop_front();
    size_t total = 0;
    for (const auto& [at, count] : window)
        total += count;
    // Bytes to bits: 50 datagrams of 200 bytes in the last second give 80000.
    return static_cast<uint64_t>(total) * 8;
}

std::vector<std::shared_ptr<RTCPPacket>> LinkMediaSession::videoShareOfRemb(const std::vector<std::shared_ptr<RTCPPacket>>& packets,
                                                                           MediaTime now)
{
    // The list is copied so the audio stream still gets the original packets.
    std::vector<std::shared_ptr<RTCPPacket>> out = packets;
    for (auto& packet : out) {
        const auto* remb = dynamic_cast<const mediastack::rtp::RtcpRembPacket*>(packet.get());
        // Only a REMB naming our audio SSRC is changed; all other packets pass as they are.
        if (!remb || std::find(remb->mediaSsrcs.begin(), remb->mediaSsrcs.end(), m_options.localAudioSsrc) == remb->mediaSsrcs.end())
            continue;
        // A copy is changed, never the shared packet: its bitrate less our audio sent in the last
        // second, floored at 0.
        auto share = std::make_shared<mediastack::rtp::RtcpRembPacket>(*remb);
        const uint64_t audio = bitrateOverLastSecond(m_audioSent, now);
        share->bitrate = remb->bitrate > audio ? remb->bitrate - audio : 0;
        packet = share;
    }
    return out;
}

bool LinkMediaSession::sendRtp(const RTPPacket& packet, uint8_t padding)
{
    if (m_stopped)
        return false;
    // Audio sent is tracked only when there is video to share a REMB with, counting the payload
    // plus a fixed 12 + 28 bytes.
    if (packet.ssrc == m_options.localAudioSsrc && m_video)
        bitrateOverLastSecond(m_audioSent, mediaNow(), packet.payload.size() + 12 + 28);
    if (!m_absSendTimeId)
        return m_transport->send(mediastack::rtp::RtpWriter::write(packet, {}, padding));
    // Stamped with the send time as the packet goes out.
    const mediastack::rtp::RtpHeaderExtension sendTime {*m_absSendTimeId,
                                                        mediastack::rtp::AbsSendTime::write(mediastack::rtp::AbsSendTime::at(mediaNow()))};
    return m_transport->send(mediastack::rtp::RtpWriter::write(packet, {sendTime}, padding));
}

bool LinkMediaSession::sendRtcp(const std::vector<std::shared_ptr<RTCPPacket>>& packets)
{
    if (m_stopped)
        return false;
    const auto datagram = mediastack::rtp::RtcpWriter::write(packets);
    // An empty encoding sends nothing and counts as a failed send.
    return !datagram.empty() && m_transport->send(datagram);
}

// One template serves both media: drain is the member the post calls on the media thread.
template <class Source, class Frame>
uint64_t LinkMediaSession::attachSource(Source& source, const std::shared_ptr<FrameMailbox<Frame>>& mailbox,
                                        void (LinkMediaSession::*drain)())
{
    std::weak_ptr<FrameMailbox<Frame>> weakMailbox = mailbox;
    std::weak_ptr<MediaThread> weakThread = m_thread;
    // Weak pointers, so a source's handler keeps neither the mailbox, the thread nor the session
    // alive.
    std::weak_ptr<LinkMediaSession> weak = weak_from_this();
    // On the capture thread: only the mailbox and one wake-up post, never the session itself.
    return source.addFrameHandler([weakMailbox, weakThread, weak, drain](const std::shared_ptr<Frame>& frame) {
        auto box = weakMailbox.lock();
        auto thread = weakThread.lock();
        if (!box || !thread || !frame)
            return;
        // A wake-up is posted only when put returns true.
        if (box->put(frame, thread->now()))
            thread->post([weak, drain] {
                if (auto self = weak.lock())
                    ((*self).*drain)();
            });
    });
}

void LinkMediaSession::setVideoSource(std::shared_ptr<VideoSource> source)
{
    // The old source's handler goes before anything else, even when no new source is taken.
    if (m_videoSource)
        m_videoSource->removeFrameHandler(m_videoHandler);
    m_videoSource.reset();
    // A source is kept only while the session runs and has a stream that sends.
    if (m_stopped || !source || !m_video || !m_video->sends())
        return;
    m_videoSource = std::move(source);
    m_videoHandler = attachSource(*m_videoSource, m_videoMailbox, &LinkMediaSession::drainVideo);
}

void LinkMediaSession::setAudioSource(std::shared_ptr<AudioSource> source)
{
    if (m_audioSource)
        m_audioSource->removeFrameHandler(m_audioHandler);
    m_audioSource.reset();
    if (m_stopped || !source || !m_audio || !m_audio->sends())
        return;
    m_audioSource = std::move(source);
    m_audioHandler = attachSource(*m_audioSource, m_audioMailbox, &LinkMediaSession::drainAudio);
}

void LinkMediaSession::drainVideo()
{
    // Pictures are not encoded before the link can carry them. The encoder's first frame is
    // its key frame; spent on a link without keys it is lost, and a far side that does not ask
    // for another (the video server does not) decodes nothing until the next periodic key
    // frame, many seconds later.
    const bool carried = m_transport->state() == TransportState::Connected;
    for (auto& entry : m_videoMailbox->take()) {
        if (m_stopped || !m_video)
            return;
        // Frames taken before the link is connected are discarded, not kept for later.
        if (!carried)
            continue;
        m_video->sendFrame(entry.frame, entry.capturedAt, mediaNow());
        // Probing starts at most once per session, after the first frame the video stream reports
        // as a sent picture.
        if (!m_stopped && !m_probing && m_absSendTimeId && m_video->sentPicture()) {
            m_probing = true;
            probe(-1);
        }
    }
}

void LinkMediaSession::probe(int index)
{
    // The timer that called this has fired.
    m_probeTimer.reset();
    if (m_stopped || !m_video)
        return;
    // Index -1 sends nothing; it only schedules the first probe packet.
    if (index >= 0)
        m_video->sendPadding(probePadding);
    const int next = index + 1;
    if (next >= probeClusters * probePacketsPerCluster)
        return;
    // The gap after every probePacketsPerCluster-th packet is the cluster gap, else the packet
    // gap. With 3 per cluster, packets 0, 1 and 2 are a packet gap apart and packet 3 comes a
    // cluster gap later; sending stops after probeClusters × probePacketsPerCluster packets.
    const double wait = next > 0 && next % probePacketsPerCluster == 0 ? probeClusterGap : probePacketGap;
    std::weak_ptr<LinkMediaSession> weak = weak_from_this();
    m_probeTimer = m_thread->scheduleAfter(wait, [weak, next] {
        if (auto self = weak.lock())
            self->probe(next);
    });
}

void LinkMediaSession::drainAudio()
{
    // Unlike video, audio frames are sent whatever the transport's state.
    for (auto& entry : m_audioMailbox->take()) {
        if (m_stopped || !m_audio)
            return;
        m_audio->sendFrame(entry.frame, entry.capturedAt, mediaNow());
    }
}

void LinkMediaSession::onRemoteVideoFrame(std::function<void(const std::shared_ptr<VideoFrame>&)> callback)
{
    m_onRemoteVideoFrame = std::move(callback);
}

void LinkMediaSession::onRemoteAudioFrame(std::function<void(const std::shared_ptr<AudioFrame>&)> callback)
{
    m_onRemoteAudioFrame = std::move(callback);
}

void LinkMediaSession::onDeadStream(std::function<void()> callback) { m_onDeadStream = std::move(callback); }

void LinkMediaSession::onTransportState(std::function<void(TransportState)> callback) { m_onTransportState = std::move(callback); }

void LinkMediaSession::leaveSources()
{
    if (m_videoSource)
        m_videoSource->removeFrameHandler(m_videoHandler);
    if (m_audioSource)
        m_audioSource->removeFrameHandler(m_audioHandler);
    m_videoSource.reset();
    m_audioSource.reset();
}

void LinkMediaSession::stop()
{
    // A second call does nothing, so the destructor may follow an explicit stop.
    if (m_stopped)
        return;
    m_stopped = true;
    // Timers go first so no tick or probe runs during the teardown.
    for (auto* timer : {&m_tickTimer, &m_probeTimer})
        if (*timer)
            m_thread->cancel(**timer);
    m_tickTimer.reset();
    m_probeTimer.reset();
    // After this no capture thread is inside a handler of ours; frames still in the mailboxes
    // are never taken.
    leaveSources();
    if (m_video)
        m_video->destroyCodec();
    if (m_audio)
        m_audio->destroyCodec();
    if (m_drops.total() > 0)
        MediaStackLog::info("Media session dropped packets: " + m_drops.summary());
    // Callbacks are cleared last, after the codecs are destroyed.
    m_onRemoteVideoFrame = nullptr;
    m_onRemoteAudioFrame = nullptr;
    m_onDeadStream = nullptr;
    m_onTransportState = nullptr;
}

MediaSession::Statistics LinkMediaSession::statistics() const
{
    Statistics copy = m_statistics;
    // Drops are filled in at the time of asking; the rest is a copy of what the session counted.
    copy.packetsDropped = m_drops.total();
    return copy;
}

} // namespace media
