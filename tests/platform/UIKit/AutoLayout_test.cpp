/*
 * Checks the constraint-based layout of UIKit views. Each case builds a small view tree, activates
 * constraints on it and compares the frames from a layout pass with hand-worked rectangles. Three
 * tables (screenCases, scrollCases, formChanges) hold lambdas that build constraints for, or apply
 * a change to, a newly built fixture struct, and one test loops over each table. Every case
 * follows the same order: build the tree, activate constraints, call layoutIfNeeded on the root,
 * then read frame(). Other tests use the engine's static solveCount and freshSolveCount counters
 * and an NSLog test observer to check that passes skip needless or from-scratch solving and that
 * broken constraints are reported.
 */
#include "UIKitTestFixture.h"
#include "SizedView.h"

#include <functional>
#include <string>
#include <vector>

#include "Foundation/NSLog.h"

#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/NSLayoutDimension.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/LayoutEngine.h"
#include "UIKit/UILayoutGuide.h"
#include "UIKit/UIScrollView.h"

namespace {

using Constraints = std::vector<std::shared_ptr<NSLayoutConstraint>>;

// Makes a SizedView with the given natural size, turns off autoresizing-mask translation so that
// constraints place it, and adds it to superview. The caller still has to activate constraints for
// it.
std::shared_ptr<SizedView> makeConstrained(const std::shared_ptr<UIView>& superview, CGSize intrinsic = CGSizeMake(-1, -1))
{
    auto view = std::make_shared<SizedView>();
    view->init();
    view->size = intrinsic;
    // If this stays on, as it does for Screen's bar, the view keeps the frame set by hand, which
    // the first test checks for the bar in every row.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    superview->addSubview(view);
    return view;
}

// A 320 x 480 screen with views a, b (constrained, no natural size unless a case gives one)
// and a hand-placed bar at (0, 100, 320, 50).
struct Screen {
    std::shared_ptr<UIView> root;
    std::shared_ptr<SizedView> a;
    std::shared_ptr<SizedView> b;
    std::shared_ptr<UIView> bar;

