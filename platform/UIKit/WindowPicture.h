#pragma once
// A window's last picture, kept so that the next one draws again only what changed: the
// damaged region, the box around every view whose drawing changed (its old place and its new
// one), and copies the rest. Each picture records, for every view it showed, where its
// drawing fell on the pixels and what it was drawn from (opacity, colour, placement, the
// content marks of its layer and sublayers); the next picture compares. A view whose drawRect
// does not mark its changes (UIView::marksDisplayChanges) counts as changed in every picture.
// An effect view blurs what lies beneath it: when nothing beneath it within the blur's reach
// changed, it shows the blur it made before; when something did, and the view draws straight
// onto the picture, only the changed part and what its blur reaches are drawn again, and the
// view blurs again from its kept backdrop with those pixels new; else all it reads is drawn
// again and blurred.
// Main thread (it draws through UIKit's current-context stack).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGImage.h"

class UIView;

namespace kvn {

// Where a view's picture is opaque whatever its subviews draw there: the whole pixels of its
// opaque background (`whole`, within its `frame`), less squares of `corner` at the corners of
// the frame, where a rounded background is not. Drawing over an opaque pixel leaves it opaque,
// so the alpha of the view's picture, and the shadow made from it, do not change with what
// is drawn there.
struct OpaqueBackground {
    CGRect frame = CGRectNull;
    CGRect whole = CGRectNull;
    CGSize corner = CGSizeZero;
    // Whether each of `rects` (whole pixels) lies where the background is opaque.
    bool holds(const std::vector<CGRect>& rects) const
    {
        if (CGRectIsNull(whole))
            return false;
        const CGRect corners[] = {
            CGRectMake(CGRectGetMinX(frame), CGRectGetMinY(frame), corner.width, corner.height),
            CGRectMake(CGRectGetMaxX(frame) - corner.width, CGRectGetMinY(frame), corner.width, corner.height),
            CGRectMake(CGRectGetMinX(frame), CGRectGetMaxY(frame) - corner.height, corner.width, corner.height),
            CGRectMake(CGRectGetMaxX(frame) - corner.width, CGRectGetMaxY(frame) - corner.height, corner.width, corner.height),
        };
        for (const CGRect& rect : rects) {
            if (CGRectIsNull(rect) || CGRectIsEmpty(rect))
                continue;
            if (!(CGRectUnion(whole, rect) == whole))
                return false;
            for (const CGRect& c : corners)
                if (!CGRectIsEmpty(c) && !CGRectIsEmpty(CGRectIntersection(c, rect)))
                    return false;
        }
        return true;
    }
};

// What one picture drew of one view, in the picture's pixels (y down).
struct DrawnView {
    CGRect reach = CGRectNull; // where its own drawing falls
    CGRect subtree = CGRectNull; // where it and its descendants' drawing falls
    size_t order = 0; // its place in the drawing order
    size_t endOrder = 0; // the order after its last descendant
    bool marked = true; // every change of its drawing is marked
    bool blursBeneath = false; // an effect view that reads the pixels beneath it
    CGRect reads = CGRectNull; // where it reads them
    bool subtreeBlurs = false; // it or a descendant does
    // How far (pixels) a change of what it reads moves its picture, when it can make it again
    // from the changed pixels alone; negative when not.
    double spread = -1;
    uint64_t backdropPicture = 0; // the picture it last made or kept its blur in
    bool composedAlone = false; // its layer may be composed on a picture of its own
    bool shadowed = false; // it casts a shadow made from its picture
    // Its shadow has the shape of its opaque background whatever its subviews draw, so it is
    // made from that shape and nothing of it needs drawing to make the shadow.
    bool shadowOfBackground = false;
    OpaqueBackground opaque; // of a shadowed view
    // It or an ancestor casts a shadow made from a picture that may have changed: never left
    // out of a picture.
    bool drawnWhole = false;
    uint64_t generation = 0; // its layer's content marks
    std::vector<double> state; // opacity, colour, placement, bounds
    // Whether it draws now what it drew in `before`. Its own marks are what count: a view
    // not known to mark them before (not drawn yet) was drawn whole then.
    bool sameDrawingAs(const DrawnView& before) const
    {
        return marked && generation == before.generation && order == before.order && state == before.state;
    }
};

using DrawnViews = std::unordered_map<uint64_t, DrawnView>;

class WindowPicture {
public:
    // Draws the tree of `root` (a window) into `destination` through the kept picture: the
    // destination's user space must be the root's bounds coordinates on whole pixels and the
    // destination exactly the root's size; its pixels are replaced. `drawTree` draws the tree
    // into the context it is given. False when the destination cannot take the kept picture
    // (nothing drawn then).
    bool draw(const CGContextRef& destination, UIView& root, const std::function<void(const CGContextRef&)>& drawTree);
    // Forgets the kept picture: the next one is drawn whole.
    void discard();

    // While a picture draws only a damaged part, asked by the drawing code:
    // whether the view's drawing and its descendants' lie wholly outside that part;
    static bool skips(const UIView& view);
    // how an effect view makes its blur:
    struct BackdropPlan {
        enum Kind {
            Read, // from all it reads, drawn afresh
            Keep, // as it made it before: nothing beneath changed
            Patch, // from the backdrop it kept, with the pixels beneath `damage` new
        } kind = Read;
        // Patch: where the pixels beneath were drawn again (pixels of `bitmap`, y down).
        const std::vector<CGRect>* damage = nullptr;
        const CGContext* bitmap = nullptr; // the window's picture drawn into
        uint64_t picture = 0; // names the picture being drawn; 0 outside a window's picture
    };
    static BackdropPlan backdropPlanOf(const UIView& view);
    // The effect view made or kept its blur in the picture being drawn (plan.picture).
    static void noteBackdropMade(const UIView& view);
    // whether a layer composed on its own picture may compose only the part of it inside the
    // destination's clip (no blur reads it and no shadow is made from it).
    static bool composesClippedPart(const UIView* view);
    // While any picture is drawn: whether the view's shadow has the shape of its background
    // (DrawnView::shadowOfBackground), so it may be made from that shape and the view drawn
    // straight onto the picture.
    static bool shadowTakesBackgroundShape(const UIView& view);
    // While a picture draws only a damaged part: the shadow the view made before, when what
    // changed cannot have changed it; else none.
    static CGImageRef keptShadowOf(const UIView* view);
    // While any picture is drawn: the shadow made for the view from its picture, to show
    // again while it stays the same.
    static void noteShadow(const UIView* view, CGImageRef shadow);

private:
    CGContextRef m_bitmap;
    DrawnViews m_drawn;
    std::unordered_map<uint64_t, CGImageRef> m_shadows; // by view, as the last picture showed them
    // By effect view: the picture of this window it last made or kept its blur in.
    std::unordered_map<uint64_t, uint64_t> m_backdropPictures;
};

} // namespace kvn
