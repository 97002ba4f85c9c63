// DTLS from a hostile peer on the media port, before and after the answer: our DtlsTransport
// ("us") over a scripted path in place of ICE, against a peer that is a DtlsTransport of the
// other role. The script hands the peer's datagrams over, loses, repeats, renumbers, packs,
// splits, cuts or corrupts them, or sends records of its own making (handshake messages with
// any lengths, alerts, bytes); between them come our path's states and refusals, steps of the
// clock, our transport made late, closed or let go. Everything runs on one media thread on a
// manual clock that OpenSSL's DTLS timers read too, and OpenSSL's random numbers restart with
// every input, so an input replays as it ran.
//
// Properties beside the sanitizers:
// - every datagram we send is whole DTLS records within the MTU (or SRTP given to send());
// - a datagram of the peer makes us send our kept flight again only 25 ms after we last
//   tried to send a flight (taken or not), so repeating a flight fast buys the peer nothing;
//   and the kept flight goes again only for a repeat or for the path coming up;
// - a flight the path refused is not taken as sent: it goes when the path comes up;
// - our state only moves forward; nothing leaves after we failed or closed; SRTP goes up only
//   while connected;
// - connected means the peer's certificate has the fingerprint we were given (never with a
//   wrong one), and both ends export the same keys.
//
// Input: [set-up: 1 byte] then operations, each a byte (see Op) and its operands.
#define OPENSSL_SUPPRESS_DEPRECATED // RAND_set_rand_method: the one way to make OpenSSL's numbers repeat
#include <openssl/rand.h>
#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "Foundation/RunLoopClock.h"
#include "MediaStack/Dtls/DtlsTransport.h"
#include "MediaStack/Net/MediaThread.h"
#include "MediaStack/Net/PacketDemux.h"

using namespace media;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kRecordHeader = 13;
constexpr double kRepeatAnswerInterval = 0.025; // as DtlsTransport.cpp

std::shared_ptr<ManualClock>& theClock()
{
    static std::shared_ptr<ManualClock> clock;
    return clock;
}

// OpenSSL's random numbers: splitmix64, from the same seed at every input.
uint64_t randomState = 0;
int randomBytes(unsigned char* out, int count)
{
    for (int i = 0; i < count; ++i) {
        uint64_t z = (randomState += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        out[i] = static_cast<unsigned char>(z ^ (z >> 31));
    }
    return 1;
}
int randomSeed(const void*, int) { return 1; }
int randomAdd(const void*, int, double) { return 1; }
int randomStatus() { return 1; }
const RAND_METHOD randomMethod { randomSeed, randomBytes, nullptr, randomAdd, randomBytes, randomStatus };

} // namespace

// OpenSSL times its DTLS retransmissions with gettimeofday; here it reads the media thread's
// manual clock, as our own timers do (libssl finds this definition before the C library's).
extern "C" int gettimeofday(struct timeval* __restrict tv, void* __restrict) noexcept
{
    const auto& clock = theClock();
    const double now = 1.7e9 + (clock ? clock->now() : 0.0);
    tv->tv_sec = static_cast<time_t>(now);
    tv->tv_usec = static_cast<suseconds_t>((now - static_cast<double>(tv->tv_sec)) * 1e6);
    return 0;
}

namespace {

// A path that takes every datagram (or refuses it) and hands it to a callback.
class ScriptedPath final : public DatagramTransport {
public:
    bool send(std::span<const uint8_t> datagram) override
    {
        const bool accepted = !refuseAll && !(refuseUntilConnected && state() != TransportState::Connected);
        if (sent)
            sent(datagram, accepted);
        return accepted;
    }
    void receive(std::span<const uint8_t> datagram) { deliver(datagram); }
    void setState(TransportState state) { changeState(state); }

