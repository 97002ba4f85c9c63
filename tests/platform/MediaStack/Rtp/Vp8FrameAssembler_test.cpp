/*
 * Tests how Vp8FrameAssembler turns RTP packets that arrive out of order, duplicated, padded with
 * padding-only packets or lost into whole VP8 frames, handed out in sequence-number order, and how
 * Vp8PayloadDescriptor finds where the VP8 data starts in a payload. The helpers build three-byte
 * packets whose descriptor byte and first VP8 byte set start of frame and key frame, so each case
 * can be written as frame and packet indexes and checked by the sequence numbers that insert or
 * poll returns. Several tests feed what the assembler releases into a Vp8PayloadPacketizer used as
 * depacketizer, to show that the released packets leave no numbering gap unless a hole was given
 * up. Others push random or never-ending input and check the caps, framesAbandoned and lookOvers,
 * which must stay far below one scan per packet.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "MediaStack/Rtp/Vp8FrameAssembler.h"
#include "MediaStack/Rtp/Vp8PayloadDescriptor.h"
#include "MediaStack/Vp8PayloadPacketizer.h"

using namespace mediastack::rtp;
using std::chrono::milliseconds;

namespace {

// Arrival time given to every insert; the waits checked by poll are offsets from it.
const MediaTime kStart = MediaTime() + std::chrono::hours(1);

// One packet of a frame: S on the first, marker on the last; the first VP8 byte says key
// frame (P bit 0) or not.
std::shared_ptr<const RTPPacket> packet(uint16_t sequenceNumber, uint32_t timestamp, bool start, bool marker, bool keyFrame = false)
{
    auto p = std::make_shared<RTPPacket>();
    p->sequenceNumber = sequenceNumber;
    p->timestamp = timestamp;
    p->marker = marker;
    // Byte 0 is the one-byte descriptor (0x10: S with partition 0, read as start of frame by the
    // descriptor test). Byte 1 is the first VP8 byte, whose low bit is the P bit, so 0x00 reads as
    // a key frame. 0xAB is the frame data.
    p->payload = { static_cast<uint8_t>(start ? 0x10 : 0x00), static_cast<uint8_t>(keyFrame ? 0x00 : 0x01), 0xAB };
    return p;
}

// Frames of three packets each: frame f has sequence numbers 10+3f .. 12+3f, timestamp f.
// Frame 0 and frame 3 are key frames.
std::shared_ptr<const RTPPacket> framePacket(int frame, int index)
{
    // Worked example: frame 1, index 2 gives sequence 15, timestamp 1 and marker set, and is not a
    // key frame because 1 % 3 != 0. Frame 3 is 19..21, a key frame.
    return packet(static_cast<uint16_t>(10 + 3 * frame + index), static_cast<uint32_t>(frame), index == 0, index == 2, frame % 3 == 0);
}

// Sequence numbers of a released batch in the order handed out, for comparing with the expected
// lists.
std::vector<uint16_t> numbers(const std::vector<std::shared_ptr<const RTPPacket>>& packets)
{
    std::vector<uint16_t> out;
    for (const auto& p : packets) {
        out.push_back(p->sequenceNumber);
    }
    return out;
}

}

TEST(Vp8PayloadDescriptor, ReadsWhereTheDataStarts)
{
    struct Case {
        std::vector<uint8_t> payload;
        std::optional<size_t> length;
        bool start;
        bool key;
        const char* why;
    };
    // length is the count of descriptor bytes before the VP8 data, e.g. the 15-bit picture id case
    // is 1 descriptor byte + 1 extension byte + 2 id bytes = 4, and the full case adds TL0PICIDX
    // and TID/KEYIDX for 6. A payload that ends at or before that count has no reading.
    const Case cases[] = {
        { { 0x10, 0x00 }, 1, true, true, "S, partition 0, key frame" },
        { { 0x10, 0x01 }, 1, true, false, "inter frame" },
        { { 0x11, 0x00 }, 1, false, false, "S on partition 1 does not start the frame" },
        { { 0x00, 0x00 }, 1, false, false, "continuation" },
        { { 0x90, 0x80, 0x05, 0x00 }, 3, true, true, "7-bit picture id" },
        { { 0x90, 0x80, 0x85, 0x01, 0x00 }, 4, true, true, "15-bit picture id" },
        { { 0x90, 0xF0, 0x85, 0x01, 0x07, 0x20, 0x00 }, 6, true, true, "picture id, TL0PICIDX, TID/KEYIDX" },
        { {}, std::nullopt, false, false, "empty" },
        { { 0x10 }, std::nullopt, false, false, "descriptor only" },
        { { 0x90 }, std::nullopt, false, false, "extension byte missing" },
        { { 0x90, 0x80, 0x85 }, std::nullopt, false, false, "long picture id cut" },
        { { 0x90, 0xF0, 0x85, 0x01, 0x07, 0x20 }, std::nullopt, false, false, "no data after a full descriptor" },
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> exact(c.payload);
        const auto descriptor = Vp8PayloadDescriptor::read(exact);
        // ASSERT rather than EXPECT: the checks below dereference c.length only when a descriptor
        // was read, and this equality makes c.length present in that case too.
        ASSERT_EQ(descriptor.has_value(), c.length.has_value()) << c.why;
        if (descriptor) {
            EXPECT_EQ(descriptor->length, *c.length) << c.why;
            EXPECT_EQ(descriptor->startOfFrame, c.start) << c.why;
            EXPECT_EQ(descriptor->keyFrame, c.key) << c.why;
        }
    }
}

TEST(Vp8FrameAssembler, HandsOutWholeFramesInOrder)
{
    struct Step {
        int frame;
        int index;
        std::vector<uint16_t> released;
    };
    struct Case {
        std::vector<Step> steps;
        const char* why;
    };
    // In the third case frame 1 is whole before seq 12 comes, yet it is held until 12 completes
    // frame 0 and then both go out together. In the last case seq 12 has no start before it, so it
    // is never handed out.
    const Case cases[] = {
        { { { 0, 0, {} }, { 0, 1, {} }, { 0, 2, { 10, 11, 12 } }, { 1, 0, {} }, { 1, 1, {} }, { 1, 2, { 13, 14, 15 } } }, "in order" },
        { { { 0, 2, {} }, { 0, 0, {} }, { 0, 1, { 10, 11, 12 } } }, "reordered within a frame" },
        { { { 0, 0, {} }, { 0, 1, {} }, { 1, 0, {} }, { 1, 1, {} }, { 1, 2, {} }, { 0, 2, { 10, 11, 12, 13, 14, 15 } } },
            "a later frame waits for the one before it (a retransmission fills it)" },
        { { { 0, 0, {} }, { 0, 0, {} }, { 0, 1, {} }, { 0, 2, { 10, 11, 12 } }, { 0, 1, {} } }, "duplicates and a late copy are dropped" },
        // The stream is joined mid-frame: the fragment before the first start is left behind.
        { { { 0, 2, {} }, { 1, 0, {} }, { 1, 1, {} }, { 1, 2, { 13, 14, 15 } } }, "joined in the middle of a frame" },
    };
    for (const auto& c : cases) {
        // A fresh assembler with the default Config for each case, so no state carries over
        // between cases.
        Vp8FrameAssembler assembler;
        DropCounter drops;
        for (const auto& step : c.steps) {
            // Each insert is checked on its own: it returns only what that packet made ready,
            // often nothing.
            EXPECT_EQ(numbers(assembler.insert(framePacket(step.frame, step.index), kStart, drops)), step.released) << c.why;
        }
    }
}

TEST(Vp8FrameAssembler, GivesUpAHoleAfterWaitingOrAtAKeyFrame)
{
    Vp8FrameAssembler::Config config;
    config.maxWait = milliseconds(100);
    DropCounter drops;

    // Frame 1 misses its middle packet; frame 2 is whole. After the wait, frame 2 goes.
    Vp8FrameAssembler waiting(config);
    // Frame 1 lacks index 1 (seq 14), so frame 2 (16..18) is whole but stuck behind the hole.
    // Frame 0 goes out on insert and is not looked at here.
    for (auto [frame, index] : std::vector<std::pair<int, int>> { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 0 }, { 1, 2 }, { 2, 0 }, { 2, 1 }, { 2, 2 } }) {
        (void)waiting.insert(framePacket(frame, index), kStart, drops);
    }
    // One millisecond short of maxWait nothing is given up; at exactly maxWait the hole is.
    EXPECT_TRUE(waiting.poll(kStart + milliseconds(99)).empty());
    EXPECT_EQ(numbers(waiting.poll(kStart + milliseconds(100))), (std::vector<uint16_t> { 16, 17, 18 }));
    EXPECT_EQ(waiting.framesAbandoned(), 1u);
    // Giving up frame 1 drops its fragments 13 and 15 as well, so nothing stays held.
    EXPECT_EQ(waiting.heldPackets(), 0u);

    // A whole key frame behind the hole goes at once.
    Vp8FrameAssembler keyed(config);
    (void)keyed.insert(framePacket(2, 0), kStart, drops); // a fragment of frame 2
    std::vector<uint16_t> released;
    // Only the last insert's batch is kept: the key frame must go out on its third packet, still
    // at kStart, without any poll.
    for (int index = 0; index < 3; ++index) {
        released = numbers(keyed.insert(framePacket(3, index), kStart, drops));
    }
    EXPECT_EQ(released, (std::vector<uint16_t> { 19, 20, 21 }));
}

TEST(Vp8FrameAssembler, AGapThatWasGivenUpMakesTheDepacketizerAskForAKeyFrame)
{
    Vp8FrameAssembler::Config config;
    config.maxWait = milliseconds(100);
    Vp8FrameAssembler assembler(config);
    Vp8PayloadPacketizer depacketizer;
    DropCounter drops;
    int frames = 0;
    // Each released packet goes to the depacketizer as a copy of its own, and frames counts the
    // calls that complete a frame.
    const auto feed = [&](const std::vector<std::shared_ptr<const RTPPacket>>& packets) {
        for (const auto& p : packets) {
            if (depacketizer.depacketize(std::make_shared<RTPPacket>(*p))) {
                ++frames;
            }
        }
    };
    // Frame 1 has only its first packet (seq 13), so 14 and 15 are missing, and frame 2 (16..18)
    // waits behind them.
    for (auto [frame, index] : std::vector<std::pair<int, int>> { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 2, 2 } }) {
        feed(assembler.insert(framePacket(frame, index), kStart, drops));
    }
    // Only frame 0 came through, since frame 2 is still held.
    EXPECT_EQ(frames, 1);
    // 200 ms is past maxWait, so frame 2 is released after 12 with 13..15 skipped. The
    // depacketizer sees the jump from 12 to 16 and flags the numbering.
    feed(assembler.poll(kStart + milliseconds(200)));
    EXPECT_TRUE(depacketizer.sequenceNumberingViolated());
}

// A packet of padding only (as a browser probes the bandwidth with) belongs to no frame and
// fills its number: the frames around it are whole, and the depacketizer sees no gap.
TEST(Vp8FrameAssembler, PaddingOnlyPacketsFillTheirNumbers)
{
    struct Step {
        int frame; // -1: padding with the number `index`
        int index;
        std::vector<uint16_t> released;
    };
    struct Case {
        std::vector<Step> steps;
        int frames; // the depacketizer puts together
        size_t late; // packets dropped as late
        const char* why;
    };
    // Frame 0's packets are 10..12 and frame 1's 14..16 (one further than framePacket puts
    // them): padding takes 13 between them, or numbers before 10.
    const auto shifted = [](int frame, int index) {
        // Copies the helper's packet and moves frames 1 and up one number on, making 13 free for
        // padding between frames 0 and 1.
        auto p = std::make_shared<RTPPacket>(*framePacket(frame, index));
        p->sequenceNumber = static_cast<uint16_t>(p->sequenceNumber + (frame >= 1 ? 1 : 0));
        return std::shared_ptr<const RTPPacket>(p);
    };
    // A padding packet has no payload, no marker and timestamp 0, and takes the sequence number
    // given in index.
    const auto at = [&](const Step& step) -> std::shared_ptr<const RTPPacket> {
        if (step.frame >= 0)
            return shifted(step.frame, step.index);
        auto p = std::make_shared<RTPPacket>();
        p->sequenceNumber = static_cast<uint16_t>(step.index);
        p->timestamp = 0;
        return p;
    };
    // In the burst case padding 7..9 is held and not handed out with frame 0, so only one frame is
    // counted. In the last case the second 13 and then 12 come after those numbers went out, and
    // both are counted as TooLate.
    const Case cases[] = {
        { { { 0, 0, {} }, { 0, 1, {} }, { 0, 2, { 10, 11, 12 } }, { -1, 13, { 13 } }, { 1, 0, {} }, { 1, 1, {} },
              { 1, 2, { 14, 15, 16 } } },
            2, 0, "between two frames" },
        { { { 0, 0, {} }, { 0, 1, {} }, { 0, 2, { 10, 11, 12 } }, { 1, 0, {} }, { 1, 1, {} }, { 1, 2, {} },
              { -1, 13, { 13, 14, 15, 16 } } },
            2, 0, "the frame after it waits for it, not for a NACK" },
        { { { -1, 7, {} }, { -1, 8, {} }, { -1, 9, {} }, { 0, 0, {} }, { 0, 1, {} }, { 0, 2, { 10, 11, 12 } } }, 1, 0,
            "a burst before the first frame" },
        { { { 0, 0, {} }, { 0, 1, {} }, { 0, 2, { 10, 11, 12 } }, { -1, 13, { 13 } }, { -1, 13, {} }, { -1, 12, {} }, { 1, 0, {} },
              { 1, 1, {} }, { 1, 2, { 14, 15, 16 } } },
            2, 2, "again, and behind what went out: dropped as late, the frames go on" },
    };
    for (const auto& c : cases) {
        Vp8FrameAssembler assembler;
        Vp8PayloadPacketizer depacketizer;
        DropCounter drops;
        int frames = 0;
        for (const auto& step : c.steps) {
            const auto released = assembler.insert(at(step), kStart, drops);
            EXPECT_EQ(numbers(released), step.released) << c.why;
            // Released batches go to the depacketizer in order, and a packet that completes a
            // frame adds one to frames.
            for (const auto& p : released)
                frames += depacketizer.depacketize(std::make_shared<RTPPacket>(*p)) ? 1 : 0;
        }
        EXPECT_EQ(frames, c.frames) << c.why;
        // Padding handed out in sequence fills its number, so the depacketizer sees no jump.
        EXPECT_FALSE(depacketizer.sequenceNumberingViolated()) << c.why;
        EXPECT_EQ(assembler.framesAbandoned(), 0u) << c.why;
        EXPECT_EQ(drops.count(DropReason::TooLate), c.late) << c.why;
        EXPECT_EQ(drops.count(DropReason::BadPayload), 0u) << c.why;
    }

    // Inside a frame (numbers 11 and 13 padding, the marker set on one of them): the frame is
    // whole across them and comes out as it went in.
    Vp8FrameAssembler assembler;
    Vp8PayloadPacketizer depacketizer;
    DropCounter drops;
    auto padding = [](uint16_t number, bool marker) {
        auto p = std::make_shared<RTPPacket>();
        p->sequenceNumber = number;
        p->timestamp = 99;
        p->marker = marker;
        return std::shared_ptr<const RTPPacket>(p);
    };
    // Inserted out of order: 12, 13 (padding with the marker and another timestamp), 10 (start,
    // key frame), 11 (padding). Each is held, so a marker on padding does not end the frame.
    for (const auto& p : { packet(12, 5, false, false), padding(13, true), packet(10, 5, true, false, true), padding(11, false) }) {
        EXPECT_TRUE(assembler.insert(p, kStart, drops).empty());
    }
    const auto released = assembler.insert(packet(14, 5, false, true), kStart, drops);
    EXPECT_EQ(numbers(released), (std::vector<uint16_t> { 10, 11, 12, 13, 14 }));
    std::optional<std::vector<uint8_t>> frame;
    for (const auto& p : released)
        frame = depacketizer.depacketize(std::make_shared<RTPPacket>(*p));
    ASSERT_TRUE(frame);
    // The VP8 bytes of packets 10, 12 and 14 after their one-byte descriptors: 0x00 0xAB from the
    // key-frame packet, then 0x01 0xAB twice. The padding adds nothing.
    EXPECT_EQ(*frame, (std::vector<uint8_t> { 0x00, 0xAB, 0x01, 0xAB, 0x01, 0xAB }));
    EXPECT_FALSE(depacketizer.sequenceNumberingViolated());
}

TEST(Vp8FrameAssembler, PacketizedFramesComeBackThroughAnyOrder)
{
    Vp8PayloadPacketizer sender;
    Vp8PayloadPacketizer receiver;
    Vp8FrameAssembler assembler;
    DropCounter drops;
    // Fixed seed, so the shuffles are the same on every run.
    std::mt19937 random(3);
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::vector<uint8_t>> received;
    for (int f = 0; f < 20; ++f) {
        // Frames grow from 1500 to 3600 bytes in steps of 700, so frames of several packets are
        // shuffled.
        std::vector<uint8_t> frame(1500 + 700 * (f % 4), static_cast<uint8_t>(f));
        // The low bit of the first VP8 byte is the P bit: frame 0 is a key frame and the rest are
        // inter frames.
        frame[0] = f == 0 ? 0x00 : 0x01;
        sent.push_back(frame);
        auto packets = sender.packetize(frame, 90000);
        // Only each frame's own packets are shuffled, and frames are still inserted one after
        // another. So frames must come out whole and in order with no drops.
        std::shuffle(packets.begin(), packets.end(), random);
        for (const auto& p : packets) {
            for (const auto& ready : assembler.insert(p, kStart, drops)) {
                if (auto whole = receiver.depacketize(std::make_shared<RTPPacket>(*ready))) {
                    received.push_back(*whole);
                }
            }
        }
    }
    EXPECT_EQ(received, sent);
    EXPECT_FALSE(receiver.sequenceNumberingViolated());
    EXPECT_EQ(drops.total(), 0u);
}

TEST(Vp8FrameAssembler, HoldsNoMoreThanItsCapsWhateverArrives)
{
    Vp8FrameAssembler::Config config;
    config.maxPackets = 64;
    config.maxBytes = 100;
    Vp8FrameAssembler assembler(config);
    DropCounter drops;
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        auto p = std::make_shared<RTPPacket>();
        // Every third packet gets a random sequence number, and the others count up with i. This
        // mixes runs with stray numbers far off.
        p->sequenceNumber = static_cast<uint16_t>(i % 3 == 0 ? random() : i);
        p->timestamp = static_cast<uint32_t>(random() % 4);
        p->marker = random() % 5 == 0;
        p->payload.resize(1 + random() % 40);
        for (auto& b : p->payload) {
            b = static_cast<uint8_t>(random());
        }
        (void)assembler.insert(p, kStart + milliseconds(i / 10), drops);
        ASSERT_LE(assembler.heldPackets(), config.maxPackets);
        // Allows the bytes held to pass maxBytes by at most one packet: 40 is the largest payload
        // made here.
        ASSERT_LE(assembler.heldBytes(), config.maxBytes + 40);
    }
    // Random payloads and numbers must lead to some drops.
    EXPECT_GT(drops.total(), 0u);
}

TEST(Vp8FrameAssembler, ABurstThatCompletesNothingIsNotLookedOverPacketByPacket)
{
    struct Case {
        int step; // between the sequence numbers of the burst
        bool marker;
        const char* why;
    };
    const Case cases[] = {
        { 2, false, "spread numbers, no frame can complete" },
        { 1, false, "one long frame without an end" },
        { 3, true, "lone ends of frames, their starts missing" },
    };
    for (const auto& c : cases) {
        Vp8FrameAssembler assembler;
        DropCounter drops;
        // Frame 0 is handed out, then frame 1 loses its first packet: the head is stuck.
        for (int i = 0; i < 3; ++i) {
            (void)assembler.insert(framePacket(0, i), kStart, drops);
        }
        (void)assembler.insert(framePacket(1, 1), kStart, drops);
        // 800 packets with timestamp 7 that never start a frame, behind the stuck frame 1. With
        // marker set they are lone frame ends.
        for (int i = 0; i < 800; ++i) {
            (void)assembler.insert(packet(static_cast<uint16_t>(100 + c.step * i), 7, false, c.marker), kStart, drops);
        }
        // Far fewer scans than packets: the burst must not trigger a look over the held packets on
        // each insert.
        EXPECT_LT(assembler.lookOvers(), 20u) << c.why;
        // Time still gives the hole up, and a whole frame after it then goes out.
        for (int i = 0; i < 3; ++i) {
            (void)assembler.insert(packet(static_cast<uint16_t>(2600 + i), 9, i == 0, i == 2), kStart, drops);
        }
        // 300 ms gives up the stuck hole. The non-key frame 2600..2602 is whole and goes out,
        // while no part of the burst does.
        EXPECT_EQ(numbers(assembler.poll(kStart + milliseconds(300))), (std::vector<uint16_t> { 2600, 2601, 2602 })) << c.why;
    }
}

// A far side that starts frame after frame and never ends one, with no time passing, keeps
// the assembler at its cap: each packet past it must not cost a look over all that is held.
TEST(Vp8FrameAssembler, AFloodOfFramesThatNeverEndIsNotLookedOverPacketByPacket)
{
    struct Case {
        int step; // between the sequence numbers of the flood
        size_t size; // of each payload
        const char* why;
    };
    const Case cases[] = {
        { 1, 3, "numbers in a row, each packet a new frame: the packet cap" },
        { 2, 3, "spread numbers: the packet cap" },
        { 1, 4000, "large packets: the byte cap" },
    };
    for (const auto& c : cases) {
        Vp8FrameAssembler assembler;
        DropCounter drops;
        constexpr int kFlood = 20000;
        for (int i = 0; i < kFlood; ++i) {
            // Copy of a start packet with no marker, so the payload can be resized. The resize
            // keeps bytes 0x10 0x01 in front and fills with 0xAB up to 4000 bytes.
            auto p = std::make_shared<RTPPacket>(*packet(static_cast<uint16_t>(100 + c.step * i), static_cast<uint32_t>(3000 * i), true, false));
            p->payload.resize(c.size, 0xAB);
            ASSERT_TRUE(assembler.insert(p, kStart, drops).empty()) << c.why;
            // The default Config's packet cap must hold on every insert, though no frame ever ends
            // and no time passes.
            ASSERT_LE(assembler.heldPackets(), Vp8FrameAssembler::Config {}.maxPackets) << c.why;
        }
        EXPECT_LT(assembler.lookOvers(), static_cast<uint64_t>(kFlood / 100)) << c.why;
        // Staying under the cap with no time passing means frames were given up.
        EXPECT_GT(assembler.framesAbandoned(), 0u) << c.why;
        // A whole key frame after the flood still goes out at once.
        std::vector<uint16_t> released;
        for (int i = 0; i < 3; ++i) {
            // E.g. step 1 gives 20100..20102 and step 2 gives 40100..40102. The timestamp is past
            // every flooded frame.
            const auto number = static_cast<uint16_t>(100 + c.step * kFlood + i);
            released = numbers(assembler.insert(packet(number, 3000 * kFlood, i == 0, i == 2, true), kStart, drops));
        }
        const auto first = static_cast<uint16_t>(100 + c.step * kFlood);
        EXPECT_EQ(released, (std::vector<uint16_t> { first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2) })) << c.why;
    }
}

TEST(Vp8FrameAssembler, AJumpBackAndForthNeverHandsAFrameOutTwice)
{
    struct Case {
        std::vector<std::pair<uint16_t, uint32_t>> frames; // one-packet frames: sequence number, timestamp
        std::vector<uint16_t> out;
        const char* why;
    };
    // Each entry is a one-packet key frame. 41742 − 500 is 41242, more than half the 16-bit range,
    // so in wrapping order 41742 lies behind 500 while its timestamp is far ahead. In the last
    // case 20000 itself is not handed out, but 20001 following it is.
    const Case cases[] = {
        { { { 500, 0 }, { 41742, 900000 }, { 501, 3000 }, { 41742, 900000 } }, { 500, 41742 }, "a stray far packet, then back: the old numbers are late now" },
        { { { 500, 3000 }, { 20000, 0 }, { 501, 6000 } }, { 500, 501 }, "a far packet with older pictures is dropped, the stream goes on" },
        { { { 500, 3000 }, { 20000, 0 }, { 20001, 3000 } }, { 500, 20001 }, "the packet after it follows on: a real restart" },
    };
    for (const auto& c : cases) {
        Vp8FrameAssembler assembler;
        DropCounter drops;
        std::vector<uint16_t> out;
        // Collects every packet handed out across all inserts, to check that no number comes out
        // twice.
        for (const auto& [number, timestamp] : c.frames) {
            for (const auto& p : assembler.insert(packet(number, timestamp, true, true, true), kStart, drops))
                out.push_back(p->sequenceNumber);
        }
        EXPECT_EQ(out, c.out) << c.why;
    }
}

// After frame 500 went out, a restart's first packet (20000, no marker yet) is held; what comes
// next is judged against what went out as well as against what is held.
TEST(Vp8FrameAssembler, AChainOfRestartsNeverHandsOutAFrameJustBehindWhatWentOut)
{
    struct Packet {
        uint16_t sequenceNumber;
        uint32_t timestamp;
        bool marker; // else the first packet of a frame still to come
    };
    struct Case {
        std::vector<Packet> after; // after the held start
        std::vector<uint16_t> out;
        const char* why;
    };
    // 495 is five numbers behind 500, and 60000 lies 6036 behind it in wrapping order. Only the
    // far one is handed out, as its own restart.
    const Case cases[] = {
        { { { 495, 950000, true } }, { 500 }, "just behind what went out, with newer pictures: late, not a second restart" },
        { { { 495, 950000, true }, { 496, 953000, true } }, { 500 }, "nor when the packet after it follows on" },
        { { { 501, 950000, false }, { 500, 3000, true } }, { 500 },
            "the old stream goes on past the held restart, then what went out comes again: late" },
        { { { 60000, 950000, true } }, { 500, 60000 }, "far behind what went out: a restart of its own" },
    };
    for (const auto& c : cases) {
        Vp8FrameAssembler assembler;
        DropCounter drops;
        std::vector<uint16_t> out;
        const auto take = [&](const std::vector<std::shared_ptr<const RTPPacket>>& packets) {
            for (const auto& p : packets)
                out.push_back(p->sequenceNumber);
        };
        // Frame 500 goes out at once. The restart's start at 20000 (no marker) is then held, and
        // every case judges later packets with both in place.
        take(assembler.insert(packet(500, 3000, true, true, true), kStart, drops));
        take(assembler.insert(packet(20000, 900000, true, false, true), kStart, drops));
        for (const auto& p : c.after) {
            // Every packet here starts a key frame. With no marker, as 501 in the third case, it
            // is the first packet of a frame still to come.
            take(assembler.insert(packet(p.sequenceNumber, p.timestamp, true, p.marker, true), kStart, drops));
        }
        EXPECT_EQ(out, c.out) << c.why;
    }
}
