#include "UIKit/WindowPicture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "UIKit/UIGraphics.h"
#include "UIKit/UIView.h"

namespace kvn {

namespace {

// The picture being drawn again in part: what it draws of each view, the part, and the
// effect views that show their blur as before.
struct PartialPass {
    const DrawnViews* drawn = nullptr;
    std::vector<CGRect> damage; // pixels, apart from each other
    std::unordered_set<uint64_t> keptBlurs;
    std::unordered_set<uint64_t> patchedBlurs;
    std::unordered_set<uint64_t> keptShadows;
    const std::unordered_map<uint64_t, CGImageRef>* shadows = nullptr; // the last picture's
};

PartialPass* currentPass = nullptr;
// What the picture being drawn records of its views, partial or whole, and the shadows it
// makes.
const DrawnViews* currentRecords = nullptr;
std::unordered_map<uint64_t, CGImageRef>* currentShadows = nullptr;
// The picture being drawn (numbered across all windows), its bitmap, and by effect view the
// picture each last made or kept its blur in.
uint64_t lastPicture = 0;
uint64_t currentPicture = 0;
const CGContext* currentBitmap = nullptr;
std::unordered_map<uint64_t, uint64_t>* currentBackdrops = nullptr;

bool shadowFromPicture(const DrawnView& view) { return view.shadowed && !view.shadowOfBackground; }

// The views of `views` within the subtree of `root`.
template <class Visit>
void forEachInSubtree(const DrawnViews& views, const DrawnView& root, const Visit& visit)
{
    for (const auto& [serial, view] : views)
        if (view.order > root.order && view.order < root.endOrder)
            visit(serial, view);
}

// Adds to `changed` the views drawn with a shadow made from their picture, not kept, in whose
// subtree something changed (`changedSerials`, by serial): their shadow may differ all around.
void addShadowsOfChanged(const DrawnViews& views, const std::unordered_set<uint64_t>& changedSerials,
                         const std::unordered_set<uint64_t>& kept, std::vector<CGRect>& changed)
{
    for (const auto& [serial, shadowed] : views) {
        if (!shadowFromPicture(shadowed) || kept.contains(serial))
            continue;
        bool touched = false;
        forEachInSubtree(views, shadowed, [&](uint64_t inner, const DrawnView&) { touched = touched || changedSerials.contains(inner); });
        if (touched)
            changed.push_back(shadowed.reach);
    }
}

bool intersects(CGRect a, CGRect b) { return !CGRectIsNull(a) && !CGRectIsNull(b) && !CGRectIsEmpty(CGRectIntersection(a, b)); }

// Adds `rect` to the damaged rectangles, merging those it overlaps or touches.
void addDamage(std::vector<CGRect>& damage, CGRect rect)
{
    if (CGRectIsNull(rect) || CGRectIsEmpty(rect))
        return;
    for (size_t i = 0; i < damage.size();) {
        if (!CGRectIsNull(CGRectIntersection(damage[i], rect))) {
            rect = CGRectUnion(rect, damage[i]);
            damage.erase(damage.begin() + long(i));
            i = 0;
        } else {
            ++i;
        }
    }
    damage.push_back(rect);
}

// Whether the view is drawn inside a layer composed on a picture of its own (its own or an
// ancestor's), not straight onto the window's picture.
bool drawnInPictureOfItsOwn(const DrawnViews& views, const DrawnView& view)
{
    return std::any_of(views.begin(), views.end(), [&](const auto& entry) {
        const DrawnView& other = entry.second;
        return other.composedAlone && other.order <= view.order && view.order < other.endOrder;
    });
}

bool touchesDamage(CGRect rect, const std::vector<CGRect>& damage)
{
    return std::any_of(damage.begin(), damage.end(), [&](CGRect part) { return intersects(rect, part); });
}

void addRectangles(cairo_t* cr, const std::vector<CGRect>& rects)
{
    for (const auto& r : rects)
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

struct Change {
    CGRect rect;
    size_t order; // where in the new picture's order it lies
};

} // namespace

void WindowPicture::discard()
{
    m_bitmap.reset();
    m_drawn.clear();
    m_shadows.clear();
    m_backdropPictures.clear();
}

bool WindowPicture::draw(const CGContextRef& destination, UIView& root, const std::function<void(const CGContextRef&)>& drawTree)
{
    if (!destination || !CGBitmapContextGetData(destination) || !CGContextHasPlainState(destination) || currentPass) {
        discard();
        return false;
    }
    // The destination's user space must be the root's frame, upright, at a whole number of
    // pixels per point... or at least one the pixels line up with, from the top left pixel.
    cairo_matrix_t m;
    cairo_get_matrix(destination->cairo(), &m);
    const CGRect bounds = root.bounds();
    const double width = double(CGBitmapContextGetWidth(destination)), height = double(CGBitmapContextGetHeight(destination));
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || m.xx != m.yy || m.x0 != 0 || m.y0 != 0 ||
        std::ceil(bounds.size.width * m.xx - 1e-6) != width || std::ceil(bounds.size.height * m.xx - 1e-6) != height) {
        discard();
        return false;
    }
    const double scale = m.xx;
    const CGRect whole = CGRectMake(0, 0, width, height);

