/*
 * A layer either stands alone, holding its own bounds, position, opacity and hidden state, or
 * backs a view, in which case those values are read from and written to the view. Setters that
 * keep the value in the layer record it with noteChange. displayGeneration sums the layer's own
 * generation, changesOfItsOwn, and the generations of its sublayers and mask, so a change anywhere
 * below alters the total. Tree edits detach a layer from its old parent before attaching it, so
 * each layer has at most one superlayer, and they refuse to make a cycle.
 */
#include "UIKit/CALayer.h"

#include <algorithm>
#include <cmath>

#include "Foundation/MainThreadChecker.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitLog.h"
#include "UIKit/UIView.h"

namespace {

// NaN, infinities and negatives all become 0; for example, a radius of -3 is stored as 0.
CGFloat nonNegative(CGFloat value) { return std::isfinite(value) && value > 0 ? value : 0; }

} // namespace

CALayer::CALayer() : m_borderColor(CGColorCreateSRGB(0, 0, 0, 1)), m_shadowColor(CGColorCreateSRGB(0, 0, 0, 1)) {}

CALayer::~CALayer() = default;

// A standalone frame is the bounds' size centred on the position: position (100, 50) with size 40
// by 20 gives (80, 40, 40, 20). The bounds' origin plays no part.
CGRect CALayer::frame() const
{
    if (m_view)
        return m_view->frame();
    return CGRectMake(m_position.x - m_bounds.size.width / 2, m_position.y - m_bounds.size.height / 2, m_bounds.size.width,
                      m_bounds.size.height);
}

void CALayer::setFrame(CGRect frame)
{
    KVN_ASSERT_MAIN_THREAD();
    if (m_view)
        return m_view->setFrame(frame);
    // Standardising turns a negative width or height into a positive one with the origin moved,
    // before the centre is taken.
    frame = CGRectStandardize(frame);
    m_bounds.size = frame.size;
    m_position = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
    noteChange();
}

CGRect CALayer::bounds() const { return m_view ? m_view->bounds() : m_bounds; }

void CALayer::setBounds(CGRect bounds)
{
    KVN_ASSERT_MAIN_THREAD();
    if (m_view)
        return m_view->setBounds(bounds);
    m_bounds = CGRectStandardize(bounds);
    noteChange();
}

CGPoint CALayer::position() const { return m_view ? m_view->center() : m_position; }

void CALayer::setPosition(CGPoint position)
{
    KVN_ASSERT_MAIN_THREAD();
    if (m_view)
        return m_view->setCenter(position);
    m_position = position;
    noteChange();
}

CGColorRef CALayer::backgroundColor() const
{
    if (!m_view)
        return m_backgroundColor;
    auto color = m_view->backgroundColor();
    return color ? color->CGColor() : nullptr;
}

// The colour is stored and a change recorded even when the layer backs a view, and the view also
// gets it. The getter reads the view's colour back.
void CALayer::setBackgroundColor(CGColorRef color)
{
    KVN_ASSERT_MAIN_THREAD();
    m_backgroundColor = color;
    noteChange();
    if (m_view)
        m_view->setBackgroundColor(color ? UIColor::colorWithCGColor(color) : nullptr);
}

void CALayer::setCornerRadius(CGFloat radius)
{
    m_cornerRadius = nonNegative(radius);
    noteChange();
}

bool CALayer::masksToBounds() const { return m_masksToBounds; }

void CALayer::setMasksToBounds(bool masks)
{
    m_masksToBounds = masks;
    noteChange();
}

void CALayer::setBorderWidth(CGFloat width)
{
    m_borderWidth = nonNegative(width);
    noteChange();
}

void CALayer::setBorderColor(CGColorRef color)
{
    m_borderColor = std::move(color);
    noteChange();
}

void CALayer::setShadowOpacity(float opacity)
{
    // A non-finite value means no shadow, whereas a non-finite opacity below falls back to fully
    // opaque.
    m_shadowOpacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 0.0f;
    noteChange();
}

void CALayer::setShadowOffset(CGSize offset)
{
    m_shadowOffset = std::isfinite(offset.width) && std::isfinite(offset.height) ? offset : CGSizeZero;
    noteChange();
}

void CALayer::setShadowRadius(CGFloat radius)
{
    m_shadowRadius = nonNegative(radius);
    noteChange();
}

