/*
 * Exercises the table view and its cells through a fixture that builds a 320 x 200 table over a
 * recording data source and delegate, shows it in a window, and then lays it out, scrolls it, taps
 * it with automation fingers or snapshots it. The sources answer counts, heights and views from
 * plain fields that each test sets before layout, and they record what the table asks and tells
 * them, so tests can check both geometry and call traffic. WrappingBox reports a height that
 * depends on the width it is laid out at, which lets the self-sizing tests predict exact row and
 * header heights. Most tests are tables of named cases run in a loop under SCOPED_TRACE, with a
 * fresh table per case.
 */
#include "Snapshot.h"
#include "UIKitTestFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/NSLayoutDimension.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/Finger.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewController.h"

using fixtures::pixel;
using fixtures::snapshot;

namespace {

// Counts how often it was made ready for another row.
struct CountingCell : UITableViewCell {
    // Incremented once per prepareForReuse, so a cell that has never been handed on to a second
    // row reads 0.
    int reuses = 0;
    void prepareForReuse() override
    {
        // The base reset runs first, so the cell still loses its per-row state, selection
        // included, before being counted.
        UITableViewCell::prepareForReuse();
        ++reuses;
    }
};

// A data source and delegate over a list of row counts, writing down what it is asked and told.
struct Rows : UITableViewDataSource, UITableViewDelegate {
    std::vector<long> counts;
    // Returning nullopt gives no answer, which in these tests leaves the row at the table's own
    // row height: 44 points, as the cases below show.
    std::function<std::optional<CGFloat>(const NSIndexPath&)> height = [](const NSIndexPath&) { return std::nullopt; };
    // Sections absent from the map answer nullopt; a present entry is returned as it is, negative
    // values included.
    std::map<long, CGFloat> headerHeights;
    // Each willDisplay, didSelect and didDeselect call appends one line naming its index path, in
    // call order.
    std::vector<std::string> journal;
    // Counted by the cell factory that makeTable registers, not by this struct's own methods.
    int cellsMade = 0;
    // Counts every cell request, including those answered with no cell.
    int cellRequests = 0;
    // When set, cell requests return null, so the table's handling of a missing cell can be
    // checked.
    bool giveNoCell = false;

    long numberOfSectionsInTableView(const std::shared_ptr<UITableView>&) override { return long(counts.size()); }
    // Indexed without a bounds check, so the table must only ask for sections below the count it
    // was given.
    long tableView_numberOfRowsInSection(const std::shared_ptr<UITableView>&, long section) override { return counts[section]; }
    std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(const std::shared_ptr<UITableView>& table,
                                                                     const NSIndexPath& indexPath) override
    {
        ++cellRequests;
        if (giveNoCell)
            return nullptr;
        // "Cell" matches the factory registered in makeTable, so every cell dequeued here is a
        // CountingCell.
        auto cell = table->dequeueReusableCellWithIdentifier_forIndexPath("Cell", indexPath);
        // The label shows the path's description, e.g. "{0, 0}", which tests compare against.
        cell->textLabel()->setText(indexPath.description());
        return cell;
    }
    std::optional<CGFloat> tableView_heightForRowAtIndexPath(const std::shared_ptr<UITableView>&, const NSIndexPath& indexPath) override
    {
        return height(indexPath);
    }
    std::optional<CGFloat> tableView_heightForHeaderInSection(const std::shared_ptr<UITableView>&, long section) override
    {
        auto it = headerHeights.find(section);
        return it == headerHeights.end() ? std::nullopt : std::optional<CGFloat>(it->second);
    }
    void tableView_willDisplayCell_forRowAtIndexPath(const std::shared_ptr<UITableView>&, const std::shared_ptr<UITableViewCell>&,
                                                     const NSIndexPath& indexPath) override
    {
        journal.push_back("willDisplay " + indexPath.description());
    }
    void tableView_didSelectRowAtIndexPath(const std::shared_ptr<UITableView>&, const NSIndexPath& indexPath) override
    {
        journal.push_back("didSelect " + indexPath.description());
    }
    void tableView_didDeselectRowAtIndexPath(const std::shared_ptr<UITableView>&, const NSIndexPath& indexPath) override
    {
        journal.push_back("didDeselect " + indexPath.description());
    }
};

using Journal = std::vector<std::string>;

} // namespace

class UITableViewTest : public UIKitTest {
protected:
    std::shared_ptr<UITableView> makeTable(std::vector<long> counts, UITableViewStyle style = UITableViewStyle::Plain)
    {
        // A fresh Rows replaces the fixture's member on each call; the table keeps hold of it
        // through setDataSource and setDelegate.
        rows = std::make_shared<Rows>();
        rows->counts = std::move(counts);
        auto table = std::make_shared<UITableView>();
        // 320 x 200 is the geometry that every expected rect in this fixture's tests is worked out
        // from.
        table->initWithFrame_style(CGRectMake(0, 0, 320, 200), style);
        table->registerCellFactory_forCellReuseIdentifier(
            [this] {
                ++rows->cellsMade;
                return std::make_shared<CountingCell>();
            },
            "Cell");
        table->setDataSource(rows);
        table->setDelegate(rows);
        // Shown in a window so that layout, hit testing and the automation fingers all have a
        // window to work in.
        showInWindow(table);
        return table;
    }

    void tap(const std::shared_ptr<UITableView>& table, CGPoint point)
    {
        // A finger bound to the table's window; down and then up at the same point, with no move
        // in between, makes a tap.
        Automation::Finger finger(table->window());
        finger.down(point);
        finger.up();
    }

    // Set by makeTable; tests reach it to change answers or read the journal after the table is
    // built.
    std::shared_ptr<Rows> rows;
};

TEST_F(UITableViewTest, RowsStackUpFromTheirHeights)
{
    // Four sections: three rows, two rows, none, and a negative count that the table shows as
    // none.
    auto table = makeTable({3, 2, 0, -4});
    // Section 0's rows are 30 high except row 2, whose NaN answer the table treats as zero height;
    // other sections fall back to the table's 44.
    rows->height = [](const NSIndexPath& indexPath) -> std::optional<CGFloat> {
        if (indexPath.section() == 0)
            return indexPath.row() == 2 ? NAN : 30.0;
        return std::nullopt;
    };
    // Section 1 gets a 20-point header; section 2's -5 adds nothing, as the content height below
    // shows.
    rows->headerHeights = {{1, 20}, {2, -5}};
    // A table header 10 high and one point wide; the table widens it to its own 320 and places the
    // rows under it.
    auto header = fixtures::makeView(CGRectMake(0, 0, 1, 10));
    table->setTableHeaderView(header);
    table->layoutIfNeeded();
    struct Case {
        const char* why;
        NSIndexPath row;
        CGRect rect;
    };
    // Traced: header 10, section 0's rows at 10 and 40, the NaN row at 70 with no height, then
    // section 1's 20-point header puts its first row at 90, 44 high. A section out of range gives
    // a zero rect.
    const Case cases[] = {
        {"below the table header", {0, 0}, {{0, 10}, {320, 30}}},
        {"rows follow each other", {0, 1}, {{0, 40}, {320, 30}}},
        {"a height that is not a number counts as none", {0, 2}, {{0, 70}, {320, 0}}},
        {"after the next section's header, the table's row height", {1, 0}, {{0, 90}, {320, 44}}},
        {"a row that does not exist", {3, 0}, {{0, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(table->rectForRowAtIndexPath(c.row), c.rect);
    }
    EXPECT_EQ(table->numberOfSections(), 4);
    EXPECT_EQ(table->numberOfRowsInSection(3), 0) << "a negative count shows no rows";
    // 10 of table header, 30 + 30 + 0 in section 0, a 20 header plus 2 x 44 in section 1, and
    // nothing for sections 2 and 3.
    EXPECT_EQ(table->contentSize(), CGSizeMake(320, 10 + 60 + 20 + 88));
    EXPECT_EQ(header->frame(), CGRectMake(0, 0, 320, 10));
    // y = 100 falls inside row (1, 0), which spans 90 to 134.
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(5, 100)), NSIndexPath(1, 0));
    // y = 85 lies in section 1's header, 70 to 90, which belongs to no row.
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(5, 85)), std::nullopt) << "in a header";
}

