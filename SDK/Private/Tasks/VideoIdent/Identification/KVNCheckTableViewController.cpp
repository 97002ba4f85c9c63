/*
 * The check screen shown before the video call, or as one step of the consent flow. When the view
 * loads, it builds a fixed list of prepared rows: mobile and e-mail input rows, then licence,
 * terms and recording rows, or only approval phrases in consent mode. The identify button is
 * enabled only while every row's check box is ticked. Pressing it stores the typed number and
 * address in the shared video data, then either tells the consent receiver or presents the
 * identification screen. Lifecycle and message observers are added in viewDidLoad and removed in
 * the destructor.
 */
#include "Private/Tasks/VideoIdent/Identification/KVNCheckTableViewController.h"

#include "Foundation/BindToMainQueue.h"
#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSNotificationCenter.h"
#include "Private/Extensions/NSString+KVNExtensions.h"
#include "Private/Extensions/UIApplication+KVNExtensions.h"
#include "Private/Extensions/UIFont+KVNExtensions.h"
#include "Private/Extensions/UINavigationItem+KVNExtensions.h"
#include "Private/Extensions/UIViewController+KVNExtensions.h"
#include "Private/Helper/KVNHelper.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Tasks/VideoIdent/Identification/KVNDocumentsInfoViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentificationViewController.h"
#include "Private/UIElements/KVNCheckBoxButton.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNMediumLabel.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "Private/UIElements/KVNTextField.h"
#include "Private/UIElements/KVNTextInputCell.h"
#include "Private/UIElements/KVNUnderlineButton.h"
#include "Private/UIElements/TextHeight.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "models/KVNIdentification.h"
#include "models/KVNVideoIdentification.h"
#include "public/KavoniAppearance.h"
#include "public/KavoniController.h"
#include "public/KavoniSettings.h"

namespace {

// Header insets in points: each label is the view's width minus twice the side inset, so a
// 375-point view gives 325-point labels.
constexpr CGFloat kHeaderSideInset = 25;
constexpr CGFloat kHeaderTopInset = 20;
constexpr CGFloat kHeaderBottomInset = 7;
// A 72-point footer holding a 50-point button centred in it leaves 11 points above and below the
// button.
constexpr CGFloat kFooterHeight = 72;
// Together with the 320-point starting frame, this gives the button an initial width of 280
// points, until the constraints below stretch it.
constexpr CGFloat kFooterSideInset = 20;
constexpr CGFloat kButtonHeight = 50;

// Each helper reads the shared identification again on every call; nothing here caches it.
std::shared_ptr<KVNIdentification> identification() { return KVNIdentification::sharedIdentification(); }

// May be null; every caller checks it before use.
std::shared_ptr<KVNVideoIdentification> videoData() { return identification()->videoIdentification(); }

std::string localized(const std::string& key) { return KVNLocalizer::localizedStringForKey(key); }

// Asks the identification for the text under key, passing fallbackKey as the default key.
std::string serviceText(const std::string& key, const std::string& fallbackKey)
{
    return identification()->getMessageFor_withDefaultKey(key, fallbackKey);
}

// An empty string stands for a null label or a label without text, so the height measurers always
// get a value.
std::string textOf(const std::shared_ptr<UILabel>& label) { return label ? label->text().value_or(std::string()) : std::string(); }

std::string titleOf(const std::shared_ptr<UIButton>& button)
{
    return button ? button->titleForState(UIControlStateNormal).value_or(std::string()) : std::string();
}

// The identification's own settings come first, then the current controller's; null when neither
// exists.
std::shared_ptr<KavoniSettings> currentSettings()
{
    if (auto settings = identification()->settings())
        return settings;
    if (auto controller = KavoniController::currentKavoniController())
        return controller->settings();
    return nullptr;
}

} // namespace

// The blocks hold this screen only weakly, so the observers' registrations are the only thing left
// to undo here.
KVNCheckTableViewController::~KVNCheckTableViewController()
{
    auto center = NSNotificationCenter::defaultCenter();
    for (const auto& observer : m_observers)
        center->removeObserver(observer);
}

