/*
 * Scroll view tests drive the view in two ways, with automation fingers moved on a test clock and
 * through its setters, then check the offset, zoom scale, content size and the delegate callbacks
 * recorded by small delegate structs. makeScrollView shows a 100 by 200 point view in a window,
 * and drag moves a finger in 10-point steps. runFor advances the clock so that glides, bounces and
 * animations play out before results are read. The keyboard tests put a text field in a
 * full-screen list to check each dismiss mode, and the zoom tests give the view a 100 by 200
 * picture to scale through its delegate.
 */
#include "Snapshot.h"
#include "UIKitTestFixture.h"

#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/Finger.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UIButton.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"
#include "UIKit/SoftwareKeyboard.h"


namespace {

// Writes down what the scroll view tells it, and may move the resting target.
struct Journal : UIScrollViewDelegate {
    // Callback names in arrival order; a run of scroll callbacks is folded into one "scroll"
    // entry, so expected sequences do not depend on how many frames a glide takes.
    std::vector<std::string> events;
    // When set, replaces the target offset proposed at the end of a drag.
    std::optional<CGPoint> retarget;
    // The velocity passed at the end of the latest drag.
    CGPoint velocity;

    void scrollViewDidScroll(const std::shared_ptr<UIScrollView>&) override
    {
        if (events.empty() || events.back() != "scroll")
            events.push_back("scroll");
    }
    void scrollViewWillBeginDragging(const std::shared_ptr<UIScrollView>&) override { events.push_back("willBeginDragging"); }
    void scrollViewWillEndDragging_withVelocity_targetContentOffset(const std::shared_ptr<UIScrollView>&, CGPoint v,
                                                                    CGPoint* target) override
    {
        velocity = v;
        events.push_back("willEndDragging");
        if (retarget)
            *target = *retarget;
    }
    void scrollViewDidEndDragging_willDecelerate(const std::shared_ptr<UIScrollView>&, bool decelerate) override
    {
        events.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(const std::shared_ptr<UIScrollView>&) override { events.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(const std::shared_ptr<UIScrollView>&) override { events.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(const std::shared_ptr<UIScrollView>&) override { events.push_back("didEndScrollingAnimation"); }
};

using Events = std::vector<std::string>;

// A scroll view that keeps controls' touches, as a signature pad or slider would want.
struct ControlKeepingScrollView : UIScrollView {
    // False for any UIControl, so a control under the finger keeps its touch when a drag begins;
    // any other view gives its touch up.
    bool touchesShouldCancelInContentView(const std::shared_ptr<UIView>& view) override
    {
        return !std::dynamic_pointer_cast<UIControl>(view);
    }
};


} // namespace

class UIScrollViewTest : public UIKitTest {
protected:
    std::shared_ptr<UIScrollView> makeScrollView(CGSize content, bool paging = false)
    {
        // Every view made here is 100 by 200 points at the window's origin, so an offset limit is
        // the content size less 100 across and 200 down.
        auto view = std::make_shared<UIScrollView>();
        view->initWithFrame(CGRectMake(0, 0, 100, 200));
        view->setContentSize(content);
        view->setPagingEnabled(paging);
        showInWindow(view);
        return view;
    }

    // A drag of `distance` (negative: up or left) in steps of 10 points, `stepTime` apart,
    // from the middle of the view; `pause` seconds of stillness before lifting.
    void drag(const std::shared_ptr<UIScrollView>& view, CGPoint distance, double stepTime = 0.016, double pause = 0)
    {
        Automation::Finger finger(view->window());
        CGPoint p = CGPointMake(50, 100);
        finger.down(p);
        // The number of 10-point moves along the longer axis plus the one that crosses the
        // threshold: a distance of (0, -100) gives 11 steps.
        int steps = int(std::ceil(std::max(std::fabs(distance.x), std::fabs(distance.y)) / 10)) + 1;
        // The first step only crosses the drag threshold.
        CGPoint start = CGPointMake(p.x +
                                        (distance.x > 0       ? 10
                                             : distance.x < 0 ? -10
                                                              : 0),
                                    p.y +
                                        (distance.y > 0       ? 10
                                             : distance.y < 0 ? -10
                                                              : 0));
        runFor(stepTime);
        finger.moveTo(start);
        // After the threshold move, the remaining steps - 1 moves share the whole distance, so for
        // (0, -100) the finger goes from y 90 to -10 in ten 10-point moves and only those 100
        // points scroll; at 16 ms a step that is 0.625 points per millisecond.
        for (int i = 1; i <= steps - 1; ++i) {
            runFor(stepTime);
            finger.moveTo(CGPointMake(start.x + distance.x * i / (steps - 1), start.y + distance.y * i / (steps - 1)));
        }
        // A pause lets the speed die away, so the release carries no flick.
        runFor(pause);
        finger.up();
    }
};

TEST_F(UIScrollViewTest, OffsetLimitsFollowContentAndInsets)
{
    struct Case {
        const char* why;
        CGSize content;
        UIEdgeInsets inset;
        CGPoint min, max;
    };
    // The limits follow from the 100 by 200 view: content 500 tall gives 500 - 200 = 300, and
    // insets of 20 above and 30 below move the ends to -20 and 300 + 30 = 330.
    const Case cases[] = {
        {"content smaller than the view does not scroll", {50, 100}, {}, {0, 0}, {0, 0}},
        {"taller content scrolls by the difference", {100, 500}, {}, {0, 0}, {0, 300}},
        {"insets widen the range on both ends", {100, 500}, {20, 0, 30, 0}, {0, -20}, {0, 330}},
        {"bad sizes count as none", {NAN, -5}, {}, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto view = makeScrollView(c.content);
        view->setContentInset(c.inset);
        EXPECT_EQ(view->minimumContentOffset(), c.min);
        EXPECT_EQ(view->maximumContentOffset(), c.max);
    }
    auto view = makeScrollView({100, 500});
    view->setContentOffset(CGPointMake(0, 40));
    EXPECT_EQ(view->bounds().origin, CGPointMake(0, 40)) << "the offset is the bounds' origin";
    // A NaN coordinate must leave the offset where it was, at (0, 40).
    view->setContentOffset(CGPointMake(NAN, 0));
    EXPECT_EQ(view->contentOffset(), CGPointMake(0, 40));
}

TEST_F(UIScrollViewTest, DragFollowsTheFingerAndGlidesToRestInOrder)
{
    auto view = makeScrollView({100, 2000});
    auto journal = std::make_shared<Journal>();
    view->setDelegate(journal);
    drag(view, CGPointMake(0, -100));
    EXPECT_EQ(view->contentOffset().y, 100) << "the content went up with the finger";
    // 10 points every 16 ms.
    EXPECT_NEAR(journal->velocity.y, 0.625, 1e-6) << "points per millisecond, the content's way";
    EXPECT_EQ(journal->velocity.x, 0) << "the axis that does not scroll stays still";
    EXPECT_TRUE(view->isDecelerating());
    runFor(10);
    EXPECT_FALSE(view->isDecelerating());
    // The glide is expected to add 625 points per second times 0.499, about 312 points, so the
    // offset comes to rest near 412.
    EXPECT_NEAR(view->contentOffset().y, 100 + 625 * 0.499, 0.5);
    // The drag's scrolls fold into one entry and the glide's into another before it ends.
    EXPECT_EQ(journal->events,
              (Events{"willBeginDragging", "scroll", "willEndDragging", "didEndDragging(decelerate)", "willBeginDecelerating", "scroll",
                      "didEndDecelerating"}));
}

TEST_F(UIScrollViewTest, ReleaseTargetsAndTheirEnds)
{
    struct Case {
        const char* why;
        bool paging;
        CGPoint distance;
        double pause; // stillness before lifting: no speed left
        std::optional<CGPoint> retarget;
        double rest; // x offset at rest
    };
    // Content 500 wide on a 100-wide view puts pages at x 0, 100, 200, 300 and 400, and 400 is
    // also the free limit; a paused 40-point drag falls back to 0 while 60 points, past half a
    // page, goes on to 100.
    const Case cases[] = {
        {"paging: a slow short drag falls back", true, {-40, 0}, 0.2, {}, 0},
        {"paging: past the middle goes on", true, {-60, 0}, 0.2, {}, 100},
        {"paging: a flick goes on however short", true, {-30, 0}, 0, {}, 100},
        {"paging: never past the last page", true, {-600, 0}, 0, {}, 400},
        {"free: a still finger stops where it is", false, {-70, 0}, 0.2, {}, 70},
        {"free: the glide ends inside the content", false, {-300, 0}, 0, {}, 400},
        {"free: the delegate moves the target", false, {-100, 0}, 0, CGPoint{150, 0}, 150},
        {"free: a target beyond the content is held inside", false, {-100, 0}, 0, CGPoint{9000, 0}, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto view = makeScrollView({500, 200}, c.paging);
        auto journal = std::make_shared<Journal>();
        journal->retarget = c.retarget;
        view->setDelegate(journal);
        drag(view, c.distance, 0.016, c.pause);
        // Ten seconds let every glide and page snap end.
        runFor(10);
        EXPECT_EQ(view->contentOffset(), CGPointMake(c.rest, 0));
        EXPECT_FALSE(view->isDecelerating());
    }
}

TEST_F(UIScrollViewTest, EdgesBounceOrHold)
{
    for (bool bounces : {true, false}) {
        SCOPED_TRACE(bounces ? "bounces" : "holds");
        auto view = makeScrollView({100, 1000});
        view->setBounces(bounces);
        auto journal = std::make_shared<Journal>();
        view->setDelegate(journal);
        Automation::Finger finger(view->window());
        finger.down(CGPointMake(50, 50));
        // This move only crosses the threshold, so only the 40 points after it pull past the top:
        // at half pace the offset is -20 when bouncing, and held at 0 otherwise.
        finger.moveTo(CGPointMake(50, 60));
        finger.moveTo(CGPointMake(50, 100)); // 40 points down, past the top
        EXPECT_EQ(view->contentOffset().y, bounces ? -20 : 0) << "half the pace beyond the edge";
        // Half a second of stillness leaves no speed, so the release only springs back when the
        // view bounced.
        runFor(0.5);
        finger.up();
        runFor(2);
        EXPECT_EQ(view->contentOffset().y, 0) << "at rest inside the content";
        // Held at the edge there is nothing to spring back, so the last callback is the end of the
        // drag.
        EXPECT_EQ(journal->events.back(), bounces ? "didEndDecelerating" : "didEndDragging");
    }
}

TEST_F(UIScrollViewTest, TapsAndDisabledScrollingLeaveTheOffsetAlone)
{
    auto view = makeScrollView({100, 1000});
    auto journal = std::make_shared<Journal>();
    view->setDelegate(journal);
    Automation::Finger tap(view->window());
    tap.down(CGPointMake(50, 50));
    tap.moveTo(CGPointMake(52, 45)); // within the threshold
    tap.up();
    // A move within the threshold is a tap, so the delegate hears nothing.
    EXPECT_TRUE(journal->events.empty());

    view->setScrollEnabled(false);
    drag(view, CGPointMake(0, -100));
    // With scrolling off, the same drag that moves 100 points elsewhere leaves the offset and the
    // journal alone.
    EXPECT_EQ(view->contentOffset(), CGPointZero);
    EXPECT_TRUE(journal->events.empty());
}

TEST_F(UIScrollViewTest, AnimatedScrollsEndOnTheirTarget)
{
    auto view = makeScrollView({100, 1000});
    auto journal = std::make_shared<Journal>();
    view->setDelegate(journal);
    view->setContentOffset_animated(CGPointMake(0, 300), true);
    // The offset stays at zero until the clock runs.
    EXPECT_EQ(view->contentOffset(), CGPointZero) << "it moves on the clock";
    runFor(0.1);
    EXPECT_GT(view->contentOffset().y, 0);
    EXPECT_LT(view->contentOffset().y, 300);
    runFor(1);
    EXPECT_EQ(view->contentOffset(), CGPointMake(0, 300));
    EXPECT_EQ(journal->events, (Events{"scroll", "didEndScrollingAnimation"}));

    // The least scroll that shows the rectangle; from below, its bottom edge comes in.
    view->scrollRectToVisible_animated(CGRectMake(0, 600, 100, 50), false);
    // Seen from 300, the rect from 600 to 650 comes in by its bottom: 650 less the view's 200
    // gives 450.
    EXPECT_EQ(view->contentOffset(), CGPointMake(0, 450));
    view->scrollRectToVisible_animated(CGRectMake(0, 100, 100, 50), false);
    // From 450 the rect at 100 lies above, so its top comes to the view's top: 100.
    EXPECT_EQ(view->contentOffset(), CGPointMake(0, 100));
    view->scrollRectToVisible_animated(CGRectMake(0, 150, 100, 50), false);
    // From 100 the view shows 100 to 300, which already holds 150 to 200.
    EXPECT_EQ(view->contentOffset(), CGPointMake(0, 100)) << "already shown";
}

TEST_F(UIScrollViewTest, ATouchStopsAGlide)
{
    auto view = makeScrollView({100, 5000});
    drag(view, CGPointMake(0, -100));
    runFor(0.1);
    double where = view->contentOffset().y;
    Automation::Finger finger(view->window());
    finger.down(CGPointMake(50, 50));
    runFor(1);
    // After a glide of a tenth of a second, a still finger must freeze the offset where it is.
    EXPECT_EQ(view->contentOffset().y, where);
    EXPECT_FALSE(view->isDecelerating());
    // Ends the touch as cancelled rather than lifted.
    finger.cancel();
}

TEST_F(UIScrollViewTest, ADragFromAButtonScrollsAndTakesTheButtonsTouch)
{
    struct Case {
        std::string name;
        std::shared_ptr<UIScrollView> view;
        bool scrolls;
    };
    // Made outside the loop so the property is set before the view is initialised with its frame
    // below.
    auto contentKeeping = std::make_shared<UIScrollView>();
    contentKeeping->setCanCancelContentTouches(false);
    std::vector<Case> cases{{"default", std::make_shared<UIScrollView>(), true},
                            {"canCancelContentTouches off", contentKeeping, false},
                            {"touchesShouldCancelInContentView NO", std::make_shared<ControlKeepingScrollView>(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = c.view;
        // Each case's view is only initialised here, with the same frame and content as
        // makeScrollView gives.
        view->initWithFrame(CGRectMake(0, 0, 100, 200));
        view->setContentSize(CGSizeMake(100, 1000));
        auto journal = std::make_shared<Journal>();
        view->setDelegate(journal);
        auto window = showInWindow(view);
        auto button = UIButton::buttonWithType(UIButtonTypeSystem);
        button->setFrame(CGRectMake(10, 50, 80, 40));
        view->addSubview(button);
        Events fired;
        // record builds an action that appends name to fired; fired is captured by reference and
        // name by value.
        auto record = [&](const std::string& name) {
            return [&fired, name](const std::shared_ptr<UIControl>&) { fired.push_back(name); };
        };
        button->addTarget_action_forControlEvents(nullptr, record("down"), UIControlEventTouchDown);
        button->addTarget_action_forControlEvents(nullptr, record("upInside"), UIControlEventTouchUpInside);
        button->addTarget_action_forControlEvents(nullptr, record("cancel"), UIControlEventTouchCancel);

        // A plain tap must stay the button's and leave the offset at zero, in every case.
        ASSERT_TRUE(Automation::Driver::tap(button));
        EXPECT_EQ(fired, (Events{"down", "upInside"})) << "a plain tap stays the button's";
        EXPECT_EQ(view->contentOffset(), CGPointZero);

        fired.clear();
        Automation::Finger finger(window);
        // The finger lands inside the button, which spans y 50 to 90, and then rises in 5-point
        // moves to y 30, 40 points in all, well past the drag threshold.
        finger.down(CGPointMake(50, 70));
        EXPECT_TRUE(button->isHighlighted());
        for (double y = 65; y >= 30; y -= 5)
            finger.moveTo(CGPointMake(50, y));
        // By default the scroll view takes the touch, so the button is cancelled and unhighlighted
        // and the content moves; in the other cases the control keeps it, stays highlighted and
        // nothing scrolls.
        if (c.scrolls) {
            EXPECT_FALSE(button->isHighlighted());
            EXPECT_EQ(fired, (Events{"down", "cancel"}));
            EXPECT_GT(view->contentOffset().y, 0);
            EXPECT_TRUE(view->isDragging());
        } else {
            EXPECT_TRUE(button->isHighlighted());
            EXPECT_EQ(view->contentOffset(), CGPointZero);
            EXPECT_FALSE(view->isTracking());
        }
        // Back over the button before lifting: only a control that kept its touch fires.
        finger.moveTo(CGPointMake(50, 70));
        finger.up();
        if (c.scrolls) {
            EXPECT_EQ(fired, (Events{"down", "cancel"}));
            EXPECT_FALSE(view->isDragging());
            EXPECT_EQ(journal->events.front(), "willBeginDragging");
        } else {
            EXPECT_EQ(fired, (Events{"down", "upInside"}));
            EXPECT_TRUE(journal->events.empty());
        }
        // Either way, lifting clears the highlight.
        EXPECT_FALSE(button->isHighlighted());
        // Two seconds let any glide from the drag end before the offset is reset.
        runFor(2.0);

        fired.clear();
        // Put back at zero so the next tap lands on the button where it was.
        view->setContentOffset(CGPointZero);
        ASSERT_TRUE(Automation::Driver::tap(button)) << "the next touch starts afresh";
        EXPECT_EQ(fired, (Events{"down", "upInside"}));
    }
}

// Content scrolled out of the bounds is out of sight: it is not drawn over the views around.
TEST_F(UIScrollViewTest, ContentOutsideTheBoundsIsNotDrawn)
{
    auto root = fixtures::makeView(CGRectMake(0, 0, 100, 300), UIColor::whiteColor());
    auto scroll = std::make_shared<UIScrollView>();
    scroll->initWithFrame(CGRectMake(0, 0, 100, 100));
    scroll->setContentSize(CGSizeMake(100, 300));
    root->addSubview(scroll);
    scroll->addSubview(fixtures::makeView(CGRectMake(0, 0, 100, 300), UIColor::redColor()));
    auto picture = fixtures::snapshot(root);
    EXPECT_EQ(fixtures::pixel(*picture, 50, 50).r, 255);
    EXPECT_EQ(fixtures::pixel(*picture, 50, 50).g, 0) << "inside: the content";
    // The scroll view covers only the top 100 points of the 300-point white root, so the red
    // child's lower part must not show at y 200.
    EXPECT_EQ(fixtures::pixel(*picture, 50, 200).g, 255) << "below: the white ground";
}

// A list with a text field in it, in a phone-sized key window, typing into the field: the
// keyboard is up when each case's drag begins.
class KeyboardDismissTest : public UIKitTest {
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        // The shared keyboard is reset before the window is built and again after it is released,
        // so no keyboard state passes between tests.
        kvn::SoftwareKeyboard::shared().resetForTesting();
        window = std::make_shared<UIWindow>();
        window->initWithFrame(UIScreen::mainScreen()->bounds());
        window->makeKeyAndVisible();
        list = std::make_shared<UIScrollView>();
        list->initWithFrame(window->bounds());
        // 3000 points of content so every drag below has room to scroll.
        list->setContentSize(CGSizeMake(window->bounds().size.width, 3000));
        window->addSubview(list);
        field = std::make_shared<UITextField>();
        field->initWithFrame(CGRectMake(20, 20, 200, 30));
        list->addSubview(field);
    }

    void TearDown() override
    {
        window.reset();
        kvn::SoftwareKeyboard::shared().resetForTesting();
        UIKitTest::TearDown();
    }

    // A finger through `points` (window coordinates), 16 ms a step, lifting at the last.
    void stroke(const std::vector<CGPoint>& points)
    {
        Automation::Finger finger(window);
        finger.down(points.front());
        for (size_t i = 1; i < points.size(); ++i) {
            runFor(0.016);
            finger.moveTo(points[i]);
        }
        finger.up();
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIScrollView> list;
    std::shared_ptr<UITextField> field;
};

TEST_F(KeyboardDismissTest, DragsDismissTheKeyboardAsTheModeSays)
{
    // The keyboard's top edge in window coordinates: the screen height less the default keyboard's
    // height.
    const double keyboardTop = UIScreen::mainScreen()->bounds().size.height
        - kvn::SoftwareKeyboard::heightForKeyboardType(UIKeyboardTypeDefault);
    // down and up give points 20 apart, from the first value toward the second, with the far end
    // included when it falls on a step: down(0, 40) gives y 0, 20 and 40.
    auto down = [&](double from, double to) {
        std::vector<CGPoint> points;
        for (double y = from; y <= to; y += 20)
            points.push_back(CGPointMake(150, y));
        return points;
    };
    auto up = [&](double from, double to) {
        std::vector<CGPoint> points;
        for (double y = from; y >= to; y -= 20)
            points.push_back(CGPointMake(150, y));
        return points;
    };
    // Down from 100 above the keyboard to 40 inside it, then up from 20 inside to 100 above, so
    // the finger is lifted above the keyboard.
    auto intoAndBack = down(keyboardTop - 100, keyboardTop + 40);
    for (const auto& p : up(keyboardTop + 20, keyboardTop - 100))
        intoAndBack.push_back(p);
    struct Case {
        const char* why;
        UIScrollViewKeyboardDismissMode mode;
        std::vector<CGPoint> points;
        bool keyboardStays;
    };
    const Case cases[] = {
        {"no mode: scrolling leaves the keyboard up", UIScrollViewKeyboardDismissModeNone, up(400, 200), true},
        {"on drag: a drag that scrolls takes the keyboard away", UIScrollViewKeyboardDismissModeOnDrag, up(400, 200), false},
        {"on drag: a tap is no drag", UIScrollViewKeyboardDismissModeOnDrag, {CGPointMake(150, 300), CGPointMake(152, 302)}, true},
        {"interactive: a drag above the keyboard keeps it", UIScrollViewKeyboardDismissModeInteractive, up(400, 200), true},
        {"interactive: pulled down into the keyboard and let go, it goes", UIScrollViewKeyboardDismissModeInteractive,
         down(keyboardTop - 100, keyboardTop + 40), false},
        {"interactive: into the keyboard and back up before letting go, it stays", UIScrollViewKeyboardDismissModeInteractive,
         intoAndBack, true},
    };
    for (const auto& c : cases) {
        // Each case starts at the top and makes the field first responder again, since an earlier
        // case may have dismissed the keyboard.
        list->setContentOffset(CGPointZero);
        list->setKeyboardDismissMode(c.mode);
        ASSERT_TRUE(field->becomeFirstResponder()) << c.why;
        ASSERT_TRUE(kvn::SoftwareKeyboard::shared().isVisible()) << c.why;
        stroke(c.points);
        EXPECT_EQ(field->isFirstResponder(), c.keyboardStays) << c.why;
        EXPECT_EQ(kvn::SoftwareKeyboard::shared().isVisible(), c.keyboardStays) << c.why;
        // Two seconds on the clock so any motion from this case ends before the next.
        runFor(2.0);
    }
}

TEST_F(KeyboardDismissTest, AFieldThatRefusesToEndEditingKeepsTheKeyboard)
{
    struct Keeping : UITextFieldDelegate {
        bool textFieldShouldEndEditing(const std::shared_ptr<UITextField>&) override { return false; }
    };
    auto keeping = std::make_shared<Keeping>();
    field->setDelegate(keeping);
    list->setKeyboardDismissMode(UIScrollViewKeyboardDismissModeOnDrag);
    ASSERT_TRUE(field->becomeFirstResponder());
    // A drag that crosses the threshold and scrolls; the mode asks the field to end editing, and
    // the delegate refuses.
    stroke({CGPointMake(150, 400), CGPointMake(150, 380), CGPointMake(150, 300)});
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_GT(list->contentOffset().y, 0.0) << "the list scrolled all the same";
}

namespace {

// Hands out one picture to zoom and writes down the zoom callbacks.
struct ZoomDelegate : UIScrollViewDelegate {
    std::shared_ptr<UIView> picture;
    int zooms = 0;
    // Returns the same picture every time; with no picture set, there is no view to zoom.
    std::shared_ptr<UIView> viewForZoomingInScrollView(const std::shared_ptr<UIScrollView>&) override { return picture; }
    // Counted so each test can check for one callback per zoom change.
    void scrollViewDidZoom(const std::shared_ptr<UIScrollView>&) override { ++zooms; }
};

// A 100 x 200 picture (taking no touches of its own) in `view`, zoomed by the returned delegate.
std::shared_ptr<ZoomDelegate> zoomablePicture(const std::shared_ptr<UIScrollView>& view)
{
    auto delegate = std::make_shared<ZoomDelegate>();
    delegate->picture = std::make_shared<UIView>();
    delegate->picture->initWithFrame(CGRectMake(0, 0, 100, 200));
    delegate->picture->setUserInteractionEnabled(false);
    view->addSubview(delegate->picture);
    view->setDelegate(delegate);
    return delegate;
}

} // namespace

TEST_F(UIScrollViewTest, ZoomScalesTheDelegatesViewWithinTheLimits)
{
    struct Case {
        const char* why;
        CGFloat minimum, maximum, asked, expected;
    };
    // The asked scale is held within the limits; with both limits at 1 it stays at 1.
    const Case cases[] = {
        {"within the limits", 0.5, 4, 2, 2},
        {"above the maximum: held at it", 0.5, 4, 9, 4},
        {"below the minimum: held at it", 0.5, 4, 0.1, 0.5},
        {"the default limits do not zoom", 1, 1, 3, 1},
    };
    for (const auto& c : cases) {
        auto view = makeScrollView(CGSizeMake(100, 200));
        auto delegate = zoomablePicture(view);
        view->setMinimumZoomScale(c.minimum);
        view->setMaximumZoomScale(c.maximum);
        view->setZoomScale(c.asked);
        EXPECT_EQ(view->zoomScale(), c.expected) << c.why;
        EXPECT_EQ(delegate->picture->transform(), CGAffineTransformMakeScale(c.expected, c.expected)) << c.why;
        // The picture is scaled about its origin, so its frame and the content size grow by the
        // scale: 100 by 200 at scale 2 becomes 200 by 400.
        EXPECT_EQ(delegate->picture->frame(), CGRectMake(0, 0, 100 * c.expected, 200 * c.expected)) << c.why;
        EXPECT_EQ(view->contentSize(), CGSizeMake(100 * c.expected, 200 * c.expected)) << c.why;
        // Back to 1, as a viewer that resets does: the picture is its own size again.
        view->setZoomScale(1);
        EXPECT_TRUE(CGAffineTransformIsIdentity(delegate->picture->transform())) << c.why;
        EXPECT_EQ(view->contentSize(), CGSizeMake(100, 200)) << c.why;
        // Zooming back to 1 must also bring the offset back to zero.
        EXPECT_EQ(view->contentOffset(), CGPointZero) << c.why;
    }
}

TEST_F(UIScrollViewTest, ZoomKeepsTheMiddleOfTheViewInPlace)
{
    auto view = makeScrollView(CGSizeMake(100, 200));
    auto delegate = zoomablePicture(view);
    view->setMaximumZoomScale(4);
    view->setZoomScale(2);
    // The content point (50, 100) was in the middle; at twice the size it is (100, 200).
    EXPECT_EQ(view->contentOffset(), CGPointMake(50, 100));
    // One callback for the one change.
    EXPECT_EQ(delegate->zooms, 1);
    view->setZoomScale_animated(1, true);
    EXPECT_EQ(view->zoomScale(), 1) << "the model takes the end at once";
    // During the animation the offset follows to zero, and the second callback arrives once it
    // ends.
    runFor(1.0);
    EXPECT_EQ(view->contentOffset(), CGPointZero);
    EXPECT_EQ(delegate->zooms, 2);
}

TEST_F(UIScrollViewTest, WithoutAViewForZoomingNothingZoomsAndBadScalesAreRefused)
{
    auto view = makeScrollView(CGSizeMake(100, 400));
    view->setMaximumZoomScale(4);
    view->setZoomScale(2);
    // Without a picture the scale stays at 1 even though the maximum allows 2.
    EXPECT_EQ(view->zoomScale(), 1);
    EXPECT_EQ(view->contentSize(), CGSizeMake(100, 400));
    // Zero, negative, NaN and infinite values each go to every setter, and none may be taken.
    for (CGFloat bad : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
        view->setMaximumZoomScale(bad);
        view->setMinimumZoomScale(bad);
        view->setZoomScale(bad);
    }
    // The maximum keeps the earlier 4 and the minimum its default of 1.
    EXPECT_EQ(view->maximumZoomScale(), 4);
    EXPECT_EQ(view->minimumZoomScale(), 1);
    EXPECT_EQ(view->zoomScale(), 1);
}

TEST_F(UIScrollViewTest, TwoFingersPinchTheZoomAndOneLeftDownDoesNotTap)
{
    auto view = makeScrollView(CGSizeMake(100, 200));
    auto delegate = zoomablePicture(view);
    view->setMaximumZoomScale(3);
    Automation::Finger first(view->window()), second(view->window());
    first.down(CGPointMake(50, 80));
    second.down(CGPointMake(50, 120));
    runFor(0.016);
    // The fingers began 40 points apart; 80 apart is twice that distance, so the scale becomes 2.
    second.moveTo(CGPointMake(50, 160)); // 40 apart becomes 80
    EXPECT_TRUE(view->isZooming());
    EXPECT_EQ(view->zoomScale(), 2);
    runFor(0.016);
    // Now 320 apart, eight times the start, held at the maximum of 3.
    second.moveTo(CGPointMake(50, 400)); // past the maximum
    EXPECT_EQ(view->zoomScale(), 3);
    second.up();
    EXPECT_FALSE(view->isZooming());
    CGPoint offset = view->contentOffset();
    // The first finger, left down after the pinch, moves 60 points, yet the offset must not
    // change.
    first.moveTo(CGPointMake(50, 20));
    first.up();
    EXPECT_EQ(view->contentOffset(), offset) << "the finger left down does not scroll";
}

TEST_F(UIScrollViewTest, ZoomToRectFitsTheRectWithinTheLimitsAndCentresIt)
{
    // The view is 100 x 200, as is the picture; rects are in the picture's own coordinates.
    struct Case {
        const char* why;
        CGFloat minimum, maximum, startScale;
        CGRect rect;
        CGFloat scale;
        CGPoint offset;
    };
    // The scale is the smaller of 100 over the rect's width and 200 over its height, held within
    // the limits; the offset puts the rect's scaled centre in the middle of the view, held within
    // the content. For {20, 40, 50, 50}: min(2, 4) = 2, the centre (45, 65) becomes (90, 130), and
    // less half the view (50, 100) that gives (40, 30). A zero-size rect fits at any scale, so it
    // takes the maximum.
    const Case cases[] = {
        {"a quarter of the picture fills the view", 0.5, 4, 1, {0, 0, 50, 100}, 2, {0, 0}},
        {"a small rect, centred", 0.5, 4, 1, {50, 100, 25, 50}, 4, {200, 400}},
        {"the narrower fit wins", 0.5, 8, 1, {20, 40, 50, 50}, 2, {40, 30}},
        {"past the maximum: held at it", 0.5, 2, 1, {40, 80, 20, 20}, 2, {50, 80}},
        {"centring past the content's end is held at it", 0.5, 2, 1, {80, 180, 20, 20}, 2, {100, 200}},
        {"centring before the content's start is held at it", 0.5, 4, 1, {0, 0, 10, 10}, 4, {0, 0}},
        {"a rect larger than the view zooms out", 0.5, 4, 2, {0, 0, 200, 400}, 0.5, {0, 0}},
        {"below the minimum: held at it", 0.75, 4, 1, {0, 0, 400, 800}, 0.75, {0, 0}},
        {"a point zooms to the maximum around it", 1, 3, 1, {50, 100, 0, 0}, 3, {100, 200}},
        {"the rect counts in the picture's coordinates, whatever the zoom", 0.5, 4, 3, {50, 100, 25, 50}, 4, {200, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto view = makeScrollView(CGSizeMake(100, 200));
        auto delegate = zoomablePicture(view);
        view->setMinimumZoomScale(c.minimum);
        view->setMaximumZoomScale(c.maximum);
        // Starting scales differ so the last case shows the rect is not read in the zoomed
        // content's coordinates.
        view->setZoomScale(c.startScale);
        const int zoomsBefore = delegate->zooms;
        view->zoomToRect_animated(c.rect, false);
        EXPECT_EQ(view->zoomScale(), c.scale);
        EXPECT_EQ(view->contentSize(), CGSizeMake(100 * c.scale, 200 * c.scale));
        EXPECT_EQ(view->contentOffset(), c.offset);
        // One callback per zoom to rect, counted from after the start scale was set.
        EXPECT_EQ(delegate->zooms, zoomsBefore + 1);
    }
}

TEST_F(UIScrollViewTest, ZoomToRectAnimatesAndRefusesWhatItCannotZoom)
{
    auto view = makeScrollView(CGSizeMake(100, 200));
    view->setMaximumZoomScale(4);
    view->zoomToRect_animated(CGRectMake(0, 0, 25, 50), false);
    // With no picture from a delegate, the rect is ignored.
    EXPECT_EQ(view->zoomScale(), 1) << "no view for zooming";
    EXPECT_EQ(view->contentSize(), CGSizeMake(100, 200));

    auto delegate = zoomablePicture(view);
    // Null, NaN and infinite rects must all be refused without a callback.
    for (CGRect bad : {CGRectNull, CGRectMake(NAN, 0, 10, 10), CGRectMake(0, 0, INFINITY, 10)})
        view->zoomToRect_animated(bad, false);
    EXPECT_EQ(view->zoomScale(), 1);
    EXPECT_EQ(delegate->zooms, 0);

    view->zoomToRect_animated(CGRectMake(50, 100, 25, 50), true);
    // Animated, the scale is 4 at once, and after a second the offset reaches (200, 400), as in
    // the small-rect case above.
    EXPECT_EQ(view->zoomScale(), 4) << "the model takes the end at once";
    runFor(1.0);
    EXPECT_EQ(view->contentOffset(), CGPointMake(200, 400));
}

TEST_F(UIScrollViewTest, ScrollRectToVisibleShowsTheRectInsideTheInsets)
{
    // A 100 x 200 view on 100 x 1000 content, with 20 above and 30 below kept clear.
    struct Case {
        const char* why;
        CGFloat from;
        CGRect rect;
        CGFloat to;
    };
    // With 20 above and 30 below, the band in view runs from offset + 20 to offset + 170. A rect
    // from 160 to 190 needs offset 20 for its bottom to reach 170; a rect 180 tall is more than
    // the band's 150, so its top at 300 goes to offset 280; the end limit is 1000 + 30 - 200 =
    // 830.
    const Case cases[] = {
        {"already shown inside the insets", 0, {0, 100, 100, 50}, 0},
        {"under the bottom inset: its bottom comes up to it", 0, {0, 160, 100, 30}, 20},
        {"under the top inset: its top comes down to it", 100, {0, 110, 100, 20}, 90},
        {"taller than the part inside the insets: its top is shown", 0, {0, 300, 100, 180}, 280},
        {"before the content: held at the top inset", 100, {0, 0, 100, 10}, -20},
        {"past the content: held at the bottom inset", 0, {0, 990, 100, 40}, 830},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto view = makeScrollView({100, 1000});
        view->setContentInset(UIEdgeInsetsMake(20, 0, 30, 0));
        view->setContentOffset(CGPointMake(0, c.from));
        view->scrollRectToVisible_animated(c.rect, false);
        EXPECT_EQ(view->contentOffset(), CGPointMake(0, c.to));
    }
}

TEST_F(UIScrollViewTest, AnOffsetLeftOutsideTheContentComesBackWhenNothingMovesIt)
{
    struct Case {
        const char* why;
        std::function<void(UIScrollView&)> change;
        CGPoint offset;
    };
    // The offset starts at 850, the limit for 1000 of content plus a 50 bottom inset on the 200
    // view. Content 600 gives 600 + 50 - 200 = 450, no inset gives 800, and a view 400 tall gives
    // 1000 + 50 - 400 = 650; larger content raises the limit and leaves 850 alone.
    const Case cases[] = {
        {"the content shrinks", [](UIScrollView& v) { v.setContentSize(CGSizeMake(100, 600)); }, {0, 450}},
        {"the content shrinks below the view", [](UIScrollView& v) { v.setContentSize(CGSizeMake(100, 100)); }, {0, 0}},
        {"the bottom inset goes", [](UIScrollView& v) { v.setContentInset(UIEdgeInsetsZero); }, {0, 800}},
        {"the view grows", [](UIScrollView& v) { v.setFrame(CGRectMake(0, 0, 100, 400)); }, {0, 650}},
        {"the content grows: nothing to bring back", [](UIScrollView& v) { v.setContentSize(CGSizeMake(100, 2000)); }, {0, 850}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto view = makeScrollView({100, 1000});
        view->setContentInset(UIEdgeInsetsMake(0, 0, 50, 0));
        view->setContentOffset(view->maximumContentOffset());
        ASSERT_EQ(view->contentOffset(), CGPointMake(0, 850));
        auto journal = std::make_shared<Journal>();
        view->setDelegate(journal);
        c.change(*view);
        EXPECT_EQ(view->contentOffset(), c.offset);
        // A scroll callback is expected exactly when the offset moved.
        EXPECT_EQ(journal->events, c.offset.y == 850 ? Events{} : Events{"scroll"});
    }

    // A finger holding the content past its end keeps it there; the release springs it back.
    auto view = makeScrollView({100, 1000});
    view->setContentOffset(view->maximumContentOffset());
    Automation::Finger finger(view->window());
    finger.down(CGPointMake(50, 150));
    finger.moveTo(CGPointMake(50, 140));
    finger.moveTo(CGPointMake(50, 100));
    // With no inset the limit is 800, and the 40 points after the threshold move pulled it to 820
    // at half pace; shrinking the content must leave it there while the finger is down.
    view->setContentSize(CGSizeMake(100, 900));
    EXPECT_EQ(view->contentOffset(), CGPointMake(0, 820)) << "still under the finger";
    runFor(0.5);
    finger.up();
    runFor(2);
    // After the release the offset springs to the new limit, 900 - 200 = 700.
    EXPECT_EQ(view->contentOffset(), CGPointMake(0, 700));
}

TEST_F(UIScrollViewTest, AlwaysBounceDragsContentThatFitsOnlyWhenItBounces)
{
    struct Case {
        const char* why;
        bool bounces, alwaysBounce;
        std::optional<CGFloat> pulledTo;
    };
    // Content 100 by 100 fits the 100 by 200 view; only bouncing together with always-bounce lets
    // the same 40-point pull drag it, at half pace, to -20.
    const Case cases[] = {
        {"bouncing and always bouncing: pulled at half pace", true, true, -20},
        {"always bouncing without bounces: no drag", false, true, std::nullopt},
        {"bouncing alone: content that fits does not drag", true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto view = makeScrollView({100, 100});
        view->setBounces(c.bounces);
        view->setAlwaysBounceVertical(c.alwaysBounce);
        auto journal = std::make_shared<Journal>();
        view->setDelegate(journal);
        Automation::Finger finger(view->window());
        finger.down(CGPointMake(50, 50));
        finger.moveTo(CGPointMake(50, 60));
        finger.moveTo(CGPointMake(50, 100));
        EXPECT_EQ(view->isDragging(), c.pulledTo.has_value());
        EXPECT_EQ(view->contentOffset().y, c.pulledTo.value_or(0));
        finger.up();
        runFor(2);
        EXPECT_EQ(view->contentOffset(), CGPointZero);
        // The journal stays empty exactly when no drag began.
        EXPECT_EQ(journal->events.empty(), !c.pulledTo.has_value());
    }
}

TEST_F(UIScrollViewTest, TheAdjustedInsetIsTheContentInsetAndItsChangesAreTold)
{
    struct InsetJournal : UIScrollViewDelegate {
        int changes = 0;
        void scrollViewDidChangeAdjustedContentInset(const std::shared_ptr<UIScrollView>&) override { ++changes; }
    };
    auto view = makeScrollView({100, 1000});
    auto journal = std::make_shared<InsetJournal>();
    view->setDelegate(journal);
    for (auto behavior : {UIScrollViewContentInsetAdjustmentAutomatic, UIScrollViewContentInsetAdjustmentScrollableAxes,
                          UIScrollViewContentInsetAdjustmentNever, UIScrollViewContentInsetAdjustmentAlways}) {
        view->setContentInsetAdjustmentBehavior(behavior);
        // Each behaviour's own value is used as the bottom inset, and the test expects four inset
        // changes, one per pass; the top inset of 64 sets the minimum offset to -64.
        view->setContentInset(UIEdgeInsetsMake(64, 0, behavior, 0));
        EXPECT_EQ(view->adjustedContentInset(), UIEdgeInsetsMake(64, 0, behavior, 0)) << "no safe area to add on our screens";
        EXPECT_EQ(view->minimumContentOffset(), CGPointMake(0, -64));
    }
    EXPECT_EQ(journal->changes, 4);
    view->setContentInset(UIEdgeInsetsMake(64, 0, UIScrollViewContentInsetAdjustmentAlways, 0));
    // Setting the last inset again, and then the same with a NaN left inset, must not count as
    // changes.
    view->setContentInset(UIEdgeInsetsMake(64, NAN, UIScrollViewContentInsetAdjustmentAlways, 0));
    EXPECT_EQ(journal->changes, 4) << "the same inset again changes nothing";
}
