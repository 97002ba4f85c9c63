/*
 * Builds the cell's view tree on init: a content view inset by the cell margins, a hidden
 * separator line and a white background. The labels and the image view are made lazily inside the
 * content view on first access, with fonts and colours that depend on the style. layoutSubviews
 * gives the content view the width the accessory leaves, places the accessory at the right margin,
 * lays out the labels by style and puts the separator as a one-pixel line along the bottom edge.
 * Selection and highlight share updateSelectionLook, which shows the selected background while
 * either is on. The table drives the separator and the readable insets through badge-gated
 * setters.
 */
#include "UIKit/UITableViewCell.h"

#include <cmath>

#include "Foundation/MainThreadChecker.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableViewContentView.h"

namespace {

// The horizontal gap used before an image, between the image and the text, after the text and to
// the right of the accessory; a custom accessory view's width counts it on both sides.
constexpr CGFloat kMargin = 15;

// The accessory of a type, drawn as the platform draws it: a grey chevron, a checkmark and
// an info circle in the tint.
class AccessoryGlyph : public UIView {
public:
    // Interaction is off so the glyph does not take touches aimed at the cell.
    explicit AccessoryGlyph(UITableViewCellAccessoryType type) : m_type(type) { setUserInteractionEnabled(false); }

    // The drawn size of each accessory type; zero for any type with no glyph, which
    // setAccessoryType reads as "make no glyph". Detail disclosure is 22 (circle) + 15 (gap) + 8
    // (chevron) = 45 wide.
    static CGSize sizeFor(UITableViewCellAccessoryType type)
    {
        switch (type) {
        case UITableViewCellAccessoryDisclosureIndicator:
            return CGSizeMake(8, 13);
        case UITableViewCellAccessoryCheckmark:
            return CGSizeMake(14, 11);
        case UITableViewCellAccessoryDetailButton:
            return CGSizeMake(22, 22);
        case UITableViewCellAccessoryDetailDisclosureButton:
            return CGSizeMake(22 + 15 + 8, 22);
        default:
            return CGSizeZero;
        }
    }

    void drawRect(CGRect) override
    {
        auto c = UIGraphicsGetCurrentContext();
        CGSize size = bounds().size;
        CGContextSetLineWidth(c, 2);
        CGContextSetLineCap(c, kCGLineCapRound);
        CGContextSetLineJoin(c, kCGLineJoinRound);
        // A grey chevron 6 wide and 11 tall, starting 1 point into an 8 by 13 box at `x`; the
        // detail disclosure draws it at 37, after the circle and the gap.
        auto chevron = [&](CGFloat x) {
            CGContextSetRGBStrokeColor(c, 199 / 255.0, 199 / 255.0, 204 / 255.0, 1);
            CGContextBeginPath(c);
            CGContextMoveToPoint(c, x + 1, size.height / 2 - 5.5);
            CGContextAddLineToPoint(c, x + 7, size.height / 2);
            CGContextAddLineToPoint(c, x + 1, size.height / 2 + 5.5);
            CGContextStrokePath(c);
        };
        // A circle of radius 10 centred at x 11, which with the 2-point stroke fills 22 points
        // across, then a stem and a half-point segment that the round caps turn into the dot above
        // it.
        auto info = [&] {
            CGContextSetStrokeColorWithColor(c, tintColor()->CGColor());
            CGContextBeginPath(c);
            CGContextAddArc(c, 11, size.height / 2, 10, 0, 2 * M_PI, 0);
            CGContextStrokePath(c);
            CGContextBeginPath(c);
            CGContextMoveToPoint(c, 11, size.height / 2 - 1);
            CGContextAddLineToPoint(c, 11, size.height / 2 + 5);
            CGContextMoveToPoint(c, 11, size.height / 2 - 5);
            CGContextAddLineToPoint(c, 11, size.height / 2 - 4.5);
            CGContextStrokePath(c);
        };
        switch (m_type) {
        case UITableViewCellAccessoryDisclosureIndicator:
            chevron(0);
            break;
        case UITableViewCellAccessoryCheckmark:
            CGContextSetStrokeColorWithColor(c, tintColor()->CGColor());
            CGContextBeginPath(c);
            // The tick runs from (1, 6) down to (5, 10) and up to (13, 1), inside the 14 by 11
            // box.
            CGContextMoveToPoint(c, 1, 6);
            CGContextAddLineToPoint(c, 5, 10);
            CGContextAddLineToPoint(c, 13, 1);
            CGContextStrokePath(c);
            break;
        case UITableViewCellAccessoryDetailButton:
            info();
            break;
        case UITableViewCellAccessoryDetailDisclosureButton:
            info();
            chevron(22 + 15);
            break;
        default:
            break;
        }
    }

private:
    UITableViewCellAccessoryType m_type;
};

std::shared_ptr<UILabel> makeLabel(CGFloat size, std::shared_ptr<UIColor> color)
{
    auto label = std::make_shared<UILabel>();
    label->init();
    label->setFont(UIFont::systemFontOfSize(size));
    label->setTextColor(std::move(color));
    return label;
}

} // namespace