float CALayer::opacity() const { return m_view ? float(m_view->alpha()) : m_opacity; }

void CALayer::setOpacity(float opacity)
{
    KVN_ASSERT_MAIN_THREAD();
    if (m_view)
        return m_view->setAlpha(opacity);
    m_opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
    noteChange();
}

bool CALayer::isHidden() const { return m_view ? m_view->isHidden() : m_hidden; }

void CALayer::setHidden(bool hidden)
{
    KVN_ASSERT_MAIN_THREAD();
    if (m_view)
        return m_view->setHidden(hidden);
    m_hidden = hidden;
    noteChange();
}

void CALayer::setMask(std::shared_ptr<CALayer> mask)
{
    KVN_ASSERT_MAIN_THREAD();
    // Masking a layer with itself or an ancestor would make the layer tree a cycle.
    if (mask && isAncestorOrSelf(mask.get())) {
        UIKitLog("a layer cannot be masked by itself or an ancestor; ignored");
        return;
    }
    // Taking the mask out of any superlayer keeps it from also being drawn as an ordinary
    // sublayer.
    if (mask)
        mask->removeFromSuperlayer();
    m_mask = std::move(mask);
    noteChange();
}

bool CALayer::isAncestorOrSelf(const CALayer* layer) const
{
    for (auto candidate = shared_from_this(); candidate; candidate = candidate->superlayer())
        if (candidate.get() == layer)
            return true;
    return false;
}

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) { insertAt(layer, m_sublayers.size()); }

void CALayer::insertSublayer_atIndex(const std::shared_ptr<CALayer>& layer, unsigned index) { insertAt(layer, index); }

// A layer that is already ours is removed first, so the sibling's index is found after the
// removal. A sibling that is not found gives the end index, and the layer is appended.
void CALayer::insertSublayer_below(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling)
{
    if (layer == sibling)
        return;
    if (layer && layer->superlayer().get() == this)
        std::erase(m_sublayers, layer);
    auto it = std::find(m_sublayers.begin(), m_sublayers.end(), sibling);
    insertAt(layer, size_t(it - m_sublayers.begin()));
}

void CALayer::insertSublayer_above(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling)
{
    if (layer == sibling)
        return;
    if (layer && layer->superlayer().get() == this)
        std::erase(m_sublayers, layer);
    auto it = std::find(m_sublayers.begin(), m_sublayers.end(), sibling);
    insertAt(layer, it == m_sublayers.end() ? m_sublayers.size() : size_t(it - m_sublayers.begin()) + 1);
}

void CALayer::insertAt(const std::shared_ptr<CALayer>& layer, size_t index)
{
    KVN_ASSERT_MAIN_THREAD();
    if (!layer)
        return;
    // A view's own layer is placed by its view, so it cannot be placed as a sublayer.
    if (isAncestorOrSelf(layer.get()) || layer->m_view) {
        UIKitLog("cannot add a layer to itself, an ancestor, or a view's own layer as a sublayer; ignored");
        return;
    }
    // The extra strong reference keeps the layer alive while it leaves its old parent, which may
    // have held the only other reference.
    auto keep = layer;
    keep->removeFromSuperlayer();
    // An index past the end is clamped, so the layer is appended.
    m_sublayers.insert(m_sublayers.begin() + long(std::min(index, m_sublayers.size())), keep);
    keep->m_superlayer = weak_from_this();
    noteChange();
}

void CALayer::removeFromSuperlayer()
{
    KVN_ASSERT_MAIN_THREAD();
    auto parent = m_superlayer.lock();
    if (!parent)
        return;
    // Holding self keeps this layer alive while it is erased from the parent's list, which may
    // hold the last reference.
    auto self = shared_from_this();
    std::erase(parent->m_sublayers, self);
    m_superlayer.reset();
    parent->noteChange();
}

uint64_t CALayer::displayGeneration() const
{
    // A sum of counts that only grow changes whenever one of them does.
    uint64_t generation = m_generation + changesOfItsOwn();
    // Recursive, so the whole subtree and every mask in it are included.
    for (const auto& sublayer : m_sublayers)
        generation += sublayer->displayGeneration();
    if (m_mask)
        generation += m_mask->displayGeneration();
    return generation;
}