    std::function<void(std::span<const uint8_t>, bool accepted)> sent;
    bool refuseAll = false;
    bool refuseUntilConnected = false;
};

class Script {
public:
    Script(const uint8_t* data, size_t size) : m_rest(data, size) {}
    bool done() const { return m_rest.empty(); }
    uint8_t byte()
    {
        if (m_rest.empty())
            return 0;
        const uint8_t value = m_rest[0];
        m_rest = m_rest.subspan(1);
        return value;
    }
    unsigned number(int bytes)
    {
        unsigned value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | byte();
        return value;
    }
    std::span<const uint8_t> take(size_t count)
    {
        const auto taken = m_rest.first(std::min(count, m_rest.size()));
        m_rest = m_rest.subspan(taken.size());
        return taken;
    }

private:
    std::span<const uint8_t> m_rest;
};

// The records of a datagram as far as they are framed.
std::vector<std::span<const uint8_t>> recordsOf(std::span<const uint8_t> datagram)
{
    std::vector<std::span<const uint8_t>> records;
    while (datagram.size() >= kRecordHeader) {
        const size_t length = kRecordHeader + (size_t(datagram[11]) << 8 | datagram[12]);
        if (length > datagram.size())
            break;
        records.push_back(datagram.first(length));
        datagram = datagram.subspan(length);
    }
    return records;
}

bool wholeDtlsRecords(std::span<const uint8_t> datagram)
{
    size_t framed = 0;
    for (auto record : recordsOf(datagram)) {
        if (record[0] < 20 || record[0] > 25 || record[1] != 0xfe)
            return false;
        framed += record.size();
    }
    return framed == datagram.size() && framed > 0;
}

Bytes record(uint8_t type, uint16_t epoch, uint64_t sequence, std::span<const uint8_t> fragment, uint16_t version = 0xfefd)
{
    Bytes bytes { type, uint8_t(version >> 8), uint8_t(version), uint8_t(epoch >> 8), uint8_t(epoch) };
    for (int shift = 40; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(sequence >> shift));
    bytes.insert(bytes.end(), { uint8_t(fragment.size() >> 8), uint8_t(fragment.size()) });
    bytes.insert(bytes.end(), fragment.begin(), fragment.end());
    return bytes;
}

enum Op : uint8_t {
    Deliver, // the peer's oldest datagram reaches us
    LosePeers, // it is lost
    Repeat, // [index] a datagram the peer sent before reaches us again, as it was
    Renumber, // the peer's oldest reaches us with its plaintext records renumbered, as a retransmission
    Corrupt, // [offset: 2][xor] the peer's oldest with a byte changed
    Cut, // [length: 2] the peer's oldest cut short
    RecordLength, // [length: 2] the peer's oldest with its first record's length field changed
    Handshake, // [epoch: 1][sequence: 2][type][length: 3][message sequence: 2][offset: 3][fragment length: 3][body length][body]
    Alert, // [level][description][epoch: 1]
    Raw, // [length: 2][bytes]
    Pack, // the peer's two oldest in one datagram
    Split, // [reverse] the peer's oldest, a datagram a record
    ToPeer, // our oldest datagram reaches the peer
    LoseOurs, // it is lost
    PathState, // [state] our path's state
    Refuse, // our path starts or stops refusing everything
    Step, // [milliseconds][scale] the clock steps
    Make, // our transport is made, if it is not there
    Close, // [how] we close, or are let go; or the peer closes
    Srtp, // [who] an RTP packet sent by us or by the peer
    OpCount
};

struct Run {
    std::shared_ptr<MediaThread> thread;
    std::shared_ptr<const Certificate> ours;
    std::shared_ptr<const Certificate> peers;
    std::shared_ptr<const Certificate> stranger;

    // Set-up.
    DtlsRole ourRole = DtlsRole::Server;
    size_t mtu = 1200;
    double retransmitTimeout = 1.0;
    bool wrongFingerprint = false;

    std::shared_ptr<ScriptedPath> ourPath = std::make_shared<ScriptedPath>();
    std::shared_ptr<ScriptedPath> peerPath = std::make_shared<ScriptedPath>();
    std::shared_ptr<DtlsTransport> us;
    std::shared_ptr<DtlsTransport> peer;
    TransportState ourState = TransportState::New;
    TransportState peerState = TransportState::New;
    bool everConnected = false;

    std::deque<Bytes> fromPeer;
    std::vector<Bytes> peerHistory;
    uint64_t nextPeerSequence = 1u << 20; // above anything the peer numbers itself
    std::deque<Bytes> fromUs;

    // What we sent, for the properties.
    std::set<Bytes> sentBefore;
    struct Sent {
        Bytes datagram;
        bool accepted;
        double at;
    };
    std::vector<Sent> sentNow; // this operation's
    std::optional<double> lastTriedAt; // our last flight's, taken or not
    bool lastFlightRefused = false;
    bool srtpAllowed = false;
    bool ended = false; // failed or closed before this operation

