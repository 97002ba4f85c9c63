/*
 * Tests an image type's cropping, its handling of opaque pixels and of buffers too short for their
 * size, orientation repair by drawing through a transformed bitmap context, and the handing over
 * of pixels from an image held in one place only. The grid helper gives every pixel a distinct
 * word, so a comparison through pixelAt shows exactly which source pixel landed where. Crop and
 * orientation cases are tables whose expected source coordinates are checked pixel by pixel
 * against the source image. redrawUpright applies a turn and then an optional mirror to the
 * context, and reads the drawn bitmap back as a new image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "CoreGraphics/CGContext.h"
#include "PixelFixtures.h"

using namespace fixtures;

namespace {

// A 4 x 3 image whose pixel (x, y) is the opaque word 0xFF0000yx: easy to tell apart.
CGImageRef grid()
{
    // The row goes in the second hex digit and the column in the lowest, so pixel (2, 1) is
    // 0xFF000012. With x below 4 and y below 3 no two pixels share a word.
    std::vector<uint32_t> w;
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            w.push_back(0xFF000000 | (y << 4) | x);
    return image(4, 3, w);
}

TEST(CGImage, CropCutsInTopLeftPixelCoordinates)
{
    struct Case {
        const char* why;
        CGRect rect;
        // Worked cases: (0.5, 0.5, 1, 1) spans 0.5 to 1.5 and widens to 0 to 2, giving 2 x 2; (2,
        // -1, 5, 3) spans x 2 to 7 and y -1 to 2, and is cut to x 2 to 4 and y 0 to 2; (3, 3, -2,
        // -2) standardises to (1, 1, 2, 2).
        CGRect expected; // in the source's pixels; empty: no image
    } cases[] = {
        {"inside", CGRectMake(1, 1, 2, 2), CGRectMake(1, 1, 2, 2)},
        {"y counts from the top row", CGRectMake(0, 0, 4, 1), CGRectMake(0, 0, 4, 1)},
        {"fractions widen to whole pixels", CGRectMake(0.5, 0.5, 1, 1), CGRectMake(0, 0, 2, 2)},
        {"reaching past the edge is cut at the edge", CGRectMake(2, -1, 5, 3), CGRectMake(2, 0, 2, 2)},
        {"negative size is standardised", CGRectMake(3, 3, -2, -2), CGRectMake(1, 1, 2, 2)},
        {"wholly outside", CGRectMake(5, 0, 2, 2), CGRectZero},
        {"empty", CGRectMake(1, 1, 0, 2), CGRectZero},
        {"not a number", CGRectMake(NAN, 0, 2, 2), CGRectZero},
    };
    auto source = grid();
    for (const auto& c : cases) {
        auto cut = CGImageCreateWithImageInRect(source, c.rect);
        // An empty expected rectangle stands for "no image", since no kept case can yield a
        // zero-sized crop.
        if (CGRectIsEmpty(c.expected)) {
            EXPECT_EQ(cut, nullptr) << c.why;
            continue;
        }
        ASSERT_TRUE(cut) << c.why;
        ASSERT_EQ(cut->width(), size_t(c.expected.size.width)) << c.why;
        ASSERT_EQ(cut->height(), size_t(c.expected.size.height)) << c.why;
        // Each cropped pixel must equal the source pixel shifted by the expected origin, which
        // confirms that y counts down from the top row.
        for (size_t y = 0; y < cut->height(); ++y)
            for (size_t x = 0; x < cut->width(); ++x)
                EXPECT_EQ(cut->pixelAt(x, y), source->pixelAt(x + size_t(c.expected.origin.x), y + size_t(c.expected.origin.y)))
                    << c.why;
    }
    // A null source gives a null result rather than a crash.
    EXPECT_EQ(CGImageCreateWithImageInRect(nullptr, CGRectMake(0, 0, 1, 1)), nullptr);
}

TEST(CGImage, OpaqueImagesKeepFullAlphaAndShortBuffersAreRefused)
{
    // With the false argument the stored alpha byte of 0x00 reads back as 0xFF, and the image
    // reports NoneSkipFirst.
    auto opaque = image(1, 1, {0x00123456}, false);
    EXPECT_EQ(opaque->pixelAt(0, 0), 0xFF123456u);
    EXPECT_EQ(CGImageGetAlphaInfo(opaque), kCGImageAlphaNoneSkipFirst);

    // Ten bytes cannot cover a 4 x 4 image, so the image reports width 0, and pixelAt returns 0
    // instead of reading past the vector.
    auto shortBuffer = std::make_shared<CGImage>(4, 4, 16, true, std::vector<uint8_t>(10));
    EXPECT_EQ(shortBuffer->width(), 0u) << "an image that would read past its pixels is empty instead";
    EXPECT_EQ(shortBuffer->pixelAt(0, 0), 0u);
}

// Orientation repair as the image helpers do it: a context of the displayed size, a transform
// per orientation, the bitmap drawn into (0, 0, w, h) or (0, 0, h, w) for quarter turns.
// Orientations: Up 0, Down 1, Left 2, Right 3, UpMirrored 4, DownMirrored 5, LeftMirrored 6,
// RightMirrored 7.
CGImageRef redrawUpright(const CGImageRef& bitmap, int orientation)
{
    // Quarter turns swap the displayed width and height: a 3 x 2 stored bitmap shown Right needs a
    // 2 x 3 context.
    const bool quarter = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    const CGFloat w = CGFloat(quarter ? bitmap->height() : bitmap->width());
    const CGFloat h = CGFloat(quarter ? bitmap->width() : bitmap->height());
    constexpr double pi = std::numbers::pi;
    CGAffineTransform t = CGAffineTransformIdentity;
    switch (orientation) {
    case 1:
    case 5:
        // Translating to (w, h) and turning by pi sends (x, y) to (w - x, h - y).
        t = CGAffineTransformRotate(CGAffineTransformTranslate(t, w, h), pi);
        break;
    case 2:
    case 6:
        // Turning by pi/2 sends (x, y) to (-y, x), and the translation shifts that to (w - y, x),
        // keeping the result inside the context.
        t = CGAffineTransformRotate(CGAffineTransformTranslate(t, w, 0), pi / 2);
        break;
    case 3:
    case 7:
        // Turning by -pi/2 sends (x, y) to (y, -x), which the translation moves to (y, h - x).
        t = CGAffineTransformRotate(CGAffineTransformTranslate(t, 0, h), -pi / 2);
        break;
    }
    // Each mirrored orientation shares its turn with an unmirrored partner (5 with 1, 6 with 2, 7
    // with 3) and adds a horizontal flip.
    switch (orientation) {
    case 4:
    case 5:
        t = CGAffineTransformScale(CGAffineTransformTranslate(t, w, 0), -1, 1);
        break;
    case 6:
    case 7:
        // Under a quarter turn the drawn rectangle is h wide, so the flip reflects across h and
        // not w.
        t = CGAffineTransformScale(CGAffineTransformTranslate(t, h, 0), -1, 1);
        break;
    }
    // The context copies the bitmap's component depth, colour space and bitmap info, so the pixels
    // read back compare directly with the stored ones.
    auto ctx = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), CGImageGetBitsPerComponent(bitmap), 0,
                                     CGImageGetColorSpace(bitmap), CGImageGetBitmapInfo(bitmap));
    CGContextConcatCTM(ctx, t);
    // The bitmap keeps its stored proportions in drawing space, and the transform turns them into
    // the displayed size.
    CGContextDrawImage(ctx, quarter ? CGRectMake(0, 0, h, w) : CGRectMake(0, 0, w, h), bitmap);
    return CGBitmapContextCreateImage(ctx);
}

TEST(CGImage, OrientationRepairProducesTheDisplayedPixels)
{
    // A 3 x 2 stored bitmap, all pixels different. For each orientation, where displayed pixel
    // (x, y) comes from in the stored bitmap (u, v), following the orientation's meaning
    // (the EXIF orientation in brackets).
    auto stored = grid();
    // Cropping to 3 x 2 makes width and height differ, so any mix-up between the axes changes the
    // output size or the pixels.
    stored = CGImageCreateWithImageInRect(stored, CGRectMake(0, 0, 3, 2));
    const size_t W = 3, H = 2;
    struct Case {
        int orientation;
        const char* why;
        std::pair<size_t, size_t> (*source)(size_t x, size_t y, size_t W, size_t H);
    } cases[] = {
        {0, "Up [1]: as stored", [](size_t x, size_t y, size_t, size_t) { return std::pair{x, y}; }},
        {1, "Down [3]: half turn", [](size_t x, size_t y, size_t W, size_t H) { return std::pair{W - 1 - x, H - 1 - y}; }},
        {2, "Left [8]: stored row 0 is the displayed left column, read upward",
         [](size_t x, size_t y, size_t W, size_t) { return std::pair{W - 1 - y, x}; }},
        {3, "Right [6]: stored row 0 is the displayed right column, read downward",
         [](size_t x, size_t y, size_t, size_t H) { return std::pair{y, H - 1 - x}; }},
        {4, "UpMirrored [2]: left and right swapped", [](size_t x, size_t y, size_t W, size_t) { return std::pair{W - 1 - x, y}; }},
        {5, "DownMirrored [4]: top and bottom swapped", [](size_t x, size_t y, size_t, size_t H) { return std::pair{x, H - 1 - y}; }},
        {6, "LeftMirrored [5]: transposed", [](size_t x, size_t y, size_t, size_t) { return std::pair{y, x}; }},
        {7, "RightMirrored [7]: transposed across the other diagonal",
         [](size_t x, size_t y, size_t W, size_t H) { return std::pair{W - 1 - y, H - 1 - x}; }},
    };
    for (const auto& c : cases) {
        auto up = redrawUpright(stored, c.orientation);
        ASSERT_TRUE(up) << c.why;
        const bool quarter = c.orientation == 2 || c.orientation == 3 || c.orientation == 6 || c.orientation == 7;
        ASSERT_EQ(up->width(), quarter ? H : W) << c.why;
        for (size_t y = 0; y < up->height(); ++y) {
            for (size_t x = 0; x < up->width(); ++x) {
                // Example: Right shows the 3 x 2 bitmap as 2 x 3, and displayed (0, 0) comes from
                // stored (0, H - 1 - 0) = (0, 1).
                auto [u, v] = c.source(x, y, W, H);
                EXPECT_EQ(up->pixelAt(x, y), stored->pixelAt(u, v)) << c.why << " at displayed " << x << "," << y;
            }
        }
    }
}

TEST(CGImage, PixelsAreHandedOnOnlyFromAnImageNobodyElseHolds)
{
    auto held = image(2, 1, {kRed, kBlue});
    const CGImageRef other = held;
    // A second reference exists, so takePixels returns nothing and leaves both the reference and
    // the pixels intact.
    EXPECT_TRUE(CGImage::takePixels(held).empty()) << "another holder still sees the image";
    ASSERT_TRUE(held);
    EXPECT_EQ(words(other), (std::vector<uint32_t>{kRed, kBlue})) << "and it is as it was";

    auto sole = image(2, 1, {kRed, kBlue});
    const std::vector<uint8_t> pixels = CGImage::takePixels(sole);
    // Two pixels at four bytes each give eight bytes, and the only reference is reset to null.
    EXPECT_EQ(pixels.size(), 8u);
    EXPECT_FALSE(sole) << "the image is let go with its pixels";
    CGImageRef none;
    EXPECT_TRUE(CGImage::takePixels(none).empty());
}

} // namespace
