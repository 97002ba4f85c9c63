/*
 * Exercises the NACK side of RTP loss recovery: NackGenerator collects gaps from the sequence
 * numbers fed to packetReceived and hands them out through due(now, rtt), and RetransmissionBuffer
 * stores sent packets and returns the ones a request names. Each test builds a fresh generator or
 * buffer, feeds numbers in order, then calls due, packetsToResend, missingCount or
 * takeKeyFrameRequest at chosen times after kStart. Sequence numbers wrap at 65536, and several
 * cases cross that wrap on purpose.
 */
#include <gtest/gtest.h>

#include "MediaStack/Rtp/NackGenerator.h"
#include "MediaStack/Rtp/RetransmissionBuffer.h"

using namespace mediastack::rtp;
using std::chrono::milliseconds;

namespace {

// Every time passed to due() and packetsToResend() is an offset from this one base, so the spacing
// between calls is exact.
const MediaTime kStart = MediaTime() + std::chrono::hours(1);

// Only the sequence number is set, because the buffer tests check nothing else on what comes back.
std::shared_ptr<const RTPPacket> packet(uint16_t sequenceNumber)
{
    auto p = std::make_shared<RTPPacket>();
    p->sequenceNumber = sequenceNumber;
    return p;
}

}

TEST(NackGenerator, AsksForWhatIsMissingAsSoonAsTheGapShows)
{
    struct Case {
        std::vector<uint16_t> received;
        std::vector<uint16_t> asked;
        const char* why;
    };
    const Case cases[] = {
        { { 1, 2, 3 }, {}, "in order" },
        { { 1, 4 }, { 2, 3 }, "a gap of two" },
        { { 1, 4, 2 }, { 3 }, "one of them came late" },
        { { 1, 3, 2, 3 }, {}, "late and duplicated" },
        { { 65534, 1 }, { 65535, 0 }, "across the wrap" },
        { { 10, 5 }, {}, "older than the first: nothing to ask for" },
    };
    for (const auto& c : cases) {
        // A fresh generator per case, so gaps from one case never leak into the next.
        NackGenerator generator;
        for (uint16_t n : c.received) {
            generator.packetReceived(n);
        }
        // No round trip is known yet, and a gap is still asked for on the first call to due().
        EXPECT_EQ(generator.due(kStart, std::nullopt), c.asked) << c.why;
        // Gaps this small never turn into a key-frame request.
        EXPECT_FALSE(generator.takeKeyFrameRequest()) << c.why;
    }
}

TEST(NackGenerator, AsksAgainEachRoundTripUntilItGivesUp)
{
    NackGenerator::Config config;
    config.maxRetries = 3;
    NackGenerator generator(config);
    generator.packetReceived(1);
    generator.packetReceived(3);
    const auto rtt = std::optional<MediaDuration>(milliseconds(50));
    // The first request goes out as soon as the gap is seen, with no wait.
    EXPECT_EQ(generator.due(kStart, rtt), (std::vector<uint16_t> { 2 }));
    // A round trip and an eighth apart: a sender that answers a number at most once a round
    // trip, by its own measure, must not take the request for a repeat of the last one.
    EXPECT_TRUE(generator.due(kStart + milliseconds(50), rtt).empty()) << "not at a round trip already";
    // 50 ms times nine eighths is 56.25 ms, so 56 ms is still too early and 57 ms is due; the
    // third request at 114 ms follows the same spacing.
    EXPECT_TRUE(generator.due(kStart + milliseconds(56), rtt).empty());
    EXPECT_EQ(generator.due(kStart + milliseconds(57), rtt), (std::vector<uint16_t> { 2 }));
    EXPECT_EQ(generator.due(kStart + milliseconds(114), rtt), (std::vector<uint16_t> { 2 }));
    // With maxRetries at 3, the asks at 0, 57 and 114 ms use up the retries, and number 2 is
    // dropped from the list instead of being asked a fourth time.
    EXPECT_TRUE(generator.due(kStart + milliseconds(171), rtt).empty()) << "three requests, then given up";
    EXPECT_EQ(generator.missingCount(), 0u);

    // A very short round trip still leaves the minimum gap between requests.
    generator.packetReceived(5);
    const auto tiny = std::optional<MediaDuration>(milliseconds(1));
    // Number 4 is new, so it is asked at once, even though the clock has gone back to kStart.
    EXPECT_EQ(generator.due(kStart, tiny), (std::vector<uint16_t> { 4 }));
    // A 1 ms round trip would allow another ask at 2 ms, but the minimum gap holds it back; since
    // 20 ms passes, that gap lies between 10 and 20 ms.
    EXPECT_TRUE(generator.due(kStart + milliseconds(10), tiny).empty());
    EXPECT_EQ(generator.due(kStart + milliseconds(20), tiny), (std::vector<uint16_t> { 4 }));
}