TEST_F(UITableViewTest, OnlyRowsInViewHaveCellsAndCellsAreReused)
{
    // With 44-point rows, a 200-point view shows 200 / 44 = 4.5 rows, so rows 0 to 4 each get a
    // cell, five made by the factory.
    auto table = makeTable({100});
    table->layoutIfNeeded();
    EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<NSIndexPath>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}));
    EXPECT_EQ(rows->cellsMade, 5);
    auto first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(table->indexPathForCell(first), NSIndexPath(0, 0));
    EXPECT_EQ(first->textLabel()->text(), "{0, 0}");

    rows->journal.clear();
    // An offset of 880 puts row 20's top at the view's top, so rows 20 to 24 show, from 880 to
    // 1080.
    table->setContentOffset(CGPointMake(0, 44 * 20));
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), NSIndexPath(0, 20));
    // Five rows left and five came in, so each new row took a cell from the reuse pool and the
    // factory made none.
    EXPECT_EQ(rows->cellsMade, 5) << "every new row took a cell that left";
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    // The old cell may sit in the pool or be showing another row now, so only its former index
    // path is ruled out.
    EXPECT_NE(table->indexPathForCell(first), NSIndexPath(0, 0)) << "waiting, or serving another row";
    // The cell now at row 20 has been prepared for reuse exactly once.
    EXPECT_EQ(std::static_pointer_cast<CountingCell>(table->cellForRowAtIndexPath({0, 20}))->reuses, 1);
    // The journal is in display order, starting with row 20, with one entry for each row that
    // appeared.
    EXPECT_EQ(rows->journal.front(), "willDisplay {0, 20}");
    EXPECT_EQ(rows->journal.size(), 5u);

    // Small steps bring one new row at a time.
    rows->journal.clear();
    // Offset 910 shows 910 to 1110; row 25 (1100 to 1144) is the only row not already on screen.
    table->setContentOffset(CGPointMake(0, 44 * 20 + 30));
    EXPECT_EQ(rows->journal, (Journal{"willDisplay {0, 25}"}));
}

TEST_F(UITableViewTest, DequeueWithoutARegisteredKind)
{
    auto table = makeTable({1});
    // Without a registered kind for the identifier, the plain dequeue answers null.
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Other"), nullptr);
    // The index-path variant instead gives a default cell that carries the identifier it was asked
    // for.
    auto cell = table->dequeueReusableCellWithIdentifier_forIndexPath("Other", {0, 0});
    ASSERT_NE(cell, nullptr) << "a plain cell stands in";
    EXPECT_EQ(cell->reuseIdentifier(), "Other");

    rows->giveNoCell = true;
    // reloadData asks the data source again, and it now returns null for every row.
    table->reloadData();
    EXPECT_NE(table->cellForRowAtIndexPath({0, 0}), nullptr) << "an empty cell stands in for a missing one";
}

TEST_F(UITableViewTest, TapsSelectThroughTouches)
{
    auto table = makeTable({10});
    table->layoutIfNeeded();
    Automation::Finger finger(table->window());
    // y = 50 lies in row 1 (44 to 88); pressing highlights the row but does not select it yet.
    finger.down(CGPointMake(100, 50));
    auto cell = table->cellForRowAtIndexPath({0, 1});
    EXPECT_TRUE(cell->isHighlighted()) << "pressed";
    // Lifting without moving completes the tap: the highlight goes and the row is selected.
    finger.up();
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(0, 1));

    // y = 100 is row 2 (88 to 132); selecting it deselects row 1.
    tap(table, CGPointMake(100, 100));
    EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(0, 2));

    // A drag scrolls and selects nothing.
    Automation::Finger drag(table->window());
    // Moving up 50 points is taken as a scroll, so the touch selects nothing; runFor lets any
    // deceleration play out.
    drag.down(CGPointMake(100, 150));
    drag.moveTo(CGPointMake(100, 130));
    drag.moveTo(CGPointMake(100, 100));
    drag.up();
    runFor(3);
    Journal told;
    // Keeps only the "did..." entries, dropping the willDisplay lines that the scroll adds.
    std::copy_if(rows->journal.begin(), rows->journal.end(), std::back_inserter(told), [](const auto& e) { return e.starts_with("did"); });
    // Exactly the two taps' traffic: the first selection, its deselection and the second
    // selection; the drag added nothing.
    EXPECT_EQ(told, (Journal{"didSelect {0, 1}", "didDeselect {0, 1}", "didSelect {0, 2}"}));

    // The driver's tap on a row's cell, through the hit test, selects that row.
    auto at = table->indexPathForRowAtPoint(CGPointMake(100, table->contentOffset().y + 150));
    ASSERT_TRUE(at);
    auto row = table->cellForRowAtIndexPath(*at);
    ASSERT_TRUE(row);
    // Guards that the driver's tap would change the selection, so the check after it shows
    // something.
    ASSERT_NE(at, table->indexPathForSelectedRow());
    // Driver::tap reaches the cell through the window's hit test at its position, rather than
    // calling selection methods directly.
    ASSERT_TRUE(Automation::Driver::tap(row));
    EXPECT_EQ(table->indexPathForSelectedRow(), table->indexPathForCell(row));

    // With selection off, a tap leaves whatever was selected before untouched.
    table->setAllowsSelection(false);
    auto selected = table->indexPathForSelectedRow();
    tap(table, CGPointMake(100, 160));
    EXPECT_EQ(table->indexPathForSelectedRow(), selected);
}

// A table that does not scroll (a short list shown whole) still selects what is tapped; a
// drag moves nothing and selects nothing.
TEST_F(UITableViewTest, WithoutScrollingTapsStillSelect)
{
    auto table = makeTable({10});
    // Turning scrolling off must not take tapping with it.
    table->setScrollEnabled(false);
    table->layoutIfNeeded();
    auto row = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(row);
    auto tapped = Automation::Driver::tap(row);
    // The tap result carries a message explaining why it failed, if it did.
    ASSERT_TRUE(tapped) << tapped.message();
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(0, 1));

    Automation::Finger drag(table->window());
    // Drags up 60 points; with scrolling off the offset stays at 0 and the earlier selection
    // stands.
    drag.down(CGPointMake(100, 150));
    drag.moveTo(CGPointMake(100, 120));
    drag.moveTo(CGPointMake(100, 90));
    drag.up();
    runFor(3);
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(0, 1));
}