// The mode is stored before the table is set up; the cells, header, footer and disappear logic all
// read it.
void KVNCheckTableViewController::init(bool usedByConsentProtocol)
{
    m_usedByConsentProtocol = usedByConsentProtocol;
    initWithStyle(UITableViewStyle::Plain);
}

// Read only in consent mode, and only once, when the view loads; later calls do not rebuild the
// rows or the header.
void KVNCheckTableViewController::provideContentForHeader_approvalPhrases(
    const std::optional<std::string>& headerText, const std::optional<std::vector<KVNCheckCellContent>>& approvalPhrases)
{
    m_headerText = headerText;
    m_approvalPhrases = approvalPhrases;
}

// False when there is no video data.
bool KVNCheckTableViewController::phoneNumberCheckEnabled() const
{
    auto data = videoData();
    return data && data->isPhoneNumberCheckEnabled();
}

void KVNCheckTableViewController::viewDidLoad()
{
    KVN_ASSERT_MAIN_THREAD();
    UITableViewController::viewDidLoad();
    KVNExtensions::setKavoniTitle(navigationItem(), localized("NAVIGATION_ITEM_TITLE_VIDEO_IDENT_CHECK"));

    auto table = tableView();
    // The separator starts 60 points in from the left edge.
    table->setSeparatorInset(UIEdgeInsetsMake(0, 60, 0, 0));
    table->setKeyboardDismissMode(UIScrollViewKeyboardDismissModeOnDrag);
    table->setCellLayoutMarginsFollowReadableWidth(false);
    // In consent mode the content begins 30 points lower.
    if (m_usedByConsentProtocol)
        table->setContentInset(UIEdgeInsetsMake(30, 0, 0, 0));

    // The footer must exist before validate below runs, because validate does nothing while there
    // is no identify button.
    setupCells();
    setupTableHeaderView();
    setupTableFooterView();

    // A weak pointer, so the observers and controls never keep this screen alive.
    auto weak = std::weak_ptr<KVNCheckTableViewController>(std::static_pointer_cast<KVNCheckTableViewController>(shared_from_this()));
    auto center = NSNotificationCenter::defaultCenter();
    m_observers.push_back(center->addObserverForName_object_queue_usingBlock(
        UIApplicationWillResignActiveNotification, nullptr, nullptr,
        kvn::bindToMainQueue(weak, [](KVNCheckTableViewController& self, const NSNotification&) { self.applicationWillResignActive(); })));
    m_observers.push_back(center->addObserverForName_object_queue_usingBlock(
        UIApplicationDidBecomeActiveNotification, nullptr, nullptr,
        kvn::bindToMainQueue(weak, [](KVNCheckTableViewController& self, const NSNotification&) { self.applicationDidBecomeActive(); })));
    m_observers.push_back(center->addObserverForName_object_queue_usingBlock(
        KVNMessagesUpdatedNotification, nullptr, nullptr,
        kvn::bindToMainQueue(weak, [](KVNCheckTableViewController& self, const NSNotification&) { self.messagesUpdated(); })));

    auto navigation = navigationController();
    // Cancel is offered only when this screen is the root of its navigation stack, not when it was
    // pushed onto one.
    if (navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front().get() == this) {
        m_cancelButton = std::make_shared<UIBarButtonItem>();
        m_cancelButton->initWithBarButtonSystemItem_target_action(
            UIBarButtonSystemItem::Cancel, nullptr,
            kvn::bindToMainQueue(weak, [](KVNCheckTableViewController& self, const std::shared_ptr<UIBarButtonItem>&) { self.cancel(); }));
        navigationItem()->setRightBarButtonItem(m_cancelButton);
    }
    // Sets the button's first state: disabled when any row is unticked, enabled for an empty list.
    validate();
}

