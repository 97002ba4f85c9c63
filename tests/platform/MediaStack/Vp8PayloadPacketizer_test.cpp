/*
 * Checks the VP8 RTP payload packetizer from both ends: one instance splits frames into packets
 * and another rebuilds frames from them. The helpers build frames with a chosen key or inter bit,
 * make single packets by hand, and feed a packet list through depacketize, keeping each frame it
 * returns. The tests cover packet counts at size boundaries, numbering across frames and across
 * the 16-bit wrap, loss, duplicates, extended descriptors, padding and the frame size cap. Each
 * test also checks sequenceNumberingViolated as the receiver's loss flag, which a complete key
 * frame clears again.
 */
#include <gtest/gtest.h>

#include "MediaStack/Vp8PayloadPacketizer.h"

namespace {

// A frame whose first byte marks it as a key frame (P bit 0) or an inter frame (P bit 1).
std::vector<uint8_t> makeFrame(size_t size, bool keyFrame, uint8_t seed = 1)
{
    std::vector<uint8_t> frame(size);
    for (size_t i = 0; i < size; ++i) {
        // Bytes change with their position, so a fragment put back in the wrong place changes the
        // rebuilt frame and the comparison fails. A different seed gives a second frame different
        // content.
        frame[i] = static_cast<uint8_t>(seed + i * 7);
    }
    // Only bit 0 of the first byte is forced. For example, seed 1 makes frame[0] 0x01, which
    // becomes 0x00 for a key frame and stays 0x01 for an inter frame.
    frame[0] = static_cast<uint8_t>((frame[0] & ~1u) | (keyFrame ? 0 : 1));
    return frame;
}

// Builds one received packet by hand, so a test can pick the sequence number, timestamp, marker
// and descriptor bytes directly instead of going through a sender.
std::shared_ptr<RTPPacket> packet(uint16_t sequenceNumber, uint32_t timestamp, bool marker, std::vector<uint8_t> payload)
{
    auto p = std::make_shared<RTPPacket>();
    p->sequenceNumber = sequenceNumber;
    p->timestamp = timestamp;
    p->marker = marker;
    p->payload = std::move(payload);
    return p;
}

// Feeds packets to a receiver; the frames it handed out, in order.
std::vector<std::vector<uint8_t>> receive(Vp8PayloadPacketizer& receiver, const std::vector<std::shared_ptr<RTPPacket>>& packets)
{
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& p : packets) {
        // depacketize returns an empty optional for every packet that completes no frame, so only
        // finished frames are collected, in arrival order.
        if (auto frame = receiver.depacketize(p)) {
            frames.push_back(*frame);
        }
    }
    return frames;
}

}

TEST(Vp8PayloadPacketizer, PacketizeAndDepacketizeRoundTrip)
{
    struct Case {
        size_t size;
        size_t packets;
    };
    // The cases treat one byte of each packet as the descriptor. A frame of room bytes therefore
    // fits in one packet, and room + 1 bytes needs two.
    const size_t room = Vp8PayloadPacketizer::maxPayloadSize - 1;
    // One byte, exactly one packet full, one byte over, and frames of several packets.
    const Case cases[] = { { 1, 1 }, { room, 1 }, { room + 1, 2 }, { 3000, 3 }, { 20000, 17 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Vp8PayloadPacketizer sender;
        Vp8PayloadPacketizer receiver;
        const auto frame = makeFrame(c.size, true);
        const auto packets = sender.packetize(frame, 90000);
        ASSERT_EQ(packets.size(), c.packets);
        for (size_t i = 0; i < packets.size(); ++i) {
            EXPECT_LE(packets[i]->payload.size(), Vp8PayloadPacketizer::maxPayloadSize);
            // Numbers count up from the first packet's number. The cast to 16 bits keeps the check
            // true when the count passes 65535 and wraps to 0.
            EXPECT_EQ(packets[i]->sequenceNumber, static_cast<uint16_t>(packets[0]->sequenceNumber + i));
            EXPECT_EQ(packets[i]->timestamp, packets[0]->timestamp);
            // The marker is set on the last packet only; the receiver relies on it to know that
            // the frame is complete.
            EXPECT_EQ(packets[i]->marker, i + 1 == packets.size());
            // 0x10 masks the start bit in the descriptor's first byte. The receiver needs it to
            // find where a frame begins (see ContinuationWithoutStartIsAViolation).
            EXPECT_EQ(packets[i]->payload[0] & 0x10, i == 0 ? 0x10 : 0) << "S bit only on the first packet";
        }
        const auto frames = receive(receiver, packets);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], frame);
        EXPECT_FALSE(receiver.sequenceNumberingViolated());
    }
}

