/*
 * Checks the rules of the bitmap drawing context: which layouts CGBitmapContextCreate accepts, a
 * bottom-left user space with transforms applied before drawing, graphics state saved and restored
 * as a stack, clipping by rectangles and masks, stroking and filling paths, opaque and
 * shared-memory contexts, degenerate input, radial gradients, and the exactness of images drawn
 * under clips or scaled. Each test builds small contexts with the fixtures' context and image
 * helpers, draws, and reads the result back as 32-bit words through pixelAt or words, with rows
 * counted from the top and alpha in the top byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "CoreGraphics/CGContext.h"
#include "PixelFixtures.h"

using namespace fixtures;

namespace {

// Angles for CGContextRotateCTM and CGContextAddArc are in radians.
constexpr double kPi = std::numbers::pi;

TEST(CGBitmapContext, CreateAcceptsOnlyLayoutsItCanBack)
{
    const auto rgb = CGColorSpaceCreateDeviceRGB();
    // Row length 0 asks for width * 4 bytes, 12 for three pixels; 8 is shorter than that, 14 is
    // not a multiple of 4, and 64 is kept as given.
    struct Case {
        const char* why;
        size_t width, height, bitsPerComponent, bytesPerRow;
        CGBitmapInfo info;
        bool made;
        bool opaque;
    } cases[] = {
        {"premultiplied first, automatic row length", 3, 2, 8, 0, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, true, false},
        {"premultiplied last: same memory layout, reported as such", 3, 2, 8, 0, kCGImageAlphaPremultipliedLast, true, false},
        {"skipping alpha gives an opaque context", 3, 2, 8, 0, kCGImageAlphaNoneSkipFirst, true, true},
        {"longer rows are kept", 3, 2, 8, 64, kCGImageAlphaPremultipliedFirst, true, false},
        {"empty width", 0, 2, 8, 0, kCGImageAlphaPremultipliedFirst, false, false},
        {"too large for a surface", 40000, 1, 8, 0, kCGImageAlphaPremultipliedFirst, false, false},
        {"16 bits per component", 3, 2, 16, 0, kCGImageAlphaPremultipliedFirst, false, false},
        {"rows shorter than the pixels", 3, 2, 8, 8, kCGImageAlphaPremultipliedFirst, false, false},
        {"rows not a multiple of 4 bytes", 3, 2, 8, 14, kCGImageAlphaPremultipliedFirst, false, false},
        {"non-premultiplied alpha", 3, 2, 8, 0, kCGImageAlphaFirst, false, false},
        {"no alpha channel at all", 3, 2, 8, 0, kCGImageAlphaNone, false, false},
    };
    for (const auto& c : cases) {
        auto ctx = CGBitmapContextCreate(nullptr, c.width, c.height, c.bitsPerComponent, c.bytesPerRow, rgb, c.info);
        // Whether a context is made must match the case; rejected layouts are skipped for the
        // remaining checks.
        ASSERT_EQ(ctx != nullptr, c.made) << c.why;
        if (!ctx)
            continue;
        EXPECT_EQ(CGBitmapContextGetWidth(ctx), c.width) << c.why;
        EXPECT_EQ(CGBitmapContextGetBytesPerRow(ctx), c.bytesPerRow ? c.bytesPerRow : c.width * 4) << c.why;
        // Every accepted layout reports itself as premultiplied-first with host byte order, or
        // skip-first when opaque, whatever alpha placement was asked for.
        EXPECT_EQ(CGBitmapContextGetBitmapInfo(ctx),
                  (c.opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Host)
            << c.why;
        auto img = CGBitmapContextCreateImage(ctx);
        EXPECT_EQ(img->hasAlpha(), !c.opaque) << c.why;
        // New memory reads as transparent, or as opaque black in an opaque context.
        EXPECT_EQ(img->pixelAt(0, 0), c.opaque ? kBlack : kClear) << c.why << ": fresh memory";
    }
}

TEST(CGBitmapContext, OriginIsBottomLeftAndImagesDrawUpright)
{
    auto ctx = context(4, 4);
    CGContextSetFillColorWithColor(ctx, CGColorCreateSRGB(1, 0, 0, 1));
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
    auto img = CGBitmapContextCreateImage(ctx);
    // Pixel rows count from the top, so the bottom-left user pixel of a 4-high context is row 3.
    EXPECT_EQ(img->pixelAt(0, 3), kRed) << "user (0,0) is the bottom-left pixel";
    EXPECT_EQ(img->pixelAt(0, 0), kClear);

    // A 2x2 image: red top-left, green top-right, blue bottom-left, white bottom-right.
    auto quad = image(2, 2, {kRed, kGreen, kBlue, kWhite});
    auto ctx2 = context(2, 2);
    CGContextDrawImage(ctx2, CGRectMake(0, 0, 2, 2), quad);
    // Drawn into the whole context, the image must come back unchanged, not flipped.
    EXPECT_EQ(words(ctx2), words(quad)) << "an image drawn into the whole context comes back pixel for pixel";

    auto ctx4 = context(4, 4);
    // User x 2 to 4 and y 0 to 2 is the bottom-right quarter, so the image's top-left red pixel
    // lands at pixel (2, 2).
    CGContextDrawImage(ctx4, CGRectMake(2, 0, 2, 2), quad);
    auto out = CGBitmapContextCreateImage(ctx4);
    EXPECT_EQ(out->pixelAt(2, 2), kRed) << "drawn into the bottom-right quarter, upright";
    EXPECT_EQ(out->pixelAt(3, 3), kWhite);
    EXPECT_EQ(out->pixelAt(0, 0), kClear);
}

TEST(CGBitmapContext, TransformsApplyInUserSpaceFirst)
{
    struct Case {
        const char* why;
        void (*setUp)(const CGContextRef&);
        size_t x, y; // the one pixel (top-left origin) that the unit square at user (0,0) lands on
    } cases[] = {
        {"translate", [](const CGContextRef& c) { CGContextTranslateCTM(c, 2, 1); }, 2, 2},
        {"flip to a top-left origin",
         [](const CGContextRef& c) {
             CGContextTranslateCTM(c, 0, 4);
             CGContextScaleCTM(c, 1, -1);
         },
         0, 0},
        {"rotate a quarter turn about (4,0): x runs up the right edge",
         [](const CGContextRef& c) {
             CGContextTranslateCTM(c, 4, 0);
             CGContextRotateCTM(c, kPi / 2);
         },
         3, 3},
        {"concat a translation", [](const CGContextRef& c) { CGContextConcatCTM(c, CGAffineTransformMakeTranslation(1, 3)); }, 1, 0},
    };
    // Each case fills the unit square after its transform; turned a quarter about (4, 0), a point
    // (x, y) goes to (4 - y, x), so the square covers user x 3 to 4 and y 0 to 1, the bottom-right
    // pixel (3, 3).
    for (const auto& c : cases) {
        auto ctx = context(4, 4);
        c.setUp(ctx);
        CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
        auto img = CGBitmapContextCreateImage(ctx);
        for (size_t y = 0; y < 4; ++y)
            for (size_t x = 0; x < 4; ++x)
                EXPECT_EQ(img->pixelAt(x, y), (x == c.x && y == c.y) ? kBlack : kClear) << c.why << " at " << x << "," << y;
    }

    auto ctx = context(10, 20);
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(ctx)));
    CGContextTranslateCTM(ctx, 0, 20);
    CGContextScaleCTM(ctx, 2, -2);
    // Translating then scaling gives this matrix: the scale acts on user coordinates first, then
    // the translation by 20 lifts them.
    EXPECT_EQ(CGContextGetCTM(ctx), CGAffineTransformMake(2, 0, 0, -2, 0, 20));
}

TEST(CGBitmapContext, SaveRestoreKeepsTransformColourAndClip)
{
    auto ctx = context(4, 1);
    CGContextSaveGState(ctx);
    CGContextTranslateCTM(ctx, 2, 0);
    CGContextSetRGBFillColor(ctx, 0, 0, 1, 1);
    // The clip is given after the translation, so user (0, 0, 1, 1) clips to pixel 2.
    CGContextClipToRect(ctx, CGRectMake(0, 0, 1, 1));
    // The four-pixel fill shows only in pixel 2, blue.
    CGContextFillRect(ctx, CGRectMake(0, 0, 4, 1));
    CGContextRestoreGState(ctx);
    CGContextRestoreGState(ctx); // unbalanced: ignored
    // After the restore the colour is black, there is no translation and no clip, so only pixel 0
    // is filled.
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(words(ctx), (std::vector<uint32_t>{kBlack, kClear, kBlue, kClear}));
}

TEST(CGBitmapContext, ClipToMaskUsesAlphaOrBrightness)
{
    struct Case {
        const char* why;
        CGImageRef mask;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"alpha of a mask with alpha", image(4, 1, {kWhite, kWhite, kClear, kClear}), {kRed, kRed, kClear, kClear}},
        {"brightness of an opaque mask", image(4, 1, {kBlack, kBlack, kWhite, kWhite}, false), {kClear, kClear, kRed, kRed}},
        {"half coverage halves the paint", image(1, 1, {0x80808080}), {0x80800000, 0x80800000, 0x80800000, 0x80800000}},
    };
    for (const auto& c : cases) {
        auto ctx = context(4, 1);
        CGContextClipToMask(ctx, CGRectMake(0, 0, 4, 1), c.mask);
        CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
        CGContextFillRect(ctx, CGRectMake(0, 0, 4, 1));
        EXPECT_EQ(words(ctx), c.expected) << c.why;
    }

    auto ctx = context(4, 1);
    CGContextSaveGState(ctx);
    // The second mask is intersected with the first: user 0 to 2 and 1 to 3 leave only pixel 1
    // open.
    CGContextClipToMask(ctx, CGRectMake(0, 0, 2, 1), image(1, 1, {kWhite}));
    CGContextClipToMask(ctx, CGRectMake(1, 0, 2, 1), image(1, 1, {kWhite}));
    // The green image is clipped by the masks like any fill.
    CGContextDrawImage(ctx, CGRectMake(0, 0, 4, 1), image(1, 1, {kGreen}));
    CGContextRestoreGState(ctx);
    CGContextSetRGBFillColor(ctx, 0, 0, 1, 1);
    CGContextFillRect(ctx, CGRectMake(3, 0, 1, 1));
    EXPECT_EQ(words(ctx), (std::vector<uint32_t>{kClear, kGreen, kClear, kBlue}))
        << "two masks intersect, images are masked too, and restoring ends the mask";
}

TEST(CGBitmapContext, StrokesAndFillsPaths)
{
    auto ctx = context(5, 5);
    CGContextSetStrokeColorWithColor(ctx, CGColorCreateSRGB(1, 1, 1, 1));
    CGContextSetLineWidth(ctx, 1);
    CGContextSetLineCap(ctx, kCGLineCapButt);
    // A one-wide line along y = 2.5 with butt caps covers user y 2 to 3 exactly, which is pixel
    // row 5 - 3 = 2, with nothing half-covered.
    CGContextMoveToPoint(ctx, 0, 2.5);
    CGContextAddLineToPoint(ctx, 5, 2.5);
    CGContextStrokePath(ctx);
    auto img = CGBitmapContextCreateImage(ctx);
    for (size_t x = 0; x < 5; ++x) {
        EXPECT_EQ(img->pixelAt(x, 2), kWhite);
        EXPECT_EQ(img->pixelAt(x, 1), kClear);
    }
    CGContextStrokePath(ctx); // the path was consumed: nothing more is drawn
    EXPECT_EQ(words(ctx), words(img));

    auto filled = context(4, 4);
    // The triangle's corners are user (0, 0), (4, 0) and (4, 4); pixel (3, 3) is user x 3 to 4, y
    // 0 to 1, inside, while pixel (0, 0) is user y 3 to 4 at the left, above the diagonal.
    CGContextMoveToPoint(filled, 0, 0);
    CGContextAddLineToPoint(filled, 4, 0);
    CGContextAddLineToPoint(filled, 4, 4);
    CGContextClosePath(filled);
    CGContextFillPath(filled);
    auto tri = CGBitmapContextCreateImage(filled);
    EXPECT_EQ(tri->pixelAt(3, 3), kBlack) << "bottom-right corner lies inside the triangle";
    EXPECT_EQ(tri->pixelAt(0, 0), kClear) << "top-left corner lies outside";

    auto round = context(20, 20);
    // Radius 8 about (10, 10) covers the centre pixel, while pixel (1, 1), near the top-left
    // corner, is about 12 from the centre.
    CGContextAddArc(round, 10, 10, 8, 0, 2 * kPi, 0);
    CGContextFillPath(round);
    auto disc = CGBitmapContextCreateImage(round);
    EXPECT_EQ(disc->pixelAt(10, 10), kBlack);
    EXPECT_EQ(disc->pixelAt(1, 1), kClear);
}

TEST(CGBitmapContext, OpaqueContextsCompositeOverBlack)
{
    auto ctx = context(2, 1, true);
    CGContextSetRGBFillColor(ctx, 1, 1, 1, 0.5);
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
    CGContextDrawImage(ctx, CGRectMake(1, 0, 1, 1), image(1, 1, {kClear}));
    auto img = CGBitmapContextCreateImage(ctx);
    EXPECT_FALSE(img->hasAlpha());
    // Half white over the black of an opaque context gives 0x80 in each channel with alpha kept
    // full.
    EXPECT_EQ(img->pixelAt(0, 0), 0xFF808080u) << "half white over black";
    EXPECT_EQ(img->pixelAt(1, 0), kBlack) << "transparent areas stay black";
}

TEST(CGBitmapContext, MemoryIsSharedButImagesAreCopies)
{
    std::vector<uint32_t> memory(2, 0);
    // Eight bytes per row hold the two 32-bit pixels of the caller's own memory.
    auto ctx = CGBitmapContextCreate(memory.data(), 2, 1, 8, 8, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    ASSERT_TRUE(ctx);
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
    auto before = CGBitmapContextCreateImage(ctx);
    EXPECT_EQ(memory[0], kBlack) << "drawing lands in the caller's memory";

    // A write straight into the context's memory is what the next fill blends with.
    static_cast<uint32_t*>(CGBitmapContextGetData(ctx))[1] = kGreen;
    CGContextSetRGBFillColor(ctx, 1, 1, 1, 0.5);
    // Half white over full green: green stays 255, red and blue rise to about 0x80, alpha stays
    // full.
    CGContextFillRect(ctx, CGRectMake(1, 0, 1, 1)); // blends with what was written
    uint32_t blended = words(ctx)[1];
    EXPECT_EQ(blended >> 24, 0xFFu);
    EXPECT_EQ((blended >> 8) & 0xFF, 0xFFu) << "green under half white stays full green";
    EXPECT_NEAR(double((blended >> 16) & 0xFF), 0x80, 1);
    // The image taken before these changes keeps its own pixels.
    EXPECT_EQ(words(before), (std::vector<uint32_t>{kBlack, kClear})) << "an image made earlier does not change";
}

TEST(CGBitmapContext, DegenerateInputDrawsNothingAndRecovers)
{
    auto ctx = context(2, 2);
    CGContextSaveGState(ctx);
    // A zero scale collapses every later shape to nothing, and the restore brings back the usable
    // transform.
    CGContextScaleCTM(ctx, 0, 0);
    CGContextFillRect(ctx, CGRectMake(0, 0, 2, 2));
    CGContextMoveToPoint(ctx, 0, 0);
    CGContextAddLineToPoint(ctx, 2, 2);
    CGContextStrokePath(ctx);
    CGContextRestoreGState(ctx);
    EXPECT_EQ(words(ctx), std::vector<uint32_t>(4, kClear));

    // A NaN rectangle and an infinitely wide image draw nothing and must leave the context
    // working.
    CGContextFillRect(ctx, CGRectMake(NAN, 0, 1, 1));
    CGContextDrawImage(ctx, CGRectMake(0, 0, INFINITY, 1), image(1, 1, {kRed}));
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
    // Pixel (0, 1) is the bottom-left pixel of the 2-high context.
    EXPECT_EQ(CGBitmapContextCreateImage(ctx)->pixelAt(0, 1), kBlack) << "the context still draws after all that";

    CGContextRef none;
    CGContextFillRect(none, CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(CGBitmapContextCreateImage(none), nullptr);
}

TEST(CGBitmapContext, RadialGradientStopsAtItsEndCircle)
{
    auto ctx = context(20, 20);
    auto gradient = CGGradientCreateWithColors(CGColorSpaceCreateDeviceRGB(),
                                               {CGColorCreateSRGB(1, 1, 1, 1), CGColorCreateSRGB(0, 0, 0, 1)});
    ASSERT_TRUE(gradient);
    // Both circles are centred on user (0, 20), the top-left corner of this 20-high context,
    // growing from radius 0 to 10.
    CGContextDrawRadialGradient(ctx, gradient, {0, 20}, 0, {0, 20}, 10, 0);
    auto img = CGBitmapContextCreateImage(ctx);
    // Pixel centres at (x + 0.5, y + 0.5) from the top-left corner, where the gradient starts.
    for (size_t x : {0, 4, 8}) {
        uint32_t p = img->pixelAt(x, 0);
        double distance = std::hypot(x + 0.5, 0.5);
        EXPECT_EQ(p >> 24, 0xFFu) << x;
        // At x = 8 the distance is hypot(8.5, 0.5) ≈ 8.515, so the expected blue is 255 * 0.1485 ≈
        // 37.9, give or take 3.
        EXPECT_NEAR(double(p & 0xFF), 255 * (1 - distance / 10), 3) << "white fading to black along the radius, at " << x;
    }
    // Pixel (15, 15) has its centre about 21.9 from the corner, beyond radius 10.
    EXPECT_EQ(img->pixelAt(15, 15), kClear) << "beyond the end circle nothing is drawn";

    // Neither an empty colour list nor two locations for a single colour give a gradient.
    EXPECT_EQ(CGGradientCreateWithColors(nullptr, {}), nullptr);
    EXPECT_EQ(CGGradientCreateWithColors(nullptr, {CGColorCreateSRGB(0, 0, 0, 1)}, {0, 1}), nullptr);
}


// A window draws a part of its picture again under a clip and keeps the rest: an image drawn
// there, or a fill through an image as a mask, must come out as it did in the whole picture,
// pixel for pixel, however it is scaled, placed or turned.
TEST(CGBitmapContext, AnImageDrawnUnderAClipIsThatPartOfItDrawnWhole)
{
    // Detail in every pixel, some of it translucent, so that any difference in sampling or
    // blending shows.
    std::vector<uint32_t> detail;
    for (uint32_t y = 0; y < 61; ++y)
        for (uint32_t x = 0; x < 97; ++x) {
            // Alpha runs from 140 to 255, and each colour is scaled by it, so every pixel stays a
            // valid premultiplied value that is translucent in most places.
            const uint32_t a = 140 + (x * 7 + y * 3) % 116;
            auto premultiplied = [a](uint32_t v) { return v * a / 255; };
            detail.push_back(a << 24 | premultiplied((x * 37 + y * 11) % 256) << 16 | premultiplied((x * y * 5) % 256) << 8 |
                             premultiplied((x * 3 + y * 29) % 256));
        }
    const auto picture = image(97, 61, detail);
    // Five-point squares of changing colour under the drawing, so any blending difference shows
    // against a varied background.
    auto background = [](const CGContextRef& c) {
        for (int y = 0; y < 80; y += 5)
            for (int x = 0; x < 120; x += 5) {
                CGContextSetRGBFillColor(c, double(x) / 120, double(y) / 80, double((x + y) % 3) / 2, 1);
                CGContextFillRect(c, CGRectMake(x, y, 5, 5));
            }
    };
    struct Case {
        const char* why;
        void (*place)(const CGContextRef&);
        CGRect rect;
        enum { Drawn, AlphaMask, BrightnessMask } use = Drawn;
    } cases[] = {
        {"drawn smaller, off whole pixels", [](const CGContextRef&) {}, CGRectMake(3.3, 2.7, 60.3, 37.9)},
        {"drawn larger, off whole pixels", [](const CGContextRef&) {}, CGRectMake(-20.4, -9.6, 160.5, 101.25)},
        {"at two pixels a point, y down, as a window draws", [](const CGContextRef& c) {
             CGContextTranslateCTM(c, 0, 80);
             CGContextScaleCTM(c, 2, -2);
         }, CGRectMake(15.25, 10.75, 30.5, 22.2)},
        {"turned a quarter", [](const CGContextRef& c) {
             CGContextTranslateCTM(c, 90.5, 5.25);
             CGContextRotateCTM(c, kPi / 2);
         }, CGRectMake(0, 0, 70.2, 44.4)},
        {"translucent", [](const CGContextRef& c) { CGContextSetAlpha(c, 0.6); }, CGRectMake(7.5, 4.2, 88.1, 55.3)},
        {"a mask by its alpha, drawn larger", [](const CGContextRef&) {}, CGRectMake(-20.4, -9.6, 160.5, 101.25), Case::AlphaMask},
        {"a mask by its brightness, drawn smaller", [](const CGContextRef&) {}, CGRectMake(3.3, 2.7, 60.3, 37.9), Case::BrightnessMask},
    };
    // The same detail marked opaque, for the brightness-mask case, where alpha is not read.
    const auto opaquePicture = image(97, 61, detail, false);
    auto draw = [&](const Case& c, const CGContextRef& into) {
        if (c.use == Case::Drawn) {
            CGContextDrawImage(into, c.rect, picture);
            return;
        }
        CGContextClipToMask(into, c.rect, c.use == Case::AlphaMask ? picture : opaquePicture);
        CGContextSetRGBFillColor(into, 0.2, 0.4, 0.9, 0.8);
        CGContextFillRect(into, CGRectMake(0, 0, 120, 80));
    };
    // A block, a full-width strip, a three-wide column and a single pixel, so clips at the
    // picture's edges and at its finest size are covered.
    const CGRect clips[] = {
        CGRectMake(30, 20, 20, 14), CGRectMake(0, 31, 120, 9), CGRectMake(61, 0, 3, 80), CGRectMake(2, 2, 1, 1),
    };
    for (const auto& c : cases) {
        auto whole = context(120, 80);
        background(whole);
        c.place(whole);
        draw(c, whole);
        const auto expected = CGBitmapContextCreateImage(whole);
        for (const CGRect& clip : clips) {
            // Drawn again under the clip, and drawn into a bitmap of that part alone, as a layer
            // composed on a picture of its own is.
            for (const bool alone : {false, true}) {
                // The alone bitmap is the clip's size and is shifted so the clip's origin lands at
                // its own origin.
                auto part = alone ? context(size_t(clip.size.width), size_t(clip.size.height)) : context(120, 80);
                if (alone)
                    CGContextTranslateCTM(part, -clip.origin.x, -clip.origin.y);
                background(part);
                CGContextClipToRect(part, clip);
                c.place(part);
                draw(c, part);
                const auto got = CGBitmapContextCreateImage(part);
                int differ = 0;
                // The clip is in user space from the bottom left; pixels count rows from the top.
                const size_t top = size_t(80 - CGRectGetMaxY(clip)), left = size_t(clip.origin.x);
                for (size_t y = 0; y < size_t(clip.size.height); ++y)
                    for (size_t x = 0; x < size_t(clip.size.width); ++x)
                        differ += got->pixelAt(alone ? x : left + x, alone ? y : top + y) != expected->pixelAt(left + x, top + y);
                EXPECT_EQ(differ, 0) << c.why << (alone ? ", alone" : ", under") << " the clip " << clip.origin.x << "," << clip.origin.y
                                     << " " << clip.size.width << "x" << clip.size.height;
            }
        }
    }
}

TEST(CGBitmapContext, AScaledImageAlwaysShowsItsOwnPixels)
{
    // Images drawn scaled are kept as drawn; what is drawn must still be the image given, when
    // an image goes and another takes its place in memory, and when many have been drawn since.
    auto centre = [](uint32_t colour, const CGRect& rect) {
        // Each call draws into a fresh context, so only the image given this time can colour the
        // centre.
        auto c = context(64, 64);
        // Its own allocation, apart from the count of references, so that a next image may
        // take its memory as soon as it goes.
        std::vector<uint8_t> bytes(400);
        for (size_t i = 0; i < 100; ++i)
            std::memcpy(&bytes[i * 4], &colour, 4);
        // The bytes are moved into the image, and the image goes out of scope after this call,
        // freeing its memory for the next call's image.
        CGContextDrawImage(c, rect, CGImageRef(new CGImage(10, 10, 40, true, std::move(bytes))));
        return CGBitmapContextCreateImage(c)->pixelAt(32, 32);
    };
    const CGRect rect = CGRectMake(2.5, 2.5, 59, 59);
    // Each colour differs from the one before, so a picture kept from the previous image of the
    // same size would show the wrong colour.
    for (uint32_t colour : {kRed, kGreen, kBlue, kWhite, kRed})
        EXPECT_EQ(centre(colour, rect), colour) << "a new image of the same size, drawn in the same place";

    std::vector<CGImageRef> large;
    for (uint32_t i = 0; i < 12; ++i) {
        // Twelve large images, each of its own colour, all kept alive in the vector while more are
        // drawn.
        large.push_back(image(100, 100, std::vector<uint32_t>(10000, 0xFF000000 | i * 0x151515)));
        auto c = context(1600, 1600);
        CGContextDrawImage(c, CGRectMake(0.5, 0.5, 1599, 1599), large.back());
        EXPECT_EQ(CGBitmapContextCreateImage(c)->pixelAt(800, 800), 0xFF000000 | i * 0x151515) << "large image " << i;
    }
    auto c = context(1600, 1600);
    // The first image, still alive, is drawn again after eleven others have been drawn scaled
    // since.
    CGContextDrawImage(c, CGRectMake(0.5, 0.5, 1599, 1599), large.front());
    EXPECT_EQ(CGBitmapContextCreateImage(c)->pixelAt(800, 800), 0xFF000000u) << "the first again, after more than is kept";
}

} // namespace
