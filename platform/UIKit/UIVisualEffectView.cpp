#include "UIKit/UIVisualEffectView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "UIKit/ConstraintMaker.h"
#include "UIKit/LayerRenderer.h"
#include "UIKit/UIBlurEffect.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/WindowPicture.h"

namespace {

constexpr double kBlurSigma = 10; // points

// The wash over the blur: white, grey or black at the style's strength.
std::shared_ptr<UIColor> tintFor(UIBlurEffectStyle style)
{
    switch (style) {
    case UIBlurEffectStyleExtraLight:
        return UIColor::colorWithWhite_alpha(0.97, 0.6);
    case UIBlurEffectStyleDark:
        return UIColor::colorWithWhite_alpha(0.11, 0.73);
    case UIBlurEffectStyleProminent:
        return UIColor::colorWithWhite_alpha(0.97, 0.5);
    default:
        return UIColor::colorWithWhite_alpha(1, 0.3);
    }
}

// Counts calls of forgetKeptBackdrops: a view's backdrop kept in an earlier round is not
// shown for a backdrop read whole again.
uint64_t& forgetRound()
{
    static uint64_t round = 0;
    return round;
}

// The memory the sharp pixels around the next view are read into: that of the last backdrop a
// view let go. A screen's effect views read the same large areas at every picture; fresh
// memory would be cleared and paged in each time.
std::vector<uint8_t>& readScratch()
{
    static std::vector<uint8_t> scratch;
    return scratch;
}

// Where a rectangle's backdrop lies in a bitmap context's memory (rows from the top): the
// rectangle's pixels [x0, x1) x [top, bottom), and the pixels read around them, as far as the
// blur reaches and the bitmap goes.
struct BackdropArea {
    long x0, x1, top, bottom;
    long readX0, readX1, readTop, readBottom;
    double sigma; // pixels
    size_t readWidth() const { return size_t(readX1 - readX0); }
    size_t readHeight() const { return size_t(readBottom - readTop); }
    // The rectangle's pixels within those read.
    size_t leftInRead() const { return size_t(x0 - readX0); }
    size_t topInRead() const { return size_t(top - readTop); }
    size_t width() const { return size_t(x1 - x0); }
    size_t height() const { return size_t(bottom - top); }
    // Whether `kept` was made for this very backdrop.
    bool keptIn(const kvn::KeptBlur& kept) const
    {
        return kept.madeFor(readWidth(), readHeight(), sigma, leftInRead(), topInRead(), width(), height());
    }
};

// None when the context has no pixels to read or the rectangle (user space) is not wholly on them.
std::optional<BackdropArea> backdropArea(const CGContextRef& context, CGRect rect, double sigmaPoints)
{
    if (!CGBitmapContextGetData(context))
        return std::nullopt;
    CGAffineTransform ctm = CGContextGetCTM(context);
    double scale = std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c));
    CGRect device = CGRectIntegral(CGRectApplyAffineTransform(rect, ctm));
    long width = long(CGBitmapContextGetWidth(context)), height = long(CGBitmapContextGetHeight(context));
    BackdropArea area;
    // Device space counts y up from the bottom row; memory rows run from the top.
    area.x0 = long(CGRectGetMinX(device)), area.x1 = long(CGRectGetMaxX(device));
    area.top = height - long(CGRectGetMaxY(device)), area.bottom = height - long(CGRectGetMinY(device));
    if (area.x0 < 0 || area.top < 0 || area.x1 > width || area.bottom > height || area.x1 <= area.x0 || area.bottom <= area.top)
        return std::nullopt;
    long margin = long(std::ceil(3 * sigmaPoints * scale));
    area.readX0 = std::max(0L, area.x0 - margin), area.readX1 = std::min(width, area.x1 + margin);
    area.readTop = std::max(0L, area.top - margin), area.readBottom = std::min(height, area.bottom + margin);
    area.sigma = sigmaPoints * scale;
    return area;
}

