/*
 * Keeps a vertical list of sections and rows whose heights, tops and views are cached in
 * m_sections and asked of the data source and delegate only on loads and updates. rebuild asks for
 * counts and heights, stackRows turns heights into tops and the content size, and
 * layoutVisibleCells measures automatic heights in view, then shows, frames and recycles cells.
 * Cells and header-footer views are pooled by reuse identifier, with registered factories making
 * new ones when a pool is empty. Structural edits (insert, delete, reload) are checked against the
 * data source's counts, and any mismatch falls back to a full reloadData. Selection and the
 * pressed row are kept as index paths, not as cells, so they outlive recycling.
 */
#include "UIKit/UITableView.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "Foundation/MainThreadChecker.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIKitLog.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITouch.h"

namespace {

// Turns NaN, infinities, zero and negatives into 0, so a bad height never reaches a frame or a
// running sum; sane(-5) and sane(INFINITY) are both 0, sane(12.5) is 12.5.
CGFloat sane(CGFloat height) { return std::isfinite(height) && height > 0 ? height : 0; }

// Joins the index paths' descriptions with single spaces and no leading space, for log messages;
// an empty list gives an empty string.
std::string describe(const std::vector<NSIndexPath>& indexPaths)
{
    std::string text;
    for (const auto& indexPath : indexPaths)
        text += (text.empty() ? "" : " ") + indexPath.description();
    return text;
}

// An empty factory unregisters the identifier instead of storing something that cannot be called;
// a second registration under the same identifier replaces the first.
template <typename Factory>
void registerFactory(std::map<std::string, Factory>& factories, Factory factory, const std::string& identifier)
{
    if (factory)
        factories[identifier] = std::move(factory);
    else
        factories.erase(identifier);
}

// A view waiting in `pool` under the identifier (after prepareForReuse), else a new one from
// the registered factory, set up by `initialize`, else none.
template <typename View, typename Factory, typename Initialize>
std::shared_ptr<View> takeReusable(std::map<std::string, std::vector<std::shared_ptr<View>>>& pool,
                                   const std::map<std::string, Factory>& factories, const std::string& identifier,
                                   const Initialize& initialize)
{
    // Pools and factories are plain maps with no locking, so every take must come from the main
    // thread.
    KVN_ASSERT_MAIN_THREAD();
    if (auto waiting = pool.find(identifier); waiting != pool.end() && !waiting->second.empty()) {
        // The pool is used last-in first-out: the view enqueued most recently is handed out first,
        // and prepareForReuse runs before the caller sees it.
        auto view = waiting->second.back();
        waiting->second.pop_back();
        view->prepareForReuse();
        return view;
    }
    auto factory = factories.find(identifier);
    if (factory == factories.end())
        return nullptr;
    // A factory may return null; that null goes straight back to the caller and `initialize` is
    // skipped.
    auto view = factory->second();
    if (view)
        initialize(*view);
    return view;
}

} // namespace

// m_style must be set before initWithFrame runs, because initWithFrame reads it to pick the
// grouped defaults.
void UITableView::initWithFrame_style(CGRect frame, UITableViewStyle style)
{
    m_style = style;
    initWithFrame(frame);
}

void UITableView::initWithFrame(CGRect frame)
{
    // Calling initWithFrame directly keeps whatever m_style already holds, so the grouped look
    // needs initWithFrame_style.
    UIScrollView::initWithFrame(frame);
    // Vertical bounce stays on even when the content is shorter than the table.
    setAlwaysBounceVertical(true);
    if (m_style == UITableViewStyle::Grouped) {
        // Grouped tables get 18-point section header and footer heights and a grey background;
        // plain ones keep their default heights and a white background.
        m_sectionHeaderHeight = m_sectionFooterHeight = 18;
        setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(239 / 255.0, 239 / 255.0, 244 / 255.0, 1));
    } else {
        setBackgroundColor(UIColor::whiteColor());
    }
    m_separatorColor = UIColor::colorWithRed_green_blue_alpha(200 / 255.0, 199 / 255.0, 204 / 255.0, 1);
}

// shared_from_this needs the table to be owned by a shared_ptr already; without one it throws
// std::bad_weak_ptr, so no method that passes `self()` to a delegate may run on a table that is
// not shared-owned.
std::shared_ptr<UITableView> UITableView::self() { return std::static_pointer_cast<UITableView>(shared_from_this()); }

void UITableView::setDataSource(std::weak_ptr<UITableViewDataSource> dataSource)
{
    // Clearing m_loaded defers the reload to the next layout or query, which both call
    // ensureLoaded, so several setters in a row cost one reload.
    m_dataSource = std::move(dataSource);
    m_loaded = false;
    setNeedsLayout();
}

void UITableView::setDelegate(std::weak_ptr<UITableViewDelegate> delegate)
{
    // The same object is also registered as the scroll view's delegate, so scroll callbacks reach
    // the table delegate too; the weak pointer is locked only for the conversion, and the base
    // class gets a new weak pointer to it.
    m_tableDelegate = delegate;
    UIScrollView::setDelegate(std::weak_ptr<UIScrollViewDelegate>(delegate.lock()));
    m_loaded = false;
    setNeedsLayout();
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> view) { replaceTableView(m_tableHeaderView, std::move(view)); }

void UITableView::setTableFooterView(std::shared_ptr<UIView> view)
{
    replaceTableView(m_tableFooterView, std::move(view));
    // The footer's presence decides whether drawRect rules the empty rows, so the drawing must be
    // redone too.
    setNeedsDisplay();
}

