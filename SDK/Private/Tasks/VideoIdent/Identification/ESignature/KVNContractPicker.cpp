/*
 * Keeps the contracts, the chosen one and the rest in list order, and shows them as a table of two
 * sections: section 0 holds the chosen contract in a 60-point row, section 1 has one 35-point row
 * for each other contract. The table's height comes from a kept constraint whose offset
 * expectedHeight sets, so opening and closing is an animation of the parent's layout. A tap on the
 * top row toggles the list. A tap on another row makes that contract the chosen one, closes the
 * list and tells the weakly held delegate.
 */
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNContractPicker.h"

#include <algorithm>

#include "Foundation/MainThreadChecker.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNContractPickerCell.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNContractPickerDetailCell.h"
#include "Private/UIElements/KVNBlurredView.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewAnimationOptions.h"

namespace {

constexpr const char* kContractCell = "ContractCell";
constexpr const char* kContractDetailCell = "ContractDetailCell";
// expectedHeight sums these same two heights that the rows are given, so the height constraint
// fits the rows exactly.
constexpr double kSelectedRowHeight = 60;
constexpr double kOtherRowHeight = 35;
constexpr double kCollapseDuration = 0.2;

} // namespace

void KVNContractPicker::initWithContracts(std::vector<std::shared_ptr<KVNContract>> contracts)
{
    initWithStyle(UITableViewStyle::Plain);
    m_contracts = std::move(contracts);
    m_collapsed = true;
    // An empty list selects nullptr, which leaves section 0 without a row.
    setSelectedContract(m_contracts.empty() ? nullptr : m_contracts.front());
}

void KVNContractPicker::setSelectedContract(const std::shared_ptr<KVNContract>& contract)
{
    m_selectedContract = contract;
    m_notSelectedContracts.clear();
    // Compares pointers: every copy of the chosen pointer is left out. A contract that is not in
    // the list, or nullptr, leaves all contracts in the rest, in their order.
    std::copy_if(m_contracts.begin(), m_contracts.end(), std::back_inserter(m_notSelectedContracts),
                 [&](const auto& candidate) { return candidate != contract; });
}

double KVNContractPicker::topRowHeight() { return kSelectedRowHeight; }

double KVNContractPicker::expectedHeight() const
{
    if (m_collapsed)
        return kSelectedRowHeight;
    // Open with three contracts: 60 + 35 × 2 = 130 points.
    return kSelectedRowHeight + kOtherRowHeight * static_cast<double>(m_notSelectedContracts.size());
}

void KVNContractPicker::viewDidLoad()
{
    UITableViewController::viewDidLoad();
    view()->layer()->setAllowsGroupOpacity(false);
    auto table = tableView();
    table->setBackgroundColor(UIColor::clearColor());
    // The blur lies under the rows and never takes their touches.
    auto blur = std::make_shared<KVNBlurredView>();
    blur->initWithFrame(CGRectZero);
    blur->setUserInteractionEnabled(false);
    table->setBackgroundView(blur);
    // The whole height is in the offset, which setCollapsed replaces; an offset on top of a
    // height of its own would be added to it.
    Layout::ConstraintMaker::make(table, [&](Layout::ConstraintMaker& make) {
        // Kept so setCollapsed_animated can change its offset later. The medium priority lets a
        // stronger constraint from the parent win over it.
        m_heightConstraint = make.height().equalTo(0).offset(expectedHeight()).priorityMedium().kept();
    });
    table->registerClass_forCellReuseIdentifier<KVNContractPickerCell>(kContractCell);
    table->registerClass_forCellReuseIdentifier<KVNContractPickerDetailCell>(kContractDetailCell);
}

void KVNContractPicker::viewDidLayoutSubviews()
{
    UITableViewController::viewDidLayoutSubviews();
    auto table = tableView();
    // Scrolling is only ever turned on here, and only once the open list is taller than the table
    // shown. setCollapsed_animated turns it off on each change.
    if (!m_collapsed && table->contentSize().height > table->bounds().size.height)
        table->setScrollEnabled(true);
}

long KVNContractPicker::numberOfSectionsInTableView(const std::shared_ptr<UITableView>&) { return 2; }

long KVNContractPicker::tableView_numberOfRowsInSection(const std::shared_ptr<UITableView>&, long section)
{
    // Without any contract there is nothing to show at the top either.
    if (section == 0)
        return m_selectedContract ? 1 : 0;
    return static_cast<long>(m_notSelectedContracts.size());
}