    // Each Screen builds a new tree, so one case's constraints never reach another. The bar is
    // added last and gets no constraints of its own.
    Screen()
    {
        root = std::make_shared<UIView>();
        root->initWithFrame(CGRectMake(0, 0, 320, 480));
        a = makeConstrained(root);
        b = makeConstrained(root);
        bar = std::make_shared<UIView>();
        bar->initWithFrame(CGRectMake(0, 100, 320, 50));
        root->addSubview(bar);
    }
};

// One table row. The constraints lambda builds the case's constraints against a fresh Screen and
// may first set natural sizes or priorities. a and b are the frames expected after one layout
// pass.
struct ScreenCase {
    const char* reason;
    std::function<Constraints(Screen&)> constraints;
    CGRect a;
    CGRect b;
};

const ScreenCase screenCases[] = {
    { "a label pinned to its superview with insets",
      [](Screen& s) {
          // a: x = 20, width = 320 − 20 − 20 = 280, y = 15, height 30. b: top = 15 + 30 + 15 = 60
          // and bottom = 480 − 10 = 470, so height 410; leading and trailing copy a's x of 20 and
          // width of 280.
          return Constraints { s.a->leftAnchor()->constraintEqualToAnchor_constant(s.root->leftAnchor(), 20),
                               s.a->rightAnchor()->constraintEqualToAnchor_constant(s.root->rightAnchor(), -20),
                               s.a->topAnchor()->constraintEqualToAnchor_constant(s.root->topAnchor(), 15),
                               s.a->heightAnchor()->constraintEqualToConstant(30),
                               s.b->topAnchor()->constraintEqualToAnchor_constant(s.a->bottomAnchor(), 15),
                               s.b->leadingAnchor()->constraintEqualToAnchor(s.a->leadingAnchor()),
                               s.b->trailingAnchor()->constraintEqualToAnchor(s.a->trailingAnchor()),
                               s.b->bottomAnchor()->constraintEqualToAnchor_constant(s.root->bottomAnchor(), -10) };
      },
      CGRectMake(20, 15, 280, 30), CGRectMake(20, 60, 280, 410) },
    { "two buttons side by side, equally wide, with a gap",
      [](Screen& s) {
          // With equal widths w: 20 + w + 10 + w = 300, so w = 135, and b starts at 20 + 135 + 10
          // = 165. a's bottom is 480 − 18 = 462, giving y = 418; b shares a's centre line and
          // height.
          return Constraints { s.a->leftAnchor()->constraintEqualToAnchor_constant(s.root->leftAnchor(), 20),
                               s.b->leftAnchor()->constraintEqualToAnchor_constant(s.a->rightAnchor(), 10),
                               s.b->rightAnchor()->constraintEqualToAnchor_constant(s.root->rightAnchor(), -20),
                               s.a->widthAnchor()->constraintEqualToAnchor(s.b->widthAnchor()),
                               s.a->heightAnchor()->constraintEqualToConstant(44),
                               s.b->heightAnchor()->constraintEqualToAnchor(s.a->heightAnchor()),
                               s.a->bottomAnchor()->constraintEqualToAnchor_constant(s.root->bottomAnchor(), -18),
                               s.b->centerYAnchor()->constraintEqualToAnchor(s.a->centerYAnchor()) };
      },
      CGRectMake(20, 418, 135, 44), CGRectMake(165, 418, 135, 44) },
    { "a preferred width at low priority gives way to a required margin",
      [](Screen& s) {
          // The width of 500 at low priority cannot fit: the required left of 20 and right of at
          // most 300 cap it, and the expected width is the nearest reachable one, 280. b gets a
          // zero size and no position, and it is expected at the origin.
          auto wide = s.a->widthAnchor()->constraintEqualToConstant(500);
          wide->setPriority(UILayoutPriorityDefaultLow);
          return Constraints { wide, s.a->leftAnchor()->constraintEqualToAnchor_constant(s.root->leftAnchor(), 20),
                               s.a->rightAnchor()->constraintLessThanOrEqualToAnchor_constant(s.root->rightAnchor(), -20),
                               s.a->topAnchor()->constraintEqualToAnchor(s.root->topAnchor()), s.a->heightAnchor()->constraintEqualToConstant(10),
                               s.b->widthAnchor()->constraintEqualToConstant(0), s.b->heightAnchor()->constraintEqualToConstant(0) };
      },
      CGRectMake(20, 0, 280, 10), CGRectMake(0, 0, 0, 0) },
    { "the higher of two conflicting optional constraints holds",
      [](Screen& s) {
          // Both tops are optional and contradict each other (59 against 20). Priority 749 beats
          // 250, so y = 20. b gets no constraints and is expected to stay at CGRectZero.
          auto low = s.a->topAnchor()->constraintEqualToAnchor_constant(s.root->topAnchor(), 59);
          low->setPriority(250);
          auto high = s.a->topAnchor()->constraintEqualToAnchor_constant(s.root->topAnchor(), 20);
          high->setPriority(749);
          return Constraints { low, high, s.a->leftAnchor()->constraintEqualToAnchor(s.root->leftAnchor()),
                               s.a->widthAnchor()->constraintEqualToConstant(10), s.a->heightAnchor()->constraintEqualToConstant(10) };
      },
      CGRectMake(0, 20, 10, 10), CGRectZero },
    { "centred, half as wide as the superview",
      [](Screen& s) {
          // Width 0.5 × 320 = 160, centred on 160, gives x = 80. Height 90, centred on 240, gives
          // y = 195.
          return Constraints { s.a->centerXAnchor()->constraintEqualToAnchor(s.root->centerXAnchor()),
                               s.a->centerYAnchor()->constraintEqualToAnchor(s.root->centerYAnchor()),
                               s.a->widthAnchor()->constraintEqualToAnchor_multiplier(s.root->widthAnchor(), 0.5),
                               s.a->heightAnchor()->constraintEqualToConstant(90) };
      },
      CGRectMake(80, 195, 160, 90), CGRectZero },
    { "constrained views lean on a hand-placed one",
      [](Screen& s) {
          // The bar keeps its hand-set frame, so its bottom, 100 + 50 = 150, feeds a's top: y =
          // 160 and x = 0 + 15. b's top has only a lower bound, 160 + 130 + 20 = 310, and the
          // expected frame puts b exactly on that bound.
          return Constraints { s.a->topAnchor()->constraintEqualToAnchor_constant(s.bar->bottomAnchor(), 10),
                               s.a->leftAnchor()->constraintEqualToAnchor_constant(s.bar->leftAnchor(), 15),
                               s.a->widthAnchor()->constraintEqualToConstant(90), s.a->heightAnchor()->constraintEqualToConstant(130),
                               s.b->topAnchor()->constraintGreaterThanOrEqualToAnchor_constant(s.a->bottomAnchor(), 20),
                               s.b->leftAnchor()->constraintEqualToAnchor(s.a->leftAnchor()),
                               s.b->widthAnchor()->constraintEqualToConstant(50), s.b->heightAnchor()->constraintEqualToConstant(50) };
      },
      CGRectMake(15, 160, 90, 130), CGRectMake(15, 310, 50, 50) },
    { "the view that hugs harder keeps its natural width, the other fills the row",
      [](Screen& s) {
          // Natural widths and hugging are set before the lambda returns, so they are in place
          // when activation and layout run. The row leaves 320 − 20 − 8 − 20 = 272 to share. a
          // hugs at 750 and keeps 100; b hugs at 1, takes the other 172 and starts at 20 + 100 + 8
          // = 128.
          s.a->size = CGSizeMake(100, 20);
          s.b->size = CGSizeMake(60, 20);
          s.a->setContentHuggingPriority_forAxis(750, UILayoutConstraintAxis::Horizontal);
          s.b->setContentHuggingPriority_forAxis(1, UILayoutConstraintAxis::Horizontal);
          return Constraints { s.a->leftAnchor()->constraintEqualToAnchor_constant(s.root->leftAnchor(), 20),
                               s.b->leftAnchor()->constraintEqualToAnchor_constant(s.a->rightAnchor(), 8),
                               s.b->rightAnchor()->constraintEqualToAnchor_constant(s.root->rightAnchor(), -20),
                               s.a->topAnchor()->constraintEqualToAnchor(s.root->topAnchor()),
                               s.b->topAnchor()->constraintEqualToAnchor(s.root->topAnchor()) };
      },
      CGRectMake(20, 0, 100, 20), CGRectMake(128, 0, 172, 20) },
    { "too little room: the view that resists compression less is squeezed",
      [](Screen& s) {
          // The row leaves 320 − 15 − 15 − 15 = 275 for two views that each want 200. a resists at
          // 750 against b's 749, so a keeps 200 and b is squeezed to 75, starting at 15 + 200 + 15
          // = 230. Heights come from the natural 20.
          s.a->size = CGSizeMake(200, 20);
          s.b->size = CGSizeMake(200, 20);
          s.a->setContentCompressionResistancePriority_forAxis(750, UILayoutConstraintAxis::Horizontal);
          s.b->setContentCompressionResistancePriority_forAxis(749, UILayoutConstraintAxis::Horizontal);
          return Constraints { s.a->leftAnchor()->constraintEqualToAnchor_constant(s.root->leftAnchor(), 15),
                               s.b->leftAnchor()->constraintEqualToAnchor_constant(s.a->rightAnchor(), 15),
                               s.b->rightAnchor()->constraintEqualToAnchor_constant(s.root->rightAnchor(), -15),
                               s.a->topAnchor()->constraintEqualToAnchor(s.root->topAnchor()),
                               s.b->topAnchor()->constraintEqualToAnchor(s.root->topAnchor()) };
      },
      CGRectMake(15, 0, 200, 20), CGRectMake(230, 0, 75, 20) },
};

} // namespace

class AutoLayoutTest : public UIKitTest {};

