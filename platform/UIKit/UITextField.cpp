/*
 * Runs a one-line text field on top of an edit buffer. The buffer's hooks (should begin or end,
 * did begin or end, should replace, did replace) are answered by the weakly held delegate and
 * turned into control events and notifications. Typed input is either treated as return or
 * flattened to one line. drawRect lays out the placeholder or the displayed text in the matching
 * rectangle, and while editing slides overflowing text left to keep the caret visible.
 */
#include "UIKit/UITextField.h"

#include <algorithm>

#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/EditBuffer.h"
#include "UIKit/TextLayout.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UITouch.h"

namespace {

constexpr CGFloat kDefaultFontSize = 17;

// The platform's placeholder grey.
std::shared_ptr<UIColor> placeholderColor()
{
    // Made once on first use and shared by every field.
    static const auto color = UIColor::colorWithWhite_alpha(0.7, 1);
    return color;
}

} // namespace

UITextField::UITextField() : m_font(UIFont::systemFontOfSize(kDefaultFontSize)), m_textColor(UIColor::blackColor()) {}

UITextField::~UITextField() = default;

void UITextField::setText(const std::optional<std::string>& text)
{
    KVN_ASSERT_MAIN_THREAD();
    setBufferText(text.value_or(std::string()), "text field");
}

void UITextField::setPlaceholder(const std::optional<std::string>& placeholder)
{
    m_placeholder = placeholder;
    // The plain form is mirrored as an attributed string, so drawRect only ever reads the
    // attributed one.
    m_attributedPlaceholder = placeholder ? std::make_shared<NSAttributedString>(*placeholder) : nullptr;
}

void UITextField::setAttributedPlaceholder(const std::shared_ptr<NSAttributedString>& placeholder)
{
    m_attributedPlaceholder = placeholder;
    m_placeholder = placeholder ? std::optional<std::string>(placeholder->string()) : std::nullopt;
}

void UITextField::setFont(std::shared_ptr<UIFont> font) { m_font = font ? std::move(font) : UIFont::systemFontOfSize(kDefaultFontSize); }

void UITextField::setTextColor(std::shared_ptr<UIColor> color) { m_textColor = color ? std::move(color) : UIColor::blackColor(); }

bool UITextField::canBecomeFirstResponder() const { return isEnabled(); }

// Works only while the field is owned by a shared_ptr, as shared_from_this requires.
std::shared_ptr<UITextField> UITextField::self() { return std::static_pointer_cast<UITextField>(shared_from_this()); }

bool UITextField::editingShouldBegin()
{
    auto delegate = m_delegate.lock();
    // With no delegate, or one that has already been destroyed, editing is allowed.
    return !delegate || delegate->textFieldShouldBeginEditing(self());
}

void UITextField::editingDidBegin()
{
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    if (auto delegate = m_delegate.lock())
        delegate->textFieldDidBeginEditing(self());
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(UITextFieldTextDidBeginEditingNotification, this);
}

bool UITextField::editingShouldEnd()
{
    auto delegate = m_delegate.lock();
    return !delegate || delegate->textFieldShouldEndEditing(self());
}

void UITextField::editingDidEnd()
{
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    if (auto delegate = m_delegate.lock())
        delegate->textFieldDidEndEditing(self());
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(UITextFieldTextDidEndEditingNotification, this);
}

bool UITextField::editShouldReplace(NSRange range, const std::string& replacement)
{
    auto delegate = m_delegate.lock();
    return !delegate || delegate->textField_shouldChangeCharactersInRange_replacementString(self(), range, replacement);
}

void UITextField::editDidReplace(NSRange, const std::string&)
{
    sendActionsForControlEvents(UIControlEventEditingChanged);
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(UITextFieldTextDidChangeNotification, this);
}

void UITextField::typed(const std::string& text)
{
    // Only a lone line break counts as the return key; one inside longer text becomes a space
    // below.
    if (text == "\n" || text == "\r") {
        returnKey();
        return;
    }
    // A one-line field takes a pasted line break as a space, as the platform does.
    std::string line = text;
    for (auto& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    replace(selectedRange(), line);
}

void UITextField::returnKey()
{
    auto field = self();
    if (auto delegate = m_delegate.lock(); delegate && !delegate->textFieldShouldReturn(field))
        return;
    // Checked before the actions are sent, so resigning depends on the targets registered when
    // return was pressed.
    bool resigns = allControlEvents() & UIControlEventEditingDidEndOnExit;
    sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
    if (resigns)
        resignFirstResponder();
}

void UITextField::touchesEnded_withEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event)
{
    // Both inside and enabled are read before the base class handles the touch, whose actions
    // could change either.
    auto self = shared_from_this();
    bool inside = !touches.empty() && CGRectContainsPoint(bounds(), (*touches.begin())->locationInView(self));
    bool enabled = isEnabled();
    UIControl::touchesEnded_withEvent(touches, event);
    if (inside && enabled)
        becomeFirstResponder();
}

