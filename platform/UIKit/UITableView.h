#pragma once
// A scrolling list of rows in sections, plain (edge to edge, empty rows ruled below the
// last) or grouped. The data source gives the counts and the cells, the delegate the heights,
// header and footer views and hears of selections. Rows are laid out from the heights at
// reload; only the cells of rows in view exist, and cells leaving the view wait in a pool
// by reuse identifier for dequeueReusableCellWithIdentifier. A tap (a touch that does not
// turn into a drag) selects the row under it.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/NSIndexPath.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"
#include "UIKit/UITableViewHeaderFooterView.h"
#include "UIKit/UITableViewStyle.h"

// A row height that the table works out from the row's cell: until the row comes into view it
// counts as estimatedRowHeight (44 when none is set); once its cell is shown, the cell's
// content view is solved at the table's width (less the accessory) and the row takes the
// height its constraints give it (the separator is drawn over its last line). A cell whose constraints give no
// height keeps the estimate.
// A section header or footer of automatic height is sized from its view's constraints at the
// table's width (a UITableViewHeaderFooterView's content view's); a section without a view
// has none. With an estimated header (footer) height it counts as the estimate until it
// comes into view, as rows do; without one every such view is measured when the table loads.
// A view whose constraints give no height keeps the estimate.
inline constexpr CGFloat UITableViewAutomaticDimension = -1;

enum UITableViewScrollPosition : long {
    UITableViewScrollPositionNone = 0,
    UITableViewScrollPositionTop = 1,
    UITableViewScrollPositionMiddle = 2,
    UITableViewScrollPositionBottom = 3,
};

// Rows change at once; the kind of animation is accepted and not shown.
enum UITableViewRowAnimation : long {
    UITableViewRowAnimationFade = 0,
    UITableViewRowAnimationRight = 1,
    UITableViewRowAnimationLeft = 2,
    UITableViewRowAnimationTop = 3,
    UITableViewRowAnimationBottom = 4,
    UITableViewRowAnimationNone = 5,
    UITableViewRowAnimationMiddle = 6,
    UITableViewRowAnimationAutomatic = 100,
};

enum UITableViewCellSeparatorStyle : long {
    UITableViewCellSeparatorStyleNone = 0,
    UITableViewCellSeparatorStyleSingleLine = 1,
};