void KVNCheckTableViewController::setupCells()
{
    auto weak = std::weak_ptr<KVNCheckTableViewController>(std::static_pointer_cast<KVNCheckTableViewController>(shared_from_this()));
    auto delegate =
        std::static_pointer_cast<UITextFieldDelegate>(std::static_pointer_cast<KVNCheckTableViewController>(shared_from_this()));
    // Cleared first, so the list only ever holds the rows built in this call.
    m_preparedCells.clear();
    m_termsCell = nullptr;

    // Rows are built without a reuse identifier, and the list hands out these very instances.
    auto makeCheckCell = [](long type) {
        auto cell = std::make_shared<KVNCheckCell>();
        cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, std::nullopt);
        cell->setType(type);
        return cell;
    };

    // Consent mode with phrases shows one agreement row per phrase, with an empty title, and
    // nothing else. Consent mode without phrases falls through to the standard rows.
    if (m_usedByConsentProtocol && m_approvalPhrases) {
        for (const auto& phrase : *m_approvalPhrases) {
            auto cell = makeCheckCell(KVNCheckCellTypeAgreement);
            cell->titleLabel()->setText(std::string());
            cell->contentLabel()->setText(phrase.text());
            // Only phrases with a link get link buttons; the height calculation then measures the
            // link as well.
            if (phrase.link()) {
                cell->prepareForShowingLinks();
                cell->firstLinkButton()->setTitle_forState(phrase.linkLabel(), UIControlStateNormal);
                cell->firstLinkButton()->configureHttpLink(*phrase.link());
            }
            m_preparedCells.push_back(cell);
        }
        return;
    }

    // Without video data there are no input rows.
    auto data = videoData();
    // Texts come from prefix-based keys; for example, the prefix CHECK_MOBILE_NUMBER reads
    // CHECK_MOBILE_NUMBER_TITLE. Each edit calls the given member function, and the check box
    // ignores touches: only the text's check ticks it.
    auto makeInputCell = [&](long type, const std::string& prefix, UIKeyboardType keyboard,
                             void (KVNCheckTableViewController::*changed)()) {
        auto cell = std::make_shared<KVNTextInputCell>();
        cell->initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, std::nullopt);
        cell->setType(type);
        cell->titleLabel()->setText(localized(prefix + "_TITLE"));
        cell->contentLabel()->setText(localized(prefix + "_DESCRIPTION"));
        auto field = cell->textField();
        field->setPlaceholder(localized(prefix + "_PLACEHOLDER"));
        field->setKeyboardType(keyboard);
        field->setDelegate(delegate);
        field->addTarget_action_forControlEvents(
            nullptr,
            kvn::bindToMainQueue(weak,
                                 [changed](KVNCheckTableViewController& self, const std::shared_ptr<UIControl>&) { (self.*changed)(); }),
            UIControlEventEditingChanged);
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->checkBoxButton()->setUserInteractionEnabled(false);
        m_preparedCells.push_back(cell);
        return cell;
    };

    // Row order is mobile, e-mail, licence, terms, then recording.
    if (data && data->identCodeRequired())
        makeInputCell(KVNCheckCellTypeMobile, "CHECK_MOBILE_NUMBER", UIKeyboardTypePhonePad,
                      &KVNCheckTableViewController::mobileEditingChanged);
    if (data && data->identCodeEmailEnabled()) {
        auto cell = makeInputCell(KVNCheckCellTypeEmail, "CHECK_EMAIL", UIKeyboardTypeEmailAddress,
                                  &KVNCheckTableViewController::emailEditingChanged);
        cell->textField()->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    }

    // The licence row is always present in the standard list.
    auto license = makeCheckCell(KVNCheckCellTypeLicense);
    license->titleLabel()->setText(localized("CHECK_LICENSE_TITLE"));
    license->contentLabel()->setText(localized("CHECK_LICENSE_DESCRIPTION"));
    m_preparedCells.push_back(license);

    // Both link buttons on the terms row open pages; its texts are filled before the row is added.
    if (identification()->showGTC()) {
        m_termsCell = makeCheckCell(KVNCheckCellTypeTerms);
        m_termsCell->prepareForShowingLinks();
        m_termsCell->firstLinkButton()->addTarget_action_forControlEvents(
            nullptr,
            kvn::bindToMainQueue(weak, [](KVNCheckTableViewController& self, const std::shared_ptr<UIControl>&) { self.showTermsOfUse(); }),
            UIControlEventTouchUpInside);
        m_termsCell->secondLinkButton()->addTarget_action_forControlEvents(
            nullptr,
            kvn::bindToMainQueue(weak,
                                 [](KVNCheckTableViewController& self, const std::shared_ptr<UIControl>&) { self.showPrivacyPolicy(); }),
            UIControlEventTouchUpInside);
        updateAgreementCellAppearance();
        m_preparedCells.push_back(m_termsCell);
    }

    if (identification()->showRecordingAgreement()) {
        auto recording = makeCheckCell(KVNCheckCellTypeAgreement);
        recording->titleLabel()->setText(localized("CHECK_AGREEMENT_TITLE"));
        recording->contentLabel()->setText(localized("CHECK_AGREEMENT_TBD_DESCRIPTION"));
        m_preparedCells.push_back(recording);
    }

    // Marks every row of the standard list; the consent rows returned earlier and get no mark.
    if (KavoniAppearance::sharedAppearance()->markMandatoryCells())
        for (const auto& cell : m_preparedCells)
            cell->markLabel();
}