// The frame is kept so initWithStyle_reuseIdentifier uses it in place of its 320 by 44 default.
void UITableViewCell::initWithFrame(CGRect frame)
{
    m_initialFrame = frame;
    initWithStyle_reuseIdentifier(UITableViewCellStyle::Default, std::nullopt);
}

void UITableViewCell::initWithStyle_reuseIdentifier(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
{
    KVN_ASSERT_MAIN_THREAD();
    m_style = style;
    m_reuseIdentifier = std::move(reuseIdentifier);
    UIView::initWithFrame(m_initialFrame.value_or(CGRectMake(0, 0, 320, 44)));
    // Cleared so a later direct call to initWithStyle_reuseIdentifier falls back to the default
    // frame.
    m_initialFrame.reset();
    // A second init still changes the style and the reuse identifier but builds no second set of
    // subviews.
    if (m_contentView)
        return;
    m_contentView = kvn::addTableContentView(*this, UIEdgeInsetsMake(kCellVerticalMargin, kCellSideMargin, kCellVerticalMargin, kCellSideMargin));
    m_separator = std::make_shared<UIView>();
    m_separator->init();
    m_separator->setUserInteractionEnabled(false);
    // Stays hidden until the table shows it through setSeparatorAppearance.
    m_separator->setHidden(true);
    addSubview(m_separator);
    setBackgroundColor(UIColor::whiteColor());
}

void UITableViewCell::setReadableSideInsets(kvn::Badge<UITableView>, CGFloat left, CGFloat right)
{
    // Unchanged insets return early, so layoutMarginsMayHaveChanged is not called.
    if (m_readableLeft == left && m_readableRight == right)
        return;
    // Taken before the insets are stored, so layoutMarginsMayHaveChanged gets what marginFollowers
    // gave under the old insets.
    auto before = marginFollowers();
    m_readableLeft = left;
    m_readableRight = right;
    layoutMarginsMayHaveChanged(before);
}

void UITableViewCell::prepareForReuse()
{
    // Clearing selection and highlight also takes the selected background view down.
    setSelected_animated(false, false);
    setHighlighted_animated(false, false);
}

std::shared_ptr<UILabel> UITableViewCell::textLabel()
{
    // Gives none before init, when there is no content view. Value2 makes a 12-point,
    // right-aligned label in the tint colour; every other style makes a 17-point black one.
    if (!m_textLabel && m_contentView) {
        m_textLabel = makeLabel(m_style == UITableViewCellStyle::Value2 ? 12 : 17,
                                m_style == UITableViewCellStyle::Value2 ? tintColor() : UIColor::blackColor());
        if (m_style == UITableViewCellStyle::Value2)
            m_textLabel->setTextAlignment(NSTextAlignmentRight);
        m_contentView->addSubview(m_textLabel);
        setNeedsLayout();
    }
    return m_textLabel;
}

std::shared_ptr<UILabel> UITableViewCell::detailTextLabel()
{
    // The Default style never has a detail label. Value1's is 17-point grey and right-aligned, so
    // its text sits at the cell's right side; other styles get 12-point black.
    if (m_style == UITableViewCellStyle::Default || !m_contentView)
        return nullptr;
    if (!m_detailTextLabel) {
        switch (m_style) {
        case UITableViewCellStyle::Subtitle:
            m_detailTextLabel = makeLabel(12, UIColor::blackColor());
            break;
        case UITableViewCellStyle::Value1:
            m_detailTextLabel = makeLabel(17, UIColor::colorWithRed_green_blue_alpha(142 / 255.0, 142 / 255.0, 147 / 255.0, 1));
            m_detailTextLabel->setTextAlignment(NSTextAlignmentRight);
            break;
        default:
            m_detailTextLabel = makeLabel(12, UIColor::blackColor());
            break;
        }
        m_contentView->addSubview(m_detailTextLabel);
        setNeedsLayout();
    }
    return m_detailTextLabel;
}

std::shared_ptr<UIImageView> UITableViewCell::imageView()
{
    if (!m_imageView && m_contentView) {
        m_imageView = std::make_shared<UIImageView>();
        m_imageView->init();
        m_contentView->addSubview(m_imageView);
        setNeedsLayout();
    }
    return m_imageView;
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type)
{
    // Setting the same type again keeps the glyph as it is.
    if (type == m_accessoryType)
        return;
    m_accessoryType = type;
    if (m_accessoryGlyph) {
        m_accessoryGlyph->removeFromSuperview();
        m_accessoryGlyph = nullptr;
    }
    // A glyph is made only for types that have a drawn size.
    if (AccessoryGlyph::sizeFor(type).width > 0) {
        m_accessoryGlyph = std::make_shared<AccessoryGlyph>(type);
        m_accessoryGlyph->init();
        addSubview(m_accessoryGlyph);
    }
    setNeedsLayout();
}

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> view)
{
    if (view == m_accessoryView)
        return;
    if (m_accessoryView)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    if (m_accessoryView)
        addSubview(m_accessoryView);
    setNeedsLayout();
}