// Swaps one of the table-wide header and footer slots: the old view leaves the hierarchy, the new
// one, if any, joins it, and a reload is scheduled because every section top depends on these
// heights.
void UITableView::replaceTableView(std::shared_ptr<UIView>& slot, std::shared_ptr<UIView> view)
{
    if (slot)
        slot->removeFromSuperview();
    slot = std::move(view);
    if (slot)
        addSubview(slot);
    m_loaded = false;
    setNeedsLayout();
}

void UITableView::setBackgroundView(std::shared_ptr<UIView> view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (!m_backgroundView)
        return;
    // Index 0 puts the background under everything; layoutVisibleCells then inserts cells just
    // above it, and it is reframed to the visible bounds on every layout.
    insertSubview_atIndex(m_backgroundView, 0);
    m_backgroundView->setFrame(bounds());
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style)
{
    m_separatorStyle = style;
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableView::setSeparatorColor(std::shared_ptr<UIColor> color)
{
    m_separatorColor = std::move(color);
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableView::setSeparatorInset(UIEdgeInsets inset)
{
    m_separatorInset = inset;
    setNeedsLayout();
    setNeedsDisplay();
}

void UITableView::setCellLayoutMarginsFollowReadableWidth(bool follows)
{
    // Only the readable side insets handed to cells in layoutVisibleCells depend on this, so a
    // layout is enough and no reload is needed.
    m_cellLayoutMarginsFollowReadableWidth = follows;
    setNeedsLayout();
}

void UITableView::registerCellFactory_forCellReuseIdentifier(CellFactory factory, const std::string& identifier)
{
    registerFactory(m_factories, std::move(factory), identifier);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    // A freshly made cell is initialised with the default style and the identifier it was dequeued
    // under, so enqueue can pool it later under the same key.
    return takeReusable(m_reusePool, m_factories, identifier,
                        [&](UITableViewCell& cell) { cell.initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, identifier); });
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier_forIndexPath(const std::string& identifier,
                                                                                             const NSIndexPath& indexPath)
{
    // Unlike the plain dequeue, this never returns null: with no pooled cell and no factory, a
    // logged, unregistered default cell is made.
    if (auto cell = dequeueReusableCellWithIdentifier(identifier))
        return cell;
    UIKitLog("no cell is registered for the identifier \"%s\" (row %s); a plain cell stands in", identifier.c_str(),
             indexPath.description().c_str());
    auto cell = std::make_shared<UITableViewCell>();
    cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, identifier);
    return cell;
}

void UITableView::registerHeaderFooterFactory_forHeaderFooterViewReuseIdentifier(HeaderFooterFactory factory, const std::string& identifier)
{
    registerFactory(m_headerFooterFactories, std::move(factory), identifier);
}

std::shared_ptr<UITableViewHeaderFooterView> UITableView::dequeueReusableHeaderFooterViewWithIdentifier(const std::string& identifier)
{
    return takeReusable(m_headerFooterPool, m_headerFooterFactories, identifier,
                        [&](UITableViewHeaderFooterView& view) { view.initWithReuseIdentifier(identifier); });
}

// With no data source the result is empty, which the table treats as zero sections. Negative
// counts are logged and taken as 0, so the result never holds a negative count and has one entry
// per section the data source names.
std::vector<long> UITableView::countsFromDataSource()
{
    std::vector<long> counts;
    auto source = dataSource();
    if (!source)
        return counts;
    // `keep` holds the table alive across the data source calls and is the pointer each call
    // receives.
    auto keep = self();
    long sections = source->numberOfSectionsInTableView(keep);
    if (sections < 0) {
        UIKitLog("the data source answered %ld sections; none are shown", sections);
        sections = 0;
    }
    for (long s = 0; s < sections; ++s) {
        long rows = source->tableView_numberOfRowsInSection(keep, s);
        if (rows < 0) {
            UIKitLog("the data source answered %ld rows for section %ld; none are shown", rows, s);
            rows = 0;
        }
        counts.push_back(rows);
    }
    return counts;
}

void UITableView::rebuild()
{
    // m_rebuilding stops ensureLoaded from starting a nested reload when the delegate or data
    // source queries the table during the rebuild.
    m_rebuilding = true;
    // Old header and footer views go back to the pool before the delegate is asked for new ones,
    // so its dequeue calls in viewForHeaderInSection can get them back.
    for (auto& section : m_sections) {
        enqueueHeaderFooter(section.headerView);
        enqueueHeaderFooter(section.footerView);
    }
    m_sections.clear();
    auto counts = countsFromDataSource();
    auto d = delegate();
    auto keep = self();
    // The row estimate is computed once and used for every automatic row in this rebuild.
    const CGFloat estimate = rowEstimate();
    for (long s = 0; s < long(counts.size()); ++s) {
        Section section;
        if (d) {
            section.headerView = d->tableView_viewForHeaderInSection(keep, s);
            section.footerView = d->tableView_viewForFooterInSection(keep, s);
        }
        askSupplementaryHeights(s, section);
        for (long r = 0; r < counts[s]; ++r) {
            // Each row starts at the delegate's height, else the table's rowHeight, with automatic
            // rows at the estimate until measureRows fits them to their cell.
            auto [height, automatic] = askRowHeight(NSIndexPath(s, r), estimate);
            section.rows.push_back(height);
            section.automatic.push_back(automatic);
        }
        for (const auto& view : {section.headerView, section.footerView})
            if (view)
                addSubview(view);
        m_sections.push_back(std::move(section));
    }
    // Nothing is measured at the new layout yet, so every automatic row will be measured again,
    // and the width recorded here lets layoutSubviews notice a later width change.
    m_measuredRows.clear();
    m_measuredWidth = bounds().size.width;
    stackRows();
    // Without an estimate there is nothing to stand in for the views' heights until they show.
    measureSupplementaryViews(false);
    m_loaded = true;
    m_rebuilding = false;
}

// Falls back to 44 when no positive estimate is set; an infinite estimate passes the check but
// sane makes it 0.
CGFloat UITableView::rowEstimate() const { return m_estimatedRowHeight > 0 ? sane(m_estimatedRowHeight) : 44; }

std::pair<CGFloat, bool> UITableView::askRowHeight(const NSIndexPath& indexPath, CGFloat estimate)
{
    auto d = delegate();
    auto height = d ? d->tableView_heightForRowAtIndexPath(self(), indexPath) : std::nullopt;
    // The delegate's answer wins over the table's rowHeight; only when the chosen value equals
    // UITableViewAutomaticDimension is the row automatic, and then it gets the estimate rather
    // than the sentinel value.
    const CGFloat asked = height ? *height : m_rowHeight;
    const bool automatic = asked == UITableViewAutomaticDimension;
    return {automatic ? estimate : sane(asked), automatic};
}

void UITableView::askSupplementaryHeights(long index, Section& section)
{
    auto d = delegate();
    auto keep = self();
    // The delegate's height, else the table's; a view's own height stands for a table height
    // that is not automatic. Automatic with a view: the estimate until measured.
    auto height = [](std::optional<CGFloat> asked, const std::shared_ptr<UIView>& view, CGFloat tableHeight, CGFloat estimate,
                     bool& automatic) -> CGFloat {
        // Picks in order the delegate's height, an automatic table height, the view's own positive
        // frame height, then the table height. Example: no delegate answer, table height 18 and a
        // view framed 30 high give 30; automatic table height with no view gives sane of the
        // sentinel instead of the estimate, because automatic needs a view.
        const CGFloat height = asked                                   ? *asked
            : tableHeight == UITableViewAutomaticDimension             ? tableHeight
            : view && view->frame().size.height > 0                    ? view->frame().size.height
                                                                       : tableHeight;
        automatic = height == UITableViewAutomaticDimension && view;
        return automatic ? sane(estimate) : sane(height);
    };
    section.header = height(d ? d->tableView_heightForHeaderInSection(keep, index) : std::nullopt, section.headerView,
                            m_sectionHeaderHeight, m_estimatedSectionHeaderHeight, section.automaticHeader);
    section.footer = height(d ? d->tableView_heightForFooterInSection(keep, index) : std::nullopt, section.footerView,
                            m_sectionFooterHeight, m_estimatedSectionFooterHeight, section.automaticFooter);
}

void UITableView::endUpdates()
{
    KVN_ASSERT_MAIN_THREAD();
    // Nested updates only count down; the work runs when the outermost end brings the depth to 0,
    // and also on a call at depth 0, which leaves the depth at 0.
    if (m_updateDepth > 0 && --m_updateDepth > 0)
        return;
    // An unloaded table will ask for everything on its next load, so refreshing heights now would
    // be wasted.
    if (!m_loaded)
        return;
    const CGFloat estimate = rowEstimate();
    for (long s = 0; s < long(m_sections.size()); ++s) {
        auto& section = m_sections[size_t(s)];
        // Automatic heights already measured stand until measured again, so that what is out
        // of view does not jump back to the estimate.
        const CGFloat header = section.header, footer = section.footer;
        const bool headerWas = section.automaticHeader, footerWas = section.automaticFooter;
        askSupplementaryHeights(s, section);
        // A header that was automatic and measured, and still is automatic, keeps its measured
        // height instead of falling back to the estimate; the measured flags are then cleared so
        // it is measured again when next eligible.
        if (section.automaticHeader && headerWas && section.headerMeasured)
            section.header = header;
        if (section.automaticFooter && footerWas && section.footerMeasured)
            section.footer = footer;
        section.headerMeasured = section.footerMeasured = false;
        for (long r = 0; r < long(section.rows.size()); ++r) {
            const NSIndexPath indexPath(s, r);
            auto [height, automatic] = askRowHeight(indexPath, estimate);
            // A row keeps its current height only if it was and still is automatic and it has been
            // measured; any other row takes its freshly asked height.
            const bool keepsMeasure = automatic && section.automatic[size_t(r)] && m_measuredRows.contains(indexPath);
            section.rows[size_t(r)] = keepsMeasure ? section.rows[size_t(r)] : height;
            section.automatic[size_t(r)] = automatic;
        }
    }
    // Clearing this after the loop makes every automatic row, including those that kept their
    // heights, be measured again once it comes into view.
    m_measuredRows.clear();
    stackRows();
    measureSupplementaryViews(false);
    layoutVisibleCells();
}

void UITableView::forgetMeasuredHeights()
{
    // Estimates stay as they are until each is measured again; headers and footers without
    // one are measured again at once.
    m_measuredRows.clear();
    // Recording the width first stops layoutSubviews from calling this again for the same width.
    m_measuredWidth = bounds().size.width;
    for (auto& section : m_sections)
        section.headerMeasured = section.footerMeasured = false;
    measureSupplementaryViews(false);
}

// Every view leaves the hierarchy, but only header-footer views with a reuse identifier are
// pooled; any other view is dropped here.
void UITableView::enqueueHeaderFooter(const std::shared_ptr<UIView>& view)
{
    if (!view)
        return;
    view->removeFromSuperview();
    auto reusable = std::dynamic_pointer_cast<UITableViewHeaderFooterView>(view);
    if (reusable && reusable->reuseIdentifier())
        m_headerFooterPool[*reusable->reuseIdentifier()].push_back(reusable);
}

CGFloat UITableView::fittedHeight(const std::shared_ptr<UIView>& view) const
{
    auto reusable = std::dynamic_pointer_cast<UITableViewHeaderFooterView>(view);
    // For a header-footer view the content view is what gets fitted, after being framed to the
    // header's current bounds; any other view is fitted as itself.
    const auto& measured = reusable && reusable->contentView() ? reusable->contentView() : view;
    // The content view's margins are what the header's reach into it: it must fill the header
    // as laid out, not as it was before the table gave the header its estimated height.
    if (measured != view)
        measured->setFrame(view->bounds());
    // The width is fixed at the table's width at required priority while the height is left free
    // at fitting priority, so the fitted height is the smallest the constraints allow.
    const CGSize fitted = measured->systemLayoutSizeFittingSize_withHorizontalFittingPriority_verticalFittingPriority(
        CGSizeMake(bounds().size.width, 0), UILayoutPriorityRequired, UILayoutPriorityFittingSizeLevel);
    return sane(fitted.height);
}

// onlyInView true limits measuring to views overlapping the visible bounds; false measures at once
// every automatic view that has no estimate. Returns whether any height changed, after restacking
// so tops stay in step.
bool UITableView::measureSupplementaryViews(bool onlyInView)
{
    const CGRect visible = bounds();
    auto inView = [&](CGFloat top, CGFloat height) {
        return !onlyInView || (top + height > CGRectGetMinY(visible) && top < CGRectGetMaxY(visible));
    };
    bool changed = false;
    auto measure = [&](const std::shared_ptr<UIView>& view, bool automatic, bool& measured, CGFloat& height, CGFloat estimate,
                       CGFloat top) {
        // Those with an estimate wait for their turn in view, the others are measured at once.
        if (!automatic || measured || (!onlyInView && estimate > 0) || !inView(top, height))
            return;
        // The view counts as measured even if fitting gives 0, so a view that cannot say its
        // height is not fitted again on every pass.
        measured = true;
        const CGFloat fitted = fittedHeight(view);
        if (fitted > 0 && fitted != height) {
            height = fitted;
            changed = true;
        }
    };
    for (auto& section : m_sections) {
        measure(section.headerView, section.automaticHeader, section.headerMeasured, section.header, m_estimatedSectionHeaderHeight,
                section.top);
        measure(section.footerView, section.automaticFooter, section.footerMeasured, section.footer, m_estimatedSectionFooterHeight,
                section.top + section.header + section.rowsHeight());
    }
    if (changed)
        stackRows();
    return changed;
}

// Turns heights into positions. Example: a 100-point table header, then a section with an 18-point
// header, rows of 44 and 44 and an 18-point footer gives that section top 100, row tops 0 and 44
// (counted from below the section header), and the next section top 224.
void UITableView::stackRows()
{
    CGFloat y = m_tableHeaderView ? sane(m_tableHeaderView->frame().size.height) : 0;
    for (auto& section : m_sections) {
        section.top = y;
        section.rowTops.clear();
        CGFloat rowsHeight = 0;
        for (CGFloat height : section.rows) {
            section.rowTops.push_back(rowsHeight);
            rowsHeight += height;
        }
        y += section.header + rowsHeight + section.footer;
    }
    // The table footer's height goes on after the last section, and content size is reset here so
    // the scrollable range always matches the stacked heights.
    m_contentHeight = y + (m_tableFooterView ? sane(m_tableFooterView->frame().size.height) : 0);
    setContentSize(CGSizeMake(bounds().size.width, m_contentHeight));
    placeSupplementaryViews();
}

void UITableView::placeSupplementaryViews()
{
    CGFloat width = bounds().size.width;
    if (m_tableHeaderView)
        m_tableHeaderView->setFrame(CGRectMake(0, 0, width, m_tableHeaderView->frame().size.height));
    for (const auto& section : m_sections) {
        if (section.headerView)
            section.headerView->setFrame(CGRectMake(0, section.top, width, section.header));
        if (section.footerView)
            section.footerView->setFrame(CGRectMake(0, section.top + section.header + section.rowsHeight(), width, section.footer));
    }
    if (m_tableFooterView) {
        CGFloat height = m_tableFooterView->frame().size.height;
        // The table footer is pinned to the bottom of the content, which stackRows made exactly
        // its height taller than the last section.
        m_tableFooterView->setFrame(CGRectMake(0, m_contentHeight - height, width, height));
    }
}

// Loads lazily, so any query or layout after a setter sees current data.
void UITableView::ensureLoaded()
{
    // A delegate asking the table about itself while it loads gets what is there so far.
    if (!m_loaded && !m_rebuilding)
        reloadData();
}

void UITableView::updateVisibleCells()
{
    ensureLoaded();
    layoutVisibleCells();
}

void UITableView::reloadData()
{
    KVN_ASSERT_MAIN_THREAD();
    // Cells go back to the pool before rebuild, so the data source can dequeue them again for the
    // new rows; selection and the pressed row are dropped because their index paths may name other
    // rows now.
    recycleVisibleCells();
    m_selected.reset();
    m_pressed.reset();
    rebuild();
    layoutVisibleCells();
}

void UITableView::enqueue(const std::shared_ptr<UITableViewCell>& cell)
{
    // A cell without a reuse identifier leaves the hierarchy and is not kept by the table.
    cell->removeFromSuperview();
    if (cell->reuseIdentifier())
        m_reusePool[*cell->reuseIdentifier()].push_back(cell);
}

void UITableView::recycleVisibleCells()
{
    // The map is moved out and then cleared, because a moved-from map is left in a valid but
    // unspecified state.
    auto cells = std::move(m_visibleCells);
    m_visibleCells.clear();
    for (const auto& [indexPath, cell] : cells)
        enqueue(cell);
}

std::shared_ptr<UITableViewCell> UITableView::fetchCell(const NSIndexPath& indexPath)
{
    std::shared_ptr<UITableViewCell> cell;
    if (auto source = dataSource())
        cell = source->tableView_cellForRowAtIndexPath(self(), indexPath);
    if (!cell) {
        UIKitLog("the data source gave no cell for row %s; an empty cell stands in", indexPath.description().c_str());
        cell = std::make_shared<UITableViewCell>();
        cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, std::nullopt);
    }
    return cell;
}

