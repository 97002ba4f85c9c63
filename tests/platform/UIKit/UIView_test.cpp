/*
 * Builds small view trees and checks UIView's geometry, tree edits, tint propagation and dimming,
 * layout passes, animation timing on the fixture's clock, and drawing into an image context
 * against expected values. Each test makes its own views with makeView or makeListener.
 * TintListener counts tintColorDidChange calls, so the tint tests can check how many notices each
 * view receives as tints, modes and parents change.
 */
#include "UIKitTestFixture.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"

using Views = std::vector<std::shared_ptr<UIView>>;

namespace {

// Returns an initialised view; the zero-frame default suits tests that only look at the tree.
std::shared_ptr<UIView> makeView(CGRect frame = CGRectZero)
{
    auto view = std::make_shared<UIView>();
    view->initWithFrame(frame);
    return view;
}

// Counts the tint changes it hears of.
struct TintListener : UIView {
    int changes = 0;
    void tintColorDidChange() override { ++changes; }
};

// Uses plain init, so the listener starts with a zero frame and no changes counted.
std::shared_ptr<TintListener> makeListener()
{
    auto view = std::make_shared<TintListener>();
    view->init();
    return view;
}

} // namespace

class UIViewTest : public UIKitTest {};

TEST_F(UIViewTest, FrameBoundsAndCenterStayConsistent)
{
    auto view = makeView(CGRectMake(10, 20, 100, 50));
    EXPECT_EQ(view->bounds(), CGRectMake(0, 0, 100, 50));
    // The center is the origin plus half the size: (10 + 100/2, 20 + 50/2) = (60, 45).
    EXPECT_EQ(view->center(), CGPointMake(60, 45));

    view->setCenter(CGPointMake(0, 0));
    // Moving the center keeps the size, so the origin becomes (0 - 50, 0 - 25).
    EXPECT_EQ(view->frame(), CGRectMake(-50, -25, 100, 50));

    // Bounds keep the center; their origin (a scroll offset) does not move the frame.
    view->setBounds(CGRectMake(5, 5, 20, 10));
    // The new 20×10 size is laid around the kept center (0, 0), which gives an origin of (-10,
    // -5). The bounds origin (5, 5) does not appear in the frame.
    EXPECT_EQ(view->frame(), CGRectMake(-10, -5, 20, 10));
}

TEST_F(UIViewTest, TreeOperations)
{
    auto parent = makeView();
    auto a = makeView(), b = makeView(), c = makeView();
    parent->addSubview(a);
    parent->addSubview(b);
    parent->insertSubview_atIndex(c, 0);
    // Index 0 is the back, and subviews() lists back to front, so c comes first.
    EXPECT_EQ(parent->subviews(), (Views{c, a, b}));

    // c goes just above b, which is frontmost, so c ends up last.
    parent->insertSubview_aboveSubview(c, b); // reorder within the parent
    EXPECT_EQ(parent->subviews(), (Views{a, b, c}));
    parent->insertSubview_belowSubview(c, a);
    EXPECT_EQ(parent->subviews(), (Views{c, a, b}));
    parent->addSubview(c); // adding again brings it to the front
    EXPECT_EQ(parent->subviews(), (Views{a, b, c}));
    parent->sendSubviewToBack(c);
    EXPECT_EQ(parent->subviews(), (Views{c, a, b}));

    // Adding to another view moves the subview there.
    auto other = makeView();
    other->addSubview(a);
    // Taking a out of parent keeps the order of the views left behind.
    EXPECT_EQ(parent->subviews(), (Views{c, b}));
    EXPECT_EQ(a->superview(), other);

    b->removeFromSuperview();
    EXPECT_EQ(parent->subviews(), Views{c});
    EXPECT_EQ(b->superview(), nullptr);

    c->setTag(7);
    EXPECT_EQ(parent->viewWithTag(7), c);
    EXPECT_EQ(parent->viewWithTag(8), nullptr);
}

TEST_F(UIViewTest, CyclesAreRefused)
{
    auto parent = makeView();
    auto child = makeView();
    auto grandchild = makeView();
    parent->addSubview(child);
    child->addSubview(grandchild);

    // Both calls would make a view its own ancestor. The tree must stay as it was: parent stays a
    // root, and child keeps only grandchild.
    grandchild->addSubview(parent);
    child->addSubview(child);
    EXPECT_EQ(parent->superview(), nullptr);
    EXPECT_EQ(child->superview(), parent);
    EXPECT_EQ(child->subviews(), Views{grandchild});
}