std::string UITextField::displayedText() const
{
    if (!isSecureTextEntry())
        return bufferText();
    std::string bullets;
    // One bullet per character rather than per byte, so a two-byte character still gives a single
    // bullet.
    for (size_t i = Text::EditBuffer::characterCount(bufferText()); i > 0; --i)
        bullets += "\u2022";
    return bullets;
}

void UITextField::drawRect(CGRect rect)
{
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    bool empty = bufferText().empty();
    // Nothing is drawn when the text is empty and there is no placeholder.
    if (empty && !m_attributedPlaceholder)
        return;
    CGRect box = empty ? placeholderRectForBounds(bounds()) : (isEditing() ? editingRectForBounds(bounds()) : textRectForBounds(bounds()));
    // A subclass may inset the rectangle down to nothing; a zero or negative size skips drawing.
    if (!(box.size.width > 0 && box.size.height > 0))
        return;
    Text::LayoutOptions options;
    options.width = box.size.width;
    options.wrapping = Text::Wrapping::None;
    // Only the placeholder is cut with an ellipsis; the text is clipped or slid instead.
    options.truncation = empty ? Text::Truncation::Tail : Text::Truncation::None;
    options.defaultFont = m_font;
    options.defaultColor = empty ? placeholderColor() : m_textColor;
    options.alignment = m_textAlignment;
    // One line: a line break in the text does not start another.
    options.maximumNumberOfLines = 1;
    const NSAttributedString shown = empty ? *m_attributedPlaceholder : NSAttributedString(displayedText());
    // Outside editing, or when the text fits its box, the plain centred layout below draws it.
    if (!empty && isEditing() && drawScrolledToCaret(context, shown, options, box))
        return;
    Text::TextLayout(shown, options).drawCentredVerticallyInRect(context, box);
}

bool UITextField::drawScrolledToCaret(const CGContextRef& context, const NSAttributedString& shown, Text::LayoutOptions options, CGRect box) const
{
    // A text wider than its box slides left while it is edited, so that the caret, and what
    // was just typed before it, stays in sight; cut at the box's right edge, a long message
    // hid everything typed after its first words.
    options.width = Text::Unbounded;
    const Text::TextLayout whole(shown, options);
    // Laid out at unbounded width to measure the whole line; overflow is how far that line passes
    // the box.
    const CGFloat overflow = whole.usedRect().size.width - box.size.width;
    if (!(overflow > 0))
        return false;
    const std::string& text = bufferText();
    const NSRange selection = selectedRange();
    // The caret is the end of the selection, held within the text's length.
    const size_t caret = std::min(text.size(), static_cast<size_t>(selection.location + selection.length));
    const size_t before = Text::EditBuffer::characterCount(text.substr(0, caret));
    std::string prefix;
    if (isSecureTextEntry())
        for (size_t i = 0; i < before; ++i)
            prefix += "\u2022";
    else
        prefix = text.substr(0, caret);
    // The width of the text before the caret gives the caret's x. For a secure entry it is
    // measured as bullets, so it matches what is drawn.
    const CGFloat caretX = prefix.empty() ? 0 : Text::TextLayout(NSAttributedString(prefix), options).usedRect().size.width;
    // Example: box 100 wide, text 250 wide (overflow 150). A caret at 180 gives a shift of 80,
    // putting the caret at the right edge. A caret at 60 gives 0, and one at the end gives the
    // full 150.
    const CGFloat shift = std::clamp<CGFloat>(caretX - box.size.width, 0, overflow);
    CGContextSaveGState(context);
    // The clip keeps the slid text inside the box, and restoring the state stops the clip from
    // affecting later drawing.
    CGContextClipToRect(context, box);
    whole.drawCentredVerticallyInRect(context, CGRectMake(box.origin.x - shift, box.origin.y, box.size.width, box.size.height));
    CGContextRestoreGState(context);
    return true;
}
