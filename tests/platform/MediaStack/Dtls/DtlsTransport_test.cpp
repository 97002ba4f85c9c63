#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "MediaStack/Dtls/DtlsTransport.h"
#include "MediaStack/Srtp/SrtpKeys.h"
#include "MediaStack/Srtp/SrtpSession.h"
#include "../support/DatagramPipe.h"
#include "support/ManualClockFixture.h"

using namespace media;
using media::test::DatagramPipe;

namespace {

// Two DTLS ends over a pipe on one media thread, on the test's manual clock: nothing is
// retransmitted unless the test steps the clock.
class DtlsTransportTest : public ManualClockFixture {
protected:
    struct End {
        std::shared_ptr<const Certificate> certificate = Certificate::generate();
        std::shared_ptr<DtlsTransport> dtls;
        std::atomic<TransportState> state { TransportState::New };

        void clear()
        {
            certificate = Certificate::generate();
            dtls.reset();
            state = TransportState::New;
        }
    };

    void SetUp() override
    {
        ManualClockFixture::SetUp();
        thread = MediaThread::create();
        thread->invoke([&] { pipe = std::make_unique<DatagramPipe>(thread); });
    }

    void TearDown() override
    {
        thread->invoke([&] {
            a.clear();
            b.clear();
            pipe.reset();
        });
        thread.reset();
        ManualClockFixture::TearDown();
    }

    void make(End& end, const std::shared_ptr<test::PipeEnd>& lower, DtlsConfig config)
    {
        config.certificate = end.certificate;
        thread->invoke([&] {
            end.dtls = DtlsTransport::create(thread, lower, config);
            ASSERT_TRUE(end.dtls);
            end.dtls->onStateChange([&end](TransportState state) { end.state = state; });
        });
    }

    // A is the client unless told otherwise; each end knows the other's true fingerprint.
    // `fingerprintOnA` stands in for B's true fingerprint when given; empty sets none.
    void makeBoth(DtlsConfig configA = {}, DtlsConfig configB = {}, std::optional<std::string> fingerprintOnA = std::nullopt)
    {
        configB.role = configA.role == DtlsRole::Client ? DtlsRole::Server : DtlsRole::Client;
        make(a, pipe->a, configA);
        make(b, pipe->b, configB);
        thread->invoke([&] {
            std::string onA = fingerprintOnA.value_or(b.certificate->fingerprint());
            if (!onA.empty()) {
                EXPECT_TRUE(a.dtls->setRemoteFingerprint("sha-256", onA));
            }
            EXPECT_TRUE(b.dtls->setRemoteFingerprint("sha-256", a.certificate->fingerprint()));
        });
    }

    void connect() { thread->invoke([&] { pipe->connect(); }); }

    bool waitFor(TransportState wantA, TransportState wantB, double seconds = 20.0)
    {
        return loop->spin_until([&] { return a.state == wantA && b.state == wantB; }, seconds);
    }

