/*
 * Drives a two-step identification-code screen: in the request layout the user picks the phone or
 * email row and asks for a code, and in the enter layout types the received code and sends it.
 * Both requests go to the weakly held delegate with the inputs disabled. The delegate's success
 * and failure callbacks re-enable them, and a successful request switches to the enter layout.
 * Views are created in init through setUp, placed in viewDidLoad, and rebuilt by
 * setIdentCodeLayout on each switch. Keyboard callbacks stretch the content and scroll it, hiding
 * header parts that get cut off. Texts are cleared while the app is inactive and restored when it
 * returns.
 */
#include "Private/Tasks/VideoIdent/Identification/KVNIdentCodeViewController.h"

#include "Foundation/BindToMainQueue.h"
#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSParagraphStyle.h"
#include "Private/Extensions/NSString+KVNExtensions.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Helper/KVNPhoneHelper.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNESignNativeConsentProtocolUI.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentCodeInputView.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentCodeViewControllerDelegate.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentificationStatus.h"
#include "Private/UIElements/KVNBlurredView.h"
#include "Private/UIElements/KVNCheckBoxButton.h"
#include "Private/UIElements/KVNIdentCodeLayout.h"
#include "Private/UIElements/KVNIdentCodeView.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "Private/UIElements/KVNTextField.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/MadeConstraint.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILayoutGuide.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "models/KVNIdentification.h"
#include "models/KVNVideoIdentification.h"
#include "public/KavoniAppearance.h"

namespace {

// May return null, so every caller checks the pointer before reading the mobile, email or option
// flags.
std::shared_ptr<KVNVideoIdentification> videoData() { return KVNIdentification::sharedIdentification()->videoIdentification(); }

// The content's spacing (points): its top under the top guide, the code field's height and its
// gap to the button, the gap between the two rows and under the lower one, and the button's
// distance to the bottom or, while it rides on it, to the keyboard.
constexpr double kContentTop = 10;
// These constants feed both the constraints and heightNeededOverKeyboard, so changing one here
// keeps the measured height and the real layout in step.
constexpr double kCodeFieldHeight = 45;
constexpr double kFieldToButton = 10;
constexpr double kRowGap = 20;
constexpr double kRowsToButton = 10;
constexpr double kButtonBottom = 20;
constexpr double kButtonOverKeyboard = 10;

} // namespace

// Removes the notification observers registered in viewDidLoad; the null checks cover a controller
// whose view was never loaded.
KVNIdentCodeViewController::~KVNIdentCodeViewController()
{
    auto center = NSNotificationCenter::defaultCenter();
    if (m_willResignActiveObserver)
        center->removeObserver(m_willResignActiveObserver);
    if (m_didBecomeActiveObserver)
        center->removeObserver(m_didBecomeActiveObserver);
}

// The flag is set before setUp and is only read later by the keyboard handlers, to decide whether
// the consent protocol UI follows the keyboard.
void KVNIdentCodeViewController::init(bool useConsentProtocol)
{
    UIViewController::init();
    m_useConsentProtocol = useConsentProtocol;
    setUp();
}

void KVNIdentCodeViewController::init()
{
    UIViewController::init();
    setUp();
}

// Relies on shared_from_this, so the controller must already be owned by a shared_ptr before init
// runs, or the call fails.
std::shared_ptr<KVNIdentCodeViewController> KVNIdentCodeViewController::self()
{
    return std::static_pointer_cast<KVNIdentCodeViewController>(shared_from_this());
}

