#pragma once
// Layout probes for tests of a screen as a person sees it: where a view lies in its window,
// whether two views overlap, whether a view lies wholly inside another, and whether a label's
// or field's text fits the room it has, each answering with the frames when it fails.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIView.h"

namespace kvn::test {

inline std::string describe(const CGRect& r)
{
    std::ostringstream out;
    out << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << " x " << r.size.height << ")";
    return out.str();
}

// A view's bounds in the coordinates of `window` (or of any view above it).
inline CGRect frameIn(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& window)
{
    return view->convertRect_toView(view->bounds(), window);
}

// Overlapping by more than a hairline: frames that only touch do not overlap.
inline ::testing::AssertionResult overlap(const CGRect& a, const CGRect& b)
{
    const CGRect common = CGRectIntersection(a, b);
    if (!CGRectIsNull(common) && common.size.width > 0.5 && common.size.height > 0.5)
        return ::testing::AssertionSuccess() << describe(a) << " overlaps " << describe(b) << " in " << describe(common);
    return ::testing::AssertionFailure() << describe(a) << " and " << describe(b) << " do not overlap";
}

inline ::testing::AssertionResult liesInside(const CGRect& inner, const CGRect& outer)
{
    if (CGRectGetMinX(inner) >= CGRectGetMinX(outer) - 0.5 && CGRectGetMinY(inner) >= CGRectGetMinY(outer) - 0.5 &&
        CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) + 0.5 && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer) + 0.5)
        return ::testing::AssertionSuccess() << describe(inner) << " lies inside " << describe(outer);
    return ::testing::AssertionFailure() << describe(inner) << " reaches out of " << describe(outer);
}

} // namespace kvn::test