void KVNCheckTableViewController::setupTableHeaderView()
{
    auto weak = std::weak_ptr<KVNCheckTableViewController>(std::static_pointer_cast<KVNCheckTableViewController>(shared_from_this()));
    // The header starts with the view's frame; its height is replaced below.
    const CGRect frame = view()->frame();
    const CGFloat width = frame.size.width;
    m_headerView = std::make_shared<UIView>();
    m_headerView->initWithFrame(frame);

    auto makeLabel = [&](const std::string& text, CGFloat top) {
        auto label = std::make_shared<KVNLabel>();
        label->initWithFrame(CGRectZero);
        label->setFont(KVNExtensions::regularFontOfSize(15));
        label->setNumberOfLines(0);
        label->setText(text);
        const CGFloat textWidth = width - 2 * kHeaderSideInset;
        // Each label is as tall as its text measures at the inset width.
        label->setFrame(CGRectMake(kHeaderSideInset, top, textWidth, kvn::textHeight(text, label->font(), textWidth)));
        m_headerView->addSubview(label);
        return label;
    };

    // The top edge grows downward. With an 18-point token line, the header label starts at 20 + 18
    // + 20 = 58.
    CGFloat top = kHeaderTopInset;
    auto settings = currentSettings();
    const bool showToken = settings && settings->showIdentTokenOnCheckScreen();
    if (showToken) {
        // The token is appended to the localized prefix; a missing token adds nothing.
        m_identTokenLabel = makeLabel(localized("CHECK_SCREEN_TOKEN_TEXT") + settings->transactionToken().value_or(std::string()), top);
        top = CGRectGetMaxY(m_identTokenLabel->frame()) + kHeaderTopInset;
    }
    // In consent mode the header shows the provided text, or nothing when none was provided.
    const std::string headerText = m_usedByConsentProtocol ? m_headerText.value_or(std::string()) : localized("CHECK_TITLE");
    m_headerLabel = makeLabel(headerText, top);

    // Down to the header label's end and a little below: a fixed allowance for the token line
    // left out the line's own height, and its text ran into the first row.
    CGRect headerFrame = m_headerView->frame();
    // For example, a header label starting at 58 and 36 points tall gives a header of 58 + 36 + 7
    // = 101 points.
    headerFrame.size.height = CGRectGetMaxY(m_headerLabel->frame()) + kHeaderBottomInset;
    m_headerView->setFrame(headerFrame);

    // A tap on the header closes the keyboard.
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->initWithTarget_action(
        nullptr, kvn::bindToMainQueue(weak, [](KVNCheckTableViewController& self, const std::shared_ptr<UIGestureRecognizer>&) {
            self.hideKeyboard();
        }));
    m_headerView->addGestureRecognizer(tap);
    tableView()->setTableHeaderView(m_headerView);
}