// Builds one selectable row with localized texts and the controller as its text field delegate;
// editing re-checks the button, and a tap on the row calls the given member, so each row routes to
// its own handler. Handlers capture only a weak pointer to the controller.
std::shared_ptr<KVNIdentCodeInputView> KVNIdentCodeViewController::makeRow(const std::string& titleKey, const std::string& placeholderKey,
                                                                           const std::optional<std::string>& text, bool checkMarkVisible,
                                                                           void (KVNIdentCodeViewController::*tapped)())
{
    auto weak = std::weak_ptr<KVNIdentCodeViewController>(self());
    auto row = std::make_shared<KVNIdentCodeInputView>();
    row->initWithTitle_textFieldPlaceholder_textFieldText_checkMarkVisible(
        KVNLocalizer::localizedStringForKey(titleKey), KVNLocalizer::localizedStringForKey(placeholderKey), text, checkMarkVisible);
    row->textField()->setDelegate(self());
    row->textField()->addTarget_action_forControlEvents(
        self(),
        kvn::bindToMainQueue(
            weak, [](KVNIdentCodeViewController& me, const std::shared_ptr<UIControl>& sender) { me.textFieldEditingChanged(sender); }),
        UIControlEventEditingChanged);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->initWithTarget_action(
        self(), kvn::bindToMainQueue(weak, [tapped](KVNIdentCodeViewController& me, const std::shared_ptr<UIGestureRecognizer>&) {
            (me.*tapped)();
        }));
    row->addGestureRecognizer(tap);
    return row;
}

// Creates every view but adds none to the hierarchy; viewDidLoad and setIdentCodeLayout place
// them, so setUp must run before either.
void KVNIdentCodeViewController::setUp()
{
    KVN_ASSERT_MAIN_THREAD();
    auto weak = std::weak_ptr<KVNIdentCodeViewController>(self());
    auto video = videoData();
    m_phoneHelper = std::make_shared<KVNPhoneHelper>();

    // Pre-filled from the video data; the check mark is shown only when the email option exists,
    // since otherwise the phone row is the only choice.
    m_phoneNumberInputView =
        makeRow("IDENT_CODE_MOBILE_NUMBER_TITLE", "IDENT_CODE_MOBILE_NUMBER_PLACEHOLDER", video ? video->mobile() : std::nullopt,
                video && video->identCodeEmailEnabled(), &KVNIdentCodeViewController::phoneNumberInputViewTapped);
    m_phoneNumberInputView->textField()->setKeyboardType(UIKeyboardTypePhonePad);
    // The phone row starts as the choice; chooseRow later keeps one row selected and deselects the
    // other.
    m_phoneNumberInputView->checkBoxButton()->setSelected(true);

    m_emailInputView = makeRow("IDENT_CODE_EMAIL_TITLE", "IDENT_CODE_EMAIL_PLACEHOLDER", video ? video->email() : std::nullopt, true,
                               &KVNIdentCodeViewController::emailInputViewTapped);
    m_emailInputView->textField()->setKeyboardType(UIKeyboardTypeEmailAddress);
    m_emailInputView->textField()->setAutocapitalizationType(UITextAutocapitalizationTypeNone);

    m_contentView = std::make_shared<UIView>();
    m_contentView->init();
    m_contentView->setBackgroundColor(UIColor::clearColor());
    m_contentView->setClipsToBounds(true);

    // The code field shares the editing-changed handler, so the button is re-checked as each digit
    // is typed.
    auto codeField = std::make_shared<KVNTextField>();
    codeField->init();
    codeField->setDelegate(self());
    codeField->setKeyboardType(UIKeyboardTypeNumberPad);
    codeField->setTextAlignment(static_cast<NSTextAlignment>(KavoniAppearance::sharedAppearance()->textFieldTextAlignment()));
    codeField->setPlaceholder(KVNLocalizer::localizedStringForKey("IDENT_CODE_PLACEHOLDER"));
    codeField->addTarget_action_forControlEvents(
        self(),
        kvn::bindToMainQueue(
            weak, [](KVNIdentCodeViewController& me, const std::shared_ptr<UIControl>& sender) { me.textFieldEditingChanged(sender); }),
        UIControlEventEditingChanged);
    m_identCodeTextField = codeField;

    m_button = std::make_shared<KVNRoundedButton>();
    m_button->init();
    m_button->addTarget_action_forControlEvents(
        self(),
        kvn::bindToMainQueue(
            weak, [](KVNIdentCodeViewController& me, const std::shared_ptr<UIControl>& sender) { me.requestButtonTapped(sender); }),
        UIControlEventTouchUpInside);

    m_identCodeView = std::make_shared<KVNIdentCodeView>();
    m_identCodeView->init();
    m_identCodeView->setDelegate(self());
    m_keyboardIsVisible = false;
}

