/*
 * Tests two decorative views: a blurred panel and an error view. Each test builds a small view
 * tree, lays it out, and then checks subview structure and frames or the pixels of a snapshot of
 * the root. The first two tests read colour channels at chosen points, so their expectations
 * depend on the frames set here and on the background the root draws. The error view test also
 * sends a tap through the automation driver and counts how often the button's handler runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../../../../platform/UIKit/Snapshot.h"
#include "Private/Extensions/UIColor+KVNExtensions.h"
#include "Private/UIElements/KVNBlurredView.h"
#include "Private/UIElements/KVNErrorView.h"
#include "Private/UIElements/KVNLabel.h"
#include "ThemedUIKitTest.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/CALayer.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/UIBlurEffect.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIVibrancyEffect.h"

using fixtures::makeView;
using fixtures::pixel;
using fixtures::snapshot;
using fixtures::Stripes;

namespace {

using DecorativeViewsTest = ThemedUIKitTest;

// The root is 160 by 100 and the blurred view covers x 20 to 139 and y 20 to 79, so every sampled
// point below is either inside or outside that rectangle.
TEST_F(DecorativeViewsTest, BlurredViewDrawsItsContentSharpOverABlurredBackground)
{
    auto root = std::make_shared<Stripes>();
    root->initWithFrame(CGRectMake(0, 0, 160, 100));
    auto blurred = std::make_shared<KVNBlurredView>();
    blurred->initWithFrame(CGRectMake(20, 20, 120, 60));
    root->addSubview(blurred);
    ASSERT_TRUE(blurred->contentView());
    ASSERT_TRUE(blurred->vibrancyEffectView());
    // The vibrancy view must be a direct child of the content view, not a sibling of it.
    EXPECT_EQ(blurred->contentView(), blurred->vibrancyEffectView()->superview());
    EXPECT_FALSE(blurred->layer()->allowsGroupOpacity());
    // The front subview is the lowest in drawing order, so casting it to a visual effect view with
    // a blur effect checks that the blur lies under everything else; a failed cast gives null and
    // the ASSERT stops the test.
    auto blur =
        std::dynamic_pointer_cast<UIBlurEffect>(std::dynamic_pointer_cast<UIVisualEffectView>(blurred->subviews().front())->effect());
    ASSERT_TRUE(blur) << "the blur is the lowest subview";
    EXPECT_EQ(blur->style(), UIBlurEffectStyleExtraLight);

    // The red square is placed in content view coordinates, so it lands at x 70 to 89 and y 40 to
    // 59 in the root, and root point (80, 50) falls inside it.
    blurred->contentView()->addSubview(makeView(CGRectMake(50, 20, 20, 20), UIColor::redColor()));
    root->layoutIfNeeded();
    EXPECT_EQ(blurred->vibrancyEffectView()->frame(), blurred->bounds());

    auto picture = snapshot(root);
    auto content = pixel(*picture, 80, 50);
    EXPECT_EQ(content.r, 255);
    EXPECT_EQ(content.g, 0) << "content is drawn over the blur, not blurred with it";
    // Points x 24 to 27 at y 30 are inside the view and over the stripes; each must be light (red
    // above 160) and within 6 of x 24, so the stripes have been smoothed into an even wash instead
    // of alternating.
    for (size_t x : {24, 25, 26, 27}) {
        auto p = pixel(*picture, x, 30);
        EXPECT_GT(p.r, 160) << "the stripes under the view blur into a light wash, at x " << x;
        EXPECT_NEAR(p.r, pixel(*picture, 24, 30).r, 6);
    }
    // Points x 10 and 12 lie left of the view, and these expectations require them to keep two
    // different stripe colours.
    EXPECT_EQ(pixel(*picture, 12, 30).r, 0) << "outside the view the stripes stay sharp";
    EXPECT_EQ(pixel(*picture, 10, 30).r, 255);
}

// The root is a near-black view (white 0.13), and the blurred panel is sampled at its centre.
TEST_F(DecorativeViewsTest, TheThemesTextReadsOnABlurredPanelOverADarkPicture)
{
    // The call's video is often dark; the info panel's grey text must still stand out on it.
    auto root = makeView(CGRectMake(0, 0, 160, 100), UIColor::colorWithWhite_alpha(0.13, 1));
    auto blurred = std::make_shared<KVNBlurredView>();
    blurred->initWithFrame(CGRectMake(20, 20, 120, 60));
    root->addSubview(blurred);
    root->layoutIfNeeded();
    auto under = pixel(*snapshot(root), 80, 50);
    // The pixel must be fully opaque so that its r, g and b values are the final colour the eye
    // sees, which the luminance formula assumes.
    ASSERT_EQ(under.a, 255);
    // WCAG's contrast ratio against the theme's text colour, #4A4A4A.
    auto luminance = [](double channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double panel = 0.2126 * luminance(under.r) + 0.7152 * luminance(under.g) + 0.0722 * luminance(under.b);
    // Worked through: 0x4A is 74, giving c ≈ 0.290 and a linear value of ≈ 0.068.
    const double text = luminance(0x4A);
    // A ratio of at least 4.5 needs a panel luminance of at least about 4.5 × 0.118 − 0.05 ≈ 0.48,
    // which for a neutral grey means a channel value of about 184 or higher.
    EXPECT_GE((panel + 0.05) / (text + 0.05), 4.5) << "the panel comes out as grey " << under.r;
}

// The error view is pinned left, right and 100 below the top, with no height constraint, so its
// height must come from its label and button.
TEST_F(DecorativeViewsTest, ErrorViewStacksItsMessageAndButtonAndSizesToThem)
{
    auto screen = showBlankScreen();
    auto error = std::make_shared<KVNErrorView>();
    error->initWithFrame(CGRectZero);
    screen.view->addSubview(error);
    Layout::ConstraintMaker::make(error, [&](Layout::ConstraintMaker& make) {
        make.left().right().equalTo(screen.view);
        make.top().equalTo(screen.view).offset(100);
    });
    error->textLabel()->setText("The page could not be loaded. Check your connection and try again in a moment.");
    error->actionButton()->setTitle_forState("Try again", UIControlStateNormal);
    int taps = 0;
    error->actionButton()->addTarget_action_forControlEvents(
        nullptr, [&](const std::shared_ptr<UIControl>&) { ++taps; }, UIControlEventTouchUpInside);
    screen.window->layoutIfNeeded();

    auto label = error->textLabel()->frame();
    auto button = error->actionButton()->frame();
    // A 20-point inset on both sides with a width of 280 fits a 320-point-wide screen.
    EXPECT_DOUBLE_EQ(label.origin.x, 20);
    EXPECT_DOUBLE_EQ(label.size.width, 280);
    EXPECT_DOUBLE_EQ(label.origin.y, 20);
    // A height above twice the font size (24 at 12 points) shows that the long message wraps onto
    // several lines.
    EXPECT_GT(label.size.height, 2 * error->textLabel()->font()->pointSize()) << "the message wraps";
    EXPECT_DOUBLE_EQ(CGRectGetMidX(button), CGRectGetMidX(label));
    EXPECT_GE(button.origin.x, label.origin.x);
    // The button sits 20 below the label, and the view ends 20 below the button.
    EXPECT_DOUBLE_EQ(button.origin.y, CGRectGetMaxY(label) + 20);
    EXPECT_GT(button.size.height, 0);
    EXPECT_DOUBLE_EQ(error->frame().size.height, CGRectGetMaxY(button) + 20);
    EXPECT_EQ(error->textLabel()->textAlignment(), NSTextAlignmentCenter);
    EXPECT_DOUBLE_EQ(error->textLabel()->font()->pointSize(), 12);
    auto tint = error->actionButton()->tintColor();
    // The tint is compared by value against the library's hex colour, and a null tint fails the
    // check without being dereferenced.
    EXPECT_TRUE(tint && *tint == *KVNExtensions::colorWithRGBHex(0xF95602));

    // The tap goes through the control's touch-up-inside path, so the counting handler must run
    // exactly once.
    ASSERT_TRUE(Automation::Driver::tap(error->actionButton()));
    EXPECT_EQ(taps, 1);
}

} // namespace