void UITableView::layoutVisibleCells()
{
    // m_laying stops re-entry when a data source or delegate scrolls or reloads from inside a cell
    // request during this pass.
    if (!m_loaded || m_laying)
        return; // a data source that scrolls or reloads from inside a cell request waits
    m_laying = true;
    auto keep = self();
    CGRect visible = bounds();
    if (m_backgroundView)
        m_backgroundView->setFrame(visible);
    // Measured rows move the rows below them, which may bring more rows into view; each row
    // is measured once, so this ends.
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> fetched;
    std::set<NSIndexPath> wanted = rowsInView();
    // The single | runs both measurers on each pass; with || a changed header would skip measuring
    // the rows on that pass.
    while (measureSupplementaryViews(true) | measureRows(wanted, fetched))
        wanted = rowsInView();
    // Cells for rows no longer in view go to the pool before new rows are filled, so the fills
    // below can dequeue them.
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        enqueue(it->second);
        it = m_visibleCells.erase(it);
    }
    bool showsSeparators = m_separatorStyle != UITableViewCellSeparatorStyleNone;
    CGFloat readableLeft = 0, readableRight = 0;
    // The readable column's side insets reach cells only while this option is on; otherwise they
    // get 0 on both sides.
    if (m_cellLayoutMarginsFollowReadableWidth) {
        const UIEdgeInsets column = readableContentInsets();
        readableLeft = column.left;
        readableRight = column.right;
    }
    for (const auto& indexPath : wanted) {
        auto existing = m_visibleCells.find(indexPath);
        bool fresh = existing == m_visibleCells.end();
        auto early = fetched.find(indexPath);
        // An already shown cell is reused as it is, one fetched for measuring is reused so the
        // data source is not asked twice, and only otherwise is the data source asked now.
        auto cell = !fresh ? existing->second : early != fetched.end() ? early->second : fetchCell(indexPath);
        const auto& section = m_sections[indexPath.section()];
        // Every wanted cell, old or new, is reframed, because measuring may have moved rows and
        // the width may have changed.
        cell->setFrame(CGRectMake(0, section.top + section.header + section.rowTops[indexPath.row()], visible.size.width,
                                  section.rows[indexPath.row()]));
        cell->setSeparatorAppearance({}, showsSeparators, m_separatorColor, m_separatorInset);
        cell->setReadableSideInsets({}, readableLeft, readableRight);
        // Shown cells keep their selection and place in the hierarchy; the rest of the loop,
        // including willDisplayCell, runs only for cells new to the screen.
        if (!fresh)
            continue;
        cell->setSelected(m_selected == indexPath);
        // A cell already in the table is not re-inserted; others go just above the background
        // view, or at the bottom when there is none, so they stay under headers and footers added
        // later.
        if (cell->superview().get() != this) {
            if (m_backgroundView)
                insertSubview_aboveSubview(cell, m_backgroundView);
            else
                insertSubview_atIndex(cell, 0);
        }
        m_visibleCells[indexPath] = cell;
        if (auto d = delegate())
            d->tableView_willDisplayCell_forRowAtIndexPath(keep, cell, indexPath);
    }
    // Cells measured for rows that the measuring pushed out of view wait for reuse.
    for (const auto& [indexPath, cell] : fetched)
        if (!wanted.contains(indexPath))
            enqueue(cell);
    // Reset only at the end, so callbacks from willDisplayCell that ask for layout are ignored for
    // this pass.
    m_laying = false;
}