TEST(NackGenerator, AWideGapAsksForAKeyFrameInsteadAndTheListStaysCapped)
{
    NackGenerator::Config config;
    config.maxMissing = 100;
    config.maxAge = 200;
    NackGenerator generator(config);
    generator.packetReceived(0);
    generator.packetReceived(102); // 101 missing: more than the list holds
    // With maxMissing at 100, 101 missing numbers don't fit, so none of them are listed and a
    // key-frame request is raised instead.
    EXPECT_EQ(generator.missingCount(), 0u);
    EXPECT_TRUE(generator.takeKeyFrameRequest());
    EXPECT_FALSE(generator.takeKeyFrameRequest()) << "reading the request clears it";

    // Many small gaps: the list never passes its cap, and old entries age out.
    for (uint16_t n = 104; n < 2000; n += 2) {
        // Each step of two leaves exactly one number missing.
        generator.packetReceived(n);
        ASSERT_LE(generator.missingCount(), config.maxMissing);
    }
    // maxAge 200 keeps only gaps within 200 numbers of the newest, and only every other one is
    // missing, so at most 100 remain.
    EXPECT_LE(generator.missingCount(), static_cast<size_t>(config.maxAge / 2));
}

TEST(RetransmissionBuffer, ResendsWhatItHoldsOncePerRoundTrip)
{
    RetransmissionBuffer buffer;
    // This sends 65530 through 9, which is 16 packets across the wrap, all at kStart.
    for (uint16_t n = 65530; n != 10; ++n) {
        buffer.packetSent(packet(n), kStart);
    }
    const auto rtt = std::optional<MediaDuration>(milliseconds(100));
    auto resent = buffer.packetsToResend({ 3, 65533, 500 }, kStart + milliseconds(10), rtt);
    // The result follows the order of the request, and numbers never sent are skipped.
    ASSERT_EQ(resent.size(), 2u) << "500 was never sent";
    EXPECT_EQ(resent[0]->sequenceNumber, 3);
    EXPECT_EQ(resent[1]->sequenceNumber, 65533);

    // Both were resent at 10 ms and 60 ms is inside the 100 ms round trip, so nothing goes out;
    // the repeated 3 in the request is not sent twice either.
    EXPECT_TRUE(buffer.packetsToResend({ 3, 3, 65533 }, kStart + milliseconds(60), rtt).empty()) << "asked again within a round trip";
    // 110 ms is a full round trip after the resend at 10 ms, so 3 goes out again.
    EXPECT_EQ(buffer.packetsToResend({ 3 }, kStart + milliseconds(110), rtt).size(), 1u);
    EXPECT_TRUE(buffer.packetsToResend({ 4 }, kStart + std::chrono::seconds(2), rtt).empty()) << "too old";
}

TEST(RetransmissionBuffer, HoldsAtMostItsCapacity)
{
    RetransmissionBuffer::Config config;
    config.capacity = 16;
    RetransmissionBuffer buffer(config);
    // 1000 packets into 16 places leaves only the last 16, numbers 984 to 999.
    for (uint16_t n = 0; n < 1000; ++n) {
        buffer.packetSent(packet(n), kStart);
    }
    EXPECT_EQ(buffer.size(), 16u);
    // 983 and 999 are 16 apart, the capacity, so 999 took 983's place.
    EXPECT_TRUE(buffer.packetsToResend({ 983 }, kStart, std::nullopt).empty()) << "overwritten by 999";
    EXPECT_EQ(buffer.packetsToResend({ 984, 999 }, kStart, std::nullopt).size(), 2u);
}

TEST(NackGenerator, NumbersGivenUpByTheAssemblerAreNoLongerAskedFor)
{
    struct Case {
        uint16_t before;
        std::vector<uint16_t> asked;
        const char* why;
    };
    const Case cases[] = {
        { 65534, { 65534, 65535, 0, 1, 2, 3 }, "nothing passed yet" },
        { 1, { 1, 2, 3 }, "across the wrap" },
        { 4, {}, "all passed" },
        { 40000, { 65534, 65535, 0, 1, 2, 3 }, "a number far behind everything: nothing goes" },
        { 30000, {}, "a number ahead of the newest: all passed" },
    };
    for (const auto& c : cases) {
        NackGenerator generator;
        // Receiving 65533 and then 4 leaves 65534, 65535 and 0 through 3 missing, across the wrap.
        generator.packetReceived(65533);
        generator.packetReceived(4);
        // giveUpBefore compares numbers modulo 65536. From 4, 30000 is 29996 ahead, under half the
        // range, so every gap lies before it. 40000 is 39996 ahead, over half, so it counts as
        // behind them all and nothing is dropped.
        generator.giveUpBefore(c.before);
        EXPECT_EQ(generator.due(kStart, std::nullopt), c.asked) << c.why;
    }
}
