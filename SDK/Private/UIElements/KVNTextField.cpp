/*
 * Gives the kit's text field its theme and its optional font shrinking. setUp applies the theme's
 * font, border, corner and tint once, at init. The text and editing rects both take 10 points off
 * each side. Turning shrinking on stores the current font as the full size. fitFontToText then
 * runs on every layout and every draw and picks a size between the full size and the minimum that
 * fits the text into the inset width.
 */
#include "Private/UIElements/KVNTextField.h"

#include <algorithm>
#include <cmath>

#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSAttributedString.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIFont.h"
#include "public/KavoniAppearance.h"
#include "Private/Extensions/UIFont+KVNExtensions.h"
#include "Private/UIElements/KVNUICustomization.h"
#include "UIKit/CALayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScreen.h"

void KVNTextField::initWithFrame(CGRect frame)
{
    UITextField::initWithFrame(frame);
    setUp();
}

void KVNTextField::setUp()
{
    KVN_ASSERT_MAIN_THREAD();
    auto appearance = KavoniAppearance::sharedAppearance();
    setFont(KVNExtensions::mediumFontOfSize(17));
    setBorderStyle(UITextBorderStyleNone);
    setTextColor(appearance->defaultTextColor());
    // One device pixel on a dense screen.
    layer()->setBorderWidth(UIScreen::mainScreen()->scale() == 1.0 ? 1.0 : 0.5);
    layer()->setBorderColor(appearance->textFieldBorderColor()->CGColor());
    layer()->setCornerRadius(appearance->cornerRadius());
    auto fieldColor = appearance->textFieldColor();
    // The theme's field colour is used at 15% opacity; when the theme has no field colour, the
    // background is white.
    setBackgroundColor(fieldColor ? fieldColor->colorWithAlphaComponent(0.15) : UIColor::whiteColor());
    kvn::sendSetupCompleteIfAnswered(this);
}

void KVNTextField::setPlaceholder(const std::optional<std::string>& placeholder)
{
    auto fieldColor = KavoniAppearance::sharedAppearance()->textFieldColor();
    // With no theme colour, or with no placeholder to show, the plain UITextField placeholder is
    // used.
    if (!fieldColor || !placeholder)
        return UITextField::setPlaceholder(placeholder);
    NSDictionary attributes;
    attributes[NSForegroundColorAttributeName] = fieldColor->colorWithAlphaComponent(0.7);
    setAttributedPlaceholder(std::make_shared<NSAttributedString>(*placeholder, std::move(attributes)));
}

CGRect KVNTextField::textRectForBounds(CGRect bounds) const
{
    // For a 300-point-wide field, the text starts 10 in and gets 280.
    return CGRectMake(bounds.origin.x + 10, bounds.origin.y, bounds.size.width - 20, bounds.size.height);
}

CGRect KVNTextField::editingRectForBounds(CGRect bounds) const
{
    return CGRectMake(bounds.origin.x + 10, bounds.origin.y, bounds.size.width - 20, bounds.size.height);
}

void KVNTextField::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    // Asking for the current state again does nothing, so turning shrinking on twice cannot
    // replace the full-size font with an already shrunk one.
    if (adjusts == adjustsFontSizeToFitWidth())
        return;
    if (adjusts) {
        m_fullSizeFont = font();
    } else {
        // Turning shrinking off restores the full-size font before forgetting it, so the field
        // does not stay at a shrunk size.
        setFont(m_fullSizeFont);
        m_fullSizeFont.reset();
    }
    setNeedsDisplay();
}

void KVNTextField::fitFontToText()
{
    if (!m_fullSizeFont)
        return;
    const std::string shown = text().value_or("");
    const CGFloat room = (isEditing() ? editingRectForBounds(bounds()) : textRectForBounds(bounds())).size.width;
    std::shared_ptr<UIFont> fitted = m_fullSizeFont;
    // Empty text, or a field with no width yet, keeps the full size.
    if (!shown.empty() && room > 0) {
        // Text width grows with the size, nearly in proportion: step down half a point at a
        // time from the proportional guess until it fits or the minimum is reached.
        NSDictionary attributes;
        attributes[NSFontAttributeName] = m_fullSizeFont;
        const CGFloat full = NSStringDrawing::sizeWithAttributes(shown, attributes).width;
        CGFloat size = m_fullSizeFont->pointSize();
        if (full > room) {
            // Worked example: a full size of 17 that draws the text at 340 points into a room of
            // 280 gives 17 * 280 / 340 = 14, and the halving step keeps 14. The loop then tries
            // 14, 13.5 and so on until the text fits or the minimum is reached.
            size = std::max(m_minimumFontSize, std::floor(size * room / full * 2) / 2);
            while (size > m_minimumFontSize) {
                attributes[NSFontAttributeName] = m_fullSizeFont->fontWithSize(size);
                if (NSStringDrawing::sizeWithAttributes(shown, attributes).width <= room)
                    break;
                size -= 0.5;
            }
            // The max covers a step that lands below the minimum. For example, with a minimum of
            // 10.2, a failed 10.5 steps to 10.0, and 10.2 is used.
            fitted = m_fullSizeFont->fontWithSize(std::max(size, m_minimumFontSize));
        }
    }
    // The font is set only when its size changes, so repeated layout and draw passes do not reset
    // the same font each time.
    if (!font() || font()->pointSize() != fitted->pointSize())
        setFont(fitted);
}

void KVNTextField::layoutSubviews()
{
    UITextField::layoutSubviews();
    // This runs after the base layout, so bounds and the editing state are current when the room
    // is measured.
    fitFontToText();
}

void KVNTextField::drawRect(CGRect rect)
{
    // Typing changes the text without a layout pass; the size is checked again before it shows.
    fitFontToText();
    UITextField::drawRect(rect);
}