// Builds the hierarchy root, blurred view, scroll view under the top guide, then the content view
// holding button, header and the current layout's inputs; a tap on the content view closes the
// keyboard.
void KVNIdentCodeViewController::viewDidLoad()
{
    KVN_ASSERT_MAIN_THREAD();
    KVNKeyboardViewController::viewDidLoad();
    auto weak = std::weak_ptr<KVNIdentCodeViewController>(self());
    auto root = view();
    root->setBackgroundColor(UIColor::clearColor());

    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->initWithTarget_action(
        self(),
        kvn::bindToMainQueue(weak, [](KVNIdentCodeViewController& me, const std::shared_ptr<UIGestureRecognizer>&) { me.hideKeyboard(); }));
    m_contentView->addGestureRecognizer(tap);

    auto blurred = std::make_shared<KVNBlurredView>();
    blurred->init();
    root->addSubview(blurred);
    Layout::ConstraintMaker::make(blurred, [&](Layout::ConstraintMaker& make) { make.edges().equalTo(root); });
    auto blurredContent = blurred->contentView();
    m_scrollView = std::make_shared<UIScrollView>();
    m_scrollView->init();
    m_scrollView->setBackgroundColor(UIColor::clearColor());
    blurredContent->addSubview(m_scrollView);
    Layout::ConstraintMaker::make(m_scrollView, [&](Layout::ConstraintMaker& make) {
        make.left().right().bottom().equalTo(blurredContent);
        make.top().equalTo(topLayoutGuide()->bottomAnchor()).offset(kContentTop);
    });
    // As tall as the room, unless the keyboard leaves too little of it: then taller, and the
    // user scrolls.
    m_scrollView->addSubview(m_contentView);
    Layout::ConstraintMaker::make(m_contentView, [&](Layout::ConstraintMaker& make) {
        make.top().left().equalTo(m_scrollView);
        make.width().equalTo(m_scrollView);
        // The content matches the scroll view at priority 750, while the kept greater-or-equal
        // constraint below is required, so it wins whenever the keyboard handlers raise its offset
        // above the scroll view's height.
        make.height().equalTo(m_scrollView).priority(750);
        // Kept so the keyboard handlers can move its offset; at offset 0 it never binds.
        m_contentHeightConstraint = make.height().greaterThanOrEqualTo(0).kept();
    });

    m_contentView->addSubview(m_button);
    m_contentView->addSubview(m_identCodeView);
    Layout::ConstraintMaker::make(m_button, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(m_contentView).offset(20);
        make.right().equalTo(m_contentView).offset(-20);
        // Kept so the keyboard handlers can lift the button to sit kButtonOverKeyboard above the
        // keyboard and drop it back to kButtonBottom.
        m_bottomLayoutConstraint = make.bottom().equalTo(m_contentView).offset(-kButtonBottom).kept();
    });
    Layout::ConstraintMaker::make(m_identCodeView, [&](Layout::ConstraintMaker& make) {
        make.left().right().equalTo(m_contentView);
        // Priority 250 lets this top yield when the inputs below push upwards, which is how the
        // header moves past the content's top edge.
        make.top().equalTo(m_contentView).offset(59).priority(250);
    });

    // Whatever layout was stored before loading, the loaded view always starts in the request
    // layout.
    setIdentCodeLayout(KVNIdentCodeLayoutRequestCode);

    auto center = NSNotificationCenter::defaultCenter();
    // No queue is given, so the handlers go through bindToMainQueue; the returned tokens are kept
    // for removal in the destructor.
    m_willResignActiveObserver = center->addObserverForName_object_queue_usingBlock(
        UIApplicationWillResignActiveNotification, nullptr, nullptr,
        kvn::bindToMainQueue(weak, [](KVNIdentCodeViewController& me, const NSNotification&) { me.applicationWillResignActive(); }));
    m_didBecomeActiveObserver = center->addObserverForName_object_queue_usingBlock(
        UIApplicationDidBecomeActiveNotification, nullptr, nullptr,
        kvn::bindToMainQueue(weak, [](KVNIdentCodeViewController& me, const NSNotification&) { me.applicationDidBecomeActive(); }));
}

