// Layout margins, the guides built on them, and a table's cells keeping to the readable column.
#include "UIKitTestFixture.h"

#include <cmath>

#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UILayoutGuide.h"
#include "UIKit/UITableView.h"

namespace {

// Counts layoutMarginsDidChange.
struct MarginWatcher : UIView {
    // Each call adds one, so a test can tell which views were told that their margins in effect
    // changed.
    int changes = 0;
    void layoutMarginsDidChange() override { ++changes; }
};

// Gives back the watcher type rather than a plain view, so the tests can read `changes` on any
// view they make.
std::shared_ptr<MarginWatcher> makeView(CGRect frame)
{
    auto view = std::make_shared<MarginWatcher>();
    view->initWithFrame(frame);
    return view;
}

// A subview held to four edges of `guide` by required constraints.
std::shared_ptr<UIView> pinnedTo(const std::shared_ptr<UIView>& owner, const std::shared_ptr<UILayoutGuide>& guide)
{
    // With autoresizing constraints turned off, the content view's frame comes only from the four
    // guide constraints below; left on, those constraints would fight the frame the autoresizing
    // mask asks for.
    auto content = std::make_shared<UIView>();
    content->init();
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Added to the owner before the constraints are activated, so the content view and the guide
    // share a view tree when the constraints tie them together.
    owner->addSubview(content);
    NSLayoutConstraint::activateConstraints({content->leftAnchor()->constraintEqualToAnchor(guide->leftAnchor()),
                                             content->rightAnchor()->constraintEqualToAnchor(guide->rightAnchor()),
                                             content->topAnchor()->constraintEqualToAnchor(guide->topAnchor()),
                                             content->bottomAnchor()->constraintEqualToAnchor(guide->bottomAnchor())});
    return content;
}

} // namespace

class LayoutMarginsTest : public UIKitTest {};

TEST_F(LayoutMarginsTest, MarginsUnlessSetAndAsSet)
{
    // A view that is no controller's root and has no margins set reads 8 on every side.
    auto plain = makeView(CGRectMake(0, 0, 200, 100));
    EXPECT_EQ(plain->layoutMargins(), UIEdgeInsetsMake(8, 8, 8, 8)) << "a plain view keeps 8 on every side";

    struct Case {
        const char* why;
        double width;
        UIEdgeInsets expected;
    };
    // A controller's root view takes its side margins from its width (16 at 375, 20 at 414) and
    // keeps none at top and bottom.
    const Case roots[] = {
        {"a phone's screen", 375, UIEdgeInsetsMake(0, 16, 0, 16)},
        {"the largest phones", 414, UIEdgeInsetsMake(0, 20, 0, 20)},
    };
    for (const auto& c : roots) {
        auto controller = std::make_shared<UIViewController>();
        controller->init();
        // The frame is set before the margins are read, since the side margins follow the width.
        controller->view()->setFrame(CGRectMake(0, 0, c.width, 600));
        EXPECT_EQ(controller->view()->layoutMargins(), c.expected) << c.why;
    }

    plain->setLayoutMargins(UIEdgeInsetsMake(1, 2, 3, 4));
    EXPECT_EQ(plain->layoutMargins(), UIEdgeInsetsMake(1, 2, 3, 4));
    EXPECT_EQ(plain->directionalLayoutMargins(), NSDirectionalEdgeInsetsMake(1, 2, 3, 4)) << "leading is left";
    plain->setDirectionalLayoutMargins(NSDirectionalEdgeInsetsMake(5, 6, 7, 9));
    EXPECT_EQ(plain->layoutMargins(), UIEdgeInsetsMake(5, 6, 7, 9)) << "trailing is right";
    // A NaN top and then an infinite left are both turned away whole, so the margins stay the 5,
    // 6, 7, 9 set just above.
    plain->setLayoutMargins(UIEdgeInsetsMake(NAN, 0, 0, 0));
    plain->setLayoutMargins(UIEdgeInsetsMake(0, INFINITY, 0, 0));
    EXPECT_EQ(plain->layoutMargins(), UIEdgeInsetsMake(5, 6, 7, 9)) << "margins that are not finite are refused";

    // Preserving is on by default; with no safe area on this lone view, turning it off leaves the
    // margins as they were.
    EXPECT_TRUE(plain->insetsLayoutMarginsFromSafeArea());
    plain->setInsetsLayoutMarginsFromSafeArea(false);
    EXPECT_FALSE(plain->insetsLayoutMarginsFromSafeArea());
    EXPECT_EQ(plain->layoutMargins(), UIEdgeInsetsMake(5, 6, 7, 9)) << "no safe area to add or leave out";
}