// Row tops here are compared with the bounds in the same coordinates as the content, so the
// bounds' origin acts as the scroll position; zero-height rows are never counted in view.
std::set<NSIndexPath> UITableView::rowsInView() const
{
    CGRect visible = bounds();
    std::set<NSIndexPath> rows;
    for (long s = 0; s < long(m_sections.size()); ++s) {
        const auto& section = m_sections[s];
        for (long r = 0; r < long(section.rows.size()); ++r) {
            CGFloat top = section.top + section.header + section.rowTops[r];
            if (section.rows[r] > 0 && top + section.rows[r] > CGRectGetMinY(visible) && top < CGRectGetMaxY(visible))
                rows.insert(NSIndexPath(s, r));
        }
    }
    return rows;
}

bool UITableView::measureRows(const std::set<NSIndexPath>& rows, std::map<NSIndexPath, std::shared_ptr<UITableViewCell>>& fetched)
{
    const CGFloat width = bounds().size.width;
    bool changed = false;
    for (const auto& indexPath : rows) {
        auto& section = m_sections[indexPath.section()];
        const auto row = size_t(indexPath.row());
        // Only automatic rows are measured, and only once until m_measuredRows is cleared.
        if (!section.automatic[row] || m_measuredRows.contains(indexPath))
            continue;
        m_measuredRows.insert(indexPath);
        std::shared_ptr<UITableViewCell> cell;
        if (auto shown = m_visibleCells.find(indexPath); shown != m_visibleCells.end())
            cell = shown->second;
        else
            cell = fetched[indexPath] = fetchCell(indexPath);
        const CGSize fitted = cell->contentView()->systemLayoutSizeFittingSize_withHorizontalFittingPriority_verticalFittingPriority(
            CGSizeMake(std::max(0.0, width - cell->accessoryWidth()), 0), UILayoutPriorityRequired, UILayoutPriorityFittingSizeLevel);
        if (!(fitted.height > 0))
            continue; // nothing in the cell says how high it is: the estimate stays
        // Our cells draw their separator over the content view's last line, so the row is
        // the content's height, with no line added below it.
        const CGFloat height = sane(fitted.height);
        if (height == section.rows[row])
            continue;
        section.rows[row] = height;
        changed = true;
    }
    // Restacking here moves later rows and sections, which is why the caller asks for the rows in
    // view again.
    if (changed)
        stackRows();
    return changed;
}

