/*
 * Lists the documents of a photo identification and starts the identification for the chosen one.
 * viewDidLoad makes the table controller a child that fills the view, and adds a blurred loading
 * overlay on top of it, with a spinner above a message, kept at alpha 0. When the table reports a
 * selection, the document and country it stored in the shared photo identification are sent in a
 * start request. The overlay fades in and the rows stop taking touches until the answer comes
 * back. Success pushes a to-do screen created before the request; failure shows an alert whose
 * dismissal deselects the row.
 */
#include "photo-ident/KVNDocumentSelectionViewController.h"

#include "Foundation/BindToMainQueue.h"
#include "Foundation/MainThreadChecker.h"
#include "Private/Extensions/UIFont+KVNExtensions.h"
#include "Private/Extensions/UINavigationItem+KVNExtensions.h"
#include "Private/Helper/KVNPushFromTop.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Helper/KVNRequestManager.h"
#include "Private/Helper/KavoniErrorPrivate.h"
#include "Private/UIElements/KVNActivityIndicatorView.h"
#include "Private/UIElements/KVNBlurredView.h"
#include "Private/UIElements/KVNLabel.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UILayoutGuide.h"
#include "UIKit/UINavigationController.h"
#include "models/KVNCountry.h"
#include "models/KVNDocument.h"
#include "models/KVNIdentification.h"
#include "models/KVNPhotoIdentification.h"
#include "photo-ident/KVNDocumentSelectionTableViewController.h"
#include "photo-ident/KVNTodoViewController.h"

void KVNDocumentSelectionViewController::viewDidLoad()
{
    KVN_ASSERT_MAIN_THREAD();
    UIViewController::viewDidLoad();
    auto self = view();
    KVNExtensions::setKavoniTitle(navigationItem(), KVNLocalizer::localizedStringForKey("NAVIGATION_ITEM_TITLE_PHOTO_IDENT_DOCUMENT"));

    // The table reports selections through the delegate set below; shared_from_this there needs
    // this screen to be owned by a shared_ptr already.
    m_tableViewController = std::make_shared<KVNDocumentSelectionTableViewController>();
    m_tableViewController->initWithStyle(UITableViewStyle::Plain);
    m_tableViewController->setDelegate(
        std::static_pointer_cast<KVNDocumentSelectionViewController>(shared_from_this()));
    addChildViewController(m_tableViewController);
    self->addSubview(m_tableViewController->view());
    Layout::ConstraintMaker::make(m_tableViewController->view(), [&](Layout::ConstraintMaker& make) { make.edges().equalTo(self); });
    // didMoveToParentViewController comes after the view is added and constrained, and completes
    // the containment that addChildViewController began.
    m_tableViewController->didMoveToParentViewController(shared_from_this());

    m_loadingView = std::make_shared<KVNBlurredView>();
    m_loadingView->initWithFrame(CGRectZero);
    // It starts fully transparent; switchLoadingView changes only its alpha, so it stays in the
    // hierarchy above the table, which was added first.
    m_loadingView->setAlpha(0);
    self->addSubview(m_loadingView);
    Layout::ConstraintMaker::make(m_loadingView, [&](Layout::ConstraintMaker& make) {
        make.left().right().equalTo(self);
        // It spans only the room between the layout guides, not the full view.
        make.top().equalTo(topLayoutGuide()->bottomAnchor());
        make.bottom().equalTo(bottomLayoutGuide()->topAnchor());
    });

    auto content = m_loadingView->contentView();
    auto container = std::make_shared<UIView>();
    container->initWithFrame(CGRectZero);
    content->addSubview(container);
    // The container's height comes from its content alone: the spinner at its top and the label
    // pinned to its bottom. It is centred vertically, 20 points in from each side.
    Layout::ConstraintMaker::make(container, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(content).offset(20);
        make.right().equalTo(content).offset(-20);
        make.centerY().equalTo(content);
    });

    m_spinner = std::make_shared<KVNActivityIndicatorView>();
    m_spinner->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyleWhiteLarge);
    m_spinner->startAnimating();
    container->addSubview(m_spinner);
    Layout::ConstraintMaker::make(m_spinner, [&](Layout::ConstraintMaker& make) {
        make.centerX().equalTo(container);
        make.top().equalTo(container);
    });

    m_label = std::make_shared<KVNLabel>();
    m_label->initWithFrame(CGRectZero);
    m_label->setText(KVNLocalizer::localizedStringForKey("DOCUMENT_SELECTION_LOADING_MESSAGE"));
    m_label->setFont(KVNExtensions::regularFontOfSize(16));
    m_label->setTextAlignment(NSTextAlignmentCenter);
    // Zero lines lets the message wrap as far as it needs, and the container grows with it.
    m_label->setNumberOfLines(0);
    container->addSubview(m_label);
    Layout::ConstraintMaker::make(m_label, [&](Layout::ConstraintMaker& make) {
        make.top().equalTo(m_spinner->bottomAnchor()).offset(20);
        make.left().right().bottom().equalTo(container);
    });
}

