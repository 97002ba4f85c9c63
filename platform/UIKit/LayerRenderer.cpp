#include "UIKit/LayerRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "CoreGraphics/RowBands.h"
#include "CoreGraphics/vImage.h"
#include "UIKit/CAGradientLayer.h"
#include "UIKit/CALayer.h"
#include "UIKit/KeptPictures.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/WindowPicture.h"

namespace kvn {

namespace {

// Beyond this many pixels a composition bitmap is not made; the layer is drawn directly.
constexpr double kMaxOffscreenPixels = 4096.0 * 4096.0;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

bool hasShadow(const CALayer& layer) { return layer.shadowOpacity() > 0 && layer.shadowColor() && layer.shadowColor()->alpha() > 0; }

void paintBackground(const CGContextRef& context, const CALayer& layer, CGRect bounds, const CGColorRef& background)
{
    if (!background || background->alpha() <= 0)
        return;
    CGContextSetFillColorWithColor(context, background);
    if (layer.cornerRadius() > 0) {
        CGContextBeginPath(context);
        LayerRenderer::addRoundedRect(context, bounds, layer.cornerRadius());
        CGContextFillPath(context);
    } else {
        CGContextFillRect(context, bounds);
    }
}

void paintBorder(const CGContextRef& context, const CALayer& layer, CGRect bounds)
{
    CGFloat width = std::min({layer.borderWidth(), bounds.size.width / 2, bounds.size.height / 2});
    if (width <= 0 || !layer.borderColor() || layer.borderColor()->alpha() <= 0)
        return;
    CGRect inner =
        CGRectMake(bounds.origin.x + width / 2, bounds.origin.y + width / 2, bounds.size.width - width, bounds.size.height - width);
    CGContextSetStrokeColorWithColor(context, layer.borderColor());
    CGContextSetLineWidth(context, width);
    CGContextBeginPath(context);
    LayerRenderer::addRoundedRect(context, inner, std::max<CGFloat>(0, layer.cornerRadius() - width / 2));
    CGContextStrokePath(context);
}

void composeDirect(const CGContextRef& context, const CALayer& layer, CGRect bounds, const CGColorRef& background, double alpha,
                   const LayerRenderer::DrawContent& content)
{
    CGContextSaveGState(context);
    CGContextSetAlpha(context, alpha);
    CGContextSaveGState(context);
    if (layer.masksToBounds())
        CGContextClipToRect(context, bounds);
    paintBackground(context, layer, bounds, background);
    content(context, alpha);
    CGContextRestoreGState(context);
    paintBorder(context, layer, bounds);
    CGContextRestoreGState(context);
}

// A transparent bitmap of `pixelWidth` x `pixelHeight` whose user space is `area` (y down)
// at `scale` pixels per point.
CGContextRef makeCanvas(size_t pixelWidth, size_t pixelHeight, CGRect area, double scale)
{
    auto canvas = CGBitmapContextCreate(nullptr, pixelWidth, pixelHeight, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    if (!canvas)
        return nullptr;
    CGContextTranslateCTM(canvas, 0, double(pixelHeight));
    CGContextScaleCTM(canvas, scale, -scale);
    CGContextTranslateCTM(canvas, -area.origin.x, -area.origin.y);
    return canvas;
}

Surface surfaceOver(const CGContextRef& canvas)
{
    return Surface(cairo_image_surface_create_for_data(static_cast<unsigned char*>(CGBitmapContextGetData(canvas)), CAIRO_FORMAT_ARGB32,
                                                       int(CGBitmapContextGetWidth(canvas)), int(CGBitmapContextGetHeight(canvas)),
                                                       int(CGBitmapContextGetBytesPerRow(canvas))));
}

// Keeps of `canvas` only what lies inside the rounded bounds.
void clipToRoundedBounds(const CGContextRef& canvas, CGRect bounds, CGFloat radius)
{
    cairo_t* cr = canvas->cairo();
    cairo_save(cr);
    cairo_new_path(cr);
    CGContextBeginPath(canvas);
    LayerRenderer::addRoundedRect(canvas, bounds, radius);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Where a mask lets all through (its alpha is exactly 1), in the masked layer's bounds
// coordinates: the part of a plain gradient layer, running down, past the last stop from which
// on every colour is opaque. CGRectNull for any other mask (none is known to be so).
CGRect wholeThroughPart(const CALayer& mask)
{
    auto gradient = dynamic_cast<const CAGradientLayer*>(&mask);
    if (!gradient || mask.isHidden() || mask.opacity() != 1 || !mask.sublayers().empty() || mask.mask() || mask.borderWidth() > 0 ||
        mask.cornerRadius() > 0 || LayerRenderer::castsShadow(mask) || (mask.backgroundColor() && mask.backgroundColor()->alpha() > 0))
        return CGRectNull;
    const auto& colors = gradient->colors();
    const CGPoint start = gradient->startPoint(), end = gradient->endPoint();
    if (colors.empty() || start.x != end.x || !(end.y > start.y))
        return CGRectNull;
    std::vector<CGFloat> locations = gradient->locations();
    if (locations.size() != colors.size()) {
        locations.clear();
        for (size_t i = 0; i < colors.size(); ++i)
            locations.push_back(colors.size() == 1 ? 0 : CGFloat(i) / CGFloat(colors.size() - 1));
    }
    if (!std::is_sorted(locations.begin(), locations.end()))
        return CGRectNull;
    size_t first = colors.size();
    while (first > 0 && colors[first - 1]->alpha() == 1)
        --first;
    if (first == colors.size())
        return CGRectNull;
    const CGRect b = mask.bounds();
    CGFloat top = first == 0 ? CGRectGetMinY(b) : b.origin.y + (start.y + locations[first] * (end.y - start.y)) * b.size.height;
    top = std::max(top, CGRectGetMinY(b));
    if (!(top < CGRectGetMaxY(b)))
        return CGRectNull;
    const CGRect frame = mask.frame();
    return CGRectMake(frame.origin.x, frame.origin.y + top - b.origin.y, b.size.width, CGRectGetMaxY(b) - top);
}

// Keeps what is drawn from now on in `context` (of `pixelWidth` x `pixelHeight` pixels, whose
// user space is `area` at `scale`) out of the whole pixels inside `rect`, less one all round.
// False when none lie there.
bool clipOut(const CGContextRef& context, CGRect rect, CGRect area, double scale)
{
    if (CGRectIsNull(rect))
        return false;
    const double width = double(CGBitmapContextGetWidth(context)), height = double(CGBitmapContextGetHeight(context));
    const double x0 = std::max(0.0, std::ceil((CGRectGetMinX(rect) - area.origin.x) * scale) + 1);
    const double y0 = std::max(0.0, std::ceil((CGRectGetMinY(rect) - area.origin.y) * scale) + 1);
    const double x1 = std::min(width, std::floor((CGRectGetMaxX(rect) - area.origin.x) * scale) - 1);
    const double y1 = std::min(height, std::floor((CGRectGetMaxY(rect) - area.origin.y) * scale) - 1);
    if (!(x1 > x0 && y1 > y0))
        return false;
    cairo_t* cr = context->cairo();
    cairo_matrix_t userSpace;
    cairo_get_matrix(cr, &userSpace);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_matrix(cr, &userSpace);
    return true;
}

// Multiplies `canvas` by the alpha of `mask` drawn into a canvas of the same geometry; where
// the mask is known to let all through, neither is touched.
void applyMask(const CGContextRef& canvas, const CALayer& mask, CGRect area, double scale)
{
    auto maskCanvas = makeCanvas(CGBitmapContextGetWidth(canvas), CGBitmapContextGetHeight(canvas), area, scale);
    if (!maskCanvas)
        return;
    const CGRect through = wholeThroughPart(mask);
    const bool skipsThrough = clipOut(maskCanvas, through, area, scale);
    UIGraphicsPushContext(maskCanvas);
    LayerRenderer::drawLayer(maskCanvas, mask, 1.0);
    UIGraphicsPopContext();
    Surface maskSurface = surfaceOver(maskCanvas);
    cairo_t* cr = canvas->cairo();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_reset_clip(cr);
    if (skipsThrough)
        clipOut(canvas, through, area, scale);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source_surface(cr, maskSurface.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_finish(maskSurface.get());
}

// Shadows made lately, each with the shape it was made from (the alpha of every pixel) and
// what coloured and blurred it: a picture drawn again with the same shape (a label changed on
// a card) shows the shadow it made instead of blurring it again. The shapes are compared
// whole, so a change of any pixel's alpha makes a new shadow.
struct ShadowKey {
    size_t width = 0, height = 0;
    uint32_t colour[256] = {}; // the shadow's word for each alpha of the shape
    double sigma = 0;
    bool operator==(const ShadowKey& other) const
    {
        return width == other.width && height == other.height && sigma == other.sigma &&
            std::memcmp(colour, other.colour, sizeof colour) == 0;
    }
};

constexpr size_t kKeptShadows = 4;

KeptPictures<ShadowKey, kKeptShadows>& keptShadows()
{
    static KeptPictures<ShadowKey, kKeptShadows> kept;
    return kept;
}

// The shape of `image` (its alpha) in the shadow's colour and opacity, blurred.
CGImageRef makeShadow(const CGImage& image, const CALayer& layer, double sigma)
{
    const auto& color = *layer.shadowColor();
    double strength = color.alpha() * layer.shadowOpacity();
    ShadowKey key;
    key.width = image.width();
    key.height = image.height();
    key.sigma = sigma;
    // A shadow pixel depends on its shape pixel's alpha alone: one word for each of the 256.
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        double a = double(alpha) / 255.0 * strength;
        auto channel = [&](double c) { return uint32_t(std::lround(c * a * 255.0)); };
        key.colour[alpha] =
            (uint32_t(std::lround(a * 255.0)) << 24) | (channel(color.red()) << 16) | (channel(color.green()) << 8) | channel(color.blue());
    }
    const size_t width = key.width, height = key.height, stride = width * 4;
    std::vector<uint8_t> shape(width * height);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = image.data() + y * image.bytesPerRow();
        for (size_t x = 0; x < width; ++x) {
            uint32_t word;
            std::memcpy(&word, row + x * 4, 4);
            shape[y * width + x] = uint8_t(word >> 24);
        }
    }
    if (auto kept = keptShadows().find(key, shape))
        return kept;
    std::vector<uint8_t> pixels(stride * height);
    for (size_t i = 0; i < width * height; ++i)
        std::memcpy(&pixels[i * 4], &key.colour[shape[i]], 4);
    LayerRenderer::blur(pixels.data(), width, height, stride, sigma);
    auto shadow = std::make_shared<CGImage>(width, height, stride, true, std::move(pixels));
    keptShadows().keep(key, std::move(shape), shadow);
    return shadow;
}

// The path filled opaque on a canvas of the composition's geometry.
CGImageRef pathShape(const CGPathRef& path, size_t pixelWidth, size_t pixelHeight, CGRect area, double scale)
{
    auto canvas = makeCanvas(pixelWidth, pixelHeight, area, scale);
    if (!canvas)
        return nullptr;
    CGContextSetRGBFillColor(canvas, 0, 0, 0, 1);
    CGContextBeginPath(canvas);
    CGContextAddPath(canvas, path);
    CGContextFillPath(canvas);
    return CGBitmapContextCreateImage(canvas);
}

// Where a layer composed on a picture of its own is drawn: its bounds (with its shadow path's),
// and around them as far as its shadow may spread.
CGRect compositionArea(const CALayer& layer, CGRect bounds)
{
    bool shadow = LayerRenderer::castsShadow(layer);
    CGFloat pad = shadow ? LayerRenderer::shadowPadding(layer) : 0;
    CGRect reach = bounds;
    if (shadow && layer.shadowPath()) {
        // The shadow may stand where the layer draws nothing.
        CGRect box = CGPathGetBoundingBox(layer.shadowPath());
        if (!CGRectIsNull(box)) {
            CGFloat x0 = std::min(CGRectGetMinX(reach), CGRectGetMinX(box)), y0 = std::min(CGRectGetMinY(reach), CGRectGetMinY(box));
            CGFloat x1 = std::max(CGRectGetMaxX(reach), CGRectGetMaxX(box)), y1 = std::max(CGRectGetMaxY(reach), CGRectGetMaxY(box));
            reach = CGRectMake(x0, y0, x1 - x0, y1 - y0);
        }
    }
    return CGRectMake(reach.origin.x - pad, reach.origin.y - pad, reach.size.width + 2 * pad, reach.size.height + 2 * pad);
}

double pixelsPerPoint(const CGContextRef& context)
{
    CGAffineTransform ctm = CGContextGetCTM(context);
    return std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c));
}

// The shadow drawn under a layer composed on a picture of its own.
void drawShadow(const CGContextRef& context, const CALayer& layer, CGRect area, const CGImageRef& shadow)
{
    CGRect shadowArea = area;
    shadowArea.origin.x += layer.shadowOffset().width;
    shadowArea.origin.y += layer.shadowOffset().height;
    LayerRenderer::drawImageUpright(context, shadowArea, shadow);
}

// A shadow radius spreads about twice as far as the Gaussian's sigma.
double shadowSigma(const CALayer& layer, double scale) { return layer.shadowRadius() * scale / 2; }

// Shadows of the shape of a layer's background, by what shapes them: the composition's pixels,
// where the bounds lie in them and the corners' radius; the shadow's colour, opacity and blur
// are made part of the kept shadow's own key (makeShadow).
struct BackgroundShapeKey {
    double pixelWidth, pixelHeight, scale;
    CGRect bounds; // in the composition's points, from its top left
    CGFloat radius;
    double colour[4];
    double strength, sigma;
    bool operator==(const BackgroundShapeKey&) const = default;
};

struct KeptBackgroundShadow {
    BackgroundShapeKey key;
    CGImageRef shadow;
};

std::vector<KeptBackgroundShadow>& keptBackgroundShadows()
{
    static std::vector<KeptBackgroundShadow> kept;
    return kept;
}

// The shadow of the layer's background alone, as composeOffscreen would make it from the
// layer's picture when nothing in it reaches past its opaque background.
void drawBackgroundShadow(const CGContextRef& context, const CALayer& layer, CGRect bounds, double alpha)
{
    const double scale = pixelsPerPoint(context);
    if (!std::isfinite(scale) || scale <= 0)
        return;
    const CGRect area = compositionArea(layer, bounds);
    const double pixelWidth = std::ceil(area.size.width * scale), pixelHeight = std::ceil(area.size.height * scale);
    if (!(pixelWidth >= 1 && pixelHeight >= 1) || pixelWidth * pixelHeight > kMaxOffscreenPixels)
        return;
    const auto& color = *layer.shadowColor();
    BackgroundShapeKey key{
        pixelWidth,
        pixelHeight,
        scale,
        CGRectMake(bounds.origin.x - area.origin.x, bounds.origin.y - area.origin.y, bounds.size.width, bounds.size.height),
        layer.cornerRadius(),
        {color.red(), color.green(), color.blue(), color.alpha()},
        color.alpha() * layer.shadowOpacity(),
        shadowSigma(layer, scale)};
    auto& kept = keptBackgroundShadows();
    CGImageRef shadow;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->key == key) {
            std::rotate(kept.begin(), it, it + 1);
            shadow = kept.front().shadow;
            break;
        }
    }
    if (!shadow) {
        auto canvas = makeCanvas(size_t(pixelWidth), size_t(pixelHeight), area, scale);
        if (!canvas)
            return;
        CGContextSetRGBFillColor(canvas, 0, 0, 0, 1);
        CGContextBeginPath(canvas);
        LayerRenderer::addRoundedRect(canvas, bounds, layer.cornerRadius());
        CGContextFillPath(canvas);
        auto shape = CGBitmapContextCreateImage(canvas);
        if (!shape)
            return;
        shadow = makeShadow(*shape, layer, key.sigma);
        if (kept.size() == kKeptShadows)
            kept.pop_back();
        kept.insert(kept.begin(), KeptBackgroundShadow{key, shadow});
    }
    CGContextSaveGState(context);
    CGContextSetAlpha(context, alpha);
    drawShadow(context, layer, area, shadow);
    CGContextRestoreGState(context);
}