void UITableView::layoutSubviews()
{
    UIScrollView::layoutSubviews();
    ensureLoaded();
    // A new width can rewrap content, so measured heights are forgotten; the row heights already
    // held stay until each row is measured again.
    if (m_measuredWidth != bounds().size.width)
        forgetMeasuredHeights();
    // The content stays as wide as the table, so it never scrolls sideways.
    if (contentSize().width != bounds().size.width)
        setContentSize(CGSizeMake(bounds().size.width, m_contentHeight));
    placeSupplementaryViews();
    layoutVisibleCells();
}

// Needs a plain table with no table footer, separators on and a separator colour.
bool UITableView::rulesEmptyRows() const
{
    // A plain table without a footer rules the empty rows under its last one.
    return m_style == UITableViewStyle::Plain && !m_tableFooterView && m_separatorStyle != UITableViewCellSeparatorStyleNone &&
        m_separatorColor;
}

void UITableView::drawRect(CGRect)
{
    if (!rulesEmptyRows())
        return;
    // Empty rows are ruled at the table's row height, or 44 when that is automatic; below one
    // point nothing is drawn.
    CGFloat pitch = sane(m_rowHeight == UITableViewAutomaticDimension ? 44 : m_rowHeight);
    if (pitch < 1)
        return;
    auto context = UIGraphicsGetCurrentContext();
    CGRect visible = bounds();
    // Lines are one device pixel high: 0.5 points at scale 2, and one point when the scale is 1 or
    // below.
    CGFloat line = 1 / std::max<CGFloat>(1, UIScreen::mainScreen()->scale());
    CGContextSetFillColorWithColor(context, m_separatorColor->CGColor());
    CGFloat width = std::max<CGFloat>(0, visible.size.width - m_separatorInset.left - m_separatorInset.right);
    // Example: pitch 44, content height 500, visible top 1000: y starts at 544, jumps floor(456 /
    // 44) = 10 pitches to 984, then lines are drawn ending at 984, 1028 and so on until past the
    // bottom.
    CGFloat y = m_contentHeight + pitch;
    if (y < CGRectGetMinY(visible))
        y += std::floor((CGRectGetMinY(visible) - y) / pitch) * pitch;
    for (; y - line < CGRectGetMaxY(visible); y += pitch)
        CGContextFillRect(context, CGRectMake(visible.origin.x + m_separatorInset.left, y - line, width, line));
}