    std::shared_ptr<MediaThread> thread;
    std::unique_ptr<DatagramPipe> pipe;
    End a;
    End b;
};

// The records of a datagram as they travel, for tests that look at the order and shape of a
// handshake: content type, version, epoch, sequence number and, for a plaintext handshake
// record, the message's type and sequence number.
struct Record {
    uint8_t type = 0;
    uint16_t version = 0;
    uint16_t epoch = 0;
    uint64_t sequence = 0;
    std::vector<uint8_t> fragment;
    bool isHandshake() const { return type == 22 && epoch == 0 && fragment.size() >= 12; }
    uint8_t messageType() const { return fragment[0]; }
};

std::vector<Record> recordsOf(std::span<const uint8_t> datagram)
{
    std::vector<Record> records;
    while (datagram.size() >= 13) {
        Record record;
        record.type = datagram[0];
        record.version = uint16_t(datagram[1] << 8 | datagram[2]);
        record.epoch = uint16_t(datagram[3] << 8 | datagram[4]);
        for (size_t i = 5; i < 11; ++i)
            record.sequence = record.sequence << 8 | datagram[i];
        const size_t length = size_t(datagram[11]) << 8 | datagram[12];
        if (13 + length > datagram.size())
            break;
        record.fragment.assign(datagram.begin() + 13, datagram.begin() + 13 + long(length));
        records.push_back(std::move(record));
        datagram = datagram.subspan(13 + length);
    }
    return records;
}

std::vector<uint8_t> datagramOf(const std::vector<Record>& records)
{
    std::vector<uint8_t> datagram;
    for (const auto& record : records) {
        datagram.insert(
            datagram.end(),
            {record.type, uint8_t(record.version >> 8), uint8_t(record.version), uint8_t(record.epoch >> 8), uint8_t(record.epoch)});
        for (int shift = 40; shift >= 0; shift -= 8)
            datagram.push_back(uint8_t(record.sequence >> shift));
        datagram.insert(datagram.end(), {uint8_t(record.fragment.size() >> 8), uint8_t(record.fragment.size())});
        datagram.insert(datagram.end(), record.fragment.begin(), record.fragment.end());
    }
    return datagram;
}

// A browser's ClientHello, too big for one datagram: the handshake message of a one-record
// datagram cut into two fragments, each in a datagram of its own.
std::vector<std::vector<uint8_t>> inTwoFragments(std::span<const uint8_t> datagram)
{
    auto records = recordsOf(datagram);
    EXPECT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].isHandshake());
    const auto& whole = records[0].fragment;
    const size_t bodyLength = whole.size() - 12;
    const size_t cut = bodyLength / 2;
    std::vector<std::vector<uint8_t>> datagrams;
    for (auto [offset, length] : {std::pair{size_t(0), cut}, std::pair{cut, bodyLength - cut}}) {
        Record piece = records[0];
        piece.fragment.assign(whole.begin(), whole.begin() + 6);
        piece.fragment.insert(piece.fragment.end(), {uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset)});
        piece.fragment.insert(piece.fragment.end(), {uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)});
        piece.fragment.insert(piece.fragment.end(), whole.begin() + 12 + long(offset), whole.begin() + 12 + long(offset + length));
        datagrams.push_back(datagramOf({piece}));
    }
    return datagrams;
}

// The handshake messages of datagrams in order, e.g. {2, 11, 12, 13, 14} for a server's
// first flight.
std::vector<uint8_t> messageTypesOf(const std::vector<std::vector<uint8_t>>& datagrams)
{
    std::vector<uint8_t> types;
    for (const auto& datagram : datagrams)
        for (const auto& record : recordsOf(datagram))
            if (record.isHandshake() && record.fragment[6] == 0 && record.fragment[7] == 0 && record.fragment[8] == 0)
                types.push_back(record.messageType()); // a message's first fragment
    return types;
}

// B is our side, the DTLS server; A plays a browser, scripted: what A sends is held for the
// test to hand to B when and as it chooses, and what B sends is recorded as it leaves and
// reaches A as usual.
class DtlsAgainstScriptedPeerTest : public DtlsTransportTest {
protected:
    void SetUp() override
    {
        DtlsTransportTest::SetUp();
        thread->invoke([&] {
            pipe->a->lose = [this](std::span<const uint8_t> datagram) {
                if (!holdA)
                    return false;
                heldFromA.emplace_back(datagram.begin(), datagram.end());
                return true;
            };
            pipe->b->lose = [this](std::span<const uint8_t> datagram) {
                sentByB.emplace_back(datagram.begin(), datagram.end());
                return false;
            };
        });
    }

    // A's ClientHello, as a browser sends it, in two datagrams; A's path is up, B's is not.
    std::vector<std::vector<uint8_t>> clientHelloFromA()
    {
        make(a, pipe->a, {});
        thread->invoke([&] {
            EXPECT_TRUE(a.dtls->setRemoteFingerprint("sha-256", b.certificate->fingerprint()));
            pipe->a->setState(TransportState::Connected);
        });
        std::vector<std::vector<uint8_t>> hello;
        EXPECT_TRUE(loop->spin_until(
            [&] {
                thread->invoke([&] { hello = heldFromA; });
                return !hello.empty();
            },
            5.0));
        thread->invoke([&] { heldFromA.clear(); });
        return hello.empty() ? hello : inTwoFragments(hello.front());
    }

    void handToB(const std::vector<std::vector<uint8_t>>& datagrams)
    {
        thread->invoke([&] {
            for (const auto& datagram : datagrams)
                pipe->b->receive(numbered(datagram));
        });
    }

    // Records that reach B carry new sequence numbers, as a retransmission does, and numbers
    // that follow each other as if A had sent what the script sends: B drops a number it has
    // seen as a replay. Media thread.
    std::vector<uint8_t> numbered(std::span<const uint8_t> datagram)
    {
        auto records = recordsOf(datagram);
        for (auto& record : records)
            if (record.epoch == 0)
                record.sequence = nextRecordToB++;
        return datagramOf(records);
    }

