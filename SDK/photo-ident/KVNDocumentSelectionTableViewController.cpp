/*
 * Lists the identity documents of the country chosen in the shared photo-identification session
 * and reports which one the user picks. viewDidLoad copies that country once, sets up the table
 * and builds a header holding a flag and two labels, whose height is computed by hand. The row
 * count, cells and row heights all index the same documents list. A selection writes the document
 * back into the session and then tells the delegate.
 */
#include "photo-ident/KVNDocumentSelectionTableViewController.h"

#include "Foundation/MainThreadChecker.h"
#include "Private/Extensions/UIFont+KVNExtensions.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/UIElements/KVNDocumentSelectionCell.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNMediumLabel.h"
#include "Private/UIElements/TextHeight.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "models/KVNCountry.h"
#include "models/KVNDocument.h"
#include "models/KVNIdentification.h"
#include "models/KVNPhotoIdentification.h"
#include "photo-ident/KVNDocumentSelectionTableViewControllerDelegate.h"

void KVNDocumentSelectionTableViewController::viewDidLoad()
{
    KVN_ASSERT_MAIN_THREAD();
    UITableViewController::viewDidLoad();
    // The country is read once. All table methods use this copy, not the session's current value.
    if (auto session = KVNIdentification::sharedIdentification()->photoIdentification())
        m_selectedCountry = session->selectedCountry();
    auto table = tableView();
    table->setBackgroundColor(UIColor::whiteColor());
    table->setCellLayoutMarginsFollowReadableWidth(false);
    table->setLayoutMargins(UIEdgeInsetsZero);
    // An empty zero-size footer keeps the table from drawing separator lines below the last row.
    auto footer = std::make_shared<UIView>();
    footer->initWithFrame(CGRectZero);
    table->setTableFooterView(footer);
    // Registration must come before cellForRowAtIndexPath dequeues with this identifier.
    table->registerClass_forCellReuseIdentifier<KVNDocumentSelectionCell>(kCellIdentifier);
    setupTableHeaderView();
}

void KVNDocumentSelectionTableViewController::setupTableHeaderView()
{
    // The header starts at the full view frame. Only its width is kept, and the height is replaced
    // at the end.
    CGRect frame = view()->frame();
    m_tableHeaderView = std::make_shared<UIView>();
    m_tableHeaderView->initWithFrame(frame);
    tableView()->setTableHeaderView(m_tableHeaderView);

    m_countryFlagImage = std::make_shared<UIImageView>();
    // With no country, the flag view has no image but still takes its 50×50 place.
    m_countryFlagImage->initWithImage(m_selectedCountry ? m_selectedCountry->countryImage() : nullptr);
    m_tableHeaderView->addSubview(m_countryFlagImage);
    Layout::ConstraintMaker::make(m_countryFlagImage, [&](Layout::ConstraintMaker& make) {
        make.width().height().equalTo(50);
        make.left().top().equalTo(m_tableHeaderView).offset(20);
    });

    m_documentHeaderLabel = std::make_shared<KVNMediumLabel>();
    m_documentHeaderLabel->initWithFrame(CGRectZero);
    m_documentHeaderLabel->setFontSize(16);
    m_documentHeaderLabel->setNumberOfLines(0);
    m_documentHeaderLabel->setText(KVNLocalizer::localizedStringForKey("DOCUMENT_SELECTION_TITLE"));
    m_tableHeaderView->addSubview(m_documentHeaderLabel);
    Layout::ConstraintMaker::make(m_documentHeaderLabel, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(m_countryFlagImage->rightAnchor()).offset(12);
        make.right().equalTo(m_tableHeaderView).offset(-20);
        make.top().equalTo(m_countryFlagImage);
    });

    m_chooseDokumentsLabel = std::make_shared<KVNLabel>();
    m_chooseDokumentsLabel->initWithFrame(CGRectZero);
    m_chooseDokumentsLabel->setFont(KVNExtensions::regularFontOfSize(14));
    m_chooseDokumentsLabel->setNumberOfLines(0);
    m_chooseDokumentsLabel->setText(KVNLocalizer::localizedStringForKey("DOCUMENT_SELECTION_COMMENT"));
    m_tableHeaderView->addSubview(m_chooseDokumentsLabel);
    Layout::ConstraintMaker::make(m_chooseDokumentsLabel, [&](Layout::ConstraintMaker& make) {
        make.left().right().equalTo(m_documentHeaderLabel);
        make.top().equalTo(m_documentHeaderLabel->bottomAnchor()).offset(10);
    });

    // The table takes its header's frame as given, so the height is measured, not laid out.
    CGFloat width = frame.size.width - 20 - 50 - 12 - 20;
    CGFloat height = kvn::textHeight(m_documentHeaderLabel->text().value_or(""), KVNExtensions::mediumFontOfSize(16), width) + 20 + 10
                     + kvn::textHeight(m_chooseDokumentsLabel->text().value_or(""), KVNExtensions::regularFontOfSize(14), width) + 20;
    m_tableHeaderView->setFrame(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, height));
    // The header is assigned again so the table picks up the new height.
    tableView()->setTableHeaderView(m_tableHeaderView);
}