bool composeOffscreen(const CGContextRef& context, const CALayer& layer, CGRect bounds, const CGColorRef& background, double alpha,
                      const LayerRenderer::DrawContent& content)
{
    double scale = pixelsPerPoint(context);
    if (!std::isfinite(scale) || scale <= 0)
        return false;
    bool shadow = LayerRenderer::castsShadow(layer);
    CGRect area = compositionArea(layer, bounds);
    double pixelWidth = std::ceil(area.size.width * scale), pixelHeight = std::ceil(area.size.height * scale);
    // The shadow lies under the whole picture, even when only a part of it is composed.
    const CGRect wholeArea = area;
    const size_t wholeWidth = size_t(pixelWidth), wholeHeight = size_t(pixelHeight);
    // A shadow kept from before (nothing changed its shape) lets the picture be composed in part.
    CGImageRef keptShadow = shadow ? WindowPicture::keptShadowOf(layer.owningView()) : nullptr;
    // (Only where the whole lies on whole pixels: else it is drawn back a little stretched,
    // which a part would not be alike.)
    if (pixelWidth == area.size.width * scale && pixelHeight == area.size.height * scale &&
        WindowPicture::composesClippedPart(layer.owningView())) {
        // Only the part the destination's clip lets through, on the same pixels as the whole
        // (whole pixels in from its corner), with two more around for the sampling at its edges.
        double x0, y0, x1, y1;
        cairo_clip_extents(context->cairo(), &x0, &y0, &x1, &y1);
        const double left = std::max(0.0, std::floor((x0 - area.origin.x) * scale) - 2);
        const double top = std::max(0.0, std::floor((y0 - area.origin.y) * scale) - 2);
        const double right = std::min(pixelWidth, std::ceil((x1 - area.origin.x) * scale) + 2);
        const double bottom = std::min(pixelHeight, std::ceil((y1 - area.origin.y) * scale) + 2);
        if (!(right > left && bottom > top))
            return true; // nothing of it shows
        area = CGRectMake(area.origin.x + left / scale, area.origin.y + top / scale, (right - left) / scale, (bottom - top) / scale);
        pixelWidth = right - left;
        pixelHeight = bottom - top;
    }
    if (!(pixelWidth >= 1 && pixelHeight >= 1))
        return true; // nothing to see
    if (pixelWidth * pixelHeight > kMaxOffscreenPixels)
        return false;
    auto canvas = makeCanvas(size_t(pixelWidth), size_t(pixelHeight), area, scale);
    if (!canvas)
        return false;

    UIGraphicsPushContext(canvas);
    paintBackground(canvas, layer, bounds, background);
    CGContextSaveGState(canvas);
    content(canvas, 1.0);
    CGContextRestoreGState(canvas);
    if (layer.masksToBounds())
        clipToRoundedBounds(canvas, bounds, layer.cornerRadius());
    paintBorder(canvas, layer, bounds);
    UIGraphicsPopContext();
    if (auto mask = layer.mask())
        applyMask(canvas, *mask, area, scale);
    auto picture = CGBitmapContextCreateImage(canvas);
    if (!picture)
        return true;

    CGContextSaveGState(context);
    CGContextSetAlpha(context, alpha);
    if (keptShadow) {
        drawShadow(context, layer, wholeArea, keptShadow);
    } else if (shadow) {
        auto shape = layer.shadowPath() ? pathShape(layer.shadowPath(), wholeWidth, wholeHeight, wholeArea, scale) : picture;
        if (shape && shape->width() == wholeWidth && shape->height() == wholeHeight) {
            auto made = makeShadow(*shape, layer, shadowSigma(layer, scale));
            WindowPicture::noteShadow(layer.owningView(), made);
            drawShadow(context, layer, wholeArea, made);
        }
    }
    LayerRenderer::drawImageUpright(context, area, picture);
    CGContextRestoreGState(context);
    return true;
}

} // namespace