class UITableView : public UIScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<UITableViewCell>()>;

    UITableView() = default;
    void initWithFrame_style(CGRect frame, UITableViewStyle style);
    void initWithFrame(CGRect frame) override;
    UITableViewStyle style() const { return m_style; }

    std::shared_ptr<UITableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource);
    std::shared_ptr<UITableViewDelegate> delegate() const { return m_tableDelegate.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<UITableViewDelegate> delegate);

    // Heights used where the delegate gives none. Not finite or negative heights count as 0.
    CGFloat rowHeight() const { return m_rowHeight; }
    void setRowHeight(CGFloat height)
    {
        m_rowHeight = height;
        setNeedsDisplay();
    }
    CGFloat estimatedRowHeight() const { return m_estimatedRowHeight; }
    void setEstimatedRowHeight(CGFloat height) { m_estimatedRowHeight = height; }
    CGFloat sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(CGFloat height) { m_sectionHeaderHeight = height; }
    CGFloat sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(CGFloat height) { m_sectionFooterHeight = height; }
    // What automatic section headers and footers count as until they are measured (0: none).
    CGFloat estimatedSectionHeaderHeight() const { return m_estimatedSectionHeaderHeight; }
    void setEstimatedSectionHeaderHeight(CGFloat height) { m_estimatedSectionHeaderHeight = height; }
    CGFloat estimatedSectionFooterHeight() const { return m_estimatedSectionFooterHeight; }
    void setEstimatedSectionFooterHeight(CGFloat height) { m_estimatedSectionFooterHeight = height; }

    // Views above the first section and below the last, at the heights of their frames: they
    // are not sized from their constraints, even in a table of automatic heights.
    std::shared_ptr<UIView> tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<UIView> view);
    std::shared_ptr<UIView> tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<UIView> view);

    // Behind every cell, header and footer, over the whole visible area: it stays where it
    // is as the content scrolls.
    std::shared_ptr<UIView> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<UIView> view);

    UITableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle style);
    std::shared_ptr<UIColor> separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(std::shared_ptr<UIColor> color);
    UIEdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(UIEdgeInsets inset);
    // Whether the cells' layout margins keep their content within the readable content
    // guide's column (on by default, as the platform had it when readable width came in).
    bool cellLayoutMarginsFollowReadableWidth() const { return m_cellLayoutMarginsFollowReadableWidth; }
    void setCellLayoutMarginsFollowReadableWidth(bool follows);

    // Cells made on demand for an identifier that the pool has none of.
    void registerCellFactory_forCellReuseIdentifier(CellFactory factory, const std::string& identifier);
    template <typename Cell>
    void registerClass_forCellReuseIdentifier(const std::string& identifier)
    {
        registerCellFactory_forCellReuseIdentifier([] { return std::make_shared<Cell>(); }, identifier);
    }
    // A waiting cell (after prepareForReuse), else a new one of the registered kind, else none.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // Never none: without a registered kind the mistake is logged and a plain cell is made.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier_forIndexPath(const std::string& identifier,
                                                                                    const NSIndexPath& indexPath);

    // Section headers and footers, handed out as cells are (a waiting view after
    // prepareForReuse, else a new one of the registered kind, else none).
    using HeaderFooterFactory = std::function<std::shared_ptr<UITableViewHeaderFooterView>()>;
    void registerHeaderFooterFactory_forHeaderFooterViewReuseIdentifier(HeaderFooterFactory factory, const std::string& identifier);
    template <typename View>
    void registerClass_forHeaderFooterViewReuseIdentifier(const std::string& identifier)
    {
        registerHeaderFooterFactory_forHeaderFooterViewReuseIdentifier([] { return std::make_shared<View>(); }, identifier);
    }
    std::shared_ptr<UITableViewHeaderFooterView> dequeueReusableHeaderFooterViewWithIdentifier(const std::string& identifier);
    // The section's header or footer view when the delegate gave a UITableViewHeaderFooterView.
    std::shared_ptr<UITableViewHeaderFooterView> headerViewForSection(long section) const;
    std::shared_ptr<UITableViewHeaderFooterView> footerViewForSection(long section) const;

    // Asks the data source again for everything; the selection goes.
    void reloadData();
    // The rows must already be reflected in the data source's counts; when they do not add
    // up, the mistake is logged and the whole table reloads.
    void insertRowsAtIndexPaths_withRowAnimation(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation);
    void deleteRowsAtIndexPaths_withRowAnimation(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation);
    void reloadRowsAtIndexPaths_withRowAnimation(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation);
    void reloadSections_withRowAnimation(const std::vector<long>& sections, UITableViewRowAnimation animation);
    // Changes between these (they may nest) are applied at once, as they come. The last
    // endUpdates asks the delegate for every height again and measures the automatic rows,
    // headers and footers anew from the cells and views they have, so a cell whose content
    // changed takes its new height without being reloaded.
    void beginUpdates() { ++m_updateDepth; }
    void endUpdates();

    long numberOfSections();
    long numberOfRowsInSection(long section);
    // In content coordinates; CGRectZero for a row that does not exist.
    CGRect rectForRowAtIndexPath(const NSIndexPath& indexPath);
    CGRect rectForHeaderInSection(long section);
    CGRect rectForFooterInSection(long section);
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point);
    // The cells of the rows in view now: the table loads and brings its cells up to date with
    // the offset and bounds first, whether or not a layout pass has run since they changed.
    // The cell of a row in view, else none.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath);
    std::optional<NSIndexPath> indexPathForCell(const std::shared_ptr<UITableViewCell>& cell);
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells();
    // In order.
    std::vector<NSIndexPath> indexPathsForVisibleRows();
    void scrollToRowAtIndexPath_atScrollPosition_animated(const NSIndexPath& indexPath, UITableViewScrollPosition position, bool animated);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    std::optional<NSIndexPath> indexPathForSelectedRow() const { return m_selected; }
    // Without telling the delegate, as on the platform.
    void selectRowAtIndexPath_animated_scrollPosition(const std::optional<NSIndexPath>& indexPath, bool animated,
                                                      UITableViewScrollPosition position);
    void deselectRowAtIndexPath_animated(const NSIndexPath& indexPath, bool animated);

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

protected:
    // The rules under the last row follow the rows' height as it is laid out, which nothing
    // marks: a table that rules them is drawn again in every picture; the setters of what
    // decides whether it does mark.
    bool marksDisplayChanges() const override { return !rulesEmptyRows(); }
    void contentOffsetDidChange() override { layoutVisibleCells(); }
    void touchDidBegin(const std::shared_ptr<UITouch>& touch) override;
    void touchDidStopBeingATap() override;
    void touchDidTap(const std::shared_ptr<UITouch>& touch) override;

