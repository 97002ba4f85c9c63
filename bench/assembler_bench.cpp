// The VP8 frame assembler alone, on the media thread's budget: the cost per packet of
//
//   whole      frames of three packets in order, as a clean call brings them;
//   padding    the same with a padding-only packet after each frame (a browser probing);
//   flood      packets that each start a frame and never end one (S set, no marker, a new
//              timestamp each, no time passing): the assembler sits at its cap throughout.
//
//   assembler_bench [packets]      (default: 200000)
//
// Each run is measured three times and the best counts; the last column is the run's cost
// against whole frames.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "MediaStack/Rtp/Vp8FrameAssembler.h"

using namespace mediastack::rtp;

namespace {

using Packets = std::vector<std::shared_ptr<const RTPPacket>>;

std::shared_ptr<const RTPPacket> vp8Packet(uint32_t number, uint32_t timestamp, bool start, bool marker)
{
    auto p = std::make_shared<RTPPacket>();
    p->sequenceNumber = static_cast<uint16_t>(number);
    p->timestamp = timestamp;
    p->marker = marker;
    p->payload.assign(1000, 0x55);
    p->payload[0] = start ? 0x10 : 0x00;
    p->payload[1] = 0x01;
    return p;
}

std::shared_ptr<const RTPPacket> paddingPacket(uint32_t number, uint32_t timestamp)
{
    auto p = std::make_shared<RTPPacket>();
    p->sequenceNumber = static_cast<uint16_t>(number);
    p->timestamp = timestamp;
    return p;
}

Packets wholeFrames(int count, bool padding)
{
    Packets out;
    uint32_t number = 1000;
    for (uint32_t frame = 0; static_cast<int>(out.size()) < count; ++frame) {
        for (int i = 0; i < 3; ++i)
            out.push_back(vp8Packet(number++, frame * 3000, i == 0, i == 2));
        if (padding)
            out.push_back(paddingPacket(number++, frame * 3000));
    }
    out.resize(static_cast<size_t>(count));
    return out;
}

Packets flood(int count)
{
    Packets out;
    for (int i = 0; i < count; ++i)
        out.push_back(vp8Packet(1000 + static_cast<uint32_t>(i), static_cast<uint32_t>(i) * 3000, true, false));
    return out;
}

// Microseconds per packet, best of three.
double perPacket(const Packets& packets)
{
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        Vp8FrameAssembler assembler;
        DropCounter drops;
        const MediaTime now = MediaTime() + std::chrono::hours(1);
        size_t released = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const auto& p : packets)
            released += assembler.insert(p, now, drops).size();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds * 1e6 / static_cast<double>(packets.size()));
        if (released == 0 && drops.total() == 0 && assembler.heldPackets() == 0)
            std::printf("(nothing happened)\n");
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
    struct Run {
        const char* name;
        Packets packets;
    };
    const Run runs[] = {
        {"whole frames", wholeFrames(count, false)},
        {"whole frames, padding between", wholeFrames(count, true)},
        {"flood of frames that never end", flood(count)},
    };
    std::printf("%-34s %12s %10s\n", "", "us/packet", "x whole");
    double whole = 0;
    for (const auto& run : runs) {
        const double cost = perPacket(run.packets);
        if (whole == 0)
            whole = cost;
        std::printf("%-34s %12.3f %10.1f\n", run.name, cost, cost / whole);
    }
    return 0;
}