// Each layout pass syncs the scroll content to the content view and only clamps the offset, never
// jumping to the keyboard, then re-checks which header parts are cut.
void KVNIdentCodeViewController::viewDidLayoutSubviews()
{
    KVNKeyboardViewController::viewDidLayoutSubviews();
    updateScrolling(false);
    hideCutHeaderParts();
}

// The lowest offset is the content's overflow. Example: content 520, scroll view 400 gives 120;
// toTheKeys scrolls to 120 so the button shows over the keyboard, otherwise an offset of 150 is
// clamped to 120 and content that fits yields 0.
void KVNIdentCodeViewController::updateScrolling(bool toTheKeys)
{
    const CGSize size = m_contentView->frame().size;
    if (m_scrollView->contentSize() != size)
        m_scrollView->setContentSize(size);
    const double lowest = std::max(0.0, size.height - m_scrollView->bounds().size.height);
    const double offset = toTheKeys ? lowest : std::min(m_scrollView->contentOffset().y, lowest);
    if (offset != m_scrollView->contentOffset().y)
        m_scrollView->setContentOffset(CGPointMake(0, offset));
}

// The content grows with the keyboard to what it needs and scrolls; should a layout still need
// more than was measured, the header gives way upwards, past the content's top edge, which
// cuts it off: a line or a link cut in half is hidden instead, until the room comes back.
void KVNIdentCodeViewController::hideCutHeaderParts()
{
    // A part is hidden when its top lies above this edge by more than half a point; e.g. a top at
    // -12 hides it, -0.3 keeps it shown, and parts of zero height are never hidden.
    const double visibleTop = m_contentView->bounds().origin.y;
    for (const auto& part : m_identCodeView->subviews()) {
        const CGRect frame = part->convertRect_toView(part->bounds(), m_contentView);
        part->setHidden(frame.size.height > 0 && CGRectGetMinY(frame) < visibleTop - 0.5);
    }
}

// Resigns every field so the keyboard leaves together with the screen.
void KVNIdentCodeViewController::viewWillDisappear(bool animated)
{
    KVNKeyboardViewController::viewWillDisappear(animated);
    resignFirstResponder();
}

