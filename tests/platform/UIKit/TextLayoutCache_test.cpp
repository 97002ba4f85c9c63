// Laid-out text is kept and shared between labels and draws with the same text in the same box.
// The fault to guard against is a stale picture: a label changed after it was drawn must draw
// (and measure) exactly as a label made in its new state from nothing kept.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "InkFixtures.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/TextLayout.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"

namespace {

const CGRect kFrame = CGRectMake(0, 0, 180, 60);
const char* const kText = "Hold your card still in front of the camera";

// Two lines of 15-point text, wrapping, in black on the label's box.
std::shared_ptr<UILabel> baseLabel(const std::shared_ptr<NSMutableParagraphStyle>& style)
{
    auto label = std::make_shared<UILabel>();
    label->initWithFrame(kFrame);
    label->setNumberOfLines(0);
    label->setFont(UIFont::systemFontOfSize(15));
    label->setAttributedText(std::make_shared<NSAttributedString>(
        kText, NSDictionary{{NSFontAttributeName, UIFont::systemFontOfSize(15)},
                                                     {NSParagraphStyleAttributeName, std::shared_ptr<NSParagraphStyle>(style)}}));
    return label;
}

std::optional<NSData> pictureOf(UILabel& label)
{
    return UIImagePNGRepresentation(fixtures::render(kFrame.size, 2, [&] { label.drawRect(label.bounds()); }));
}

} // namespace

TEST(TextLayoutCache, AChangedLabelDrawsAndMeasuresAsAFreshOne)
{
    struct Case {
        const char* why;
        std::function<void(UILabel&, NSMutableParagraphStyle&)> change;
    } cases[] = {
        // Each changes one thing from the label as it was drawn first (the plain text cases
        // show the same text, font and box as the first drawing).
        {"other text", [](UILabel& l, NSMutableParagraphStyle&) { l.setText("Hold your card still"); }},
        {"a larger font", [](UILabel& l, NSMutableParagraphStyle&) { l.setText(kText), l.setFont(UIFont::systemFontOfSize(22)); }},
        {"a bold font of the same size",
         [](UILabel& l, NSMutableParagraphStyle&) { l.setText(kText), l.setFont(UIFont::boldSystemFontOfSize(15)); }},
        {"another colour", [](UILabel& l, NSMutableParagraphStyle&) { l.setTextColor(UIColor::redColor()); }},
        {"a narrower box", [](UILabel& l, NSMutableParagraphStyle&) { l.setFrame(CGRectMake(0, 0, 90, 60)); }},
        {"one line, cut at the tail", [](UILabel& l, NSMutableParagraphStyle&) { l.setText(kText), l.setNumberOfLines(1); }},
        {"centred", [](UILabel& l, NSMutableParagraphStyle&) { l.setText(kText), l.setTextAlignment(NSTextAlignmentCenter); }},
        {"underlined",
         [](UILabel& l, NSMutableParagraphStyle&) {
             l.setAttributedText(std::make_shared<NSAttributedString>(
                 kText, NSDictionary{{NSFontAttributeName, UIFont::systemFontOfSize(15)},
                                      {NSUnderlineStyleAttributeName, long(NSUnderlineStyleSingle)}}));
         }},
        {"its paragraph style changed in place", [](UILabel&, NSMutableParagraphStyle& style) { style.setAlignment(NSTextAlignmentRight); }},
        {"its paragraph style spaced in place", [](UILabel&, NSMutableParagraphStyle& style) { style.setLineSpacing(9); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto style = std::make_shared<NSMutableParagraphStyle>();
        auto label = baseLabel(style);
        auto before = pictureOf(*label);
        const CGSize sizeBefore = label->sizeThatFits(CGSizeMake(kFrame.size.width, 1000));
        c.change(*label, *style);
        auto after = pictureOf(*label);
        const CGSize sizeAfter = label->sizeThatFits(CGSizeMake(label->bounds().size.width, 1000));

        Text::TextLayout::forgetKeptLayouts();
        auto freshStyle = std::make_shared<NSMutableParagraphStyle>();
        auto fresh = baseLabel(freshStyle);
        c.change(*fresh, *freshStyle);
        Text::TextLayout::forgetKeptLayouts();
        auto expected = pictureOf(*fresh);
        const CGSize sizeExpected = fresh->sizeThatFits(CGSizeMake(fresh->bounds().size.width, 1000));

        EXPECT_NE(*after, *before) << "the change shows";
        EXPECT_EQ(*after, *expected) << "as a label made that way draws";
        EXPECT_EQ(sizeAfter, sizeExpected);
        if (std::string(c.why).find("spaced") != std::string::npos) {
            EXPECT_GT(sizeAfter.height, sizeBefore.height);
        }
    }
}

TEST(TextLayoutCache, MeasuresFollowEveryPartOfTheBox)
{
    // One text measured in boxes that differ in one respect each, in turn and again: each
    // measure is that of its own box, whatever was measured before.
    const NSAttributedString text("The quick brown fox jumps over the lazy dog", {{NSFontAttributeName, UIFont::systemFontOfSize(17)}});
    auto options = [](CGFloat width, long lines, Text::Truncation truncation, CGFloat minimumScale) {
        Text::LayoutOptions o;
        o.width = width;
        o.maximumNumberOfLines = lines;
        o.truncation = truncation;
        o.minimumScaleFactor = minimumScale;
        return o;
    };
    const Text::LayoutOptions boxes[] = {
        options(Text::Unbounded, 0, Text::Truncation::None, 1),
        options(120, 0, Text::Truncation::None, 1),
        options(121, 0, Text::Truncation::None, 1),
        options(120, 2, Text::Truncation::None, 1),
        options(120, 2, Text::Truncation::Tail, 1),
        options(120, 1, Text::Truncation::Middle, 1),
        options(120, 1, Text::Truncation::Tail, 0.5),
    };
    struct Measure {
        CGRect used;
        size_t lines;
        CGFloat scale;
        std::string lastLine;
    };
    auto measure = [&](const Text::LayoutOptions& box) {
        Text::TextLayout layout(text, box);
        return Measure{layout.usedRect(), layout.numberOfLines(), layout.scaleFactor(), layout.textOfLine(layout.numberOfLines() - 1)};
    };
    std::vector<Measure> fresh;
    for (const auto& box : boxes) {
        Text::TextLayout::forgetKeptLayouts();
        fresh.push_back(measure(box));
    }
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < std::size(boxes); ++i) {
            SCOPED_TRACE(::testing::Message() << "box " << i << ", round " << round);
            auto m = measure(boxes[i]);
            EXPECT_EQ(m.used, fresh[i].used);
            EXPECT_EQ(m.lines, fresh[i].lines);
            EXPECT_EQ(m.scale, fresh[i].scale);
            EXPECT_EQ(m.lastLine, fresh[i].lastLine);
        }
}