    void setUp(uint8_t flags)
    {
        ourRole = flags & 1 ? DtlsRole::Client : DtlsRole::Server;
        static const size_t mtus[] = { 1200, 1200, 512, 256 };
        mtu = mtus[(flags >> 2) & 3];
        ourPath->refuseUntilConnected = flags & 0x20;
        retransmitTimeout = flags & 0x40 ? 0.05 : 1.0;
        wrongFingerprint = flags & 0x80;

        ourPath->sent = [this](std::span<const uint8_t> datagram, bool accepted) { ourSend(datagram, accepted); };
        peerPath->sent = [this](std::span<const uint8_t> datagram, bool) {
            FUZZ_CHECK(datagram.size() <= 1200);
            FUZZ_CHECK(wholeDtlsRecords(datagram) || PacketDemux::classify(datagram) == PacketKind::Rtp);
            fromPeer.emplace_back(datagram.begin(), datagram.end());
        };

        DtlsConfig config;
        config.role = ourRole == DtlsRole::Server ? DtlsRole::Client : DtlsRole::Server;
        config.certificate = peers;
        peer = DtlsTransport::create(thread, peerPath, config);
        FUZZ_CHECK(peer);
        peer->setRemoteFingerprint("sha-256", ours->fingerprint());
        peer->onStateChange([this](TransportState state) { peerState = state; });
        peerPath->setState(TransportState::Connected);

        if (flags & 0x10)
            ourPath->setState(TransportState::Connected);
        if (!(flags & 2))
            make();
    }

    void make()
    {
        if (us)
            return;
        DtlsConfig config;
        config.role = ourRole;
        config.certificate = ours;
        config.mtu = mtu;
        config.initialRetransmitTimeout = retransmitTimeout;
        ourState = TransportState::New;
        ended = false;
        // As the link does it: made and given the peer's fingerprint in one turn of the loop.
        us = DtlsTransport::create(thread, ourPath, config);
        FUZZ_CHECK(us);
        // Attaching may have started it (a path already up, datagrams kept for it).
        ourState = us->state();
        lastFlightRefused = false;
        lastTriedAt.reset();
        sentBefore.clear();
        us->onStateChange([this](TransportState state) { ourStateChanged(state); });
        us->onReceive([this](std::span<const uint8_t> datagram) {
            const auto kind = PacketDemux::classify(datagram);
            FUZZ_CHECK(kind == PacketKind::Rtp || kind == PacketKind::Rtcp);
            FUZZ_CHECK(ourState == TransportState::Connected);
        });
        FUZZ_CHECK(us->setRemoteFingerprint("sha-256", (wrongFingerprint ? stranger : peers)->fingerprint()));
    }

    void ourStateChanged(TransportState state)
    {
        switch (ourState) {
        case TransportState::New:
            FUZZ_CHECK(state == TransportState::Connecting || state == TransportState::Failed || state == TransportState::Closed);
            break;
        case TransportState::Connecting:
            FUZZ_CHECK(state == TransportState::Connected || state == TransportState::Failed || state == TransportState::Closed);
            break;
        case TransportState::Connected:
            FUZZ_CHECK(state == TransportState::Failed || state == TransportState::Closed);
            break;
        default:
            FUZZ_CHECK(!"a change after the end");
        }
        ourState = state;
        if (state == TransportState::Connected)
            everConnected = true;
    }

    void ourSend(std::span<const uint8_t> datagram, bool accepted)
    {
        FUZZ_CHECK(!ended);
        const auto kind = PacketDemux::classify(datagram);
        if (srtpAllowed && (kind == PacketKind::Rtp || kind == PacketKind::Rtcp)) {
            FUZZ_CHECK(ourState == TransportState::Connected);
        } else {
            FUZZ_CHECK(datagram.size() <= mtu);
            FUZZ_CHECK(wholeDtlsRecords(datagram));
        }
        sentNow.push_back({ Bytes(datagram.begin(), datagram.end()), accepted, theClock()->now() });
        if (accepted)
            fromUs.emplace_back(datagram.begin(), datagram.end());
    }

    std::optional<Bytes> takePeers()
    {
        if (fromPeer.empty())
            return std::nullopt;
        Bytes datagram = std::move(fromPeer.front());
        fromPeer.pop_front();
        peerHistory.push_back(datagram);
        return datagram;
    }

    void toUs(std::span<const uint8_t> datagram) { ourPath->receive(datagram); }

    Bytes renumbered(std::span<const uint8_t> datagram)
    {
        Bytes out;
        for (auto one : recordsOf(datagram)) {
            Bytes copy(one.begin(), one.end());
            if (copy[3] == 0 && copy[4] == 0) {
                const uint64_t sequence = nextPeerSequence++;
                for (int i = 0; i < 6; ++i)
                    copy[5 + i] = uint8_t(sequence >> (40 - 8 * i));
            }
            out.insert(out.end(), copy.begin(), copy.end());
        }
        return out;
    }

