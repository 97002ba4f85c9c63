/*
 * Checks the RTP wire format end to end. RtpReader::read parses a datagram into a packet with its
 * CSRCs and header extensions, or rejects it and records one DropReason in the DropCounter it is
 * given. RtpWriter::write produces bytes that the reader must read back unchanged.
 * RtpDemux::classify sorts datagrams on a shared port into RTP, RTCP or other, and DropCounter
 * sums drops per reason into a log line. Malformed cases are built from one valid 12-byte header
 * by changing its first byte and appending bytes.
 */
#include <gtest/gtest.h>

#include "MediaStack/Rtp/RtpDemux.h"
#include "MediaStack/Rtp/RtpReader.h"
#include "MediaStack/Rtp/RtpWriter.h"

using namespace mediastack::rtp;

namespace {

using Bytes = std::vector<uint8_t>;

// V=2, P, X, CC=1; M, PT 96; seq 0x1234; ts 0xDEADBEEF; SSRC 0x01020304; one CSRC; a one-byte
// extension block (id 1, two bytes; one padding byte); payload AA BB; two bytes of padding.
const Bytes kFullPacket = {
    0xB1, 0xE0, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04, // fixed header
    0x0A, 0x0B, 0x0C, 0x0D, // CSRC
    0xBE, 0xDE, 0x00, 0x01, 0x11, 0x55, 0x66, 0x00, // extension: profile, 1 word, id 1 len 2
    0xAA, 0xBB, // payload
    0x00, 0x02, // padding, its count last
};

// A fixed header (version 2, PT 96, seq 1, ts 1, SSRC 1) with its first byte set to `first`
// (padding, extension and CSRC count), then `rest`.
const Bytes header = { 0x80, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1 };
// `first` carries the RTP version in its top two bits, then the padding bit (0x20), the extension
// bit (0x10) and the CSRC count in the low four bits. So with(0x90, …) is version 2 with an
// extension, and with(0xA1, …) is version 2 with padding and one CSRC.
Bytes with(uint8_t first, const Bytes& rest)
{
    Bytes b = header;
    b[0] = first;
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

}

TEST(RtpReader, ReadsEveryPartOfAFullPacket)
{
    // A fresh counter per read, so total() shows only this packet's drops.
    DropCounter drops;
    const auto datagram = RtpReader::read(kFullPacket, drops);
    ASSERT_TRUE(datagram);
    const auto& p = datagram->packet;
    EXPECT_TRUE(p.marker);
    EXPECT_EQ(p.payloadType, 96);
    EXPECT_EQ(p.sequenceNumber, 0x1234);
    EXPECT_EQ(p.timestamp, 0xDEADBEEFu);
    EXPECT_EQ(p.ssrc, 0x01020304u);
    EXPECT_EQ(datagram->csrcs, (std::vector<uint32_t> { 0x0A0B0C0D }));
    // The zero byte that pads the extension block to a whole word is not read as an element.
    EXPECT_EQ(datagram->extensions, (std::vector<RtpHeaderExtension> { { 1, { 0x55, 0x66 } } }));
    EXPECT_EQ(p.payload, (Bytes { 0xAA, 0xBB }));
    EXPECT_EQ(drops.total(), 0u);
}

TEST(RtpReader, ReadsTwoByteExtensionsAndStepsOverOtherProfiles)
{
    DropCounter drops;
    const Bytes twoByte = { 0x90, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0x10, 0x00, 0x00, 0x02, 0x05, 0x00, 0x00, 0x07, 0x03, 0xAA, 0xBB, 0xCC,
        0x42 };
    auto datagram = RtpReader::read(twoByte, drops);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->extensions, (std::vector<RtpHeaderExtension> { { 5, {} }, { 7, { 0xAA, 0xBB, 0xCC } } }));
    EXPECT_EQ(datagram->packet.payload, (Bytes { 0x42 }));

    const Bytes otherProfile = { 0x90, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0x12, 0x34, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x42 };
    // A block under a profile the reader does not know is skipped by its length word: nothing
    // reaches extensions, and the payload starts after it.
    datagram = RtpReader::read(otherProfile, drops);
    ASSERT_TRUE(datagram);
    EXPECT_TRUE(datagram->extensions.empty());
    EXPECT_EQ(datagram->packet.payload, (Bytes { 0x42 }));
}

