#pragma once
// The media session of one link (see MediaSession): sits on the link's transport, sorts what
// arrives into RTP of the audio or video stream and RTCP for both, takes captured frames
// from the sources over to the media thread (FrameMailbox: one pending picture, the newest;
// a few audio frames), and drives the streams' time-driven work from one 20 ms tick on the
// media thread's clock: audio playout, NACK retries and given-up frames, reports, and the
// watch for a far side that went silent. With REMB agreed it estimates the bandwidth of the
// path from the far side (RembEstimator, from the abs-send-time our packets and theirs carry)
// and tells the far side once a second, or at once when the estimate drops. Our REMB names the
// far side's video alone and gives it the estimate less the sound arriving beside it: a
// sender that applies a REMB to its video only (as some do) stays within the path too. A REMB
// of the far side that covers our sound as well as our pictures leaves the video what the
// sound does not take.
// A far side that estimates from our send times is shown what the path carries from our
// first picture on: a few clusters of padding packets, evenly spaced at a rate well above our
// video's. An estimator that only sees our pictures (one packet each at a low rate, a frame
// time apart) takes that cadence for a probe of the path and starts its estimate there, then
// climbs a few per cent a second while we hold pictures back to keep under it.
// Media thread: created, called and destroyed there; sources call in from their capture
// threads only through the mailboxes.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "MediaStack/Rtp/DropCounter.h"
#include "MediaStack/Rtp/RembEstimator.h"
#include "MediaStack/Rtp/RtpHeaderExtension.h"
#include "MediaStack/Session/AudioStream.h"
#include "MediaStack/Session/FrameMailbox.h"
#include "MediaStack/Session/MediaSession.h"
#include "MediaStack/Session/StreamHost.h"
#include "MediaStack/Session/VideoStream.h"

namespace media {

class LinkMediaSession final : public MediaSession, public StreamHost, public std::enable_shared_from_this<LinkMediaSession> {
public:
    static constexpr double tickSeconds = 0.020;
    // Captured audio waiting for the media thread, at most (200 ms); the oldest goes first.
    static constexpr size_t audioMailboxFrames = 10;
    // The probes: clusters of packets of padding alone (the most a packet's padding count
    // allows), evenly spaced at about 680 kbit/s, the first just after our first picture.
    static constexpr int probeClusters = 2;
    static constexpr int probePacketsPerCluster = 10;
    static constexpr uint8_t probePadding = 255;
    static constexpr double probePacketGap = 0.003;
    static constexpr double probeClusterGap = 0.5;

    LinkMediaSession(std::shared_ptr<MediaThread> thread, std::shared_ptr<DatagramTransport> transport,
                     const mediastack::sdp::NegotiatedSession& negotiated, const MediaSessionOptions& options);
    ~LinkMediaSession() override;

    // Attaches to the transport and starts the tick; once, right after construction.
    void start();

    void setVideoSource(std::shared_ptr<VideoSource> source) override;
    void setAudioSource(std::shared_ptr<AudioSource> source) override;
    void onRemoteVideoFrame(std::function<void(const std::shared_ptr<VideoFrame>&)> callback) override;
    void onRemoteAudioFrame(std::function<void(const std::shared_ptr<AudioFrame>&)> callback) override;
    void onDeadStream(std::function<void()> callback) override;
    void onTransportState(std::function<void(TransportState)> callback) override;
    void stop() override;
    Statistics statistics() const override;

    bool sendRtp(const RTPPacket& packet, uint8_t padding = 0) override;
    bool sendRtcp(const std::vector<std::shared_ptr<RTCPPacket>>& packets) override;
    Statistics& counters() override { return m_statistics; }
    mediastack::rtp::DropCounter& drops() override { return m_drops; }
    bool running() const override { return !m_stopped; }

    void datagramReceived(std::span<const uint8_t> datagram);
    void transportStateChanged(TransportState state);

private:
    mediastack::rtp::MediaTime mediaNow() const;
    void armTick();
    void tick();
    void watchForDeadStream(double now);
    void sendRembIfDue(mediastack::rtp::MediaTime now);
    template <class Source, class Frame>
    uint64_t attachSource(Source& source, const std::shared_ptr<FrameMailbox<Frame>>& mailbox, void (LinkMediaSession::*drain)());
    void drainVideo();
    // Sends the `index`-th packet of the probes and schedules the next.
    void probe(int index);
    void drainAudio();
    void leaveSources();

    std::shared_ptr<MediaThread> m_thread;
    std::shared_ptr<DatagramTransport> m_transport;
    MediaSessionOptions m_options;

    Statistics m_statistics;
    mediastack::rtp::DropCounter m_drops;
    std::unique_ptr<VideoStream> m_video;
    std::unique_ptr<AudioStream> m_audio;

    // The abs-send-time extension's id in the bundle, when agreed.
    std::optional<uint8_t> m_absSendTimeId;
    bool m_sendsRemb = false;
    mediastack::rtp::RembEstimator m_estimator;
    // The far side's video source our REMB speaks of, the newest.
    std::optional<uint32_t> m_remoteVideoSsrc;
    using ByteWindow = std::deque<std::pair<mediastack::rtp::MediaTime, size_t>>;
    // Our sound's bytes on the wire over the last second, for the share of a REMB it takes;
    // the far side's, for the share of ours its video does not get.
    ByteWindow m_audioSent;
    ByteWindow m_audioReceived;
    // Adds `bytes` (if any) and gives the window's bit/s over the last second.
    static uint64_t bitrateOverLastSecond(ByteWindow& window, mediastack::rtp::MediaTime now, size_t bytes = 0);
    std::vector<std::shared_ptr<RTCPPacket>> videoShareOfRemb(const std::vector<std::shared_ptr<RTCPPacket>>& packets,
                                                              mediastack::rtp::MediaTime now);

    std::shared_ptr<FrameMailbox<VideoFrame>> m_videoMailbox;
    std::shared_ptr<FrameMailbox<AudioFrame>> m_audioMailbox;
    std::shared_ptr<VideoSource> m_videoSource;
    uint64_t m_videoHandler = 0;
    std::shared_ptr<AudioSource> m_audioSource;
    uint64_t m_audioHandler = 0;

    std::function<void(const std::shared_ptr<VideoFrame>&)> m_onRemoteVideoFrame;
    std::function<void(const std::shared_ptr<AudioFrame>&)> m_onRemoteAudioFrame;
    std::function<void()> m_onDeadStream;
    std::function<void(TransportState)> m_onTransportState;

    std::optional<uint64_t> m_tickTimer;
    bool m_probing = false;
    std::optional<uint64_t> m_probeTimer;
    double m_nextTick = 0;
    // Since when we wait for the far side: the transport's coming up, then its last packet.
    std::optional<double> m_lastHeard;
    bool m_deadStreamReported = false;
    bool m_stopped = false;
};

} // namespace media