// Before the view loads only the value is stored. Otherwise the previous layout's kept constraints
// are uninstalled and the rows and code field taken out, so each call starts from the button and
// header alone.
void KVNIdentCodeViewController::setIdentCodeLayout(long layout)
{
    KVN_ASSERT_MAIN_THREAD();
    m_identCodeLayout = layout;
    if (!isViewLoaded())
        return;

    for (auto& constraint : m_layoutConstraints)
        constraint->uninstall();
    m_layoutConstraints.clear();
    m_phoneNumberInputView->removeFromSuperview();
    m_emailInputView->removeFromSuperview();
    m_identCodeTextField->removeFromSuperview();

    // Collects the button constraints made here so the next call can uninstall them; the button
    // itself stays in the hierarchy between layouts.
    auto keep = [this](Layout::MadeConstraint& made) { m_layoutConstraints.push_back(made.kept()); };
    if (layout == KVNIdentCodeLayoutRequestCode) {
        auto video = videoData();
        m_contentView->addSubview(m_phoneNumberInputView);
        Layout::ConstraintMaker::make(m_phoneNumberInputView, [&](Layout::ConstraintMaker& make) {
            make.left().right().equalTo(m_contentView);
            make.top().equalTo(m_identCodeView->bottomAnchor());
        });
        // The button must stay at least kRowsToButton below whichever row is lowest.
        std::shared_ptr<UIView> lowest = m_phoneNumberInputView;
        // The email row is added only when the video data enables it; heightNeededOverKeyboard
        // checks its superview to know whether it is shown.
        if (video && video->identCodeEmailEnabled()) {
            m_contentView->addSubview(m_emailInputView);
            Layout::ConstraintMaker::make(m_emailInputView, [&](Layout::ConstraintMaker& make) {
                make.left().right().equalTo(m_phoneNumberInputView);
                make.top().equalTo(m_phoneNumberInputView->bottomAnchor()).offset(kRowGap);
            });
            lowest = m_emailInputView;
        }
        Layout::ConstraintMaker::make(m_button, [&](Layout::ConstraintMaker& make) {
            keep(make.top().greaterThanOrEqualTo(lowest->bottomAnchor()).offset(kRowsToButton));
        });
        m_button->setTitle_forState(KVNLocalizer::localizedStringForKey("IDENT_CODE_REQUEST_SMS_BUTTON_TITLE"), UIControlStateNormal);
    } else {
        // The code field is emptied every time the enter layout is shown, and the button starts
        // disabled there.
        m_identCodeTextField->setText(std::nullopt);
        m_contentView->addSubview(m_identCodeTextField);
        Layout::ConstraintMaker::make(m_identCodeTextField, [&](Layout::ConstraintMaker& make) {
            make.height().equalTo(kCodeFieldHeight);
            make.left().right().equalTo(m_button);
            make.bottom().equalTo(m_button->topAnchor()).offset(-kFieldToButton);
            // The field is pinned above the button, and this lower bound on its top is what pushes
            // the low-priority header upwards when room is short.
            make.top().greaterThanOrEqualTo(m_identCodeView->bottomAnchor());
        });
        m_button->setTitle_forState(KVNLocalizer::localizedStringForKey("IDENT_CODE_CONFIRM_BUTTON_TITLE"), UIControlStateNormal);
        m_button->setEnabled_animated(false, false);
    }
    m_identCodeView->updateForIdentCodeLayout(layout);
    // Recomputes the button from the current field and check box states, after the explicit
    // disable above.
    updateButtonAnimated(false);
}

// False when there is no video data.
bool KVNIdentCodeViewController::phoneNumberCheckEnabled() const
{
    auto video = videoData();
    return video && video->isPhoneNumberCheckEnabled();
}

// Checks in order: in the enter layout the code must be filled; then a selected phone row must
// pass the phone rule and a selected email row must be filled. The row checks also run in the
// enter layout, based on the check boxes.
void KVNIdentCodeViewController::updateButtonAnimated(bool animated)
{
    bool enabled = true;
    if (m_identCodeLayout != KVNIdentCodeLayoutRequestCode && !KVNExtensions::isWellFilled(m_identCodeTextField->text()))
        enabled = false;
    else if (m_phoneNumberInputView->checkBoxButton()->isSelected() &&
             !m_phoneHelper->passesPhoneRule_advancedCheck(m_phoneNumberInputView->textField()->text(), phoneNumberCheckEnabled()))
        enabled = false;
    else if (m_emailInputView->checkBoxButton()->isSelected() && !KVNExtensions::isWellFilled(m_emailInputView->textField()->text()))
        enabled = false;
    m_button->setEnabled_animated(enabled, animated);
}

// Any edit in any field re-checks the button, animated.
void KVNIdentCodeViewController::textFieldEditingChanged(const std::shared_ptr<UIControl>&) { updateButtonAnimated(true); }

void KVNIdentCodeViewController::phoneNumberInputViewTapped() { chooseRow(false); }

void KVNIdentCodeViewController::emailInputViewTapped() { chooseRow(true); }

// Selects the chosen row, deselects the other and resigns the other's field so only the chosen one
// is being edited; called from row taps and when a row's field starts editing.
void KVNIdentCodeViewController::chooseRow(bool email)
{
    const auto& chosen = email ? m_emailInputView : m_phoneNumberInputView;
    const auto& other = email ? m_phoneNumberInputView : m_emailInputView;
    chosen->checkBoxButton()->setSelected(true);
    other->checkBoxButton()->setSelected(false);
    other->textField()->resignFirstResponder();
    updateButtonAnimated(true);
}