private:
    bool rulesEmptyRows() const;
    struct Section {
        CGFloat top = 0;
        CGFloat header = 0;
        CGFloat footer = 0;
        std::vector<CGFloat> rows;
        std::vector<CGFloat> rowTops; // from the end of the header
        std::vector<bool> automatic; // rows sized from their cells
        std::shared_ptr<UIView> headerView;
        std::shared_ptr<UIView> footerView;
        // Sized from the view's constraints; measured at the width the table had then.
        bool automaticHeader = false;
        bool automaticFooter = false;
        bool headerMeasured = false;
        bool footerMeasured = false;
        CGFloat rowsHeight() const { return rows.empty() ? 0 : rowTops.back() + rows.back(); }
    };

    std::shared_ptr<UITableView> self();
    bool isValid(const NSIndexPath& indexPath) const;
    void ensureLoaded();
    // Loads and lays out the cells of the rows in view, unless a layout is under way.
    void updateVisibleCells();
    // The cell shown for the row, as the cells are now.
    std::shared_ptr<UITableViewCell> shownCell(const NSIndexPath& indexPath) const;
    // Asks the data source for counts and the delegate for heights and header views.
    void rebuild();
    // A row's height from the delegate or the table (automatic: `estimate`), and whether it is automatic.
    std::pair<CGFloat, bool> askRowHeight(const NSIndexPath& indexPath, CGFloat estimate);
    // What an automatic row counts as until measured.
    CGFloat rowEstimate() const;
    // The section's header and footer heights from the delegate or the table, by its views.
    void askSupplementaryHeights(long index, Section& section);
    std::vector<long> countsFromDataSource();
    void placeSupplementaryViews();
    void replaceTableView(std::shared_ptr<UIView>& slot, std::shared_ptr<UIView> view);
    void layoutVisibleCells();
    // The rows in view, by the heights known now.
    std::set<NSIndexPath> rowsInView() const;
    // Sizes the automatic rows among `rows` that are not yet measured from their cells (kept in
    // `fetched` for display); answers whether a height changed.
    bool measureRows(const std::set<NSIndexPath>& rows, std::map<NSIndexPath, std::shared_ptr<UITableViewCell>>& fetched);
    // Sizes the automatic headers and footers still to measure, all or those in view; answers
    // whether a height changed.
    bool measureSupplementaryViews(bool onlyInView);
    // The height `view`'s constraints give it at the table's width; 0 when they give none.
    CGFloat fittedHeight(const std::shared_ptr<UIView>& view) const;
    void enqueueHeaderFooter(const std::shared_ptr<UIView>& view);
    // Heights from cells and views are measured again, at the table's width now.
    void forgetMeasuredHeights();
    // Section and row tops, the content height and the supplementary views, from the heights.
    void stackRows();
    void enqueue(const std::shared_ptr<UITableViewCell>& cell);
    void recycleVisibleCells();
    std::shared_ptr<UITableViewCell> fetchCell(const NSIndexPath& indexPath);
    void applyRowChanges(const std::vector<NSIndexPath>& inserted, const std::vector<NSIndexPath>& deleted);
    void dropSelectionLook();

    UITableViewStyle m_style = UITableViewStyle::Plain;
    std::weak_ptr<UITableViewDataSource> m_dataSource;
    std::weak_ptr<UITableViewDelegate> m_tableDelegate;
    CGFloat m_rowHeight = 44;
    CGFloat m_estimatedRowHeight = 0;
    CGFloat m_sectionHeaderHeight = 0;
    CGFloat m_sectionFooterHeight = 0;
    CGFloat m_estimatedSectionHeaderHeight = 0;
    CGFloat m_estimatedSectionFooterHeight = 0;
    std::shared_ptr<UIView> m_tableHeaderView;
    std::shared_ptr<UIView> m_tableFooterView;
    std::shared_ptr<UIView> m_backgroundView;
    UITableViewCellSeparatorStyle m_separatorStyle = UITableViewCellSeparatorStyleSingleLine;
    std::shared_ptr<UIColor> m_separatorColor;
    UIEdgeInsets m_separatorInset = UIEdgeInsetsMake(0, 15, 0, 0);
    bool m_allowsSelection = true;
    bool m_cellLayoutMarginsFollowReadableWidth = true;

    bool m_loaded = false;
    bool m_laying = false;
    bool m_rebuilding = false;
    int m_updateDepth = 0;
    std::vector<Section> m_sections;
    CGFloat m_contentHeight = 0;
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> m_visibleCells;
    // Automatic rows measured from their cells since the last rebuild, at this width.
    std::set<NSIndexPath> m_measuredRows;
    CGFloat m_measuredWidth = 0;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> m_reusePool;
    std::map<std::string, CellFactory> m_factories;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewHeaderFooterView>>> m_headerFooterPool;
    std::map<std::string, HeaderFooterFactory> m_headerFooterFactories;
    std::optional<NSIndexPath> m_selected;
    std::optional<NSIndexPath> m_pressed;
};
