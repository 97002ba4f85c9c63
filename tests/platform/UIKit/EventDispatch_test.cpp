/*
 * Tests how a window delivers touches. Hit-testing picks the front-most view under a point that
 * can take touches. A touch stays with the view it began in and climbs the responder chain.
 * Pending layout is applied before a touch is placed. Touches without a matching began, and events
 * sent with no key window, reach no view. Each test starts from the fixture's blank screen, and
 * RecordingView appends phase names to a vector the test owns, so each expectation compares
 * sequences of strings.
 */
#include "UIKitTestFixture.h"

#include <cmath>
#include <map>

#include "UIKit/Automation/Finger.h"
#include "UIKit/NSLayoutDimension.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UITouch.h"

namespace {

// Writes down the touch phases it handles itself, as "name.began"; passes nothing on.
struct RecordingView : UIView {
    std::string name;
    // Must point at a live vector before the view gets any touch, because every handler pushes to
    // it without checking.
    std::vector<std::string>* journal = nullptr;
    void touchesBegan_withEvent(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { journal->push_back(name + ".began"); }
    void touchesMoved_withEvent(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { journal->push_back(name + ".moved"); }
    void touchesEnded_withEvent(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { journal->push_back(name + ".ended"); }
    void touchesCancelled_withEvent(const UITouchSet&, const std::shared_ptr<UIEvent>&) override
    {
        journal->push_back(name + ".cancelled");
    }
};

// The frame is in the parent's coordinates, and the view is added after the existing subviews, so
// later calls put views in front of earlier ones.
std::shared_ptr<UIView> addView(const std::shared_ptr<UIView>& parent, CGRect frame)
{
    auto view = std::make_shared<UIView>();
    view->initWithFrame(frame);
    parent->addSubview(view);
    return view;
}

} // namespace

class EventDispatchTest : public UIKitTest {
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        // `root` is the screen's view inside `window`, and every test adds its views under it.
        auto screen = showBlankScreen();
        window = screen.window;
        root = screen.view;
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> root;
};

TEST_F(EventDispatchTest, HitTestFindsTheFrontMostViewThatTakesTouches)
{
    // The map lets a hit be reported by name. `root` is not in it and is reported as "root", and
    // any other hit is reported as an empty name.
    std::map<std::string, std::shared_ptr<UIView>> views;
    views["back"] = addView(root, CGRectMake(0, 0, 100, 100));
    views["front"] = addView(root, CGRectMake(50, 50, 100, 100));
    views["hidden"] = addView(root, CGRectMake(200, 0, 100, 100));
    views["hidden"]->setHidden(true);
    views["underHidden"] = addView(root, CGRectMake(200, 0, 50, 50));
    // Moved behind every sibling, so the hidden view covers it and the case at (220, 20) must look
    // past the hidden view to reach it.
    root->sendSubviewToBack(views["underHidden"]);
    views["faint"] = addView(root, CGRectMake(0, 200, 100, 100));
    // Just under the 0.01 cut-off, while `dim` below sits exactly on it.
    views["faint"]->setAlpha(0.009);
    views["faintChild"] = addView(views["faint"], CGRectMake(0, 0, 50, 50));
    views["dim"] = addView(root, CGRectMake(100, 200, 100, 100));
    views["dim"]->setAlpha(0.01);
    views["deaf"] = addView(root, CGRectMake(0, 320, 100, 100));
    views["deaf"]->setUserInteractionEnabled(false);
    views["deafChild"] = addView(views["deaf"], CGRectMake(0, 0, 50, 50));
    views["small"] = addView(root, CGRectMake(200, 320, 40, 40));
    // In root coordinates this covers (220, 340) to (280, 400), but `small` ends at (240, 360). So
    // (230, 350) lies inside both, and (250, 370) lies only in the overhang.
    views["overhang"] = addView(views["small"], CGRectMake(20, 20, 60, 60));
    views["shifted"] = addView(root, CGRectMake(250, 200, 60, 60));
    // The bounds origin (100, 100) maps to the view's top-left corner. A subview framed at (100,
    // 100) is therefore drawn at root point (250, 200), which puts (255, 205) inside `inShifted`.
    views["shifted"]->setBounds(CGRectMake(100, 100, 60, 60));
    views["inShifted"] = addView(views["shifted"], CGRectMake(100, 100, 20, 20));
    // Transformed views are hit where they are drawn: about their centers (40, 480) and (240, 480).
    views["turned"] = addView(root, CGRectMake(0, 440, 80, 80));
    // Turned 45° about (40, 480), the square becomes a diamond with a half-diagonal of 40√2 ≈
    // 56.6. Its top tip reaches y ≈ 423.4, so (40, 430) is inside. The corner (3, 443) lies 37 +
    // 37 = 74 away, which is more than 56.6, so it is outside.
    views["turned"]->setTransform(CGAffineTransformMakeRotation(M_PI / 4));
    views["halved"] = addView(root, CGRectMake(200, 440, 80, 80));
    // Halved about (240, 480), the view covers (220, 460) to (260, 500), which holds (235, 475)
    // but not (205, 445).
    views["halved"]->setTransform(CGAffineTransformMakeScale(0.5, 0.5));
    views["flat"] = addView(root, CGRectMake(120, 440, 60, 60));
    // A horizontal scale of zero leaves the view with no width, so no point can hit it.
    views["flat"]->setTransform(CGAffineTransformMakeScale(0, 1));

    struct Case {
        CGPoint point;
        std::string expected; // "root": nothing above the screen's view takes it
        const char* why;
    };
    const Case cases[] = {
        {CGPointMake(10, 10), "back", "only the back view is there"},
        {CGPointMake(75, 75), "front", "the later sibling lies on top"},
        {CGPointMake(99.5, 99.5), "front", "the overlap goes to the front view"},
        {CGPointMake(220, 20), "underHidden", "a hidden view lets touches through to what lies under it"},
        {CGPointMake(10, 210), "root", "alpha below 0.01 takes no touches, nor do its subviews"},
        {CGPointMake(110, 210), "dim", "alpha 0.01 still takes touches"},
        {CGPointMake(10, 330), "root", "a view without user interaction takes none, nor do its subviews"},
        {CGPointMake(230, 350), "overhang", "inside both the subview and its superview"},
        {CGPointMake(250, 370), "root", "a subview reaching out of its superview is not hit there"},
        {CGPointMake(255, 205), "inShifted", "the bounds origin shifts where subviews lie"},
        {CGPointMake(285, 235), "shifted", "outside the shifted subview"},
        {CGPointMake(40, 430), "turned", "the turned square's corner reaches above its untransformed box"},
        {CGPointMake(3, 443), "root", "the untransformed box's corner lies outside the turned square"},
        {CGPointMake(235, 475), "halved", "inside the halved view"},
        {CGPointMake(205, 445), "root", "inside the untransformed box, outside the halved view"},
        {CGPointMake(150, 470), "root", "a view squashed flat covers nothing"},
        {CGPointMake(-1, 10), "", "outside the window"},
        {CGPointMake(320, 10), "", "the right edge belongs to no view"},
    };
    for (const auto& c : cases) {
        // No event is passed in, so the result depends only on the point and the view tree.
        auto hit = window->hitTest_withEvent(c.point, nullptr);
        std::string name = hit == root ? "root" : "";
        for (const auto& [key, view] : views)
            if (view == hit)
                name = key;
        EXPECT_EQ(name, c.expected) << c.why;
    }
}

TEST_F(EventDispatchTest, ATouchStaysWithItsViewAndClimbsTheResponderChain)
{
    std::vector<std::string> journal;
    auto parent = std::make_shared<RecordingView>();
    parent->initWithFrame(CGRectMake(0, 0, 200, 200));
    parent->name = "parent";
    parent->journal = &journal;
    root->addSubview(parent);
    // A plain UIView, so its touch handlers pass each phase up to `parent`, which records it under
    // its own name.
    auto child = addView(parent, CGRectMake(0, 0, 50, 50)); // handles nothing itself

    Automation::Finger finger(window);
    finger.down(CGPointMake(10, 10));
    EXPECT_EQ(finger.touch()->view(), child);
    // The move and the lift are still delivered through `child` to `parent`, because the touch
    // keeps the view it was first hit in.
    finger.moveTo(CGPointMake(300, 400)); // far outside both views
    finger.up();
    EXPECT_EQ(journal, (std::vector<std::string>{"parent.began", "parent.moved", "parent.ended"}));

    // Cleared so the second touch's phases are checked on their own.
    journal.clear();
    finger.down(CGPointMake(100, 100));
    finger.cancel();
    EXPECT_EQ(journal, (std::vector<std::string>{"parent.began", "parent.cancelled"}));
}

// A constraint changed in the same turn as the touch, before anything laid the window out:
// the finger lands on the view where the screen now shows it, not where it stood before.
TEST_F(EventDispatchTest, ATouchFindsViewsWherePendingLayoutPutsThem)
{
    auto moving = std::make_shared<UIView>();
    moving->initWithFrame(CGRectZero);
    // Without this, the view's frame would also be turned into constraints that clash with the
    // four added below.
    moving->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(moving);
    auto top = moving->topAnchor()->constraintEqualToAnchor_constant(root->topAnchor(), 20);
    NSLayoutConstraint::activateConstraints({ top, moving->leftAnchor()->constraintEqualToAnchor_constant(root->leftAnchor(), 20),
                                              moving->widthAnchor()->constraintEqualToConstant(100),
                                              moving->heightAnchor()->constraintEqualToConstant(50) });
    // Lays the view out once, so its frame is (20, 20, 100, 50) before the constant changes.
    window->layoutIfNeeded();
    ASSERT_EQ(moving->frame().origin.y, 20);

    // Nothing lays the window out after this. The view's new frame (20, 300, 100, 50) holds (50,
    // 320), and its old frame held (50, 40).
    top->setConstant(300);
    Automation::Finger finger(window);
    finger.down(CGPointMake(50, 320));
    EXPECT_EQ(finger.touch()->view(), moving);
    finger.up();
    finger.down(CGPointMake(50, 40));
    EXPECT_NE(finger.touch()->view(), moving) << "nothing stands where the view was";
    finger.up();
}

TEST_F(EventDispatchTest, StrayPhasesAndEventsWithoutAKeyWindowGoNowhere)
{
    std::vector<std::string> journal;
    auto view = std::make_shared<RecordingView>();
    view->initWithFrame(CGRectMake(0, 0, 100, 100));
    view->name = "view";
    view->journal = &journal;
    root->addSubview(view);

    // A touch the window never saw come down.
    auto touch = std::make_shared<UITouch>();
    touch->setInitialLocation(CGPointMake(10, 10));
    touch->setPhase(UITouchPhaseEnded);
    auto event = std::make_shared<UIEvent>();
    // The touch set includes a null entry, and sending it must not record anything.
    event->setAllTouches({touch, nullptr});
    // The touch ends without ever having begun in this window, and the null event that follows
    // must also be dropped.
    window->sendEvent(event);
    window->sendEvent(nullptr);
    EXPECT_TRUE(journal.empty());

    // Through the application: the key window gets it; without one it is dropped.
    touch->setPhase(UITouchPhaseBegan);
    // Sent through the application, the began reaches the view under (10, 10) in the key window.
    UIApplication::sharedApplication()->sendEvent(event);
    EXPECT_EQ(journal, (std::vector<std::string>{"view.began"}));
    touch->setPhase(UITouchPhaseCancelled);
    UIApplication::sharedApplication()->sendEvent(event);
    // After this the second began is expected to go nowhere, so the journal keeps only the two
    // phases from before.
    UIApplication::sharedApplication()->resetForTesting();
    touch->setPhase(UITouchPhaseBegan);
    UIApplication::sharedApplication()->sendEvent(event);
    EXPECT_EQ(journal, (std::vector<std::string>{"view.began", "view.cancelled"}));
}