    // As the link does it once the answer is in: made and given the peer's fingerprint in one
    // turn of the loop.
    void makeB(DtlsConfig config = {})
    {
        config.role = DtlsRole::Server;
        config.certificate = b.certificate;
        thread->invoke([&] {
            b.dtls = DtlsTransport::create(thread, pipe->b, config);
            ASSERT_TRUE(b.dtls);
            b.dtls->onStateChange([this](TransportState state) { b.state = state; });
            EXPECT_TRUE(b.dtls->setRemoteFingerprint("sha-256", a.certificate->fingerprint()));
        });
    }

    // From now on A's datagrams reach B as they leave, starting with those held until now.
    void releaseA()
    {
        thread->invoke([&] {
            holdA = false;
            for (const auto& datagram : std::exchange(heldFromA, {}))
                pipe->b->receive(numbered(datagram));
        });
    }

    // What B has sent until the media thread has nothing left to do now; the clock stays.
    std::vector<std::vector<uint8_t>> sentByBNow()
    {
        std::vector<std::vector<uint8_t>> sent;
        for (int turn = 0; turn < 3; ++turn)
            thread->invoke([&] { sent = sentByB; });
        return sent;
    }

    bool holdA = true; // media thread
    uint64_t nextRecordToB = 0; // media thread
    std::vector<std::vector<uint8_t>> heldFromA; // media thread
    std::vector<std::vector<uint8_t>> sentByB; // media thread
};

} // namespace

TEST_F(DtlsTransportTest, HandshakeCompletesWithEitherEndAsClient)
{
    for (DtlsRole roleOfA : { DtlsRole::Client, DtlsRole::Server }) {
        SCOPED_TRACE(roleOfA == DtlsRole::Client ? "A is the client" : "A is the server");
        TearDown();
        SetUp();
        DtlsConfig config;
        config.role = roleOfA;
        makeBoth(config);
        connect();
        ASSERT_TRUE(waitFor(TransportState::Connected, TransportState::Connected));
        thread->invoke([&] {
            EXPECT_EQ(a.dtls->srtpProfile(), SrtpProfile::Aes128CmSha1_80);
            EXPECT_EQ(a.dtls->peerCertificate(), b.certificate->der());
            EXPECT_EQ(b.dtls->peerCertificate(), a.certificate->der());
            // Both ends derive the same material, and each sends with the key the other receives with.
            auto materialA = a.dtls->exportKeyingMaterial(SrtpKeys::materialLength(SrtpProfile::Aes128CmSha1_80));
            auto materialB = b.dtls->exportKeyingMaterial(SrtpKeys::materialLength(SrtpProfile::Aes128CmSha1_80));
            ASSERT_EQ(materialA.size(), 60u);
            EXPECT_EQ(materialA, materialB);
            auto keysA = SrtpKeys::fromExportedMaterial(SrtpProfile::Aes128CmSha1_80, a.dtls->role(), materialA);
            auto keysB = SrtpKeys::fromExportedMaterial(SrtpProfile::Aes128CmSha1_80, b.dtls->role(), materialB);
            ASSERT_TRUE(keysA && keysB);
            EXPECT_EQ(keysA->local, keysB->remote);
            EXPECT_EQ(keysA->remote, keysB->local);
            EXPECT_NE(keysA->local, keysA->remote);
        });
    }
}

TEST_F(DtlsTransportTest, WrongOrMissingFingerprintFailsBothEnds)
{
    struct Case {
        std::string fingerprintOnA;
        const char* why;
    };
    const Case cases[] = {
        { Certificate::generate()->fingerprint(), "A does not recognise B" },
        { "", "A never learnt B's fingerprint" },
    };
    for (const auto& c : cases) {
        for (DtlsRole roleOfA : { DtlsRole::Client, DtlsRole::Server }) {
            SCOPED_TRACE(std::string(c.why) + (roleOfA == DtlsRole::Client ? ", A client" : ", A server"));
            TearDown();
            SetUp();
            DtlsConfig config;
            config.role = roleOfA;
            makeBoth(config, {}, c.fingerprintOnA);
            connect();
            EXPECT_TRUE(waitFor(TransportState::Failed, TransportState::Failed));
            thread->invoke([&] { EXPECT_TRUE(a.dtls->exportKeyingMaterial(60).empty()); });
        }
    }
}