TEST_F(UITableViewTest, InsertionsAndDeletionsKeepTheSelectionOnItsRow)
{
    struct Case {
        const char* why;
        std::vector<NSIndexPath> inserted, deleted;
        long newCount;
        // nullopt means no row is expected to be selected afterwards.
        std::optional<NSIndexPath> selected; // row 3 was selected
    };
    // Five rows with row 3 selected. Inserting at 0 shifts it to 4; inserting at 5 lands past it;
    // deleting row 1 shifts it to 2; deleting row 3 removes it. Inserting one row while the count
    // jumps from 5 to 7, or deleting a row 9 that a 5-row section lacks, makes the table reload,
    // which clears the selection.
    const Case cases[] = {
        {"an insertion above moves it down", {{0, 0}}, {}, 6, NSIndexPath(0, 4)},
        {"an insertion below leaves it", {{0, 5}}, {}, 6, NSIndexPath(0, 3)},
        {"a deletion above moves it up", {}, {{0, 1}}, 4, NSIndexPath(0, 2)},
        {"deleting it ends it", {}, {{0, 3}}, 4, std::nullopt},
        {"counts that do not add up reload and drop it", {{0, 0}}, {}, 7, std::nullopt},
        {"a row beyond the section reloads", {}, {{0, 9}}, 4, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new table per case, so one case's selection and cells do not carry into the next.
        auto table = makeTable({5});
        table->layoutIfNeeded();
        table->selectRowAtIndexPath_animated_scrollPosition(NSIndexPath(0, 3), false, UITableViewScrollPositionNone);
        // The data source must report the new count before the update call, since the table checks
        // its counts against it.
        rows->counts = {c.newCount};
        if (!c.inserted.empty())
            table->insertRowsAtIndexPaths_withRowAnimation(c.inserted, UITableViewRowAnimationFade);
        else
            table->deleteRowsAtIndexPaths_withRowAnimation(c.deleted, UITableViewRowAnimationAutomatic);
        EXPECT_EQ(table->numberOfRowsInSection(0), c.newCount);
        EXPECT_EQ(table->indexPathForSelectedRow(), c.selected);
        if (c.selected) {
            // The cell showing the moved row must be marked selected too, not just the table's
            // record of it.
            EXPECT_TRUE(table->cellForRowAtIndexPath(*c.selected)->isSelected());
        }
    }
}

TEST_F(UITableViewTest, ReloadingRowsAsksOnlyForThem)
{
    auto table = makeTable({3});
    table->layoutIfNeeded();
    auto untouched = table->cellForRowAtIndexPath({0, 0});
    rows->cellRequests = 0;
    // Row 1 becomes 60 high; every other row stays 44.
    rows->height = [](const NSIndexPath& indexPath) -> std::optional<CGFloat> { return indexPath.row() == 1 ? 60.0 : 44.0; };
    // Section 4 does not exist, so only row (0, 1) is reloaded and only one cell is requested.
    table->reloadRowsAtIndexPaths_withRowAnimation({{0, 1}, {4, 4}}, UITableViewRowAnimationNone);
    EXPECT_EQ(rows->cellRequests, 1);
    // Row 0 keeps the same cell object; it is not rebuilt.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), untouched);
    // 44 for row 0 plus the new 60 for row 1 puts row 2 at 104, both in the table's rects and in
    // the cell's frame.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}).origin.y, 104) << "the new height moved the rows below";
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->frame().origin.y, 104);
}

TEST_F(UITableViewTest, ScrollingToARow)
{
    struct Case {
        UITableViewScrollPosition position;
        // Top puts 440 at the view's top; Middle puts the row's centre, 462, at the view's centre:
        // 462 - 100 = 362; Bottom puts 484 at the bottom: 484 - 200 = 284; None, starting from
        // offset 0, scrolls the least needed, which matches Bottom.
        double offset; // row 10 spans 440..484 in a 200-high view
    };
    const Case cases[] = {
        {UITableViewScrollPositionTop, 440},
        {UITableViewScrollPositionMiddle, 362},
        {UITableViewScrollPositionBottom, 284},
        {UITableViewScrollPositionNone, 284},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        auto table = makeTable({20});
        // No layout pass has run, yet scrolling still finds the row and gives it a cell.
        table->scrollToRowAtIndexPath_atScrollPosition_animated({0, 10}, c.position, false);
        EXPECT_EQ(table->contentOffset().y, c.offset);
        EXPECT_NE(table->cellForRowAtIndexPath({0, 10}), nullptr);
    }
    auto table = makeTable({20});
    // Row 19's top is at 836, but the content ends at 880, so the offset stops at 880 - 200 = 680
    // once the animation has run.
    table->scrollToRowAtIndexPath_atScrollPosition_animated({0, 19}, UITableViewScrollPositionTop, true);
    runFor(2);
    EXPECT_EQ(table->contentOffset().y, 20 * 44 - 200) << "held inside the content";
    // A one-section table has no section 3; the offset must not move.
    table->scrollToRowAtIndexPath_atScrollPosition_animated({3, 0}, UITableViewScrollPositionTop, false); // logged, ignored
    EXPECT_EQ(table->contentOffset().y, 20 * 44 - 200);
}

TEST_F(UITableViewTest, SeparatorsAreRuledUnderRowsAndEmptyRows)
{
    struct Case {
        const char* why;
        UITableViewCellSeparatorStyle style;
        bool footer;
        // Row 0 spans 0 to 44, so y = 43 is its last pixel row; x = 5 lies left of the separator
        // inset; y = 131 is the last pixel of the second empty row below the two real ones (88 to
        // 132). y = 20 is mid-row and must never be ruled.
        bool underRow, beforeInset, underEmptyRow; // a line at (100, 43), (5, 43), (100, 131)
    };
    const Case cases[] = {
        {"a line under each row, inset on the left", UITableViewCellSeparatorStyleSingleLine, false, true, false, true},
        {"an empty footer keeps empty rows clear", UITableViewCellSeparatorStyleSingleLine, true, true, false, false},
        {"no separators", UITableViewCellSeparatorStyleNone, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto table = makeTable({2});
        table->setSeparatorStyle(c.style);
        table->setSeparatorColor(UIColor::redColor());
        // A zero-sized footer ends the table, so no separators are drawn below the last real row.
        if (c.footer)
            table->setTableFooterView(fixtures::makeView(CGRectZero));
        auto shot = snapshot(table);
        // A hairline covers part of a pixel: red shows as the green falls.
        auto ruled = [&](size_t x, size_t y) { return pixel(*shot, x, y).g < 200; };
        EXPECT_EQ(ruled(100, 43), c.underRow);
        EXPECT_EQ(ruled(5, 43), c.beforeInset);
        EXPECT_EQ(ruled(100, 131), c.underEmptyRow);
        EXPECT_FALSE(ruled(100, 20));
    }
}

class UITableViewCellTest : public UIKitTest {};

TEST_F(UITableViewCellTest, AccessoryNarrowsTheContent)
{
    struct Case {
        UITableViewCellAccessoryType type;
        CGFloat contentWidth;
    };
    // Widths are 320 minus the accessory's space: 34 for the disclosure indicator, 68 for the
    // detail disclosure button, 40 for the checkmark and 48 for the detail button. The unknown
    // value 77 takes no space.
    const Case cases[] = {
        {UITableViewCellAccessoryNone, 320},
        {UITableViewCellAccessoryDisclosureIndicator, 286},
        {UITableViewCellAccessoryDetailDisclosureButton, 252},
        {UITableViewCellAccessoryCheckmark, 280},
        {UITableViewCellAccessoryDetailButton, 272},
        {UITableViewCellAccessoryType(77), 320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto cell = std::make_shared<UITableViewCell>();
        // No identifier: the cell is built on its own, outside any table.
        cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, std::nullopt);
        cell->setAccessoryType(c.type);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->contentView()->frame().size.width, c.contentWidth);
    }
}

TEST_F(UITableViewCellTest, StylesLayTheirLabelsOut)
{
    auto plain = std::make_shared<UITableViewCell>();
    plain->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, "a");
    // The default style has no detail label at all, not just an empty one.
    EXPECT_EQ(plain->detailTextLabel(), nullptr);

    auto subtitle = std::make_shared<UITableViewCell>();
    subtitle->initWithStyle_reuseIdentifier(UITableViewCellStyle::Subtitle, "b");
    subtitle->textLabel()->setText("Title");
    subtitle->detailTextLabel()->setText("Detail");
    subtitle->layoutIfNeeded();
    CGRect text = subtitle->textLabel()->frame(), detail = subtitle->detailTextLabel()->frame();
    // The detail's top meets the text's bottom exactly.
    EXPECT_EQ(CGRectGetMaxY(text), detail.origin.y) << "the detail under the text";
    // The space above the text equals the space below the detail within the 44-point cell, up to
    // rounding.
    EXPECT_NEAR(text.origin.y, 44 - CGRectGetMaxY(detail), 1e-9) << "the pair centred";
    EXPECT_EQ(text.origin.x, 15);
}