bool UITableView::isValid(const NSIndexPath& indexPath) const
{
    // Checks against the cached sections, not the data source, so a path counts as valid only for
    // the table as last loaded.
    return indexPath.section() >= 0 && indexPath.section() < long(m_sections.size()) && indexPath.row() >= 0 &&
        indexPath.row() < long(m_sections[indexPath.section()].rows.size());
}

long UITableView::numberOfSections()
{
    ensureLoaded();
    return long(m_sections.size());
}

long UITableView::numberOfRowsInSection(long section)
{
    ensureLoaded();
    // Out-of-range sections answer 0 rather than failing.
    return section >= 0 && section < long(m_sections.size()) ? long(m_sections[section].rows.size()) : 0;
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& indexPath)
{
    ensureLoaded();
    // Unknown rows answer CGRectZero, which callers cannot tell apart from a real zero rect at the
    // origin.
    if (!isValid(indexPath))
        return CGRectZero;
    const auto& section = m_sections[indexPath.section()];
    return CGRectMake(0, section.top + section.header + section.rowTops[indexPath.row()], bounds().size.width,
                      section.rows[indexPath.row()]);
}

CGRect UITableView::rectForHeaderInSection(long section)
{
    ensureLoaded();
    if (section < 0 || section >= long(m_sections.size()))
        return CGRectZero;
    return CGRectMake(0, m_sections[section].top, bounds().size.width, m_sections[section].header);
}

CGRect UITableView::rectForFooterInSection(long section)
{
    ensureLoaded();
    if (section < 0 || section >= long(m_sections.size()))
        return CGRectZero;
    const auto& s = m_sections[section];
    return CGRectMake(0, s.top + s.header + s.rowsHeight(), bounds().size.width, s.footer);
}

std::shared_ptr<UITableViewHeaderFooterView> UITableView::headerViewForSection(long section) const
{
    // Unlike the rect methods, these read the cache without loading, and give null for views that
    // are not header-footer views.
    if (section < 0 || section >= long(m_sections.size()))
        return nullptr;
    return std::dynamic_pointer_cast<UITableViewHeaderFooterView>(m_sections[section].headerView);
}