// In the enter layout the tap sends the code. In the request layout the phone row is tried first
// when selected, then the email row; the chosen value is stored in the video data, and when
// neither passes nothing is requested and the inputs stay enabled.
void KVNIdentCodeViewController::requestButtonTapped(const std::shared_ptr<UIControl>&)
{
    KVN_ASSERT_MAIN_THREAD();
    m_identCodeTextField->resignFirstResponder();
    if (m_identCodeLayout != KVNIdentCodeLayoutRequestCode) {
        sendCode();
        return;
    }
    auto video = videoData();
    if (!video)
        return;

    bool viaEmail = false;
    const auto& phoneField = m_phoneNumberInputView->textField();
    if (m_phoneNumberInputView->checkBoxButton()->isSelected() &&
        m_phoneHelper->validatePhoneRule_forVC_advancedCheck(phoneField, self(), video->isPhoneNumberCheckEnabled())) {
        video->setMobile(KVNExtensions::wellFilledString(phoneField->text()));
    } else if (m_emailInputView->checkBoxButton()->isSelected() && KVNExtensions::isWellFilled(m_emailInputView->textField()->text())) {
        video->setEmail(KVNExtensions::wellFilledString(m_emailInputView->textField()->text()));
        viaEmail = true;
    } else {
        return;
    }
    requestCodeViaEmail(viaEmail);
    // Tells the header which channel was used, after the request went to the delegate.
    m_identCodeView->setEmailSelected(viaEmail);
}

// Inputs stay disabled until the delegate calls one of the requestingCode callbacks.
void KVNIdentCodeViewController::requestCodeViaEmail(bool viaEmail)
{
    setContentEnabled(false);
    if (auto delegate = m_delegate.lock())
        delegate->identCodeViewController_wantsToRequestCodeViaEmail(self(), viaEmail);
}

// An unfilled code is sent as an empty string.
void KVNIdentCodeViewController::sendCode()
{
    setContentEnabled(false);
    if (auto delegate = m_delegate.lock())
        delegate->identCodeViewController_wantsToSendCode(self(),
                                                          KVNExtensions::wellFilledString(m_identCodeTextField->text()).value_or(""));
}

// Sets the button directly rather than through updateButtonAnimated, so enabling here ignores the
// field states until the next re-check.
void KVNIdentCodeViewController::setContentEnabled(bool enabled)
{
    m_button->setEnabled_animated(enabled, true);
    m_identCodeTextField->setEnabled(enabled);
    m_phoneNumberInputView->textField()->setEnabled(enabled);
    m_emailInputView->textField()->setEnabled(enabled);
}

// Content is enabled first so that the layout switch, which disables the button for the empty code
// field, has the last word.
void KVNIdentCodeViewController::requestingCodeWasSuccessfull()
{
    KVN_ASSERT_MAIN_THREAD();
    setContentEnabled(true);
    setIdentCodeLayout(KVNIdentCodeLayoutEnterCode);
}

void KVNIdentCodeViewController::sendingCodeWasSuccessfull()
{
    KVN_ASSERT_MAIN_THREAD();
    setContentEnabled(true);
}

void KVNIdentCodeViewController::requestingCodeFailed()
{
    KVN_ASSERT_MAIN_THREAD();
    setContentEnabled(true);
}

void KVNIdentCodeViewController::sendingCodeFailed()
{
    KVN_ASSERT_MAIN_THREAD();
    setContentEnabled(true);
}

// When the code field holds the keyboard, the flag makes the coming keyboard hide skip its
// animation while the layout switches; the stored status goes back to requesting a code.
void KVNIdentCodeViewController::identCodeViewDidTapRequestAgainButton(const std::shared_ptr<KVNIdentCodeView>&)
{
    KVN_ASSERT_MAIN_THREAD();
    if (m_identCodeTextField->isFirstResponder())
        m_keyboardAnimationDisabled = true;
    if (auto video = videoData())
        video->setIdentificationStatus(KVNIdentificationStatusRequestCode);
    m_identCodeTextField->resignFirstResponder();
    setIdentCodeLayout(KVNIdentCodeLayoutRequestCode);
}