TEST_F(UITableViewCellTest, SelectionShowsUnlessStyledOff)
{
    // Runs the same checks for a cell that shows selection and for one styled not to.
    for (auto style : {UITableViewCellSelectionStyleDefault, UITableViewCellSelectionStyleNone}) {
        auto cell = std::make_shared<UITableViewCell>();
        cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, std::nullopt);
        cell->setSelectionStyle(style);
        auto before = pixel(*snapshot(cell), 100, 20);
        cell->setSelected(true);
        auto after = pixel(*snapshot(cell), 100, 20);
        // Pixel (100, 20) lies inside the cell; selecting a default-style cell darkens it, so red
        // falls, while with style None it does not darken.
        EXPECT_EQ(after.r < before.r, style != UITableViewCellSelectionStyleNone);
        // prepareForReuse clears the selection whatever the style.
        cell->prepareForReuse();
        EXPECT_FALSE(cell->isSelected());
    }
}

namespace {

// A table screen with three rows of its own.
struct ThreeRows : UITableViewController {
    // Every section reports three rows; the controller answers as its own table's data source.
    long tableView_numberOfRowsInSection(const std::shared_ptr<UITableView>&, long) override { return 3; }
    std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(const std::shared_ptr<UITableView>&, const NSIndexPath&) override
    {
        // Built directly rather than dequeued, since nothing is registered on the controller's
        // table.
        auto cell = std::make_shared<UITableViewCell>();
        cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, std::nullopt);
        return cell;
    }
};

} // namespace

TEST_F(UITableViewTest, TableScreensServeTheirOwnTable)
{
    auto screen = std::make_shared<ThreeRows>();
    // initWithStyle creates the table; the checks below expect it to be the screen's view, in the
    // style asked for, with the screen as its delegate.
    screen->initWithStyle(UITableViewStyle::Grouped);
    auto table = screen->tableView();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(screen->view(), table);
    EXPECT_EQ(table->style(), UITableViewStyle::Grouped);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(table->delegate(), std::static_pointer_cast<UITableViewDelegate>(screen));
}

namespace {

// A cell laid out as the kit's cells are: a view constrained inside its content view.
struct ConstrainedCell : UITableViewCell {
    // Created along with the cell; it is initialised and added in initWithStyle_reuseIdentifier.
    std::shared_ptr<UIView> inner = std::make_shared<UIView>();
    void initWithStyle_reuseIdentifier(UITableViewCellStyle style, std::optional<std::string> identifier) override
    {
        // The base init runs first, so the content view exists before the inner view is added to
        // it.
        UITableViewCell::initWithStyle_reuseIdentifier(style, std::move(identifier));
        inner->init();
        // Without autoresizing translation, only the four constraints below place the view.
        inner->setTranslatesAutoresizingMaskIntoConstraints(false);
        contentView()->addSubview(inner);
        for (const std::shared_ptr<NSLayoutConstraint>& constraint :
             {inner->leftAnchor()->constraintEqualToAnchor_constant(contentView()->leftAnchor(), 15),
              inner->rightAnchor()->constraintEqualToAnchor_constant(contentView()->rightAnchor(), -15),
              inner->topAnchor()->constraintEqualToAnchor(contentView()->topAnchor()),
              inner->bottomAnchor()->constraintEqualToAnchor(contentView()->bottomAnchor())})
            constraint->setActive(true);
        // The accessory narrows the content view, and the inner view's right constraint follows
        // that edge.
        setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    }
};

} // namespace

TEST_F(UITableViewTest, ConstraintsInsideCellsFollowTheRowsSize)
{
    auto table = makeTable({2});
    // Registering the class after makeTable replaces its "Cell" factory, so cells come out as
    // ConstrainedCell.
    table->registerClass_forCellReuseIdentifier<ConstrainedCell>("Cell");
    rows->height = [](const NSIndexPath&) -> std::optional<CGFloat> { return 60.0; };
    // 200 wide: the content view is 200 - 34 = 166 beside the disclosure indicator, and the inner
    // view 166 - 30 = 136 after 15 on each side.
    table->setFrame(CGRectMake(0, 0, 200, 300));
    table->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<ConstrainedCell>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(cell, nullptr);
    // With 60-point rows, row 1 starts at 60.
    EXPECT_EQ(cell->frame(), CGRectMake(0, 60, 200, 60));
    EXPECT_EQ(cell->inner->frame(), CGRectMake(15, 0, 200 - 34 - 30, 60)) << "inside the content view, left of the accessory";
}

namespace {

// Stands in for wrapping text: `words` words of 50 points each, 20 points a line, wrapped at
// the view's width, as a multi-line label reports its height at the width it has.
struct WrappingBox : UIView {
    int words = 1;
    CGSize intrinsicContentSize() const override
    {
        // The height comes from the width the box has right now, so a layout pass that changes its
        // width changes what it reports.
        const double width = bounds().size.width;
        // At least one word a line, so a zero or narrow width gives one word per line instead of a
        // division by zero.
        const int perLine = std::max(1, int(width / 50));
        // Rounds up to whole lines: 16 words at 290 wide are 5 a line, (16 + 4) / 5 = 4 lines, 80
        // points. No intrinsic width is reported.
        return CGSizeMake(UIViewNoIntrinsicMetric, 20.0 * ((words + perLine - 1) / perLine));
    }
};

// Holds `view` inside `container`, `vertical` in from its top and bottom, `side` from its sides.
void pinInside(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& container, double vertical, double side)
{
    // The bottom and right constants are negated, so the view sits `vertical` and `side` inside
    // the container on every edge.
    NSLayoutConstraint::activateConstraints({view->topAnchor()->constraintEqualToAnchor_constant(container->topAnchor(), vertical),
                                             view->bottomAnchor()->constraintEqualToAnchor_constant(container->bottomAnchor(), -vertical),
                                             view->leftAnchor()->constraintEqualToAnchor_constant(container->leftAnchor(), side),
                                             view->rightAnchor()->constraintEqualToAnchor_constant(container->rightAnchor(), -side)});
}

// A cell whose content view holds a wrapping box 10 inside its top and bottom, 15 inside its
// sides; or nothing tied to its edges at all.
// Puts a fresh box of `words` words in `container` in place of `box`, pinned as above or not.
void replaceWordBox(std::shared_ptr<WrappingBox>& box, const std::shared_ptr<UIView>& container, int words, bool constrained)
{
    // The old box leaves its container first, so repeated calls leave only one box inside.
    if (box)
        box->removeFromSuperview();
    box = std::make_shared<WrappingBox>();
    box->init();
    box->words = words;
    // Keeps the autoresizing mask from adding constraints that would fight the pins.
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(box);
    // Unpinned, nothing ties the box to the container's edges, so the container's fitting height
    // gets nothing from it.
    if (constrained)
        pinInside(box, container, 10, 15);
}

struct SelfSizingCell : UITableViewCell {
    std::shared_ptr<WrappingBox> box;
    // Each call puts in a new box, so a reused cell shows only the words of its current row.
    void setUp(int words, bool constrained) { replaceWordBox(box, contentView(), words, constrained); }
};

// Rows of so many words each, in self-sizing cells.
struct WordRows : UITableViewDataSource, UITableViewDelegate {
    std::vector<int> words;
    bool constrained = true;
    // When set, the delegate answers the automatic dimension; otherwise it gives no answer and the
    // table's row height decides.
    bool delegateAsksAutomatic = false;
    int cellRequests = 0;
    long tableView_numberOfRowsInSection(const std::shared_ptr<UITableView>&, long) override { return long(words.size()); }
    std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(const std::shared_ptr<UITableView>& table,
                                                                     const NSIndexPath& indexPath) override
    {
        ++cellRequests;
        // The static cast relies on "Words" being registered to SelfSizingCell, as makeWordTable
        // does.
        auto cell = std::static_pointer_cast<SelfSizingCell>(table->dequeueReusableCellWithIdentifier_forIndexPath("Words", indexPath));
        // The row indexes `words` without a check, so the row count must come from this same list.
        cell->setUp(words[size_t(indexPath.row())], constrained);
        return cell;
    }
    std::optional<CGFloat> tableView_heightForRowAtIndexPath(const std::shared_ptr<UITableView>&, const NSIndexPath&) override
    {
        return delegateAsksAutomatic ? std::optional<CGFloat>(UITableViewAutomaticDimension) : std::nullopt;
    }
};

// A 320 x 200 table of `source`'s rows in self-sizing cells estimated at 50, automatic by the
// table's row height or else by the delegate's answer.
std::shared_ptr<UITableView> makeWordTable(const std::shared_ptr<WordRows>& source, bool automaticRowHeight)
{
    auto table = std::make_shared<UITableView>();
    // Not shown in a window here; callers call showInWindow before laying it out.
    table->initWithFrame(CGRectMake(0, 0, 320, 200));
    table->registerClass_forCellReuseIdentifier<SelfSizingCell>("Words");
    // Left alone when false, so rows become automatic only through the delegate's answer.
    if (automaticRowHeight)
        table->setRowHeight(UITableViewAutomaticDimension);
    // Rows not yet measured count as 50 points for placement and content size.
    table->setEstimatedRowHeight(50);
    table->setDataSource(source);
    table->setDelegate(source);
    return table;
}

} // namespace