std::shared_ptr<UITableViewHeaderFooterView> UITableView::footerViewForSection(long section) const
{
    if (section < 0 || section >= long(m_sections.size()))
        return nullptr;
    return std::dynamic_pointer_cast<UITableViewHeaderFooterView>(m_sections[section].footerView);
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point)
{
    ensureLoaded();
    // Points outside the table's width hit no row. The search is a linear scan over every row;
    // zero-height rows are never hit.
    if (point.x < 0 || point.x >= bounds().size.width)
        return std::nullopt;
    for (long s = 0; s < long(m_sections.size()); ++s) {
        const auto& section = m_sections[s];
        for (long r = 0; r < long(section.rows.size()); ++r) {
            CGFloat top = section.top + section.header + section.rowTops[r];
            if (point.y >= top && point.y < top + section.rows[r])
                return NSIndexPath(s, r);
        }
    }
    return std::nullopt;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& indexPath)
{
    // Only rows currently on screen have cells, so an off-screen row gives null even if it is
    // valid.
    updateVisibleCells();
    return shownCell(indexPath);
}

std::shared_ptr<UITableViewCell> UITableView::shownCell(const NSIndexPath& indexPath) const
{
    auto it = m_visibleCells.find(indexPath);
    return it == m_visibleCells.end() ? nullptr : it->second;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const std::shared_ptr<UITableViewCell>& cell)
{
    updateVisibleCells();
    for (const auto& [indexPath, visible] : m_visibleCells)
        if (visible == cell)
            return indexPath;
    return std::nullopt;
}