    // What an operation did that lets us send our kept flight again.
    enum class Cause { HandOver, PathChange, None };

    Cause perform(Op op, Script& script)
    {
        const bool handsOver = performOn(op, script);
        return handsOver ? Cause::HandOver : op == PathState ? Cause::PathChange : Cause::None;
    }

    // Returns whether the operation hands the peer's (or the script's) datagrams to us.
    bool performOn(Op op, Script& script)
    {
        switch (op) {
        case Deliver:
            if (auto datagram = takePeers())
                toUs(*datagram);
            return true;
        case LosePeers:
            takePeers();
            return false;
        case Repeat: {
            const unsigned index = script.byte();
            if (!peerHistory.empty())
                toUs(peerHistory[index % peerHistory.size()]);
            return true;
        }
        case Renumber:
            if (auto datagram = takePeers())
                toUs(renumbered(*datagram));
            return true;
        case Corrupt: {
            const unsigned offset = script.number(2);
            const uint8_t change = script.byte();
            if (auto datagram = takePeers()) {
                if (!datagram->empty())
                    (*datagram)[offset % datagram->size()] ^= change;
                toUs(*datagram);
            }
            return true;
        }
        case Cut: {
            const unsigned length = script.number(2);
            if (auto datagram = takePeers()) {
                datagram->resize(std::min<size_t>(datagram->size(), length % (datagram->size() + 1)));
                toUs(*datagram);
            }
            return true;
        }
        case RecordLength: {
            const unsigned length = script.number(2);
            if (auto datagram = takePeers()) {
                if (datagram->size() >= kRecordHeader) {
                    (*datagram)[11] = uint8_t(length >> 8);
                    (*datagram)[12] = uint8_t(length);
                }
                toUs(*datagram);
            }
            return true;
        }
        case Handshake: {
            const uint8_t flags = script.byte();
            const unsigned sequence = script.number(2);
            Bytes message { script.byte() };
            for (int i = 0; i < 3; ++i) // length
                message.push_back(script.byte());
            for (int i = 0; i < 2 + 3 + 3; ++i) // message sequence, fragment offset and length
                message.push_back(script.byte());
            const auto body = script.take(script.byte());
            message.insert(message.end(), body.begin(), body.end());
            const uint16_t version = flags & 2 ? 0xfeff : 0xfefd;
            toUs(record(22, flags & 1, sequence, message, version));
            return true;
        }
        case Alert: {
            const uint8_t alert[] = { script.byte(), script.byte() };
            toUs(record(21, script.byte() & 1, nextPeerSequence++, alert));
            return true;
        }
        case Raw:
            toUs(script.take(script.number(2)));
            return true;
        case Pack: {
            auto first = takePeers();
            if (!first)
                return false;
            if (auto second = takePeers())
                first->insert(first->end(), second->begin(), second->end());
            toUs(*first);
            return true;
        }
        case Split: {
            const bool reverse = script.byte() & 1;
            if (auto datagram = takePeers()) {
                auto records = recordsOf(*datagram);
                if (reverse)
                    std::reverse(records.begin(), records.end());
                for (auto one : records)
                    toUs(one);
            }
            return true;
        }
        case ToPeer:
            if (!fromUs.empty()) {
                Bytes datagram = std::move(fromUs.front());
                fromUs.pop_front();
                peerPath->receive(datagram);
            }
            return false;
        case LoseOurs:
            if (!fromUs.empty())
                fromUs.pop_front();
            return false;
        case PathState: {
            static const TransportState states[] = { TransportState::Connected, TransportState::Connecting, TransportState::Connected,
                                                     TransportState::New, TransportState::Failed, TransportState::Closed };
            const auto state = states[script.byte() % std::size(states)];
            const bool cameUp = state == TransportState::Connected && ourPath->state() != TransportState::Connected
                             && ourPath->state() != TransportState::Failed && ourPath->state() != TransportState::Closed;
            const bool owed = lastFlightRefused && ourState == TransportState::Connecting && us && !ourPath->refuseAll;
            ourPath->setState(state);
            if (cameUp && owed && ourState == TransportState::Connecting) {
                // The refused flight was not taken as sent: it goes now.
                FUZZ_CHECK(!sentNow.empty());
            }
            return false;
        }
        case Refuse:
            ourPath->refuseAll = !ourPath->refuseAll;
            return false;
        case Step: {
            const unsigned milliseconds = script.byte();
            theClock()->advance(milliseconds / 1000.0 * (script.byte() & 1 ? 20 : 1));
            return false;
        }
        case Make:
            make();
            return true;
        case Close: {
            const uint8_t how = script.byte();
            if (auto kept = us) {
                if (how & 1)
                    kept->close();
                if (how & 2)
                    us.reset();
            }
            if (how & 4)
                peer->close(); // its close_notify, if connected, goes with the peer's datagrams
            return false;
        }
        case Srtp: {
            // RTP version 2, payload type 96, then a payload.
            const Bytes rtp { 0x80, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xaa, 0xbb };
            srtpAllowed = true;
            if (script.byte() & 1) {
                if (auto kept = us) {
                    const bool sent = kept->send(rtp);
                    FUZZ_CHECK(!sent || ourState == TransportState::Connected);
                }
            } else {
                peer->send(rtp);
            }
            return false;
        }
        case OpCount:
            break;
        }
        return false;
    }

