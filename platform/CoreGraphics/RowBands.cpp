/*
 * Splits a run of rows into a few contiguous bands and calls the work on each. Bands 1 and up go
 * to new threads, or run inline if a thread cannot be started. Band 0 runs on the caller, and
 * every helper is joined before the call returns.
 */
#include "CoreGraphics/RowBands.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace kvn {

namespace {

// A band of rows for each thread, of no fewer pixels than this, and no more bands than this.
constexpr size_t kPixelsPerBand = 64 * 1024;
constexpr size_t kMaxBands = 4;

} // namespace

size_t rowBandCount(size_t rows, size_t pixelsPerRow)
{
    const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxBands);
    // For example, 1000 rows of 1000 pixels give 1,000,000 / 65536 = 15 bands, capped at the core
    // count (at most 4). Under 65536 pixels the quotient is 0, which is raised to 1.
    return std::clamp<size_t>(std::min(rows, rows * pixelsPerRow / kPixelsPerBand), 1, cores);
}

void forEachRowBand(size_t rows, size_t bands, const std::function<void(size_t band, size_t firstRow, size_t endRow)>& work)
{
    bands = std::clamp<size_t>(bands, 1, std::max<size_t>(rows, 1));
    // Bands start at even fractions of the rows, so 10 rows in 3 bands start at 0, 3 and 6 and end
    // at 10. Clamping bands to rows keeps every band non-empty.
    auto bandStart = [&](size_t band) { return rows * band / bands; };
    std::vector<std::thread> helpers;
    for (size_t band = 1; band < bands; ++band) {
        try {
            helpers.emplace_back(work, band, bandStart(band), bandStart(band + 1));
        } catch (const std::system_error&) {
            work(band, bandStart(band), bandStart(band + 1));
        }
    }
    work(0, 0, bandStart(1));
    for (auto& helper : helpers)
        helper.join();
}

} // namespace kvn