TEST(RtpReader, DropsAndCountsPacketsThatLie)
{
    struct Case {
        Bytes datagram;
        DropReason reason;
        const char* why;
    };
    // In each case the reader must refuse the datagram and count exactly one drop, under the given
    // reason. Padding counts of zero, or counts that reach before the payload, are refused rather
    // than cut back.
    const Case cases[] = {
        { {}, DropReason::RtpTooShort, "empty" },
        { Bytes(header.begin(), header.end() - 1), DropReason::RtpTooShort, "one byte short of a header" },
        { with(0x40, { 1 }), DropReason::RtpBadVersion, "version 1" },
        { with(0xC0, { 1 }), DropReason::RtpBadVersion, "version 3" },
        { with(0x8F, { 1, 2, 3, 4 }), DropReason::RtpTooShort, "fifteen CSRCs announced, one there" },
        { with(0x90, { 0xBE, 0xDE }), DropReason::RtpBadExtension, "extension header cut off" },
        { with(0x90, { 0xBE, 0xDE, 0x00, 0x02, 0x10, 0, 0, 0 }), DropReason::RtpBadExtension, "extension length past the end" },
        { with(0x90, { 0xBE, 0xDE, 0x00, 0x01, 0x1F, 0, 0, 0 }), DropReason::RtpBadExtension, "one-byte element of 16 bytes in a 4-byte block" },
        { with(0x90, { 0x10, 0x00, 0x00, 0x01, 0x01, 0xFF, 0, 0 }), DropReason::RtpBadExtension, "two-byte element of 255 bytes" },
        { with(0xA0, { 1, 2, 0 }), DropReason::RtpBadPadding, "padding count 0" },
        { with(0xA0, { 1, 2, 4 }), DropReason::RtpBadPadding, "padding count past the payload" },
        { with(0xA0, { 0xFF }), DropReason::RtpBadPadding, "padding count 255 on a packet of one byte after the header" },
        { with(0xB0, { 0xBE, 0xDE, 0x00, 0x01, 0x22, 1, 2, 3, 0, 5 }), DropReason::RtpBadPadding,
            "padding count reaching back into the extension" },
        { with(0xA1, { 0x0A, 0x0B, 0x0C, 0x06 }), DropReason::RtpBadPadding, "padding count reaching back into the CSRC" },
    };
    for (const auto& c : cases) {
        DropCounter drops;
        EXPECT_FALSE(RtpReader::read(c.datagram, drops)) << c.why;
        EXPECT_EQ(drops.count(c.reason), 1u) << c.why << ": " << drops.summary();
    }
}

// A browser probes the bandwidth with packets of padding only, which carry its header
// extensions (the send time the estimator reads): the header is read whole, the payload is empty.
TEST(RtpReader, PaddingOnlyPacketsKeepTheirHeaderAndHaveNoPayload)
{
    // 255 bytes with the last one equal to 255 make a padding count that takes the whole body, so
    // the payload comes out empty.
    Bytes large(255, 0);
    large.back() = 255;
    struct Case {
        Bytes datagram;
        std::vector<RtpHeaderExtension> extensions;
        const char* why;
    };
    const Case cases[] = {
        { with(0xA0, { 0, 0, 3 }), {}, "three bytes of padding" },
        { with(0xA0, large), {}, "the largest count" },
        { with(0xB0, { 0xBE, 0xDE, 0x00, 0x01, 0x32, 0xAB, 0xCD, 0xEF, 0, 0, 0, 4 }), { { 3, { 0xAB, 0xCD, 0xEF } } },
            "a send-time extension, then padding only" },
        { with(0xB1, { 0x0A, 0x0B, 0x0C, 0x0D, 0xBE, 0xDE, 0x00, 0x01, 0x32, 0xAB, 0xCD, 0xEF, 0, 2 }), { { 3, { 0xAB, 0xCD, 0xEF } } },
            "a CSRC and an extension, then padding only" },
        { header, {}, "no payload and no padding" },
    };
    for (const auto& c : cases) {
        DropCounter drops;
        const auto datagram = RtpReader::read(c.datagram, drops);
        ASSERT_TRUE(datagram) << c.why << ": " << drops.summary();
        EXPECT_TRUE(datagram->packet.payload.empty()) << c.why;
        EXPECT_EQ(datagram->extensions, c.extensions) << c.why;
        // Sequence number 1 comes from the shared header, which shows the fixed header was still
        // read even with no payload.
        EXPECT_EQ(datagram->packet.sequenceNumber, 1) << c.why;
    }
}

TEST(RtpReader, EveryCutOfAFullPacketIsReadOrDroppedWithinItsBytes)
{
    // Every strict prefix of the full packet, from empty up to one byte short.
    for (size_t length = 0; length < kFullPacket.size(); ++length) {
        DropCounter drops;
        // A copy of exactly this length, so that the sanitizer sees any read past it.
        const Bytes cut(kFullPacket.begin(), kFullPacket.begin() + static_cast<std::ptrdiff_t>(length));
        const auto datagram = RtpReader::read(cut, drops);
        // Each cut must end in exactly one outcome: a datagram with no drop, or no datagram with
        // one drop.
        EXPECT_EQ(datagram.has_value() + drops.total(), 1u) << length;
    }
}