// Cells come in the visible map's key order, not in the order they were shown.
std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells()
{
    updateVisibleCells();
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    for (const auto& [indexPath, cell] : m_visibleCells)
        cells.push_back(cell);
    return cells;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows()
{
    updateVisibleCells();
    std::vector<NSIndexPath> indexPaths;
    for (const auto& [indexPath, cell] : m_visibleCells)
        indexPaths.push_back(indexPath);
    return indexPaths;
}

void UITableView::scrollToRowAtIndexPath_atScrollPosition_animated(const NSIndexPath& indexPath, UITableViewScrollPosition position,
                                                                   bool animated)
{
    ensureLoaded();
    if (!isValid(indexPath)) {
        UIKitLog("cannot scroll to row %s: the table has no such row", indexPath.description().c_str());
        return;
    }
    // The positions are those of the part of the table inside its adjusted content inset.
    const CGRect row = rectForRowAtIndexPath(indexPath);
    const UIEdgeInsets inset = adjustedContentInset();
    const CGFloat height = bounds().size.height;
    CGFloat y = contentOffset().y;
    switch (position) {
    case UITableViewScrollPositionTop:
        y = row.origin.y - inset.top;
        break;
    case UITableViewScrollPositionMiddle:
        y = CGRectGetMidY(row) - inset.top - (height - inset.top - inset.bottom) / 2;
        break;
    case UITableViewScrollPositionBottom:
        y = CGRectGetMaxY(row) - height + inset.bottom;
        break;
    default:
        // Any other position, such as none, scrolls just far enough to show the row.
        return scrollRectToVisible_animated(row, animated);
    }
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset_animated(CGPointMake(contentOffset().x, y), animated);
}

void UITableView::selectRowAtIndexPath_animated_scrollPosition(const std::optional<NSIndexPath>& indexPath, bool animated,
                                                               UITableViewScrollPosition position)
{
    ensureLoaded();
    // The old selection is cleared first, even when the same row is selected again, so a missing
    // or invalid path clears it.
    if (m_selected)
        deselectRowAtIndexPath_animated(*m_selected, animated);
    if (!indexPath || !isValid(*indexPath))
        return;
    m_selected = indexPath;
    if (auto cell = shownCell(*indexPath))
        cell->setSelected_animated(true, animated);
    // Unlike a tap, selecting from code calls no delegate method.
    if (position != UITableViewScrollPositionNone)
        scrollToRowAtIndexPath_atScrollPosition_animated(*indexPath, position, animated);
}

void UITableView::deselectRowAtIndexPath_animated(const NSIndexPath& indexPath, bool animated)
{
    // Only the current selection can be deselected; any other path is ignored.
    if (m_selected != indexPath)
        return;
    m_selected.reset();
    if (auto cell = shownCell(indexPath))
        cell->setSelected_animated(false, animated);
}

void UITableView::touchDidBegin(const std::shared_ptr<UITouch>& touch)
{
    if (!m_allowsSelection)
        return;
    // The pressed row is looked up even when it has no shown cell, so the tap test in touchDidTap
    // still works.
    m_pressed = indexPathForRowAtPoint(touch->locationInView(shared_from_this()));
    if (m_pressed)
        if (auto cell = shownCell(*m_pressed))
            cell->setHighlighted(true);
}

void UITableView::dropSelectionLook()
{
    if (!m_pressed)
        return;
    if (auto cell = shownCell(*m_pressed))
        cell->setHighlighted(false);
}

void UITableView::touchDidStopBeingATap()
{
    dropSelectionLook();
    m_pressed.reset();
}

void UITableView::touchDidTap(const std::shared_ptr<UITouch>& touch)
{
    dropSelectionLook();
    // The pressed row is taken and cleared at once, so a tap is handled only once; the release
    // must land on the same row that was pressed.
    auto pressed = std::exchange(m_pressed, std::nullopt);
    if (!pressed || indexPathForRowAtPoint(touch->locationInView(shared_from_this())) != pressed)
        return;
    auto keep = self();
    auto d = delegate();
    // Tapping the selected row again skips the deselect callback but still calls didSelect.
    if (m_selected && m_selected != pressed) {
        auto old = *m_selected;
        deselectRowAtIndexPath_animated(old, false);
        if (d)
            d->tableView_didDeselectRowAtIndexPath(keep, old);
    }
    m_selected = pressed;
    if (auto cell = shownCell(*pressed))
        cell->setSelected(true);
    if (d)
        d->tableView_didSelectRowAtIndexPath(keep, *pressed);
}

void UITableView::applyRowChanges(const std::vector<NSIndexPath>& inserted, const std::vector<NSIndexPath>& deleted)
{
    KVN_ASSERT_MAIN_THREAD();
    if (!m_loaded)
        return reloadData();
    std::vector<long> expected;
    for (const auto& section : m_sections)
        expected.push_back(long(section.rows.size()));
    bool consistent = true;
    // Deletions are checked against the old counts and insertions against the new ones. Example:
    // three rows, delete (0,1) and insert (0,3): the expected count stays 3, and row 3 is not
    // below 3, so the table reloads.
    for (const auto& indexPath : deleted) {
        consistent = consistent && isValid(indexPath);
        if (consistent)
            --expected[indexPath.section()];
    }
    for (const auto& indexPath : inserted) {
        consistent = consistent && indexPath.section() >= 0 && indexPath.section() < long(expected.size()) && indexPath.row() >= 0;
        if (consistent)
            ++expected[indexPath.section()];
    }
    for (const auto& indexPath : inserted)
        consistent = consistent && indexPath.row() < expected[indexPath.section()];
    auto counts = countsFromDataSource();
    // The adjusted counts must also equal what the data source now says; any mismatch reloads
    // instead, which also clears the selection.
    if (!consistent || counts != expected) {
        UIKitLog("the rows inserted (%s) and deleted (%s) do not match the data source's counts; the table reloads instead",
                 describe(inserted).c_str(), describe(deleted).c_str());
        return reloadData();
    }
    // The selection follows its row: deletions count in the old order, insertions in the new.
    if (m_selected) {
        NSIndexPath selected = *m_selected;
        long row = selected.row();
        bool gone = false;
        for (const auto& indexPath : deleted) {
            if (indexPath.section() != selected.section())
                continue;
            gone = gone || indexPath.row() == selected.row();
            row -= indexPath.row() < selected.row() ? 1 : 0;
        }
        std::vector<long> insertedRows;
        for (const auto& indexPath : inserted)
            if (indexPath.section() == selected.section())
                insertedRows.push_back(indexPath.row());
        std::sort(insertedRows.begin(), insertedRows.end());
        for (long r : insertedRows)
            row += r <= row ? 1 : 0;
        m_selected = gone ? std::nullopt : std::optional<NSIndexPath>(NSIndexPath(selected.section(), row));
    }
    recycleVisibleCells();
    // The remapped selection is put back after rebuild.
    auto selected = m_selected;
    rebuild();
    m_selected = selected;
    layoutVisibleCells();
}

void UITableView::insertRowsAtIndexPaths_withRowAnimation(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation)
{
    applyRowChanges(indexPaths, {});
}

void UITableView::deleteRowsAtIndexPaths_withRowAnimation(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation)
{
    applyRowChanges({}, indexPaths);
}

void UITableView::reloadRowsAtIndexPaths_withRowAnimation(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation)
{
    KVN_ASSERT_MAIN_THREAD();
    if (!m_loaded)
        return reloadData();
    std::vector<NSIndexPath> unknown;
    for (const auto& indexPath : indexPaths)
        if (!isValid(indexPath))
            unknown.push_back(indexPath);
    // Unknown rows are only logged; the remaining rows still reload.
    if (!unknown.empty())
        UIKitLog("cannot reload rows %s: the table has no such rows", describe(unknown).c_str());
    std::vector<long> before;
    for (const auto& section : m_sections)
        before.push_back(long(section.rows.size()));
    // Counts that changed without a matching insertion or deletion cannot be mapped onto the old
    // rows, so everything reloads.
    if (countsFromDataSource() != before) {
        UIKitLog("the data source's counts changed without an insertion or deletion; the table reloads instead");
        return reloadData();
    }
    // Only the named rows' shown cells go to the pool, so layout asks the data source for fresh
    // ones; other shown cells are carried across the rebuild and just reframed.
    for (const auto& indexPath : indexPaths) {
        auto it = m_visibleCells.find(indexPath);
        if (it == m_visibleCells.end())
            continue;
        enqueue(it->second);
        m_visibleCells.erase(it);
    }
    auto visible = std::move(m_visibleCells);
    auto selected = m_selected;
    rebuild(); // heights may have changed
    m_visibleCells = std::move(visible);
    m_selected = selected;
    layoutVisibleCells();
}

void UITableView::reloadSections_withRowAnimation(const std::vector<long>& sections, UITableViewRowAnimation animation)
{
    ensureLoaded();
    std::vector<NSIndexPath> rows;
    // Rows come from the cached counts, and a section the table does not have adds none.
    for (long s : sections)
        for (long r = 0; r < numberOfRowsInSection(s); ++r)
            rows.emplace_back(s, r);
    std::vector<long> before;
    for (const auto& section : m_sections)
        before.push_back(long(section.rows.size()));
    if (countsFromDataSource() != before)
        return reloadData(); // a section's row count may change on its reload
    reloadRowsAtIndexPaths_withRowAnimation(rows, animation);
}