TEST_F(LayoutMarginsTest, APreservingViewKeepsWhatTheSuperviewsMarginsReachOver)
{
    auto outer = makeView(CGRectMake(0, 0, 200, 200));
    outer->setLayoutMargins(UIEdgeInsetsMake(30, 30, 30, 30));
    struct Case {
        const char* why;
        CGRect frame;
        bool preserves;
        UIEdgeInsets expected;
    };
    // Worked case two: the inner view's top and left edges lie 10 into the outer's 30-point
    // margin, so 20 reaches over and beats its own 8; its right edge at 110 stops short of the
    // outer's margin, which starts at 170, so 8 stays there.
    const Case cases[] = {
        {"its own margins without preserving", CGRectMake(10, 10, 100, 100), false, UIEdgeInsetsMake(8, 8, 8, 8)},
        {"10 in from the top left: 20 of the superview's 30 reach over", CGRectMake(10, 10, 100, 100), true, UIEdgeInsetsMake(20, 20, 8, 8)},
        {"edge to edge: the superview's margins all round", CGRectMake(0, 0, 200, 200), true, UIEdgeInsetsMake(30, 30, 30, 30)},
        {"well inside: its own margins win", CGRectMake(50, 50, 100, 100), true, UIEdgeInsetsMake(8, 8, 8, 8)},
    };
    for (const auto& c : cases) {
        auto inner = makeView(c.frame);
        outer->addSubview(inner);
        inner->setPreservesSuperviewLayoutMargins(c.preserves);
        EXPECT_EQ(inner->layoutMargins(), c.expected) << c.why;
        // Removed again so that each case's inner view is the outer's only subview.
        inner->removeFromSuperview();
    }
}

TEST_F(LayoutMarginsTest, ChangesOfTheMarginsInEffectAreAnnounced)
{
    // Both subviews cover the outer view edge to edge, so the preserving flag is the only thing
    // that sets them apart.
    auto outer = makeView(CGRectMake(0, 0, 200, 200));
    auto preserving = makeView(CGRectMake(0, 0, 200, 200));
    preserving->setPreservesSuperviewLayoutMargins(true);
    auto own = makeView(CGRectMake(0, 0, 200, 200));
    outer->addSubview(preserving);
    outer->addSubview(own);

    // Eight on every side is what the view already had, so setting it again must count no change.
    outer->setLayoutMargins(UIEdgeInsetsMake(8, 8, 8, 8));
    EXPECT_EQ(outer->changes, 0) << "the same margins again are no change";
    outer->setLayoutMargins(UIEdgeInsetsMake(20, 8, 8, 8));
    EXPECT_EQ(outer->changes, 1);
    EXPECT_EQ(preserving->changes, 1) << "a preserving subview's margins moved with it";
    EXPECT_EQ(own->changes, 0) << "a subview keeping its own margins is not told";
    // Edge to edge, the preserving view takes the outer's new top of 20 because it is larger than
    // its own 8.
    EXPECT_EQ(preserving->layoutMargins().top, 20);
}