TEST_F(DtlsTransportTest, SrtpProfileIsTheServersFirstChoiceAmongTheClientsOffers)
{
    const bool gcm = SrtpSession::supports(SrtpProfile::AeadAes128Gcm);
    struct Case {
        std::vector<SrtpProfile> client;
        std::vector<SrtpProfile> server;
        std::optional<SrtpProfile> agreed;
        bool needsGcm;
        const char* why;
    };
    const Case cases[] = {
        { { SrtpProfile::AeadAes128Gcm, SrtpProfile::Aes128CmSha1_80 }, { SrtpProfile::Aes128CmSha1_80 },
          SrtpProfile::Aes128CmSha1_80, false, "a peer that offers only AES-CM" },
        { { SrtpProfile::Aes128CmSha1_80 }, { SrtpProfile::AeadAes128Gcm, SrtpProfile::Aes128CmSha1_80 },
          SrtpProfile::Aes128CmSha1_80, false, "a client that offers only AES-CM" },
        { { SrtpProfile::AeadAes128Gcm, SrtpProfile::Aes128CmSha1_80 },
          { SrtpProfile::AeadAes128Gcm, SrtpProfile::Aes128CmSha1_80 }, SrtpProfile::AeadAes128Gcm, true, "both prefer GCM" },
        { { SrtpProfile::AeadAes128Gcm }, { SrtpProfile::Aes128CmSha1_80 }, std::nullopt, false, "nothing in common" },
    };
    for (const auto& c : cases) {
        if (c.needsGcm && !gcm)
            continue;
        SCOPED_TRACE(c.why);
        TearDown();
        SetUp();
        DtlsConfig client;
        client.srtpProfiles = c.client;
        DtlsConfig server;
        server.srtpProfiles = c.server;
        makeBoth(client, server);
        connect();
        if (!c.agreed) {
            EXPECT_TRUE(loop->spin_until([&] { return a.state == TransportState::Failed; }, 20.0));
            continue;
        }
        ASSERT_TRUE(waitFor(TransportState::Connected, TransportState::Connected));
        thread->invoke([&] {
            EXPECT_EQ(a.dtls->srtpProfile(), c.agreed);
            EXPECT_EQ(b.dtls->srtpProfile(), c.agreed);
        });
    }
}

TEST_F(DtlsTransportTest, LostFlightIsSentAgainWhenTheClockPassesTheTimeout)
{
    DtlsConfig config;
    // Short enough that the wall clock has passed it (OpenSSL checks that too) by the time
    // the test steps the loop's clock.
    config.initialRetransmitTimeout = 0.05;
    makeBoth(config);
    std::atomic<int> lost { 0 };
    thread->invoke([&] {
        pipe->a->lose = [&](std::span<const uint8_t>) { return lost++ == 0; }; // the first ClientHello
    });
    connect();
    EXPECT_FALSE(loop->spin_until([&] { return lost >= 2; }, 0.2)) << "no second ClientHello before the clock moves";

    runFor(0.05);
    EXPECT_TRUE(waitFor(TransportState::Connected, TransportState::Connected));
    EXPECT_GE(lost.load(), 2);
}

TEST_F(DtlsTransportTest, FirstFlightThatArrivesBeforeTheServerAttachesIsKeptForIt)
{
    // The peer starts DTLS as soon as its ICE pair works, before our side has set up DTLS;
    // the clock never moves, so only the kept ClientHello can finish the handshake.
    for (DtlsRole roleOfA : { DtlsRole::Client, DtlsRole::Server }) {
        SCOPED_TRACE(roleOfA == DtlsRole::Client ? "B is the late server" : "B is the late client");
        TearDown();
        SetUp();
        DtlsConfig configA;
        configA.role = roleOfA;
        make(a, pipe->a, configA);
        thread->invoke([&] { EXPECT_TRUE(a.dtls->setRemoteFingerprint("sha-256", b.certificate->fingerprint())); });
        connect();
        if (roleOfA == DtlsRole::Client) {
            ASSERT_TRUE(loop->spin_until(
                [&] {
                    size_t kept = 0;
                    thread->invoke([&] { kept = pipe->b->earlyDatagramCount(); });
                    return kept > 0;
                },
                5.0));
        }
        // As the link does it: made and given the peer's fingerprint in one turn of the loop.
        DtlsConfig configB;
        configB.role = roleOfA == DtlsRole::Client ? DtlsRole::Server : DtlsRole::Client;
        configB.certificate = b.certificate;
        thread->invoke([&] {
            b.dtls = DtlsTransport::create(thread, pipe->b, configB);
            ASSERT_TRUE(b.dtls);
            b.dtls->onStateChange([this](TransportState state) { b.state = state; });
            EXPECT_TRUE(b.dtls->setRemoteFingerprint("sha-256", a.certificate->fingerprint()));
            EXPECT_EQ(pipe->b->earlyDatagramCount(), 0u) << "handed to B when it attached";
        });
        EXPECT_TRUE(waitFor(TransportState::Connected, TransportState::Connected));
    }
}

