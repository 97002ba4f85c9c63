/*
 * Tests a slide control that reports finger drags to a delegate, and a full-screen activity
 * overlay. A recording delegate keeps every distance it receives, in order. The tests drive a
 * simulated finger through the window and check sums and sequences: moved steps plus the end value
 * add up to the drag, a cancel sends back the negative of what was moved, and a delegate attached
 * mid-drag hears only later steps. The control spans y 200 to 240, so finger points between those
 * heights land on it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "UIKit/Automation/Finger.h"
#include "Private/UIElements/KVNActivityIndicatorView.h"
#include "Private/UIElements/KVNPageSlideControl.h"
#include "../../../../platform/UIKit/UIKitTestFixture.h"

namespace {

// Values are stored in order so tests can compare exact sequences as well as sums.
class RecordingSliderDelegate : public KVNPageSliderControlDelegate {
public:
    void onSliderMoved(CGFloat distance) override { moved.push_back(distance); }
    void onSliderMoveEnded(CGFloat distance) override { ended.push_back(distance); }
    std::vector<CGFloat> moved;
    std::vector<CGFloat> ended;
};

class SlideControlTest : public UIKitTest {
protected:
    // A slide control across the screen, 200 to 240 points down, where a finger reaches it.
    static std::shared_ptr<KVNPageSlideControl> placeControl(const ShownScreen& screen)
    {
        auto control = std::make_shared<KVNPageSlideControl>();
        control->initWithFrame(CGRectMake(0, 200, 320, 40));
        screen.view->addSubview(control);
        return control;
    }

    // A listened-to control with a finger on it, dragged 30 points up in two steps and still down.
    struct Drag {
        std::shared_ptr<KVNPageSlideControl> control;
        std::shared_ptr<RecordingSliderDelegate> delegate;
        std::unique_ptr<Automation::Finger> finger;
    };
    Drag dragUpThirtyPoints()
    {
        auto screen = showBlankScreen();
        // Drag owns the finger, so the finger stays down after the helper returns, and the caller
        // decides between up and cancel.
        Drag drag { placeControl(screen), std::make_shared<RecordingSliderDelegate>(), std::make_unique<Automation::Finger>(screen.window) };
        // The delegate is set before the finger goes down, so it hears the whole drag.
        drag.control->setDelegate(drag.delegate);
        // The finger goes down at 230, then moves to 220 and 200: two upward steps of 10 and 20,
        // 30 points in all, which are reported as positive distances.
        drag.finger->down(CGPointMake(160, 230));
        drag.finger->moveTo(CGPointMake(160, 220));
        drag.finger->moveTo(CGPointMake(160, 200));
        return drag;
    }
};

TEST_F(SlideControlTest, UpwardDragReportsPositiveStepsThatAddUp)
{
    auto drag = dragUpThirtyPoints();
    auto& delegate = drag.delegate;
    drag.finger->up();

    ASSERT_FALSE(delegate->moved.empty());
    // Only the total across moved and ended is fixed at 30; how the distance is split between the
    // two lists is left open.
    CGFloat total = std::accumulate(delegate->moved.begin(), delegate->moved.end(), 0.0) +
                    std::accumulate(delegate->ended.begin(), delegate->ended.end(), 0.0);
    EXPECT_DOUBLE_EQ(total, 30.0);
    ASSERT_EQ(delegate->ended.size(), 1u);
}

TEST_F(SlideControlTest, WithoutDelegateTracksAndSendsNothing)
{
    auto screen = showBlankScreen();
    auto control = placeControl(screen);
    Automation::Finger finger(screen.window);
    // This first 30-point move happens with no delegate attached.
    finger.down(CGPointMake(160, 230));
    finger.moveTo(CGPointMake(160, 200));
    // A delegate set mid-drag hears only the steps after it, measured from where the finger
    // went while nobody listened: the control tracked without sending.
    auto delegate = std::make_shared<RecordingSliderDelegate>();
    control->setDelegate(delegate);
    EXPECT_TRUE(delegate->moved.empty());
    // Moving from 200 to 190 is a 10-point upward step, so moved holds {10}; lifting at 190 adds
    // no further distance, so ended holds {0}.
    finger.moveTo(CGPointMake(160, 190));
    finger.up(); // at 190
    EXPECT_EQ(delegate->moved, (std::vector<CGFloat>{10}));
    EXPECT_EQ(delegate->ended, (std::vector<CGFloat>{0}));

    // Gone again: the next drag reaches nobody and does not crash.
    delegate.reset();
    finger.down(CGPointMake(160, 230));
    finger.moveTo(CGPointMake(160, 210));
    finger.up();
    EXPECT_EQ(control->delegate(), nullptr);
}

TEST_F(SlideControlTest, CancelledDragEndsWhereItBegan)
{
    auto drag = dragUpThirtyPoints();
    auto& delegate = drag.delegate;
    // A cancel after moving 30 up must report −30 as the end value, undoing what was moved.
    drag.finger->cancel();

    ASSERT_EQ(delegate->ended.size(), 1u) << "the owner is told the drag is over";
    EXPECT_DOUBLE_EQ(delegate->ended.back(), -30.0);
    CGFloat total = std::accumulate(delegate->moved.begin(), delegate->moved.end(), 0.0) + delegate->ended.back();
    EXPECT_DOUBLE_EQ(total, 0.0) << "what was moved is moved back";

    // The next drag starts afresh.
    delegate->moved.clear();
    delegate->ended.clear();
    // Going from 225 to 215 is one 10-point step; a moved list of exactly {10} shows nothing
    // carried over from the cancelled drag.
    drag.finger->down(CGPointMake(160, 225));
    drag.finger->moveTo(CGPointMake(160, 215));
    drag.finger->up();
    EXPECT_EQ(delegate->moved, (std::vector<CGFloat>{10}));
}

TEST_F(SlideControlTest, OverlayCoversTheViewUntilRemoved)
{
    auto screen = showBlankScreen();
    auto overlay = KVNActivityIndicatorView::addFullOverlayToView(screen.view);
    screen.view->layoutIfNeeded();
    EXPECT_EQ(overlay->superview(), screen.view);
    EXPECT_TRUE(overlay->isAnimating());
    EXPECT_EQ(overlay->frame().size.width, screen.view->bounds().size.width);
    EXPECT_EQ(overlay->frame().size.height, screen.view->bounds().size.height);
    // The removal call is named as the library names it.
    KVNActivityIndicatorView::removeConveringIndicator(overlay);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_FALSE(overlay->isAnimating());
}

} // namespace