bool LayerRenderer::castsShadow(const CALayer& layer) { return hasShadow(layer) && !layer.masksToBounds(); }

bool LayerRenderer::composesAlone(const CALayer& layer)
{
    // As compose() decides.
    return layer.mask() || castsShadow(layer) || (layer.masksToBounds() && layer.cornerRadius() > 0);
}

CGFloat LayerRenderer::shadowPadding(const CALayer& layer)
{
    return std::ceil(layer.shadowRadius() * 2 + std::max(std::fabs(layer.shadowOffset().width), std::fabs(layer.shadowOffset().height))) + 1;
}

void LayerRenderer::forgetKeptShadows()
{
    keptShadows().clear();
    keptBackgroundShadows().clear();
}

void LayerRenderer::compose(const CGContextRef& context, const CALayer& layer, CGRect bounds, const CGColorRef& background, double alpha,
                            bool shadowOfBackground, const DrawContent& content)
{
    if (!context || alpha <= 0)
        return;
    if (shadowOfBackground && castsShadow(layer) && !layer.mask()) {
        drawBackgroundShadow(context, layer, bounds, alpha);
        composeDirect(context, layer, bounds, background, alpha, content);
        return;
    }
    if (composesAlone(layer) && composeOffscreen(context, layer, bounds, background, alpha, content))
        return;
    composeDirect(context, layer, bounds, background, alpha, content);
}

