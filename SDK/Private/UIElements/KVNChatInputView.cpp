/*
 * Builds the input bar for the chat: setup makes the text field and the send button, wires the
 * field's edits to editingChanged and pins both with constraints. The button starts disabled. Each
 * edit of the field runs editingChanged through a weak reference to the view, and that call sets
 * whether the button is enabled. setup calls shared_from_this, so the view must already be owned
 * by a shared_ptr when initWithFrame runs.
 */
#include "Private/UIElements/KVNChatInputView.h"

#include "Private/Extensions/NSString+KVNExtensions.h"
#include "Private/Extensions/UIColor+KVNExtensions.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/UIElements/KVNChatTextField.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "public/KavoniAppearance.h"

void KVNChatInputView::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    setup();
}

void KVNChatInputView::setup()
{
    setBackgroundColor(KVNExtensions::colorWithRGBHex(0xC9C9CE));

    m_textField = std::make_shared<KVNChatTextField>();
    m_textField->init();
    m_textField->setReturnKeyType(UIReturnKeySend);
    // UIKit keeps the keyboard's send key disabled while the field is empty, so an empty send is
    // blocked there as well as at the button.
    m_textField->setEnablesReturnKeyAutomatically(true);
    // The action is held by the field, and the field is held by this view; capturing the view
    // weakly keeps that from forming a cycle that would keep both alive.
    auto weak = std::weak_ptr<KVNChatInputView>(std::static_pointer_cast<KVNChatInputView>(shared_from_this()));
    m_textField->addTarget_action_forControlEvents(
        shared_from_this(),
        [weak](const std::shared_ptr<UIControl>& sender) {
            if (auto self = weak.lock())
                self->editingChanged(std::dynamic_pointer_cast<KVNChatTextField>(sender));
        },
        UIControlEventEditingChanged);
    addSubview(m_textField);

    m_sendButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_sendButton->setTitle_forState(KVNLocalizer::localizedStringForKey("CHAT_INPUT_SEND_BUTTON_TITLE"), UIControlStateNormal);
    m_sendButton->setTintColor(KavoniAppearance::sharedAppearance()->primaryBrandColor());
    // The field starts empty, so the button starts off; only editingChanged turns it on.
    m_sendButton->setEnabled(false);
    addSubview(m_sendButton);

    auto self = std::static_pointer_cast<UIView>(shared_from_this());
    // The field's fixed height of 30 with 5 above and below sets the bar's own height to 40. The
    // field has no right constraint, so its width is whatever the button leaves it.
    Layout::ConstraintMaker::make(m_textField, [&](Layout::ConstraintMaker& make) {
        make.top().equalTo(self).offset(5);
        make.left().equalTo(self).offset(5);
        make.bottom().equalTo(self).offset(-5);
        make.height().equalTo(30);
    });
    Layout::ConstraintMaker::make(m_sendButton, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(m_textField->rightAnchor()).offset(10);
        make.centerY().equalTo(m_textField);
        make.right().equalTo(self).offset(-10);
        // The field takes all the room it is given: without a floor, a title that comes out
        // empty (no string table) left the button no size at all, and nothing could be sent.
        make.width().greaterThanOrEqualTo(44);
        // The button is never shorter than the field, so its tap area spans the whole row.
        make.height().greaterThanOrEqualTo(m_textField);
    });
}

void KVNChatInputView::editingChanged(const std::shared_ptr<KVNChatTextField>& textField)
{
    // A null field or a text that is not well filled both leave the button disabled.
    m_sendButton->setEnabled(textField && KVNExtensions::isWellFilled(textField->text()));
}
