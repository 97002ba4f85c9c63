#include "UIKit/LayoutEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "Layout/Solver.h"
#include "UIKit/LayoutCycle.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIKitLog.h"
#include "UIKit/UILayoutGuide.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"

namespace Layout {

namespace {

// Below every priority a constraint can have: a view that constraints leave free keeps the
// frame it had, instead of an arbitrary one.
const Strength stayStrength = Strength::atLevel(1e-3);

// How many times one pass may solve again after hand-placed frames moved.
constexpr int maximumSolvesPerPass = 4;

UIView& rootOf(UIView& view)
{
    UIView* root = &view;
    while (auto parent = root->superview())
        root = parent.get();
    return *root;
}

void forEachInTree(UIView& view, const std::function<void(UIView&)>& visit)
{
    visit(view);
    auto subviews = view.subviews();
    for (const auto& subview : subviews)
        forEachInTree(*subview, visit);
}

Strength strengthFor(UILayoutPriority priority)
{
    return priority >= UILayoutPriorityRequired ? Strength::required() : Strength::atLevel(priority);
}

Relation relationFor(NSLayoutRelation relation)
{
    switch (relation) {
    case NSLayoutRelationLessThanOrEqual:
        return Relation::LessOrEqual;
    case NSLayoutRelationGreaterThanOrEqual:
        return Relation::GreaterOrEqual;
    case NSLayoutRelationEqual:
        break;
    }
    return Relation::Equal;
}

// Frames carry the solver's rounding otherwise (63.99999999 for 64).
double tidy(double value)
{
    return std::round(value * 1e6) / 1e6;
}

// One constraint the tree asks the solver to hold, named by what it comes from (a view's
// frame, a guide, a layout constraint) and its place there, so the next pass finds it again.
struct Key {
    const void* owner = nullptr;
    int slot = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
    size_t operator()(const Key& key) const noexcept { return std::hash<const void*>()(key.owner) * 31 + static_cast<size_t>(key.slot); }
};

struct Wanted {
    Key key;
    Constraint constraint;
    // For the log when the constraint cannot be held.
    const char* what;
};

// Slots of a view's own constraints.
enum Slot {
    frameSlot = 0,        // four: left, top, width, height
    intrinsicSlot = 4,    // four: hugging and compression resistance, each axis
    contentAreaSlot = 8,  // four: a scroll view's content area
};

// Every constraint of a tree, in the order a fresh solve adds them: frames, sizes and guides
// view by view from the root, then the layout constraints.
class Collector {
public:
    std::vector<Wanted> wanted;

    void add(const void* owner, int slot, Constraint constraint, const char* what)
    {
        wanted.push_back(Wanted { Key { owner, slot }, std::move(constraint), what });
    }

    // Holds `item` to the rectangle `frame` given in `parent`'s space (the root's when null).
    void fix(const LayoutItem& item, const LayoutItem* parent, CGRect frame, CGPoint parentOrigin, Strength strength)
    {
        Expression left = parent ? parent->leftVariable() - parentOrigin.x : Expression(0.0);
        Expression top = parent ? parent->topVariable() - parentOrigin.y : Expression(0.0);
        add(&item, frameSlot, Constraint(item.leftVariable(), Relation::Equal, left + frame.origin.x, strength), "a frame");
        add(&item, frameSlot + 1, Constraint(item.topVariable(), Relation::Equal, top + frame.origin.y, strength), "a frame");
        add(&item, frameSlot + 2, Constraint(item.widthVariable(), Relation::Equal, frame.size.width, strength), "a frame");
        add(&item, frameSlot + 3, Constraint(item.heightVariable(), Relation::Equal, frame.size.height, strength), "a frame");
    }

    // Content hugging keeps a view from growing past its intrinsic size, compression
    // resistance from shrinking below it, each at its own priority.
    void intrinsicSize(UIView& view, const Variable& dimension, double size, UILayoutConstraintAxis axis)
    {
        if (size < 0)
            return;
        int slot = intrinsicSlot + (axis == UILayoutConstraintAxis::Vertical ? 2 : 0);
        add(&view, slot, Constraint(dimension, Relation::LessOrEqual, size, strengthFor(view.contentHuggingPriorityForAxis(axis))),
            "content hugging");
        add(&view, slot + 1,
            Constraint(dimension, Relation::GreaterOrEqual, size, strengthFor(view.contentCompressionResistancePriorityForAxis(axis))),
            "compression resistance");
    }