TEST_F(UIKitTest, FittingSizeFollowsTheConstraintsInside)
{
    auto holder = std::make_shared<UIView>();
    holder->initWithFrame(CGRectMake(0, 0, 500, 500));
    auto box = std::make_shared<WrappingBox>();
    box->init();
    box->words = 6;
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    holder->addSubview(box);
    // The box sits 10 inside a 500 x 500 holder and is held at least 100 wide.
    pinInside(box, holder, 10, 10);
    box->widthAnchor()->constraintGreaterThanOrEqualToConstant(100)->setActive(true);
    struct Case {
        const char* why;
        CGSize target;
        UILayoutPriority horizontal;
        CGSize expected;
    };
    // Compressed gives the box its 100-point minimum: two words a line, three lines of 20 plus 20
    // of margin, 120 x 80. Holding 170 leaves a 150-point box: three a line, 60 high. Holding 320
    // leaves 300: six a line, one line, 40. A NaN or infinite target falls back to the compressed
    // answer.
    const Case cases[] = {
        {"compressed: the narrowest box, six words two a line", UILayoutFittingCompressedSize, UILayoutPriorityFittingSizeLevel,
         CGSizeMake(120, 80)},
        {"a width held: three words a line over 170 points", CGSizeMake(170, 0), UILayoutPriorityRequired, CGSizeMake(170, 60)},
        {"a width held that fits all six on one line", CGSizeMake(320, 0), UILayoutPriorityRequired, CGSizeMake(320, 40)},
        {"a target that is not finite counts as none", CGSizeMake(NAN, INFINITY), UILayoutPriorityFittingSizeLevel, CGSizeMake(120, 80)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holder->systemLayoutSizeFittingSize_withHorizontalFittingPriority_verticalFittingPriority(c.target, c.horizontal,
                                                                                                           UILayoutPriorityFittingSizeLevel),
                  c.expected)
            << c.why;
        // Measuring must not leave the holder resized.
        EXPECT_EQ(holder->frame(), CGRectMake(0, 0, 500, 500)) << c.why << ": the view itself stays as it was";
    }
}

TEST_F(UITableViewTest, AutomaticRowsTakeTheHeightTheirCellsConstraintsGive)
{
    // 320 wide: the box is 290 wide, five words a line; each row is its lines and 20 around
    // them. Rows 0 to 3 lie in the 200-point table while all count as 50; measured, row 3
    // falls below it, and row 4 waits for the table to scroll.
    struct Case {
        const char* why;
        bool constrained, delegateAsks;
        std::vector<CGFloat> heights;
    };
    const Case cases[] = {
        {"the table's row height automatic", true, false, {40, 100, 80, 40, 50}},
        {"the delegate answering automatic", true, true, {40, 100, 80, 40, 50}},
        {"cells whose constraints give no height keep the estimate", false, false, {50, 50, 50, 50, 50}},
    };
    for (const auto& c : cases) {
        auto source = std::make_shared<WordRows>();
        source->words = {3, 16, 11, 1, 15};
        source->constrained = c.constrained;
        source->delegateAsksAutomatic = c.delegateAsks;
        // The delegate case passes false, so the table's row height stays fixed and only the
        // delegate's automatic answer makes the rows self-sizing.
        auto table = makeWordTable(source, !c.delegateAsks);
        showInWindow(table);
        table->layoutIfNeeded();
        CGFloat top = 0;
        // Each row's top is the sum of the heights above it, checked row by row.
        for (size_t row = 0; row < c.heights.size(); ++row) {
            EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(0, long(row))), CGRectMake(0, top, 320, c.heights[row]))
                << c.why << ", row " << row;
            top += c.heights[row];
        }
        if (c.constrained) {
            // Scrolled to the end, the last rows are measured too.
            table->setContentOffset(table->maximumContentOffset());
            table->layoutIfNeeded();
            // Row 4 holds 15 words: three lines of 20 plus 20, 80.
            EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(0, 4)).size.height, 80) << c.why;
            // 340 in all once every row is measured.
            EXPECT_EQ(table->contentSize().height, 40 + 100 + 80 + 40 + 80) << c.why;
            auto cell = table->cellForRowAtIndexPath(NSIndexPath(0, 4));
            ASSERT_TRUE(cell) << c.why;
            // A second pass lets the cell's own subviews lay out before the box frame is read.
            table->layoutIfNeeded();
            // The box sits 15 and 10 inside the content view: 320 - 30 = 290 wide and 80 - 20 = 60
            // high.
            EXPECT_EQ(std::static_pointer_cast<SelfSizingCell>(cell)->box->frame(), CGRectMake(15, 10, 290, 60)) << c.why;
        }
    }
}

namespace {

// A reusable section header holding a box of words.
struct WordsHeader : UITableViewHeaderFooterView {
    std::shared_ptr<WrappingBox> box;
    int reuses = 0;
    // Only counts; tests read it to see that a header went back to the pool and served again.
    void prepareForReuse() override { ++reuses; }
};

// Sections of two 44-point rows under headers (and over footers) of so many words each (0: no
// view), as plain views or as reusable header views, wrapping as the rows' boxes do.
struct WordSections : UITableViewDataSource, UITableViewDelegate {
    // One entry per section; a zero means no view for that section.
    std::vector<int> headerWords;
    // Sections past the end of this list have no footer.
    std::vector<int> footerWords;
    bool reusable = false;
    bool constrained = true;
    // Returned for every section; nullopt leaves the decision to the table's section header
    // height.
    std::optional<CGFloat> askedHeaderHeight;
    // Keeps every plain view made, so the source holds a reference to it as well as the table.
    std::vector<std::shared_ptr<UIView>> plainHeaders;