TEST(RtpWriter, WritesWhatTheReaderReads)
{
    RTPPacket packet;
    packet.marker = true;
    packet.payloadType = 111;
    packet.sequenceNumber = 65535;
    packet.timestamp = 0xFFFFFFFF;
    packet.ssrc = 42;
    packet.payload = { 1, 2, 3 };
    struct Case {
        std::vector<RtpHeaderExtension> extensions;
        std::vector<RtpHeaderExtension> expected;
        uint8_t profileFirstByte;
        const char* why;
    };
    const std::vector<uint8_t> seventeen(17, 9);
    // 0xBE starts the one-byte extension form and 0x10 the two-byte form. The one-byte form
    // carries ids 1 to 14 with 1 to 16 bytes of data, so id 15, 17 bytes or empty data force the
    // two-byte form. Id 0 is never written.
    const Case cases[] = {
        { {}, {}, 0, "no extensions: no X bit" },
        { { { 1, { 0x30 } } }, { { 1, { 0x30 } } }, 0xBE, "one-byte form" },
        { { { 1, { 0x30 } }, { 14, { 1, 2, 3 } } }, { { 1, { 0x30 } }, { 14, { 1, 2, 3 } } }, 0xBE, "one-byte form, padded" },
        { { { 15, { 1 } } }, { { 15, { 1 } } }, 0x10, "id 15 needs the two-byte form" },
        { { { 2, seventeen } }, { { 2, seventeen } }, 0x10, "17 bytes need the two-byte form" },
        { { { 0, { 1 } }, { 3, {} } }, { { 3, {} } }, 0x10, "id 0 is left out; empty data needs two-byte form" },
    };
    for (const auto& c : cases) {
        const auto bytes = RtpWriter::write(packet, c.extensions);
        // Zero means there is no extension block, so its first byte is not checked.
        if (c.profileFirstByte) {
            ASSERT_GT(bytes.size(), 12u);
            EXPECT_EQ(bytes[12], c.profileFirstByte) << c.why;
        }
        DropCounter drops;
        const auto datagram = RtpReader::read(bytes, drops);
        ASSERT_TRUE(datagram) << c.why;
        EXPECT_EQ(datagram->extensions, c.expected) << c.why;
        EXPECT_EQ(datagram->packet.payload, packet.payload) << c.why;
        EXPECT_EQ(datagram->packet.sequenceNumber, 65535);
        EXPECT_EQ(datagram->packet.timestamp, 0xFFFFFFFFu);
        EXPECT_TRUE(datagram->packet.marker);
        EXPECT_EQ(datagram->packet.payloadType, 111);
    }
    // With no extensions or padding the packet is the 12-byte header and the payload. 0xEF is the
    // marker bit (0x80) joined with payload type 111 (0x6F).
    EXPECT_EQ(RtpWriter::write(packet), (Bytes { 0x80, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 42, 1, 2, 3 }));
    // Padding: the P bit, zeros, their count last; a reader gives back the payload alone.
    for (const uint8_t padding : { uint8_t { 1 }, uint8_t { 255 } }) {
        const auto bytes = RtpWriter::write(packet, { { 1, { 0x30 } } }, padding);
        // The first byte has version 2, the padding bit and the extension bit.
        EXPECT_EQ(bytes[0], 0x80 | 0x20 | 0x10);
        EXPECT_EQ(bytes.back(), padding);
        DropCounter drops;
        const auto datagram = RtpReader::read(bytes, drops);
        ASSERT_TRUE(datagram);
        EXPECT_EQ(datagram->packet.payload, packet.payload);
        EXPECT_EQ(datagram->extensions.size(), 1u);
    }
}

TEST(RtpDemux, TellsRtpFromRtcpOnOnePort)
{
    struct Case {
        Bytes datagram;
        RtpDemux::Kind kind;
    };
    // A second byte from 192 to 223 marks RTCP, and any other second byte after a version-2 first
    // byte marks RTP. That is why PT 96 with the marker (0xE0, which is 224) stays RTP. Datagrams
    // shorter than two bytes, or of another version, are Other.
    const Case cases[] = {
        { { 0x80, 0x60 }, RtpDemux::Kind::Rtp }, // PT 96
        { { 0x80, 0xE0 }, RtpDemux::Kind::Rtp }, // PT 96 with marker
        { { 0x80, 200 }, RtpDemux::Kind::Rtcp }, // SR
        { { 0x81, 206 }, RtpDemux::Kind::Rtcp }, // PLI
        { { 0x80, 192 }, RtpDemux::Kind::Rtcp }, // lowest RTCP type
        { { 0x80, 223 }, RtpDemux::Kind::Rtcp }, // highest
        { { 0x00, 0x01 }, RtpDemux::Kind::Other }, // STUN
        { { 0x16, 0xFE }, RtpDemux::Kind::Other }, // DTLS
        { { 0x80 }, RtpDemux::Kind::Other }, // too short
        { {}, RtpDemux::Kind::Other },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RtpDemux::classify(c.datagram), c.kind);
    }
}

TEST(DropCounter, SummarisesDropsByReasonForTheLog)
{
    DropCounter drops;
    // With no drops the summary is empty, so nothing is logged.
    EXPECT_EQ(drops.summary(), "");
    drops.add(DropReason::RtpTooShort);
    drops.add(DropReason::RtpTooShort);
    drops.add(DropReason::Duplicate);
    // Each reason shows once, with its count, and the parts are joined by a comma and a space.
    EXPECT_EQ(drops.summary(), "rtp: shorter than its header: 2, duplicate packet: 1");
    EXPECT_EQ(drops.total(), 3u);
}