TEST_F(AutoLayoutTest, ScreensLayOutAsConstrained)
{
    // A fresh Screen per row keeps the constraints and natural sizes of one case out of the next.
    for (const auto& c : screenCases) {
        Screen screen;
        // All of a row's constraints are activated together before the single layout pass; frames
        // are read only after layoutIfNeeded.
        NSLayoutConstraint::activateConstraints(c.constraints(screen));
        screen.root->layoutIfNeeded();
        EXPECT_EQ(screen.a->frame(), c.a) << c.reason;
        EXPECT_EQ(screen.b->frame(), c.b) << c.reason;
        EXPECT_EQ(screen.bar->frame(), CGRectMake(0, 100, 320, 50)) << c.reason << ": a hand-placed view keeps its frame";
    }
}

// Checks where activation stores a constraint: on the nearest view that contains both named views,
// or on the view itself when only one view is named.
TEST_F(AutoLayoutTest, ActiveConstraintsLiveOnTheNearestCommonAncestor)
{
    Screen screen;
    auto inner = makeConstrained(screen.a);
    // inner sits inside a, and b is a's sibling, so the nearest view that holds both is root.
    auto sideBySide = inner->leftAnchor()->constraintEqualToAnchor(screen.b->rightAnchor());
    auto own = inner->widthAnchor()->constraintEqualToConstant(5);
    NSLayoutConstraint::activateConstraints({ sideBySide, own });
    EXPECT_EQ(sideBySide->holder(), screen.root);
    EXPECT_EQ(own->holder(), inner);

    auto stranger = std::make_shared<UIView>();
    stranger->init();
    // stranger has no superview and is outside root's tree. setActive(true) is expected to leave
    // the constraint inactive rather than store it anywhere.
    auto unrelated = stranger->topAnchor()->constraintEqualToAnchor(screen.a->topAnchor());
    unrelated->setActive(true);
    EXPECT_FALSE(unrelated->isActive()) << "views of different trees share no ancestor";

    // Deactivating takes the constraint off its holder; own was the only constraint held by inner.
    own->setActive(false);
    EXPECT_TRUE(inner->constraints().empty());
}

TEST_F(AutoLayoutTest, AChangedConstantMovesTheViewAtTheNextLayoutPass)
{
    Screen screen;
    // A top of 480 with a height equal to the root's 480 places a just below the screen, at y =
    // 480.
    auto top = screen.a->topAnchor()->constraintEqualToAnchor_constant(screen.root->topAnchor(), 480);
    NSLayoutConstraint::activateConstraints({ top, screen.a->leftAnchor()->constraintEqualToAnchor(screen.root->leftAnchor()),
                                              screen.a->rightAnchor()->constraintEqualToAnchor(screen.root->rightAnchor()),
                                              screen.a->heightAnchor()->constraintEqualToAnchor(screen.root->heightAnchor()) });
    screen.root->layoutIfNeeded();
    EXPECT_EQ(screen.a->frame(), CGRectMake(0, 480, 320, 480));

    // root holds this constraint, since it is the nearest ancestor of a and root. Changing the
    // constant is expected to mark root as needing layout and to leave the frame alone until the
    // pass.
    top->setConstant(0);
    EXPECT_EQ(screen.a->frame().origin.y, 480) << "frames change in a layout pass, not at once";
    EXPECT_TRUE(screen.root->needsLayout());
    screen.root->layoutIfNeeded();
    EXPECT_EQ(screen.a->frame(), CGRectMake(0, 0, 320, 480));
}

TEST_F(AutoLayoutTest, RemovingAViewDropsTheConstraintsThatNameIt)
{
    Screen screen;
    auto content = makeConstrained(screen.root);
    auto label = makeConstrained(content);
    // content's top and left name root, so root holds them. Its width and height name content
    // alone, so content holds them.
    NSLayoutConstraint::activateConstraints({ content->topAnchor()->constraintEqualToAnchor(screen.root->topAnchor()),
                                              content->leftAnchor()->constraintEqualToAnchor(screen.root->leftAnchor()),
                                              content->widthAnchor()->constraintEqualToConstant(300),
                                              content->heightAnchor()->constraintEqualToConstant(200) });
    // Each call activates a new set of four label constraints with the given top. Three name
    // content and are held by it; the height names only label.
    auto pin = [&](double top) {
        NSLayoutConstraint::activateConstraints({ label->topAnchor()->constraintEqualToAnchor_constant(content->topAnchor(), top),
                                                  label->leftAnchor()->constraintEqualToAnchor_constant(content->leftAnchor(), 15),
                                                  label->rightAnchor()->constraintEqualToAnchor_constant(content->rightAnchor(), -15),
                                                  label->heightAnchor()->constraintEqualToConstant(20) });
    };
    pin(20);
    screen.root->layoutIfNeeded();
    // The label is 300 − 15 − 15 = 270 wide inside content's 300 x 200, at the top offset of 20.
    EXPECT_EQ(label->frame(), CGRectMake(15, 20, 270, 20));

    // Taken out and put back with other constraints: the old ones would contradict them.
    label->removeFromSuperview();
    // content held three label constraints plus its own two. Removing label is expected to drop
    // the three that name it.
    EXPECT_EQ(content->constraints().size(), 2u) << "only its own width and height are left";
    EXPECT_EQ(label->constraints().size(), 1u) << "the label keeps the constraint on itself alone";
    content->addSubview(label);
    pin(50);
    screen.root->layoutIfNeeded();
    EXPECT_EQ(label->frame(), CGRectMake(15, 50, 270, 20));
    // content's constraints are held by root and by content itself, so removing the label does not
    // touch them.
    EXPECT_EQ(content->frame(), CGRectMake(0, 0, 300, 200)) << "constraints among the views that stay are kept";
}

namespace {

// Remakes its constraints in updateConstraints, as a cell does when its content changes.
struct UpdatingView : UIView {
    // Must be set before a pass asks this view to update, because updateConstraints dereferences
    // it without a check.
    std::shared_ptr<UIView> child;
    // The constraint made by the last update. The next update deactivates it before making one
    // with the new offset; otherwise the old and new left constraints would both be active and
    // contradict each other.
    std::shared_ptr<NSLayoutConstraint> left;
    // Gap between child's left edge and this view's left edge, read by the next updateConstraints.
    double offset = 10;
    // Optional record of call order; when null, nothing is recorded.
    std::vector<std::string>* journal = nullptr;