TEST_F(UIViewTest, WindowIsTheRootOfTheTree)
{
    auto window = std::make_shared<UIWindow>();
    window->initWithFrame(CGRectMake(0, 0, 320, 480));
    auto view = makeView();
    auto inner = makeView();
    view->addSubview(inner);
    EXPECT_EQ(inner->window(), nullptr);
    window->addSubview(view);
    EXPECT_EQ(inner->window(), window);
    // A window counts as its own window.
    EXPECT_EQ(window->window(), window);
    view->removeFromSuperview();
    // Detaching the ancestor clears window for the whole subtree that moved, not only for the view
    // removed.
    EXPECT_EQ(inner->window(), nullptr);
}

TEST_F(UIViewTest, TintIsInheritedUntilSet)
{
    auto red = UIColor::colorWithRed_green_blue_alpha(1, 0, 0, 1);
    auto green = UIColor::colorWithRed_green_blue_alpha(0, 1, 0, 1);
    auto root = makeListener();
    auto middle = makeListener();
    auto leaf = makeListener();
    root->addSubview(middle);
    middle->addSubview(leaf);

    // With none set anywhere, every view shows the same system tint.
    auto systemTint = leaf->tintColor();
    ASSERT_NE(systemTint, nullptr);
    EXPECT_EQ(root->tintColor(), systemTint);

    root->setTintColor(red);
    EXPECT_EQ(leaf->tintColor(), red);
    // Setting root's tint notifies root and each descendant that inherits it, once each.
    EXPECT_EQ((std::vector<int>{root->changes, middle->changes, leaf->changes}), (std::vector<int>{1, 1, 1}));

    // A view with its own tint shields its subtree.
    middle->setTintColor(green);
    root->setTintColor(systemTint);
    EXPECT_EQ(leaf->tintColor(), green);
    // Middle's green notifies middle and leaf, giving 2 each. Root's reset notifies only root,
    // giving 2, because middle's own tint shields its subtree.
    EXPECT_EQ((std::vector<int>{root->changes, middle->changes, leaf->changes}), (std::vector<int>{2, 2, 2}));

    // Unset: inherits again.
    middle->setTintColor(nullptr);
    // With middle unset, leaf inherits from root, which holds the system tint again.
    EXPECT_EQ(leaf->tintColor(), systemTint);

    // Moving into a tinted tree changes what the moved subtree shows, and tells it.
    auto tinted = makeView();
    tinted->setTintColor(red);
    int before = leaf->changes;
    // Middle leaves root for tinted, so leaf goes from the system tint to red and hears one
    // change.
    tinted->addSubview(middle);
    EXPECT_EQ(leaf->tintColor(), red);
    EXPECT_EQ(leaf->changes, before + 1);
}