CGFloat UITableViewCell::accessoryWidth() const
{
    // A custom view counts its own width plus kMargin on both sides: a 24-wide view takes 54.
    if (m_accessoryView)
        return m_accessoryView->frame().size.width + 2 * kMargin;
    return accessoryWidthForType(m_accessoryType);
}

CGFloat UITableViewCell::accessoryWidthForType(UITableViewCellAccessoryType type)
{
    // Fixed widths per type; 0 lets the content view span the whole cell.
    switch (type) {
    case UITableViewCellAccessoryDisclosureIndicator:
        return 34;
    case UITableViewCellAccessoryDetailDisclosureButton:
        return 68;
    case UITableViewCellAccessoryCheckmark:
        return 40;
    case UITableViewCellAccessoryDetailButton:
        return 48;
    default:
        return 0;
    }
}

void UITableViewCell::setSelectionStyle(UITableViewCellSelectionStyle style)
{
    m_selectionStyle = style;
    updateSelectionLook();
}

void UITableViewCell::setBackgroundView(std::shared_ptr<UIView> view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (m_backgroundView) {
        // Index 0 puts it behind every other subview; it also follows the bounds at each layout.
        insertSubview_atIndex(m_backgroundView, 0);
        m_backgroundView->setFrame(bounds());
    }
}

std::shared_ptr<UIView> UITableViewCell::selectedBackgroundView()
{
    // Made on first request as a grey view (white 0.85), so this getter never gives none.
    if (!m_selectedBackgroundView) {
        auto view = std::make_shared<UIView>();
        view->init();
        view->setBackgroundColor(UIColor::colorWithWhite_alpha(0.85, 1));
        setSelectedBackgroundView(view);
    }
    return m_selectedBackgroundView;
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> view)
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = std::move(view);
    // Puts the new view in place at once when the cell is selected or highlighted.
    updateSelectionLook();
}

// The animated flag is ignored: the look changes at once.
void UITableViewCell::setSelected_animated(bool selected, bool)
{
    m_selected = selected;
    updateSelectionLook();
}

void UITableViewCell::setHighlighted_animated(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateSelectionLook();
}