    bool afresh = false;
    if (!m_bitmap || CGBitmapContextGetWidth(m_bitmap) != CGBitmapContextGetWidth(destination) ||
        CGBitmapContextGetHeight(m_bitmap) != CGBitmapContextGetHeight(destination) ||
        CGBitmapContextGetBitmapInfo(m_bitmap) != CGBitmapContextGetBitmapInfo(destination) ||
        !CGAffineTransformEqualToTransform(CGContextGetCTM(m_bitmap), CGContextGetCTM(destination))) {
        m_bitmap = CGBitmapContextCreateMatching(destination);
        m_drawn.clear();
        m_shadows.clear();
        m_backdropPictures.clear();
        afresh = true;
        if (!m_bitmap)
            return false;
    }

    DrawnViews drawn;
    size_t order = 0;
    root.recordDrawing({}, drawn, CGAffineTransformMakeScale(scale, scale), 1.0, order);

    PartialPass pass;
    pass.drawn = &drawn;
    std::vector<CGRect> damage;
    auto damageAlso = [&](CGRect rect) { addDamage(damage, CGRectIntersection(CGRectIntegral(rect), whole)); };
    if (afresh) {
        damageAlso(whole);
    } else {
        // Each view drawn differently: its old place and its new one. A view gone counts as
        // lying beneath everything, since where it was in the order is gone with it.
        std::vector<Change> changes;
        std::unordered_set<uint64_t> changedSerials;
        for (const auto& [serial, now] : drawn) {
            auto before = m_drawn.find(serial);
            if (before == m_drawn.end()) {
                changes.push_back({now.reach, now.order});
                changedSerials.insert(serial);
            } else if (!now.sameDrawingAs(before->second)) {
                changes.push_back({before->second.reach, std::min(now.order, before->second.order)});
                changes.push_back({now.reach, now.order});
                changedSerials.insert(serial);
            }
        }
        for (const auto& [serial, before] : m_drawn) {
            if (!drawn.contains(serial)) {
                changes.push_back({before.reach, 0});
                changedSerials.insert(serial);
            }
        }
        // A shadow made from a view's picture stays as it was when the view is drawn as before
        // and every change in its subtree, where it was and where it is, lies where the view's
        // background is opaque: the picture's alpha is the same.
        for (const auto& [serial, view] : drawn) {
            auto before = m_drawn.find(serial);
            if (!shadowFromPicture(view) || before == m_drawn.end() || !view.sameDrawingAs(before->second) || !m_shadows.contains(serial))
                continue;
            std::vector<CGRect> changedThere;
            forEachInSubtree(drawn, view, [&](uint64_t inner, const DrawnView& now) {
                if (changedSerials.contains(inner))
                    changedThere.push_back(CGRectInset(now.reach, 1, 1));
            });
            forEachInSubtree(m_drawn, before->second, [&](uint64_t inner, const DrawnView& old) {
                if (changedSerials.contains(inner))
                    changedThere.push_back(CGRectInset(old.reach, 1, 1));
            });
            if (view.opaque.holds(changedThere))
                pass.keptShadows.insert(serial);
        }
        // The others made from a changed subtree, as they were and as they are now.
        std::vector<CGRect> shadows;
        addShadowsOfChanged(m_drawn, changedSerials, pass.keptShadows, shadows);
        addShadowsOfChanged(drawn, changedSerials, pass.keptShadows, shadows);
        for (const auto& rect : shadows)
            changes.push_back({rect, 0});
        for (const auto& change : changes)
            damageAlso(change.rect);
        // An effect view whose backdrop changed blurs it again. One drawn straight onto the
        // picture, which kept its backdrop in this window's last pictures, takes the pixels
        // beneath the changes anew and blurs again what they reach of it; any other needs all
        // it reads drawn afresh. One whose backdrop did not change shows the blur it made.
        // Lowest first: a blur made again is a change to what those above it read.
        std::vector<std::pair<uint64_t, const DrawnView*>> effects;
        for (const auto& [serial, view] : drawn)
            if (view.blursBeneath)
                effects.emplace_back(serial, &view);
        std::sort(effects.begin(), effects.end(), [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
        for (const auto& [serial, view] : effects) {
            auto before = m_drawn.find(serial);
            auto made = m_backdropPictures.find(serial);
            const bool kept = before != m_drawn.end() && view->sameDrawingAs(before->second) && view->backdropPicture != 0 &&
                made != m_backdropPictures.end() && made->second == view->backdropPicture;
            std::vector<CGRect> beneath;
            for (const auto& change : changes)
                if (change.order < view->order && intersects(change.rect, view->reads))
                    beneath.push_back(CGRectIntersection(change.rect, view->reads));
            if (kept && beneath.empty()) {
                pass.keptBlurs.insert(serial);
                continue;
            }
            bool patch = kept && view->spread >= 0 && !drawnInPictureOfItsOwn(drawn, *view);
            std::vector<CGRect> reached;
            for (const auto& rect : beneath) {
                const CGRect part = CGRectIntersection(CGRectInset(rect, -view->spread, -view->spread), view->reach);
                if (CGRectIsNull(part) || CGRectIsEmpty(part))
                    patch = false; // (it would not be drawn to take the new pixels)
                else
                    reached.push_back(part);
            }
            if (patch) {
                pass.patchedBlurs.insert(serial);
                for (const auto& part : reached) {
                    damageAlso(part);
                    changes.push_back({part, view->order});
                }
            } else {
                damageAlso(view->reads);
                changes.push_back({view->reach, view->order});
            }
        }
    }

    // A shadow made from a picture that may have changed needs all of that picture drawn.
    for (auto& [serial, view] : drawn)
        view.drawnWhole = false;
    for (const auto& [serial, view] : drawn) {
        if (!shadowFromPicture(view) || pass.keptShadows.contains(serial))
            continue;
        for (auto& [inner, other] : drawn)
            if (other.order >= view.order && other.order < view.endOrder)
                other.drawnWhole = true;
    }

    // The shadows shown carry over to the next picture, those made anew replacing them.
    std::unordered_map<uint64_t, CGImageRef> shadows;
    for (const auto& [serial, shadow] : m_shadows)
        if (drawn.contains(serial))
            shadows.emplace(serial, shadow);
    pass.shadows = &m_shadows;
    // The effect views' pictures carry over too, those made or kept in this one replacing them.
    std::unordered_map<uint64_t, uint64_t> backdrops;
    for (const auto& [serial, picture] : m_backdropPictures)
        if (drawn.contains(serial))
            backdrops.emplace(serial, picture);
    const uint64_t picture = ++lastPicture;

    if (!damage.empty()) {
        pass.damage = damage;
        cairo_t* cr = m_bitmap->cairo();
        // What lay there goes, as on a new bitmap.
        cairo_save(cr);
        cairo_identity_matrix(cr);
        addRectangles(cr, damage);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr);
        cairo_restore(cr);
        CGContextSaveGState(m_bitmap);
        cairo_matrix_t userSpace;
        cairo_get_matrix(cr, &userSpace);
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        addRectangles(cr, damage);
        cairo_clip(cr);
        cairo_set_matrix(cr, &userSpace);
        if (!afresh && !(damage.size() == 1 && damage.front() == whole))
            currentPass = &pass;
        currentRecords = &drawn;
        currentShadows = &shadows;
        currentPicture = picture;
        currentBitmap = m_bitmap.get();
        currentBackdrops = &backdrops;
        UIGraphicsPushContext(m_bitmap);
        drawTree(m_bitmap);
        UIGraphicsPopContext();
        currentPass = nullptr;
        currentRecords = nullptr;
        currentShadows = nullptr;
        currentPicture = 0;
        currentBitmap = nullptr;
        currentBackdrops = nullptr;
        CGContextRestoreGState(m_bitmap);
    }
    m_drawn = std::move(drawn);
    m_shadows = std::move(shadows);
    m_backdropPictures = std::move(backdrops);

    // The kept pixels replace the destination's.
    cairo_surface_t* kept = cairo_get_target(m_bitmap->cairo());
    cairo_surface_flush(kept);
    cairo_t* out = destination->cairo();
    cairo_save(out);
    cairo_identity_matrix(out);
    cairo_set_source_surface(out, kept, 0, 0);
    cairo_set_operator(out, CAIRO_OPERATOR_SOURCE);
    cairo_paint(out);
    cairo_restore(out);
    return true;
}

bool WindowPicture::skips(const UIView& view)
{
    if (!currentPass)
        return false;
    auto it = currentPass->drawn->find(view.drawingSerial());
    return it != currentPass->drawn->end() && !it->second.drawnWhole && !touchesDamage(it->second.subtree, currentPass->damage);
}

WindowPicture::BackdropPlan WindowPicture::backdropPlanOf(const UIView& view)
{
    BackdropPlan plan;
    if (!currentPicture)
        return plan;
    plan.picture = currentPicture;
    plan.bitmap = currentBitmap;
    if (currentPass && currentPass->keptBlurs.contains(view.drawingSerial())) {
        plan.kind = BackdropPlan::Keep;
    } else if (currentPass && currentPass->patchedBlurs.contains(view.drawingSerial())) {
        plan.kind = BackdropPlan::Patch;
        plan.damage = &currentPass->damage;
    }
    return plan;
}

void WindowPicture::noteBackdropMade(const UIView& view)
{
    if (currentBackdrops)
        (*currentBackdrops)[view.drawingSerial()] = currentPicture;
}

bool WindowPicture::shadowTakesBackgroundShape(const UIView& view)
{
    if (!currentRecords)
        return false;
    auto it = currentRecords->find(view.drawingSerial());
    return it != currentRecords->end() && it->second.shadowOfBackground;
}

bool WindowPicture::composesClippedPart(const UIView* view)
{
    if (!currentPass || !view)
        return false;
    auto it = currentPass->drawn->find(view->drawingSerial());
    return it != currentPass->drawn->end() && !it->second.subtreeBlurs &&
        (!it->second.shadowed || currentPass->keptShadows.contains(view->drawingSerial()));
}

CGImageRef WindowPicture::keptShadowOf(const UIView* view)
{
    if (!currentPass || !view || !currentPass->keptShadows.contains(view->drawingSerial()))
        return nullptr;
    auto it = currentPass->shadows->find(view->drawingSerial());
    return it == currentPass->shadows->end() ? nullptr : it->second;
}

void WindowPicture::noteShadow(const UIView* view, CGImageRef shadow)
{
    if (currentShadows && view)
        (*currentShadows)[view->drawingSerial()] = std::move(shadow);
}

} // namespace kvn