void LayerRenderer::drawLayer(const CGContextRef& context, const CALayer& layer, double inheritedAlpha)
{
    double alpha = inheritedAlpha * layer.opacity();
    if (layer.isHidden() || alpha <= 0)
        return;
    CGRect frame = layer.frame(), bounds = layer.bounds();
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, frame.origin.x - bounds.origin.x, frame.origin.y - bounds.origin.y);
    compose(context, layer, bounds, layer.backgroundColor(), alpha, false, [&](const CGContextRef& target, double childAlpha) {
        CGContextSaveGState(target);
        const_cast<CALayer&>(layer).drawInContext(target);
        CGContextRestoreGState(target);
        for (const auto& sublayer : layer.sublayers())
            drawLayer(target, *sublayer, childAlpha);
    });
    CGContextRestoreGState(context);
}

namespace {

// A blur of this many pixels' sigma or more is made on a picture halved (and halved again
// while the sigma left stays this large), at most this many times smaller each way.
constexpr double kLeastReducedSigma = 4;
constexpr size_t kMostReduction = 8;

// The side of each of the three boxes of the full-size blur of `sigma` (0 for none).
uint32_t boxSide(double sigma, size_t width, size_t height)
{
    // Three boxes of side k have the variance of a Gaussian of sigma when k^2 = 4 sigma^2 + 1.
    auto side = uint32_t(std::sqrt(4 * sigma * sigma + 1));
    side = std::min<uint32_t>(side | 1, 2 * uint32_t(std::max(width, height)) + 1);
    return side < 3 ? 0 : side;
}

double boxVariance(uint32_t side) { return (double(side) * side - 1) / 12; }

// Three odd box sides whose variances add up as near to `variance` as such sides come.
std::array<uint32_t, 3> boxSidesFor(double variance)
{
    auto lower = uint32_t(std::sqrt(std::max(0.0, 4 * variance + 1)));
    if (lower % 2 == 0)
        --lower;
    lower = std::max<uint32_t>(lower, 1);
    const uint32_t upper = lower + 2;
    int best = 0;
    double bestError = INFINITY;
    for (int wider = 0; wider <= 3; ++wider) {
        double error = std::fabs(wider * boxVariance(upper) + (3 - wider) * boxVariance(lower) - variance);
        if (error < bestError) {
            bestError = error;
            best = wider;
        }
    }
    std::array<uint32_t, 3> sides{lower, lower, lower};
    for (int i = 0; i < best; ++i)
        sides[size_t(i) * 2 % 3] = upper; // wider boxes first and last
    return sides;
}

// Each `factor` x `factor` block of `pixels`, from `pad` pixels above and left of the picture
// on, becomes one pixel of `reduced` (`reducedWidth` pixels a row), the rounded mean of the
// block; only the cells [x0, x1) x [y0, y1) are made. Blocks beyond the picture's edges see its
// edge pixels repeated, as the full-size blur does.
struct Cells {
    size_t x0, y0, x1, y1;
};

void reduce(const uint8_t* pixels, size_t width, size_t height, size_t bytesPerRow, size_t factor, size_t pad, uint8_t* reduced,
            size_t reducedWidth, Cells cells)
{
    if (cells.x0 >= cells.x1 || cells.y0 >= cells.y1)
        return;
    auto clamped = [pad](size_t i, size_t size) { return std::min(size - 1, i > pad ? i - pad : 0); };
    // The picture's columns the cells read.
    const size_t first = clamped(cells.x0 * factor, width), end = clamped(cells.x1 * factor - 1, width) + 1;
    const size_t columnValues = (end - first) * 4;
    // Each channel of each column summed down the block's rows first (a plain run over the
    // bytes), then the block's columns summed.
    // Bands of reduced rows side by side, each with its own column sums.
    const uint32_t count = uint32_t(factor * factor);
    const size_t rows = cells.y1 - cells.y0;
    forEachRowBand(rows, rowBandCount(rows, (end - first) * factor), [&](size_t, size_t firstRow, size_t endRow) {
        std::vector<uint32_t> columns(columnValues);
        for (size_t ry = cells.y0 + firstRow; ry < cells.y0 + endRow; ++ry) {
            std::fill(columns.begin(), columns.end(), 0);
            for (size_t y = ry * factor; y < (ry + 1) * factor; ++y) {
                const uint8_t* row = pixels + clamped(y, height) * bytesPerRow + first * 4;
                for (size_t i = 0; i < columnValues; ++i)
                    columns[i] += row[i];
            }
            uint8_t* out = reduced + ry * reducedWidth * 4;
            for (size_t rx = cells.x0; rx < cells.x1; ++rx) {
                uint32_t sum[4] = {0, 0, 0, 0};
                for (size_t x = rx * factor; x < (rx + 1) * factor; ++x) {
                    const uint32_t* column = &columns[(clamped(x, width) - first) * 4];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += column[c];
                }
                for (int c = 0; c < 4; ++c)
                    out[rx * 4 + c] = uint8_t((sum[c] + count / 2) / count);
            }
        }
    });
}

// Where full-size pixel `i` samples a picture `factor` times smaller that starts `pad` pixels
// before it: between reduced pixels `first` and `second` (clamped to the picture),
// `weight` / 256 of the way.
struct Sample {
    size_t first, second;
    uint32_t weight;
};

std::vector<Sample> samplesAlong(size_t size, size_t reducedSize, size_t factor, size_t pad)
{
    std::vector<Sample> samples(size);
    const long twice = long(2 * factor), last = long(reducedSize) - 1;
    for (size_t i = 0; i < size; ++i) {
        // The centre of pixel i, (i + pad + 1/2) / factor - 1/2 reduced pixels in, counted in
        // halves of a full-size pixel.
        const long halves = 2 * long(i + pad) + 1 - long(factor);
        const long first = halves >= 0 ? halves / twice : -((-halves + twice - 1) / twice);
        const long rest = halves - first * twice;
        samples[i] = {size_t(std::clamp(first, 0L, last)), size_t(std::clamp(first + 1, 0L, last)), uint32_t(rest * 256 / twice)};
    }
    return samples;
}

// `reduced` enlarged `factor` times into `pixels` (whose top left pixel lies `padLeft` and
// `padTop` full-size pixels in from the reduced picture's), each pixel interpolated between
// the four reduced pixels around its centre.
void enlarge(const uint8_t* reduced, size_t reducedWidth, size_t reducedHeight, size_t factor, size_t padLeft, size_t padTop,
             uint8_t* pixels, size_t width, size_t height, size_t bytesPerRow)
{
    const auto across = samplesAlong(width, reducedWidth, factor, padLeft), down = samplesAlong(height, reducedHeight, factor, padTop);
    // Bands of rows side by side, each interpolating the reduced rows it needs itself.
    forEachRowBand(height, rowBandCount(height, width), [&](size_t, size_t firstRow, size_t endRow) {
        // Reduced rows interpolated across, in 256ths: the two in use, kept while they are.
        std::vector<uint16_t> rows[2] = {std::vector<uint16_t>(width * 4), std::vector<uint16_t>(width * 4)};
        size_t rowOf[2] = {SIZE_MAX, SIZE_MAX};
        auto interpolateAcross = [&](size_t reducedRow, int slot) {
            const uint8_t* in = reduced + reducedRow * reducedWidth * 4;
            uint16_t* out = rows[slot].data();
            for (size_t x = 0; x < width; ++x) {
                const Sample& s = across[x];
                for (int c = 0; c < 4; ++c)
                    out[x * 4 + c] = uint16_t(in[s.first * 4 + c] * (256 - s.weight) + in[s.second * 4 + c] * s.weight);
            }
            rowOf[slot] = reducedRow;
        };
        for (size_t y = firstRow; y < endRow; ++y) {
            const Sample& s = down[y];
            if (rowOf[0] != s.first) {
                if (rowOf[1] == s.first) {
                    std::swap(rows[0], rows[1]);
                    std::swap(rowOf[0], rowOf[1]);
                } else {
                    interpolateAcross(s.first, 0);
                }
            }
            if (rowOf[1] != s.second)
                interpolateAcross(s.second, 1);
            // Apart from each other, so that the row is blended many bytes at a time.
            const uint16_t* __restrict top = rows[0].data();
            const uint16_t* __restrict bottom = rows[1].data();
            uint8_t* __restrict out = pixels + y * bytesPerRow;
            const uint32_t below = s.weight, above = 256 - s.weight;
            const size_t bytes = width * 4;
            for (size_t i = 0; i < bytes; ++i)
                out[i] = uint8_t((uint32_t(top[i]) * above + uint32_t(bottom[i]) * below + 32768) >> 16);
        }
    });
}

// Three box passes of `side` over `pixels`, the result in `scratch` (the same geometry).
void threeBoxes(uint8_t* pixels, uint8_t* scratch, size_t width, size_t height, size_t bytesPerRow, uint32_t side)
{
    vImage_Buffer a{pixels, height, width, bytesPerRow};
    vImage_Buffer b{scratch, height, width, bytesPerRow};
    vImageBoxConvolve_ARGB8888(&a, &b, side, side, kvImageEdgeExtend);
    vImageBoxConvolve_ARGB8888(&b, &a, side, side, kvImageEdgeExtend);
    vImageBoxConvolve_ARGB8888(&a, &b, side, side, kvImageEdgeExtend);
}

// Lines (rows or columns) of a picture with every run of more than 2 `reach` + 1 equal lines
// cut to 2 `reach` + 1: `kept` the lines left, `source` for each line of the picture the one
// left whose blur it takes. A blur reaching `reach` lines each way gives each kept line what it
// gives its line in the whole picture (the edges repeat equal lines in both).
struct CollapsedRuns {
    std::vector<size_t> kept;
    std::vector<size_t> source;
};

template <class Alike>
CollapsedRuns collapsedRuns(size_t count, size_t reach, const Alike& alike)
{
    CollapsedRuns runs;
    runs.source.resize(count);
    for (size_t start = 0; start < count;) {
        size_t end = start + 1;
        while (end < count && alike(start, end))
            ++end;
        const size_t length = end - start;
        if (length <= 2 * reach + 1) {
            for (size_t i = start; i < end; ++i) {
                runs.source[i] = runs.kept.size();
                runs.kept.push_back(i);
            }
        } else {
            // Its first reach + 1 lines, each of the middle ones taking the blur of the last of
            // those, and its last reach lines.
            const size_t first = runs.kept.size();
            for (size_t i = 0; i <= reach; ++i)
                runs.kept.push_back(start + i);
            for (size_t i = start; i < end - reach; ++i)
                runs.source[i] = first + std::min(i - start, reach);
            for (size_t i = end - reach; i < end; ++i) {
                runs.source[i] = runs.kept.size();
                runs.kept.push_back(i);
            }
        }
        start = end;
    }
    return runs;
}

} // namespace