    // Each call replaces the left constraint with one built from the current offset, then records
    // "parent" and runs the base class's update last.
    void updateConstraints() override
    {
        if (left)
            left->setActive(false);
        left = child->leftAnchor()->constraintEqualToAnchor_constant(leftAnchor(), offset);
        left->setActive(true);
        if (journal)
            journal->push_back("parent");
        UIView::updateConstraints();
    }
};

// Records each updateConstraints call. journal is dereferenced without a check, so it must be set
// before the view is asked to update.
struct JournalView : UIView {
    std::vector<std::string>* journal = nullptr;
    void updateConstraints() override
    {
        journal->push_back("child");
        UIView::updateConstraints();
    }
};

} // namespace

TEST_F(AutoLayoutTest, UpdateConstraintsRunsInTheLayoutPassSubviewsFirst)
{
    std::vector<std::string> journal;
    auto parent = std::make_shared<UpdatingView>();
    parent->initWithFrame(CGRectMake(0, 0, 200, 100));
    parent->journal = &journal;
    auto child = std::make_shared<JournalView>();
    child->init();
    child->journal = &journal;
    child->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(child);
    parent->child = child;
    NSLayoutConstraint::activateConstraints({ child->topAnchor()->constraintEqualToAnchor(parent->topAnchor()),
                                              child->widthAnchor()->constraintEqualToConstant(20),
                                              child->heightAnchor()->constraintEqualToConstant(20) });

    // The child is marked first and the parent second, but the expected journal is child then
    // parent, so marking order does not decide the update order.
    child->setNeedsUpdateConstraints();
    parent->setNeedsUpdateConstraints();
    parent->layoutIfNeeded();
    EXPECT_EQ(journal, (std::vector<std::string> { "child", "parent" }));
    // x = 10 is the default offset, from the constraint UpdatingView made during this same pass.
    EXPECT_EQ(child->frame(), CGRectMake(10, 0, 20, 20)) << "constraints made in updateConstraints count in the same pass";

    // Only the parent is marked this time, so a single new "parent" entry brings the journal to 3.
    parent->offset = 70;
    parent->setNeedsUpdateConstraints();
    parent->layoutIfNeeded();
    EXPECT_EQ(child->frame(), CGRectMake(70, 0, 20, 20));
    EXPECT_EQ(journal.size(), 3u) << "only marked views update";
}

namespace {

// Places its header by hand in layoutSubviews; constrained views below lean on the header.
struct HeaderView : UIView {
    // Placed by hand in layoutSubviews and never constrained; body's top leans on its bottom.
    std::shared_ptr<UIView> header;
    double headerHeight = 40;
    // The header's frame is set after the base class's layout. The test expects the solve to take
    // that new frame into account within the same pass.
    void layoutSubviews() override
    {
        UIView::layoutSubviews();
        header->setFrame(CGRectMake(0, 0, bounds().size.width, headerHeight));
    }
};

} // namespace

TEST_F(AutoLayoutTest, HandPlacedFramesSetDuringLayoutAreSolvedAgainInTheSamePass)
{
    // With headerHeight 40 the body runs from 40 to 480, height 440. With 100 it starts at 100,
    // height 380.
    auto view = std::make_shared<HeaderView>();
    view->initWithFrame(CGRectMake(0, 0, 320, 480));
    view->header = std::make_shared<UIView>();
    view->header->init();
    view->addSubview(view->header);
    auto body = makeConstrained(view);
    NSLayoutConstraint::activateConstraints({ body->topAnchor()->constraintEqualToAnchor(view->header->bottomAnchor()),
                                              body->leftAnchor()->constraintEqualToAnchor(view->leftAnchor()),
                                              body->rightAnchor()->constraintEqualToAnchor(view->rightAnchor()),
                                              body->bottomAnchor()->constraintEqualToAnchor(view->bottomAnchor()) });
    view->layoutIfNeeded();
    EXPECT_EQ(body->frame(), CGRectMake(0, 40, 320, 440));

    view->headerHeight = 100;
    // headerHeight is a plain field, so changing it marks nothing. setNeedsLayout is what makes
    // the next layoutIfNeeded call layoutSubviews again.
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(body->frame(), CGRectMake(0, 100, 320, 380));
}

TEST_F(AutoLayoutTest, NestedConstrainedViewsGetFramesInTheirSuperviewsCoordinates)
{
    Screen screen;
    auto inner = makeConstrained(screen.a);
    NSLayoutConstraint::activateConstraints({ screen.a->leftAnchor()->constraintEqualToAnchor_constant(screen.root->leftAnchor(), 30),
                                              screen.a->topAnchor()->constraintEqualToAnchor_constant(screen.root->topAnchor(), 40),
                                              screen.a->widthAnchor()->constraintEqualToConstant(100),
                                              screen.a->heightAnchor()->constraintEqualToConstant(100),
                                              inner->leftAnchor()->constraintEqualToAnchor_constant(screen.a->leftAnchor(), 5),
                                              inner->topAnchor()->constraintEqualToAnchor_constant(screen.a->topAnchor(), 5),
                                              inner->rightAnchor()->constraintEqualToAnchor_constant(screen.a->rightAnchor(), -5),
                                              inner->bottomAnchor()->constraintEqualToAnchor_constant(screen.a->bottomAnchor(), -5) });
    screen.root->layoutIfNeeded();
    EXPECT_EQ(screen.a->frame(), CGRectMake(30, 40, 100, 100));
    // inner is inset 5 from each edge of a: 100 − 5 − 5 = 90. Its origin (5, 5) is in a's space,
    // not root's (35, 45).
    EXPECT_EQ(inner->frame(), CGRectMake(5, 5, 90, 90));
}