long KVNDocumentSelectionTableViewController::tableView_numberOfRowsInSection(const std::shared_ptr<UITableView>&, long)
{
    // Zero rows without a country keep the cell and height methods, which dereference
    // m_selectedCountry unchecked, from being asked for any row.
    return m_selectedCountry ? static_cast<long>(m_selectedCountry->documents().size()) : 0;
}

std::shared_ptr<UITableViewCell> KVNDocumentSelectionTableViewController::tableView_cellForRowAtIndexPath(const std::shared_ptr<UITableView>& tableView,
                                                                                                          const NSIndexPath& indexPath)
{
    auto cell = tableView->dequeueReusableCellWithIdentifier_forIndexPath(kCellIdentifier, indexPath);
    // A cell of another type is returned unfilled. at() throws if the row is out of range.
    if (auto documentCell = std::dynamic_pointer_cast<KVNDocumentSelectionCell>(cell))
        documentCell->updateWithDocument(m_selectedCountry->documents().at(static_cast<size_t>(indexPath.row())));
    return cell;
}

std::optional<CGFloat> KVNDocumentSelectionTableViewController::tableView_heightForRowAtIndexPath(const std::shared_ptr<UITableView>& tableView,
                                                                                                  const NSIndexPath& indexPath)
{
    auto& document = m_selectedCountry->documents().at(static_cast<size_t>(indexPath.row()));
    // The height is measured for the disclosure-indicator layout at the table's current width. A
    // missing subtitle is measured as empty text.
    return KVNDocumentSelectionCell::expectedHeightWithTitle_content_accessoryType_cellWidth(
        document->localizedTitle(), document->localizedSubtitle().value_or(""), UITableViewCellAccessoryDisclosureIndicator,
        tableView->bounds().size.width);
}

void KVNDocumentSelectionTableViewController::tableView_didSelectRowAtIndexPath(const std::shared_ptr<UITableView>&, const NSIndexPath& indexPath)
{
    // A selection with no country or an out-of-range row is ignored: nothing is stored and no one
    // is told.
    if (!m_selectedCountry || indexPath.row() < 0 || indexPath.row() >= static_cast<long>(m_selectedCountry->documents().size()))
        return;
    // Without a session the document is not stored, but the delegate is still notified.
    if (auto session = KVNIdentification::sharedIdentification()->photoIdentification())
        session->setSelectedDocument(m_selectedCountry->documents()[static_cast<size_t>(indexPath.row())]);
    // shared_from_this requires this controller to be owned by a shared_ptr.
    if (auto target = delegate())
        target->documentSelectionTableViewControllerSelectedDocument(
            std::static_pointer_cast<KVNDocumentSelectionTableViewController>(shared_from_this()));
}