void KVNCheckTableViewController::setupTableFooterView()
{
    auto weak = std::weak_ptr<KVNCheckTableViewController>(std::static_pointer_cast<KVNCheckTableViewController>(shared_from_this()));
    auto footer = std::make_shared<UIView>();
    // The 320-point width is only a starting size; the constraints below follow the footer's real
    // width.
    footer->initWithFrame(CGRectMake(0, 0, 320, kFooterHeight));
    m_identifyButton = std::make_shared<KVNRoundedButton>();
    m_identifyButton->initWithFrame(
        CGRectMake(kFooterSideInset, (kFooterHeight - kButtonHeight) / 2, 320 - 2 * kFooterSideInset, kButtonHeight));
    // Consent mode uses a Continue title in place of the start-identification title.
    m_identifyButton->setTitle_forState(localized(m_usedByConsentProtocol ? "CONTINUE" : "CHECK_START_IDENTIFICATION_BUTTON_TITLE"),
                                        UIControlStateNormal);
    m_identifyButton->addTarget_action_forControlEvents(
        nullptr,
        kvn::bindToMainQueue(weak,
                             [](KVNCheckTableViewController& self, const std::shared_ptr<UIControl>&) { self.identifyButtonPressed(); }),
        UIControlEventTouchUpInside);
    footer->addSubview(m_identifyButton);
    // The list stretches its footer to its own width; the button follows.
    Layout::ConstraintMaker::make(m_identifyButton, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(footer).offset(kFooterSideInset);
        make.right().equalTo(footer).offset(-kFooterSideInset);
        make.centerY().equalTo(footer);
        make.height().equalTo(kButtonHeight);
    });
    tableView()->setTableFooterView(footer);
}

// Terms texts prefer what the service supplies, with localized defaults. The call is a no-op when
// the terms row is hidden.
void KVNCheckTableViewController::updateAgreementCellAppearance()
{
    if (!m_termsCell)
        return;
    m_termsCell->titleLabel()->setText(localized("CHECK_AGREEMENT_TITLE"));
    m_termsCell->contentLabel()->setText(serviceText("js.mobile.checkscreen.termsText", "CHECK_AGREEMENT_GTC_DESCRIPTION"));
    m_termsCell->firstLinkButton()->setTitle_forState(
        serviceText("js.link.terms.label.mobile", "CHECK_AGREEMENT_GTC_TERMS_OF_USE_BUTTON_TITLE"), UIControlStateNormal);
    m_termsCell->secondLinkButton()->setTitle_forState(
        serviceText("js.link.privacy.label.mobile", "CHECK_AGREEMENT_GTC_PRIVACY_POLICY_BUTTON_TITLE"), UIControlStateNormal);
}

// Runs on each messages-updated notification while the terms row exists.
void KVNCheckTableViewController::messagesUpdated()
{
    if (!m_termsCell)
        return;
    updateAgreementCellAppearance();
    // The title was set afresh: it needs its mark again.
    if (KavoniAppearance::sharedAppearance()->markMandatoryCells())
        m_termsCell->markLabel();
    // Longer service texts would be cut at the height measured for the old ones.
    if (isViewLoaded())
        tableView()->reloadData();
}

// One section, with one row per prepared cell.
long KVNCheckTableViewController::tableView_numberOfRowsInSection(const std::shared_ptr<UITableView>&, long)
{
    return static_cast<long>(m_preparedCells.size());
}

std::shared_ptr<UITableViewCell> KVNCheckTableViewController::tableView_cellForRowAtIndexPath(const std::shared_ptr<UITableView>&,
                                                                                              const NSIndexPath& indexPath)
{
    const auto row = static_cast<size_t>(indexPath.row());
    // Returns the prepared instance itself; rows out of range get null.
    return row < m_preparedCells.size() ? m_preparedCells[row] : nullptr;
}

