// Layout at the end of each turn of the main run loop: changes only mark views, and the turn's
// end lays out every shown window, so code written for the platform reads laid-out frames on
// the next turn without calling layoutIfNeeded.
#include "UIKitTestFixture.h"
#include "SizedView.h"

#include <functional>
#include <string>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/NSLog.h"
#include "UIKit/LayoutCycle.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/NSLayoutDimension.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UILabel.h"
#include "UIKit/ViewAnimator.h"

namespace {

// A screen that counts its layout hooks, with a label pinned to its top left and a box pinned
// below the label.
class CountingScreen : public UIViewController {
public:
    int willLayout = 0;
    int didLayout = 0;
    std::shared_ptr<UILabel> label;
    std::shared_ptr<UIView> box;
    std::shared_ptr<NSLayoutConstraint> boxTop;

    void viewDidLoad() override
    {
        label = std::make_shared<UILabel>();
        label->init();
        label->setText(std::string("Short"));
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        view()->addSubview(label);
        box = std::make_shared<UIView>();
        box->init();
        box->setTranslatesAutoresizingMaskIntoConstraints(false);
        view()->addSubview(box);
        boxTop = box->topAnchor()->constraintEqualToAnchor_constant(label->bottomAnchor(), 10);
        NSLayoutConstraint::activateConstraints({
            label->leftAnchor()->constraintEqualToAnchor_constant(view()->leftAnchor(), 20),
            label->topAnchor()->constraintEqualToAnchor_constant(view()->topAnchor(), 40),
            boxTop,
            box->leftAnchor()->constraintEqualToAnchor(label->leftAnchor()),
            box->widthAnchor()->constraintEqualToAnchor(label->widthAnchor()),
            box->heightAnchor()->constraintEqualToConstant(30),
        });
    }
    void viewWillLayoutSubviews() override { ++willLayout; }
    void viewDidLayoutSubviews() override { ++didLayout; }
};

class LayoutCycleTest : public UIKitTest {
protected:
    // A shown window with a fresh counting screen, laid out and with the turn it was shown in
    // over, so that the counts start from a screen at rest.
    std::shared_ptr<CountingScreen> showScreen()
    {
        auto screen = std::make_shared<CountingScreen>();
        m_window = showWindow(screen);
        pump();
        screen->willLayout = screen->didLayout = 0;
        return screen;
    }

