/*
 * Shows a button whose look is kept per control state in m_values. Each setter stores one state's
 * value and calls refresh, which copies the current state's title, colour and image onto the owned
 * label and image view, picks the image's shade, and marks display, size and layout as stale.
 * Lookups fall back field by field from the state to selected (for compound selected states) and
 * then to normal. layoutSubviews splits the content rectangle into image and title rectangles that
 * sit side by side as one run placed by the content alignments. drawRect draws the background
 * image with a dark or light wash. initWithFrame must run first, since it makes the subviews that
 * refresh and layout use.
 */
#include "UIKit/UIButton.h"

#include <algorithm>
#include <cmath>

#include "Foundation/MainThreadChecker.h"
#include "UIKit/TextLayout.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace {

constexpr CGFloat kTitleFontSize = 15;

CGRect insetRect(CGRect rect, UIEdgeInsets insets)
{
    return CGRectMake(rect.origin.x + insets.left, rect.origin.y + insets.top, rect.size.width - insets.left - insets.right,
                      rect.size.height - insets.top - insets.bottom);
}

CGFloat roundedUp(CGFloat value) { return std::ceil(value - 1e-9); }

// Where a run of `length` goes along an axis of `available` starting at `origin`.
CGFloat place(CGFloat origin, CGFloat available, CGFloat length, int alignment)
{
    // With origin 10, available 100 and length 30, leading gives 10, trailing 80 and centre 45; a
    // run longer than the room starts before origin when centred or trailing.
    switch (alignment) {
    case 1: // leading
        return origin;
    case 2: // trailing
        return origin + available - length;
    default: // centre (fill is handled by the caller)
        return origin + (available - length) / 2;
    }
}

int horizontalCode(UIControlContentHorizontalAlignment a)
{
    // Centre and fill both map to 0; both callers handle fill before calling place.
    return a == UIControlContentHorizontalAlignmentLeft ? 1 : a == UIControlContentHorizontalAlignmentRight ? 2 : 0;
}

int verticalCode(UIControlContentVerticalAlignment a)
{
    return a == UIControlContentVerticalAlignmentTop ? 1 : a == UIControlContentVerticalAlignmentBottom ? 2 : 0;
}

} // namespace

UIButton::UIButton() = default;
UIButton::~UIButton() = default;

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type)
{
    auto button = std::make_shared<UIButton>();
    button->m_type = type == UIButtonTypeCustom ? UIButtonTypeCustom : type;
    // The button's own initWithFrame builds the label and image view.
    button->initWithFrame(CGRectZero);
    return button;
}

void UIButton::initWithFrame(CGRect frame)
{
    UIControl::initWithFrame(frame);
    // A second call only re-runs the control's setup; the subviews are made once.
    if (m_titleLabel)
        return;
    m_titleLabel = std::make_shared<UILabel>();
    m_titleLabel->initWithFrame(CGRectZero);
    m_titleLabel->setFont(UIFont::systemFontOfSize(kTitleFontSize));
    m_titleLabel->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    // The subviews take no touches, so taps are handled by the button itself.
    m_titleLabel->setUserInteractionEnabled(false);
    m_imageView = std::make_shared<UIImageView>();
    m_imageView->initWithFrame(CGRectZero);
    m_imageView->setUserInteractionEnabled(false);
    // The label is added after the image view, so it lies above it where they overlap.
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    refresh();
}

template <class T>
T UIButton::lookUp(UIControlState state, T StateValues::*field) const
{
    // A field counts as set when its optional has a value or its pointer is non-null; otherwise
    // the search goes on. So a highlighted state with only a colour still shows the normal title.
    if (auto it = m_values.find(state); it != m_values.end() && it->second.*field)
        return it->second.*field;
    // Pressed while selected: the selected look first, then the normal one.
    if ((state & UIControlStateSelected) && state != UIControlStateSelected)
        if (auto it = m_values.find(UIControlStateSelected); it != m_values.end() && it->second.*field)
            return it->second.*field;
    // Normal's field is returned even when empty; with no normal entry either, the result is
    // nullopt or nullptr.
    if (auto it = m_values.find(UIControlStateNormal); it != m_values.end())
        return it->second.*field;
    return T{};
}