TEST_F(UIViewTest, ADimmedViewShowsItsTintAsGreyAndHearsOfIt)
{
    struct Case {
        std::shared_ptr<UIColor> tint; // nullptr: the system tint
        CGFloat grey;
        CGFloat alpha;
        const char* why;
    };
    // The expected grey is the luma 0.299 r + 0.587 g + 0.114 b of the tint. Red (1, 0, 0) gives
    // 0.299, and a white of 0.8 gives 0.8. The system tint is taken as (0, 122/255, 1), which
    // gives about 0.395.
    const Case cases[] = {
        {nullptr, 0.299 * 0 + 0.587 * (122.0 / 255.0) + 0.114 * 1, 1, "the system blue"},
        {UIColor::colorWithRed_green_blue_alpha(1, 0, 0, 0.5), 0.299, 0.5, "a red keeps its alpha"},
        {UIColor::colorWithWhite_alpha(0.8, 1), 0.8, 1, "a grey stays the grey it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto root = makeListener();
        auto leaf = makeListener();
        auto shielded = makeListener();
        root->addSubview(leaf);
        root->addSubview(shielded);
        // shielded has a mode of its own, so root's dimming must not reach it.
        shielded->setTintAdjustmentMode(UIViewTintAdjustmentModeNormal);
        // A null tint leaves root showing the inherited system tint.
        root->setTintColor(c.tint);
        auto normal = leaf->tintColor();
        int before = leaf->changes;

        root->setTintAdjustmentMode(UIViewTintAdjustmentModeDimmed);
        CGFloat r, g, b, a;
        ASSERT_TRUE(leaf->tintColor()->getRed_green_blue_alpha(&r, &g, &b, &a));
        EXPECT_NEAR(r, c.grey, 1e-6) << "inherited dimming shows the tint's grey";
        EXPECT_NEAR(g, c.grey, 1e-6);
        EXPECT_NEAR(b, c.grey, 1e-6);
        EXPECT_NEAR(a, c.alpha, 1e-6);
        // Root, dimmed itself, shows the same grey as the leaf that inherits from it.
        EXPECT_TRUE(root->tintColor()->isEqual(*leaf->tintColor()));
        EXPECT_EQ(leaf->changes, before + 1) << "told once";
        EXPECT_TRUE(shielded->tintColor()->isEqual(*normal)) << "a view with a mode of its own keeps its colour";

        // A new tint while dimmed is told, and shows dimmed.
        root->setTintColor(UIColor::colorWithWhite_alpha(0.25, 1));
        EXPECT_EQ(leaf->changes, before + 2);
        // A white of 0.25 is already grey, so dimming leaves it equal to itself.
        EXPECT_TRUE(leaf->tintColor()->isEqual(*UIColor::colorWithWhite_alpha(0.25, 1)));
        root->setTintColor(c.tint);

        root->setTintAdjustmentMode(UIViewTintAdjustmentModeAutomatic);
        EXPECT_EQ(leaf->tintColor(), normal) << "undimmed: the tint itself again";
        // Four changes: dimming, the 0.25 tint, the restored tint, and undimming.
        EXPECT_EQ(leaf->changes, before + 4);

        // Moving into a dimmed tree dims; reading the tint does not count as a change.
        auto dimmed = makeView();
        dimmed->setTintAdjustmentMode(UIViewTintAdjustmentModeDimmed);
        // A null case tint is replaced by the resolved normal colour, so dimmed holds a real tint
        // to dim.
        dimmed->setTintColor(c.tint ? c.tint : normal);
        int moved = leaf->changes;
        dimmed->addSubview(leaf);
        EXPECT_EQ(leaf->changes, moved + 1);
        EXPECT_TRUE(leaf->tintColor()->isEqual(*UIView::dimmedTintColor(normal)));
    }
}

TEST_F(UIViewTest, LayoutRunsParentsFirstAndOnlyWhenMarked)
{
    std::vector<std::string> order;
    struct Laying : UIView {
        std::vector<std::string>* order = nullptr;
        std::string name;
        // Records each layoutSubviews call by name in the shared list, so the test sees both order
        // and count.
        void layoutSubviews() override { order->push_back(name); }
    };
    auto make = [&](const std::string& name) {
        auto view = std::make_shared<Laying>();
        view->order = &order;
        view->name = name;
        return view;
    };
    auto parent = make("parent");
    auto child = make("child");
    parent->addSubview(child);

    parent->layoutIfNeeded();
    // The first pass lays out both views, parent before child. The next call finds nothing marked
    // and adds nothing.
    EXPECT_EQ(order, (std::vector<std::string>{"parent", "child"}));
    parent->layoutIfNeeded();
    EXPECT_EQ(order.size(), 2u);

    child->setNeedsLayout();
    // Only child was marked, so only child runs again, bringing the size to 3.
    parent->layoutIfNeeded();
    EXPECT_EQ(order.back(), "child");
    EXPECT_EQ(order.size(), 3u);

    // A new size marks the view; the same size does not.
    child->setFrame(CGRectMake(0, 0, 10, 10));
    // The first setFrame changes the size from 0×0 to 10×10 and marks child. The second only moves
    // the origin, so one pass adds one entry, for 4.
    child->setFrame(CGRectMake(5, 5, 10, 10));
    parent->layoutIfNeeded();
    EXPECT_EQ(order.size(), 4u);
}

TEST_F(UIViewTest, AnimationAppliesAtOnceAndCompletesOnTheClock)
{
    struct Case {
        double duration, delay, completesAt;
    };
    // Completion comes at delay plus duration: 0.25 + 0 = 0.25, and 0.3 + 0.2 = 0.5.
    for (auto [duration, delay, completesAt] : {Case{0.25, 0, 0.25}, Case{0.3, 0.2, 0.5}}) {
        auto view = makeView();
        double start = clock->now();
        std::vector<double> completions;
        UIView::animateWithDuration_delay_options_animations_completion(duration, delay, 0, [&] { view->setAlpha(0.0); },
                                                                        [&](bool finished) {
                                                                            EXPECT_TRUE(finished);
                                                                            completions.push_back(clock->now() - start);
                                                                        });
        // The animated property takes its end value at once; only the completion waits for the
        // clock.
        EXPECT_EQ(view->alpha(), 0.0);
        // Stops 0.01 short of completion, then steps 0.02 past it, so the completion must fall in
        // that window.
        clock->advance(completesAt - 0.01);
        EXPECT_TRUE(completions.empty()) << duration << "+" << delay;
        clock->advance(0.02);
        ASSERT_EQ(completions.size(), 1u) << duration << "+" << delay;
        EXPECT_NEAR(completions[0], completesAt, 1e-9);
    }
}

TEST_F(UIViewTest, ZeroDurationAnimationCompletesOnTheNextTurn)
{
    auto view = makeView();
    bool completed = false;
    // With zero duration, the change applies at once but the completion waits until the fixture's
    // pump runs queued work.
    UIView::animateWithDuration_animations_completion(0, [&] { view->setHidden(true); }, [&](bool) { completed = true; });
    EXPECT_TRUE(view->isHidden());
    EXPECT_FALSE(completed);
    pump();
    EXPECT_TRUE(completed);
}

TEST_F(UIViewTest, DrawsTheTreeIntoAnImageContext)
{
    // 4 x 4 red view; a blue 2 x 2 subview at (2, 0) whose green subview (2 x 2 at (1, 1))
    // is cut by the blue one's bounds; a hidden white view over everything; and a view that
    // draws a black pixel itself at (0, 3).
    struct Dot : UIView {
        // Fills its own (0, 0) pixel, which its frame at (0, 3) places at root pixel (0, 3).
        void drawRect(CGRect) override
        {
            CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0, 0, 0, 1);
            CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 1, 1));
        }
    };
    auto root = makeView(CGRectMake(0, 0, 4, 4));
    root->setBackgroundColor(UIColor::redColor());
    auto blue = makeView(CGRectMake(2, 0, 2, 2));
    blue->setBackgroundColor(UIColor::blueColor());
    blue->setClipsToBounds(true);
    auto green = makeView(CGRectMake(1, 1, 2, 2));
    green->setBackgroundColor(UIColor::greenColor());
    blue->addSubview(green);
    auto hidden = makeView(CGRectMake(0, 0, 4, 4));
    hidden->setBackgroundColor(UIColor::whiteColor());
    hidden->setHidden(true);
    auto dot = std::make_shared<Dot>();
    dot->initWithFrame(CGRectMake(0, 3, 1, 1));
    root->addSubview(blue);
    root->addSubview(hidden);
    root->addSubview(dot);

    EXPECT_FALSE(root->drawViewHierarchyInRect_afterScreenUpdates(root->bounds(), true)) << "no current context";
    // An opaque 4×4 context at scale 1, so each point is one pixel and pixelAt takes point
    // coordinates directly.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), true, 1.0);
    EXPECT_TRUE(root->drawViewHierarchyInRect_afterScreenUpdates(root->bounds(), true));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_NE(image, nullptr);
    auto bitmap = image->CGImage();

    constexpr uint32_t red = 0xFFFF0000, blueWord = 0xFF0000FF, greenWord = 0xFF00FF00, black = 0xFF000000;
    struct Pixel {
        size_t x, y;
        uint32_t word;
        const char* why;
    };
    // Green at (1, 1) inside blue at (2, 0) starts at root (3, 1). Blue clips to its 2×2 bounds,
    // so only (3, 1) shows green, and (3, 2), at blue's y of 2, shows root red.
    for (const auto& p : std::vector<Pixel>{{0, 0, red, "the root's background"},
                                            {2, 0, blueWord, "a subview over it"},
                                            {3, 1, greenWord, "a subview's subview, offset by both frames"},
                                            {3, 2, red, "cut by the blue view's bounds"},
                                            {1, 1, red, "hidden views draw nothing"},
                                            {0, 3, black, "drawRect in the view's own coordinates"}})
        EXPECT_EQ(bitmap->pixelAt(p.x, p.y), p.word) << p.why;
}