void LayerRenderer::blur(uint8_t* pixels, size_t width, size_t height, size_t bytesPerRow, double sigma)
{
    if (!pixels || width == 0 || height == 0 || !std::isfinite(sigma) || sigma < 0.5)
        return;
    const uint32_t side = boxSide(sigma, width, height);
    if (side == 0)
        return;
    // A run of equal rows (or columns) longer than the three boxes reach both ways blurs into
    // rows that are all alike in its middle: the run is blurred cut short to one such row
    // between its two ends, and that row repeated. A card's shadow, a shape of a few edges
    // around a flat middle, so blurs a picture of a few thousand pixels instead of a screen's,
    // to the same pixels.
    const size_t reach = 3 * (side / 2);
    auto rowsAlike = [&](size_t a, size_t b) { return std::memcmp(pixels + a * bytesPerRow, pixels + b * bytesPerRow, width * 4) == 0; };
    const auto rows = collapsedRuns(height, reach, rowsAlike);
    std::vector<uint8_t> cut(width * 4 * rows.kept.size());
    for (size_t row = 0; row < rows.kept.size(); ++row)
        std::memcpy(&cut[row * width * 4], pixels + rows.kept[row] * bytesPerRow, width * 4);
    auto columnsAlike = [&](size_t a, size_t b) {
        for (size_t row = 0; row < rows.kept.size(); ++row)
            if (std::memcmp(&cut[(row * width + a) * 4], &cut[(row * width + b) * 4], 4) != 0)
                return false;
        return true;
    };
    const auto columns = collapsedRuns(width, reach, columnsAlike);
    const size_t cutWidth = columns.kept.size(), cutHeight = rows.kept.size();
    if (cutWidth * cutHeight * 2 > width * height) {
        // Not worth it: blurred whole.
        std::vector<uint8_t> scratch(bytesPerRow * height);
        threeBoxes(pixels, scratch.data(), width, height, bytesPerRow, side);
        // Row by row: the bytes past each row's pixels are the caller's, not the blur's.
        for (size_t row = 0; row < height; ++row)
            std::memcpy(pixels + row * bytesPerRow, &scratch[row * bytesPerRow], width * 4);
        return;
    }
    std::vector<uint8_t> small(cutWidth * 4 * cutHeight), scratch(small.size());
    for (size_t row = 0; row < cutHeight; ++row)
        for (size_t column = 0; column < cutWidth; ++column)
            std::memcpy(&small[(row * cutWidth + column) * 4], &cut[(row * width + columns.kept[column]) * 4], 4);
    threeBoxes(small.data(), scratch.data(), cutWidth, cutHeight, cutWidth * 4, side);
    // The blurred rows widened back, each written to every row it stands for.
    std::vector<uint8_t> wide(width * 4);
    size_t widened = SIZE_MAX;
    for (size_t row = 0; row < height; ++row) {
        const size_t from = rows.source[row];
        if (from != widened) {
            const uint8_t* in = &scratch[from * cutWidth * 4];
            for (size_t x = 0; x < width; ++x)
                std::memcpy(&wide[x * 4], in + columns.source[x] * 4, 4);
            widened = from;
        }
        std::memcpy(pixels + row * bytesPerRow, wide.data(), width * 4);
    }
}