    void guide(const UILayoutGuide& guide, const UIView& owner)
    {
        auto pinned = guide.pinnedEdge();
        if (pinned == UILayoutGuide::Edge::None) {
            fix(guide, &owner, guide.layoutFrame(), owner.bounds().origin, stayStrength);
            return;
        }
        auto required = Strength::required();
        if (pinned == UILayoutGuide::Edge::Insets) {
            const UIEdgeInsets in = guide.insets();
            add(&guide, 0, Constraint(guide.leftVariable(), Relation::Equal, owner.leftVariable() + in.left, required), "a layout guide");
            add(&guide, 1, Constraint(guide.topVariable(), Relation::Equal, owner.topVariable() + in.top, required), "a layout guide");
            add(&guide, 2, Constraint(guide.widthVariable(), Relation::Equal, owner.widthVariable() - (in.left + in.right), required),
                "a layout guide");
            add(&guide, 3, Constraint(guide.heightVariable(), Relation::Equal, owner.heightVariable() - (in.top + in.bottom), required),
                "a layout guide");
            return;
        }
        double length = std::max(0.0, guide.length());
        add(&guide, 0, Constraint(guide.leftVariable(), Relation::Equal, owner.leftVariable(), required), "a layout guide");
        add(&guide, 1, Constraint(guide.widthVariable(), Relation::Equal, owner.widthVariable(), required), "a layout guide");
        add(&guide, 2, Constraint(guide.heightVariable(), Relation::Equal, length, required), "a layout guide");
        if (pinned == UILayoutGuide::Edge::Top)
            add(&guide, 3, Constraint(guide.topVariable(), Relation::Equal, owner.topVariable(), required), "a layout guide");
        else
            add(&guide, 3,
                Constraint(guide.expressionFor(NSLayoutAttributeBottom), Relation::Equal, owner.expressionFor(NSLayoutAttributeBottom), required),
                "a layout guide");
    }
};

bool accepted(SolverError error)
{
    return error == SolverError::None || error == SolverError::InternalError;
}

bool sameShape(const Constraint& a, const Constraint& b)
{
    if (a.relation() != b.relation() || !(a.strength() == b.strength()))
        return false;
    const auto& x = a.expression().terms();
    const auto& y = b.expression().terms();
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (!(x[i].variable == y[i].variable) || x[i].coefficient != y[i].coefficient)
            return false;
    return true;
}

} // namespace

// The solver of one tree and what it holds, kept from pass to pass at the tree's root. A pass
// hands it every constraint the tree asks for; it takes out what is gone, moves the constants
// that changed (an intrinsic size, a frame, a constant) in place and adds what is new, so only
// what changed is solved again.
class TreeLayout {
public:
    Solver solver;
    // The variables of each scroll view's content area, kept while the scroll view is in the tree.
    std::unordered_map<const UIView*, std::array<Variable, 4>> contentAreas;

    // Brings the solver to `wanted`. When a constraint cannot be held, or the last build turned
    // one away, the solver is built afresh in the tree's order instead: the first of two
    // contradicting constraints wins and each is logged, pass after pass, as a fresh solve does.
    // Answers true when it built afresh.
    bool update(const std::vector<Wanted>& wanted)
    {
        if (!m_rejected && m_built && tryUpdate(wanted))
            return false;
        rebuild(wanted);
        m_built = true;
        return true;
    }

private:
    struct Held {
        Constraint constraint;
        uint64_t pass = 0;
    };

    bool tryUpdate(const std::vector<Wanted>& wanted)
    {
        ++m_pass;
        std::vector<const Wanted*> added;
        std::vector<std::pair<Held*, const Wanted*>> moved;
        for (const auto& w : wanted) {
            auto it = m_held.find(w.key);
            if (it != m_held.end() && sameShape(it->second.constraint, w.constraint)) {
                it->second.pass = m_pass;
                if (it->second.constraint.expression().constant() != w.constraint.expression().constant())
                    moved.emplace_back(&it->second, &w);
                continue;
            }
            if (it != m_held.end()) {
                solver.removeConstraint(it->second.constraint);
                m_held.erase(it);
            }
            added.push_back(&w);
        }
        // Out first, so that what replaces a constraint does not meet it.
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (it->second.pass == m_pass) {
                ++it;
                continue;
            }
            solver.removeConstraint(it->second.constraint);
            it = m_held.erase(it);
        }
        for (auto [held, w] : moved) {
            if (!accepted(solver.replaceConstant(held->constraint, w->constraint)))
                return false;
            held->constraint = w->constraint;
        }
        for (const Wanted* w : added) {
            if (!accepted(solver.addConstraint(w->constraint)))
                return false;
            m_held.emplace(w->key, Held { w->constraint, m_pass });
        }
        return true;
    }