std::shared_ptr<UITableViewCell> KVNContractPicker::tableView_cellForRowAtIndexPath(const std::shared_ptr<UITableView>& tableView,
                                                                                    const NSIndexPath& indexPath)
{
    if (indexPath.section() == 0) {
        auto cell = std::static_pointer_cast<KVNContractPickerDetailCell>(
            tableView->dequeueReusableCellWithIdentifier_forIndexPath(kContractDetailCell, indexPath));
        cell->setContract(m_selectedContract);
        cell->setCollapsed(m_collapsed);
        // With one contract there is nothing to switch to, so the top row is shown disabled.
        cell->setEnabled(m_contracts.size() > 1);
        return cell;
    }
    auto cell = std::static_pointer_cast<KVNContractPickerCell>(tableView->dequeueReusableCellWithIdentifier_forIndexPath(kContractCell, indexPath));
    const auto row = static_cast<size_t>(indexPath.row());
    // A row past the end of the list gets no contract instead of being read out of range.
    cell->setContract(row < m_notSelectedContracts.size() ? m_notSelectedContracts[row] : nullptr);
    return cell;
}

std::optional<CGFloat> KVNContractPicker::tableView_heightForRowAtIndexPath(const std::shared_ptr<UITableView>&, const NSIndexPath& indexPath)
{
    return indexPath.section() == 0 ? kSelectedRowHeight : kOtherRowHeight;
}

void KVNContractPicker::tableView_willDisplayCell_forRowAtIndexPath(const std::shared_ptr<UITableView>& tableView,
                                                                    const std::shared_ptr<UITableViewCell>& cell, const NSIndexPath&)
{
    tableView->setSeparatorInset(UIEdgeInsetsZero);
    tableView->setLayoutMargins(UIEdgeInsetsZero);
    cell->setLayoutMargins(UIEdgeInsetsZero);
}

void KVNContractPicker::tableView_didSelectRowAtIndexPath(const std::shared_ptr<UITableView>& tableView, const NSIndexPath& indexPath)
{
    KVN_ASSERT_MAIN_THREAD();
    auto self = std::static_pointer_cast<KVNContractPicker>(shared_from_this());
    if (indexPath.section() == 1) {
        const auto row = static_cast<size_t>(indexPath.row());
        if (row >= m_notSelectedContracts.size())
            return;
        // Copied, because setSelectedContract clears the vector it comes from, which would leave a
        // reference to it dangling.
        auto chosen = m_notSelectedContracts[row];
        setSelectedContract(chosen);
        // Closed before the delegate is told, so the delegate sees the picker already collapsed.
        setCollapsed_animated(true, true);
        if (auto delegate = m_delegate.lock())
            delegate->contractPicker_didSelectContract(self, chosen);
        return;
    }
    setCollapsed_animated(!m_collapsed, true);
    // The reload in setCollapsed_animated has rebuilt the top cell; this gives the new state to
    // the cell now shown there, if it is visible.
    if (auto cell = std::dynamic_pointer_cast<KVNContractPickerDetailCell>(tableView->cellForRowAtIndexPath(indexPath)))
        cell->setCollapsed(m_collapsed);
}

void KVNContractPicker::setCollapsed_animated(bool collapsed, bool animated)
{
    KVN_ASSERT_MAIN_THREAD();
    // Stored even before the view loads, so viewDidLoad's constraint starts at the matching
    // height.
    m_collapsed = collapsed;
    if (!isViewLoaded())
        return;
    auto table = tableView();
    table->setScrollEnabled(false);
    // Reloaded without animation, so the top cell shows the new state before the height changes.
    table->reloadSections_withRowAnimation({0}, UITableViewRowAnimationNone);
    if (m_heightConstraint)
        m_heightConstraint->setOffset(expectedHeight());
    std::weak_ptr<UITableView> weakTable = table;
    // Scrolls back to the first row and reloads every row. It holds the table weakly, as the
    // animation block does, so neither keeps a table alive.
    auto toTop = [weakTable] {
        if (auto table = weakTable.lock()) {
            table->setContentOffset(CGPointZero);
            table->reloadData();
        }
    };
    // Laying out the superview animates the changed height constraint; a zero duration applies it
    // at once. Closing eases out and resets the list inside the animation block, while opening
    // eases in.
    UIView::animateWithDuration_delay_options_animations_completion(
        animated ? kCollapseDuration : 0, 0, collapsed ? UIViewAnimationOptionCurveEaseOut : UIViewAnimationOptionCurveEaseIn,
        [collapsed, toTop, weakTable] {
            if (auto table = weakTable.lock())
                table->superview() ? table->superview()->layoutIfNeeded() : table->layoutIfNeeded();
            if (collapsed)
                toTop();
        },
        nullptr);
    // Opening resets and reloads the list outside the animation block, once the height animation
    // has been started.
    if (!collapsed)
        toTop();
}