void UIButton::setTitle_forState(const std::optional<std::string>& title, UIControlState state)
{
    KVN_ASSERT_MAIN_THREAD();
    // operator[] makes the state's entry on first use; fields left unset in it still fall back in
    // lookUp.
    m_values[state].title = title;
    refresh();
}

std::optional<std::string> UIButton::titleForState(UIControlState state) const { return lookUp(state, &StateValues::title); }

void UIButton::setTitleColor_forState(const std::shared_ptr<UIColor>& color, UIControlState state)
{
    KVN_ASSERT_MAIN_THREAD();
    m_values[state].titleColor = color;
    refresh();
}

std::shared_ptr<UIColor> UIButton::titleColorForState(UIControlState state) const
{
    // Title colours skip lookUp: a state without its own colour goes to defaultTitleColor, which
    // can fade or grey the colour it falls back to.
    if (auto it = m_values.find(state); it != m_values.end() && it->second.titleColor)
        return it->second.titleColor;
    return defaultTitleColor(state);
}

void UIButton::setAttributedTitle_forState(const std::shared_ptr<NSAttributedString>& title, UIControlState state)
{
    KVN_ASSERT_MAIN_THREAD();
    m_values[state].attributedTitle = title;
    refresh();
}

std::shared_ptr<NSAttributedString> UIButton::attributedTitleForState(UIControlState state) const
{
    return lookUp(state, &StateValues::attributedTitle);
}

void UIButton::setImage_forState(const std::shared_ptr<UIImage>& image, UIControlState state)
{
    KVN_ASSERT_MAIN_THREAD();
    m_values[state].image = image;
    refresh();
}

std::shared_ptr<UIImage> UIButton::imageForState(UIControlState state) const { return lookUp(state, &StateValues::image); }

void UIButton::setBackgroundImage_forState(const std::shared_ptr<UIImage>& image, UIControlState state)
{
    KVN_ASSERT_MAIN_THREAD();
    m_values[state].backgroundImage = image;
    refresh();
}

std::shared_ptr<UIImage> UIButton::backgroundImageForState(UIControlState state) const
{
    return lookUp(state, &StateValues::backgroundImage);
}

std::optional<std::string> UIButton::currentTitle() const
{
    // An attributed title (the state's own or one it falls back to) wins, and its plain string is
    // the current title.
    if (auto attributed = currentAttributedTitle())
        return attributed->string();
    return titleForState(state());
}

std::shared_ptr<UIColor> UIButton::currentTitleColor() const { return titleColorForState(state()); }
std::shared_ptr<NSAttributedString> UIButton::currentAttributedTitle() const { return attributedTitleForState(state()); }
std::shared_ptr<UIImage> UIButton::currentImage() const { return imageForState(state()); }
std::shared_ptr<UIImage> UIButton::currentBackgroundImage() const { return backgroundImageForState(state()); }

std::shared_ptr<UIColor> UIButton::defaultTitleColor(UIControlState state) const
{
    // A colour set for the normal state holds in every state that has none.
    if (auto it = m_values.find(UIControlStateNormal); it != m_values.end() && it->second.titleColor) {
        // System buttons fade the normal colour to a fifth of its alpha while pressed (alpha 1
        // gives 0.2); custom buttons keep it as set.
        if (m_type != UIButtonTypeCustom && (state & UIControlStateHighlighted))
            return it->second.titleColor->colorWithAlphaComponent(it->second.titleColor->alpha() * 0.2);
        return it->second.titleColor;
    }
    // With no normal colour: custom buttons are white in every state, and system buttons follow
    // the rules below.
    if (m_type == UIButtonTypeCustom)
        return UIColor::whiteColor();
    // Disabled is checked before highlighted, so a disabled button that is pressed stays grey.
    if (state & UIControlStateDisabled)
        return UIColor::colorWithWhite_alpha(0.55, 1);
    auto tint = tintColor();
    if (state & UIControlStateHighlighted)
        return tint->colorWithAlphaComponent(tint->alpha() * 0.2);
    return tint;
}

