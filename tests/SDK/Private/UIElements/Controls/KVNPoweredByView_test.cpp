/*
 * Checks the powered-by view at 200 by 80: where its caption and image sit after layout, and that
 * a dark backdrop lies behind both as the first subview.
 */
#include <gtest/gtest.h>

#include "Private/UIElements/KVNPoweredByView.h"
#include "UIKit/UIColor.h"
#include "support/LayoutProbe.h"
#include "../../../../platform/UIKit/UIKitTestFixture.h"

namespace {

class PoweredByViewTest : public UIKitTest {};

TEST_F(PoweredByViewTest, CaptionSitsAboveTheWatermarkWithinTheMargins)
{
    auto view = std::make_shared<KVNPoweredByView>();
    view->initWithFrame(CGRectMake(0, 0, 200, 80));
    view->layoutIfNeeded();
    EXPECT_EQ(view->label()->text(), "powered by");
    // A 15-point margin on each side with a 170-point width adds up to the view's 200-point width.
    EXPECT_DOUBLE_EQ(view->label()->frame().origin.x, 15.0);
    EXPECT_DOUBLE_EQ(view->label()->frame().size.width, 170.0);
    EXPECT_DOUBLE_EQ(view->label()->frame().origin.y, 0.0);
    EXPECT_DOUBLE_EQ(view->imageView()->frame().origin.x, 15.0);
    // The image starts 10 below the caption and ends at 70, leaving 10 points below it in the
    // 80-point view.
    EXPECT_DOUBLE_EQ(view->imageView()->frame().origin.y, CGRectGetMaxY(view->label()->frame()) + 10);
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(view->imageView()->frame()), 70.0);
}

TEST_F(PoweredByViewTest, CaptionAndWatermarkSitOnADarkBackdropOfTheirOwn)
{
    // The caption is white: on the white waiting screens it would vanish without one.
    auto view = std::make_shared<KVNPoweredByView>();
    view->initWithFrame(CGRectMake(0, 0, 200, 80));
    view->layoutIfNeeded();
    auto backdrop = view->backdrop();
    ASSERT_TRUE(backdrop);
    ASSERT_FALSE(view->subviews().empty());
    // The first subview is drawn lowest, so the backdrop is behind the caption and image.
    EXPECT_EQ(view->subviews().front(), backdrop) << "behind the caption and the watermark";
    for (const auto& inside : {std::static_pointer_cast<UIView>(view->label()), std::static_pointer_cast<UIView>(view->imageView())})
        EXPECT_TRUE(kvn::test::liesInside(inside->frame(), backdrop->frame()));
    // Starting at white 1 and alpha 0 means that if the getter fills nothing, both checks below
    // fail.
    CGFloat white = 1, alpha = 0;
    ASSERT_TRUE(backdrop->backgroundColor());
    backdrop->backgroundColor()->getWhite_alpha(&white, &alpha);
    // White text over it, with white behind it, still differs by a good part of the range.
    EXPECT_LE(white, 0.2);
    EXPECT_GE(alpha, 0.4);
}

} // namespace