TEST_F(AutoLayoutTest, ContradictingRequiredConstraintsAreLoggedNotFatal)
{
    Screen screen;
    // The two required widths of 50 and 80 contradict each other, and the test expects the first
    // one activated to hold.
    NSLayoutConstraint::activateConstraints({ screen.a->widthAnchor()->constraintEqualToConstant(50),
                                              screen.a->widthAnchor()->constraintEqualToConstant(80),
                                              screen.a->heightAnchor()->constraintEqualToConstant(-1),
                                              screen.a->leftAnchor()->constraintEqualToAnchor(screen.root->leftAnchor()),
                                              screen.a->topAnchor()->constraintEqualToAnchor(screen.root->topAnchor()) });
    // b's only constraint gets priority 0, and b is expected to stay at CGRectZero. Reaching the
    // checks after layoutIfNeeded shows the pass returns despite the contradiction.
    auto invalid = screen.b->widthAnchor()->constraintEqualToConstant(10);
    invalid->setPriority(0);
    invalid->setActive(true);
    screen.root->layoutIfNeeded();
    EXPECT_EQ(screen.a->frame().size.width, 50) << "the first of two contradicting constraints holds";
    EXPECT_EQ(screen.b->frame(), CGRectZero);
}

TEST_F(AutoLayoutTest, TopLayoutGuideSitsUnderTheStatusBar)
{
    auto controller = std::make_shared<UIViewController>();
    controller->init();
    // showWindow comes from the UIKitTest fixture and puts the controller's view into a window,
    // which gives the guides their lengths.
    auto window = showWindow(controller);
    auto view = controller->view();
    auto label = makeConstrained(view);
    NSLayoutConstraint::activateConstraints({ label->topAnchor()->constraintEqualToAnchor_constant(controller->topLayoutGuide()->bottomAnchor(), 15),
                                              label->leftAnchor()->constraintEqualToAnchor_constant(view->leftAnchor(), 15),
                                              label->widthAnchor()->constraintEqualToConstant(100),
                                              label->bottomAnchor()->constraintEqualToAnchor(controller->bottomLayoutGuide()->topAnchor()) });
    window->layoutIfNeeded();
    EXPECT_EQ(controller->topLayoutGuide()->length(), 20);
    EXPECT_EQ(controller->topLayoutGuide()->layoutFrame(), CGRectMake(0, 0, 320, 20));
    // The label's top is the guide's bottom, 20, plus 15 = 35. A height of 445 puts its bottom at
    // 480, where the bottom guide's top is expected to be.
    EXPECT_EQ(label->frame(), CGRectMake(15, 35, 100, 445));
}

namespace {

// A 320 x 200 scroll view filling the screen's top, and a content view inside it.
struct ScrollScreen {
    std::shared_ptr<UIView> root;
    std::shared_ptr<UIScrollView> scroll;
    std::shared_ptr<SizedView> content;

    // content is built with makeConstrained inside scroll; each row adds the constraints that tie
    // it to scroll.
    ScrollScreen()
    {
        root = std::make_shared<UIView>();
        root->initWithFrame(CGRectMake(0, 0, 320, 480));
        scroll = std::make_shared<UIScrollView>();
        scroll->initWithFrame(CGRectMake(0, 0, 320, 200));
        root->addSubview(scroll);
        content = makeConstrained(scroll);
    }
};

// One row: constraints for a fresh ScrollScreen, the expected content frame, and the expected
// contentSize after layout.
struct ScrollCase {
    const char* reason;
    std::function<Constraints(ScrollScreen&)> constraints;
    CGRect content;
    CGSize contentSize;
};

const ScrollCase scrollCases[] = {
    { "content pinned to all four edges, its own height: the content size is the content's",
      [](ScrollScreen& s) {
          // Edges pinned with no insets: width 320 from the scroll view and height 600, so
          // contentSize is 320 x 600, taller than the 200-high scroll view.
          return Constraints { s.content->topAnchor()->constraintEqualToAnchor(s.scroll->topAnchor()),
                               s.content->leftAnchor()->constraintEqualToAnchor(s.scroll->leftAnchor()),
                               s.content->rightAnchor()->constraintEqualToAnchor(s.scroll->rightAnchor()),
                               s.content->bottomAnchor()->constraintEqualToAnchor(s.scroll->bottomAnchor()),
                               s.content->widthAnchor()->constraintEqualToAnchor(s.scroll->widthAnchor()),
                               s.content->heightAnchor()->constraintEqualToConstant(600) };
      },
      CGRectMake(0, 0, 320, 600), CGSizeMake(320, 600) },
    { "insets from the edges add to the content size",
      [](ScrollScreen& s) {
          // Width 320 − 20 = 300. Content size is the content plus its insets: 10 + 300 + 10 = 320
          // wide and 20 + 400 + 30 = 450 tall.
          return Constraints { s.content->topAnchor()->constraintEqualToAnchor_constant(s.scroll->topAnchor(), 20),
                               s.content->leadingAnchor()->constraintEqualToAnchor_constant(s.scroll->leadingAnchor(), 10),
                               s.content->trailingAnchor()->constraintEqualToAnchor_constant(s.scroll->trailingAnchor(), -10),
                               s.content->bottomAnchor()->constraintEqualToAnchor_constant(s.scroll->bottomAnchor(), -30),
                               s.content->widthAnchor()->constraintEqualToAnchor_constant(s.scroll->widthAnchor(), -20),
                               s.content->heightAnchor()->constraintEqualToConstant(400) };
      },
      CGRectMake(10, 20, 300, 400), CGSizeMake(320, 450) },
    { "pages side by side, each as wide as the scroll view: the content is as wide as all of them",
      [](ScrollScreen& s) {
          // Width 3 × 320 = 960 and height equal to the scroll view's 200. With all edges pinned,
          // contentSize is 960 x 200.
          return Constraints { s.content->topAnchor()->constraintEqualToAnchor(s.scroll->topAnchor()),
                               s.content->leftAnchor()->constraintEqualToAnchor(s.scroll->leftAnchor()),
                               s.content->rightAnchor()->constraintEqualToAnchor(s.scroll->rightAnchor()),
                               s.content->bottomAnchor()->constraintEqualToAnchor(s.scroll->bottomAnchor()),
                               s.content->widthAnchor()->constraintEqualToAnchor_multiplier(s.scroll->widthAnchor(), 3),
                               s.content->heightAnchor()->constraintEqualToAnchor(s.scroll->heightAnchor()) };
      },
      CGRectMake(0, 0, 960, 200), CGSizeMake(960, 200) },
    { "content pinned to the top only keeps the size it was given",
      [](ScrollScreen& s) {
          // With no right or bottom pin, the constraints fix no content size, so the hand-set 320
          // x 1000 is expected to survive the pass.
          s.scroll->setContentSize(CGSizeMake(320, 1000));
          return Constraints { s.content->topAnchor()->constraintEqualToAnchor(s.scroll->topAnchor()),
                               s.content->leftAnchor()->constraintEqualToAnchor(s.scroll->leftAnchor()),
                               s.content->widthAnchor()->constraintEqualToConstant(100),
                               s.content->heightAnchor()->constraintEqualToConstant(50) };
      },
      CGRectMake(0, 0, 100, 50), CGSizeMake(320, 1000) },
};

} // namespace