TEST(Vp8PayloadPacketizer, SequenceNumbersContinueAcrossFrames)
{
    Vp8PayloadPacketizer sender;
    const auto first = sender.packetize(makeFrame(3000, true), 90000);
    const auto second = sender.packetize(makeFrame(10, false), 90000);
    ASSERT_EQ(second.size(), 1u);
    // The sender keeps one counter across packetize calls, so the second frame's single packet
    // follows straight after the first frame's last packet.
    EXPECT_EQ(second[0]->sequenceNumber, static_cast<uint16_t>(first.back()->sequenceNumber + 1));
    // An empty frame yields no packets at all.
    EXPECT_TRUE(sender.packetize({}, 90000).empty());
}

TEST(Vp8PayloadPacketizer, MissingPacketDropsFrameAndFlagsUntilKeyFrame)
{
    // Whichever packet of a three-packet frame is lost, the frame is not handed out and the
    // flag turns on; a following inter frame comes out with the flag still on; a whole key
    // frame clears it.
    for (size_t lost = 0; lost < 3; ++lost) {
        SCOPED_TRACE(lost);
        Vp8PayloadPacketizer sender;
        Vp8PayloadPacketizer receiver;
        auto packets = sender.packetize(makeFrame(3000, true), 90000);
        ASSERT_EQ(packets.size(), 3u);
        // lost runs through 0, 1 and 2, so the first, the middle or the last packet is removed in
        // turn.
        packets.erase(packets.begin() + static_cast<std::ptrdiff_t>(lost));
        EXPECT_TRUE(receive(receiver, packets).empty());
        // When the last packet goes missing, the packets received so far show no gap, so the flag
        // is only required at this point for the first two cases. After the next frame it is on in
        // all three.
        if (lost < 2) {
            EXPECT_TRUE(receiver.sequenceNumberingViolated());
        }

        const auto inter = makeFrame(2500, false);
        // An inter frame that arrives after the loss is still handed out whole; only the flag
        // records that the stream is damaged.
        EXPECT_EQ(receive(receiver, sender.packetize(inter, 90000)), std::vector<std::vector<uint8_t>> { inter });
        EXPECT_TRUE(receiver.sequenceNumberingViolated());

        const auto key = makeFrame(2500, true, 9);
        // Seed 9 makes this key frame's bytes differ from the lost frame's bytes, so any stale
        // fragment left in the frame would show up in the comparison.
        EXPECT_EQ(receive(receiver, sender.packetize(key, 90000)), std::vector<std::vector<uint8_t>> { key });
        EXPECT_FALSE(receiver.sequenceNumberingViolated());
    }
}

TEST(Vp8PayloadPacketizer, DuplicateAndOldPacketsAreIgnored)
{
    Vp8PayloadPacketizer sender;
    Vp8PayloadPacketizer receiver;
    const auto frame = makeFrame(3000, false);
    const auto p = sender.packetize(frame, 90000);
    ASSERT_EQ(p.size(), 3u);
    // p[1] arrives twice, and p[0] comes again after p[1]. The duplicate and the older number are
    // dropped without adding bytes twice and without raising the flag.
    EXPECT_EQ(receive(receiver, { p[0], p[1], p[1], p[0], p[2] }), std::vector<std::vector<uint8_t>> { frame });
    EXPECT_FALSE(receiver.sequenceNumberingViolated());
}

TEST(Vp8PayloadPacketizer, SequenceNumberWrapIsNotAGap)
{
    Vp8PayloadPacketizer receiver;
    // In payload 0x10 0x00 0xAA, the first byte is the descriptor with the start bit set, and 0x00
    // 0xAA is frame data. There is no marker, so no frame is returned yet.
    EXPECT_FALSE(receiver.depacketize(packet(65535, 7, false, { 0x10, 0x00, 0xAA })));
    // Number 0 right after 65535 is the next number modulo 2^16, so the two packets join into
    // {0x00, 0xAA, 0xBB}.
    const auto frame = receiver.depacketize(packet(0, 7, true, { 0x00, 0xBB }));
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, (std::vector<uint8_t> { 0x00, 0xAA, 0xBB }));
    EXPECT_FALSE(receiver.sequenceNumberingViolated());
}

