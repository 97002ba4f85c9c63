// UIView's fitting sizes, solved by the layout engine.
#include <cmath>

#include "Foundation/MainThreadChecker.h"
#include "UIKit/LayoutEngine.h"
#include "UIKit/UIView.h"

CGSize UIView::systemLayoutSizeFittingSize(CGSize targetSize)
{
    // Both axes take UILayoutPriorityFittingSizeLevel as their fitting priority.
    return systemLayoutSizeFittingSize_withHorizontalFittingPriority_verticalFittingPriority(targetSize, UILayoutPriorityFittingSizeLevel,
                                                                                             UILayoutPriorityFittingSizeLevel);
}

CGSize UIView::systemLayoutSizeFittingSize_withHorizontalFittingPriority_verticalFittingPriority(CGSize targetSize,
                                                                                                 UILayoutPriority horizontal,
                                                                                                 UILayoutPriority vertical)
{
    // Main thread only.
    KVN_ASSERT_MAIN_THREAD();
    // Each target dimension that is NaN, infinite, zero or negative becomes 0 before it reaches
    // the engine; e.g. a target of (-5, infinity) is solved as (0, 0).
    auto sane = [](double v) { return std::isfinite(v) && v > 0 ? v : 0; };
    return Layout::Engine::fittingSize(*this, CGSizeMake(sane(targetSize.width), sane(targetSize.height)), horizontal, vertical);
}