    long numberOfSectionsInTableView(const std::shared_ptr<UITableView>&) override { return long(headerWords.size()); }
    long tableView_numberOfRowsInSection(const std::shared_ptr<UITableView>&, long) override { return 2; }
    std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(const std::shared_ptr<UITableView>& table,
                                                                     const NSIndexPath& indexPath) override
    {
        return table->dequeueReusableCellWithIdentifier_forIndexPath("Cell", indexPath);
    }
    std::optional<CGFloat> tableView_heightForHeaderInSection(const std::shared_ptr<UITableView>&, long) override
    {
        return askedHeaderHeight;
    }
    std::shared_ptr<UIView> tableView_viewForHeaderInSection(const std::shared_ptr<UITableView>& table, long section) override
    {
        return viewOfWords(table, headerWords[size_t(section)]);
    }
    std::shared_ptr<UIView> tableView_viewForFooterInSection(const std::shared_ptr<UITableView>& table, long section) override
    {
        return size_t(section) < footerWords.size() ? viewOfWords(table, footerWords[size_t(section)]) : nullptr;
    }

    std::shared_ptr<UIView> viewOfWords(const std::shared_ptr<UITableView>& table, int words)
    {
        if (words == 0)
            return nullptr;
        if (reusable) {
            // The static cast relies on "Words" being registered to WordsHeader, as the fixture's
            // makeTable does.
            auto header = std::static_pointer_cast<WordsHeader>(table->dequeueReusableHeaderFooterViewWithIdentifier("Words"));
            // For a header view the box goes into its content view, not the view itself.
            replaceWordBox(header->box, header->contentView(), words, constrained);
            return header;
        }
        auto view = std::make_shared<UIView>();
        view->init();
        std::shared_ptr<WrappingBox> box;
        replaceWordBox(box, view, words, constrained);
        plainHeaders.push_back(view);
        return view;
    }
};

} // namespace

class SelfSizingSectionsTest : public UIKitTest {
protected:
    // A 320 x 200 table over `source`, with automatic section headers; the box in a header is
    // 290 wide, five words a line.
    std::shared_ptr<UITableView> makeTable(const std::shared_ptr<WordSections>& source)
    {
        auto table = std::make_shared<UITableView>();
        table->initWithFrame(CGRectMake(0, 0, 320, 200));
        table->registerClass_forCellReuseIdentifier<UITableViewCell>("Cell");
        table->registerClass_forHeaderFooterViewReuseIdentifier<WordsHeader>("Words");
        // Automatic headers are the starting point for every test here; a case may override it
        // afterwards.
        table->setSectionHeaderHeight(UITableViewAutomaticDimension);
        table->setDataSource(source);
        table->setDelegate(source);
        showInWindow(table);
        return table;
    }

    static std::vector<CGFloat> headerHeights(const std::shared_ptr<UITableView>& table)
    {
        std::vector<CGFloat> heights;
        // One height per section, zero where a section has no header.
        for (long s = 0; s < table->numberOfSections(); ++s)
            heights.push_back(table->rectForHeaderInSection(s).size.height);
        return heights;
    }
};

TEST_F(SelfSizingSectionsTest, AutomaticHeadersTakeTheHeightTheirViewsConstraintsGive)
{
    // 3, 11 and 16 words: one, three and four lines of 20, and 20 around them.
    struct Case {
        const char* why;
        bool reusable, constrained;
        std::optional<CGFloat> tableHeight, asked;
        std::vector<int> words;
        std::vector<CGFloat> heights;
    };
    // In the third case the table's header height is 30, but the delegate's automatic answer wins;
    // in the fourth the delegate's fixed 30 stands over the table's automatic height. A zero-word
    // section has no view and so no height, and unpinned boxes give their views no height at all.
    const Case cases[] = {
        {"plain views from the delegate", false, true, std::nullopt, std::nullopt, {3, 11, 16}, {40, 80, 100}},
        {"reusable header views, by their content views", true, true, std::nullopt, std::nullopt, {3, 11, 16}, {40, 80, 100}},
        {"the delegate answering automatic", true, true, 30, UITableViewAutomaticDimension, {3, 11, 16}, {40, 80, 100}},
        {"the delegate's fixed height stands", true, true, std::nullopt, 30, {3, 11, 16}, {30, 30, 30}},
        {"a section without a view has no header", false, true, std::nullopt, std::nullopt, {3, 0, 16}, {40, 0, 100}},
        {"views whose constraints give no height have none", false, false, std::nullopt, std::nullopt, {3, 11, 16}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto source = std::make_shared<WordSections>();
        source->headerWords = c.words;
        source->reusable = c.reusable;
        source->constrained = c.constrained;
        source->askedHeaderHeight = c.asked;
        auto table = makeTable(source);
        if (c.tableHeight)
            table->setSectionHeaderHeight(*c.tableHeight);
        table->layoutIfNeeded();
        EXPECT_EQ(headerHeights(table), c.heights);
        // Section 0's header, its two 44-point rows (88), then section 1's header.
        EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).origin.y, c.heights[0] + 88 + c.heights[1]) << "rows follow their headers";
        // Three headers and six rows of 44.
        EXPECT_EQ(table->contentSize().height, c.heights[0] + c.heights[1] + c.heights[2] + 6 * 44);
        if (c.reusable) {
            auto header = table->headerViewForSection(0);
            ASSERT_TRUE(header);
            EXPECT_EQ(header->frame(), CGRectMake(0, 0, 320, c.heights[0]));
            // A second pass lets the header's content lay out before the box frame is read.
            table->layoutIfNeeded();
            // The box is 290 wide, 15 in from each side, and 20 shorter than the header for the
            // 10-point pins above and below.
            EXPECT_EQ(std::static_pointer_cast<WordsHeader>(header)->box->frame(), CGRectMake(15, 10, 290, c.heights[0] - 20));
        }
    }
}

TEST_F(SelfSizingSectionsTest, EstimatedHeadersAndFootersAreMeasuredAsTheyComeIntoView)
{
    auto source = std::make_shared<WordSections>();
    source->headerWords = {3, 11, 16};
    source->footerWords = {1, 0, 6};
    auto table = makeTable(source);
    // Headers not yet measured count as 50, footers as 30.
    table->setEstimatedSectionHeaderHeight(50);
    table->setSectionFooterHeight(UITableViewAutomaticDimension);
    table->setEstimatedSectionFooterHeight(30);
    table->layoutIfNeeded();
    // Header 0 (40), its rows and footer (40) fill 168 points; header 1 starts in view and is
    // measured (80), which pushes the rest out: header 2 and the last footer keep their estimates.
    EXPECT_EQ(headerHeights(table), (std::vector<CGFloat>{40, 80, 50}));
    // Footer 0 starts after header 0 (40) and its rows (88); its one word makes one line plus
    // margins: 40.
    EXPECT_EQ(table->rectForFooterInSection(0), CGRectMake(0, 128, 320, 40));
    EXPECT_EQ(table->rectForFooterInSection(1).size.height, 0) << "no view, no footer";
    EXPECT_EQ(table->rectForFooterInSection(2).size.height, 30);
    EXPECT_EQ(table->contentSize().height, 40 + 88 + 40 + 80 + 88 + 50 + 88 + 30);

    // Header 2 measured at the end pushes its footer below the view; the next scroll reaches it.
    for (int scroll = 0; scroll < 2; ++scroll) {
        table->setContentOffset(table->maximumContentOffset());
        table->layoutIfNeeded();
    }
    EXPECT_EQ(headerHeights(table), (std::vector<CGFloat>{40, 80, 100}));
    // Footer 2's six words wrap to two lines at five a line: 40 plus 20.
    EXPECT_EQ(table->rectForFooterInSection(2).size.height, 60);
    EXPECT_EQ(table->contentSize().height, 40 + 88 + 40 + 80 + 88 + 100 + 88 + 60);
}