std::optional<CGFloat> KVNCheckTableViewController::tableView_heightForRowAtIndexPath(const std::shared_ptr<UITableView>& tableView,
                                                                                      const NSIndexPath& indexPath)
{
    const auto row = static_cast<size_t>(indexPath.row());
    // Out of range, the choice of height is left to the table.
    if (row >= m_preparedCells.size())
        return std::nullopt;
    const auto& cell = m_preparedCells[row];
    const CGFloat width = tableView->bounds().size.width;
    const std::string title = textOf(cell->titleLabel());
    const std::string content = textOf(cell->contentLabel());
    // Input rows measure their title and description; other rows also measure their link titles
    // when they have links.
    switch (cell->type()) {
    case KVNCheckCellTypeMobile:
    case KVNCheckCellTypeEmail:
        return KVNTextInputCell::expectedHeightWithTitle_content_cellWidth(title, content, width);
    default:
        // An approval row with a link is as tall as the link makes it, like the terms row.
        if (cell->firstLinkButton())
            return KVNCheckCell::expectedHeightWithTitle_content_firstLink_secondLink_cellWidth(
                title, content, titleOf(cell->firstLinkButton()), titleOf(cell->secondLinkButton()), width);
        return KVNCheckCell::expectedHeightWithTitle_content_cellWidth(title, content, width);
    }
}

// Returns the first prepared input row of the given type. It returns null when there is none, or
// when the row of that type is not an input row.
std::shared_ptr<KVNTextInputCell> KVNCheckTableViewController::cellOfType(long type) const
{
    for (const auto& cell : m_preparedCells)
        if (cell->type() == type)
            if (auto input = std::dynamic_pointer_cast<KVNTextInputCell>(cell))
                return input;
    return nullptr;
}

void KVNCheckTableViewController::tableView_didSelectRowAtIndexPath(const std::shared_ptr<UITableView>& tableView,
                                                                    const NSIndexPath& indexPath)
{
    const auto row = static_cast<size_t>(indexPath.row());
    if (row < m_preparedCells.size()) {
        const auto& cell = m_preparedCells[row];
        auto input = std::dynamic_pointer_cast<KVNTextInputCell>(cell);
        // Tapping an input row moves focus into its field, or closes the keyboard if the field is
        // already editing.
        if (input && (cell->type() == KVNCheckCellTypeMobile || cell->type() == KVNCheckCellTypeEmail)) {
            if (input->textField()->isEditing())
                hideKeyboard();
            else
                input->textField()->becomeFirstResponder();
        } else {
            hideKeyboard();
            // Any other row flips its check box, and the button is re-evaluated.
            cell->checkBoxButton()->setSelected(!cell->checkBoxButton()->isSelected());
            validate();
        }
    }
    // Each selection is cleared again, so no row stays highlighted.
    tableView->deselectRowAtIndexPath_animated(indexPath, true);
}

// Passes the number-check setting to the phone helper, which makes the decision.
bool KVNCheckTableViewController::mobileNumberPasses(const std::optional<std::string>& text)
{
    // Without the number check a field of blanks (or the "null" a JSON null becomes) is no
    // number either.
    return m_phoneHelper.passesPhoneRule_advancedCheck(text, phoneNumberCheckEnabled());
}

void KVNCheckTableViewController::mobileEditingChanged()
{
    if (auto cell = cellOfType(KVNCheckCellTypeMobile)) {
        // The tick follows the text on every edit.
        cell->checkBoxButton()->setSelected(mobileNumberPasses(cell->textField()->text()));
        validate();
    }
}

void KVNCheckTableViewController::emailEditingChanged()
{
    if (auto cell = cellOfType(KVNCheckCellTypeEmail)) {
        // Ticked as soon as isWellFilled accepts the text; no other check of the address is made
        // here.
        cell->checkBoxButton()->setSelected(KVNExtensions::isWellFilled(cell->textField()->text()));
        validate();
    }
}