void UITableViewCell::updateSelectionLook()
{
    // Shown while the cell is selected or highlighted, unless the selection style is None.
    bool shown = (m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyleNone;
    if (!shown) {
        if (m_selectedBackgroundView)
            m_selectedBackgroundView->removeFromSuperview();
        return;
    }
    auto view = selectedBackgroundView();
    // Inserted only when it is not yet a subview, so repeated calls keep the subview order.
    if (view->superview().get() != this) {
        // Behind the content, above the plain background.
        if (m_contentView)
            insertSubview_belowSubview(view, m_contentView);
        else
            addSubview(view);
    }
    view->setFrame(bounds());
}

// The cell's own inset once one is set, else the one the table last passed in.
UIEdgeInsets UITableViewCell::separatorInset() const { return m_separatorInset.value_or(m_tableSeparatorInset); }

void UITableViewCell::setSeparatorInset(UIEdgeInsets inset)
{
    m_separatorInset = inset;
    setNeedsLayout();
}

void UITableViewCell::setSeparatorAppearance(kvn::Badge<UITableView>, bool shown, std::shared_ptr<UIColor> color, UIEdgeInsets tableInset)
{
    // Stores the table's default inset, which the cell's own inset overrides; setNeedsLayout
    // places the line again with whichever applies.
    m_tableSeparatorInset = tableInset;
    m_separator->setHidden(!shown);
    m_separator->setBackgroundColor(std::move(color));
    setNeedsLayout();
}

void UITableViewCell::layoutSubviews()
{
    UIView::layoutSubviews();
    CGRect b = bounds();
    CGFloat accessory = accessoryWidth();
    // The accessory's width comes off the right, clamped at 0: a 320-wide cell with a disclosure
    // indicator gets a 286-wide content view.
    CGRect content = CGRectMake(0, 0, std::max<CGFloat>(0, b.size.width - accessory), b.size.height);
    m_contentView->setFrame(content);
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(b);
    auto placeAccessory = [&](const std::shared_ptr<UIView>& view, CGSize size) {
        // Right-aligned kMargin from the edge and centred vertically: an 8 by 13 chevron in a 320
        // by 44 cell lands at (297, 15.5).
        view->setFrame(CGRectMake(b.size.width - kMargin - size.width, (b.size.height - size.height) / 2, size.width, size.height));
    };
    if (m_accessoryView)
        placeAccessory(m_accessoryView, m_accessoryView->bounds().size);
    else if (m_accessoryGlyph)
        placeAccessory(m_accessoryGlyph, AccessoryGlyph::sizeFor(m_accessoryType));
    layoutLabels(content);
    UIEdgeInsets inset = separatorInset();
    // One device pixel thick, with scales under 1 counted as 1: at scale 2 the line is 0.5 points
    // tall at y 43.5 of a 44-point cell.
    CGFloat line = 1 / std::max<CGFloat>(1, UIScreen::mainScreen()->scale());
    m_separator->setFrame(
        CGRectMake(inset.left, b.size.height - line, std::max<CGFloat>(0, b.size.width - inset.left - inset.right), line));
    // Brought to the front so the line is drawn over the content and the selected background.
    bringSubviewToFront(m_separator);
}

void UITableViewCell::layoutLabels(CGRect content)
{
    CGFloat x = kMargin;
    // An image is laid out only when it has one, at its own size and centred vertically; the text
    // then starts after it: a 29-wide image moves the text to x 59.
    if (m_imageView && m_imageView->image()) {
        CGSize size = m_imageView->image()->size();
        m_imageView->setFrame(CGRectMake(kMargin, (content.size.height - size.height) / 2, size.width, size.height));
        x += size.width + kMargin;
    }
    CGFloat width = std::max<CGFloat>(0, content.size.width - x - kMargin);
    CGFloat height = content.size.height;
    // An absent label measures as zero, so the layouts below still add up without it.
    auto fits = [&](const std::shared_ptr<UILabel>& label) { return label ? label->sizeThatFits(CGSizeMake(width, 0)) : CGSizeZero; };
    switch (m_style) {
    case UITableViewCellStyle::Subtitle: {
        CGSize text = fits(m_textLabel), detail = fits(m_detailTextLabel);
        // The title and detail are stacked and centred together vertically.
        CGFloat top = (height - text.height - detail.height) / 2;
        if (m_textLabel)
            m_textLabel->setFrame(CGRectMake(x, top, width, text.height));
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame(CGRectMake(x, top + text.height, width, detail.height));
        break;
    }
    case UITableViewCellStyle::Value1: {
        CGSize text = fits(m_textLabel);
        // The title takes its fitted width, capped at the space there is; the detail takes the
        // rest after a 6-point gap: with 256 available and a title fitting 100, the detail starts
        // 106 in and is 150 wide.
        CGFloat textWidth = std::min(width, text.width);
        if (m_textLabel)
            m_textLabel->setFrame(CGRectMake(x, 0, textWidth, height));
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame(CGRectMake(x + textWidth + 6, 0, std::max<CGFloat>(0, width - textWidth - 6), height));
        break;
    }
    case UITableViewCellStyle::Value2: {
        // The title gets a fixed column of 67 points, or less when the cell is narrower.
        CGFloat textWidth = std::min<CGFloat>(width, 67);
        if (m_textLabel)
            m_textLabel->setFrame(CGRectMake(x, 0, textWidth, height));
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame(CGRectMake(x + textWidth + 6, 0, std::max<CGFloat>(0, width - textWidth - 6), height));
        break;
    }
    default:
        // Default style: the title fills all the width left after the image, at the full height.
        if (m_textLabel)
            m_textLabel->setFrame(CGRectMake(x, 0, width, height));
        break;
    }
}
