// UIView's layout margins and the guides built on them.
#include <algorithm>
#include <cmath>

#include "Foundation/MainThreadChecker.h"
#include "UIKit/LayoutEngine.h"
#include "UIKit/UIKitLog.h"
#include "UIKit/UILayoutGuide.h"
#include "UIKit/UIView.h"

namespace {

constexpr double kDefaultMargin = 8;
// A view controller's root view: the sides of a phone's screen, wider on the largest phones.
constexpr double kRootSideMargin = 16;
constexpr double kWideRootSideMargin = 20;
constexpr double kWideRootWidth = 414;

// False when any edge is NaN or infinite; setLayoutMargins refuses such insets.
bool finite(UIEdgeInsets insets)
{
    return std::isfinite(insets.top) && std::isfinite(insets.left) && std::isfinite(insets.bottom) && std::isfinite(insets.right);
}

// Takes the larger value edge by edge.
UIEdgeInsets atLeast(UIEdgeInsets a, UIEdgeInsets b)
{
    return UIEdgeInsetsMake(std::max(a.top, b.top), std::max(a.left, b.left), std::max(a.bottom, b.bottom), std::max(a.right, b.right));
}

// A guide of `view`'s inside its bounds by what `insets` answers at each reading.
std::shared_ptr<UILayoutGuide> addInsetGuide(UIView& view, const char* identifier, UIEdgeInsets (UIView::*insets)() const)
{
    auto guide = std::make_shared<UILayoutGuide>();
    guide->init();
    guide->setIdentifier(identifier);
    // The guide holds its view weakly, so it keeps no view alive, and reads zero insets once the
    // view is gone.
    std::weak_ptr<UIView> weak = view.shared_from_this();
    guide->pinToOwningViewInsets([weak, insets] {
        auto owner = weak.lock();
        return owner ? ((*owner).*insets)() : UIEdgeInsetsZero;
    });
    view.addLayoutGuide(guide);
    return guide;
}

} // namespace

UIEdgeInsets UIView::layoutMargins() const
{
    UIEdgeInsets margins;
    // Explicit margins win over the defaults; the superview's reach and minimumLayoutMargins below
    // can still raise them.
    if (m_layoutMargins) {
        margins = *m_layoutMargins;
    } else if (owningViewController()) {
        // A controller's root view gets no top or bottom margin; e.g. 375 points wide gives 16 at
        // each side, 414 or wider gives 20.
        const double side = bounds().size.width >= kWideRootWidth ? kWideRootSideMargin : kRootSideMargin;
        margins = UIEdgeInsetsMake(0, side, 0, side);
    } else {
        margins = UIEdgeInsetsMake(kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin);
    }
    auto parent = superview();
    if (m_preservesSuperviewLayoutMargins && parent) {
        // How far the superview's margins reach over this view's edges.
        const UIEdgeInsets theirs = parent->layoutMargins();
        const CGRect area = parent->bounds();
        const CGRect mine = frame();
        // Each edge is the superview's margin less this view's distance from that bounds edge;
        // e.g. a superview left margin of 16 with this view at x 10 reaches 6, so an own left
        // margin of 8 stays 8, while at x 0 it rises to 16.
        margins = atLeast(margins, UIEdgeInsetsMake(theirs.top - (CGRectGetMinY(mine) - CGRectGetMinY(area)),
                                                    theirs.left - (CGRectGetMinX(mine) - CGRectGetMinX(area)),
                                                    theirs.bottom - (CGRectGetMaxY(area) - CGRectGetMaxY(mine)),
                                                    theirs.right - (CGRectGetMaxX(area) - CGRectGetMaxX(mine))));
    }
    // The safe area is empty on our screens, so insetsLayoutMarginsFromSafeArea adds nothing.
    return atLeast(margins, minimumLayoutMargins());
}

std::vector<std::pair<UIView*, UIEdgeInsets>> UIView::marginFollowers()
{
    // This view and, recursively, each subview that preserves its superview's margins, each with
    // its current margins: the views whose margins can follow this one's.
    std::vector<std::pair<UIView*, UIEdgeInsets>> followers { { this, layoutMargins() } };
    for (const auto& subview : m_subviews)
        if (subview->m_preservesSuperviewLayoutMargins)
            for (const auto& follower : subview->marginFollowers())
                followers.push_back(follower);
    return followers;
}

void UIView::layoutMarginsMayHaveChanged(const std::vector<std::pair<UIView*, UIEdgeInsets>>& before)
{
    // Keeps this view alive while the layoutMarginsDidChange overrides run.
    auto keep = shared_from_this();
    bool changed = false;
    for (const auto& [view, margins] : before) {
        // Only views whose margins actually differ are laid out again and told; the engine is
        // invalidated once for all of them.
        if (view->layoutMargins() == margins)
            continue;
        changed = true;
        view->setNeedsLayout();
        view->layoutMarginsDidChange();
    }
    if (changed)
        Layout::Engine::invalidate();
}

void UIView::setLayoutMargins(UIEdgeInsets margins)
{
    KVN_ASSERT_MAIN_THREAD();
    if (!finite(margins)) {
        UIKitLog("layout margins that are not finite were refused");
        return;
    }
    // The snapshot must come before the store so that layoutMarginsMayHaveChanged compares against
    // the old margins.
    auto before = marginFollowers();
    m_layoutMargins = margins;
    layoutMarginsMayHaveChanged(before);
}

NSDirectionalEdgeInsets UIView::directionalLayoutMargins() const
{
    const UIEdgeInsets margins = layoutMargins();
    // Leading maps to left and trailing to right, with no layout direction taken into account.
    return NSDirectionalEdgeInsetsMake(margins.top, margins.left, margins.bottom, margins.right);
}

void UIView::setDirectionalLayoutMargins(NSDirectionalEdgeInsets margins)
{
    setLayoutMargins(UIEdgeInsetsMake(margins.top, margins.leading, margins.bottom, margins.trailing));
}

void UIView::setPreservesSuperviewLayoutMargins(bool preserves)
{
    // Turning preservation on or off can change this view's margins and those of its followers, so
    // they are compared before and after.
    auto before = marginFollowers();
    m_preservesSuperviewLayoutMargins = preserves;
    layoutMarginsMayHaveChanged(before);
}

void UIView::setInsetsLayoutMarginsFromSafeArea(bool insets)
{
    m_insetsLayoutMarginsFromSafeArea = insets;
}

std::shared_ptr<UILayoutGuide> UIView::layoutMarginsGuide()
{
    // Built once on first request and kept; it rereads layoutMargins at each layout.
    if (!m_layoutMarginsGuide)
        m_layoutMarginsGuide = addInsetGuide(*this, "UIViewLayoutMarginsGuide", &UIView::layoutMargins);
    return m_layoutMarginsGuide;
}

UIEdgeInsets UIView::readableContentInsets() const
{
    UIEdgeInsets insets = layoutMargins();
    const double width = bounds().size.width - insets.left - insets.right;
    // Any width between the margins beyond kReadableContentWidth is split evenly onto both sides,
    // centring the content; a narrower view keeps its margins.
    const double extra = std::max(0.0, (width - kReadableContentWidth) / 2);
    insets.left += extra;
    insets.right += extra;
    return insets;
}

std::shared_ptr<UILayoutGuide> UIView::readableContentGuide()
{
    if (!m_readableContentGuide)
        m_readableContentGuide = addInsetGuide(*this, "UIViewReadableContentGuide", &UIView::readableContentInsets);
    return m_readableContentGuide;
}