// The pixels of `area` blurred together with what lies around them (so the edges blur into
// their surroundings, not into themselves), all read from the context.
// `kept` and `keptRound` are the view's backdrop and when it was kept, made anew from these pixels.
CGImageRef blurredBackdrop(const CGContextRef& context, const BackdropArea& area, kvn::KeptBlur& kept, uint64_t& keptRound)
{
    auto* memory = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
    const size_t readWidth = area.readWidth(), readHeight = area.readHeight(), readStride = readWidth * 4;
    const size_t sourceStride = CGBitmapContextGetBytesPerRow(context);
    std::vector<uint8_t> around = std::move(readScratch());
    // Filled row by row, not cleared first.
    around.clear();
    around.reserve(readStride * readHeight);
    for (size_t row = 0; row < readHeight; ++row) {
        const uint8_t* from = memory + (size_t(area.readTop) + row) * sourceStride + size_t(area.readX0) * 4;
        around.insert(around.end(), from, from + readStride);
    }
    const size_t left = area.leftInRead(), top = area.topInRead(), width = area.width(), height = area.height();
    if (keptRound == forgetRound() && area.keptIn(kept) && kept.pixels() == around) {
        readScratch() = std::move(around);
        return kept.picture();
    }
    if (kvn::LayerRenderer::blurReducedSpread(area.sigma) < 0) {
        // Too narrow a blur to keep: made whole each time.
        std::vector<uint8_t> pixels(width * 4 * height);
        kvn::LayerRenderer::blurReduced(around.data(), readWidth, readHeight, readStride, area.sigma, pixels.data(), width * 4, left, top,
                                        width, height);
        readScratch() = std::move(around);
        kept.clear();
        return std::make_shared<CGImage>(width, height, width * 4, true, std::move(pixels));
    }
    std::vector<uint8_t> freed = kept.takePixels();
    kept.make(std::move(around), readWidth, readHeight, area.sigma, left, top, width, height);
    keptRound = forgetRound();
    readScratch() = std::move(freed);
    return kept.picture();
}

// The backdrop kept, with the pixels of `damage` (window pixels: the destination's memory) read
// anew: those that differ are blurred again as far as they reach.
CGImageRef patchedBackdrop(const CGContextRef& context, const BackdropArea& area, const std::vector<CGRect>& damage, kvn::KeptBlur& kept)
{
    auto* memory = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
    const size_t stride = CGBitmapContextGetBytesPerRow(context);
    const CGRect read = CGRectMake(double(area.readX0), double(area.readTop), double(area.readWidth()), double(area.readHeight()));
    for (const CGRect& part : damage) {
        const CGRect taken = CGRectIntersection(part, read);
        if (CGRectIsNull(taken) || CGRectIsEmpty(taken))
            continue;
        const size_t x = size_t(CGRectGetMinX(taken)), y = size_t(CGRectGetMinY(taken));
        kept.update(memory + y * stride + x * 4, stride, x - size_t(area.readX0), y - size_t(area.readTop), size_t(taken.size.width),
                    size_t(taken.size.height));
    }
    return kept.picture();
}

} // namespace

void UIVisualEffectView::initWithEffect(std::shared_ptr<UIVisualEffect> effect)
{
    m_effect = std::move(effect);
    initWithFrame(CGRectZero);
}

void UIVisualEffectView::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    if (m_contentView)
        return;
    m_contentView = std::make_shared<UIView>();
    m_contentView->initWithFrame(bounds());
    addSubview(m_contentView);
    // Pinned by constraints rather than by frame, so content laid out inside it with
    // constraints can also give the effect view its size (a panel as tall as its content).
    Layout::ConstraintMaker::make(m_contentView, [this](Layout::ConstraintMaker& make) { make.edges().equalTo(shared_from_this()); });
}

void UIVisualEffectView::forgetKeptBackdrops() { ++forgetRound(); }

CGFloat UIVisualEffectView::readsBeneathWithin() const
{
    // As far as backdropArea reads around the view.
    return std::dynamic_pointer_cast<UIBlurEffect>(m_effect) ? 3 * kBlurSigma : -1;
}

double UIVisualEffectView::changeBeneathSpreads(double pixelsPerPoint) const
{
    return std::dynamic_pointer_cast<UIBlurEffect>(m_effect) ? kvn::LayerRenderer::blurReducedSpread(kBlurSigma * pixelsPerPoint) : -1;
}

void UIVisualEffectView::drawRect(CGRect)
{
    auto blur = std::dynamic_pointer_cast<UIBlurEffect>(m_effect);
    auto context = UIGraphicsGetCurrentContext();
    if (!blur || !context)
        return;
    CGRect b = bounds();
    // Drawn over the sharp pixels, which it hides wherever they were opaque.
    const auto plan = kvn::WindowPicture::backdropPlanOf(*this);
    const auto area = backdropArea(context, b, kBlurSigma);
    if (plan.kind == kvn::WindowPicture::BackdropPlan::Keep && m_shownBlur) {
        // As made before.
    } else if (plan.kind == kvn::WindowPicture::BackdropPlan::Patch && area && context.get() == plan.bitmap && area->keptIn(m_keptBlur)) {
        // Let go first, so that the patched blur may take the shown one's memory.
        m_shownBlur.reset();
        m_shownBlur = patchedBackdrop(context, *area, *plan.damage, m_keptBlur);
    } else {
        m_shownBlur = area ? blurredBackdrop(context, *area, m_keptBlur, m_keptRound) : nullptr;
    }
    m_backdropPicture = plan.picture;
    kvn::WindowPicture::noteBackdropMade(*this);
    if (m_shownBlur)
        kvn::LayerRenderer::drawImageUpright(context, b, m_shownBlur);
    CGContextSetFillColorWithColor(context, tintFor(blur->style())->CGColor());
    CGContextFillRect(context, b);
}