TEST_F(DtlsTransportTest, OnlyAFewDtlsRecordsAreKeptBeforeAnyoneAttaches)
{
    const std::vector<uint8_t> record { 0x16, 0xfe, 0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x01 };
    struct Case {
        std::vector<uint8_t> datagram;
        size_t keptAfter;
        const char* why;
    };
    const Case cases[] = {
        { { 0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xa4, 0x42 }, 0, "STUN is ICE's, never kept" },
        { { 0x80, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xaa }, 0, "RTP without keys is worthless" },
        { record, 1, "a DTLS record" },
        { std::vector<uint8_t>(DatagramTransport::maxEarlyBytes, 0x16), 1, "one that would pass the byte bound" },
    };
    thread->invoke([&] {
        for (const auto& c : cases) {
            pipe->b->receive(c.datagram);
            EXPECT_EQ(pipe->b->earlyDatagramCount(), c.keptAfter) << c.why;
        }
        for (size_t i = 0; i < 2 * DatagramTransport::maxEarlyDatagrams; ++i)
            pipe->b->receive(record);
        EXPECT_EQ(pipe->b->earlyDatagramCount(), DatagramTransport::maxEarlyDatagrams);
        EXPECT_EQ(pipe->b->droppedEarlyDatagrams(), 3 + DatagramTransport::maxEarlyDatagrams + 1);
    });
}

TEST_F(DtlsTransportTest, GarbageIsDroppedAndCountedAndTheHandshakeStillCompletes)
{
    makeBoth();
    struct Case {
        std::vector<uint8_t> datagram;
        const char* why;
    };
    const std::vector<uint8_t> hello { 0x16, 0xfe, 0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00 };
    auto withByte = [&](size_t index, uint8_t value) {
        auto bytes = hello;
        bytes[index] = value;
        return bytes;
    };
    auto twoRecords = hello;
    twoRecords.insert(twoRecords.end(), hello.begin(), hello.end() - 1);
    const Case cases[] = {
        { {}, "empty" },
        { { 0x16, 0xfe }, "DTLS shorter than a record header" },
        { withByte(12, 0x05), "a record one byte longer than the datagram" },
        { withByte(11, 0xff), "a record claiming 64 KiB" },
        { twoRecords, "a second record cut short" },
        { withByte(2, 0x03), "a TLS version, not DTLS" },
        { withByte(0, 0x1a), "content type 26" },
        { { 0x00, 0x01, 0x00, 0x50, 0x21, 0x12 }, "a STUN request cut short" },
        { std::vector<uint8_t>(30, 0x50), "between TURN and RTP" },
        { std::vector<uint8_t>(30, 0xff), "above RTP" },
        { { 0x80, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xaa }, "SRTP before the keys" },
    };
    thread->invoke([&] {
        for (const auto& c : cases) {
            const auto before = b.dtls->droppedDatagrams();
            pipe->b->receive(c.datagram);
            EXPECT_EQ(b.dtls->droppedDatagrams(), before + 1) << c.why;
        }
    });
    EXPECT_NE(b.state, TransportState::Failed);
    connect();
    EXPECT_TRUE(waitFor(TransportState::Connected, TransportState::Connected));
}