// The content of a scroll view is laid out in the content's own space: edges pinned to the
// scroll view make the content size, and scrolling moves the content without solving again.
TEST_F(AutoLayoutTest, ContentConstrainedToAScrollViewSetsTheContentSizeAndScrolls)
{
    for (const auto& c : scrollCases) {
        ScrollScreen screen;
        NSLayoutConstraint::activateConstraints(c.constraints(screen));
        screen.root->layoutIfNeeded();
        EXPECT_EQ(screen.content->frame(), c.content) << c.reason;
        EXPECT_EQ(screen.scroll->contentSize(), c.contentSize) << c.reason;

        // Scrolled to the end: the content keeps its frame in the content's space, so it
        // shows moved, and nothing is solved for it.
        const auto solves = Layout::Engine::solveCount();
        // maximumContentOffset differs from row to row. Whatever its value, the content frame must
        // not change and solveCount must not move.
        screen.scroll->setContentOffset(screen.scroll->maximumContentOffset());
        screen.root->layoutIfNeeded();
        EXPECT_EQ(screen.content->frame(), c.content) << c.reason;
        EXPECT_EQ(Layout::Engine::solveCount(), solves) << c.reason;
    }
}

// A view inside the scroll view held to a view outside it stays put on screen as the content
// moves, so there the offset is an input of the solve.
TEST_F(AutoLayoutTest, ContentHeldToAViewOutsideTheScrollViewStaysOnScreen)
{
    ScrollScreen screen;
    // badge lives inside the scroll view but is held to root, so its position depends on the
    // offset.
    auto badge = makeConstrained(screen.scroll);
    NSLayoutConstraint::activateConstraints({ screen.content->topAnchor()->constraintEqualToAnchor(screen.scroll->topAnchor()),
                                              screen.content->leftAnchor()->constraintEqualToAnchor(screen.scroll->leftAnchor()),
                                              screen.content->rightAnchor()->constraintEqualToAnchor(screen.scroll->rightAnchor()),
                                              screen.content->bottomAnchor()->constraintEqualToAnchor(screen.scroll->bottomAnchor()),
                                              screen.content->widthAnchor()->constraintEqualToConstant(320),
                                              screen.content->heightAnchor()->constraintEqualToConstant(800),
                                              badge->topAnchor()->constraintEqualToAnchor_constant(screen.root->topAnchor(), 10),
                                              badge->leftAnchor()->constraintEqualToAnchor_constant(screen.root->leftAnchor(), 10),
                                              badge->widthAnchor()->constraintEqualToConstant(20),
                                              badge->heightAnchor()->constraintEqualToConstant(20) });
    screen.root->layoutIfNeeded();
    EXPECT_EQ(badge->frame(), CGRectMake(10, 10, 20, 20));
    // An offset of 300 shifts the scroll view's content space. Holding badge 10 below root's top
    // then needs y = 10 + 300 = 310 in that space, while content keeps its own frame.
    screen.scroll->setContentOffset(CGPointMake(0, 300));
    screen.root->layoutIfNeeded();
    EXPECT_EQ(badge->frame(), CGRectMake(10, 310, 20, 20));
    EXPECT_EQ(screen.content->frame(), CGRectMake(0, 0, 320, 800));
}

namespace {

// A form on a 320 x 480 root: a title with a natural size and a note beside it, a card
// holding a field, a hand-placed bar, a scroll view with content and a badge held to the
// bar. Every frame is fully determined by the constraints, so a layout that has seen
// changes and one laid out for the first time must agree.
struct Form {
    std::shared_ptr<UIView> root;
    std::shared_ptr<SizedView> title, note, card, field;
    std::shared_ptr<UIView> bar;
    std::shared_ptr<UIScrollView> scroll;
    std::shared_ptr<SizedView> content, badge;
    // Handles to constraints that formChanges alter after activation.
    std::shared_ptr<NSLayoutConstraint> titleTop, noteGap, fieldLeft, fieldHeight, cardLow, cardHigh, contentHeight;