TEST_F(SelfSizingSectionsTest, ReusableHeadersAreReusedAndMeasuredAgainAtANewWidth)
{
    auto source = std::make_shared<WordSections>();
    source->headerWords = {3, 11};
    source->reusable = true;
    auto table = makeTable(source);
    table->layoutIfNeeded();
    auto first = std::static_pointer_cast<WordsHeader>(table->headerViewForSection(0));
    auto second = std::static_pointer_cast<WordsHeader>(table->headerViewForSection(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->reuseIdentifier(), "Words");
    // reloadData returns both headers to the pool; each is dequeued once more.
    table->reloadData();
    EXPECT_EQ(first->reuses + second->reuses, 2) << "both went back to the pool and served again";
    // Either pooled view may end up serving section 0.
    EXPECT_TRUE(table->headerViewForSection(0) == first || table->headerViewForSection(0) == second);
    // This source gives no footers when footerWords is empty.
    EXPECT_EQ(table->footerViewForSection(0), nullptr);

    // At 170 wide the box is 140: two words a line.
    table->setFrame(CGRectMake(0, 0, 170, 200));
    table->layoutIfNeeded();
    // At two words a line, 3 words make two lines, 60, and 11 words make six, 140.
    EXPECT_EQ(headerHeights(table), (std::vector<CGFloat>{60, 140}));
}

TEST_F(SelfSizingSectionsTest, TheTablesOwnHeaderAndFooterKeepTheirFramesHeight)
{
    auto source = std::make_shared<WordSections>();
    source->headerWords = {3};
    auto table = makeTable(source);
    // Automatic rows, though the plain cells here have no constraints to size them.
    table->setRowHeight(UITableViewAutomaticDimension);
    auto header = std::make_shared<UIView>();
    header->initWithFrame(CGRectMake(0, 0, 320, 25));
    std::shared_ptr<WrappingBox> box;
    replaceWordBox(box, header, 16, true); // its constraints would make it 100 high
    auto footer = std::make_shared<UIView>();
    footer->initWithFrame(CGRectMake(0, 0, 320, 15));
    table->setTableHeaderView(header);
    table->setTableFooterView(footer);
    table->layoutIfNeeded();
    // The table header keeps its 25-point frame height rather than the 100 its constraints would
    // give.
    EXPECT_EQ(header->frame(), CGRectMake(0, 0, 320, 25));
    // Section 0's header starts below the 25-point table header; its three words give 40.
    EXPECT_EQ(table->rectForHeaderInSection(0), CGRectMake(0, 25, 320, 40));
    // The footer follows the 25 of table header, the 40 of section header and the 88 of rows.
    EXPECT_EQ(footer->frame(), CGRectMake(0, 25 + 40 + 88, 320, 15));
}

TEST_F(UIKitTest, AHeaderViewsTextLabelGivesItsAutomaticHeight)
{
    struct TitledSections : UITableViewDataSource, UITableViewDelegate {
        std::vector<std::string> titles;
        long numberOfSectionsInTableView(const std::shared_ptr<UITableView>&) override { return long(titles.size()); }
        // Every section has zero rows, so only headers take space.
        long tableView_numberOfRowsInSection(const std::shared_ptr<UITableView>&, long) override { return 0; }
        std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(const std::shared_ptr<UITableView>&, const NSIndexPath&) override
        {
            return nullptr;
        }
        std::shared_ptr<UIView> tableView_viewForHeaderInSection(const std::shared_ptr<UITableView>& table, long section) override
        {
            auto header = table->dequeueReusableHeaderFooterViewWithIdentifier("Title");
            // Titles are indexed by section without a check; the section count comes from the same
            // list.
            header->textLabel()->setText(titles[size_t(section)]);
            return header;
        }
    };
    auto source = std::make_shared<TitledSections>();
    // The second title holds a line break, so its label spans two lines.
    source->titles = {"Documents", "Documents\nand more documents"};
    auto table = std::make_shared<UITableView>();
    table->initWithFrame(CGRectMake(0, 0, 320, 200));
    table->registerClass_forHeaderFooterViewReuseIdentifier<UITableViewHeaderFooterView>("Title");
    table->setSectionHeaderHeight(UITableViewAutomaticDimension);
    table->setDataSource(source);
    table->setDelegate(source);
    table->layoutIfNeeded();
    auto label = table->headerViewForSection(1)->textLabel();
    // Both labels are measured at 290, the width the test expects the label to have inside the
    // 320-point table.
    const CGFloat oneLine = table->headerViewForSection(0)->textLabel()->sizeThatFits(CGSizeMake(290, 0)).height;
    const CGFloat twoLines = label->sizeThatFits(CGSizeMake(290, 0)).height;
    ASSERT_GT(twoLines, oneLine);
    // One vertical margin above the label and one below.
    const CGFloat margins = 2 * UITableViewHeaderFooterView::kVerticalMargin;
    // Within a point, to allow for rounding in text measurement.
    EXPECT_NEAR(table->rectForHeaderInSection(0).size.height, oneLine + margins, 1);
    EXPECT_NEAR(table->rectForHeaderInSection(1).size.height, twoLines + margins, 1) << "two lines";
    table->headerViewForSection(1)->layoutIfNeeded();
    EXPECT_EQ(label->frame().origin, CGPointMake(UITableViewHeaderFooterView::kSideMargin, UITableViewHeaderFooterView::kVerticalMargin))
        << "within the margins";
}

TEST_F(UITableViewTest, ScrollPositionsCountInsideTheContentInset)
{
    // 100 rows of 44 in a 200-point table with 64 kept clear above and 20 below: 116 points
    // show rows. Row 10 spans 440 to 484.
    struct Case {
        const char* why;
        NSIndexPath row;
        UITableViewScrollPosition position;
        CGFloat from, to;
    };
    // Middle puts the row's centre, 462, at the centre of what shows: 462 - (64 + 116 / 2) = 340.
    // Row 1 (44 to 88) sits under the top inset at offset 0, so -20 brings 44 to the inset's edge.
    // The end is 4400 + 20 - 200 = 4220.
    const Case cases[] = {
        {"top: just below the top inset", {0, 10}, UITableViewScrollPositionTop, 0, 440 - 64},
        {"middle: in the middle of what shows", {0, 10}, UITableViewScrollPositionMiddle, 0, 462 - 64 - 58},
        {"bottom: just above the bottom inset", {0, 10}, UITableViewScrollPositionBottom, 0, 484 - 200 + 20},
        {"none, from above: the least that shows it, at the bottom", {0, 10}, UITableViewScrollPositionNone, 0, 484 - 116 - 64},
        {"none, from below: the least that shows it, at the top", {0, 10}, UITableViewScrollPositionNone, 1000, 440 - 64},
        {"none, already shown inside the insets: stays", {0, 2}, UITableViewScrollPositionNone, 0, 0},
        {"none, under the top inset: comes out from under it", {0, 1}, UITableViewScrollPositionNone, 0, 44 - 64},
        {"top of the first row: the whole top inset shows", {0, 0}, UITableViewScrollPositionTop, 500, -64},
        {"top of a row near the end: held at the end", {0, 98}, UITableViewScrollPositionTop, 0, 4400 + 20 - 200},
        {"bottom of the last row: the end", {0, 99}, UITableViewScrollPositionBottom, 0, 4400 + 20 - 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto table = makeTable({100});
        // Set before layout, so only 200 - 64 - 20 = 116 points show rows.
        table->setContentInset(UIEdgeInsetsMake(64, 0, 20, 0));
        table->layoutIfNeeded();
        // The starting offset matters for the None cases, which scroll the least distance from
        // here.
        table->setContentOffset(CGPointMake(0, c.from));
        table->scrollToRowAtIndexPath_atScrollPosition_animated(c.row, c.position, false);
        EXPECT_EQ(table->contentOffset().y, c.to);
    }
}

TEST_F(UIKitTest, EndUpdatesSizesRowsAgainWithoutReloadingTheirCells)
{
    auto source = std::make_shared<WordRows>();
    source->words = {3, 16, 11, 1, 15};
    auto table = makeWordTable(source, true);
    showInWindow(table);
    table->layoutIfNeeded();
    auto heights = [&] {
        std::vector<CGFloat> all;
        for (long r = 0; r < 5; ++r)
            all.push_back(table->rectForRowAtIndexPath(NSIndexPath(0, r)).size.height);
        return all;
    };
    ASSERT_EQ(heights(), (std::vector<CGFloat>{40, 100, 80, 40, 50}));
    // Cell requests so far; later checks count only requests made after this.
    const int requests = source->cellRequests;

    // Row 1's cell shrinks to six words (two lines), as a cell that folds its text would.
    auto cell = std::static_pointer_cast<SelfSizingCell>(table->cellForRowAtIndexPath(NSIndexPath(0, 1)));
    // Keeps the source in step, so any later request for row 1 gives six words.
    source->words[1] = 6;
    cell->setUp(6, true);
    table->beginUpdates();
    // Nested updates: only closing the outermost one measures the rows again.
    table->beginUpdates();
    table->endUpdates();
    EXPECT_EQ(heights()[1], 100) << "the outer update is still open";
    table->endUpdates();
    // Six words at five a line are two lines, 60; row 4 stays at its estimate of 50.
    EXPECT_EQ(heights(), (std::vector<CGFloat>{40, 60, 80, 40, 50})) << "row 4 still out of view keeps its estimate";
    // 40 + 60 = 100.
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath(0, 2)).origin.y, 100) << "the rows below move up";
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 1)), cell) << "the same cell, not reloaded";
    // Row 3 now starts at 180, inside the 200-point view, where before it started at 220.
    EXPECT_EQ(source->cellRequests, requests + 1) << "row 3, moved up into view, is asked for; row 1 is not";
    EXPECT_EQ(table->contentSize().height, 40 + 60 + 80 + 40 + 50);

    // A row that stops being automatic takes the delegate's height at the next update.
    source->delegateAsksAutomatic = false;
    // With the delegate giving no answer, the table's fixed 30 applies to every row once the
    // update closes.
    table->setRowHeight(30);
    table->beginUpdates();
    table->endUpdates();
    EXPECT_EQ(heights(), (std::vector<CGFloat>{30, 30, 30, 30, 30}));
}