TEST(Vp8PayloadPacketizer, ReadsExtendedDescriptors)
{
    struct Case {
        const char* why;
        std::vector<uint8_t> payload;
        bool frameExpected;
    };
    // In 0x90, 0x80 is the extension bit and 0x10 is the start bit. A second byte of 0x80
    // announces a picture id, and a first id byte with its top bit set, such as 0x85, makes the id
    // two bytes long. With 0xF0, the picture id, TL0PICIDX and one byte for TID and KEYIDX follow,
    // so frame data starts at byte 6. Each truncated case ends before the VP8 data begins.
    const Case cases[] = {
        { "7-bit picture id", { 0x90, 0x80, 0x05, 0x00, 0x01 }, true },
        { "15-bit picture id", { 0x90, 0x80, 0x85, 0x05, 0x00, 0x01 }, true },
        { "picture id, TL0PICIDX, TID and KEYIDX", { 0x90, 0xF0, 0x85, 0x05, 0x11, 0x22, 0x00, 0x01 }, true },
        { "extension byte missing", { 0x90 }, false },
        { "picture id missing", { 0x90, 0x80 }, false },
        { "descriptor without VP8 data", { 0x90, 0x80, 0x05 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Vp8PayloadPacketizer receiver;
        const auto frame = receiver.depacketize(packet(100, 1, true, c.payload));
        EXPECT_EQ(frame.has_value(), c.frameExpected);
        if (c.frameExpected) {
            ASSERT_TRUE(frame);
            EXPECT_EQ(*frame, (std::vector<uint8_t> { 0x00, 0x01 }));
        }
        // A malformed packet that carries both the start bit and the marker is treated like a
        // loss: no frame comes out, and the flag goes on.
        EXPECT_EQ(receiver.sequenceNumberingViolated(), !c.frameExpected);
    }
}

// A packet with no payload is padding only (RTP padding stripped): it fills its number and
// carries nothing, between frames or inside one.
TEST(Vp8PayloadPacketizer, PaddingOnlyPacketFillsItsNumber)
{
    Vp8PayloadPacketizer receiver;
    EXPECT_FALSE(receiver.depacketize(packet(9, 1, false, {})));
    EXPECT_FALSE(receiver.depacketize(packet(10, 1, false, { 0x10, 0x00, 0xAA })));
    EXPECT_FALSE(receiver.depacketize(packet(11, 1, false, {})));
    auto frame = receiver.depacketize(packet(12, 1, true, { 0x00, 0xBB }));
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, (std::vector<uint8_t> { 0x00, 0xAA, 0xBB }));
    EXPECT_FALSE(receiver.depacketize(packet(13, 1, true, {}))) << "a marker on padding ends nothing";
    frame = receiver.depacketize(packet(14, 2, true, { 0x10, 0x01, 0xCC }));
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, (std::vector<uint8_t> { 0x01, 0xCC }));
    EXPECT_FALSE(receiver.sequenceNumberingViolated());

    // A gap before padding is still lost data.
    EXPECT_FALSE(receiver.depacketize(packet(16, 2, false, {})));
    // Number 15 never came. The jump from 14 to 16 turns the flag on even though packet 16 carries
    // nothing.
    EXPECT_TRUE(receiver.sequenceNumberingViolated());
}

TEST(Vp8PayloadPacketizer, ContinuationWithoutStartIsAViolation)
{
    Vp8PayloadPacketizer receiver;
    // The start bit is clear and no frame is in progress, so the data has nowhere to go. It is
    // dropped and flagged.
    EXPECT_FALSE(receiver.depacketize(packet(10, 1, true, { 0x00, 0x01 })));
    EXPECT_TRUE(receiver.sequenceNumberingViolated());
    // A null packet returns no frame.
    EXPECT_FALSE(receiver.depacketize(nullptr));
}

TEST(Vp8PayloadPacketizer, FrameLargerThanTheCapIsDroppedAndFlagged)
{
    // A peer that never sends the marker must not grow the frame being put together without
    // bound: past the cap the frame is dropped as if a packet were lost.
    struct Case {
        const char* why;
        size_t size;
        bool handedOut;
    };
    const Case cases[] = {
        { "a frame of exactly the cap", Vp8PayloadPacketizer::maxFrameSize, true },
        { "one byte more", Vp8PayloadPacketizer::maxFrameSize + 1, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Vp8PayloadPacketizer sender;
        Vp8PayloadPacketizer receiver;
        const auto frame = makeFrame(c.size, true);
        const auto frames = receive(receiver, sender.packetize(frame, 90000));
        // A frame of exactly maxFrameSize passes. One byte more drops the frame and turns the flag
        // on, as a lost packet would. In both cases the key frame after it comes out whole and
        // clears the flag.
        EXPECT_EQ(frames.size(), c.handedOut ? 1u : 0u);
        EXPECT_EQ(receiver.sequenceNumberingViolated(), !c.handedOut);

        const auto key = makeFrame(2500, true, 9);
        EXPECT_EQ(receive(receiver, sender.packetize(key, 90000)), std::vector<std::vector<uint8_t>> { key });
        EXPECT_FALSE(receiver.sequenceNumberingViolated());
    }
}
