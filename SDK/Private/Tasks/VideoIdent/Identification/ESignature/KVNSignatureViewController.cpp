/*
 * Builds the handwritten-signature panel. setUp creates the title, the redraw button, the drawing
 * pad inside its container, the description, and the send and decline buttons. viewDidLoad stacks
 * these top to bottom on a rounded card. The send button starts disabled: the pad's first stroke
 * enables it through canvasDidStartDrawing, and the redraw button, which clears the pad, disables
 * it again. The send and decline actions are left to the owning controller.
 */
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNSignatureViewController.h"

#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSParagraphStyle.h"
#include "Private/Extensions/UIFont+KVNExtensions.h"
#include "Private/Helper/KVNImageProvider.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNCanvas.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNCanvasContainer.h"
#include "Private/UIElements/KVNImageTextButton.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "Private/UIElements/KVNRoundedView.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UIScreen.h"

namespace {
// Below this height the title is left-aligned, as on the smallest phones.
constexpr CGFloat kSmallScreenHeight = 568;
// The pad is at least this high; on the smallest phones the panel, between the agent's video
// and the bottom, has no room for the full height beside its texts and buttons.
constexpr CGFloat kCanvasMinimumHeight = 131;
// The smaller pad floor for screens under 568 points high.
constexpr CGFloat kSmallScreenCanvasMinimumHeight = 90;
// The send button's distance below the description; on the smallest phones the pad, which the
// panel's room under the agent's video barely holds, takes part of it.
constexpr CGFloat kSendButtonGap = 29;
// The smaller gap above the send button on those screens.
constexpr CGFloat kSmallScreenSendButtonGap = 15;

// Reads the screen on each call; a screen exactly 568 points high is not small.
bool isSmallScreen() { return UIScreen::mainScreen()->bounds().size.height < kSmallScreenHeight; }
} // namespace

// setUp runs straight after the base init, so every subview exists before the view loads.
void KVNSignatureViewController::init()
{
    UIViewController::init();
    setUp();
}

// Creates and configures the subviews but does not add them; viewDidLoad does that.
void KVNSignatureViewController::setUp()
{
    KVN_ASSERT_MAIN_THREAD();
    m_titleLabel = std::make_shared<KVNLabel>();
    m_titleLabel->initWithFrame(CGRectZero);
    m_titleLabel->setText(KVNLocalizer::localizedStringForKey("SIGNATURE_TITLE"));
    m_titleLabel->setFont(KVNExtensions::regularFontOfSize(19));
    m_titleLabel->setTextAlignment(isSmallScreen() ? NSTextAlignmentLeft : NSTextAlignmentCenter);

    auto weak = std::weak_ptr<KVNSignatureViewController>(std::static_pointer_cast<KVNSignatureViewController>(shared_from_this()));
    m_signAgainButton = UIButton::buttonWithType<KVNImageTextButton>(UIButtonTypeSystem);
    m_signAgainButton->setImage_forState(KVNImageProvider::imageNamed("kvn-icon-sign-again"), UIControlStateNormal);
    m_signAgainButton->setTitle_forState(KVNLocalizer::localizedStringForKey("SIGNATURE_REDRAW_BUTTON_TITLE"), UIControlStateNormal);
    m_signAgainButton->addTarget_action_forControlEvents(
        shared_from_this(),
        [weak](const std::shared_ptr<UIControl>& sender) {
            if (auto self = weak.lock())
                self->signAgainButtonTapped(sender);
        },
        UIControlEventTouchUpInside);

    m_canvasContainer = std::make_shared<KVNCanvasContainer>();
    m_canvasContainer->initWithFrame(CGRectZero);
    m_canvas = std::make_shared<KVNCanvas>();
    m_canvas->initWithFrame(CGRectZero);
    // Makes this controller the pad's delegate, so the first stroke reaches canvasDidStartDrawing.
    m_canvas->setDelegate(std::static_pointer_cast<KVNSignatureViewController>(shared_from_this()));
    m_canvasContainer->addSubview(m_canvas);

    m_canvasDescriptionLabel = std::make_shared<KVNLabel>();
    m_canvasDescriptionLabel->initWithFrame(CGRectZero);
    m_canvasDescriptionLabel->setText(KVNLocalizer::localizedStringForKey("SIGNATURE_DRAWING_DESCRIPTION"));
    m_canvasDescriptionLabel->setFont(KVNExtensions::regularFontOfSize(11));
    m_canvasDescriptionLabel->setNumberOfLines(0);
    // Its lines before the pad's height: squeezed, the text would vanish.
    m_canvasDescriptionLabel->setContentCompressionResistancePriority_forAxis(UILayoutPriorityRequired, UILayoutConstraintAxis::Vertical);

    // Disabled until a stroke is drawn.
    m_signContractButton = std::make_shared<KVNRoundedButton>();
    m_signContractButton->initWithFrame(CGRectZero);
    m_signContractButton->setTitle_forState(KVNLocalizer::localizedStringForKey("SIGNATURE_SEND_BUTTON_TITLE"), UIControlStateNormal);
    m_signContractButton->setEnabled_animated(false, false);

    // No action is set here; the owner adds the decline action.
    m_declineContractButton = UIButton::buttonWithType<KVNImageTextButton>(UIButtonTypeSystem);
    m_declineContractButton->setImage_forState(KVNImageProvider::imageNamed("kvn-icon-cancel"), UIControlStateNormal);
    m_declineContractButton->setTitle_forState(KVNLocalizer::localizedStringForKey("SIGNATURE_DECLINE_BUTTON_TITLE"), UIControlStateNormal);
}