    void rebuild(const std::vector<Wanted>& wanted)
    {
        ++m_pass;
        solver.reset();
        m_held.clear();
        m_rejected = false;
        for (const auto& w : wanted) {
            SolverError error = solver.addConstraint(w.constraint);
            if (accepted(error)) {
                m_held.emplace(w.key, Held { w.constraint, m_pass });
            } else {
                UIKitLog("Unable to satisfy %s (%s); it is ignored", w.what, describe(error));
                m_rejected = true;
            }
        }
    }

    std::unordered_map<Key, Held, KeyHash> m_held;
    uint64_t m_pass = 0;
    bool m_built = false;
    bool m_rejected = false;
};

namespace {

bool isEdge(NSLayoutAttribute attribute)
{
    switch (attribute) {
    case NSLayoutAttributeLeft:
    case NSLayoutAttributeRight:
    case NSLayoutAttributeTop:
    case NSLayoutAttributeBottom:
    case NSLayoutAttributeLeading:
    case NSLayoutAttributeTrailing:
        return true;
    default:
        return false;
    }
}

bool isDimension(NSLayoutAttribute attribute)
{
    return attribute == NSLayoutAttributeWidth || attribute == NSLayoutAttributeHeight;
}

// The content of a scroll view, in root coordinates: its origin sits at the scroll view's
// origin less the offset, so content placed in it moves with the offset; its size is the
// content size, when constraints name it.
struct ContentArea {
    UIScrollView* scrollView = nullptr;
    Variable left;
    Variable top;
    Variable width;
    Variable height;
    // Which edges constraints name: an axis whose two edges are both named has its content
    // size from the constraints; otherwise the size set by hand stays.
    bool namesLeading = false, namesTrailing = false, namesTop = false, namesBottom = false;
    // Whether a constraint ties the content to the scroll view's frame or to a view outside
    // it in a way the offset changes (a frame edge, a centre): then a scroll step solves again.
    bool offsetMatters = false;

    Expression name(NSLayoutAttribute attribute)
    {
        switch (attribute) {
        case NSLayoutAttributeLeft:
        case NSLayoutAttributeLeading:
            namesLeading = true;
            return left;
        case NSLayoutAttributeRight:
        case NSLayoutAttributeTrailing:
            namesTrailing = true;
            return left + width;
        case NSLayoutAttributeTop:
            namesTop = true;
            return top;
        case NSLayoutAttributeBottom:
            namesBottom = true;
            return top + height;
        default:
            return 0.0;
        }
    }
};

using ContentAreas = std::unordered_map<const UIView*, ContentArea>;

bool isInside(const UIView* view, const UIView& scrollView)
{
    for (const UIView* v = view; v; v = v->superview().get())
        if (v->superview().get() == &scrollView)
            return true;
    return false;
}

// Edges between a scroll view and its content attach to the content area, the way content is
// laid out in a scroll view; dimensions and centres attach to the scroll view's frame.
Expression attributeExpression(const LayoutItem& item, const UIView* view, NSLayoutAttribute attribute, const UIView* otherView,
                               ContentAreas& areas)
{
    if (view && otherView && isEdge(attribute)) {
        auto area = areas.find(view);
        if (area != areas.end() && isInside(otherView, *view))
            return area->second.name(attribute);
    }
    return item.expressionFor(attribute);
}

// Notes on each scroll view the constraint crosses whether the crossing depends on the offset.
void noteOffsetDependence(ContentAreas& areas, const UIView* first, NSLayoutAttribute firstAttribute, const UIView* second,
                          NSLayoutAttribute secondAttribute)
{
    if (!second)
        return;
    for (auto& [scrollView, area] : areas) {
        bool firstInside = isInside(first, *scrollView);
        bool secondInside = isInside(second, *scrollView);
        if (firstInside == secondInside)
            continue;
        const UIView* outside = firstInside ? second : first;
        NSLayoutAttribute outsideAttribute = firstInside ? secondAttribute : firstAttribute;
        NSLayoutAttribute insideAttribute = firstInside ? firstAttribute : secondAttribute;
        bool toContent = outside == scrollView && isEdge(outsideAttribute);
        bool sizes = isDimension(outsideAttribute) && isDimension(insideAttribute);
        if (!toContent && !sizes)
            area.offsetMatters = true;
    }
}

CGRect solvedRect(const Solver& solver, const LayoutItem& item, const LayoutItem& parent, CGPoint parentOrigin)
{
    return CGRectMake(tidy(solver.valueOf(item.leftVariable()) - solver.valueOf(parent.leftVariable()) + parentOrigin.x),
                      tidy(solver.valueOf(item.topVariable()) - solver.valueOf(parent.topVariable()) + parentOrigin.y),
                      tidy(solver.valueOf(item.widthVariable())), tidy(solver.valueOf(item.heightVariable())));
}

} // namespace