TEST_F(UITableViewTest, EndUpdatesAsksTheDelegateForHeightsAgain)
{
    auto table = makeTable({3});
    table->layoutIfNeeded();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).size.height, 44);
    const int requests = rows->cellRequests;
    // The delegate opens row 1, as a screen that expands a tapped row does.
    rows->height = [](const NSIndexPath& indexPath) -> std::optional<CGFloat> {
        return indexPath.row() == 1 ? std::optional<CGFloat>(120) : std::nullopt;
    };
    // An empty update round is enough for the table to ask the delegate for heights again.
    table->beginUpdates();
    table->endUpdates();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), CGRectMake(0, 44, 320, 120));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->frame(), CGRectMake(0, 44, 320, 120));
    // 44 + 120 = 164.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}).origin.y, 164);
    // Heights were read again, but the existing cells were kept and resized.
    EXPECT_EQ(rows->cellRequests, requests) << "no cell was asked for again";
}

TEST_F(UITableViewTest, VisibleRowsFollowTheOffsetAndBoundsBeforeAnyLayoutPass)
{
    // Paths for rows first to last, inclusive, in section 0.
    auto rowsFrom = [](long first, long last) {
        std::vector<NSIndexPath> all;
        for (long r = first; r <= last; ++r)
            all.emplace_back(0, r);
        return all;
    };
    // No layout pass has run: the rows come from the data source when asked.
    auto table = makeTable({100});
    // Offset 880 shows 880 to 1080, rows 20 to 24.
    table->setContentOffset(CGPointMake(0, 44 * 20));
    EXPECT_EQ(table->indexPathsForVisibleRows(), rowsFrom(20, 24));
    EXPECT_EQ(table->visibleCells().size(), 5u);
    ASSERT_TRUE(table->cellForRowAtIndexPath({0, 24}));
    EXPECT_EQ(table->indexPathForCell(table->cellForRowAtIndexPath({0, 24})), NSIndexPath(0, 24));

    // A taller table shows more rows at once, before its layout pass.
    table->setFrame(CGRectMake(0, 0, 320, 400));
    // 400 points from 880 reach 1280, inside row 29 (1276 to 1320).
    EXPECT_EQ(table->indexPathsForVisibleRows(), rowsFrom(20, 29));

    // A new data source of three rows: the rows shown are its own, not those of the old one.
    auto few = std::make_shared<Rows>();
    few->counts = {3};
    // Both roles are replaced; the visible rows now come from the new source.
    table->setDataSource(few);
    table->setDelegate(few);
    EXPECT_EQ(table->indexPathsForVisibleRows(), rowsFrom(0, 2));
    // Three rows are 132 high, less than the view, so the offset returns to zero.
    EXPECT_EQ(table->contentOffset(), CGPointZero) << "the content shrank under the offset";
}

TEST_F(UITableViewTest, TheBackgroundViewStaysBehindTheRowsOverTheVisibleArea)
{
    auto table = makeTable({100});
    // The starting frame does not matter; the table sets it.
    auto background = fixtures::makeView(CGRectMake(5, 5, 10, 10));
    table->setBackgroundView(background);
    table->layoutIfNeeded();
    // The background fills the table's visible bounds.
    EXPECT_EQ(background->frame(), CGRectMake(0, 0, 320, 200));
    table->setContentOffset(CGPointMake(0, 44 * 20));
    // Its origin follows the offset, 880, so it keeps covering what shows.
    EXPECT_EQ(background->frame(), CGRectMake(0, 880, 320, 200)) << "it does not scroll away with the rows";
    table->setFrame(CGRectMake(0, 0, 300, 250));
    table->layoutIfNeeded();
    // Its size follows the table's new frame.
    EXPECT_EQ(background->frame(), CGRectMake(0, 880, 300, 250));
    // As the first subview it lies behind the cells, which are themselves direct subviews of the
    // table.
    ASSERT_EQ(table->subviews().front(), background);
    for (const auto& cell : table->visibleCells())
        EXPECT_EQ(cell->superview(), table);

    auto replacement = fixtures::makeView(CGRectZero);
    // Setting a replacement takes the old view out of the table; setting null takes out the
    // replacement.
    table->setBackgroundView(replacement);
    EXPECT_EQ(background->superview(), nullptr);
    EXPECT_EQ(table->subviews().front(), replacement);
    table->setBackgroundView(nullptr);
    EXPECT_EQ(replacement->superview(), nullptr);
}

TEST_F(UITableViewTest, DeletingRowsAtTheEndPullsTheOffsetBackToTheLastRow)
{
    auto table = makeTable({30});
    table->layoutIfNeeded();
    table->setContentOffset(table->maximumContentOffset());
    // 30 rows end at 1320, so the furthest offset is 1120.
    ASSERT_EQ(table->contentOffset().y, 30 * 44 - 200);
    rows->counts = {25};
    // The last five rows go; the counts set just before agree with the deletion.
    table->deleteRowsAtIndexPaths_withRowAnimation({{0, 25}, {0, 26}, {0, 27}, {0, 28}, {0, 29}}, UITableViewRowAnimationFade);
    // 25 rows end at 1100, so the offset comes back to 900.
    EXPECT_EQ(table->contentOffset().y, 25 * 44 - 200) << "no empty space under the last row";
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), NSIndexPath(0, 24));
    // From 900 to 1100, row 20 (880 to 924) is the first in view and row 24 the last.
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), NSIndexPath(0, 20));
}