void KVNIdentCodeViewController::hideKeyboard() { resignFirstResponder(); }

// The null checks cover calls made before setUp created the fields; all three fields are resigned
// before the base class.
bool KVNIdentCodeViewController::resignFirstResponder()
{
    if (m_identCodeTextField)
        m_identCodeTextField->resignFirstResponder();
    if (m_phoneNumberInputView)
        m_phoneNumberInputView->textField()->resignFirstResponder();
    if (m_emailInputView)
        m_emailInputView->textField()->resignFirstResponder();
    return KVNKeyboardViewController::resignFirstResponder();
}

// Return only closes the keyboard; it never submits.
bool KVNIdentCodeViewController::textFieldShouldReturn(const std::shared_ptr<UITextField>& textField)
{
    textField->resignFirstResponder();
    return true;
}

// The cancel button is hidden outright while the chat button is only faded through its alpha,
// staying in place.
void KVNIdentCodeViewController::showOwnerButtons(bool shown)
{
    if (auto delegate = m_delegate.lock()) {
        if (auto cancel = delegate->cancelButton())
            cancel->setHidden(!shown);
        if (auto chat = delegate->chatButton())
            chat->setAlpha(shown ? 1.0 : 0);
    }
}

// Focusing a row's field also makes it the chosen row; the code field only hides the owner's
// buttons.
void KVNIdentCodeViewController::textFieldDidBeginEditing(const std::shared_ptr<UITextField>& textField)
{
    showOwnerButtons(false);
    if (textField == m_phoneNumberInputView->textField())
        chooseRow(false);
    else if (textField == m_emailInputView->textField())
        chooseRow(true);
}

// The owner's buttons come back as soon as editing is about to end.
bool KVNIdentCodeViewController::textFieldShouldEndEditing(const std::shared_ptr<UITextField>&)
{
    showOwnerButtons(true);
    return true;
}

void KVNIdentCodeViewController::textFieldDidEndEditing(const std::shared_ptr<UITextField>&)
{
    // An end forced by the panel leaving (the owner replaced it while the user typed) asks no
    // one whether it should end: without this the owner's cancel button would stay hidden,
    // and the user without a way out of the call.
    showOwnerButtons(true);
}

// The content follows the keyboard, and the header shows what fits of it whole.
void KVNIdentCodeViewController::layOutAnimated(double duration, UIViewAnimationOptions options, bool toTheKeys)
{
    // The root view is captured strongly for the animation, the controller only weakly, so the
    // block scrolls and hides header parts only while it is alive.
    auto root = view();
    UIView::animateWithDuration_delay_options_animations_completion(
        duration, 0, options,
        [root, toTheKeys, weak = std::weak_ptr<KVNIdentCodeViewController>(self())] {
            root->layoutIfNeeded();
            if (auto me = weak.lock()) {
                me->updateScrolling(toTheKeys);
                me->hideCutHeaderParts();
            }
        },
        nullptr);
}

// From the view's bottom up to its top: the keyboard, the button riding on it, the rows or the
// code field, the whole header and the content's top, each at its own height.
double KVNIdentCodeViewController::heightNeededOverKeyboard(CGFloat keyboardHeight)
{
    // Each view is measured at the content's current width with required horizontal priority.
    // Example: guide 20, top 10, header 150, phone row 60 plus 10, email 20 plus 60, button 50,
    // gap 10 and keyboard 300 make 690.
    const CGFloat width = m_contentView->bounds().size.width;
    auto fittingHeight = [width](const std::shared_ptr<UIView>& view) {
        return view
            ->systemLayoutSizeFittingSize_withHorizontalFittingPriority_verticalFittingPriority(
                CGSizeMake(width, 0), UILayoutPriorityRequired, UILayoutPriorityFittingSizeLevel)
            .height;
    };
    // The enter layout's inputs are the code field plus its gap to the button.
    double inputs = kCodeFieldHeight + kFieldToButton;
    if (m_identCodeLayout == KVNIdentCodeLayoutRequestCode) {
        inputs = fittingHeight(m_phoneNumberInputView) + kRowsToButton;
        if (m_emailInputView->superview())
            inputs += kRowGap + fittingHeight(m_emailInputView);
    }
    return topLayoutGuide()->length() + kContentTop + fittingHeight(m_identCodeView) + inputs + m_button->intrinsicContentSize().height +
        kButtonOverKeyboard + keyboardHeight;
}

