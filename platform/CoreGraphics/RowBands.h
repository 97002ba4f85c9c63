#pragma once
// Work on the rows of a picture cut into bands run side by side: one band on the calling
// thread, the others on threads of their own, all joined before it returns. Each band must
// touch only its own rows of the output, so the result is the same whatever the cut.
// Any thread.
#include <cstddef>
#include <functional>

namespace kvn {

// The number of bands `rows` rows of `pixelsPerRow` pixels are cut into: 1 for small
// pictures (starting a thread costs about as much as working a few rows, far more when the
// machine is busy), at most a few.
size_t rowBandCount(size_t rows, size_t pixelsPerRow);

// Runs `work(band, firstRow, endRow)` for each of `bands` bands of `rows` rows. When no
// thread can be had, the calling thread works that band itself.
void forEachRowBand(size_t rows, size_t bands, const std::function<void(size_t band, size_t firstRow, size_t endRow)>& work);

} // namespace kvn