// Fades the overlay in (alpha 1) or out (alpha 0) over 0.25 seconds.
void KVNDocumentSelectionViewController::switchLoadingView(bool shown)
{
    // The block captures its own copy of the pointer, not this, so the overlay stays alive for the
    // whole animation.
    auto overlay = m_loadingView;
    UIView::animateWithDuration_animations(0.25, [overlay, shown] { overlay->setAlpha(shown ? 1.0 : 0.0); });
}

// Removes the selection highlight with animation if a row is selected. After a failed start this
// lets the same document be tapped again.
void KVNDocumentSelectionViewController::deselectRow()
{
    auto table = m_tableViewController->tableView();
    if (auto selected = table->indexPathForSelectedRow())
        table->deselectRowAtIndexPath_animated(*selected, true);
}

// Rejected taps return before any state changes. An accepted tap sets m_startUnderWay and blocks
// the rows, and the callback undoes both whatever the answer.
void KVNDocumentSelectionViewController::documentSelectionTableViewControllerSelectedDocument(
    const std::shared_ptr<KVNDocumentSelectionTableViewController>&)
{
    KVN_ASSERT_MAIN_THREAD();
    auto session = KVNIdentification::sharedIdentification()->photoIdentification();
    // One start per choice: a second tap while the first start is on its way, or after its
    // list was pushed, would start the identification again.
    if (!session || !session->selectedDocument() || !session->selectedCountry() || m_startUnderWay ||
        !KVNExtensions::isTopOfStack(shared_from_this()))
        return;
    m_startUnderWay = true;
    // The table stores a tapped document in the session before it tells us, and the overlay
    // takes no touches while it fades in: until the answer the rows take none, so the session
    // keeps the document being started, whose slots the photo list and the upload read.
    m_tableViewController->tableView()->setUserInteractionEnabled(false);
    switchLoadingView(true);
    auto todo = std::make_shared<KVNTodoViewController>();
    todo->init();
    // The request gets only a weak pointer, so waiting for it does not keep the screen alive.
    auto weak = std::weak_ptr<KVNDocumentSelectionViewController>(std::static_pointer_cast<KVNDocumentSelectionViewController>(shared_from_this()));
    KVNRequestManager::sharedManager()->POSTStartPhotoIdentificationForIDType_idCountry_callback(
        session->selectedDocument()->documentName(), session->selectedCountry()->locale(),
        kvn::bindToMainQueue(weak, [todo](KVNDocumentSelectionViewController& screen, const std::shared_ptr<NSError>& error) {
            // Every answer first undoes the busy state set above, so a failed start leaves the
            // screen ready for another tap.
            auto self = std::static_pointer_cast<KVNDocumentSelectionViewController>(screen.shared_from_this());
            self->switchLoadingView(false);
            self->m_startUnderWay = false;
            self->m_tableViewController->tableView()->setUserInteractionEnabled(true);
            if (!error) {
                // The to-do screen was created before the request, so success only has to push it.
                KVNExtensions::pushFromTop(self, todo, true);
                return;
            }
            // Deselecting is also bound to a weak pointer, so the alert's block does not keep the
            // screen alive.
            std::function<void()> deselect = kvn::bindToMainQueue(std::weak_ptr<KVNDocumentSelectionViewController>(self),
                                                                   [](KVNDocumentSelectionViewController& screen) { screen.deselectRow(); });
            // Server errors get their own alert. Any other error gets one with a single OK button,
            // since no second title or block is passed. Both deselect the row when dismissed.
            if (KavoniErrorPrivate::isKavoniServerError(*error))
                KavoniErrorPrivate::presentServerErrorAlertFromViewController_withTapBlock(*error, self, deselect);
            else
                KavoniErrorPrivate::presentAlertFromViewController_cancelButtonTitle_cancelBlock_secondButtonTitle_secondButtonBlock(
                    *error, self, KVNLocalizer::localizedStringForKey("OK"), deselect, std::nullopt, nullptr);
        }));
}
