/*
 * Holds the main screen's bounds and scale behind a mutex so any thread may read them. The setters
 * ignore sizes or scales that are not positive and finite, and stored bounds always start at the
 * origin.
 */
#include "UIKit/UIScreen.h"

#include <cmath>

std::shared_ptr<UIScreen> UIScreen::mainScreen()
{
    // Never destroyed: a worker may still read the scale after the end of main.
    static const auto* screen = new std::shared_ptr<UIScreen>(std::make_shared<UIScreen>());
    return *screen;
}

CGRect UIScreen::bounds() const
{
    std::lock_guard lock(m_mutex);
    return m_bounds;
}

CGFloat UIScreen::scale() const
{
    std::lock_guard lock(m_mutex);
    return m_scale;
}

void UIScreen::setBounds(CGRect bounds)
{
    // The negated test also rejects NaN, because every comparison with NaN is false.
    if (!(bounds.size.width > 0 && bounds.size.height > 0 && std::isfinite(bounds.size.width) && std::isfinite(bounds.size.height)))
        return;
    std::lock_guard lock(m_mutex);
    // Any origin passed in is dropped; only the size is kept.
    m_bounds = CGRectMake(0, 0, bounds.size.width, bounds.size.height);
}

void UIScreen::setScale(CGFloat scale)
{
    if (!(scale > 0 && std::isfinite(scale)))
        return;
    std::lock_guard lock(m_mutex);
    m_scale = scale;
}