    // Built without a layout pass, so the same constructor serves both as a tree to change after
    // layout and as the fresh reference.
    Form()
    {
        root = std::make_shared<UIView>();
        root->initWithFrame(CGRectMake(0, 0, 320, 480));
        title = makeConstrained(root, CGSizeMake(120, 21));
        note = makeConstrained(root, CGSizeMake(60, 21));
        card = makeConstrained(root);
        field = makeConstrained(card);
        bar = std::make_shared<UIView>();
        bar->initWithFrame(CGRectMake(0, 430, 320, 50));
        root->addSubview(bar);
        scroll = std::make_shared<UIScrollView>();
        scroll->initWithFrame(CGRectMake(0, 250, 320, 150));
        root->addSubview(scroll);
        content = makeConstrained(scroll);
        badge = makeConstrained(scroll);

        // The title hugs harder than the note, so any spare room in the title row goes to the
        // note.
        title->setContentHuggingPriority_forAxis(750, UILayoutConstraintAxis::Horizontal);
        note->setContentHuggingPriority_forAxis(250, UILayoutConstraintAxis::Horizontal);
        titleTop = title->topAnchor()->constraintEqualToAnchor_constant(root->topAnchor(), 20);
        noteGap = note->leftAnchor()->constraintEqualToAnchor_constant(title->rightAnchor(), 8);
        fieldLeft = field->leftAnchor()->constraintEqualToAnchor_constant(card->leftAnchor(), 10);
        fieldHeight = field->heightAnchor()->constraintEqualToConstant(30);
        // Two optional card heights contradict each other; 500 beats 250, so the card is 140 tall
        // until a change reorders them.
        cardLow = card->heightAnchor()->constraintEqualToConstant(100);
        cardLow->setPriority(250);
        cardHigh = card->heightAnchor()->constraintEqualToConstant(140);
        cardHigh->setPriority(500);
        contentHeight = content->heightAnchor()->constraintEqualToConstant(600);
        // Title: x 15, y 20, natural width 120. The row leaves 320 − 15 − 8 − 15 = 282, so the
        // note gets 162 from x 143. Card: top 20 + 21 + 10 = 51, full width, height 140. Field: x
        // 10, width 300, height 30, centred in the card. Badge: top 430 − 30 = 400 in the root's
        // space.
        NSLayoutConstraint::activateConstraints({
            titleTop, title->leftAnchor()->constraintEqualToAnchor_constant(root->leftAnchor(), 15),
            noteGap, note->rightAnchor()->constraintEqualToAnchor_constant(root->rightAnchor(), -15),
            note->topAnchor()->constraintEqualToAnchor(title->topAnchor()),
            card->topAnchor()->constraintEqualToAnchor_constant(title->bottomAnchor(), 10),
            card->leftAnchor()->constraintEqualToAnchor(root->leftAnchor()),
            card->rightAnchor()->constraintEqualToAnchor(root->rightAnchor()), cardLow, cardHigh,
            fieldLeft, field->rightAnchor()->constraintEqualToAnchor_constant(card->rightAnchor(), -10),
            field->centerYAnchor()->constraintEqualToAnchor(card->centerYAnchor()), fieldHeight,
            content->topAnchor()->constraintEqualToAnchor(scroll->topAnchor()),
            content->leftAnchor()->constraintEqualToAnchor(scroll->leftAnchor()),
            content->rightAnchor()->constraintEqualToAnchor(scroll->rightAnchor()),
            content->bottomAnchor()->constraintEqualToAnchor(scroll->bottomAnchor()),
            content->widthAnchor()->constraintEqualToAnchor(scroll->widthAnchor()), contentHeight,
            badge->topAnchor()->constraintEqualToAnchor_constant(bar->topAnchor(), -30),
            badge->rightAnchor()->constraintEqualToAnchor_constant(root->rightAnchor(), -10),
            badge->widthAnchor()->constraintEqualToConstant(20), badge->heightAnchor()->constraintEqualToConstant(20) });
    }
};

// Walks both trees in step and compares frames, matching subviews by their index in subviews().
void expectSameFrames(UIView& changed, UIView& fresh, const char* reason)
{
    EXPECT_EQ(changed.frame(), fresh.frame()) << reason;
    auto a = changed.subviews();
    auto b = fresh.subviews();
    // ASSERT_EQ returns only from this helper call, which keeps the loop from indexing past the
    // shorter list; the test itself goes on.
    ASSERT_EQ(a.size(), b.size()) << reason;
    for (size_t i = 0; i < a.size(); ++i)
        expectSameFrames(*a[i], *b[i], reason);
}

// A change that is applied both to a form that has been laid out and to one that has not.
struct FormChange {
    const char* reason;
    std::function<void(Form&)> change;
};

const FormChange formChanges[] = {
    { "the title's text grows", [](Form& f) { f.title->size = CGSizeMake(170, 42); f.title->invalidateIntrinsicContentSize(); } },
    { "a constant changes", [](Form& f) { f.titleTop->setConstant(64); } },
    { "an optional priority drops below another", [](Form& f) { f.cardHigh->setPriority(200); } },
    { "an optional priority rises", [](Form& f) { f.cardLow->setPriority(700); } },
    { "a hugging priority changes", [](Form& f) { f.note->setContentHuggingPriority_forAxis(800, UILayoutConstraintAxis::Horizontal); } },
    { "a constraint goes while its view stays, another takes its place",
      [](Form& f) {
          // The old constraint is deactivated first so that the new left of 40 never stands beside
          // the old one of 10.
          f.fieldLeft->setActive(false);
          f.field->leftAnchor()->constraintEqualToAnchor_constant(f.card->leftAnchor(), 40)->setActive(true);
      } },
    { "a view moves to another superview",
      [](Form& f) {
          // addSubview moves note from root into card, and the two new constraints give it a
          // position there.
          f.card->addSubview(f.note);
          NSLayoutConstraint::activateConstraints({ f.note->leftAnchor()->constraintEqualToAnchor(f.card->leftAnchor()),
                                                    f.note->topAnchor()->constraintEqualToAnchor(f.card->topAnchor()) });
      } },
    { "a view leaves the tree", [](Form& f) { f.field->removeFromSuperview(); } },
    { "a view comes with constraints",
      [](Form& f) {
          // The new view has natural size 44 x 44 and is pinned to the card's bottom-right corner.
          auto extra = makeConstrained(f.card, CGSizeMake(44, 44));
          NSLayoutConstraint::activateConstraints({ extra->rightAnchor()->constraintEqualToAnchor(f.card->rightAnchor()),
                                                    extra->bottomAnchor()->constraintEqualToAnchor(f.card->bottomAnchor()) });
      } },
    { "a view is hidden", [](Form& f) { f.note->setHidden(true); } },
    { "the root is resized", [](Form& f) { f.root->setFrame(CGRectMake(0, 0, 375, 667)); } },
    { "a hand-placed view moves", [](Form& f) { f.bar->setFrame(CGRectMake(0, 380, 320, 100)); } },
    { "the content grows", [](Form& f) { f.contentHeight->setConstant(900); } },
    { "the content scrolls", [](Form& f) { f.scroll->setContentOffset(CGPointMake(0, 120)); } },
    { "a view stops translating its frame",
      [](Form& f) {
          // Translation is turned off before the bar's constraints are activated, so the
          // constraints place it: 200 x 60 at the root's bottom-left.
          f.bar->setTranslatesAutoresizingMaskIntoConstraints(false);
          NSLayoutConstraint::activateConstraints({ f.bar->leftAnchor()->constraintEqualToAnchor(f.root->leftAnchor()),
                                                    f.bar->bottomAnchor()->constraintEqualToAnchor(f.root->bottomAnchor()),
                                                    f.bar->widthAnchor()->constraintEqualToConstant(200),
                                                    f.bar->heightAnchor()->constraintEqualToConstant(60) });
      } },
};

} // namespace