TEST_F(DtlsTransportTest, ClosedBeforeThePathIsUpStaysSilent)
{
    // The call ends while ICE still checks; the path comes up after: nothing may start.
    for (DtlsRole roleOfB : { DtlsRole::Client, DtlsRole::Server }) {
        SCOPED_TRACE(roleOfB == DtlsRole::Client ? "B would have sent the ClientHello" : "B would have answered A's");
        TearDown();
        SetUp();
        DtlsConfig configA;
        configA.role = roleOfB == DtlsRole::Client ? DtlsRole::Server : DtlsRole::Client;
        makeBoth(configA);
        thread->invoke([&] { b.dtls->close(); });
        connect();
        thread->invoke([&] {
            EXPECT_EQ(pipe->b->sent, 0) << "B's flight would leave as the path came up";
            EXPECT_EQ(b.dtls->state(), TransportState::Closed);
        });
    }
}

TEST_F(DtlsTransportTest, SrtpPassesUpOnlyAfterTheHandshakeAndCloseNotifyClosesThePeer)
{
    makeBoth();
    std::vector<std::vector<uint8_t>> receivedByB;
    thread->invoke([&] {
        b.dtls->onReceive([&](std::span<const uint8_t> d) { receivedByB.emplace_back(d.begin(), d.end()); });
    });
    const std::vector<uint8_t> rtp { 0x80, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xaa };
    thread->invoke([&] { EXPECT_FALSE(a.dtls->send(rtp)) << "no SRTP before the keys"; });
    connect();
    ASSERT_TRUE(waitFor(TransportState::Connected, TransportState::Connected));
    thread->invoke([&] {
        EXPECT_TRUE(a.dtls->send(rtp));
        EXPECT_FALSE(a.dtls->send(std::vector<uint8_t>(20, 0x16))) << "DTLS-looking bytes never go down raw";
    });
    EXPECT_TRUE(loop->spin_until([&] {
        bool got = false;
        thread->invoke([&] { got = receivedByB.size() == 1 && receivedByB[0] == rtp; });
        return got;
    }));
    thread->invoke([&] { a.dtls->close(); });
    EXPECT_TRUE(waitFor(TransportState::Closed, TransportState::Closed));
}

TEST_F(DtlsAgainstScriptedPeerTest, FlightToAClientHelloThatCameBeforeThePathLeavesAsThePathComesUp)
{
    // The browser sends its ClientHello as soon as its ICE check works, before our side has
    // the answer; our DTLS is made with the answer, and our path (ICE with no pair selected)
    // refuses to carry its flight. The clock never moves: the flight must not wait for the
    // retransmission timer.
    thread->invoke([&] { pipe->b->refusesUntilConnected = true; });
    const auto hello = clientHelloFromA();
    ASSERT_EQ(hello.size(), 2u);
    handToB(hello);
    makeB();
    thread->invoke([&] {
        EXPECT_GT(pipe->b->refused, 0) << "B answered the kept ClientHello into a path that cannot carry it";
        EXPECT_TRUE(sentByB.empty());
    });

    thread->invoke([&] { pipe->b->setState(TransportState::Connected); });
    const auto sent = sentByBNow();
    ASSERT_FALSE(sent.empty()) << "the refused flight went when the path came up";
    EXPECT_EQ(messageTypesOf(sent), (std::vector<uint8_t>{2, 11, 12, 13, 14}))
        << "ServerHello, Certificate, ServerKeyExchange, CertificateRequest, ServerHelloDone";

    releaseA();
    EXPECT_TRUE(waitFor(TransportState::Connected, TransportState::Connected));
}