void LayerRenderer::blurReduced(uint8_t* pixels, size_t width, size_t height, size_t bytesPerRow, double sigma)
{
    blurReduced(pixels, width, height, bytesPerRow, sigma, pixels, bytesPerRow, 0, 0, width, height);
}

namespace {

// How blurReduced blurs by `sigma` a picture of `width` x `height`: reduced `factor` times each
// way (1: not reduced, blurred whole), with three boxes of `sides` there, which reach `reach`
// reduced pixels together; the reduced picture reaches `pad` full-size pixels beyond the edges.
struct ReducedPlan {
    size_t factor = 1;
    uint32_t side = 0; // of the full-size blur
    std::array<uint32_t, 3> sides{};
    uint32_t reach = 0;
    size_t pad = 0;
};

ReducedPlan reducedPlan(double sigma, size_t width, size_t height)
{
    ReducedPlan plan;
    if (!std::isfinite(sigma) || sigma < 0.5)
        return plan;
    while (plan.factor < kMostReduction && sigma / double(plan.factor * 2) >= kLeastReducedSigma)
        plan.factor *= 2;
    plan.side = boxSide(sigma, width, height);
    if (plan.factor == 1 || plan.side == 0) {
        plan.factor = 1;
        return plan;
    }
    // The spread of the full-size blur, less what reducing (a box of `factor`) and enlarging (a
    // tent of `factor` each side) spread of their own, in reduced pixels.
    const double f = double(plan.factor);
    const double variance = (3 * boxVariance(plan.side) - (f * f - 1) / 12 - f * f / 6) / (f * f);
    plan.sides = boxSidesFor(variance);
    // The reduced picture reaches as far beyond the edges as the blur spreads, so what it sees
    // there is the edge pixels repeated, not the edge blocks' means.
    for (uint32_t pass : plan.sides)
        plan.reach += pass / 2;
    plan.pad = (std::max<size_t>(plan.reach * plan.factor, 3 * (plan.side / 2)) + plan.factor - 1) / plan.factor * plan.factor;
    return plan;
}

// The three box passes of `sides` over `a` (`b` the same geometry, scratch): where the result is.
uint8_t* boxPasses(uint8_t* a, uint8_t* b, size_t width, size_t height, size_t bytesPerRow, const std::array<uint32_t, 3>& sides)
{
    vImage_Buffer from{a, height, width, bytesPerRow};
    vImage_Buffer to{b, height, width, bytesPerRow};
    for (uint32_t pass : sides) {
        if (pass >= 3)
            vImageBoxConvolve_ARGB8888(&from, &to, pass, pass, kvImageEdgeExtend);
        else
            for (size_t row = 0; row < height; ++row)
                std::memcpy(static_cast<uint8_t*>(to.data) + row * bytesPerRow, static_cast<uint8_t*>(from.data) + row * bytesPerRow,
                            width * 4);
        std::swap(from, to);
    }
    return static_cast<uint8_t*>(from.data);
}

} // namespace

