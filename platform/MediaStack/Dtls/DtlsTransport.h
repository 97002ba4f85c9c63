#pragma once
// DTLS 1.2 over the transport below (ICE), for keying SRTP (RFC 5764): offers use_srtp with
// the configured profiles, presents our certificate, accepts the peer only when its
// certificate matches the fingerprint from its SDP, and exports the SRTP keying material.
// Datagrams from below are told apart by their first byte (RFC 7983): DTLS records go to
// OpenSSL, SRTP and SRTCP go up unchanged once the handshake is done, anything else is
// dropped and counted. send() hands SRTP and SRTCP down, past DTLS.
//
// A flight (the handshake messages one side sends before it waits for the other) goes in as
// few datagrams as the MTU allows: OpenSSL writes record by record, and the records are packed
// here and sent when OpenSSL has done. The last flight is kept. When the layer below refused it
// (ICE has no pair yet: the peer's ClientHello can come before our path is up), it goes again
// as soon as the layer below is connected; when the peer repeats a flight we answered (ours was
// lost, or refused by a path that stays up), it goes again at once instead of on our
// retransmission timer (RFC 6347, 4.2.4), but not sooner than 25 ms after it last went.
//
// Media thread. Retransmission timers are scheduled on the media thread's loop; OpenSSL still
// checks their deadlines against the wall clock, so a retransmission happens once both the
// loop's clock and real time have passed it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MediaStack/Dtls/Certificate.h"
#include "MediaStack/Dtls/DtlsRole.h"
#include "MediaStack/Net/DatagramTransport.h"
#include "MediaStack/Srtp/SrtpProfile.h"

namespace media {

class MediaThread;

struct DtlsConfig {
    DtlsRole role = DtlsRole::Client;
    std::shared_ptr<const Certificate> certificate;
    // In order of preference; AES128_CM_SHA1_80 belongs in every list, as many peers offer
    // nothing else.
    std::vector<SrtpProfile> srtpProfiles { SrtpProfile::Aes128CmSha1_80 };
    double initialRetransmitTimeout = 1.0; // seconds (20 ms at least), doubled up to 60 s per retransmission
    size_t mtu = 1200; // bytes of a datagram, at most
};

class DtlsTransport final : public DatagramTransport, public std::enable_shared_from_this<DtlsTransport> {
public:
    // The handshake starts when `lower` is connected. Null when the certificate cannot be used.
    static std::shared_ptr<DtlsTransport> create(std::shared_ptr<MediaThread> thread,
                                                 std::shared_ptr<DatagramTransport> lower, DtlsConfig config);
    ~DtlsTransport() override;

    // The peer's "a=fingerprint" (e.g. "sha-256", "AB:CD:..."); must be set before the peer's
    // certificate arrives, or the handshake fails. False for an unknown hash or bad text.
    bool setRemoteFingerprint(const std::string& algorithm, const std::string& fingerprint);

    DtlsRole role() const { return m_config.role; }
    // Once connected: the negotiated profile, and keying material for it (RFC 5705 with the
    // label "EXTRACTOR-dtls_srtp"); empty when not connected.
    std::optional<SrtpProfile> srtpProfile() const { return m_profile; }
    std::vector<uint8_t> exportKeyingMaterial(size_t length) const;
    // The certificate the peer presented (DER), empty before it did.
    const std::vector<uint8_t>& peerCertificate() const { return m_peerCertificate; }

    // Sends an SRTP or SRTCP datagram to the layer below; false before the handshake is done.
    bool send(std::span<const uint8_t> datagram) override;
    // Sends close_notify and closes.
    void close();

    uint64_t droppedDatagrams() const { return m_dropped; }

private:
    struct Tls;
    DtlsTransport(std::shared_ptr<MediaThread> thread, std::shared_ptr<DatagramTransport> lower, DtlsConfig config);
    bool setUp();
    void handleLowerState(TransportState state);
    void handleDatagram(std::span<const uint8_t> datagram);
    void drive();
    void handshakeDone();
    void fail(const std::string& reason);
    void armRetransmitTimer();
    void cancelRetransmitTimer();
    void drop(const char* why);

    friend struct DtlsCallbacks;
    bool verifyPeer(std::span<const uint8_t> der);
    unsigned nextTimeoutMicroseconds(unsigned previous);
    void writeRecords(std::span<const uint8_t> records);
    size_t openDatagramSize() const { return m_datagramOpen ? m_flightBeingWritten.back().size() : 0; }

    void sendWrittenFlight();
    void sendLastFlight();
    bool repeatsAnsweredFlight(std::span<const uint8_t> datagram);

    std::shared_ptr<MediaThread> m_thread;
    std::shared_ptr<DatagramTransport> m_lower;
    DtlsConfig m_config;
    std::unique_ptr<Tls> m_tls;
    std::string m_fingerprintAlgorithm;
    std::vector<uint8_t> m_fingerprint;
    std::optional<SrtpProfile> m_profile;
    std::vector<uint8_t> m_peerCertificate;
    std::optional<uint64_t> m_retransmitTimer;
    double m_retransmitDeadline = 0; // on the media thread's clock
    bool m_started = false;
    uint64_t m_dropped = 0;

    // What OpenSSL has written in the call into it that runs now, packed into datagrams.
    std::vector<std::vector<uint8_t>> m_flightBeingWritten;
    bool m_datagramOpen = false;
    std::vector<std::vector<uint8_t>> m_lastFlight;
    uint64_t m_flightsWritten = 0;
    bool m_lastFlightRefused = false;
    std::optional<double> m_lastFlightSentAt; // handed to the path, taken or not; media thread's clock
    // Plaintext handshake messages of the peer, by their sequence numbers: how many we have
    // seen, and how many of them our last flight answers.
    unsigned m_peerMessagesSeen = 0;
    unsigned m_peerMessagesAnswered = 0;
};

} // namespace media