// The rounded card is the root. Its screen-sized frame lasts only until the owner's constraints
// place it.
void KVNSignatureViewController::loadView()
{
    auto card = std::make_shared<KVNRoundedView>();
    card->initWithFrame(UIScreen::mainScreen()->bounds());
    setView(card);
}

void KVNSignatureViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    auto root = view();
    for (const std::shared_ptr<UIView>& subview : std::initializer_list<std::shared_ptr<UIView>>{
             m_titleLabel, m_signAgainButton, m_canvasContainer, m_canvasDescriptionLabel, m_signContractButton, m_declineContractButton})
        root->addSubview(subview);

    // A left inset of 10 together with centring gives equal insets, so the title is the root's
    // width less 20. A 355-point root gives a 335-point title.
    Layout::ConstraintMaker::make(m_titleLabel, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(root).offset(10);
        make.top().equalTo(root).offset(15);
        make.centerX().equalTo(root);
    });
    Layout::ConstraintMaker::make(m_signAgainButton, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(m_titleLabel);
        make.top().equalTo(m_titleLabel->bottomAnchor()).offset(2);
    });
    // The container tucks 10 points under the redraw button's tall touch area.
    Layout::ConstraintMaker::make(m_canvasContainer, [&](Layout::ConstraintMaker& make) {
        make.left().right().equalTo(root);
        make.top().equalTo(m_signAgainButton->bottomAnchor()).offset(-10);
        // The pad has only a minimum height in this stack, so it stretches or shrinks to whatever
        // room the owner's top and bottom leave.
        make.height().greaterThanOrEqualTo(isSmallScreen() ? kSmallScreenCanvasMinimumHeight : kCanvasMinimumHeight);
    });
    Layout::ConstraintMaker::make(m_canvas, [&](Layout::ConstraintMaker& make) { make.edges().equalTo(m_canvasContainer); });
    Layout::ConstraintMaker::make(m_canvasDescriptionLabel, [&](Layout::ConstraintMaker& make) {
        make.left().right().equalTo(m_titleLabel);
        make.top().equalTo(m_canvas->bottomAnchor()).offset(8);
    });
    Layout::ConstraintMaker::make(m_signContractButton, [&](Layout::ConstraintMaker& make) {
        make.left().right().equalTo(m_titleLabel);
        make.top().equalTo(m_canvasDescriptionLabel->bottomAnchor()).offset(isSmallScreen() ? kSmallScreenSendButtonGap : kSendButtonGap);
        // A fixed 44 points high.
        make.height().equalTo(44);
    });
    Layout::ConstraintMaker::make(m_declineContractButton, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(m_titleLabel);
        make.top().equalTo(m_signContractButton->bottomAnchor());
        // The decline button's bottom is tied to the root's, closing the chain from the title at
        // the top down to here.
        make.bottom().equalTo(root).offset(5);
    });
}

// After clearing, send stays off until the next stroke starts.
void KVNSignatureViewController::signAgainButtonTapped(const std::shared_ptr<UIControl>&)
{
    KVN_ASSERT_MAIN_THREAD();
    m_canvas->reset();
    m_signContractButton->setEnabled_animated(false, true);
}

void KVNSignatureViewController::canvasDidStartDrawing(const std::shared_ptr<KVNCanvas>&)
{
    KVN_ASSERT_MAIN_THREAD();
    // Called on each start of drawing, so send is enabled again after every redraw.
    m_signContractButton->setEnabled_animated(true, true);
}