    void checkAfter(Cause cause)
    {
        const double now = theClock()->now();
        bool resentAny = false;
        bool accepted = false;
        std::optional<double> triedAt;
        std::set<Bytes> thisOperation;
        for (const auto& [datagram, taken, at] : sentNow) {
            if (PacketDemux::classify(datagram) != PacketKind::Dtls)
                continue;
            triedAt = at;
            // The same datagram twice is our kept flight going again (OpenSSL numbers every
            // record it writes afresh).
            const bool resent = sentBefore.count(datagram) != 0;
            FUZZ_CHECK(thisOperation.insert(datagram).second); // not twice in one go
            resentAny = resentAny || resent;
            accepted = accepted || taken;
            lastFlightRefused = !taken;
        }
        // The kept flight goes again for a repeat of the peer's flight, only so often, or for
        // the path coming up; never on a timer (OpenSSL's retransmission is numbered afresh).
        FUZZ_CHECK(!resentAny || cause != Cause::None);
        if (resentAny && cause == Cause::HandOver && accepted)
            FUZZ_CHECK(!lastTriedAt || now - *lastTriedAt >= kRepeatAnswerInterval - 1e-6);
        if (triedAt)
            lastTriedAt = triedAt;
        for (auto& datagram : thisOperation)
            sentBefore.insert(datagram);
        sentNow.clear();
        srtpAllowed = false;

        if (us) {
            FUZZ_CHECK(ourState == us->state());
            const bool connected = ourState == TransportState::Connected;
            FUZZ_CHECK(us->srtpProfile().has_value() || !connected);
            FUZZ_CHECK(us->exportKeyingMaterial(60).empty() != connected);
            if (connected) {
                FUZZ_CHECK(!wrongFingerprint);
                FUZZ_CHECK(Certificate::sha256(us->peerCertificate()) == peers->digest());
                if (peerState == TransportState::Connected)
                    FUZZ_CHECK(us->exportKeyingMaterial(60) == peer->exportKeyingMaterial(60));
            }
        }
        FUZZ_CHECK(!(everConnected && wrongFingerprint));
        FUZZ_CHECK(ourPath->earlyDatagramCount() <= DatagramTransport::maxEarlyDatagrams);
        ended = us && (ourState == TransportState::Failed || ourState == TransportState::Closed);
    }

    void tearDown()
    {
        us.reset();
        peer.reset();
        ourPath.reset();
        peerPath.reset();
    }
};

struct Shared {
    std::shared_ptr<MediaThread> thread;
    std::shared_ptr<const Certificate> ours;
    std::shared_ptr<const Certificate> peers;
    std::shared_ptr<const Certificate> stranger;
};

Shared& shared()
{
    static Shared instance = [] {
        fuzz::useThisThreadAsMain();
        RAND_set_rand_method(&randomMethod);
        theClock() = std::make_shared<ManualClock>();
        Shared made;
        made.thread = MediaThread::create(theClock());
        made.ours = Certificate::generate("us");
        made.peers = Certificate::generate("peer");
        made.stranger = Certificate::generate("stranger");
        return made;
    }();
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    auto& common = shared();
    randomState = 0;
    Script script(data, size);
    common.thread->invoke([&] {
        Run run;
        run.thread = common.thread;
        run.ours = common.ours;
        run.peers = common.peers;
        run.stranger = common.stranger;
        run.setUp(script.byte());
        run.checkAfter(Run::Cause::HandOver);
        for (int operations = 0; !script.done() && operations < 2000; ++operations)
            run.checkAfter(run.perform(static_cast<Op>(script.byte() % OpCount), script));
        run.tearDown();
    });
    return 0;
}