void LayerRenderer::blurReduced(const uint8_t* pixels, size_t width, size_t height, size_t bytesPerRow, double sigma, uint8_t* out,
                                size_t outBytesPerRow, size_t left, size_t top, size_t outWidth, size_t outHeight)
{
    if (!pixels || !out || width == 0 || height == 0 || left + outWidth > width || top + outHeight > height || outWidth == 0 ||
        outHeight == 0)
        return;
    auto copyOut = [&](const uint8_t* from, size_t fromBytesPerRow) {
        for (size_t row = 0; row < outHeight; ++row)
            std::memmove(out + row * outBytesPerRow, from + (top + row) * fromBytesPerRow + left * 4, outWidth * 4);
    };
    if (!std::isfinite(sigma) || sigma < 0.5) {
        copyOut(pixels, bytesPerRow);
        return;
    }
    const ReducedPlan plan = reducedPlan(sigma, width, height);
    if (plan.factor == 1) {
        std::vector<uint8_t> whole(width * 4 * height);
        for (size_t row = 0; row < height; ++row)
            std::memcpy(&whole[row * width * 4], pixels + row * bytesPerRow, width * 4);
        blur(whole.data(), width, height, width * 4, sigma);
        copyOut(whole.data(), width * 4);
        return;
    }
    const size_t factor = plan.factor, pad = plan.pad;
    const size_t reducedWidth = (width + 2 * pad + factor - 1) / factor, reducedHeight = (height + 2 * pad + factor - 1) / factor;
    const size_t reducedStride = reducedWidth * 4;
    std::vector<uint8_t> reduced(reducedStride * reducedHeight), scratch(reduced.size());
    reduce(pixels, width, height, bytesPerRow, factor, pad, reduced.data(), reducedWidth, {0, 0, reducedWidth, reducedHeight});
    const uint8_t* blurred = boxPasses(reduced.data(), scratch.data(), reducedWidth, reducedHeight, reducedStride, plan.sides);
    // Only the pixels asked for: the reduced picture's first block lies `pad + left` before them.
    enlarge(blurred, reducedWidth, reducedHeight, factor, pad + left, pad + top, out, outWidth, outHeight, outBytesPerRow);
}

double LayerRenderer::blurReducedSpread(double sigma)
{
    // Any size will do: the pictures' sizes bound the box sides only beyond any screen's.
    const ReducedPlan plan = reducedPlan(sigma, 1 << 16, 1 << 16);
    if (plan.factor == 1)
        return -1;
    // A changed pixel changes the reduced cell holding it (up to a cell away), the boxes carry
    // that `reach` cells further, and the enlargement interpolates up to a cell beyond.
    return double(plan.pad + 2 * plan.factor + 1);
}

bool KeptBlur::make(std::vector<uint8_t> pixels, size_t width, size_t height, double sigma, size_t left, size_t top, size_t outWidth,
                    size_t outHeight)
{
    clear();
    const ReducedPlan plan = reducedPlan(sigma, width, height);
    if (plan.factor == 1 || width == 0 || height == 0 || pixels.size() != width * height * 4 || left + outWidth > width ||
        top + outHeight > height || outWidth == 0 || outHeight == 0)
        return false;
    m_pixels = std::move(pixels);
    m_width = width;
    m_height = height;
    m_sigma = sigma;
    m_left = left;
    m_top = top;
    m_outWidth = outWidth;
    m_outHeight = outHeight;
    m_factor = plan.factor;
    m_pad = plan.pad;
    m_reach = plan.reach;
    m_sides = plan.sides;
    m_reducedWidth = (width + 2 * m_pad + m_factor - 1) / m_factor;
    m_reducedHeight = (height + 2 * m_pad + m_factor - 1) / m_factor;
    m_reduced.resize(m_reducedWidth * m_reducedHeight * 4);
    reduce(m_pixels.data(), width, height, width * 4, m_factor, m_pad, m_reduced.data(), m_reducedWidth,
           {0, 0, m_reducedWidth, m_reducedHeight});
    // The passes run over a copy of the reduction, which ends as the blurred cells.
    m_blurred = m_reduced;
    std::vector<uint8_t> scratch(m_blurred.size());
    if (boxPasses(m_blurred.data(), scratch.data(), m_reducedWidth, m_reducedHeight, m_reducedWidth * 4, m_sides) != m_blurred.data())
        m_blurred.swap(scratch);
    std::vector<uint8_t> out(outWidth * outHeight * 4);
    enlarge(m_blurred.data(), m_reducedWidth, m_reducedHeight, m_factor, m_pad + left, m_pad + top, out.data(), outWidth, outHeight,
            outWidth * 4);
    m_picture = std::make_shared<CGImage>(outWidth, outHeight, outWidth * 4, true, std::move(out));
    return true;
}

bool KeptBlur::madeFor(size_t width, size_t height, double sigma, size_t left, size_t top, size_t outWidth, size_t outHeight) const
{
    return holdsPicture() && width == m_width && height == m_height && sigma == m_sigma && left == m_left && top == m_top &&
        outWidth == m_outWidth && outHeight == m_outHeight;
}

void KeptBlur::update(const uint8_t* from, size_t fromBytesPerRow, size_t x, size_t y, size_t width, size_t height)
{
    if (!holdsPicture() || !from || x + width > m_width || y + height > m_height || width == 0 || height == 0)
        return;
    // The box around the pixels that differ, which are taken.
    size_t x0 = SIZE_MAX, x1 = 0, y0 = SIZE_MAX, y1 = 0;
    for (size_t row = 0; row < height; ++row) {
        const uint8_t* in = from + row * fromBytesPerRow;
        uint8_t* kept = &m_pixels[((y + row) * m_width + x) * 4];
        if (std::memcmp(in, kept, width * 4) == 0)
            continue;
        size_t first = 0, last = width;
        while (std::memcmp(in + first * 4, kept + first * 4, 4) == 0)
            ++first;
        while (std::memcmp(in + (last - 1) * 4, kept + (last - 1) * 4, 4) == 0)
            --last;
        std::memcpy(kept + first * 4, in + first * 4, (last - first) * 4);
        x0 = std::min(x0, x + first);
        x1 = std::max(x1, x + last);
        y0 = std::min(y0, y + row);
        y1 = y + row + 1;
    }
    if (x0 >= x1)
        return;
    // The reduced cells that read them: cell c reads pixels c * factor - pad on (clamped), so a
    // pixel on an edge is read by every cell beyond that edge too.
    auto firstCell = [&](size_t p) { return p == 0 ? size_t(0) : (p + m_pad) / m_factor; };
    auto endCell = [&](size_t p, size_t size, size_t cells) { return p == size ? cells : std::min(cells, (p - 1 + m_pad) / m_factor + 1); };
    const size_t cx0 = firstCell(x0), cx1 = endCell(x1, m_width, m_reducedWidth);
    const size_t cy0 = firstCell(y0), cy1 = endCell(y1, m_height, m_reducedHeight);
    reduce(m_pixels.data(), m_width, m_height, m_width * 4, m_factor, m_pad, m_reduced.data(), m_reducedWidth, {cx0, cy0, cx1, cy1});
    if (m_changedX0 >= m_changedX1) {
        m_changedX0 = cx0, m_changedY0 = cy0, m_changedX1 = cx1, m_changedY1 = cy1;
    } else {
        m_changedX0 = std::min(m_changedX0, cx0), m_changedY0 = std::min(m_changedY0, cy0);
        m_changedX1 = std::max(m_changedX1, cx1), m_changedY1 = std::max(m_changedY1, cy1);
    }
}