uint64_t Engine::solveCount()
{
    return s_solves;
}

uint64_t Engine::freshSolveCount()
{
    return s_freshSolves;
}

void Engine::invalidate()
{
    ++s_generation;
    kvn::LayoutCycle::noteLayoutChange();
}

bool Engine::runLayoutPass(UIView& view)
{
    if (s_passDepth > 0)
        return false;
    ++s_passDepth;
    auto keep = view.shared_from_this();
    UIView& root = rootOf(view);
    auto keepRoot = root.shared_from_this();
    for (int solves = 0; solves < maximumSolvesPerPass; ++solves) {
        prepare(root);
        view.layoutIfNeeded();
        bool usesConstraints = false;
        if (isCurrent(root, inputsOf(root, usesConstraints)))
            break;
    }
    --s_passDepth;
    return true;
}

void Engine::prepare(UIView& root)
{
    updateConstraintsInSubtree(root);
    bool usesConstraints = false;
    auto inputs = inputsOf(root, usesConstraints);
    if (isCurrent(root, inputs))
        return;
    root.constraintState({}).solvedGeneration = s_generation;
    root.constraintState({}).solvedInputs = std::move(inputs);
    if (usesConstraints) {
        solve(root);
        // The solve decides which offsets are inputs.
        root.constraintState({}).solvedInputs = inputsOf(root, usesConstraints);
    }
}

bool Engine::isCurrent(UIView& root, const std::vector<TreeInput>& inputs)
{
    return root.constraintState({}).solvedGeneration == s_generation && root.constraintState({}).solvedInputs == inputs;
}

std::vector<TreeInput> Engine::inputsOf(UIView& root, bool& usesConstraints)
{
    std::vector<TreeInput> inputs;
    forEachInTree(root, [&](UIView& view) {
        const auto& state = view.constraintState({});
        bool fixed = &view == &root || state.translatesAutoresizingMaskIntoConstraints;
        usesConstraints = usesConstraints || !fixed || !state.constraints.empty();
        CGPoint origin = state.boundsOriginIsInput ? view.bounds().origin : CGPointZero;
        TreeInput input{&view, fixed, fixed ? view.layoutFrame() : CGRectZero, origin, {}};
        for (const auto& guide : state.guides)
            if (guide->pinnedEdge() == UILayoutGuide::Edge::Top || guide->pinnedEdge() == UILayoutGuide::Edge::Bottom)
                input.pinnedGuideLengths.push_back(std::max(0.0, guide->length()));
        inputs.push_back(std::move(input));
    });
    return inputs;
}

namespace {

// Each root's solver. A root that dies or joins another tree leaves its entry behind; the
// next solve sweeps those away.
struct Tree {
    std::weak_ptr<UIView> root;
    std::unique_ptr<TreeLayout> layout;
};
std::unordered_map<const UIView*, Tree>& trees()
{
    static std::unordered_map<const UIView*, Tree> all;
    return all;
}

TreeLayout& treeLayoutOf(UIView& root)
{
    auto& all = trees();
    std::erase_if(all, [&](const auto& entry) {
        auto view = entry.second.root.lock();
        return !view || view->superview() || (entry.first == &root && view.get() != &root);
    });
    Tree& tree = all[&root];
    if (!tree.layout) {
        tree.root = root.weak_from_this();
        tree.layout = std::make_unique<TreeLayout>();
    }
    return *tree.layout;
}

} // namespace