TEST_F(LayoutMarginsTest, ContentHeldToTheGuidesSitsInsideTheMarginsAndTheReadableColumn)
{
    struct Case {
        const char* why;
        double width;
        CGRect margins, readable;
    };
    // Wide case: the margins leave 1000 - 16 = 984, the column is capped at 672 and centred, so
    // its left edge is 8 + (984 - 672) / 2 = 164.
    const Case cases[] = {
        {"a phone's width: the readable column is the margins' width", 320, CGRectMake(8, 8, 304, 184), CGRectMake(8, 8, 304, 184)},
        {"a wide view: the column is capped and centred", 1000, CGRectMake(8, 8, 984, 184), CGRectMake(164, 8, 672, 184)},
    };
    for (const auto& c : cases) {
        auto screen = showBlankScreen();
        auto owner = makeView(CGRectMake(0, 0, c.width, 200));
        screen.view->addSubview(owner);
        auto inMargins = pinnedTo(owner, owner->layoutMarginsGuide());
        auto readable = pinnedTo(owner, owner->readableContentGuide());
        // Constraints are only turned into frames by a layout pass, so the frames below are read
        // after one.
        owner->layoutIfNeeded();
        EXPECT_EQ(owner->layoutMarginsGuide()->layoutFrame(), c.margins) << c.why;
        EXPECT_EQ(owner->readableContentGuide()->layoutFrame(), c.readable) << c.why;
        EXPECT_EQ(inMargins->frame(), c.margins) << c.why;
        EXPECT_EQ(readable->frame(), c.readable) << c.why;
        // Asking twice must return the same guide object, not a fresh one.
        EXPECT_EQ(owner->layoutMarginsGuide(), owner->layoutMarginsGuide()) << "one guide, made once";
        EXPECT_EQ(owner->layoutMarginsGuide()->identifier(), "UIViewLayoutMarginsGuide");
        EXPECT_EQ(owner->readableContentGuide()->identifier(), "UIViewReadableContentGuide");

        // New margins move what is held to them at the next layout pass.
        owner->setLayoutMargins(UIEdgeInsetsMake(10, 20, 30, 40));
        owner->layoutIfNeeded();
        // Margins of top 10, left 20, bottom 30, right 40 give x = 20, y = 10, width c.width - 20
        // - 40 and height 200 - 10 - 30 = 160.
        EXPECT_EQ(inMargins->frame(), CGRectMake(20, 10, c.width - 60, 160)) << c.why;
    }
}

TEST_F(LayoutMarginsTest, CellsKeepToTheReadableColumnWhileTheTableSaysSo)
{
    struct OneRow : UITableViewDataSource {
        long tableView_numberOfRowsInSection(const std::shared_ptr<UITableView>&, long) override { return 1; }
        std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(const std::shared_ptr<UITableView>&, const NSIndexPath&) override
        {
            auto cell = std::make_shared<UITableViewCell>();
            cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, std::nullopt);
            return cell;
        }
    };
    auto source = std::make_shared<OneRow>();
    struct Case {
        const char* why;
        double width;
        bool follows;
        double side;
        double zeroedSide; // with the cell's margins set to zero
    };
    // Wide following case: the table's margins leave 1024 - 16 = 1008, the 672 column sits (1008 -
    // 672) / 2 = 168 in from them, so 8 + 168 = 176 on each side.
    const Case cases[] = {
        {"a phone's table: the cell's own 15, else the table's margin", 320, true, 15, 8},
        {"a wide table following: the column's edge, 8 + (1008 - 672) / 2", 1024, true, 176, 176},
        {"a wide table not following: the cell's own", 1024, false, 15, 0},
    };
    for (const auto& c : cases) {
        auto table = std::make_shared<UITableView>();
        table->initWithFrame(CGRectMake(0, 0, c.width, 300));
        // The flag is set before the data source and showing, so the first layout already lays the
        // cell out with it.
        table->setCellLayoutMarginsFollowReadableWidth(c.follows);
        table->setDataSource(source);
        showInWindow(table);
        table->layoutIfNeeded();
        // Only a laid-out row has a cell here; ASSERT stops the case before a null cell is used
        // below.
        auto cell = table->cellForRowAtIndexPath(NSIndexPath(0, 0));
        ASSERT_TRUE(cell) << c.why;
        EXPECT_EQ(cell->layoutMargins(), UIEdgeInsetsMake(8, c.side, 8, c.side)) << c.why;
        EXPECT_EQ(cell->contentView()->layoutMargins(), UIEdgeInsetsMake(8, c.side, 8, c.side)) << c.why << ": the content view's are the cell's";
        // With the cell's own margins zeroed, the content view's left margin shows what still
        // bounds it: the table's margin, the readable column's edge, or nothing.
        cell->setLayoutMargins(UIEdgeInsetsZero);
        EXPECT_EQ(cell->contentView()->layoutMargins().left, c.zeroedSide) << c.why;
    }
}