void KVNCheckTableViewController::validate()
{
    if (!m_identifyButton)
        return;
    // Stops at the first unticked row; an empty list counts as all ticked.
    bool allTicked = true;
    for (const auto& cell : m_preparedCells) {
        if (!cell->checkBoxButton()->isSelected()) {
            allTicked = false;
            break;
        }
    }
    m_identifyButton->setEnabled_animated(allTicked, true);
}

bool KVNCheckTableViewController::validatePhone()
{
    // Without a mobile row there is nothing to check, so the result is a pass.
    auto cell = cellOfType(KVNCheckCellTypeMobile);
    if (!cell)
        return true;
    // The helper receives the field, this screen and the number-check setting.
    return m_phoneHelper.validatePhoneRule_forVC_advancedCheck(cell->textField(), shared_from_this(), phoneNumberCheckEnabled());
}

void KVNCheckTableViewController::textFieldDidEndEditing(const std::shared_ptr<UITextField>& textField)
{
    // The number is checked when its own field ends, not when the user leaves the e-mail
    // field: that would raise the number's alert again, or rewrite it, while they type the
    // address.
    auto data = videoData();
    auto mobileCell = cellOfType(KVNCheckCellTypeMobile);
    if (data && data->identCodeRequired() && mobileCell && textField == mobileCell->textField())
        validatePhone();
    else if (textField)
        textField->setText(KVNExtensions::wellFilledString(textField->text()));
    // Re-evaluates the button after every field has finished editing.
    validate();
}

bool KVNCheckTableViewController::textFieldShouldReturn(const std::shared_ptr<UITextField>& textField)
{
    // Resigning ends editing, which runs textFieldDidEndEditing and its checks.
    if (textField)
        textField->resignFirstResponder();
    return true;
}

void KVNCheckTableViewController::hideKeyboard()
{
    // Only the two input rows can hold the keyboard.
    for (long type : {KVNCheckCellTypeMobile, KVNCheckCellTypeEmail})
        if (auto cell = cellOfType(type); cell && cell->textField()->isEditing())
            cell->textField()->resignFirstResponder();
}

void KVNCheckTableViewController::identifyButtonPressed()
{
    KVN_ASSERT_MAIN_THREAD();
    auto mobileCell = cellOfType(KVNCheckCellTypeMobile);
    // A number that fails the check stops the start altogether; nothing is stored.
    if (mobileCell && !validatePhone())
        return;
    // The keyboard goes with the screen the start leaves: a field still editing under the
    // call (or the consent's next step) would keep the keyboard over it and take what the
    // user types there. The number has passed its check, so ending its field asks nothing.
    hideKeyboard();
    auto data = videoData();
    if (data) {
        // The consent flow chooses the code's channel by the stored number: it must survive
        // a check screen that has no mobile row.
        if (mobileCell)
            data->setMobile(KVNExtensions::wellFilledString(mobileCell->textField()->text()));
        else if (!m_usedByConsentProtocol)
            data->setMobile(std::nullopt);
        // The e-mail is stored only when its row exists; otherwise the stored value is left as it
        // is.
        if (auto emailCell = cellOfType(KVNCheckCellTypeEmail))
            data->setEmail(KVNExtensions::wellFilledString(emailCell->textField()->text()));
    }

    if (m_usedByConsentProtocol) {
        // The consent receiver is held weakly; if it has gone, the press does nothing more.
        if (auto receiver = m_consentProtcolUI.lock())
            receiver->checkScreenDone();
        return;
    }

    // The identification screen is presented modally inside its own navigation controller.
    auto ident = std::make_shared<KVNIdentificationViewController>();
    ident->init();
    auto navigation = std::make_shared<UINavigationController>();
    navigation->initWithRootViewController(ident);
    auto settings = currentSettings();
    // The settings' presentation style is copied only when it is not full screen.
    if (settings && settings->modalPresentationStyle() != UIModalPresentationStyle::FullScreen)
        navigation->setModalPresentationStyle(settings->modalPresentationStyle());
    // A black bar is used only when the status bar style is view-controller based and light
    // content is enabled.
    if (KVNExtensions::viewControllerBasedStatusBarAppearanceEnabled() &&
        KavoniAppearance::sharedAppearance()->enableStatusBarStyleLightContent())
        navigation->navigationBar()->setBarStyle(UIBarStyle::Black);
    presentViewController_animated_completion(navigation, true, nullptr);
}