void KVNIdentCodeViewController::keyboardWillShowWithHeight_duration_animationOptions(CGFloat height, double duration,
                                                                                      UIViewAnimationOptions options)
{
    // A keyboard 300 high puts the button's bottom at -310 from the content's bottom.
    m_bottomLayoutConstraint->setOffset(-(height + kButtonOverKeyboard));
    // With 690 needed, the content's minimum becomes 690 - 20 - 10 = 660; in a 667 high view the
    // scroll view is 637, so 23 points scroll.
    const double needed = heightNeededOverKeyboard(height);
    // Where the room is shorter than that, the content grows past it and scrolls.
    m_contentHeightConstraint->setOffset(needed - topLayoutGuide()->length() - kContentTop);
    // The consent UI is told the total height only when the flag is set and such a UI exists.
    if (auto consent = m_useConsentProtocol ? consentProtcolUI() : nullptr)
        consent->keyboardNeedsLowerScreenHeight(needed, duration, options);
    layOutAnimated(duration, options, true);
    m_keyboardIsVisible = true;
}

void KVNIdentCodeViewController::keyboardWillHideWithDuration_animationOptions(double duration, UIViewAnimationOptions options)
{
    // Restores the resting offsets; at 0 the content simply matches the scroll view again.
    m_bottomLayoutConstraint->setOffset(-kButtonBottom);
    m_contentHeightConstraint->setOffset(0);
    if (auto consent = m_useConsentProtocol ? consentProtcolUI() : nullptr)
        consent->keyboardLeftLowerScreen(m_keyboardAnimationDisabled ? 0 : duration, options);
    if (!m_keyboardAnimationDisabled) {
        layOutAnimated(duration, options, false);
    } else {
        // The room comes back at the next layout, without the keyboard.
        for (const auto& part : m_identCodeView->subviews())
            part->setHidden(false);
    }
    // The flag is cleared so only this one hide skips its animation.
    m_keyboardIsVisible = false;
    m_keyboardAnimationDisabled = false;
}

// Saves the three texts and empties the fields; the flag tells applicationDidBecomeActive that
// there is something to restore.
void KVNIdentCodeViewController::applicationWillResignActive()
{
    m_tempIdentCode = m_identCodeTextField->text();
    m_tempPhoneNumber = m_phoneNumberInputView->textField()->text();
    m_tempEmailAddress = m_emailInputView->textField()->text();
    m_identCodeTextField->setText(std::nullopt);
    m_phoneNumberInputView->textField()->setText(std::nullopt);
    m_emailInputView->textField()->setText(std::nullopt);
    m_holdsTextsWhileInactive = true;
}

void KVNIdentCodeViewController::applicationDidBecomeActive()
{
    // Active again without having been inactive since this screen was made (it came while the
    // user was in another app): nothing was saved, and the pre-filled number must stay.
    if (!m_holdsTextsWhileInactive)
        return;
    // The flag is cleared before restoring, and the saved texts are reset afterwards so a later
    // activation finds nothing left over.
    m_holdsTextsWhileInactive = false;
    m_identCodeTextField->setText(m_tempIdentCode);
    m_phoneNumberInputView->textField()->setText(m_tempPhoneNumber);
    m_emailInputView->textField()->setText(m_tempEmailAddress);
    m_tempIdentCode.reset();
    m_tempPhoneNumber.reset();
    m_tempEmailAddress.reset();
}
