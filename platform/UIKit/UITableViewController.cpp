/*
 * Builds the table only when first asked for: tableView loads the view, and loadView makes a
 * screen-sized table of the stored style with the controller as its data source and delegate. On
 * appearance, the selected row is deselected with the same animation flag.
 */
#include "UIKit/UITableViewController.h"

#include "UIKit/UIScreen.h"

void UITableViewController::initWithStyle(UITableViewStyle style)
{
    m_style = style;
    init();
}

std::shared_ptr<UITableView> UITableViewController::tableView()
{
    loadViewIfNeeded();
    return m_tableView;
}

void UITableViewController::loadView()
{
    auto self = std::static_pointer_cast<UITableViewController>(shared_from_this());
    m_tableView = std::make_shared<UITableView>();
    m_tableView->initWithFrame_style(UIScreen::mainScreen()->bounds(), m_style);
    m_tableView->setDataSource(self);
    m_tableView->setDelegate(self);
    setView(m_tableView);
}

void UITableViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // Before the view has loaded there is no table, so there is nothing to deselect.
    if (!m_clearsSelectionOnViewWillAppear || !m_tableView)
        return;
    if (auto selected = m_tableView->indexPathForSelectedRow())
        m_tableView->deselectRowAtIndexPath_animated(*selected, animated);
}