void UIButton::setContentEdgeInsets(UIEdgeInsets insets)
{
    m_contentEdgeInsets = insets;
    // Content insets change the natural size; title and image insets only move subviews inside the
    // same size.
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void UIButton::setTitleEdgeInsets(UIEdgeInsets insets)
{
    m_titleEdgeInsets = insets;
    setNeedsLayout();
}

void UIButton::setImageEdgeInsets(UIEdgeInsets insets)
{
    m_imageEdgeInsets = insets;
    setNeedsLayout();
}

void UIButton::setAdjustsImageWhenHighlighted(bool adjusts)
{
    m_adjustsImageWhenHighlighted = adjusts;
    refresh();
}

void UIButton::setAdjustsImageWhenDisabled(bool adjusts)
{
    m_adjustsImageWhenDisabled = adjusts;
    refresh();
}

bool UIButton::showsHighlightShade() const
{
    // A state with its own image shows that image as it is.
    if (!isHighlighted() || !m_adjustsImageWhenHighlighted)
        return false;
    // Highlighted with only a normal image darkens that image; an image stored under the exact
    // current state shows unshaded.
    auto it = m_values.find(state());
    return it == m_values.end() || !it->second.image;
}

void UIButton::refresh()
{
    // The background image drawn follows the state and the values set for it.
    setNeedsDisplay();
    if (!m_titleLabel)
        return;
    // The label's text colour is set only for a plain title.
    if (auto attributed = currentAttributedTitle()) {
        m_titleLabel->setAttributedText(attributed);
    } else {
        m_titleLabel->setText(titleForState(state()));
        m_titleLabel->setTextColor(currentTitleColor());
    }
    m_imageView->setImage(currentImage());
    auto shade = UIImageView::Shade::None;
    // Darkening while pressed takes precedence over lightening while disabled.
    if (showsHighlightShade())
        shade = UIImageView::Shade::Darkened;
    else if (!isEnabled() && m_adjustsImageWhenDisabled) {
        auto it = m_values.find(state());
        if (it == m_values.end() || !it->second.image)
            shade = UIImageView::Shade::Lightened;
    }
    m_imageView->setShade({}, shade);
    // Any changed value may change the title or image size, so the intrinsic size and layout are
    // redone.
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void UIButton::stateDidChange() { refresh(); }

void UIButton::tintColorDidChange() { refresh(); }

CGSize UIButton::titleSize() const
{
    // Unbounded: the natural size of a title is its one line.
    return m_titleLabel->sizeThatFits(CGSizeMake(Text::Unbounded, Text::Unbounded));
}

CGSize UIButton::imageSize() const
{
    auto image = currentImage();
    return image ? image->size() : CGSizeZero;
}

CGRect UIButton::contentRectForBounds(CGRect bounds) const { return insetRect(bounds, m_contentEdgeInsets); }

CGRect UIButton::imageRectForContentRect(CGRect content) const
{
    CGSize image = imageSize();
    // With no image, an empty rectangle at the content's corner leaves the title the full width.
    if (image.width <= 0 || image.height <= 0)
        return CGRectMake(content.origin.x, content.origin.y, 0, 0);
    CGSize title = titleSize();
    // The run placed is the image plus as much title as fits beside it. Content 100, image 20 and
    // title 120 give 20 + min(120, 80) = 100, so the image starts at the content's left edge
    // whatever the alignment.
    CGFloat total = image.width + std::min(title.width, std::max(0.0, content.size.width - image.width));
    CGRect rect;
    rect.size = image;
    // Horizontal fill puts the image at the leading edge; vertical fill stretches it to the
    // content's height.
    if (contentHorizontalAlignment() == UIControlContentHorizontalAlignmentFill)
        rect.origin.x = content.origin.x;
    else
        rect.origin.x = place(content.origin.x, content.size.width, total, horizontalCode(contentHorizontalAlignment()));
    if (contentVerticalAlignment() == UIControlContentVerticalAlignmentFill) {
        rect.origin.y = content.origin.y;
        rect.size.height = content.size.height;
    } else {
        rect.origin.y = place(content.origin.y, content.size.height, image.height, verticalCode(contentVerticalAlignment()));
    }
    // Positive insets move the rectangle inward: a left inset of 4 shifts it right 4 and narrows
    // it by 4.
    return insetRect(rect, m_imageEdgeInsets);
}

CGRect UIButton::titleRectForContentRect(CGRect content) const
{
    CGSize image = imageSize();
    CGSize title = titleSize();
    if (title.width <= 0 || title.height <= 0)
        return CGRectMake(content.origin.x + content.size.width / 2, content.origin.y + content.size.height / 2, 0, 0);
    // The title gives way to the image and is cut when the rest does not hold it.
    CGFloat room = std::max(0.0, content.size.width - image.width);
    // A title allowed several lines wraps within the room instead of being cut to one line.
    if (m_titleLabel->numberOfLines() != 1 && title.width > room && room > 0)
        title = m_titleLabel->sizeThatFits(CGSizeMake(room, Text::Unbounded));
    CGRect rect;
    // The title stays inside the content: its width is capped at the room, and its height at the
    // content's height (0 when the insets leave a negative height).
    rect.size = CGSizeMake(std::min(title.width, room), std::min(title.height, std::max(0.0, content.size.height)));
    if (contentHorizontalAlignment() == UIControlContentHorizontalAlignmentFill) {
        // Fill gives the title all the room to the right of the image.
        rect.origin.x = content.origin.x + image.width;
        rect.size.width = room;
    } else {
        CGFloat start =
            place(content.origin.x, content.size.width, image.width + rect.size.width, horizontalCode(contentHorizontalAlignment()));
        rect.origin.x = start + image.width;
    }
    if (contentVerticalAlignment() == UIControlContentVerticalAlignmentFill) {
        rect.origin.y = content.origin.y;
        rect.size.height = content.size.height;
    } else {
        rect.origin.y = place(content.origin.y, content.size.height, rect.size.height, verticalCode(contentVerticalAlignment()));
    }
    return insetRect(rect, m_titleEdgeInsets);
}

// The proposed size is ignored: the answer is always the natural one.
CGSize UIButton::sizeThatFits(CGSize) const
{
    CGSize image = imageSize();
    CGSize title = titleSize();
    // Widths add, heights take the larger, insets go around, then round up. Insets of 5 each, a
    // 20×20 image and a 40.3×18 title give 71×30.
    return CGSizeMake(roundedUp(m_contentEdgeInsets.left + image.width + title.width + m_contentEdgeInsets.right),
                      roundedUp(m_contentEdgeInsets.top + std::max(image.height, title.height) + m_contentEdgeInsets.bottom));
}

void UIButton::sizeToFit()
{
    CGRect frame = this->frame();
    // Only the size changes; the origin stays.
    frame.size = sizeThatFits(bounds().size);
    setFrame(frame);
}

CGSize UIButton::intrinsicContentSize() const { return sizeThatFits(CGSizeZero); }

void UIButton::layoutSubviews()
{
    // The control's own layout runs first, then the two frames are set from the current bounds.
    UIControl::layoutSubviews();
    CGRect content = contentRectForBounds(bounds());
    m_imageView->setFrame(imageRectForContentRect(content));
    m_titleLabel->setFrame(titleRectForContentRect(content));
}

void UIButton::drawRect(CGRect)
{
    auto background = currentBackgroundImage();
    // With no background image nothing is drawn; the title and image still show as subviews.
    if (!background)
        return;
    background->drawInRect(bounds());
    auto own = m_values.find(state());
    // Only a background stored under the exact current state counts as its own and skips the wash.
    bool ownImage = own != m_values.end() && own->second.backgroundImage;
    // Pressed takes black at alpha 0.3 and disabled white at alpha 0.5; highlight is checked
    // first, so a pressed disabled button darkens.
    if (isHighlighted() && m_adjustsImageWhenHighlighted && !ownImage)
        background->fillMaskInRect_withColor(bounds(), UIColor::colorWithWhite_alpha(0, 0.3)->CGColor());
    else if (!isEnabled() && m_adjustsImageWhenDisabled && !ownImage)
        background->fillMaskInRect_withColor(bounds(), UIColor::colorWithWhite_alpha(1, 0.5)->CGColor());
}

std::optional<std::string> UIButton::accessibilityLabel() const
{
    // A label set on the control wins; otherwise the current title, plain or taken from the
    // attributed one, is read.
    if (auto own = UIControl::accessibilityLabel())
        return own;
    return currentTitle();
}

UIAccessibilityTraits UIButton::defaultAccessibilityTraits() const
{
    UIAccessibilityTraits traits = UIAccessibilityTraitButton;
    if (!isEnabled())
        traits |= UIAccessibilityTraitNotEnabled;
    if (isSelected())
        traits |= UIAccessibilityTraitSelected;
    return traits;
}