TEST_F(DtlsAgainstScriptedPeerTest, RepeatedFlightIsAnsweredWithOurLastFlightOnce)
{
    // Our flight is lost on the way; the browser repeats its ClientHello (both datagrams)
    // on its own timer, far sooner than ours would fire.
    thread->invoke([&] { pipe->b->setState(TransportState::Connected); });
    const auto hello = clientHelloFromA();
    ASSERT_EQ(hello.size(), 2u);
    makeB();
    handToB(hello);
    const auto first = sentByBNow();
    ASSERT_FALSE(first.empty());
    const auto firstTypes = messageTypesOf(first);

    struct Step {
        double after; // seconds on the clock since the step before
        std::vector<size_t> pieces; // which datagrams of the ClientHello come again
        size_t flightsAfter;
        const char* why;
    };
    const Step steps[] = {
        {0.0, {0, 1}, 1, "a repeat that crossed our flight on the way is not answered"},
        {0.05, {0, 1}, 2, "the browser's first repeat is answered at once; our timer is far off"},
        {0.1, {0, 1}, 3, "and so is the next"},
        {0.2, {1}, 4, "a repeat whose first datagram was lost"},
        {0.0, {0}, 4, "a late piece of the repeat just answered is not answered again"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        runFor(s.after);
        std::vector<std::vector<uint8_t>> again;
        for (size_t piece : s.pieces)
            again.push_back(hello[piece]);
        handToB(again);
        const auto sent = sentByBNow();
        ASSERT_EQ(sent.size(), s.flightsAfter * first.size());
        const std::vector<std::vector<uint8_t>> last(sent.end() - long(first.size()), sent.end());
        EXPECT_EQ(messageTypesOf(last), firstTypes);
    }

    releaseA();
    EXPECT_TRUE(waitFor(TransportState::Connected, TransportState::Connected));
}

TEST_F(DtlsAgainstScriptedPeerTest, FlightTheConnectedPathRefusedGoesForTheNextRepeat)
{
    // The path is up but refuses our flight for a moment (a full socket buffer); it stays up,
    // so no change of its state sends the flight. The browser's repeat must.
    thread->invoke([&] {
        pipe->b->setState(TransportState::Connected);
        pipe->b->refuses = true;
    });
    const auto hello = clientHelloFromA();
    ASSERT_EQ(hello.size(), 2u);
    makeB();
    handToB(hello);
    thread->invoke([&] {
        EXPECT_GT(pipe->b->refused, 0);
        EXPECT_TRUE(sentByB.empty());
        pipe->b->refuses = false;
    });

    struct Step {
        double after; // seconds on the clock since the step before
        bool refuses;
        size_t flightsAfter;
        const char* why;
    };
    const Step steps[] = {
        {0.05, true, 0, "a repeat while the path still refuses: nothing leaves"},
        {0.0, false, 0, "the next at once: the repeats are answered 25 ms apart, refused or not"},
        {0.05, false, 1, "a repeat once the path takes it: our flight, at once"},
        {0.0, false, 1, "and not again for the next piece of it"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        runFor(s.after);
        thread->invoke([&] { pipe->b->refuses = s.refuses; });
        handToB(hello);
        EXPECT_EQ(messageTypesOf(sentByBNow()).size(), 5 * s.flightsAfter);
    }

    releaseA();
    EXPECT_TRUE(waitFor(TransportState::Connected, TransportState::Connected));
}

TEST_F(DtlsTransportTest, EachFlightGoesInAsFewDatagramsAsTheMtuAllows)
{
    // On the manual clock nothing is retransmitted: A sends two flights (ClientHello;
    // Certificate to Finished), B two (ServerHello to ServerHelloDone; ChangeCipherSpec and
    // Finished). A flight is what one end sends before it hears from the other again.
    struct Case {
        size_t mtu;
        bool oneDatagramEach;
        const char* why;
    };
    const Case cases[] = {
        {1200, true, "as a browser: every flight of a P-256 handshake fits one datagram"},
        {300, false, "a small MTU: a flight is cut only where a datagram is full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TearDown();
        SetUp();
        DtlsConfig config;
        config.mtu = c.mtu;
        makeBoth(config, config);
        // Per end, its flights, each the datagrams it sent in a row.
        std::vector<std::vector<std::vector<uint8_t>>> flightsOfA, flightsOfB;
        int lastSender = 0;
        auto record = [&](int sender, auto& flights, std::span<const uint8_t> datagram) {
            if (lastSender != sender)
                flights.emplace_back();
            lastSender = sender;
            flights.back().emplace_back(datagram.begin(), datagram.end());
            return false;
        };
        thread->invoke([&] {
            pipe->a->lose = [&](std::span<const uint8_t> d) { return record(1, flightsOfA, d); };
            pipe->b->lose = [&](std::span<const uint8_t> d) { return record(2, flightsOfB, d); };
        });
        connect();
        ASSERT_TRUE(waitFor(TransportState::Connected, TransportState::Connected));
        thread->invoke([&] {
            ASSERT_EQ(flightsOfA.size(), 2u);
            ASSERT_EQ(flightsOfB.size(), 2u);
            EXPECT_EQ(messageTypesOf(flightsOfB[0]), (std::vector<uint8_t>{2, 11, 12, 13, 14}));
            for (const auto* flights : {&flightsOfA, &flightsOfB}) {
                for (const auto& flight : *flights) {
                    if (c.oneDatagramEach) {
                        EXPECT_EQ(flight.size(), 1u);
                    }
                    for (size_t i = 0; i < flight.size(); ++i) {
                        EXPECT_LE(flight[i].size(), c.mtu);
                        size_t framed = 0;
                        for (const auto& record : recordsOf(flight[i]))
                            framed += 13 + record.fragment.size();
                        EXPECT_EQ(framed, flight[i].size()) << "whole records only";
                        if (i + 1 < flight.size()) {
                            EXPECT_GT(flight[i].size() + 13 + recordsOf(flight[i + 1]).front().fragment.size(), c.mtu)
                                << "the next record would have fitted in datagram " << i;
                        }
                    }
                }
            }
            if (!c.oneDatagramEach) {
                EXPECT_GT(flightsOfB[0].size(), 2u);
            }
        });
    }
}

TEST_F(DtlsTransportTest, RetransmittedFlightIsAsFewDatagramsAsTheFirst)
{
    // OpenSSL writes a flight it retransmits message by message, each flushed on its own;
    // under loss the retransmission is what reaches the peer, so it must be packed as well.
    DtlsConfig server;
    server.initialRetransmitTimeout = 0.05;
    makeBoth({}, server);
    std::vector<std::vector<uint8_t>> sentByB;
    bool heardFromAAgain = false; // once A answers, B's first flight is over
    thread->invoke([&] {
        pipe->a->lose = [&](std::span<const uint8_t>) {
            heardFromAAgain = !sentByB.empty();
            return false;
        };
        pipe->b->lose = [&](std::span<const uint8_t> d) {
            if (!heardFromAAgain)
                sentByB.emplace_back(d.begin(), d.end());
            return sentByB.size() == 1; // B's first flight is lost
        };
    });
    connect();
    auto sent = [&] {
        size_t count = 0;
        thread->invoke([&] { count = sentByB.size(); });
        return count;
    };
    ASSERT_TRUE(loop->spin_until([&] { return sent() == 1; }, 5.0));
    // OpenSSL checks its own deadline against the wall clock too: step until both agree.
    for (int step = 0; step < 200 && !waitFor(TransportState::Connected, TransportState::Connected, 0.01); ++step)
        runFor(0.05);
    ASSERT_TRUE(waitFor(TransportState::Connected, TransportState::Connected));
    thread->invoke([&] {
        ASSERT_EQ(sentByB.size(), 2u) << "the flight, then its retransmission, one datagram each";
        EXPECT_EQ(messageTypesOf({sentByB[1]}), messageTypesOf({sentByB[0]}));
    });
}

TEST_F(DtlsTransportTest, RetransmissionDueWhenThePeersFlightArrivesLeavesApartFromTheAnswer)
{
    // A's timer has run out (by the wall clock, which OpenSSL reads; the loop's clock stays)
    // when B's flight reaches it: A resends its ClientHello, then answers B in the same call.
    // The stale ClientHello's record has a first flight's version, and B drops the rest of a
    // datagram after it: packed together, the answer would be lost with it.
    DtlsConfig client;
    client.initialRetransmitTimeout = 0.02;
    makeBoth(client);
    std::vector<std::vector<uint8_t>> heldFromB;
    bool holdB = true;
    std::vector<std::vector<uint8_t>> sentByA;
    thread->invoke([&] {
        pipe->a->lose = [&](std::span<const uint8_t> d) { return sentByA.emplace_back(d.begin(), d.end()), false; };
        pipe->b->lose = [&](std::span<const uint8_t> d) {
            if (holdB)
                heldFromB.emplace_back(d.begin(), d.end());
            return holdB;
        };
    });
    connect();
    ASSERT_TRUE(loop->spin_until(
        [&] {
            bool held = false;
            thread->invoke([&] { held = !heldFromB.empty(); });
            return held;
        },
        5.0));
    EXPECT_FALSE(loop->spin_until([] { return false; }, 0.1)) << "real time passes A's deadline";
    thread->invoke([&] {
        holdB = false;
        for (const auto& datagram : std::exchange(heldFromB, {}))
            pipe->a->receive(datagram);
    });
    EXPECT_TRUE(waitFor(TransportState::Connected, TransportState::Connected, 5.0));
    thread->invoke([&] {
        ASSERT_GE(sentByA.size(), 3u);
        for (const auto& datagram : sentByA) {
            const auto types = messageTypesOf({datagram});
            EXPECT_TRUE(types == std::vector<uint8_t>{1} || std::find(types.begin(), types.end(), 1) == types.end())
                << "a ClientHello in a datagram with other messages";
        }
    });
}
