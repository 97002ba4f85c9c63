/*
 * Lays out and draws a label's text through Text::TextLayout. The text is held as one attributed
 * string, and m_plain records whether it came through setText. For plain text, shownText rebuilds
 * the string on each call with the label's current font, colour, alignment and line break mode.
 * layoutOptions turns the label's settings into layout options. Measuring (sizeThatFits,
 * intrinsicContentSize) never shrinks the font; textRectForBounds and drawing may. Setters mark
 * display, and those that can change the size also invalidate the intrinsic size.
 */
#include "UIKit/UILabel.h"

#include <any>
#include <cmath>

#include "UIKit/TextLayout.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"

namespace {

// Point size of the default system font, which setFont restores when given null.
constexpr CGFloat kDefaultFontSize = 17;

bool hasParagraphStyle(const NSAttributedString& text)
{
    // Only the first run is checked, so a paragraph style set on a later run does not count.
    return !text.runs().empty() && text.runs().front().attributes.count(NSParagraphStyleAttributeName);
}

// The attribute's value when it is set and of the expected type.
template<typename T>
const T* attributeOf(const NSDictionary& attributes, const std::string& name)
{
    auto it = attributes.find(name);
    if (it == attributes.end())
        return nullptr;
    // A pointer any_cast returns null on a type mismatch instead of throwing. The second check
    // also drops an attribute that is set but holds a null shared pointer.
    auto value = std::any_cast<T>(&it->second);
    return value && *value ? value : nullptr;
}

// Rounds up, forgiving the last bits of floating-point noise (19.000000001 is 19).
CGFloat roundedUp(CGFloat value) { return std::ceil(value - 1e-9); }

} // namespace

// A fresh label draws in the 17-point system font and black.
UILabel::UILabel() : m_font(UIFont::systemFontOfSize(kDefaultFontSize)), m_textColor(UIColor::blackColor())
{
    // Text lets touches through to what lies under it, as on the platform.
    setUserInteractionEnabled(false);
}

UILabel::~UILabel() = default;

std::optional<std::string> UILabel::text() const
{
    if (!m_attributedText)
        return std::nullopt;
    return m_attributedText->string();
}

