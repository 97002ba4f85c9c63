/*
 * Draws its colours as a linear gradient across the bounds; setters store their value and mark the
 * layer for display, and drawInContext reconciles colours with locations before drawing.
 */
#include "UIKit/CAGradientLayer.h"

#include <algorithm>

void CAGradientLayer::setColors(std::vector<CGColorRef> colors)
{
    // Dropping nulls here keeps drawInContext from having to check each colour.
    std::erase(colors, nullptr);
    m_colors = std::move(colors);
    setNeedsDisplay();
}

void CAGradientLayer::drawInContext(const CGContextRef& context)
{
    if (m_colors.empty())
        return;
    auto colors = m_colors;
    std::vector<CGFloat> locations;
    // Locations that do not match the colour count are discarded, and the gradient then spreads
    // the colours evenly.
    if (m_locations.size() == m_colors.size())
        locations = m_locations;
    if (colors.size() == 1) {
        // One colour is a flat fill, as the gradient machinery wants two stops.
        colors.push_back(colors.front());
        // Locations given for the one colour are replaced by 0 and 1 to match the two stops.
        if (!locations.empty())
            locations = {0, 1};
    }
    // The draw flags extend the end colours past the start and end points, filling the whole
    // clipped bounds.
    auto gradient = CGGradientCreateWithColors(CGColorSpaceCreateDeviceRGB(), colors, locations);
    CGRect b = bounds();
    auto at = [&](CGPoint unit) { return CGPointMake(b.origin.x + unit.x * b.size.width, b.origin.y + unit.y * b.size.height); };
    CGContextSaveGState(context);
    CGContextClipToRect(context, b);
    CGContextDrawLinearGradient(context, gradient, at(m_startPoint), at(m_endPoint),
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    CGContextRestoreGState(context);
}
