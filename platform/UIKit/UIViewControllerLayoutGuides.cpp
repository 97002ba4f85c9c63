// UIViewController's top and bottom layout guides (declared in UIViewController.h).
#include <algorithm>

#include "UIKit/UIApplication.h"
#include "UIKit/UILayoutGuide.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

namespace {

// The view's top edge in the coordinates of the root of its tree (the window's, on screen).
double topInRoot(const UIView& view)
{
    // Adds each ancestor's frame origin less its bounds origin, so a scrolled superview shifts the
    // result; e.g. y 10 inside a superview at y 64 with bounds y 0 gives 74.
    double top = view.frame().origin.y;
    for (auto parent = view.superview(); parent; parent = parent->superview())
        top += parent->frame().origin.y - parent->bounds().origin.y;
    return top;
}

} // namespace

std::shared_ptr<UILayoutGuide> UIViewController::topLayoutGuide()
{
    if (!m_topLayoutGuide) {
        auto guide = std::make_shared<UILayoutGuide>();
        guide->init();
        // The closure is read at each layout pass and holds the controller weakly, so the guide
        // keeps no controller alive; with the controller gone or its view not loaded it gives 0.
        guide->pinToOwningViewEdge(UILayoutGuide::Edge::Top, [weakSelf = weak_from_this()] {
            auto self = weakSelf.lock();
            auto view = self ? self->viewIfLoaded() : nullptr;
            if (!view)
                return 0.0;
            auto navigation = self->navigationController();
            double statusBarHeight = UIApplication::sharedApplication()->statusBarFrame().size.height;
            double barsBottom = statusBarHeight + (navigation && !navigation->isNavigationBarHidden() ? UINavigationBarHeight : 0.0);
            // E.g. a 20-point status bar and no navigation controller: a view at top 0 gets 20,
            // one at top 100 gets max(0, -80) = 0.
            return std::max(0.0, barsBottom - topInRoot(*view));
        });
        // view() loads the view first if it is not loaded yet.
        view()->addLayoutGuide(guide);
        m_topLayoutGuide = guide;
    }
    return m_topLayoutGuide;
}

std::shared_ptr<UILayoutGuide> UIViewController::bottomLayoutGuide()
{
    if (!m_bottomLayoutGuide) {
        auto guide = std::make_shared<UILayoutGuide>();
        guide->init();
        guide->pinToOwningViewEdge(UILayoutGuide::Edge::Bottom, [] { return 0.0; });
        view()->addLayoutGuide(guide);
        m_bottomLayoutGuide = guide;
    }
    return m_bottomLayoutGuide;
}