void Engine::solve(UIView& root, Fitting* fitting)
{
    // A fitting size is asked of a view wherever it stands and writes nothing back: it gets a
    // solver of its own and leaves the tree's kept solver as it is.
    std::optional<TreeLayout> fittingTree;
    if (fitting)
        fittingTree.emplace();
    else
        ++s_solves;
    TreeLayout& tree = fitting ? *fittingTree : treeLayoutOf(root);

    Collector collector;
    std::unordered_set<const UIView*> inTree;
    std::vector<const NSLayoutConstraint*> constraints;
    ContentAreas areas;
    decltype(tree.contentAreas) contentAreas;
    forEachInTree(root, [&](UIView& view) {
        inTree.insert(&view);
        auto& state = view.constraintState({});
        if (auto* scrollView = dynamic_cast<UIScrollView*>(&view)) {
            // Content that constraints leave unsized keeps the scroll view's size.
            auto known = tree.contentAreas.find(&view);
            auto variables = known != tree.contentAreas.end()
                                 ? known->second
                                 : std::array<Variable, 4> { Variable("contentLeft"), Variable("contentTop"), Variable("contentWidth"),
                                                             Variable("contentHeight") };
            contentAreas.emplace(&view, variables);
            ContentArea& area = areas[&view];
            area.scrollView = scrollView;
            area.left = variables[0];
            area.top = variables[1];
            area.width = variables[2];
            area.height = variables[3];
            CGPoint offset = view.bounds().origin;
            collector.add(&view, contentAreaSlot, Constraint(area.left, Relation::Equal, view.leftVariable() - offset.x), "a content area");
            collector.add(&view, contentAreaSlot + 1, Constraint(area.top, Relation::Equal, view.topVariable() - offset.y), "a content area");
            collector.add(&view, contentAreaSlot + 2, Constraint(area.width, Relation::Equal, view.widthVariable(), stayStrength), "a content area");
            collector.add(&view, contentAreaSlot + 3, Constraint(area.height, Relation::Equal, view.heightVariable(), stayStrength),
                          "a content area");
            // A guide of the scroll view's own sits on its visible bounds.
            area.offsetMatters = !state.guides.empty();
        }
        auto parent = view.superview();
        if (&view == &root && fitting) {
            collector.add(&view, frameSlot, Constraint(view.leftVariable(), Relation::Equal, 0.0, Strength::required()), "a fitting size");
            collector.add(&view, frameSlot + 1, Constraint(view.topVariable(), Relation::Equal, 0.0, Strength::required()), "a fitting size");
            collector.add(&view, frameSlot + 2,
                          Constraint(view.widthVariable(), Relation::Equal, fitting->target.width, strengthFor(fitting->horizontal)),
                          "a fitting size");
            collector.add(&view, frameSlot + 3,
                          Constraint(view.heightVariable(), Relation::Equal, fitting->target.height, strengthFor(fitting->vertical)),
                          "a fitting size");
        } else if (&view == &root) {
            collector.fix(view, nullptr, CGRectMake(0, 0, view.bounds().size.width, view.bounds().size.height), CGPointZero,
                          Strength::required());
        } else if (state.translatesAutoresizingMaskIntoConstraints) {
            collector.fix(view, parent.get(), view.layoutFrame(), parent->bounds().origin, Strength::required());
        } else {
            collector.fix(view, parent.get(), view.layoutFrame(), parent->bounds().origin, stayStrength);
            CGSize intrinsic = view.intrinsicContentSize();
            collector.intrinsicSize(view, view.widthVariable(), intrinsic.width, UILayoutConstraintAxis::Horizontal);
            collector.intrinsicSize(view, view.heightVariable(), intrinsic.height, UILayoutConstraintAxis::Vertical);
        }
        for (const auto& guide : state.guides)
            collector.guide(*guide, view);
        for (const auto& constraint : state.constraints)
            constraints.push_back(constraint.get());
    });
    tree.contentAreas = std::move(contentAreas);

    for (const auto* constraint : constraints) {
        auto first = constraint->firstItem();
        auto second = constraint->secondItem();
        auto firstView = first ? first->layoutItemView() : nullptr;
        auto secondView = second ? second->layoutItemView() : nullptr;
        if (!firstView || !inTree.contains(firstView.get()) || (second && (!secondView || !inTree.contains(secondView.get()))))
            continue;
        Expression rhs = constraint->constant();
        if (second)
            rhs += constraint->multiplier()
                   * attributeExpression(*second, secondView.get(), constraint->secondAttribute(), firstView.get(), areas);
        Expression lhs = attributeExpression(*first, firstView.get(), constraint->firstAttribute(), secondView.get(), areas);
        collector.add(constraint, 0, Constraint(lhs, relationFor(constraint->relation()), rhs, strengthFor(constraint->priority())),
                      "a layout constraint");
        noteOffsetDependence(areas, firstView.get(), constraint->firstAttribute(), secondView.get(), constraint->secondAttribute());
    }
    if (tree.update(collector.wanted) && !fitting)
        ++s_freshSolves;
    const Solver& solver = tree.solver;

    if (fitting) {
        fitting->size = CGSizeMake(tidy(solver.valueOf(root.widthVariable())), tidy(solver.valueOf(root.heightVariable())));
        forEachInTree(root, [&](UIView& view) {
            if (&view != &root && !view.constraintState({}).translatesAutoresizingMaskIntoConstraints)
                fitting->frames.emplace_back(&view, solvedRect(solver, view, *view.superview(), view.superview()->bounds().origin));
        });
        return;
    }

    // The content size follows from constraints that name the content's edges; a scroll step
    // then solves nothing unless something outside the content depends on the offset.
    for (auto& [view, area] : areas) {
        UIScrollView& scrollView = *area.scrollView;
        scrollView.constraintState({}).boundsOriginIsInput = area.offsetMatters;
        CGSize size = scrollView.contentSize();
        if (area.namesLeading && area.namesTrailing)
            size.width = tidy(solver.valueOf(area.width));
        if (area.namesTop && area.namesBottom)
            size.height = tidy(solver.valueOf(area.height));
        if (size != scrollView.contentSize())
            scrollView.setContentSize(size);
    }

    forEachInTree(root, [&](UIView& view) {
        auto& state = view.constraintState({});
        for (const auto& guide : state.guides)
            guide->setLayoutFrame(solvedRect(solver, *guide, view, view.bounds().origin));
        auto parent = view.superview();
        if (&view == &root || state.translatesAutoresizingMaskIntoConstraints) {
            state.solvedFrame.reset();
            return;
        }
        CGRect frame = solvedRect(solver, view, *parent, parent->bounds().origin);
        state.solvedFrame = frame;
        if (frame != view.layoutFrame())
            parent->setNeedsLayout();
    });
}