void KVNCheckTableViewController::viewWillAppear(bool animated)
{
    UITableViewController::viewWillAppear(animated);
    // Shows the navigation bar, which a screen shown over this one may have hidden.
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden_animated(false, animated);
    KVNExtensions::adjustStatusBarStyleAnimated(shared_from_this(), animated);
    auto data = videoData();
    if (!data)
        return;
    // Refills the fields from the stored data. The editing-changed handlers then re-tick the boxes
    // and re-evaluate the button.
    if (auto cell = cellOfType(KVNCheckCellTypeMobile)) {
        cell->textField()->setText(data->mobile());
        mobileEditingChanged();
    }
    if (auto cell = cellOfType(KVNCheckCellTypeEmail)) {
        cell->textField()->setText(data->email());
        emailEditingChanged();
    }
}

void KVNCheckTableViewController::viewWillDisappear(bool animated)
{
    UITableViewController::viewWillDisappear(animated);
    auto navigation = navigationController();
    bool onStack = false;
    // Still on the stack means another screen was pushed over this one, as the help screen is.
    if (navigation)
        for (const auto& screen : navigation->viewControllers())
            onStack = onStack || screen.get() == this;
    // Any other departure outside consent mode counts as a cancellation by the user, unless the
    // controller blocks it.
    if (onStack || m_usedByConsentProtocol)
        return;
    auto controller = KavoniController::currentKavoniController();
    if (controller && !controller->shouldBlockUserCancellation())
        controller->identificationCanceledByUser();
}

// Dismisses whatever presented this screen, if anything did, and reports the cancellation in every
// case.
void KVNCheckTableViewController::cancel()
{
    if (auto presenting = presentingViewController())
        presenting->dismissViewControllerAnimated_completion(true, nullptr);
    if (auto controller = KavoniController::currentKavoniController())
        controller->identificationCanceledByUser();
}

void KVNCheckTableViewController::helpButtonPressed()
{
    auto info = std::make_shared<KVNDocumentsInfoViewController>();
    info->init();
    // The pushed help screen leaves this one on the stack, so viewWillDisappear reports no
    // cancellation.
    if (auto navigation = navigationController())
        navigation->pushViewController_animated(info, true);
}

void KVNCheckTableViewController::showTermsOfUse()
{
    // Opens the service's link, or the localized default.
    KVNHelper::openUrlCompat(serviceText("js.link.terms.mobile", "CHECK_AGREEMENT_GTC_TERMS_OF_USE_LINK"));
}

void KVNCheckTableViewController::showPrivacyPolicy()
{
    KVNHelper::openUrlCompat(serviceText("js.link.privacy.mobile", "CHECK_AGREEMENT_GTC_PRIVACY_POLICY_LINK"));
}

void KVNCheckTableViewController::applicationWillResignActive()
{
    // The number is held back and the field stays empty while the app is inactive.
    if (auto cell = cellOfType(KVNCheckCellTypeMobile)) {
        m_tempText = cell->textField()->text();
        cell->textField()->setText(std::string());
    }
}

void KVNCheckTableViewController::applicationDidBecomeActive()
{
    if (auto cell = cellOfType(KVNCheckCellTypeMobile)) {
        // Only after a resign: a start that begins active has nothing held back.
        if (m_tempText)
            cell->textField()->setText(m_tempText);
        // Cleared, so a later activation without a resign restores nothing.
        m_tempText.reset();
    }
}
