/*
 * Checks the string measuring and drawing calls against font metrics worked out by hand from the
 * Liberation Sans figures below, so each expected rectangle is computed rather than stored. Every
 * test builds its attributes with one helper, which pairs the system font with a paragraph style
 * carrying a line-break mode. The same attributes go to the measuring call and to the drawing
 * calls. The drawing context's reported bounds and the ink left in a rendered image are then
 * compared with what measuring returned. Emoji colour is found by scanning every pixel of a
 * rendered image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

#include "InkFixtures.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

namespace {

// Liberation Sans: 2048 units to the em, ascender 1854, descender 434, line gap 67.
CGFloat em(double units, CGFloat size) { return units * size / 2048.0; }
// A line is ascender plus descender plus line gap, 2355 units; at 17 points that is 2355 × 17 /
// 2048 ≈ 19.55.
CGFloat lineHeight(CGFloat size) { return em(1854 + 434 + 67, size); }

// Long enough to wrap: at 17 points in a 100-wide box the cases below expect four lines, about
// 91.67 wide.
const char* const kFox = "The quick brown fox jumps over the lazy dog";

// Builds fresh attributes on each call: a new mutable paragraph style with the given break mode,
// passed as a shared immutable paragraph style, and the system font at the given size; words wrap
// unless another mode is given.
NSDictionary attributes(CGFloat size, NSLineBreakMode mode = NSLineBreakByWordWrapping)
{
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setLineBreakMode(mode);
    return {{NSFontAttributeName, UIFont::systemFontOfSize(size)}, {NSParagraphStyleAttributeName, std::shared_ptr<NSParagraphStyle>(style)}};
}

TEST(NSStringDrawing, BoundingRectFollowsTheOptionsAndTheLineBreakMode)
{
    // The terms sum to 4667 units, the same width the plain-measure test expects for "Hello"; at
    // 17 points that is about 38.74.
    const CGFloat helloWidth = em(1479 + 1139 + 455 + 455 + 1139, 17);
    // Each case gives a box, options and a break mode with the rectangle expected back; a zero
    // expected width means only "no wider than the box" is checked. Without the line-fragment
    // option only one line is measured and the rectangle sits around its baseline, so y is minus
    // the ascender, about -15.39 at 17 points. With truncation and a height of 40, two lines of
    // about 19.55 (39.1) fit but a third would not, so two remain.
    struct Case {
        const char* why;
        const char* text;
        CGSize size;
        NSStringDrawingOptions options;
        NSLineBreakMode mode;
        CGRect expected;
    } cases[] = {
        {"line fragments: the box's top left", "Hello", CGSizeMake(300, FLT_MAX), NSStringDrawingUsesLineFragmentOrigin,
         NSLineBreakByWordWrapping, CGRectMake(0, 0, helloWidth, lineHeight(17))},
        {"without: one line around its baseline", "Hello\nHello", CGSizeMake(10, 10), 0, NSLineBreakByWordWrapping,
         CGRectMake(0, -em(1854, 17), helloWidth, lineHeight(17))},
        {"wrapping at the width, unlimited height", kFox, CGSizeMake(100, FLT_MAX), NSStringDrawingUsesLineFragmentOrigin,
         NSLineBreakByWordWrapping, CGRectMake(0, 0, em(11044, 17), 4 * lineHeight(17))},
        {"the height limits nothing without truncating the last line", kFox, CGSizeMake(100, 20), NSStringDrawingUsesLineFragmentOrigin,
         NSLineBreakByWordWrapping, CGRectMake(0, 0, em(11044, 17), 4 * lineHeight(17))},
        {"with it, only the lines that fit", kFox, CGSizeMake(100, 40),
         NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine, NSLineBreakByWordWrapping,
         CGRectMake(0, 0, 0, 2 * lineHeight(17))},
        {"a truncating mode keeps each paragraph on one line", kFox, CGSizeMake(100, FLT_MAX), NSStringDrawingUsesLineFragmentOrigin,
         NSLineBreakByTruncatingTail, CGRectMake(0, 0, 0, lineHeight(17))},
        {"so does clipping", "Hello World\nHello", CGSizeMake(50, FLT_MAX), NSStringDrawingUsesLineFragmentOrigin, NSLineBreakByClipping,
         CGRectMake(0, 0, 50, 2 * lineHeight(17))},
    };
    for (const auto& c : cases) {
        // A null context: nothing may shrink and nothing is reported back.
        CGRect rect = NSStringDrawing::boundingRectWithSize_options_attributes_context(c.text, c.size, c.options, attributes(17, c.mode), nullptr);
        EXPECT_NEAR(rect.origin.x, c.expected.origin.x, 0.01) << c.why;
        EXPECT_NEAR(rect.origin.y, c.expected.origin.y, 0.01) << c.why;
        if (c.expected.size.width > 0)
            EXPECT_NEAR(rect.size.width, c.expected.size.width, 0.01) << c.why;
        else
            EXPECT_LE(rect.size.width, c.size.width) << c.why;
        EXPECT_NEAR(rect.size.height, c.expected.size.height, 0.01) << c.why;
    }
}

TEST(NSStringDrawing, AttributedAndPlainTextMeasureAlike)
{
    NSAttributedString attributed(kFox, attributes(12));
    // The attributed string and the plain call get the same attributes, so their rectangles must
    // be exactly equal, not merely close.
    CGRect plain = NSStringDrawing::boundingRectWithSize_options_attributes_context(kFox, CGSizeMake(120, FLT_MAX),
                                                                                    NSStringDrawingUsesLineFragmentOrigin, attributes(12), nullptr);
    EXPECT_EQ(NSStringDrawing::boundingRectWithSize_options_context(attributed, CGSizeMake(120, FLT_MAX), NSStringDrawingUsesLineFragmentOrigin,
                                                                  nullptr),
              plain);
    // Without a font, text is in the system font at 12.
    EXPECT_EQ(NSStringDrawing::boundingRectWithSize_options_attributes_context(kFox, CGSizeMake(120, FLT_MAX),
                                                                               NSStringDrawingUsesLineFragmentOrigin, {}, nullptr),
              plain);
    // Expected 4667 × 17 / 2048 ≈ 38.74 wide and one line, about 19.55, high.
    CGSize hello = NSStringDrawing::sizeWithAttributes("Hello", attributes(17));
    EXPECT_NEAR(hello.width, em(4667, 17), 0.01);
    EXPECT_NEAR(hello.height, lineHeight(17), 0.01);
    EXPECT_EQ(NSStringDrawing::size(NSAttributedString("Hello", attributes(17))), NSStringDrawing::sizeWithAttributes("Hello", attributes(17)));
    // An empty string measures zero in both directions, not one line high.
    EXPECT_EQ(NSStringDrawing::sizeWithAttributes("", attributes(17)), CGSizeZero);
}

TEST(NSStringDrawing, ContextAsksForShrinkingAndReportsTheScale)
{
    auto context = std::make_shared<NSStringDrawingContext>();
    // Text may shrink to half its size; the test expects "Hello World" at 17 points not to fit 60
    // points on one truncated line, so the reported scale must fall between 0.5 and 1.
    context->setMinimumScaleFactor(0.5);
    CGRect rect = NSStringDrawing::boundingRectWithSize_options_attributes_context(
        "Hello World", CGSizeMake(60, 30), NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine,
        attributes(17, NSLineBreakByTruncatingTail), context);
    EXPECT_LT(context->actualScaleFactor(), 1.0);
    EXPECT_GE(context->actualScaleFactor(), 0.5);
    EXPECT_LE(rect.size.width, 60);
    // The context's total bounds are the very rectangle the call returned.
    EXPECT_EQ(context->totalBounds(), rect);
}

TEST(NSStringDrawing, DrawingCoversWhatWasMeasured)
{
    // Three ways of placing the text: a top-left box of unlimited height, a zero-height box whose
    // y is the baseline, and a 45-high box that fits two 15-point lines (2 × 17.25 = 34.5) but not
    // three (51.75).
    struct Case {
        const char* why;
        CGRect rect;
        NSStringDrawingOptions options;
    } cases[] = {
        {"line fragments, wrapped", CGRectMake(10, 8, 120, FLT_MAX), NSStringDrawingUsesLineFragmentOrigin},
        {"baseline origin, one line", CGRectMake(10, 30, 120, 0), 0},
        {"lines limited by the height", CGRectMake(4, 4, 120, 45), NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine},
    };
    for (const auto& c : cases) {
        // A fresh context per case, so its total bounds cover only this drawing.
        auto context = std::make_shared<NSStringDrawingContext>();
        // Renders into a 300 by 120 image at scale 2 through the fixture.
        auto image = fixtures::render(CGSizeMake(300, 120), 2, [&] {
            NSStringDrawing::drawWithRect_options_attributes_context(kFox, c.rect, c.options, attributes(15), context);
        });
        ASSERT_TRUE(image);
        // Measured with the box's size only, so the result is in the box's own coordinates;
        // shifting it by the box's origin puts it where the drawing went.
        CGRect measured = NSStringDrawing::boundingRectWithSize_options_attributes_context(kFox, c.rect.size, c.options, attributes(15), nullptr);
        measured.origin.x += c.rect.origin.x;
        measured.origin.y += c.rect.origin.y;
        EXPECT_EQ(context->totalBounds(), measured) << c.why;
        CGRect ink = fixtures::inkBounds(*image);
        ASSERT_FALSE(CGRectIsNull(ink)) << c.why;
        // Ink must lie inside the measured rectangle within half a point and span over 90% of its
        // width, so a rectangle that is far too wide fails as well.
        EXPECT_TRUE(fixtures::liesWithin(ink, measured, 0.5)) << c.why;
        EXPECT_GT(ink.size.width, measured.size.width * 0.9) << c.why;
    }
    // Nothing to draw into: nothing happens.
    NSStringDrawing::drawInRect_withAttributes("Hello", CGRectMake(0, 0, 100, 20), attributes(12));
}

// A chat message or a name may hold emoji: they are drawn from the colour emoji font, not as
// boxes of their code in the text's colour.
TEST(NSStringDrawing, EmojiAreDrawnInColour)
{
    // Black text, so any strongly coloured pixel must come from the emoji glyphs and not from the
    // text colour.
    NSDictionary black = attributes(20);
    black[NSForegroundColorAttributeName] = UIColor::blackColor();
    // Three texts holding emoji code points, one of them mixed with plain letters.
    for (const char* text : {"\U0001F44D", "\U0001F44D\U0001F3FD", "\U0001F600 ok"}) {
        auto image = fixtures::render(CGSizeMake(120, 40), 2, [&] {
            NSStringDrawing::drawInRect_withAttributes(text, CGRectMake(0, 0, 120, 40), black);
        });
        ASSERT_TRUE(image);
        auto cg = image->CGImage();
        size_t coloured = 0;
        for (size_t y = 0; y < cg->height(); ++y)
            for (size_t x = 0; x < cg->width(); ++x) {
                const uint32_t p = cg->pixelAt(x, y);
                const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                // A pixel counts when its top byte is above 200 and its three lower bytes, read as
                // red, green and blue, differ by more than 60 from largest to smallest; black,
                // grey and white ink differ by almost nothing.
                if ((p >> 24) > 200 && std::max({r, g, b}) - std::min({r, g, b}) > 60)
                    ++coloured;
            }
        // Each text must leave more than 100 such pixels.
        EXPECT_GT(coloured, 100u) << text;
    }
}

} // namespace