void Engine::placeSubviews(UIView& view)
{
    auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        const auto& state = subview->constraintState({});
        if (state.solvedFrame && !state.translatesAutoresizingMaskIntoConstraints && subview->layoutFrame() != *state.solvedFrame)
            subview->setLayoutFrame(*state.solvedFrame);
    }
}

void Engine::viewWillLeaveSuperview(UIView& view)
{
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        auto held = ancestor->constraintState({}).constraints;
        for (const auto& constraint : held)
            if (constraint->involvesSubtreeOf(view))
                ancestor->removeConstraint(constraint);
    }
}

void Engine::updateConstraintsInSubtree(UIView& view)
{
    auto keep = view.shared_from_this();
    auto subviews = view.subviews();
    for (const auto& subview : subviews)
        updateConstraintsInSubtree(*subview);
    if (view.constraintState({}).needsUpdateConstraints) {
        view.constraintState({}).needsUpdateConstraints = false;
        view.updateConstraints();
    }
}

CGSize Engine::fittingSize(UIView& view, CGSize target, UILayoutPriority horizontal, UILayoutPriority vertical)
{
    auto keep = view.shared_from_this();
    updateConstraintsInSubtree(view);
    Fitting fitting { target, horizontal, vertical, target, {} };
    for (int round = 0; round < 2; ++round) {
        fitting.frames.clear();
        solve(view, &fitting);
        bool widthMoved = false;
        for (const auto& [subview, frame] : fitting.frames) {
            if (frame.size.width == subview->layoutFrame().size.width)
                continue;
            subview->setLayoutFrame(frame);
            widthMoved = true;
        }
        if (!widthMoved)
            break;
    }
    return fitting.size;
}

std::shared_ptr<UIView> Engine::nearestCommonAncestor(const std::shared_ptr<UIView>& a, const std::shared_ptr<UIView>& b)
{
    if (!a || !b)
        return a ? a : b;
    for (auto candidate = a; candidate; candidate = candidate->superview())
        if (b->isDescendantOfView(candidate))
            return candidate;
    return nullptr;
}

} // namespace Layout