// The tree keeps its solver between passes: each change is taken in where it happened,
// without building the solver afresh, and the frames are those of a form laid out with the
// change for the first time.
TEST_F(AutoLayoutTest, ChangesToALaidOutTreeAgreeWithAFreshLayout)
{
    // Each row is laid out twice. First as a change to a tree already solved, counted to show no
    // fresh solve happens; then as a change applied before a new Form's first layout, which serves
    // as the reference.
    for (const auto& c : formChanges) {
        Form changed;
        changed.root->layoutIfNeeded();
        c.change(changed);
        // freshSolveCount counts solves built from scratch; the change must be taken in by the
        // solver the tree kept.
        const auto fresh = Layout::Engine::freshSolveCount();
        changed.root->layoutIfNeeded();
        EXPECT_EQ(Layout::Engine::freshSolveCount(), fresh) << c.reason;

        Form first;
        c.change(first);
        first.root->layoutIfNeeded();
        // Frames are compared over the whole tree, scroll view content included, followed by the
        // content size.
        expectSameFrames(*changed.root, *first.root, c.reason);
        EXPECT_EQ(changed.scroll->contentSize(), first.scroll->contentSize()) << c.reason;
    }
}

TEST_F(AutoLayoutTest, APassWithNothingChangedSolvesNothing)
{
    Form form;
    form.root->layoutIfNeeded();
    const auto solves = Layout::Engine::solveCount();
    // setNeedsLayout changes no constraint, size or frame, so the pass is expected to run without
    // any solve.
    form.root->setNeedsLayout();
    form.card->setNeedsLayout();
    form.root->layoutIfNeeded();
    EXPECT_EQ(Layout::Engine::solveCount(), solves);
}

TEST_F(AutoLayoutTest, AnActiveConstraintMovesBetweenOptionalPrioritiesOnly)
{
    Form form;
    form.root->layoutIfNeeded();
    std::vector<std::string> log;
    NSLogSetObserverForTesting([&](const std::string& message) { log.push_back(message); });
    // Both calls target active constraints and cross the required boundary, one down and one up.
    // Each is expected to be refused, keeping the old priority, and to log one message.
    form.titleTop->setPriority(500);
    form.cardHigh->setPriority(UILayoutPriorityRequired);
    NSLogSetObserverForTesting(nullptr);
    EXPECT_EQ(form.titleTop->priority(), UILayoutPriorityRequired);
    EXPECT_EQ(form.cardHigh->priority(), 500);
    EXPECT_EQ(log.size(), 2u);

    // While inactive the constraint may take required. Once reactivated, 140 is required and wins
    // over the 100 at 250.
    form.cardHigh->setActive(false);
    form.cardHigh->setPriority(UILayoutPriorityRequired);
    EXPECT_EQ(form.cardHigh->priority(), UILayoutPriorityRequired) << "an inactive constraint takes any priority";
    form.cardHigh->setActive(true);
    form.root->layoutIfNeeded();
    EXPECT_EQ(form.card->frame().size.height, 140);
}

// A constant that makes two required constraints contradict is broken as a fresh layout
// breaks it: the first in the tree's order holds, the other is logged at every solve.
TEST_F(AutoLayoutTest, AConstantThatContradictsIsLoggedAndBrokenAsAtFirst)
{
    Screen screen;
    // The two widths are equal, so both required constraints can hold at first.
    auto first = screen.a->widthAnchor()->constraintEqualToConstant(50);
    auto second = screen.a->widthAnchor()->constraintEqualToConstant(50);
    NSLayoutConstraint::activateConstraints({ first, second, screen.a->heightAnchor()->constraintEqualToConstant(10),
                                              screen.a->leftAnchor()->constraintEqualToAnchor(screen.root->leftAnchor()),
                                              screen.a->topAnchor()->constraintEqualToAnchor(screen.root->topAnchor()) });
    screen.root->layoutIfNeeded();
    EXPECT_EQ(screen.a->frame().size.width, 50);

    std::vector<std::string> log;
    NSLogSetObserverForTesting([&](const std::string& message) { log.push_back(message); });
    // Now 50 and 80 contradict each other. first was activated earlier and is expected to hold,
    // with one log message from the solve.
    second->setConstant(80);
    screen.root->layoutIfNeeded();
    EXPECT_EQ(screen.a->frame().size.width, 50) << "the first of the two holds";
    EXPECT_EQ(log.size(), 1u);
    // Resizing the root forces another solve, and the same contradiction is logged again.
    screen.root->setFrame(CGRectMake(0, 0, 300, 480));
    screen.root->layoutIfNeeded();
    EXPECT_EQ(log.size(), 2u) << "logged again when the tree is solved again";

    // second changes before first, but no pass runs between the two calls, so no solve sees 70
    // against 50 and the log stays at 2.
    second->setConstant(70);
    first->setConstant(70);
    screen.root->layoutIfNeeded();
    NSLogSetObserverForTesting(nullptr);
    EXPECT_EQ(screen.a->frame().size.width, 70) << "agreeing again, both hold";
    EXPECT_EQ(log.size(), 2u);
}
