/*
 * Keeps a guide's frame and its pinning rule. A guide pinned to a top or bottom edge reports its
 * length through a callback. An inset guide computes its frame from its owner's current bounds on
 * every read. Any other guide uses the frame stored by the layout engine. Each pinning call
 * invalidates the engine, so the next pass applies the new rule.
 */
#include "UIKit/UILayoutGuide.h"

#include <algorithm>

#include "UIKit/LayoutEngine.h"
#include "UIKit/UIView.h"

double UILayoutGuide::length() const
{
    // Without a pinned edge or a callback, the height stored by the last layout pass is returned.
    if (m_pinnedEdge != Edge::None && m_length)
        return m_length();
    return m_layoutFrame.size.height;
}

void UILayoutGuide::pinToOwningViewEdge(Edge edge, std::function<double()> length)
{
    m_pinnedEdge = edge;
    m_length = std::move(length);
    Layout::Engine::invalidate();
}

CGRect UILayoutGuide::layoutFrame() const
{
    auto owner = owningView();
    if (m_pinnedEdge != Edge::Insets || !owner)
        return m_layoutFrame;
    const CGRect bounds = owner->bounds();
    const UIEdgeInsets in = insets();
    // Sizes are clamped at zero: a width of 100 with insets of 60 and 60 gives 0, not -20.
    return CGRectMake(bounds.origin.x + in.left, bounds.origin.y + in.top, std::max(0.0, bounds.size.width - in.left - in.right),
                      std::max(0.0, bounds.size.height - in.top - in.bottom));
}

void UILayoutGuide::pinToOwningViewInsets(std::function<UIEdgeInsets()> insets)
{
    m_pinnedEdge = Edge::Insets;
    m_insets = std::move(insets);
    Layout::Engine::invalidate();
}

std::weak_ptr<Layout::LayoutItem> UILayoutGuide::weakLayoutItem() const
{
    // shared_from_this on a const object yields a pointer to const, hence the cast. The guide must
    // already be owned by a shared_ptr.
    return std::const_pointer_cast<UILayoutGuide>(shared_from_this());
}