CGImageRef KeptBlur::picture()
{
    if (m_changedX0 >= m_changedX1)
        return m_picture;
    // The blurred cells the changed ones reach, made from the cells the boxes read around them:
    // within that window every box sees what it sees in the whole, beyond it the window's edge
    // repeated, which reaches no further in than the boxes together reach.
    const size_t reach = m_reach;
    auto grow = [reach](size_t from, size_t to, size_t size) {
        return std::pair<size_t, size_t>{from > reach ? from - reach : 0, std::min(size, to + reach)};
    };
    const auto [ax0, ax1] = grow(m_changedX0, m_changedX1, m_reducedWidth);
    const auto [ay0, ay1] = grow(m_changedY0, m_changedY1, m_reducedHeight);
    const auto [sx0, sx1] = grow(ax0, ax1, m_reducedWidth);
    const auto [sy0, sy1] = grow(ay0, ay1, m_reducedHeight);
    m_changedX0 = m_changedX1 = m_changedY0 = m_changedY1 = 0;
    const size_t windowWidth = sx1 - sx0, windowHeight = sy1 - sy0, windowStride = windowWidth * 4;
    std::vector<uint8_t> a(windowStride * windowHeight), b(a.size());
    for (size_t row = 0; row < windowHeight; ++row)
        std::memcpy(&a[row * windowStride], &m_reduced[((sy0 + row) * m_reducedWidth + sx0) * 4], windowStride);
    const uint8_t* blurred = boxPasses(a.data(), b.data(), windowWidth, windowHeight, windowStride, m_sides);
    for (size_t row = ay0; row < ay1; ++row)
        std::memcpy(&m_blurred[(row * m_reducedWidth + ax0) * 4], blurred + (row - sy0) * windowStride + (ax0 - sx0) * 4, (ax1 - ax0) * 4);
    // The pixels of the part that sample those cells.
    auto sampling = [&](size_t size, size_t cells, size_t padBefore, size_t c0, size_t c1) {
        const auto samples = samplesAlong(size, cells, m_factor, padBefore);
        size_t first = size, end = 0;
        for (size_t i = 0; i < size; ++i) {
            const bool reads = (samples[i].first >= c0 && samples[i].first < c1) || (samples[i].second >= c0 && samples[i].second < c1);
            if (reads) {
                first = std::min(first, i);
                end = i + 1;
            }
        }
        return std::pair<size_t, size_t>{first, end};
    };
    const auto [ox0, ox1] = sampling(m_outWidth, m_reducedWidth, m_pad + m_left, ax0, ax1);
    const auto [oy0, oy1] = sampling(m_outHeight, m_reducedHeight, m_pad + m_top, ay0, ay1);
    if (ox0 >= ox1 || oy0 >= oy1)
        return m_picture;
    // The image shown stays as it is while anyone holds it: a new one, the changed part
    // enlarged anew, in the old one's memory when nobody else holds that any more.
    const size_t outStride = m_outWidth * 4;
    std::vector<uint8_t> out = CGImage::takePixels(m_picture);
    if (out.empty())
        out.assign(m_picture->data(), m_picture->data() + outStride * m_outHeight);
    enlarge(m_blurred.data(), m_reducedWidth, m_reducedHeight, m_factor, m_pad + m_left + ox0, m_pad + m_top + oy0,
            &out[oy0 * outStride + ox0 * 4], ox1 - ox0, oy1 - oy0, outStride);
    m_picture = std::make_shared<CGImage>(m_outWidth, m_outHeight, outStride, true, std::move(out));
    return m_picture;
}

std::vector<uint8_t> KeptBlur::takePixels()
{
    std::vector<uint8_t> pixels = std::move(m_pixels);
    clear();
    return pixels;
}

void KeptBlur::clear()
{
    m_pixels.clear();
    m_reduced.clear();
    m_blurred.clear();
    m_picture.reset();
    m_width = m_height = 0;
    m_changedX0 = m_changedX1 = m_changedY0 = m_changedY1 = 0;
}

void LayerRenderer::addRoundedRect(const CGContextRef& context, CGRect rect, CGFloat radius)
{
    rect = CGRectStandardize(rect);
    CGFloat r = std::clamp<CGFloat>(radius, 0, std::min(rect.size.width, rect.size.height) / 2);
    if (r <= 0) {
        CGContextAddRect(context, rect);
        return;
    }
    CGFloat x0 = rect.origin.x, y0 = rect.origin.y, x1 = x0 + rect.size.width, y1 = y0 + rect.size.height;
    CGContextMoveToPoint(context, x0 + r, y0);
    CGContextAddArc(context, x1 - r, y0 + r, r, -M_PI / 2, 0, 0);
    CGContextAddArc(context, x1 - r, y1 - r, r, 0, M_PI / 2, 0);
    CGContextAddArc(context, x0 + r, y1 - r, r, M_PI / 2, M_PI, 0);
    CGContextAddArc(context, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2, 0);
    CGContextClosePath(context);
}

void LayerRenderer::drawImageUpright(const CGContextRef& context, CGRect rect, const CGImageRef& image)
{
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, rect.origin.x, rect.origin.y + rect.size.height);
    CGContextScaleCTM(context, 1, -1);
    CGContextDrawImage(context, CGRectMake(0, 0, rect.size.width, rect.size.height), image);
    CGContextRestoreGState(context);
}

} // namespace kvn
