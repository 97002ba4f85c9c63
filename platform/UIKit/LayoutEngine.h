#pragma once
// Auto layout of view trees on top of the constraint solver. A layout pass (the outermost
// layoutIfNeeded) runs the pending updateConstraints of the tree, solves the tree when its
// constraints or its fixed frames changed since the last solve, and marks the superviews of
// the views that move; their layoutSubviews then put the solved frames on them. When a
// layoutSubviews moves a fixed view by hand, or a view's move changes the length of a guide
// pinned to it (a view controller's top layout guide, which measures how far the status bar
// reaches into the view), the tree is solved again and the pass repeats (a few times at most),
// so hand-placed and constrained views can nest either way.
//
// The tree's root keeps its solver from pass to pass. A pass that has something to solve
// hands it every constraint the tree asks for (each view's frame or stay, intrinsic size,
// guides, content areas, layout constraints), each named by where it comes from: what is gone
// is taken out, a constraint whose constant alone changed (a label's intrinsic size, a
// constant, a window size, a frame) is moved in place, and only what is new is added. When a
// required constraint cannot be held the tree is solved afresh in its order, so conflicts are
// logged and broken as a fresh solve breaks them.
//
// An active constraint's priority moves between optional levels only: NSLayoutConstraint
// refuses (and logs) a change from required to optional or back while it is active.
//
// A scroll view's content is laid out in the content's space: edges between the scroll view
// and its descendants attach to the content area, whose size becomes the content size on
// each axis whose two edges are named; widths, heights and centres attach to its frame. A
// scroll step therefore changes no solved frame, and solves nothing, unless a constraint ties
// the content to the frame or to a view outside in a way the offset changes.
// Main thread only.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UILayoutPriority.h"

#include "UIKit/ViewConstraintState.h"

class UIView;

namespace Layout {

class Engine {
public:
    // A constraint, priority, intrinsic size or guide changed: the next pass solves again.
    static void invalidate();

    // UIView::layoutIfNeeded: runs the whole pass from the outermost call and answers true;
    // nested calls answer false and lay out as before.
    static bool runLayoutPass(UIView& view);
    // UIView::layoutSubviews: the solved frames onto the view's constrained subviews.
    static void placeSubviews(UIView& view);
    // Before a view leaves its superview: the constraints held above it that name it or its
    // descendants are deactivated, as their items no longer share a tree.
    static void viewWillLeaveSuperview(UIView& view);
    // updateConstraints on every marked view of the subtree, subviews before their superview.
    static void updateConstraintsInSubtree(UIView& view);

    // How many times a tree was solved since the process began: a pass that changed nothing
    // leaves it alone.
    static uint64_t solveCount();
    // How many of those built the tree's solver afresh rather than changing the one it kept.
    static uint64_t freshSolveCount();

    // The size `view` takes when its subtree's constraints are solved with its width and
    // height drawn towards `target` at the given priorities (required holds them), as if
    // it were a tree of its own. Subviews whose solved width differs from their frame's take
    // the solved frame and the tree is solved once more, so text that wraps at its width
    // reports its height there. Changes no other frame; systemLayoutSizeFittingSize.
    static CGSize fittingSize(UIView& view, CGSize target, UILayoutPriority horizontal, UILayoutPriority vertical);

    static std::shared_ptr<UIView> nearestCommonAncestor(const std::shared_ptr<UIView>& a, const std::shared_ptr<UIView>& b);

private:
    static void prepare(UIView& root);
    static bool isCurrent(UIView& root, const std::vector<TreeInput>& inputs);
    static std::vector<TreeInput> inputsOf(UIView& root, bool& usesConstraints);
    struct Fitting {
        CGSize target;
        UILayoutPriority horizontal, vertical;
        // Out: the root's solved size, and the solved frames of its constrained descendants.
        CGSize size;
        std::vector<std::pair<UIView*, CGRect>> frames;
    };
    // With `fitting`, the root is sized as it asks and nothing is written back but `fitting`.
    static void solve(UIView& root, Fitting* fitting = nullptr);

    static inline uint64_t s_generation = 1;
    static inline int s_passDepth = 0;
    static inline uint64_t s_solves = 0;
    static inline uint64_t s_freshSolves = 0;
};

} // namespace Layout