void UILabel::setText(const std::optional<std::string>& text)
{
    m_plain = true;
    // nullopt clears the text, so text() returns nullopt afterwards; an empty string keeps an
    // empty attributed string instead.
    m_attributedText = text ? std::make_shared<NSAttributedString>(*text) : nullptr;
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

std::shared_ptr<NSAttributedString> UILabel::attributedText() const
{
    if (!m_attributedText)
        return nullptr;
    // Attributed text that was given is returned as the same shared object. Plain text gets a new
    // string on each call, built with the label's current attributes.
    if (!m_plain)
        return m_attributedText;
    return std::make_shared<NSAttributedString>(shownText());
}

void UILabel::setAttributedText(const std::shared_ptr<NSAttributedString>& text)
{
    m_plain = false;
    m_attributedText = text;
    // The label's style follows what the text says at its start, so a later setText (or a
    // size asked of the label's font) shows the text as it was given.
    if (text && text->length() > 0) {
        auto attributes = text->attributesAtIndex_effectiveRange(0);
        if (auto font = attributeOf<std::shared_ptr<UIFont>>(attributes, NSFontAttributeName))
            m_font = *font;
        if (auto color = attributeOf<std::shared_ptr<UIColor>>(attributes, NSForegroundColorAttributeName))
            m_textColor = *color;
        if (auto style = attributeOf<std::shared_ptr<NSParagraphStyle>>(attributes, NSParagraphStyleAttributeName))
            m_textAlignment = (*style)->alignment();
    }
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

void UILabel::setFont(std::shared_ptr<UIFont> font)
{
    m_font = font ? std::move(font) : UIFont::systemFontOfSize(kDefaultFontSize);
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

void UILabel::setTextColor(std::shared_ptr<UIColor> color)
{
    m_textColor = color ? std::move(color) : UIColor::blackColor();
    setNeedsDisplay();
}

void UILabel::setTextAlignment(NSTextAlignment alignment)
{
    m_textAlignment = alignment;
    setNeedsDisplay();
}

void UILabel::setMinimumScaleFactor(CGFloat factor)
{
    // NaN and infinities become 0, which turns shrinking off. Other values are clamped, so 1.5
    // becomes 1 and -0.2 becomes 0.
    m_minimumScaleFactor = std::isfinite(factor) ? std::clamp(factor, 0.0, 1.0) : 0;
    setNeedsDisplay();
}

NSAttributedString UILabel::shownText() const
{
    if (!m_attributedText)
        return NSAttributedString();
    if (!m_plain)
        return *m_attributedText;
    // The style is built from the label's current alignment and line break mode, so changes to
    // them show up the next time the text is laid out.
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setAlignment(m_textAlignment);
    style->setLineBreakMode(m_lineBreakMode);
    return NSAttributedString(m_attributedText->string(), {{NSFontAttributeName, m_font},
                                                           {NSForegroundColorAttributeName, m_textColor},
                                                           {NSParagraphStyleAttributeName, std::shared_ptr<NSParagraphStyle>(style)}});
}

Text::LayoutOptions UILabel::layoutOptions(CGSize box, bool shrink) const
{
    Text::LayoutOptions options;
    options.width = box.width;
    options.height = box.height;
    options.maximumNumberOfLines = m_numberOfLines;
    options.defaultFont = m_font;
    options.defaultColor = m_textColor;
    // The label's alignment applies to plain text, and to attributed text whose first run sets no
    // paragraph style; otherwise the text's own style decides.
    if (m_plain || (m_attributedText && !hasParagraphStyle(*m_attributedText)))
        options.alignment = m_textAlignment;
    if (m_lineBreakMode == NSLineBreakByCharWrapping)
        options.wrapping = Text::Wrapping::Character;
    // A one-line label that clips cuts at the edge; more lines wrap at words.
    if (m_lineBreakMode == NSLineBreakByClipping && m_numberOfLines == 1)
        options.wrapping = Text::Wrapping::None;
    // The truncation comes from the line break mode for every mode, including the clipping and
    // wrapping modes handled above.
    options.truncation = Text::truncationFor(m_lineBreakMode);
    // Shrinking needs the caller's request and both label settings. Measuring passes false, so the
    // sizes it reports are at full font size.
    if (shrink && m_adjustsFontSizeToFitWidth && m_minimumScaleFactor > 0)
        options.minimumScaleFactor = m_minimumScaleFactor;
    return options;
}

CGSize UILabel::sizeThatFits(CGSize size) const
{
    if (!m_attributedText || m_attributedText->string().empty())
        return CGSizeZero;
    // A one-line label measures at unbounded width, so its size is the whole line; a multi-line
    // label wraps at size.width. The height is always unbounded, so only numberOfLines limits the
    // lines counted.
    CGSize box = CGSizeMake(m_numberOfLines == 1 ? Text::Unbounded : size.width, Text::Unbounded);
    Text::TextLayout layout(shownText(), layoutOptions(box, false));
    CGRect used = layout.usedRect();
    // Example: a used rect of 57.3×20.0000000004 reports as 58×20.
    return CGSizeMake(roundedUp(used.size.width), roundedUp(used.size.height));
}

void UILabel::sizeToFit()
{
    CGRect frame = this->frame();
    // The current bounds' size is offered as the wrap width, and the frame's origin is kept.
    frame.size = sizeThatFits(bounds().size);
    setFrame(frame);
}

void UILabel::setBounds(CGRect bounds)
{
    // The old width has to be read before UIView::setBounds replaces it.
    const bool widthChanged = bounds.size.width != this->bounds().size.width;
    UIView::setBounds(bounds);
    // Only a multi-line label with no positive preferred width wraps at its bounds' width, so only
    // its intrinsic size changes with the width.
    if (widthChanged && m_numberOfLines != 1 && !(m_preferredMaxLayoutWidth > 0))
        invalidateIntrinsicContentSize();
}

CGSize UILabel::intrinsicContentSize() const
{
    // A positive preferred width takes precedence; otherwise the current bounds' width is used,
    // which is why setBounds invalidates when the width changes.
    CGFloat width = m_preferredMaxLayoutWidth > 0 ? m_preferredMaxLayoutWidth : bounds().size.width;
    return sizeThatFits(CGSizeMake(width, Text::Unbounded));
}

CGRect UILabel::textRectForBounds_limitedToNumberOfLines(CGRect bounds, long numberOfLines) const
{
    if (!m_attributedText || m_attributedText->string().empty())
        return CGRectMake(bounds.origin.x, bounds.origin.y, 0, 0);
    auto options = layoutOptions(bounds.size, true);
    // The caller's line limit replaces the label's own numberOfLines.
    options.maximumNumberOfLines = numberOfLines;
    Text::TextLayout layout(shownText(), options);
    CGRect used = layout.usedRect();
    // The rect is clamped to the bounds, and negative bounds sizes count as 0. Example: text using
    // 130.2×41 in 100×30 bounds gives 100×30.
    return CGRectMake(bounds.origin.x, bounds.origin.y, std::min(roundedUp(used.size.width), std::max(0.0, bounds.size.width)),
                      std::min(roundedUp(used.size.height), std::max(0.0, bounds.size.height)));
}

void UILabel::drawTextInRect(CGRect rect)
{
    auto context = UIGraphicsGetCurrentContext();
    // !(w > 0 && h > 0) also rejects NaN sizes, not only zero and negative ones.
    if (!context || !m_attributedText || m_attributedText->string().empty() || !(rect.size.width > 0 && rect.size.height > 0))
        return;
    Text::TextLayout(shownText(), layoutOptions(rect.size, true)).drawCentredVerticallyInRect(context, rect);
}

void UILabel::drawRect(CGRect rect)
{
    // The dirty rect is ignored: the whole bounds is redrawn every time.
    drawTextInRect(bounds());
}

std::optional<std::string> UILabel::accessibilityLabel() const
{
    // A label set explicitly takes precedence over the text.
    if (auto own = UIView::accessibilityLabel())
        return own;
    return text();
}