    std::shared_ptr<UIWindow> m_window;
};

TEST_F(LayoutCycleTest, AMainQueueBlockAfterAConstraintChangeReadsTheLaidOutFrame)
{
    auto screen = showScreen();
    const CGRect before = screen->box->frame();
    screen->boxTop->setConstant(60);
    CGRect seen = CGRectNull;
    dispatch_async(dispatch_get_main_queue(), [&] { seen = screen->box->frame(); });
    pump();
    EXPECT_DOUBLE_EQ(seen.origin.y, before.origin.y + 50) << "the block ran before the turn's layout";
}

TEST_F(LayoutCycleTest, ALabelsNewTextLaysTheScreenOutAtTheEndOfTheTurnWithoutAnExplicitLayout)
{
    auto screen = showScreen();
    const double narrow = screen->box->frame().size.width;
    screen->label->setText(std::string("A good deal longer than before"));
    EXPECT_EQ(screen->didLayout, 0) << "marking lays nothing out by itself";
    pump();
    EXPECT_EQ(screen->willLayout, 1);
    EXPECT_EQ(screen->didLayout, 1);
    EXPECT_GT(screen->box->frame().size.width, narrow) << "the box follows the label's new width";
}

TEST_F(LayoutCycleTest, ChangesOfOneTurnAreLaidOutOnceAndATurnThatMarksNothingLaysNothingOut)
{
    auto screen = showScreen();
    dispatch_async(dispatch_get_main_queue(), [&] {
        screen->label->setText(std::string("First"));
        screen->boxTop->setConstant(20);
        screen->view()->setNeedsLayout();
    });
    pump();
    EXPECT_EQ(screen->didLayout, 1);

    const auto commits = kvn::LayoutCycle::commitCount();
    pump();
    runFor(1.0);
    EXPECT_EQ(screen->didLayout, 1);
    EXPECT_EQ(kvn::LayoutCycle::commitCount(), commits) << "a turn that marked nothing must not lay out";
}

TEST_F(LayoutCycleTest, AHiddenWindowIsNotLaidOut)
{
    auto screen = showScreen();
    m_window->setHidden(true);
    screen->boxTop->setConstant(60);
    pump();
    EXPECT_EQ(screen->didLayout, 0);
    m_window->setHidden(false);
    m_window->setNeedsLayout();
    pump();
    EXPECT_EQ(screen->didLayout, 1);
}

// A view whose layoutSubviews marks layout again: itself and its superview (laid out before it
// in the same pass) a given number of times, or itself every time.
struct RemarkingView : UIView {
    int remarksLeft = 0;
    bool forever = false;
    int layouts = 0;
    void layoutSubviews() override
    {
        UIView::layoutSubviews();
        ++layouts;
        if (forever) {
            setNeedsLayout();
        } else if (remarksLeft > 0) {
            --remarksLeft;
            superview()->setNeedsLayout();
            setNeedsLayout();
        }
    }
};

TEST_F(LayoutCycleTest, LayoutThatMarksLayoutAgainSettlesWithinTheTurn)
{
    auto screen = showScreen();
    auto view = std::make_shared<RemarkingView>();
    view->initWithFrame(CGRectMake(0, 0, 10, 10));
    view->remarksLeft = 2;
    screen->view()->addSubview(view);
    kvn::LayoutCycle::commit();
    EXPECT_EQ(view->remarksLeft, 0);
    EXPECT_EQ(view->layouts, 3);
    EXPECT_EQ(screen->didLayout, 3) << "the first pass and one for each mark";
    EXPECT_FALSE(screen->view()->needsLayout());
    EXPECT_FALSE(view->needsLayout());
    EXPECT_FALSE(kvn::LayoutCycle::hasPendingLayout());
}

TEST_F(LayoutCycleTest, LayoutThatAlwaysMarksItselfIsCappedPerTurnAndLoggedOnce)
{
    auto screen = showScreen();
    std::vector<std::string> log;
    NSLogSetObserverForTesting([&](const std::string& message) { log.push_back(message); });
    auto view = std::make_shared<RemarkingView>();
    view->initWithFrame(CGRectMake(0, 0, 10, 10));
    view->forever = true;
    screen->view()->addSubview(view);
    kvn::LayoutCycle::commit();
    EXPECT_EQ(view->layouts, kvn::LayoutCycle::kMaximumPassesPerTurn);
    EXPECT_TRUE(kvn::LayoutCycle::hasPendingLayout());
    pump(); // returns: the loop is never held
    pump();
    EXPECT_GT(view->layouts, kvn::LayoutCycle::kMaximumPassesPerTurn) << "what is left goes to the next turn";
    view->forever = false;
    pump();
    NSLogSetObserverForTesting(nullptr);
    size_t warnings = 0;
    for (const auto& line : log)
        warnings += line.find("layout still marks itself") != std::string::npos;
    EXPECT_EQ(warnings, 1u) << "one line when it starts, not one a turn";
    EXPECT_FALSE(kvn::LayoutCycle::hasPendingLayout());
    EXPECT_FALSE(view->needsLayout());
}

TEST_F(LayoutCycleTest, AnAnimationStartsFromTheFramesTheTurnLaidOut)
{
    // The platform's way: a constant changed, and on the next turn an animation moves the box
    // on from where the change put it, not from where it stood before.
    auto screen = showScreen();
    screen->boxTop->setConstant(60);
    dispatch_async(dispatch_get_main_queue(), [&] {
        UIView::animateWithDuration_animations(1.0, [&] {
            screen->boxTop->setConstant(100);
            screen->view()->layoutIfNeeded();
        });
    });
    pump();
    const auto& box = *screen->box;
    const double laidOutCentre = 40 + screen->label->frame().size.height + 60 + 15;
    const int centreKey = 0; // UIView's animated centre
    auto shown = [&] { return kvn::ViewAnimator::shared().presentation(box, centreKey, {box.center().x, box.center().y})[1]; };
    EXPECT_DOUBLE_EQ(shown(), laidOutCentre) << "drawn from where the animation starts";
    runFor(2.0);
    EXPECT_DOUBLE_EQ(shown(), laidOutCentre + 40);
}

} // namespace
