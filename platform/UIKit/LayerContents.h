#pragma once
// What a layer's owner drew, kept as a bitmap at the destination's scale so that the next
// picture draws only the part marked since (setNeedsDisplayInRect) and copies the rest. The
// kept pixels are redrawn whole when nothing is kept yet, when everything was marked
// (setNeedsDisplay), when the layer's bounds or the destination's scale differ from the ones
// they were drawn for, and at scales whose steps are not exact in the image sampler's fixed
// point (3, unlike 1 and 2), where a part drawn alone would not match the whole. A
// destination that is rotated, skewed, mirrored or not on whole pixels at the layer's origin
// cannot take the bitmap unchanged: the owner then draws directly, and what was marked
// stays marked.
// Main thread (it draws through UIKit's current-context stack).
#include <functional>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"

namespace kvn {

class LayerContents {
public:
    // Draws in the layer's bounds coordinates into the current context, clipped to `dirty`
    // (whole pixels of the kept bitmap, in points), which it is handed.
    using Draw = std::function<void(CGRect dirty)>;

    // Everything must be drawn again.
    void invalidate();
    // `rect` (bounds coordinates) must be drawn again; empty or not finite: nothing.
    void invalidateRect(CGRect rect);
    // Whether some part is marked (or nothing is kept yet).
    bool needsDisplay() const;
    // The part marked since the last picture, in bounds coordinates; CGRectNull when nothing
    // or everything is marked (needsDisplay tells which).
    CGRect dirtyRect() const;
    // Pixels per point of the kept bitmap; 0 while none is kept.
    double scale() const { return m_bitmap ? m_scale : 0; }
    // Forgets the bitmap (the next picture draws everything).
    void discard();

    // Puts the layer's content into `context`, whose user space is the layer's bounds
    // coordinates, redrawing through `draw` what is marked or stale. False when the
    // destination cannot take the kept bitmap; nothing was drawn then.
    bool drawInto(const CGContextRef& context, CGRect bounds, const Draw& draw);

private:
    CGContextRef m_bitmap;
    CGRect m_bounds = CGRectNull; // the bounds the bitmap was drawn for
    double m_scale = 0;
    bool m_all = true;
    CGRect m_dirty = CGRectNull;
};

} // namespace kvn
