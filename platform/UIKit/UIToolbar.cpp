/*
 * Builds one system button per bar item and places them left to right in a bar of fixed height.
 * setItems drops the old buttons, keeps the new items, and stores a null slot for each space or
 * null item, so m_buttons stays index-aligned with m_items. layoutSubviews walks both vectors by
 * index. Each button gets kItemWidth, each fixed space gets the width fixedWidth reports, and each
 * flexible space gets an equal share of whatever width is left.
 */
#include "UIKit/UIToolbar.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILayoutPriority.h"

void UIToolbar::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::colorWithWhite_alpha(0.97, 1));
}

void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items)
{
    // The old buttons leave the view before the list is cleared; otherwise they would stay on
    // screen with nothing tracking them.
    for (auto& button : m_buttons)
        if (button)
            button->removeFromSuperview();
    m_buttons.clear();
    m_items = std::move(items);
    for (auto& item : m_items) {
        if (!item || item->isSpace()) {
            // The null slot keeps index i of m_buttons matching m_items, which fixedWidth and both
            // layout loops rely on.
            m_buttons.push_back(nullptr);
            continue;
        }
        auto button = UIButton::buttonWithType(UIButtonTypeSystem);
        button->setTitle_forState(item->shownTitle(), UIControlStateNormal);
        if (item->titleColor())
            button->setTitleColor_forState(item->titleColor(), UIControlStateNormal);
        // The handler holds the item weakly, so a button never keeps its item alive; once the item
        // is gone, a tap does nothing.
        std::weak_ptr<UIBarButtonItem> weak = item;
        button->addTarget_action_forControlEvents(nullptr, [weak](const std::shared_ptr<UIControl>&) {
            if (auto target = weak.lock())
                target->sendAction();
        }, UIControlEventTouchUpInside);
        addSubview(button);
        m_buttons.push_back(button);
    }
    setNeedsLayout();
}

std::optional<CGFloat> UIToolbar::fixedWidth(size_t index) const
{
    const auto& item = m_items[index];
    if (!item || !item->isFixedSpace())
        return std::nullopt;
    // The system's fixed space is 8 points unless it is given a width.
    return item->width() > 0 ? item->width() : 8.0;
}

CGSize UIToolbar::intrinsicContentSize() const
{
    return CGSizeMake(UIViewNoIntrinsicMetric, kHeight);
}

void UIToolbar::layoutSubviews()
{
    UIView::layoutSubviews();
    CGRect area = bounds();
    // Buttons and fixed spaces take their widths; flexible spaces share what is left.
    long flexible = 0;
    CGFloat taken = 0;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i])
            taken += kItemWidth;
        else if (fixedWidth(i))
            taken += *fixedWidth(i);
        else
            ++flexible;
    }
    CGFloat spare = area.size.width - taken;
    // For example, bounds 400 wide with two buttons (160) and one 8-point fixed space leave 232,
    // so two flexible spaces get 116 each. When the items overflow, spare is negative and flexible
    // spaces get 0.
    CGFloat space = flexible > 0 && spare > 0 ? spare / static_cast<CGFloat>(flexible) : 0;
    CGFloat x = 0;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const auto& button = m_buttons[i];
        if (!button) {
            // A fixed space advances by its own width and a flexible space by the shared share.
            x += fixedWidth(i).value_or(space);
            continue;
        }
        button->setFrame(CGRectMake(x, 0, kItemWidth, area.size.height));
        x += kItemWidth;
    }
}
