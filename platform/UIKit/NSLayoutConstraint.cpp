/*
 * Builds layout constraints, attaches them to a view and detaches them, and reports their edits to
 * the layout engine. setActive(true) maps each item to its view and gives the constraint to the
 * nearest common ancestor of those views; setActive(false) hands it back to the view held in the
 * weak m_holder. setConstant and setPriority store the value only when it differs, then go through
 * changed(), which invalidates the engine and marks the holder for layout so the next pass solves
 * again.
 */
#include "UIKit/NSLayoutConstraint.h"

#include "UIKit/LayoutEngine.h"
#include "UIKit/UIKitLog.h"
#include "UIKit/UIView.h"

std::shared_ptr<NSLayoutConstraint> NSLayoutConstraint::constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
    const Item& item, NSLayoutAttribute attribute, NSLayoutRelation relation, const Item& toItem, NSLayoutAttribute toAttribute,
    double multiplier, double constant)
{
    auto constraint = std::make_shared<NSLayoutConstraint>();
    constraint->m_firstItem = item;
    constraint->m_firstAttribute = attribute;
    constraint->m_relation = relation;
    constraint->m_secondItem = toItem;
    // With no second item the second attribute is always NotAnAttribute, whatever the caller
    // passed, so a lone width or height constraint names no partner attribute.
    constraint->m_secondAttribute = toItem ? toAttribute : NSLayoutAttributeNotAnAttribute;
    constraint->m_multiplier = multiplier;
    constraint->m_constant = constant;
    return constraint;
}

void NSLayoutConstraint::activateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints)
{
    // Null entries are skipped; each other entry goes through setActive, so ones already active
    // are left alone.
    for (const auto& constraint : constraints)
        if (constraint)
            constraint->setActive(true);
}

void NSLayoutConstraint::deactivateConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints)
{
    for (const auto& constraint : constraints)
        if (constraint)
            constraint->setActive(false);
}

void NSLayoutConstraint::setConstant(double constant)
{
    // An equal value returns before changed(), so the engine is not invalidated and no solve is
    // asked for.
    if (constant == m_constant)
        return;
    m_constant = constant;
    changed();
}

void NSLayoutConstraint::setPriority(UILayoutPriority priority)
{
    if (priority == m_priority)
        return;
    // An active constraint is held by the solver as required or as optional; moving it
    // between the two would change what a layout can give way on while it is laid out.
    if (isActive() && (priority >= UILayoutPriorityRequired) != (m_priority >= UILayoutPriorityRequired)) {
        UIKitLog("Unable to change an active constraint's priority between required and optional; it keeps %g", m_priority);
        return;
    }
    // An inactive constraint takes any priority; the required/optional check applies only while
    // active.
    m_priority = priority;
    changed();
}

void NSLayoutConstraint::setActive(bool active)
{
    if (active == isActive())
        return;
    if (!active) {
        // When the holder is already gone nothing is removed and the call still returns quietly.
        if (auto holder = m_holder.lock())
            holder->removeConstraint(shared_from_this());
        return;
    }
    auto first = firstItem();
    auto second = secondItem();
    auto firstView = first ? first->layoutItemView() : nullptr;
    auto secondView = second ? second->layoutItemView() : nullptr;
    // A second item that maps to no view refuses activation without looking for an ancestor;
    // otherwise the holder is the nearest common ancestor of the two views.
    auto holder = (second && !secondView) ? nullptr : Layout::Engine::nearestCommonAncestor(firstView, secondView);
    if (!holder) {
        UIKitLog("Unable to activate a constraint whose items have no common ancestor; it stays inactive");
        return;
    }
    holder->addConstraint(shared_from_this());
}

bool NSLayoutConstraint::involvesSubtreeOf(const UIView& view) const
{
    auto self = view.shared_from_this();
    for (const auto& item : { firstItem(), secondItem() }) {
        auto itemView = item ? item->layoutItemView() : nullptr;
        if (itemView && itemView->isDescendantOfView(std::const_pointer_cast<UIView>(self)))
            return true;
    }
    return false;
}

// Invalidating alone would leave no pass scheduled; marking the holder for layout asks for one.
void NSLayoutConstraint::changed()
{
    Layout::Engine::invalidate();
    if (auto holder = m_holder.lock())
        holder->setNeedsLayout();
}
