#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNCanvasContainer.h"

#include "Foundation/MainThreadChecker.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "public/KavoniAppearance.h"

namespace {
constexpr CGFloat kHatchSpacing = 5;
}

void KVNCanvasContainer::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    KVN_ASSERT_MAIN_THREAD();
    m_lineColor = KavoniAppearance::sharedAppearance()->canvasContainerColor();
    setBackgroundColor(m_lineColor->colorWithAlphaComponent(0.7));
}

void KVNCanvasContainer::drawRect(CGRect)
{
    auto context = UIGraphicsGetCurrentContext();
    if (!context || !m_lineColor)
        return;
    // The lines of the whole ground; what lies outside the part asked for is clipped away.
    const CGFloat width = bounds().size.width;
    const CGFloat height = bounds().size.height;
    // The lines run past the bottom edge; they must not reach the views below the container.
    CGContextSaveGState(context);
    CGContextClipToRect(context, bounds());
    CGContextSetStrokeColorWithColor(context, m_lineColor->CGColor());
    CGContextSetLineWidth(context, 1);
    CGContextBeginPath(context);
    // Lines at 45° from the top edge to the right edge; once they start past -height the
    // whole rectangle is covered.
    for (int k = 1;; ++k) {
        const CGFloat offset = kHatchSpacing * k;
        CGContextMoveToPoint(context, width - offset, 0);
        CGContextAddLineToPoint(context, width, offset);
        if (width - offset < -height)
            break;
    }
    CGContextStrokePath(context);
    CGContextRestoreGState(context);
}
